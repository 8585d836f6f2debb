// The thin toolkit layer the windows are written against: message dialogs
// built by kind and button set with German captions, their placement inside
// the work area, the beep, ProcessMessages, today's date, date texts,
// locale-aware upper-casing and the application's error display.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QMargins>
#include <QPalette>
#include <QPoint>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"

class QPainter;
class QPushButton;

namespace tagablage::ui {

// ---- message dialogs ----------------------------------------------------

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

// The title every window of the program carries, and the caption of a
// dialog of the custom kind.
inline constexpr const char* ApplicationTitle = "Tagablage";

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

// ---- placing and showing ------------------------------------------------

enum PlaceMode { PlaceAsCreated = 0, PlaceAtMainWindow = 1, PlaceAtCursor = 2 };

// What ShowPlacedDialog reads of the main window and the desktop, handed
// over as a value so that it works before the main window exists.
struct PlacementContext {
    int mainLeft = 0;
    int mainTop = 0;
    int mainWidth = 0;
    tagablage::Rect workArea;
    std::function<QPoint()> cursorPos;  // empty: the real mouse position
};

// Places the dialog (mode 0 keeps it where it was built and ignores the
// offsets; mode 1 anchors at the main window's top-right corner, mode 2 at
// the mouse cursor; the offset sum is the right edge and the top edge, then
// clamped right, left, bottom, top in that order), shows it modally,
// destroys it and returns its modal result unchanged.
int ShowPlacedDialog(std::unique_ptr<MessageDialog> dialog, PlaceMode mode, int dx, int dy,
                     const PlacementContext& ctx);

// Where the main window's messages go: right edge 128 pixels in from the
// window's right edge, top 1 pixel below its top, so that the window's
// title stays readable beside the message.
int ShowAtMainWindow(std::unique_ptr<MessageDialog> dialog, const PlacementContext& ctx);

// The frame the window manager will draw around `window`. On X11 it is
// known only once a window has been framed. Until then take the frame of a
// window already framed (normal windows all get alike ones), else that of a
// bare window of the same kind where the platform tells it at once
// (offscreen does), else the style's idea of it.
QMargins EstimatedFrame(const QWidget& window);

// ---- owner-drawn lists --------------------------------------------------

// Sets the brush and pen the way an owner-drawn list hands them to its
// drawing handler: selection colours for the selected row, else the list's
// own.
void SetItemColours(QPainter& painter, const QPalette& palette, QPalette::ColorGroup group, bool selected);

// ---- test seam ----------------------------------------------------------

// One dialog as ShowPlacedDialog would have shown it.
struct ShownDialog {
    std::string text;
    std::string caption;
    std::vector<std::string> buttons;
    MsgDlgType kind = MsgDlgType::Custom;
    bool hasIcon = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Thrown by ShowPlacedDialog when a seam is installed but holds no answer
// for the dialog: a test that did not expect a dialog fails instead of
// blocking on a modal loop.
class UnexpectedDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// While one of these lives, ShowPlacedDialog shows nothing: it records the
// dialog and answers with the next queued result, and Beep only counts.
// Seams nest; the innermost one answers.
class ScopedDialogAnswers {
public:
    explicit ScopedDialogAnswers(std::initializer_list<int> answers = {});
    ~ScopedDialogAnswers();
    ScopedDialogAnswers(const ScopedDialogAnswers&) = delete;
    ScopedDialogAnswers& operator=(const ScopedDialogAnswers&) = delete;

    void Queue(int answer);
    std::size_t PendingAnswers() const { return answers_.size() - next_; }
    // Every dialog that reached ShowPlacedDialog, unanswered ones included.
    const std::vector<ShownDialog>& Shown() const { return shown_; }
    int Beeps() const { return beeps_; }

    // Used by ShowPlacedDialog and Beep.
    int Answer(const MessageDialog& dialog);
    void CountBeep() { ++beeps_; }
    static ScopedDialogAnswers* Installed();

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
    std::vector<ShownDialog> shown_;
    int beeps_ = 0;
    ScopedDialogAnswers* previous_ = nullptr;
};

// ---- application services -----------------------------------------------

// Handles all pending events (repaints, input, timers) and returns.
void ProcessMessages();

// The desktop's default beep; counted instead while a seam is installed.
void Beep();

// Today's local calendar date; a ScopedToday in force replaces it.
QDate Today();

class ScopedToday {
public:
    explicit ScopedToday(QDate date);
    ~ScopedToday();
    ScopedToday(const ScopedToday&) = delete;
    ScopedToday& operator=(const ScopedToday&) = delete;
    void Set(QDate date) { date_ = date; }  // e.g. to pass midnight
    QDate Date() const { return date_; }
    static ScopedToday* Installed();

private:
    QDate date_;
    ScopedToday* previous_ = nullptr;
};

// The date in the locale's short date format, always with a four-digit
// year ("14.12.2026" for German). Without a locale: QLocale(), which is the
// system's unless a default was set.
std::string ShortDateText(QDate date);
std::string ShortDateText(QDate date, const QLocale& locale);

// The locale's short date format with the year always in four digits:
// many locales abbreviate it to two ("dd.MM.yy").
QString FourDigitYearFormat(const QLocale& locale);

// The date by a Qt date pattern, with C-locale digits: FormatDate(d,
// "yyyy-MM-dd") gives "2026-12-14". Empty for an invalid date.
std::string FormatDate(QDate date, const std::string& pattern);

// The program keeps texts as UTF-8 bytes.
QString FromUtf8(const std::string& text);

// Upper case by the locale's rules ("ä" gives "Ä"); UTF-8 in and out.
std::string UpperCaseLocale(const std::string& text);

// ---- accessibility ------------------------------------------------------

// Lets a drop-down list be read by its accessible name (else its label's
// text), not by its current entry. Installed by Application; to be called
// before the first list is asked for its name.
void InstallAccessibleNames();

// ---- error display ------------------------------------------------------

// The toolkit's range error, raised where a text or list index is out of
// range (an empty drive text that must take a letter).
class RangeError : public std::runtime_error {
public:
    RangeError() : std::runtime_error("Fehler bei Bereichsprüfung") {}
};

// Shows a message in the application's error box: caption "Fehler", the
// text, OK; centred on the screen, through the seam when one is installed.
void ShowErrorMessage(const std::string& text);

// The application object: an exception escaping an event handler is shown
// in the error box and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the program's start-up and message loop; an exception escaping it
// is shown in the error box and the program ends with exit code 0.
int RunGuarded(const std::function<int()>& startUp);

}  // namespace tagablage::ui
