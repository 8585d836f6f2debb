// Message dialogs built by kind and button set, with German captions.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace tagablage::ui {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button set: combine with |. Buttons appear in this order, whatever the
// order of the bits.
inline constexpr unsigned mbYes = 1u << 0;
inline constexpr unsigned mbNo = 1u << 1;
inline constexpr unsigned mbOK = 1u << 2;
inline constexpr unsigned mbCancel = 1u << 3;
// "Alle weiteren überspringen": go on, and ask no more for the same kind of trouble.
inline constexpr unsigned mbSkipRest = 1u << 4;

// Modal results; a button closes its dialog with its own code.
inline constexpr int mrNone = 0;
inline constexpr int mrOK = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrSkipRest = 100;

// A fixed-size modal message box: icon (unless custom), text with line
// breaks at "\r" and tabs expanded to tab stops, a centred row of buttons.
// Built centred on the primary screen. Width, Height, Left and Top are
// those of the outer frame (caption and borders included) and are known
// before the dialog is shown, so that it can be placed.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const std::string& text, MsgDlgType kind, unsigned buttons, QWidget* parent = nullptr);
    ~MessageDialog() override;

    int Width() const;
    int Height() const;
    int Left() const;
    int Top() const;
    void SetLeft(int left);
    void SetTop(int top);

    // Shows the dialog modally and returns the code of the button that
    // closed it. Escape and the title bar's close button give mrCancel,
    // whatever buttons the dialog has: no caller acts on anything but the
    // button that says so (only mrYes starts a copy run).
    int ShowModal();

    // What the dialog was built with, for tests.
    const std::string& Text() const { return text_; }  // as given, "\r" included
    std::string Caption() const;
    std::vector<std::string> ButtonCaptions() const;  // in display order
    MsgDlgType Kind() const { return kind_; }
    bool HasIcon() const { return hasIcon_; }

    void reject() override;  // Escape and close: mrCancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string text_;
    MsgDlgType kind_;
    bool hasIcon_ = false;
    std::vector<QPushButton*> buttons_;  // owned by the dialog as Qt children
};

std::unique_ptr<MessageDialog> CreateMessageDialog(const std::string& text, MsgDlgType kind, unsigned buttons);

}  // namespace tagablage::ui
