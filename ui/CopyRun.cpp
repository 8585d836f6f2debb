#include "ui/CopyRun.h"

#include <cerrno>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <QToolTip>
#include <QShortcut>
#include <optional>
#include <vector>

#include "engine/CardCheck.h"
#include "platform/ErrorText.h"
#include "ui/DateFilterPanel.h"
#include "ui/DriveOrder.h"
#include "ui/NewDriveCombo.h"
#include "ui/PathField.h"
#include "ui/RoomCheck.h"
#include "ui/kit/Beep.h"
#include "ui/kit/ErrorDisplay.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui {
namespace {

// Whatever the end of a run or a check, the window knows it is over and
// cameras are let go for other programs.
struct RunOver {
    bool& running;
    SourceDevices& platform;
    ~RunOver() {
        running = false;
        platform.ReleaseDevices();
    }
};

// Repainting the counts and bars after every photo costs more than copying
// a small photo. The walk still sees every step and messages are still
// processed after each photo (so a cancel click counts at once); only what
// is painted catches up at most this often.
constexpr int kRepaintIntervalMs = 40;

QLineEdit* MakeResultField(QWidget* parent, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QProgressBar* MakeBar(QWidget* parent, QRect geometry) {
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(geometry);
    bar->setRange(0, 50);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void StepBar(const QProgressBar* bar, int& position) { position = NextBarPosition(position, bar->maximum()); }

// The failed photos a closing message names; the rest it counts.
constexpr std::size_t kNamedFailures = 5;

std::string Photos(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " Foto" : " Fotos"); }

// "Auf der Karte geblieben: 2 RAW-Dateien, 1 Video": a sentence of its own
// in a message; empty when nothing stayed.
std::string LeftOnCardSentence(const LeftOnCardCounts& counts) {
    std::string text = LeftOnCardText(counts);
    if (!text.empty()) text[0] = 'A';
    return text;
}

// "CANON_DC (E:)" -> "CANON_DC": a drive's name as the list shows it,
// without the letter it shows elsewhere.
std::string WithoutLetter(const std::string& caption) {
    const std::size_t n = caption.size();
    if (n >= 5 && caption.compare(n - 5, 2, " (") == 0 && caption.compare(n - 2, 2, ":)") == 0)
        return caption.substr(0, n - 5);
    return caption;
}

// Why an entry was left out, in a few words for a list.
std::string LeftOutShort(const LeftOutReport& report) {
    switch (report.reason) {
    case LeftOutReason::Unreadable: return "nicht lesbar" + (report.error.empty() ? "" : ", " + report.error);
    case LeftOutReason::Link: return "symbolische Verknüpfung, ihr wird nicht gefolgt";
    case LeftOutReason::OtherDevice: return "ein anderes Laufwerk, nicht durchsucht";
    case LeftOutReason::BadName: return "der Name enthält \"\\\"";
    case LeftOutReason::NotOffered: return "versteckt, die Kamera gibt sie nicht heraus";
    }
    return {};
}

// "\tE:\DCIM\...: reason\r" for each named, and how many more there are.
std::string ListText(const std::vector<std::string>& named, std::uint32_t count) {
    std::string text;
    for (const std::string& line : named) text += line + "\r";
    if (count > named.size()) text += "\t... und " + std::to_string(count - named.size()) + " weitere\r";
    return text;
}

}  // namespace

int NextBarPosition(int position, int maximum) { return position < maximum ? position + 1 : 0; }

// What the walk shows in the window while it runs.
class CopyRun::Host : public ScanHost {
public:
    explicit Host(CopyRun& run)
        : run_(run),
          searchPosition_(run.ui_.ProgressBarSrch->value()),
          copyPosition_(run.ui_.ProgressBarCpy->value()) {}

    bool CancelRequested() const override { return run_.CancelRequested_; }
    bool AbortRequested() const override { return run_.abortFlag_ && *run_.abortFlag_ != 0; }
    void EntryListed() override { StepBar(run_.ui_.ProgressBarSrch, searchPosition_); }
    void CopyStarting(const PhotoReport&) override { StepBar(run_.ui_.ProgressBarCpy, copyPosition_); }
    void CountsChanged(const ScanCounts& counts) override { counts_ = counts; }

    void AfterPhoto() override {
        if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kRepaintIntervalMs) ShowProgress();
        ui::ProcessMessages();
    }

