#include "ui/DateFilterPanel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLocale>
#include <chrono>

#include "ui/kit/Toolkit.h"

namespace tagablage::ui {
namespace {

constexpr const char* kHeuteCaption = " heute";

QDate ToQDate(std::chrono::year_month_day day) {
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())));
}

// A date picker is one tab stop: Tab leaves it instead of walking its day,
// month and year (the arrow keys move between those).
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QDateEdit* MakeDatePicker(QWidget* parent, QRect geometry) {
    auto* picker = new DatePicker(QDate(2008, 6, 28), parent);
    picker->setGeometry(geometry);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(FourDigitYearFormat(QLocale()));
    return picker;
}

std::optional<CaptureDay> DayOf(QDate date) { return CaptureDay::FromDate(FromQDate(date)); }

}  // namespace

std::chrono::year_month_day FromQDate(QDate date) {
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(static_cast<unsigned>(date.month())),
                                       std::chrono::day(static_cast<unsigned>(date.day()))};
}

DateFilterPanel::DateFilterPanel(QWidget* window) : QObject(window) {
    ui_.GroupBox1 = new QGroupBox(QStringLiteral(" Fotos mit Aufnahmedatum... "), window);
    ui_.GroupBox1->setGeometry(272, 8, 161, 93);
    ui_.CheckBoxAb = new QCheckBox(QStringLiteral(" ab"), ui_.GroupBox1);
    ui_.CheckBoxAb->setGeometry(16, 20, 49, 17);
    ui_.CheckBoxAb->setFocusPolicy(Qt::ClickFocus);
    ui_.CheckBoxBis = new QCheckBox(QStringLiteral(" bis"), ui_.GroupBox1);
    ui_.CheckBoxBis->setGeometry(16, 44, 49, 17);
    ui_.CheckBoxBis->setFocusPolicy(Qt::ClickFocus);
    ui_.EditAb = MakeDatePicker(ui_.GroupBox1, {64, 16, 81, 21});
    ui_.EditBis = MakeDatePicker(ui_.GroupBox1, {64, 40, 81, 21});
    ui_.CheckBoxHeute = new QCheckBox(QString::fromUtf8(kHeuteCaption), ui_.GroupBox1);
    ui_.CheckBoxHeute->setGeometry(16, 68, 129, 17);
    ui_.CheckBoxHeute->setMinimumWidth(129);
    // A state change by the user or by the program runs the handler; a
    // call that leaves the state as it was runs nothing.
    connect(ui_.CheckBoxAb, &QCheckBox::toggled, this, [this] { CheckBoxAbClick(); });
    connect(ui_.CheckBoxBis, &QCheckBox::toggled, this, [this] { CheckBoxBisClick(); });
    connect(ui_.CheckBoxHeute, &QCheckBox::toggled, this, [this] { CheckBoxHeuteClick(); });
    ui_.EditAb->installEventFilter(this);
    ui_.EditBis->installEventFilter(this);
}

void DateFilterPanel::Apply(const Settings& settings) {
    ui_.CheckBoxAb->setChecked(settings.CheckAb);
    ui_.CheckBoxBis->setChecked(settings.CheckBis);
    ui_.CheckBoxHeute->setChecked(settings.CheckHeute);
    ui_.EditAb->setDate(ToQDate(settings.FromDate));
    ui_.EditBis->setDate(ToQDate(settings.ToDate));
}

void DateFilterPanel::Gather(Settings& settings) const {
    settings.CheckAb = ui_.CheckBoxAb->isChecked();
    settings.CheckBis = ui_.CheckBoxBis->isChecked();
    settings.CheckHeute = ui_.CheckBoxHeute->isChecked();
    settings.FromDate = FromQDate(ui_.EditAb->date());
    settings.ToDate = FromQDate(ui_.EditBis->date());
}

void DateFilterPanel::ShowToday(const std::string& todayText) {
    ui_.CheckBoxHeute->setText(ui_.CheckBoxHeute->text() + QStringLiteral("   ") + FromUtf8(todayText));
}

DateFilter DateFilterPanel::Filter() const {
    DateFilter filter;
    if (ui_.CheckBoxAb->isChecked()) filter.SetFrom(keys_.From().value_or(CaptureDay()));
    if (ui_.CheckBoxBis->isChecked()) filter.SetTo(keys_.To().value_or(CaptureDay()));
    if (ui_.CheckBoxHeute->isChecked()) filter.SetOnly(keys_.Only().value_or(CaptureDay()));
    return filter;
}

int DateFilterPanel::WriteKeys() {
    int ticked = 0;
    if (ui_.CheckBoxAb->isChecked()) {
        keys_.SetFrom(DayOf(ui_.EditAb->date()));
        ++ticked;
    }
    if (ui_.CheckBoxBis->isChecked()) {
        keys_.SetTo(DayOf(ui_.EditBis->date()));
        ++ticked;
    }
    if (ui_.CheckBoxHeute->isChecked()) {
        keys_.SetOnly(DayOf(ui::Today()));
        ++ticked;
    }
    return ticked;
}

bool DateFilterPanel::RangeReversed(int ticked) const {
    return ticked == 2 && ui_.CheckBoxAb->isChecked() && ui_.CheckBoxBis->isChecked() && keys_.Inverted();
}

std::string DateFilterPanel::RangeRefusalText() const {
    return "\r    Aufnahmedatum   ab\t " + ShortDateText(ui_.EditAb->date()) + "\r\r\tliegt hinter   bis\t " +
           ShortDateText(ui_.EditBis->date());
}

std::string DateFilterPanel::Summary(int ticked, const std::string& todayText) const {
    if (ticked == 0) return "ALLE  Fotos";
    std::string text = "Fotos mit Aufnahmedatum...\r";
    if (ui_.CheckBoxAb->isChecked()) text += "\r\t    ab\t" + ShortDateText(ui_.EditAb->date());
    if (ui_.CheckBoxBis->isChecked()) text += "\r\t    bis\t" + ShortDateText(ui_.EditBis->date());
    if (ui_.CheckBoxHeute->isChecked()) text += "\r\t    von heute\t" + todayText;
    return text;
}

void DateFilterPanel::CheckBoxAbClick() {
    if (!handlersArmed_) return;
    handlersArmed_ = false;
    ui_.CheckBoxHeute->setChecked(false);
    handlersArmed_ = true;
}

void DateFilterPanel::CheckBoxBisClick() { CheckBoxAbClick(); }

void DateFilterPanel::CheckBoxHeuteClick() {
    if (!handlersArmed_) return;
    handlersArmed_ = false;
    ui_.CheckBoxAb->setChecked(false);
    ui_.CheckBoxBis->setChecked(false);
    handlersArmed_ = true;
}

void DateFilterPanel::EditAbEnter() { ui_.CheckBoxAb->setChecked(true); }

void DateFilterPanel::EditBisEnter() { ui_.CheckBoxBis->setChecked(true); }

void DateFilterPanel::SetBoxes(bool ab, bool bis, bool heute) {
    const bool armed = handlersArmed_;
    handlersArmed_ = false;
    ui_.CheckBoxAb->setChecked(ab);
    ui_.CheckBoxBis->setChecked(bis);
    ui_.CheckBoxHeute->setChecked(heute);
    handlersArmed_ = armed;
}

bool DateFilterPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui_.EditAb) EditAbEnter();
        if (watched == ui_.EditBis) EditBisEnter();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tagablage::ui
