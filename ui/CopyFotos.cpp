#include "ui/CopyFotos.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "ui/CopyRun.h"
#include "ui/DateFilterPanel.h"
#include "ui/DriveOrder.h"
#include "ui/FontFit.h"
#include "ui/NewDriveCombo.h"
#include "ui/PathField.h"
#include "ui/kit/Beep.h"
#include "ui/kit/DateText.h"
#include "ui/kit/FreshKeys.h"
#include "ui/kit/MessageDialog.h"
#include "ui/kit/Title.h"
#include "ui/kit/Today.h"

namespace tagablage::ui {
namespace {

// The window's designed client area and its outer size with a 19-pixel
// caption and 4-pixel borders.
constexpr int kClientWidth = 449;
constexpr int kClientHeight = 262;
constexpr int kDesignMaxHeight = 289;
constexpr int kDesignCaption = 19;
constexpr int kOuterWidth = 457;

// Message texts use "\r" as line break; tool tips want "\n".
QString HintText(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

QLabel* MakeLabel(QWidget* parent, const char* text, QRect geometry, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

}  // namespace

TForm1::TForm1(const FormEnvironment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      files_(environment.platform->files),
      platform_(environment.platform->desktop),
      settingsPath_(environment.settingsPath),
      exeName_(environment.exeName) {
    // Asked before the lists are first read: a search over by then has its
    // cameras in them.
    startSearchOver_ = !platform_.DrivesPending();
    BuildControls();
    workArea_ = platform_.GetWorkArea();
    // The client area keeps its designed height whatever the caption's.
    fixedHeight_ = platform_.GetCaptionHeight() + kDesignMaxHeight - kDesignCaption;
    setFixedSize(kClientWidth, kClientHeight);

    // What the settings' defaults depend on.
    SettingsDefaults defaults;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    defaults.ScreenWidth = area.width();
    defaults.ScreenHeight = area.height();
    defaults.WindowWidth = kOuterWidth;
    defaults.WindowHeight = fixedHeight_;
    defaults.PathFieldText = path_->Widgets().ComboBoxPfad->currentText().toStdString();
    defaults.Today = FromQDate(ui::Today());
    const Settings settings = LoadSettings(settingsPath_, defaults);
    ApplySettings(settings);
    SelectStartDrives(settings);
    path_->ShowPath(path_->DestPath());

    const std::string todayText = "(" + ShortDateText(ui::Today()) + ")";
    copyRun_->SetTodayText(todayText);
    filter_->ShowToday(todayText);
    filter_->Arm();
    FitFontToDesign(this);

    FormCreate();
    WatchDrives();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    QFont designFont = font();  // fitted once every text is set
    designFont.setPixelSize(11);
    setFont(designFont);

    // The three labels of fields that take the focus carry an Alt key.
    LabelVon = MakeLabel(this, "&kopiere von:", {8, 20, 65, 17}, Qt::AlignRight);
    LabelNach = MakeLabel(this, "&nach:", {8, 60, 65, 17}, Qt::AlignRight);
    Label1 = MakeLabel(this, "gefunden:", {201, 144, 57, 17}, Qt::AlignHCenter);
    Label2 = MakeLabel(this, "kopiert:", {288, 144, 57, 17}, Qt::AlignHCenter);
    LabelPfad = MakeLabel(this, "&Zielpfad:", {8, 116, 65, 17}, Qt::AlignRight);
    Label3 = MakeLabel(this, "vorhanden:", {376, 144, 57, 17}, Qt::AlignHCenter);
    Label4 = MakeLabel(this, "suchen:", {8, 224, 65, 17}, Qt::AlignRight);
    Label5 = MakeLabel(this, "kopieren:", {8, 240, 65, 17}, Qt::AlignRight);
    // Reaches left to the Explorer button: after a run it says what is
    // only on the card (CopyRun::SetNoteLabel).
    CopyRgt = MakeLabel(this, "© Tagablage", {262, 200, 171, 17}, Qt::AlignRight);

    // Both lists start with every drive.
    QuellComboBox = new NewDriveCombo(platform_, this);
    QuellComboBox->setGeometry(80, 16, 169, 22);
    QuellComboBox->OnChange = [this] { QuellComboBoxChange(); };
    ZielComboBox = new NewDriveCombo(platform_, this);
    ZielComboBox->setGeometry(80, 56, 169, 22);
    ZielComboBox->OnChange = [this] { ZielComboBoxChange(); };

    filter_ = new DateFilterPanel(this);
    const auto placement = [this] { return Placement(); };
    path_ = new PathField(this, PathField::Services{files_, files_, platform_}, *ZielComboBox, placement);
    copyRun_ = new CopyRun(this, files_, platform_, CopyRunSources{*QuellComboBox, *ZielComboBox, *filter_, *path_},
                           placement);
    copyRun_->SetNoteLabel(CopyRgt);
    QPushButton* copyButton = copyRun_->Widgets().ButtonCopy;
    // Pressed on a key's going down: a held key would start a run, and
    // then, the button become "abbrechen", cancel it.
    TakeFreshKeysOnly(copyButton);
    path_->OnDone = [copyButton] { copyButton->setFocus(); };
    path_->SelectDestDrive = [this](char letter) { ZielComboBox->SelectDrive(letter); };

    const DateFilterPanel::Controls& date = filter_->Widgets();
    const PathField::Controls& field = path_->Widgets();
    const CopyRun::Controls& run = copyRun_->Widgets();
    QWidget* order[] = {run.ButtonCopy, field.ButtonExplor, field.ComboBoxPfad, date.CheckBoxAb, date.CheckBoxBis,
                        date.EditAb,    date.EditBis,       date.CheckBoxHeute, run.EditFound,   run.EditCopy,
                        CopyRgt,        run.EditExist,      QuellComboBox,      ZielComboBox};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    // The window opens ready for Enter: the first control of the tab order
    // is not the one Qt would focus first, which is the first one made.
    run.ButtonCopy->setFocus();
    NameControls();
}

// A screen reader names a control by its accessible name, else by its
// label's text, else by whatever it shows: a drive list would be read as
// the drive now selected, and the date pickers as their group's title.
void TForm1::NameControls() {
    const DateFilterPanel::Controls& date = filter_->Widgets();
    const PathField::Controls& field = path_->Widgets();
    const CopyRun::Controls& run = copyRun_->Widgets();
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {LabelVon, QuellComboBox},     {LabelNach, ZielComboBox},    {LabelPfad, field.ComboBoxPfad},
        {Label1, run.EditFound},       {Label2, run.EditCopy},       {Label3, run.EditExist},
        {Label4, run.ProgressBarSrch}, {Label5, run.ProgressBarCpy},
    };
    for (const auto& [label, control] : buddies) {
        label->setBuddy(control);
        // The label's text without its Alt marker and colon.
        control->setAccessibleName(label->text().remove(QLatin1Char('&')).chopped(1));
    }
    // The edit part of the path field is what has the focus.
    field.ComboBoxPfad->lineEdit()->setAccessibleName(field.ComboBoxPfad->accessibleName());
    date.GroupBox1->setAccessibleName(date.GroupBox1->title().trimmed());
    date.EditAb->setAccessibleName(QStringLiteral("ab"));
    date.EditBis->setAccessibleName(QStringLiteral("bis"));
}

DriveOrder TForm1::SortedDrives(const std::string& letters) {
    return SortDrives(
        letters, [this](char c) { return platform_.GetDriveKind(std::string(1, c) + ":\\"); },
        [this](char c) { return files_.DirectoryExists(std::string(1, c) + ":\\DCIM\\"); });
}

void TForm1::SelectStartDrives(const Settings& settings) {
    std::string letters;
    for (int i = 0; i < QuellComboBox->ItemCount(); ++i) letters += QuellComboBox->DriveLetterAt(i);
    const DriveOrder order = SortedDrives(letters);
    QuellComboBox->KeepDrives(order.sources);
    ZielComboBox->KeepDrives(order.destinations);

    // Without a card there is nothing to copy from.
    if (QuellComboBox->ItemCount() == 0)
        copyRun_->Widgets().ButtonCopy->setEnabled(false);
    else
        QuellComboBox->SelectDrive(order.defaultSource);

    // The saved destination drive counts only while it exists and is still
    // a destination; an empty text (a hand-edited file) counts as unusable.
    const std::string& saved = settings.DestDrive;
    char d = saved.empty() ? 0 : saved[0];
    // The letter counts only while it stands for the volume it stood for
    // when saved; that volume, now under another letter, is taken there.
    if (d != 0 && !settings.DestVolume.empty() && DriveVolume(files_, d) != settings.DestVolume) {
        d = 0;
        for (char c : order.destinations) {
            if (DriveVolume(files_, c) == settings.DestVolume) d = c;
        }
    }
    bool usable = d != 0 && platform_.EnterFolder(std::string(1, d) + ":\\");
    if (usable) usable = order.destinations.find(UpperDriveLetter(d)) != std::string::npos;
    if (usable)
        ZielComboBox->SelectDrive(d);
    else
        SelectFallbackDestination(order);
}

void TForm1::SelectFallbackDestination(const DriveOrder& order) {
    char fallback = order.fallbackDestination;
    // No fixed drive at all: the first destination there is, if any.
    if (fallback == 0) fallback = ZielComboBox->DriveLetterAt(0);
    if (fallback == 0) return;
    std::string drive = path_->DestDrive();
    if (drive.size() < 3) drive = " :\\";
    drive[0] = fallback;
    path_->SetDestDrive(drive);
    ZielComboBox->SelectDrive(fallback);
}

void TForm1::WatchDrives() {
    drivesLater_ = new QTimer(this);
    drivesLater_->setSingleShot(true);
    drivesLater_->setInterval(250);
    connect(drivesLater_, &QTimer::timeout, this, [this] { DriveSignalled(); });
    for (const DesktopServices::DriveSignal& signal : platform_.DriveChangeSignals()) {
        auto* notifier = new QSocketNotifier(signal.descriptor,
                                             signal.urgent ? QSocketNotifier::Exception : QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, descriptor = signal.descriptor] {
            platform_.TakeDriveSignal(descriptor);
            DriveSignalled();
        });
    }
}

void TForm1::DriveSignalled() {
    DrivesChanged();
    if (placeLater_ && !platform_.DrivesPending() && !copyRun_->Running()) {
        const StartPlace place = *placeLater_;
        placeLater_.reset();
        ChooseStartPlace(place);
    }
    WarnWhenSearchEnded();
}

void TForm1::DrivesChanged() {
    if (QuellComboBox->Released()) return;
    // A run keeps the drives it was started with, and an open dialog the
    // lists it was opened over: the lists catch up once both are over.
    if (copyRun_->Running() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        cardsCameDuringRun_ = cardsCameDuringRun_ || copyRun_->Running();
        drivesLater_->start();
        return;
    }
    const bool cameDuringRun = std::exchange(cardsCameDuringRun_, false);
    const bool fromStartSearch = !startSearchOver_;
    if (!platform_.DrivesPending()) startSearchOver_ = true;
    if (!platform_.RefreshDrives()) return;
    const std::string listedCards = SourceLetters();

    std::string letters;
    for (const std::string& root : platform_.ListDriveRoots())
        if (!root.empty()) letters += UpperDriveLetter(root[0]);
    const DriveOrder order = SortedDrives(letters);
    QuellComboBox->Refill(order.sources);
    ZielComboBox->Refill(order.destinations);
    // The card in use stays selected; when it went, the first card is.
    if (QuellComboBox->SelectedLetter() == 0 && QuellComboBox->ItemCount() != 0)
        QuellComboBox->SelectDrive(order.defaultSource);
    if (ZielComboBox->SelectedLetter() == 0)
        SelectFallbackDestination(order);
    else
        ZielComboBoxChange();  // its name may have changed
    // A card put in during a run is only listed, so that the run's card
    // and counts stay.
    if (!cameDuringRun && !fromStartSearch) ChooseInsertedCard(listedCards);
    // With the last card gone, the counts have no card left to stand beside.
    if (QuellComboBox->SelectedLetter() == 0) copyRun_->SourceChosen(0);
}

std::string TForm1::SourceLetters() const {
    std::string letters;
    for (int i = 0; i < QuellComboBox->ItemCount(); ++i) letters += QuellComboBox->DriveLetterAt(i);
    return letters;
}

// The card just put in is the one the user means to copy from.
void TForm1::ChooseInsertedCard(const std::string& listedBefore) {
    for (int i = 0; i < QuellComboBox->ItemCount(); ++i) {
        const char letter = QuellComboBox->DriveLetterAt(i);
        if (listedBefore.find(letter) == std::string::npos) {
            QuellComboBox->SelectDrive(letter);
            return;
        }
    }
}

// The saved position and the screens are both in the device-independent
// pixels of this start's scale factor; one saved at another factor (or on
// a larger or a second screen) may lie partly or wholly off the screens.
// A window wholly on a screen stands where it was; one partly on screens
// is moved just inside the screen that shows most of its title bar, so
// that all of it can be reached; one whose title bar no screen shows
// stands where a first start puts it.
QPoint TForm1::StartPosition(const Settings& settings) const {
    const QRect frame(settings.MainLeft, settings.MainTop, kOuterWidth, fixedHeight_);
    const QRect titleBar(frame.left(), frame.top(), frame.width(), 20);
    QRect best;
    int bestShown = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (area.contains(frame)) return frame.topLeft();
        const QRect shown = area.intersected(titleBar);
        if (shown.width() * shown.height() > bestShown) {
            bestShown = shown.width() * shown.height();
            best = area;
        }
    }
    if (bestShown == 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        return QPoint(Centred(area.width(), kOuterWidth), Centred(area.height(), fixedHeight_));
    }
    // Left and top win where the window is larger than the screen.
    const int x = std::max(best.left(), std::min(frame.left(), best.right() + 1 - frame.width()));
    const int y = std::max(best.top(), std::min(frame.top(), best.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}

void TForm1::ApplySettings(const Settings& settings) {
    move(StartPosition(settings));
    copyRun_->Apply(settings);
    path_->Apply(settings);
    filter_->Apply(settings);
}

Settings TForm1::GatherSettings() const {
    Settings s;
    const QPoint position = pos();
    s.MainLeft = position.x();
    s.MainTop = position.y();
    s.MainWidth = kOuterWidth;
    s.MainHeight = fixedHeight_;
    copyRun_->Gather(s);
    path_->Gather(s);
    filter_->Gather(s);
    return s;
}

void TForm1::FormCreate() {
    path_->Widgets().ComboBoxPfad->setToolTip(
        HintText("Zielpfad eingeben\roder aus DropdownListe auswählen\r"
                 "oder über ContextMenü anwählen\r(neue Pfade werden automatisch angelegt)"));
    copyRun_->Widgets().EditFound->setToolTip(HintText("Anzahl gefundene Fotos\r(unter Beachtung des Aufnahmedatums)"));
    copyRun_->Widgets().EditExist->setToolTip(
        HintText("nicht kopierte Fotos\r(Fotos mit gleichem Namen existieren bereits)"));
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // Once the window has appeared, so that the warning shows above it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TForm1::FormShow() {
    if (QuellComboBox->Released() || QuellComboBox->ItemCount() != 0) return;
    // A camera being looked for may still come: the warning waits for it.
    if (platform_.DrivesPending()) {
        noCardWarningDue_ = true;
        return;
    }
    Beep();
    ShowPlacedDialog(CreateMessageDialog(kNoCardText, MsgDlgType::Warning, mbOK), PlaceAsCreated, 0, 0, Placement());
    close();
}

void TForm1::WarnWhenSearchEnded() {
    if (!noCardWarningDue_ || platform_.DrivesPending() || QuellComboBox->Released()) return;
    noCardWarningDue_ = false;
    if (QuellComboBox->ItemCount() == 0) {
        FormShow();
        return;
    }
    QPushButton* copy = copyRun_->Widgets().ButtonCopy;
    copy->setEnabled(true);
    copy->setFocus();
}

char TForm1::SourceOfPlace(const StartPlace& place) {
    const char letter =
        place.cameraPort.empty() ? platform_.DriveHolding(place.path) : platform_.CameraOnPort(place.cameraPort);
    for (int i = 0; letter != 0 && i < QuellComboBox->ItemCount(); ++i)
        if (QuellComboBox->DriveLetterAt(i) == letter) return letter;
    return 0;
}

bool TForm1::ChooseStartPlace(const StartPlace& place) {
    if (QuellComboBox->Released()) return false;
    // A run keeps the card it was confirmed with.
    if (copyRun_->Running()) {
        placeLater_ = place;
        drivesLater_->start();
        return true;
    }
    char letter = SourceOfPlace(place);
    // The desktop starts us right after it mounted the card: the mount
    // table's signal may not have been heard yet.
    if (letter == 0) {
        DrivesChanged();
        letter = SourceOfPlace(place);
    }
    if (letter == 0 && platform_.DrivesPending()) {
        // A camera is found by a search under way: chosen once it ends.
        placeLater_ = place;
        return true;
    }
    if (letter == 0) return false;
    QuellComboBox->SelectDrive(letter);
    return true;
}

void TForm1::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    if (copyRun_->Widgets().ButtonCopy->isEnabled()) copyRun_->Widgets().ButtonCopy->setFocus();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing does not hide a run that would go on unseen: it is stopped,
    // or the window stays.
    const bool duringRun = copyRun_->Running() && !endingBySignal_;
    if (duringRun && !copyRun_->AskToEnd()) {
        event->ignore();
        return;
    }
    if (FormClose()) {
        // After the photo under way, as on a logout.
        if (duringRun) copyRun_->EndBySignal();
        event->accept();
    } else {
        // The settings could not be saved and the window stays: it stays
        // usable, only the run stops.
        if (duringRun) copyRun_->vAbbruch();
        event->ignore();
    }
}

void TForm1::EndBySignal() {
    endingBySignal_ = true;
    copyRun_->EndBySignal();
    // Each answers as Escape would (the confirmation: no run); their loops
    // end once this returns to them.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    // A run under way goes on to its current photo's end after the window
    // closed, as it does after the close button.
    QTimer::singleShot(0, this, [this] { close(); });
}

bool TForm1::FormClose() {
    // The settings are saved before the drive lists go, so that a window
    // kept open after a refused save can still be used and closed again.
    try {
        SaveSettings(settingsPath_, GatherSettings(), ProgramVersionText(platform_, exeName_));
    } catch (const std::exception& error) {
        if (endingBySignal_) {
            // Nobody is there to answer.
            std::fprintf(stderr, "tagablage: Einstellungen nicht gespeichert: %s\n", error.what());
        } else if (!ConfirmCloseWithoutSaving(error.what())) {
            return false;
        }
    }
    QuellComboBox->Release();
    ZielComboBox->Release();
    return true;
}

bool TForm1::ConfirmCloseWithoutSaving(const std::string& error) {
    // A file or folder that stays read-only must not hold the program open
    // for good; someone who can fix the rights says No and closes again.
    const std::string text = error + "\r\rTrotzdem beenden? Die Einstellungen werden dann nicht gespeichert.";
    return ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbYes | mbNo), PlaceAsCreated, 0, 0,
                            Placement()) == mrYes;
}

void TForm1::QuellComboBoxChange() {
    QuellComboBox->SyncFromSelection();
    copyRun_->SourceChosen(QuellComboBox->SelectedLetter());
}

void TForm1::ZielComboBoxChange() {
    if (ZielComboBox->Released()) return;
    ZielComboBox->SyncFromSelection();
    if (!path_->TakeDriveLetter(ZielComboBox->SelectedLetter())) return;
    path_->SetDestDriveCaption(ZielComboBox->ItemCaption(ZielComboBox->ItemIndex()));
}

PlacementContext TForm1::Placement() const {
    PlacementContext context;
    const QRect frame = frameGeometry();
    context.mainLeft = frame.left();
    context.mainTop = frame.top();
    context.mainWidth = frame.width();
    context.workArea = workArea_;
    return context;
}

}  // namespace tagablage::ui
