// The copy run: the Copy button turns the date filter into keys, asks for
// confirmation and walks the card's DCIM tree, showing its progress in two
// bars and its counts in the result fields; while it runs, the same button
// cancels.
#pragma once

#include <QObject>
#include <csignal>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/CaptureDate.h"
#include "engine/CardSurvey.h"
#include "engine/PhotoScan.h"
#include "platform/Platform.h"
#include "settings/Settings.h"
#include "ui/kit/Placement.h"

class QLabel;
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
    // `drives` tells a camera from a card.
    CopyRun(QWidget* window, FileServices& platform, DriveList& drives, CopyRunSources sources,
            std::function<PlacementContext()> placement);

    const Controls& Widgets() const { return ui_; }

    // The label beside the counts: it says, after a run, what is only on
    // the card, until the next run or another card; else what it said.
    void SetNoteLabel(QLabel* label);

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
    // While *flag is non-zero, the run stops at once and drops the copies
    // waiting for their names (the program is being ended). Null: never.
    void SetAbortFlag(const volatile std::sig_atomic_t* flag) { abortFlag_ = flag; }
    // The program is being ended from outside: a run under way stops after
    // its current photo, asks nothing more and says on standard error what
    // it did; no run starts.
    void EndBySignal();
    // The source list's selection changed: the counts shown belong to the
    // card they were counted on, and go when another is chosen.
    void SourceChosen(char letter);
    // From the confirmation to the closing message.
    bool Running() const { return running_; }
    // The window is being closed while a run or a check goes on: asks
    // whether to stop it and end; true on Yes. The window then ends the run
    // as a logout does (EndBySignal: after the current photo, the copies
    // made named, nothing partial left, no more questions).
    bool AskToEnd();

private:
    class Host;
    class CheckView;
    void SetRunning(bool running);
    // Being ended from outside: the signal may have set the abort flag
    // before the event loop heard of it.
    bool Ending() const { return ending_ || (abortFlag_ && *abortFlag_ != 0); }
    // Puts the card's letter into SrcDrive and SourceRoot.
    void TakeSourceLetter(char letter);
    // Asks for confirmation and shows refusals; false when nothing is to run.
    bool Confirm(int ticked);
    // Refuses, with a message, a destination that lies on the card.
    bool RefuseDestinationOnCard(const std::string& destination);
    // What the card holds, for the confirmation, the room and a run that
    // ends early: one walk of the whole card before the run.
    // `block`: the destination's, for the photos' room; nothing: no room asked.
    void SurveyCard(std::optional<std::uint64_t> block);
    void Run();
    // True when a closing message was shown.
    // The photos not copied and the entries left out, the first few of each
    // ("\tE:\DCIM\100CANON\IMG_0001.JPG: reason").
    struct EndCauses {
        std::uint32_t failed = 0;  // photos that failed by themselves
        std::vector<std::string> failures;
        std::vector<std::string> leftOut;
    };
    bool ShowEnd(bool sourceGone, bool stopped, int destinationFault, const EndCauses& causes);
    // Marks the found field and the note when files other than photos
    // stayed on the card.
    void ShowLeftOnCard(bool popUp);
    void ClearLeftOnCard();
    std::string RealFolderLine(const DrivePlace& place) const;
    // The filter and the destination as the window holds them now, for a
    // run or a check about to start.
    RunSetup Setup() const;

    FileServices& platform_;
    DriveList& drives_;
    CopyRunSources sources_;
    std::function<PlacementContext()> placement_;
    Controls ui_{};
    // IntelOrder, TiffBase and ulDateStart of the capture-date reader.
    CaptureDateContext Reader_;
    ScanCounts Counts_;
    std::string SrcDrive_;
    bool VerifyCopies_ = true;  // copies proven against the card before their names
    std::string SourceRoot_ = " :\\DCIM\\";  // first character: the source letter
    std::string TodayText_;
    RunSetup RunSetup_;           // the filter and the destination as confirmed
    std::string RunDestination_;  // DestDrive + DestPath as confirmed
    char countsSource_ = 0;       // the drive the counts shown were counted on
    bool RunFromCamera_ = false;  // the source confirmed is a camera on a cable
    std::string RunSourceName_;   // its name in the source list, without the letter
    bool CancelRequested_ = false;
    bool running_ = false;
    bool checking_ = false;  // the run under way is a card check
    bool ending_ = false;
    const volatile std::sig_atomic_t* abortFlag_ = nullptr;
    std::function<void()> copyButtonClick_;  // vCopyFotos at rest, vAbbruch while running
    CardSurveyed Surveyed_;                // the whole card, before the run confirmed
    std::vector<std::string> restLeftOut_;  // entries outside DCIM it could not look at, the first few
    QLabel* note_ = nullptr;
    QString noteText_;  // what the note says at rest
    // The found field as the window made it, before a run marked it.
    bool foundKept_ = false;
    QString foundHint_;
    QPalette foundPalette_;
};

}  // namespace tagablage::ui
