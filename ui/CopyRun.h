// The copy run: the Copy button turns the date filter into keys, asks for
// confirmation and walks the card's DCIM tree, showing its progress in two
// bars and its counts in the result fields; while it runs, the same button
// cancels.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "engine/CaptureDate.h"
#include "engine/PhotoScan.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/kit/Toolkit.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tagablage::ui {

class DateFilterPanel;
class NewDriveCombo;
class PathField;

// The warning that no card is there to copy from.
inline constexpr const char* kNoCardText = "\rkein Wechsellaufwerk mit Kameradaten gefunden!\r";

// A progress bar's next position: one further, back to empty after its
// maximum. The bars show activity, not a share of the work.
int NextBarPosition(int position, int maximum);

// The pieces of the window a run reads: where from, where to, and which days.
struct CopyRunSources {
    NewDriveCombo& sourceDrives;
    NewDriveCombo& destDrives;
    DateFilterPanel& filter;
    PathField& path;
};

class CopyRun : public QObject {
public:
    struct Controls {
        QPushButton* ButtonCopy;
        QLineEdit* EditFound;
        QLineEdit* EditCopy;
        QLineEdit* EditExist;
        QProgressBar* ProgressBarSrch;
        QProgressBar* ProgressBarCpy;
    };

    // Builds the button, the result fields and the bars on `window`.
    CopyRun(QWidget* window, Platform& platform, CopyRunSources sources, std::function<PlacementContext()> placement);

    const Controls& Widgets() const { return ui_; }

    void Apply(const Settings& settings);
    void Gather(Settings& settings) const;

    // "(14.12.2026)": the day the window was started, for the confirmation.
    void SetTodayText(const std::string& text) { TodayText_ = text; }
    const std::string& TodayText() const { return TodayText_; }
    // The counts of the last run.
    const ScanCounts& Counts() const { return Counts_; }
    const CaptureDateContext& Reader() const { return Reader_; }

    // ---- handlers ----
    void vCopyFotos();
    void vAbbruch();
    // "Karte prüfen" (the Copy button's context menu, Alt+P): is every photo
    // of the card, as far as the date filter reaches, in the destination
    // byte for byte? Copies nothing and writes nothing.
    void vKartePruefen();

    // Read by the walk for each photo.
    bool CancelRequested() const { return CancelRequested_; }
    // From the confirmation to the closing message.
    bool Running() const { return running_; }

private:
    class Host;
    class CheckView;
    void SetRunning(bool running);
    // Asks for confirmation and shows refusals; false when nothing is to run.
    bool Confirm(int ticked);
    void Run();
    void ShowEnd(bool sourceGone, bool stopped, int destinationFault, const std::string& failureList);
    std::string RealFolderLine(const std::string& drivePath) const;

    Platform& platform_;
    CopyRunSources sources_;
    std::function<PlacementContext()> placement_;
    Controls ui_{};
    // IntelOrder, TiffBase and ulDateStart of the capture-date reader.
    CaptureDateContext Reader_;
    ScanCounts Counts_;
    std::string SrcDrive_;
    std::string SourceRoot_ = " :\\DCIM\\";  // first character: the source letter
    std::string TodayText_;
    std::string RunDestination_;  // DestDrive + DestPath as confirmed
    bool CancelRequested_ = false;
    bool running_ = false;
    std::function<void()> copyButtonClick_;  // vCopyFotos at rest, vAbbruch while running
};

}  // namespace tagablage::ui
