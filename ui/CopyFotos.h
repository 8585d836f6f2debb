// The main window: the drive lists, the date filter panel, the destination
// path field, the copy button with its run, and the result fields.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/CaptureDate.h"
#include "engine/PhotoScan.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/SetPath.h"
#include "ui/kit/Toolkit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tagablage::ui {

class DriveComboBox;
class NewDriveCombo;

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

    // ---- fields ----
    // IntelOrder, TiffBase and ulDateStart live in Reader (the capture-date
    // reader's context); FoundCount and CopiedCount in the run's counts.
    CaptureDateContext Reader;
    ScanCounts Counts;
    std::int32_t ChooserWidth = 0;
    std::int32_t ChooserHeight = 0;
    std::string SrcDrive;
    std::string DestDrive;
    std::string DestDriveCaption;
    std::string DestPath;
    std::string ExeName;
    std::unique_ptr<NewDriveCombo> SourceDrives;
    std::unique_ptr<NewDriveCombo> DestDrives;
    bool CancelRequested = false;
    bool HandlersArmed = false;
    Rect WorkArea;

    // Values the copy run and the settings share, kept by the window.
    DateFilter Keys;  // the days of the ticked boxes, written when a run starts
    std::string SourceRoot = " :\\DCIM\\";    // first character: the source letter
    std::string TodayText;                    // "(" + short date + ")"
    char DefaultSourceLetter = 0;
    char FallbackDestLetter = 0;
    // The folder chooser's state, kept from one opening to the next.
    ChooserState Chooser;

    // ---- controls ----
    QLabel* LabelVon;
    QLabel* LabelNach;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* LabelPfad;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* ButtonCopy;
    QLineEdit* EditFound;
    QLineEdit* EditCopy;
    QLabel* CopyRgt;
    QGroupBox* GroupBox1;
    QCheckBox* CheckBoxAb;
    QCheckBox* CheckBoxBis;
    QDateEdit* EditAb;
    QDateEdit* EditBis;
    QCheckBox* CheckBoxHeute;
    QProgressBar* ProgressBarSrch;
    QComboBox* ComboBoxPfad;
    QLineEdit* EditExist;
    QPushButton* ButtonExplor;
    QProgressBar* ProgressBarCpy;
    DriveComboBox* QuellComboBox;
    DriveComboBox* ZielComboBox;

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    // Saves the settings and releases the drive lists. When the save fails
    // the user is asked whether to close anyway; false when not (the window
    // then stays open and usable).
    bool FormClose();

    void QuellComboBoxChange();
    void ZielComboBoxChange();
    void ComboBoxDrawItem(DriveComboBox* control, int index, const QRect& rect, bool selected, QPainter& painter);

    void CheckBoxAbClick();
    void CheckBoxBisClick();
    void CheckBoxHeuteClick();
    void EditAbEnter();
    void EditBisEnter();

    void vCopyFotos();
    void vAbbruch();
    bool Running() const { return running_; }

    void RefreshDestPath();
    void PromotePathHistory(const std::string& path);
    // A character typed into the path field; set to 0 to swallow it.
    void ComboBoxPfadKeyPress(QChar& key);
    void ComboBoxPfadContextPopup(bool& handled);
    void ButtonExplorClick();
    // Runs the folder chooser at a full path ("C:\digitale Fotos\") and
    // takes the chosen path on OK.
    void OpenFolderChooser(const std::string& startPath);

    // Where the program's message dialogs are placed.
    PlacementContext Placement() const;
    // The outer height the window is fixed to (caption height + 270).
    int FixedHeight() const { return fixedHeight_; }
    Platform& Services() { return platform_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void InstallPathFieldHandlers();
    void ClassifyDrives();
    void ApplySettings(const Settings& settings);
    Settings GatherSettings() const;
    void ReleaseDriveLists();
    // Shows why the settings could not be written; true to close anyway.
    bool ConfirmCloseWithoutSaving(const std::string& error);
    void SetRunning(bool running);

    Platform& platform_;
    std::string settingsPath_;
    int fixedHeight_ = 0;
    bool running_ = false;
    bool shownOnce_ = false;
    bool closed_ = false;
    std::function<void()> copyButtonClick_;  // vCopyFotos at rest, vAbbruch while running
};

// The main window, reachable program-wide from the moment it exists.
extern TForm1* Form1;

}  // namespace tagablage::ui
