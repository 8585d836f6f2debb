// The main window: lays out its pieces (the two drive lists, the date
// filter panel, the destination path field and the copy run), hands each
// its part of the settings and saves them all on close.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/DriveOrder.h"
#include "ui/StartPlace.h"
#include "ui/kit/Placement.h"

class QLabel;
class QTimer;

namespace tagablage::ui {

class CopyRun;
class DateFilterPanel;
class NewDriveCombo;
class PathField;

// What the window needs of the world beyond its own controls.
struct FormEnvironment {
    Platform* platform = nullptr;
    std::string exeName;       // the running executable's path
    std::string settingsPath;  // the settings file
};

class TForm1 : public QWidget {
public:
    explicit TForm1(const FormEnvironment& environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // The pieces.
    NewDriveCombo& SourceDrives() { return *QuellComboBox; }
    NewDriveCombo& DestDrives() { return *ZielComboBox; }
    DateFilterPanel& DateFilter() { return *filter_; }
    PathField& Path() { return *path_; }
    CopyRun& Run() { return *copyRun_; }

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    // Saves the settings and releases the drive lists. When the save fails
    // the user is asked whether to close anyway; false when not (the window
    // then stays open and usable).
    bool FormClose();
    // The program is being ended from outside (a logout): a run under way
    // stops after its current photo, open dialogs close as Escape closes
    // them, and the window closes, saving the settings, without a question.
    void EndBySignal();
    void QuellComboBoxChange();
    void ZielComboBoxChange();
    // Drives came or went: both lists follow, keeping their selections
    // where the drives are still there; during a run or while a dialog is
    // open, once that is over.
    void DrivesChanged();
    // A drive signal fired (a mount, a USB device, a camera search's end).
    void DriveSignalled();

    // The card the desktop handed over (its mount point, a folder on it, a
    // camera) becomes the source; during a run, once it is over, and a
    // camera still being looked for, once found. False, the choice left as
    // it was, where the place is on no card.
    bool ChooseStartPlace(const StartPlace& place);
    // A second start came: the window shows on top, ready for Enter.
    void BringToFront();

    // Where the program's message dialogs are placed.
    PlacementContext Placement() const;
    // The outer height the window is fixed to (caption height + 270).
    int FixedHeight() const { return fixedHeight_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Links the labels to their controls and names every control.
    void NameControls();
    // Sorts the drives into the two lists and selects the starting ones.
    void SelectStartDrives(const Settings& settings);
    DriveOrder SortedDrives(const std::string& letters);
    // The first fixed disk, else the first destination, also in the path.
    void SelectFallbackDestination(const DriveOrder& order);
    void WatchDrives();
    std::string SourceLetters() const;
    // Selects the first card not among `listedBefore`.
    void ChooseInsertedCard(const std::string& listedBefore);
    // The no-card warning that waited for a camera search, once it ended:
    // given when still no card is there, else the card is ready to copy.
    void WarnWhenSearchEnded();
    // The source drive of a start place; 0 where it is none.
    char SourceOfPlace(const StartPlace& place);
    void ApplySettings(const Settings& settings);
    // Where the window opens, from the saved position.
    QPoint StartPosition(const Settings& settings) const;
    Settings GatherSettings() const;
    // Shows why the settings could not be written; true to close anyway.
    bool ConfirmCloseWithoutSaving(const std::string& error);

    // The platform's two halves, which the window hands out to its pieces.
    FileServices& files_;
    DesktopServices& platform_;
    std::string settingsPath_;
    std::string exeName_;
    Rect workArea_;
    int fixedHeight_ = 0;
    bool shownOnce_ = false;
    bool endingBySignal_ = false;
    QTimer* drivesLater_ = nullptr;  // a change that had to wait
    bool cardsCameDuringRun_ = false;  // a change waited for a run's end
    // Cameras the search begun at the start finds were there before the
    // window: they join the list but are not taken for a card put in.
    bool startSearchOver_ = true;
    bool noCardWarningDue_ = false;
    // Handed over during a run, or before the camera was found: chosen then.
    std::optional<StartPlace> placeLater_;

    QLabel* LabelVon;
    QLabel* LabelNach;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* LabelPfad;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* CopyRgt;
    NewDriveCombo* QuellComboBox;
    NewDriveCombo* ZielComboBox;
    DateFilterPanel* filter_;
    PathField* path_;
    CopyRun* copyRun_;
};

}  // namespace tagablage::ui
