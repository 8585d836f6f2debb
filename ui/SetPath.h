// The folder chooser: a small modal dialog in which the user walks the
// folder tree of the destination drive. Its one list shows a row for each
// level from the drive root down to the chosen folder, followed by the
// sub-folders of that folder; clicking a level goes back up to it, clicking
// a sub-folder goes down into it. The keyboard only moves the highlight
// (arrows, Home, End, the page keys, a folder's first letter); Enter walks
// into the highlighted folder, and so does OK before it takes the folder.
#pragma once

#include <QDialog>
#include <QMargins>

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "ui/FolderListBox.h"

class QPainter;
class QPixmap;
class QPushButton;

namespace tagablage::ui {

// What the chooser keeps between openings. It lives as long as the main
// window; only one dialog exists at a time.
struct ChooserState {
    bool ChooserConfirmed = false;  // set by OK; cleared whenever a dialog is created
    std::int32_t LevelCount = 0;    // rows 0 .. LevelCount - 1 are level rows
    std::int32_t ListExtent = 0;    // the list's horizontal scroll range as last set, pixels
    std::string ChooserPath;        // drive root and levels, each with a backslash: "C:\digitale Fotos\"
    // The drive the level rows stand for. Kept beside the rows, since the
    // root row shows the letter only when the drive's name carries one.
    char DriveLetter = 0;
};

// What one opening of the chooser is built from.
struct ChooserSetup {
    std::string caption;  // the destination drive's display name, the dialog's title
    int width = 0;        // the remembered outer size; brought within the limits
    int height = 0;
    // Borrowed from the destination drive list; any may be null.
    const QPixmap* openFolder = nullptr;
    const QPixmap* closedFolder = nullptr;
    const QPixmap* drive = nullptr;
};

class TForm2 : public QDialog {
public:
    // The outer size (frame included) the dialog is designed with and may
    // be resized within.
    static constexpr int kMinWidth = 225;
    static constexpr int kMaxWidth = 340;
    static constexpr int kMinHeight = 232;
    static constexpr int kMaxHeight = 400;
    static constexpr int kDesignWidth = 225;
    static constexpr int kDesignHeight = 246;

    struct Controls {
        FolderListBox* ListBoxPath;
        QPushButton* ButtonOk;
        QPushButton* ButtonAbbr;
    };

    // Created for one opening, at the mouse cursor and held on its screen.
    // Clears `state.ChooserConfirmed`.
    TForm2(QWidget* owner, FolderBrowsing& folders, ChooserState& state, const ChooserSetup& setup);
    ~TForm2() override;

    const Controls& Widgets() const { return ui_; }

    // Rebuilds the list for a full path ("C:\a\b\"): one row per level that
    // exists, then the sub-folders of the deepest, sorted; selects the
    // deepest level. Sets LevelCount, ChooserPath and ListExtent.
    void FillFolderList(FolderListBox& list, const std::string& path);
    // The full path the selected row stands for.
    std::string PathOfSelection(const FolderListBox& list) const;

    // ---- handlers ----
    // Walks into the highlighted row: a level row cuts the list back to
    // that level, a sub-folder row becomes the deepest level.
    void LBoxPath_Click();
    void LBoxPath_DrawItem(int index, const QRect& rect, QPainter& painter);
    void ButtonOkClick();  // takes the highlighted folder, walked into or not
    void ButtonAbbrClick();

    // Outer size and position, frame included.
    int OuterWidth() const;
    int OuterHeight() const;
    void SetOuterWidth(int width);
    void SetOuterHeight(int height);

    const ChooserState& State() const { return state_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutControls();
    void PlaceAtCursor(int width, int height);

    FolderBrowsing& platform_;
    ChooserState& state_;
    std::string caption_;
    const QPixmap* openFolderBitmap_;
    const QPixmap* closedFolderBitmap_;
    const QPixmap* driveBitmap_;
    Controls ui_{};
    QMargins frame_;  // estimated once, so that sizes read back as they were set
};

}  // namespace tagablage::ui