    // Brings the counts and bars on the window up to what the walk has done.
    void ShowProgress() {
        // A field stays empty until its count first grows.
        const std::pair<QLineEdit*, std::uint32_t> fields[] = {{run_.ui_.EditFound, counts_.found},
                                                               {run_.ui_.EditCopy, counts_.copied},
                                                               {run_.ui_.EditExist, counts_.present}};
        for (const auto& [field, count] : fields)
            if (count > 0) field->setText(QString::number(count));
        run_.ui_.ProgressBarSrch->setValue(searchPosition_);
        run_.ui_.ProgressBarCpy->setValue(copyPosition_);
        sinceShown_.restart();
    }

    bool CopyFailed(const PhotoReport& report) override {
        asked_ = true;
        // Nobody is left to answer while the program is being ended.
        if (skipRest_ || run_.Ending()) return false;
        ShowProgress();
        const std::string text = "\rKopieren fehlgeschlagen:\r\r\t" + report.source.Text() +
                                 run_.RealFolderLine(report.source) + "\r    nach\t" + report.target.Text() +
                                 run_.RealFolderLine(report.target) + "\r\r" + report.error +
                                 "\r\rOK: mit dem nächsten Foto weitermachen"
                                 "\rAlle weiteren überspringen: weitermachen, ohne weitere Fehler zu melden"
                                 "\rAbbrechen: Kopieren beenden";
        const int answer = ShowAtMainWindow(CreateMessageDialog(text, MsgDlgType::Error, mbOK | mbSkipRest | mbCancel),
                                            run_.placement_());
        if (answer == mrSkipRest) skipRest_ = true;
        return answer != mrOK && answer != mrSkipRest;
    }

    // A failure the walk asked about is the photo's own; one it did not ask
    // about is the card's or the destination's, which the message's first
    // lines tell.
    void PhotoDone(const PhotoReport& report) override {
        if (report.outcome != PhotoOutcome::CopyFailed || !asked_) return;
        asked_ = false;
        ++failed_;
        if (failures_.size() < kNamedFailures) failures_.push_back("\t" + report.source.Text() + ": " + report.error);
    }

    // What stayed behind and why, as the closing message lists it.
    EndCauses Causes() const { return EndCauses{failed_, failures_, leftOut_}; }

    void LeftOut(const LeftOutReport& report) override {
        if (leftOut_.size() < kNamedFailures)
            leftOut_.push_back("\t" + report.path.Text() + ": " + LeftOutShort(report));
        if (run_.Ending()) {
            std::fprintf(stderr, "tagablage: nicht kopiert: %s\n", report.path.Text().c_str());
            return;
        }
        ShowProgress();
        std::string why;
        switch (report.reason) {
        case LeftOutReason::Unreadable: why = "Der Ordner kann nicht gelesen werden:\r" + report.error; break;
        case LeftOutReason::Link:
            why = "Eine symbolische Verknüpfung: ihr wird nicht gefolgt,\rsie kann von der Karte wegführen.";
            break;
        case LeftOutReason::OtherDevice: why = "Ein anderes Laufwerk in der Karte: es wird nicht durchsucht."; break;
        case LeftOutReason::BadName: why = "Der Name enthält \"\\\" und kann nicht kopiert werden."; break;
        case LeftOutReason::NotOffered:
            why = "Eine versteckte Datei: die Kamera gibt sie nicht heraus,\rsie kann nicht kopiert werden.";
            break;
        }
        const std::string text = "\rNicht kopiert:\r\r\t" + report.path.Text() + run_.RealFolderLine(report.path) +
                                 "\r\r" + why + "\r\rDie übrigen Fotos werden kopiert.";
        ShowAtMainWindow(CreateMessageDialog(text, MsgDlgType::Error, mbOK), run_.placement_());
    }

private:
    CopyRun& run_;
    int searchPosition_;
    int copyPosition_;
    ScanCounts counts_;  // as last told
    QElapsedTimer sinceShown_;
    bool skipRest_ = false;
    bool asked_ = false;        // CopyFailed was told of the photo now done
    std::uint32_t failed_ = 0;  // photos that failed by themselves
    // The first few of each, as the closing message names them.
    std::vector<std::string> failures_;
    std::vector<std::string> leftOut_;
};

