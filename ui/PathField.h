// The destination: the drive it lies on, and the path field with its
// most-recent-first history, the filter for what is typed into it, the
// folder chooser that a right-click opens, and the explorer button beside it.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/SetPath.h"
#include "ui/kit/Placement.h"

class QComboBox;
class QPushButton;
class QWidget;

namespace tagablage::ui {

class NewDriveCombo;

// The folder a drive letter stands for now ("/media/anna/STICK"), or ""
// for a letter that names no drive: what identifies a destination drive
// from one start to the next, since letters move when drives come and go.
std::string DriveVolume(PlacePaths& files, char letter);

// "\r\t\t(/home/anna/digitale Fotos/)": the folder a drive path names on
// this computer, on a line of its own for a message beside the drive path;
// nothing where it names none (a camera's).
std::string RealFolderLine(PlacePaths& files, const DrivePlace& place);

class PathField : public QObject {
public:
    struct Controls {
        QComboBox* ComboBoxPfad;
        QPushButton* ButtonExplor;
    };

    // What the field and its chooser use of the platform.
    struct Services {
        PlacePaths& paths;         // the real folder behind a drive path
        FolderBrowsing& folders;   // the chooser's folders
        FileBrowser& fileBrowser;  // the explorer button
    };

    // Builds the field and the button on `window`. The chooser draws with
    // the bitmaps of `destDrives`.
    PathField(QWidget* window, Services services, const NewDriveCombo& destDrives,
              std::function<PlacementContext()> placement);

    const Controls& Widgets() const { return ui_; }

    // Called when the field hands the focus on: after Enter, and after the
    // explorer button has done its work.
    std::function<void()> OnDone;
    // Selects the destination drive with this letter in the drive list; a
    // pasted absolute path may lie on another drive.
    std::function<void(char letter)> SelectDestDrive;

    void Apply(const Settings& settings);
    void Gather(Settings& settings) const;

    // "C:\"; may be empty (a hand-edited settings file).
    const std::string& DestDrive() const { return DestDrive_; }
    void SetDestDrive(const std::string& drive) { DestDrive_ = drive; }
    // Puts the drive list's letter into the destination drive; false when
    // there is no drive text to take it.
    bool TakeDriveLetter(char letter);
    const std::string& DestDriveCaption() const { return DestDriveCaption_; }
    void SetDestDriveCaption(const std::string& caption) { DestDriveCaption_ = caption; }
    // "" or ending with one backslash, as last cleaned or chosen.
    const std::string& DestPath() const { return DestPath_; }
    // Shows a path in the field without touching DestPath.
    void ShowPath(const std::string& path);

    // Cleans the field's text into DestPath and shows the result.
    void RefreshDestPath();
    // Moves `path` to the top of the history.
    void PromotePathHistory(const std::string& path);

    // ---- handlers ----
    // A character typed into the field; set to 0 to swallow it.
    void ComboBoxPfadKeyPress(QChar& key);
    void ComboBoxPfadContextPopup(bool& handled);
    void ButtonExplorClick();
    // Runs the folder chooser at a full path ("C:\digitale Fotos\") and
    // takes the chosen path on OK.
    void OpenFolderChooser(const std::string& startPath);

    // The chooser's size as remembered in the settings, outer frame included.
    int ChooserWidth() const { return ChooserWidth_; }
    int ChooserHeight() const { return ChooserHeight_; }
    void SetChooserSize(int width, int height);
    const ChooserState& Chooser() const { return Chooser_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Swallowed(const QKeyEvent& event);
    void TakeHomeFolder(std::string& text);
    void TakeAbsolutePath(std::string& text);

    Services platform_;
    const NewDriveCombo& destDrives_;
    std::function<PlacementContext()> placement_;
    Controls ui_{};
    std::string DestDrive_;
    std::string DestDriveCaption_;
    std::string DestPath_;
    std::int32_t ChooserWidth_ = 0;
    std::int32_t ChooserHeight_ = 0;
    // What the chooser keeps from one opening to the next.
    ChooserState Chooser_;
};

}  // namespace tagablage::ui
