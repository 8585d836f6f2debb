#include "ui/CopyFotos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <chrono>

#include "settings/PathRules.h"
#include "ui/DriveComboBox.h"
#include "ui/FontFit.h"
#include "ui/NewDriveCombo.h"

namespace tagablage::ui {

TForm1* Form1 = nullptr;

namespace {

// The window's designed client area and its outer size with a 19-pixel
// caption and 4-pixel borders.
constexpr int kClientWidth = 449;
constexpr int kClientHeight = 262;
constexpr int kDesignMaxHeight = 289;
constexpr int kDesignCaption = 19;
constexpr int kOuterWidth = 457;

constexpr const char* kDesignPathText = "digitale Fotos\\";
constexpr const char* kHeuteCaption = " heute";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Message texts use "\r" as line break; tool tips want "\n".
QString HintText(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QDate ToQDate(std::chrono::year_month_day day)
{
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())));
}

std::chrono::year_month_day FromQDate(QDate date)
{
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(static_cast<unsigned>(date.month())),
                                       std::chrono::day(static_cast<unsigned>(date.day()))};
}

QLabel* MakeLabel(QWidget* parent, const char* text, QRect geometry, Qt::Alignment alignment)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QLineEdit* MakeResultField(QWidget* parent, QRect geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QProgressBar* MakeBar(QWidget* parent, QRect geometry)
{
    auto* bar = new QProgressBar(parent);
    bar->setGeometry(geometry);
    bar->setRange(0, 50);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QDateEdit* MakeDatePicker(QWidget* parent, QRect geometry)
{
    auto* picker = new QDateEdit(QDate(2008, 6, 28), parent);
    picker->setGeometry(geometry);
    picker->setCalendarPopup(true);
    // The system's short date format, always with a four-digit year.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    picker->setDisplayFormat(format);
    return picker;
}

}  // namespace

TForm1::TForm1(const FormEnvironment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(*environment.platform),
      settingsPath_(environment.settingsPath)
{
    Form1 = this;
    BuildControls();

    // Both lists start with every drive.
    SourceDrives = std::make_unique<NewDriveCombo>(QuellComboBox, platform_);
    DestDrives = std::make_unique<NewDriveCombo>(ZielComboBox, platform_);
    ExeName = environment.exeName;
    WorkArea = platform_.GetWorkArea();
    // The client area keeps its designed height whatever the caption's.
    fixedHeight_ = platform_.GetCaptionHeight() + kDesignMaxHeight - kDesignCaption;
    setFixedSize(kClientWidth, kClientHeight);
    ClassifyDrives();
    // What the settings' defaults depend on.
    SettingsDefaults defaults;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    defaults.ScreenWidth = screen.width();
    defaults.ScreenHeight = screen.height();
    defaults.WindowWidth = kOuterWidth;
    defaults.WindowHeight = fixedHeight_;
    defaults.PathFieldText = ComboBoxPfad->currentText().toStdString();
    defaults.Today = FromQDate(ui::Today());
    ApplySettings(LoadSettings(settingsPath_, defaults));
    // Without a card there is nothing to copy from.
    if (SourceDrives->ItemCount() == 0)
        ButtonCopy->setEnabled(false);
    else
        SourceDrives->SelectDrive(DefaultSourceLetter);
    // An empty destination drive text (a hand-edited file) counts as an
    // unusable drive, like one that no longer exists.
    const char d = DestDrive.empty() ? 0 : DestDrive[0];
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
    bool usable = d != 0 && platform_.EnterFolder(std::string(1, d) + ":\\");
    if (usable) {
        usable = false;
        for (int i = 0; i < DestDrives->ItemCount(); ++i) usable = usable || DestDrives->DriveLetterAt(i) == upper;
    }
    if (usable) {
        DestDrives->SelectDrive(d);
    } else {
        char fallback = FallbackDestLetter;
        // No fixed drive at all: the first destination there is, if any.
        if (fallback == 0) fallback = DestDrives->DriveLetterAt(0);
        if (fallback != 0) {
            if (DestDrive.size() < 3) DestDrive = " :\\";
            DestDrive[0] = fallback;
            DestDrives->SelectDrive(fallback);
        }
    }
    ComboBoxPfad->setEditText(Q(DestPath));
    TodayText = "(" + ShortDateText(ui::Today()) + ")";
    CheckBoxHeute->setText(CheckBoxHeute->text() + QStringLiteral("   ") + Q(TodayText));
    HandlersArmed = true;
    FitFontToDesign(this);

    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildControls()
{
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    QFont designFont = font();  // fitted once every text is set
    designFont.setPixelSize(11);
    setFont(designFont);

    LabelVon = MakeLabel(this, "kopiere von:", {8, 20, 65, 17}, Qt::AlignRight);
    LabelNach = MakeLabel(this, "nach:", {8, 60, 65, 17}, Qt::AlignRight);
    Label1 = MakeLabel(this, "gefunden:", {201, 144, 57, 17}, Qt::AlignHCenter);
    Label2 = MakeLabel(this, "kopiert:", {288, 144, 57, 17}, Qt::AlignHCenter);
    LabelPfad = MakeLabel(this, "Zielpfad:", {8, 116, 65, 17}, Qt::AlignRight);
    Label3 = MakeLabel(this, "vorhanden:", {376, 144, 57, 17}, Qt::AlignHCenter);
    Label4 = MakeLabel(this, "suchen:", {8, 224, 65, 17}, Qt::AlignRight);
    Label5 = MakeLabel(this, "kopieren:", {8, 240, 65, 17}, Qt::AlignRight);

    ButtonCopy = new QPushButton(QStringLiteral("kopieren"), this);
    ButtonCopy->setGeometry(80, 152, 89, 29);
    copyButtonClick_ = [this] { vCopyFotos(); };
    connect(ButtonCopy, &QPushButton::clicked, this, [this] {
        auto handler = copyButtonClick_;  // the handler may swap itself
        handler();
    });

    EditFound = MakeResultField(this, {200, 160, 57, 21});
    EditCopy = MakeResultField(this, {288, 160, 57, 21});
    EditCopy->setToolTip(QStringLiteral("kopierte Fotos"));

    CopyRgt = MakeLabel(this, "© Tagablage", {336, 200, 97, 17}, Qt::AlignRight);
    CopyRgt->setFocusPolicy(Qt::TabFocus);

    GroupBox1 = new QGroupBox(QStringLiteral(" Fotos mit Aufnahmedatum... "), this);
    GroupBox1->setGeometry(272, 8, 161, 93);
    CheckBoxAb = new QCheckBox(QStringLiteral(" ab"), GroupBox1);
    CheckBoxAb->setGeometry(16, 20, 49, 17);
    CheckBoxAb->setFocusPolicy(Qt::ClickFocus);
    CheckBoxBis = new QCheckBox(QStringLiteral(" bis"), GroupBox1);
    CheckBoxBis->setGeometry(16, 44, 49, 17);
    CheckBoxBis->setFocusPolicy(Qt::ClickFocus);
    EditAb = MakeDatePicker(GroupBox1, {64, 16, 81, 21});
    EditBis = MakeDatePicker(GroupBox1, {64, 40, 81, 21});
    CheckBoxHeute = new QCheckBox(QString::fromUtf8(kHeuteCaption), GroupBox1);
    CheckBoxHeute->setGeometry(16, 68, 129, 17);
    CheckBoxHeute->setMinimumWidth(129);
    // A state change by the user or by the program runs the handler; a
    // call that leaves the state as it was runs nothing.
    connect(CheckBoxAb, &QCheckBox::toggled, this, [this] { CheckBoxAbClick(); });
    connect(CheckBoxBis, &QCheckBox::toggled, this, [this] { CheckBoxBisClick(); });
    connect(CheckBoxHeute, &QCheckBox::toggled, this, [this] { CheckBoxHeuteClick(); });
    EditAb->installEventFilter(this);
    EditBis->installEventFilter(this);

    ProgressBarSrch = MakeBar(this, {80, 228, 353, 9});

    ComboBoxPfad = new QComboBox(this);
    ComboBoxPfad->setGeometry(80, 112, 353, 21);
    ComboBoxPfad->setEditable(true);
    ComboBoxPfad->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxPfad->setMaxVisibleItems(10);
    ComboBoxPfad->lineEdit()->setMaxLength(240);
    ComboBoxPfad->setEditText(QString::fromUtf8(kDesignPathText));

    EditExist = MakeResultField(this, {376, 160, 57, 21});

    ButtonExplor = new QPushButton(QStringLiteral("Explorer mit \"Zielpfad:\" starten"), this);
    ButtonExplor->setGeometry(80, 192, 177, 25);
    InstallPathFieldHandlers();

    ProgressBarCpy = MakeBar(this, {80, 244, 353, 9});

    QuellComboBox = new DriveComboBox(this);
    QuellComboBox->setGeometry(80, 16, 169, 22);
    ZielComboBox = new DriveComboBox(this);
    ZielComboBox->setGeometry(80, 56, 169, 22);
    for (DriveComboBox* combo : {QuellComboBox, ZielComboBox}) {
        combo->OnDrawItem = [this](DriveComboBox* control, int index, const QRect& rect, bool selected, QPainter& painter) {
            ComboBoxDrawItem(control, index, rect, selected, painter);
        };
    }
    QuellComboBox->OnChange = [this](DriveComboBox*) { QuellComboBoxChange(); };
    ZielComboBox->OnChange = [this](DriveComboBox*) { ZielComboBoxChange(); };

    // Tab order: ButtonCopy, ButtonExplor, ComboBoxPfad, GroupBox1 (Ab, Bis,
    // EditAb, EditBis, Heute), result fields, CopyRgt, bars, the drive lists.
    QWidget* order[] = {ButtonCopy, ButtonExplor, ComboBoxPfad, CheckBoxAb,  CheckBoxBis,   EditAb,   EditBis,
                        CheckBoxHeute, EditFound, EditCopy,  CopyRgt,    EditExist, QuellComboBox, ZielComboBox};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::ClassifyDrives()
{
    for (int i = SourceDrives->ItemCount() - 1; i >= 0; --i) {
        const char c = SourceDrives->DriveLetterAt(i);
        bool removeFromSource = true;
        bool removeFromDest = true;
        if (static_cast<unsigned char>(c) >= 'C') {
            const std::string root = std::string(1, c) + ":\\";
            switch (platform_.GetDriveKind(root)) {
            case DriveKind::Removable:
                if (platform_.DirectoryExists(root + "DCIM\\")) {
                    removeFromSource = false;
                    DefaultSourceLetter = c;
                } else {
                    removeFromDest = false;
                }
                break;
            case DriveKind::Fixed:
                FallbackDestLetter = c;
                removeFromDest = false;
                break;
            case DriveKind::Other:
                break;
            }
        }
        if (removeFromSource) SourceDrives->RemoveDrive(i);
        if (removeFromDest) DestDrives->RemoveDrive(i);
    }
}

void TForm1::ApplySettings(const Settings& settings)
{
    move(settings.MainLeft, settings.MainTop);
    SrcDrive = settings.SrcDrive;
    DestPath = settings.DestPath;
    DestDrive = settings.DestDrive;
    ComboBoxPfad->clear();
    for (const std::string& entry : settings.PathHistory) ComboBoxPfad->addItem(Q(entry));
    CheckBoxAb->setChecked(settings.CheckAb);
    CheckBoxBis->setChecked(settings.CheckBis);
    CheckBoxHeute->setChecked(settings.CheckHeute);
    EditAb->setDate(ToQDate(settings.FromDate));
    EditBis->setDate(ToQDate(settings.ToDate));
    ChooserHeight = settings.ChooserHeight;
    ChooserWidth = settings.ChooserWidth;
    Reader.ulDateStart = settings.ulDateStart;
}

Settings TForm1::GatherSettings() const
{
    Settings s;
    const QPoint position = pos();
    s.MainLeft = position.x();
    s.MainTop = position.y();
    s.MainWidth = kOuterWidth;
    s.MainHeight = fixedHeight_;
    s.SrcDrive = SrcDrive;
    s.DestPath = DestPath;
    s.DestDrive = DestDrive;
    for (int i = 0; i < ComboBoxPfad->count(); ++i) s.PathHistory.push_back(ComboBoxPfad->itemText(i).toStdString());
    s.CheckAb = CheckBoxAb->isChecked();
    s.CheckBis = CheckBoxBis->isChecked();
    s.CheckHeute = CheckBoxHeute->isChecked();
    s.FromDate = FromQDate(EditAb->date());
    s.ToDate = FromQDate(EditBis->date());
    s.ChooserHeight = ChooserHeight;
    s.ChooserWidth = ChooserWidth;
    s.ulDateStart = Reader.ulDateStart;
    return s;
}

void TForm1::FormCreate()
{
    ComboBoxPfad->setToolTip(HintText("Zielpfad eingeben\roder aus DropdownListe auswählen\r"
                                      "oder über ContextMenü anwählen\r(neue Pfade werden automatisch angelegt)"));
    EditFound->setToolTip(HintText("Anzahl gefundene Fotos\r(unter Beachtung des Aufnahmedatums)"));
    EditExist->setToolTip(HintText("nicht kopierte Fotos\r(Fotos mit gleichem Namen existieren bereits)"));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // After the window has appeared, as the platform's OnShow would be.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TForm1::FormShow()
{
    if (!SourceDrives || SourceDrives->ItemCount() != 0) return;
    Beep();
    ShowPlacedDialog(CreateMessageDialog("\rkein Wechsellaufwerk mit Kameradaten gefunden!\r", MsgDlgType::Warning, mbOK),
                     PlaceAsCreated, 0, 0, Placement());
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TForm1::FormClose()
{
    // The settings are saved before the drive lists go, so that a window
    // kept open after a refused save can still be used and closed again.
    try {
        SaveSettings(settingsPath_, GatherSettings(), ProgramVersionText(platform_, ExeName));
    } catch (const std::exception& error) {
        if (!ConfirmCloseWithoutSaving(error.what())) return false;
    }
    ReleaseDriveLists();
    closed_ = true;
    return true;
}

bool TForm1::ConfirmCloseWithoutSaving(const std::string& error)
{
    // A file or folder that stays read-only must not hold the program open
    // for good; someone who can fix the rights says No and closes again.
    const std::string text = error + "\r\rTrotzdem beenden? Die Einstellungen werden dann nicht gespeichert.";
    return ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbYes | mbNo), PlaceAsCreated, 0, 0,
                            Placement()) == mrYes;
}

void TForm1::ReleaseDriveLists()
{
    SourceDrives.reset();
    DestDrives.reset();
}

void TForm1::QuellComboBoxChange()
{
    if (SourceDrives) SourceDrives->SyncFromSelection();
}

void TForm1::ZielComboBoxChange()
{
    if (!DestDrives) return;
    DestDrives->SyncFromSelection();
    if (DestDrive.empty()) return;
    DestDrive[0] = DestDrives->SelectedLetter();
    DestDriveCaption = DestDrives->ItemCaption(DestDrives->ItemIndex());
}

void TForm1::ComboBoxDrawItem(DriveComboBox* control, int index, const QRect& rect, bool selected, QPainter& painter)
{
    const int L = rect.left();
    const int T = rect.top();
    const int W = rect.width();
    const int H = rect.height();
    int x = 2;
    if (const QPixmap* bitmap = control->EntryBitmap(index)) {
        painter.drawPixmap(L + 2, T, *bitmap);
        x += bitmap->width() + 4;
    }
    painter.fillRect(QRect(L + x - 2, T, W - x, H), painter.brush());
    painter.drawText(QRect(L + x, T + 1, W - x, H - 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     control->itemText(index));
}

PlacementContext TForm1::Placement() const
{
    PlacementContext context;
    const QRect frame = frameGeometry();
    context.mainLeft = frame.left();
    context.mainTop = frame.top();
    context.mainWidth = frame.width();
    context.workArea = WorkArea;
    return context;
}

}  // namespace tagablage::ui