CopyRun::CopyRun(QWidget* window, FileServices& platform, DriveList& drives, CopyRunSources sources,
                 std::function<PlacementContext()> placement)
    : QObject(window), platform_(platform), drives_(drives), sources_(sources), placement_(std::move(placement)) {
    ui_.ButtonCopy = new QPushButton(QStringLiteral("kopieren"), window);
    ui_.ButtonCopy->setGeometry(80, 152, 89, 29);
    // Enter in the path field hands the focus to the Copy button, which must
    // then answer the next Enter as well as Space; outside a dialog a button
    // answers Enter only when it is an auto-default one.
    ui_.ButtonCopy->setAutoDefault(true);
    copyButtonClick_ = [this] { vCopyFotos(); };
    connect(ui_.ButtonCopy, &QPushButton::clicked, this, [this] {
        auto handler = copyButtonClick_;  // the handler may swap itself
        handler();
    });
    // Before formatting the card: its check, offered where the run starts.
    ui_.ButtonCopy->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.ButtonCopy, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (running_) return;
        QMenu menu(ui_.ButtonCopy);
        QAction* check = menu.addAction(QStringLiteral("Karte &prüfen"));
        check->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
        if (menu.exec(ui_.ButtonCopy->mapToGlobal(at)) == check) vKartePruefen();
    });
    auto* checkKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), window);
    connect(checkKey, &QShortcut::activated, this, [this] {
        if (!running_) vKartePruefen();
    });

    ui_.EditFound = MakeResultField(window, {200, 160, 57, 21});
    ui_.EditCopy = MakeResultField(window, {288, 160, 57, 21});
    ui_.EditCopy->setToolTip(QStringLiteral("kopierte Fotos"));
    ui_.EditExist = MakeResultField(window, {376, 160, 57, 21});
    ui_.ProgressBarSrch = MakeBar(window, {80, 228, 353, 9});
    ui_.ProgressBarCpy = MakeBar(window, {80, 244, 353, 9});
}

void CopyRun::Apply(const Settings& settings) {
    SrcDrive_ = settings.SrcDrive;
    Reader_.ulDateStart = settings.ulDateStart;
    VerifyCopies_ = settings.VerifyCopies;
}

void CopyRun::Gather(Settings& settings) const {
    settings.SrcDrive = SrcDrive_;
    settings.ulDateStart = Reader_.ulDateStart;
    settings.VerifyCopies = VerifyCopies_;
}

void CopyRun::vCopyFotos() {
    if (ending_) return;
    if (sources_.sourceDrives.ItemCount() == 0) {
        // The last card went away while the window was open.
        Beep();
        ShowAtMainWindow(CreateMessageDialog(kNoCardText, MsgDlgType::Warning, mbOK), placement_());
        return;
    }
    running_ = true;
    const RunOver over{running_, platform_};
    // A new run starts with empty result fields.
    CancelRequested_ = false;
    ui_.EditFound->clear();
    ui_.EditCopy->clear();
    ui_.EditExist->clear();
    ClearLeftOnCard();
    const int ticked = sources_.filter.WriteKeys();
    if (!Confirm(ticked)) return;
    Run();
}

bool CopyRun::Confirm(int ticked) {
    if (sources_.filter.RangeReversed(ticked)) {
        Beep();
        ShowAtMainWindow(CreateMessageDialog(sources_.filter.RangeRefusalText(), MsgDlgType::Custom, mbOK),
                         placement_());
        return false;
    }
    TakeSourceLetter(UpperDriveLetter(sources_.sourceDrives.SelectedLetter()));
    if (platform_.CheckSource(SourceRoot_) == EBUSY) {
        // A camera another program holds: say who most likely, and how to free it.
        Beep();
        const std::string name = sources_.sourceDrives.ItemCaption(sources_.sourceDrives.ItemIndex());
        ShowAtMainWindow(CreateMessageDialog("\rDie Kamera \"" + name +
                                                 "\" wird gerade von einem anderen Programm benutzt, meist vom "
                                                 "Dateimanager.\r\rWerfen Sie sie dort aus (Auswerfen-Zeichen "
                                                 "neben dem Gerät) oder schließen Sie das Programm, dann noch einmal "
                                                 "\"kopieren\".\r",
                                             MsgDlgType::Warning, mbOK),
                         placement_());
        return false;
    }
    if (!sources_.path.TakeDriveLetter(UpperDriveLetter(sources_.destDrives.SelectedLetter()))) throw RangeError();
    PathField& path = sources_.path;
    path.RefreshDestPath();
    path.PromotePathHistory(path.DestPath());
    const std::string destination = path.DestDrive() + path.DestPath();
    RunDestination_ = destination;
    RunSetup_ = RunSetup{sources_.filter.Filter(), DrivePlace(destination)};
    RunFromCamera_ = drives_.GetDriveKind(SourceRoot_.substr(0, 3)) == DriveKind::Camera;
    RunSourceName_ = WithoutLetter(sources_.sourceDrives.ItemCaption(sources_.sourceDrives.ItemIndex()));
    // Nothing is ever written to the card, even where a destination folder
    // lies on it (a card mounted inside the home folder), nor into a folder
    // served as a camera. A card that is no drive at all has nothing to
    // walk, and so nothing to write.
    if (RefuseDestinationOnCard(destination)) return false;
    // The photos' room is asked only where the destination tells its own.
    const std::optional<FreeRoom> free = platform_.FreeSpace(RunSetup_.destination);
    SurveyCard(free ? std::optional<std::uint64_t>(free->block) : std::nullopt);
    // Each drive path with the card's name and where on this computer it is.
    const std::string& name = RunSourceName_;
    std::string text = sources_.filter.Summary(ticked, TodayText_) + "\r\rkopieren    von\t" + SrcDrive_ +
                       (name.empty() ? "" : "  \"" + name + "\"") + RealFolderLine(SourceRoot_) + "\r\t   nach\t" +
                       destination + "[yyyy-mm-dd] " + RealFolderLine(destination);
    // Said before the run, so that nobody expects the run to take them.
    const LeftOnCardCounts stays = Surveyed_.All();
    if (stays.Total() > 0)
        text += "\r\r" + LeftOnCardList(stays) + (stays.Total() == 1 ? " bleibt " : " bleiben ") +
                (RunFromCamera_ ? "auf der Kamera" : "auf der Karte") + " (kopiert werden nur Fotos *.jpg).";
    const int answer =
        ShowAtMainWindow(CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo), placement_());
    ui::ProcessMessages();
    if (answer != mrYes) return false;
    RoomQuestion room;
    room.sourceRoot = SourceRoot_;
    room.camera = RunFromCamera_;
    room.setup = RunSetup_;
    room.realFolderLine = RealFolderLine(destination);
    room.free = free;
    room.cardPhotos = Surveyed_.photos;
    room.ulDateStart = Reader_.ulDateStart;
    return ConfirmRoom(platform_, room, placement_());
}

bool CopyRun::RefuseDestinationOnCard(const std::string& destination) {
    // Nothing is ever written to the card, even where a destination folder
    // lies on it (a card mounted inside the home folder), nor into a folder
    // served as a camera; and a check of the card against itself would
    // call every photo safe. A card that is no drive at all has nothing
    // to walk, and so nothing to write.
    const std::string card = SourceRoot_.substr(0, 3);
    if (!(platform_.RealPath(card) || drives_.GetDriveKind(card) == DriveKind::Camera) ||
        !platform_.SameOrBelow(destination, card))
        return false;
    Beep();
    ShowAtMainWindow(CreateMessageDialog("\rDas Ziel " + destination + " liegt auf der Karte " + card + "." +
                                             RealFolderLine(destination) + "\r\rAuf die Karte wird nie geschrieben.\r",
                                         MsgDlgType::Warning, mbOK),
                     placement_());
    return true;
}

void CopyRun::SurveyCard(std::optional<std::uint64_t> block) {
    // The run tells what it leaves out inside DCIM; outside it, only this
    // walk goes, so it keeps what it could not look at.
    class Host : public CardSurveyHost {
    public:
        explicit Host(std::vector<std::string>& lines) : lines_(lines) {}
        void LeftOut(const LeftOutReport& report) override {
            if (lines_.size() < kNamedFailures) lines_.push_back("\t" + report.path.Text() + ": " + LeftOutShort(report));
        }

    private:
        std::vector<std::string>& lines_;
    };
    restLeftOut_.clear();
    Host host(restLeftOut_);
    const WaitCursor wait;
    Surveyed_ = tagablage::SurveyCard(platform_, SourceRoot_.substr(0, 3), SourceRoot_, SurveyReach::WholeCard, block,
                                      &host);
}

void CopyRun::SourceChosen(char letter) {
    if (running_ || countsSource_ == 0 || UpperDriveLetter(letter) == countsSource_) return;
    countsSource_ = 0;
    ui_.EditFound->clear();
    ui_.EditCopy->clear();
    ui_.EditExist->clear();
    ClearLeftOnCard();
}

void CopyRun::Run() {
    Counts_ = {};
    countsSource_ = SourceRoot_[0];
    SetRunning(true);
    bool sourceGone = false;
    bool stopped = false;
    int destinationFault = 0;
    EndCauses causes;
    {
        Host host(*this);
        platform_.SetVerifyCopies(VerifyCopies_);
        PhotoScanner scanner(platform_, host, Reader_, RunSetup_);
        scanner.ScanFolder(SourceRoot_);
        Counts_ = scanner.Counts();
        sourceGone = scanner.SourceGone();
        stopped = scanner.StoppedAfterFailure();
        destinationFault = scanner.DestinationFault();
        causes = host.Causes();
    }
    // The run walks only DCIM; the rest of the card was walked before it.
    // A run that ended early counted only part of DCIM: what stays is then
    // the whole card as that walk found it.
    const bool walkedWhole = !sourceGone && !stopped && destinationFault == 0 && !CancelRequested_;
    if (!walkedWhole) Counts_.leftOnCard = Surveyed_.inPhotos;
    Counts_.leftOnCard.Add(Surveyed_.elsewhere);
    Counts_.leftOut += Surveyed_.leftOutElsewhere;
    causes.leftOut.insert(causes.leftOut.end(), restLeftOut_.begin(), restLeftOut_.end());
    SetRunning(false);
    // The bars go back to empty; the fields show what was done.
    ui_.ProgressBarSrch->setValue(0);
    ui_.ProgressBarCpy->setValue(0);
    ui_.EditFound->setText(QString::number(Counts_.found));
    ui_.EditCopy->setText(QString::number(Counts_.copied));
    ui_.EditExist->setText(QString::number(Counts_.present));
    const bool messageShown = ShowEnd(sourceGone, stopped, destinationFault, causes);
    ShowLeftOnCard(!messageShown);
}

void CopyRun::SetNoteLabel(QLabel* label) {
    note_ = label;
    noteText_ = label->text();
}

void CopyRun::ClearLeftOnCard() {
    if (!foundKept_) {
        foundKept_ = true;
        foundHint_ = ui_.EditFound->toolTip();
        foundPalette_ = ui_.EditFound->palette();
    }
    ui_.EditFound->setToolTip(foundHint_);
    ui_.EditFound->setPalette(foundPalette_);
    ui_.EditFound->setAccessibleDescription(QString());
    if (note_) {
        QFont plain = note_->font();
        plain.setBold(false);
        note_->setFont(plain);
        note_->setText(noteText_);
        note_->setToolTip(QString());
        note_->setAccessibleName(QString());
    }
}

// A clean run shows no box. Files that stayed are said where the user
// looks, beside the counts, until the next run or another card: the note
// there says how many, its hint and the found field's say which and where,
// and the hint pops up at once, so that it is seen before the card is
// formatted.
void CopyRun::ShowLeftOnCard(bool popUp) {
    const std::string sentence = LeftOnCardSentence(Counts_.leftOnCard);
    if (sentence.empty()) return;
    const std::string card = SourceRoot_.substr(0, 3);
    QString where = QString::fromStdString(LeftOnCardLines(Counts_.leftOnCard, card, "", "\n"));
    where.chop(1);
    const QString line = QString::fromStdString(sentence) + QStringLiteral("\n(kopiert werden nur Fotos *.jpg)");
    QLineEdit* field = ui_.EditFound;
    const QString hint = foundHint_.isEmpty() ? line : foundHint_ + QStringLiteral("\n\n") + line;
    field->setToolTip(hint + QStringLiteral("\n\n") + where);
    field->setAccessibleDescription(QString::fromStdString(sentence));
    QPalette marked = field->palette();
    marked.setColor(QPalette::Base, marked.color(QPalette::ToolTipBase));
    marked.setColor(QPalette::Text, marked.color(QPalette::ToolTipText));
    field->setPalette(marked);
    if (note_) {
        const std::uint32_t n = Counts_.leftOnCard.Total();
        const QString text = QString::number(n) + (n == 1 ? QStringLiteral(" Datei nur ") : QStringLiteral(" Dateien nur ")) +
                             (RunFromCamera_ ? QStringLiteral("auf der Kamera") : QStringLiteral("auf der Karte"));
        // Bold in the window's own text colour: readable in a light and a
        // dark palette alike.
        QFont bold = note_->font();
        bold.setBold(true);
        note_->setFont(bold);
        note_->setText(text);
        note_->setToolTip(where + QStringLiteral("\n(kopiert werden nur Fotos *.jpg)"));
        note_->setAccessibleName(text);
    }
    if (popUp && field->isVisible())
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), field->toolTip(), field);
}

// "\r\t\t(/home/anna/digitale Fotos/)": the folder a place is on this
// computer, on a line of its own; nothing where it is none.
std::string CopyRun::RealFolderLine(const DrivePlace& place) const { return ui::RealFolderLine(platform_, place); }

RunSetup CopyRun::Setup() const {
    return RunSetup{sources_.filter.Filter(), DrivePlace(sources_.path.DestDrive() + sources_.path.DestPath())};
}

// One closing message where the run did not simply finish: what ended it,
// then every photo that stayed behind and every entry left out, each with
// its reason.
bool CopyRun::ShowEnd(bool sourceGone, bool stopped, int destinationFault, const EndCauses& causes) {
    const std::string done = "Kopiert: " + Photos(Counts_.copied) + ", schon vorhanden: " + Photos(Counts_.present);
    const char* onSource = RunFromCamera_ ? "auf der Kamera" : "auf der Karte";
    std::string text;
    MsgDlgType kind = MsgDlgType::Error;
    if (destinationFault != 0) {
        text = "\rIn " + RunDestination_ + RealFolderLine(RunDestination_) + "\rkann nicht kopiert werden:\r\r\t" +
               ErrorText(destinationFault) + "\r\rKopieren beendet. " + done +
               ".\rDie übrigen Fotos sind nicht kopiert.\r";
    } else if (sourceGone) {
        text =
            (RunFromCamera_ ? "\rDie Kamera \"" + RunSourceName_ + "\"" : "\rDie Karte " + SourceRoot_.substr(0, 3)) +
            " ist nicht mehr erreichbar." + RealFolderLine(SourceRoot_.substr(0, 3)) +
            "\r\rKopiert: " + Photos(Counts_.copied) + ", schon vorhanden: " + Photos(Counts_.present) +
            ".\rDie übrigen Fotos sind nicht kopiert.\r";
    } else if (CancelRequested_ || stopped) {
        kind = causes.failed > 0 || Counts_.leftOut > 0 ? MsgDlgType::Error : MsgDlgType::Information;
        text = std::string(CancelRequested_ ? "\rKopieren abgebrochen." : "\rKopieren beendet.") + "\r\r" + done +
               ".\rDie übrigen Fotos sind nicht kopiert.\r";
    } else if (causes.failed == 0 && Counts_.leftOut == 0) {
        return false;
    }
    if (causes.failed > 0) {
        const bool one = causes.failed == 1;
        text += "\r" + Photos(causes.failed) + (one ? " wurde" : " wurden") + " nicht kopiert:\r\r" +
                ListText(causes.failures, causes.failed) + (one ? "\rEs ist noch " : "\rSie sind noch ") + onSource +
                "; der nächste Lauf versucht " + (one ? "es" : "sie") + " wieder.\r";
    }
    if (Counts_.leftOut > 0) {
        const bool one = Counts_.leftOut == 1;
        text += "\r" + std::to_string(Counts_.leftOut) + (one ? " Eintrag " : " Einträge ") +
                (RunFromCamera_ ? "der Kamera" : "der Karte") + (one ? " wurde" : " wurden") +
                " ausgelassen, nichts darin ist kopiert:\r\r" + ListText(causes.leftOut, Counts_.leftOut);
    }
    if (const std::string onCard = LeftOnCardSentence(Counts_.leftOnCard); !onCard.empty())
        text += "\r" + onCard + ".\r";
    if (Ending()) {
        // The session is going away: standard error (the session's log) is
        // where the words can still go.
        for (char& c : text) c = c == '\r' ? '\n' : c == '\t' ? ' ' : c;
        text.erase(0, text.find_first_not_of('\n'));
        std::fprintf(stderr, "tagablage: %s", text.c_str());
        std::fflush(stderr);
        return true;
    }
    if (kind == MsgDlgType::Error) Beep();
    ShowAtMainWindow(CreateMessageDialog(text, kind, mbOK), placement_());
    return true;
}

// A source text that cannot take the letter (empty, from a hand-edited
// file) is taken as the default's, as an empty destination drive is: it
// would otherwise refuse every run until the file is mended by hand.
void CopyRun::TakeSourceLetter(char letter) {
    if (SrcDrive_.empty()) SrcDrive_ = kDefaultSrcDrive;
    SrcDrive_[0] = letter;
    SourceRoot_[0] = letter;
}

void CopyRun::vAbbruch() { CancelRequested_ = true; }

bool CopyRun::AskToEnd() {
    const char* text = checking_ ? "\rEs wird noch geprüft. Abbrechen und beenden?\r"
                                 : "\rEs wird noch kopiert. Abbrechen und beenden?\r";
    return ShowAtMainWindow(CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo), placement_()) == mrYes;
}

void CopyRun::EndBySignal() {
    ending_ = true;
    CancelRequested_ = true;
}

void CopyRun::SetRunning(bool running) {
    ui_.ButtonCopy->setText(running ? QStringLiteral("abbrechen") : QStringLiteral("kopieren"));
    // The run keeps the drives, path and days it was confirmed with; the
    // controls that chose them wait for its end, so that nobody believes a
    // change reached the run under way.
    for (QWidget* input :
         std::initializer_list<QWidget*>{&sources_.sourceDrives, &sources_.destDrives,
                                         sources_.path.Widgets().ComboBoxPfad, sources_.filter.Widgets().GroupBox1}) {
        input->setEnabled(!running);
    }
    if (running)
        copyButtonClick_ = [this] { vAbbruch(); };
    else
        copyButtonClick_ = [this] { vCopyFotos(); };
}

// What the check shows in the window while it runs: the bars move, the result fields stay as the last run left them.
class CopyRun::CheckView : public CheckHost {
public:
    explicit CheckView(CopyRun& run) : run_(run) {}

    bool CancelRequested() const override { return run_.CancelRequested_; }
    void EntryListed() override { StepBar(run_.ui_.ProgressBarSrch, searchPosition_); }

    void PhotoChecked(const CheckReport& report) override {
        if (report.outcome == CheckOutcome::FilteredOut) return;
        StepBar(run_.ui_.ProgressBarCpy, checkPosition_);
        const char* what = nullptr;
        switch (report.outcome) {
        case CheckOutcome::Missing: what = "fehlt"; break;
        case CheckOutcome::Different: what = "verschieden"; break;
        case CheckOutcome::Unreadable: what = "nicht lesbar"; break;
        default: break;
        }
        if (what)
            Note(std::string("\t") + report.source.Text() + ": " + what +
                 (report.error.empty() ? "" : ", " + report.error));
        if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kRepaintIntervalMs) {
            run_.ui_.ProgressBarSrch->setValue(searchPosition_);
            run_.ui_.ProgressBarCpy->setValue(checkPosition_);
            sinceShown_.restart();
        }
        ui::ProcessMessages();
    }

    void LeftOut(const LeftOutReport& report) override { Note("\t" + report.path.Text() + ": ausgelassen"); }

    // The photos and entries not proven, as the closing message lists them.
    std::string ProblemList() const {
        std::string text;
        for (const std::string& line : problems_) text += line + "\r";
        if (count_ > problems_.size()) text += "\t... und " + std::to_string(count_ - problems_.size()) + " weitere\r";
        return text;
    }

private:
    void Note(const std::string& line) {
        ++count_;
        if (problems_.size() < kNamedFailures) problems_.push_back(line);
    }

    CopyRun& run_;
    int searchPosition_ = 0;
    int checkPosition_ = 0;
    QElapsedTimer sinceShown_;
    std::vector<std::string> problems_;
    std::size_t count_ = 0;
};

void CopyRun::vKartePruefen() {
    if (sources_.sourceDrives.ItemCount() == 0) {
        Beep();
        ShowAtMainWindow(CreateMessageDialog(kNoCardText, MsgDlgType::Warning, mbOK), placement_());
        return;
    }
    const int ticked = sources_.filter.WriteKeys();
    if (sources_.filter.RangeReversed(ticked)) {
        Beep();
        ShowAtMainWindow(CreateMessageDialog(sources_.filter.RangeRefusalText(), MsgDlgType::Custom, mbOK),
                         placement_());
        return;
    }
    TakeSourceLetter(UpperDriveLetter(sources_.sourceDrives.SelectedLetter()));
    if (!sources_.path.TakeDriveLetter(UpperDriveLetter(sources_.destDrives.SelectedLetter()))) throw RangeError();
    sources_.path.RefreshDestPath();
    const std::string destination = sources_.path.DestDrive() + sources_.path.DestPath();
    const bool camera = drives_.GetDriveKind(SourceRoot_.substr(0, 3)) == DriveKind::Camera;
    const std::string cameraName =
        WithoutLetter(sources_.sourceDrives.ItemCaption(sources_.sourceDrives.ItemIndex()));
    if (RefuseDestinationOnCard(destination)) return;

    running_ = true;
    const RunOver over{running_, platform_};
    if (platform_.CheckSource(SourceRoot_) == EBUSY) {
        Beep();
        ShowAtMainWindow(CreateMessageDialog("\rDie Kamera wird gerade von einem anderen Programm benutzt, meist "
                                             "vom Dateimanager.\r\rWerfen Sie sie dort aus und prüfen Sie dann noch "
                                             "einmal.\r",
                                             MsgDlgType::Warning, mbOK),
                         placement_());
        return;
    }

    CancelRequested_ = false;
    checking_ = true;
    SetRunning(true);
    CheckCounts counts;
    CardVerdict verdict = CardVerdict::PhotosNotSafe;
    bool gone = false, cancelled = false;
    std::string problems;
    const std::string card = SourceRoot_.substr(0, 3);
    {
        CheckView view(*this);
        CardCheck check(platform_, view, Reader_, Setup());
        check.CheckCard(card, SourceRoot_);
        counts = check.Counts();
        verdict = check.Verdict();
        gone = check.SourceGone();
        cancelled = check.Cancelled();
        problems = view.ProblemList();
    }
    checking_ = false;
    SetRunning(false);
    ui_.ProgressBarSrch->setValue(0);
    ui_.ProgressBarCpy->setValue(0);

    // The window closed meanwhile: nobody is there to read it, and the
    // check changed nothing.
    if (Ending()) return;
    const std::string where = destination + RealFolderLine(destination);
    const char* onSource = camera ? "auf der Kamera" : "auf der Karte";
    const std::string others = LeftOnCardLines(counts.leftOnCard, card, "\t", "\r");
    const std::string allPhotos = counts.photos == 1
                                      ? "Das Foto der Karte ist sicher im Ziel"
                                      : "Alle " + std::to_string(counts.photos) + " Fotos der Karte sind sicher im Ziel";
    std::string text;
    MsgDlgType kind = MsgDlgType::Error;
    if (cancelled) {
        kind = MsgDlgType::Information;
        text = "\rPrüfen abgebrochen: " + std::to_string(counts.safe) + " von " + Photos(counts.photos) +
               " sicher im Ziel.\r";
    } else if (gone) {
        text = (camera ? "\rDie Kamera \"" + cameraName + "\"" : "\rDie Karte " + card) +
               " ist nicht mehr erreichbar.\r\rNicht alle Fotos wurden geprüft.\r";
    } else if (verdict == CardVerdict::Safe) {
        kind = MsgDlgType::Information;
        text = counts.photos == 0 ? std::string("\rAuf der Karte ist kein Foto und keine andere Datei der Kamera.\r")
                                  : "\r" + allPhotos + ".\r\r\t" + where +
                                        "\r\rSonst ist nichts nur auf der Karte: sie darf formatiert werden.\r";
    } else if (verdict == CardVerdict::OthersOnlyOnCard) {
        kind = MsgDlgType::Warning;
        text = (counts.photos == 0 ? std::string("\rAuf der Karte ist kein Foto (*.jpg),")
                                   : "\r" + allPhotos + ",\r\t" + where + "\r\r") +
               "aber nur " + onSource + " sind noch:\r\r" + others +
               "\rSie werden nicht kopiert (kopiert werden nur Fotos *.jpg).\rDie Karte noch nicht formatieren: "
               "erst diese Dateien sichern.\r";
    } else {
        text = "\rNicht alle Fotos der Karte sind sicher im Ziel\r\t" + where + "\r\r" + std::to_string(counts.safe) +
               " von " + Photos(counts.photos) + " sicher." + (problems.empty() ? "\r" : " Nicht sicher:\r\r" + problems);
        if (counts.outsidePeriod > 0)
            text += "\r" + Photos(counts.outsidePeriod) + " außerhalb des Zeitraums " +
                    (counts.outsidePeriod == 1 ? "wurde" : "wurden") +
                    " nicht geprüft: die Karte gilt deshalb nicht als sicher.\rOhne Häkchen bei ab, bis und heute "
                    "wird die ganze Karte geprüft.\r";
        if (!others.empty()) text += "\rNur " + std::string(onSource) + " sind außerdem:\r\r" + others;
        text += "\rDie Karte noch nicht formatieren: erst kopieren, dann noch einmal prüfen.\r";
    }
    if (kind == MsgDlgType::Error) Beep();
    ShowAtMainWindow(CreateMessageDialog(text, kind, mbOK), placement_());
}

}  // namespace tagablage::ui
