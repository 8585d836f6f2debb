#include "ui/DateFilterPanel.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QScreen>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <chrono>

#include "ui/kit/DateText.h"
#include "ui/kit/Text.h"
#include "ui/kit/Today.h"

namespace tagablage::ui {
namespace {

constexpr const char* kHeuteCaption = " heute";

QDate ToQDate(std::chrono::year_month_day day) {
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())));
}

// A date picker is one tab stop, its calendar opens aligned to its right
// edge, and it can tell the width its date format needs.
class DatePicker : public QDateEdit {
public:
    DatePicker(QDate date, QWidget* parent) : QDateEdit(date, parent) {
        setCalendarPopup(true);
        setDisplayFormat(FourDigitYearFormat(QLocale()));
    }

    // The width at which every date of the display format fits the edit
    // field in the font in use: "30 Sep 2026" in the C locale needs more
    // than "30.09.2026".
    int FittingWidth() const {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
        const QFontMetrics metrics(font());
        int text = 0;
        // Two-digit days on every weekday of every month.
        for (int month = 1; month <= 12; ++month) {
            for (int day = 22; day <= 28; ++day)
                text = std::max(text,
                                metrics.horizontalAdvance(locale().toString(QDate(2026, month, day), displayFormat())));
        }
        // The inner field's own margins and its cursor.
        constexpr int kFieldMargins = 2 * 2 + 1;
        return option.rect.width() - field.width() + text + kFieldMargins;
    }

protected:
    // Tab leaves the picker instead of walking its day, month and year (the
    // arrow keys move between those).
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    // "01.03.2008" typed the German way (or with "/", "-" or whatever
    // separates the parts in the format in use): a separator moves on to
    // the next part of the date and never out of the field, where the rest
    // would land in the next control. After the last part it does nothing.
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && text.size() == 1;
        if (plain && text.at(0).isPrint() && !text.at(0).isLetterOrNumber()) {
            // A part typed full has moved on by itself: the separator
            // typed after it only confirms that.
            const int next = (typedIn_ >= 0 ? typedIn_ : currentSectionIndex()) + 1;
            typedIn_ = -1;
            if (next < sectionCount()) {
                setCurrentSectionIndex(next);
                setSelectedSection(sectionAt(next));
            }
            event->accept();
            return;
        }
        const int section = currentSectionIndex();
        QDateEdit::keyPressEvent(event);
        typedIn_ = plain && text.at(0).isDigit() ? section : -1;
    }

    // Only a click on the picker's button opens the calendar.
    void mousePressEvent(QMouseEvent* event) override {
        WatchCalendar();
        QDateEdit::mousePressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) AlignCalendar(*static_cast<QWidget*>(watched));
        return QDateEdit::eventFilter(watched, event);
    }

private:
    int typedIn_ = -1;  // the part the last key typed a digit into, else -1
    bool calendarWatched_ = false;

    // The calendar's window is made when it may first open, not with the
    // picker (both calendars made took a millisecond of every start), and
    // kept; it is placed each time it opens.
    void WatchCalendar() {
        if (calendarWatched_) return;
        calendarWatched_ = true;
        calendarWidget()->window()->installEventFilter(this);
    }

    // The calendar hangs below the picker, its right edge on the picker's,
    // so that it stays over the window; it is kept on the screen.
    void AlignCalendar(QWidget& calendar) {
        const QPoint corner = mapToGlobal(QPoint(width(), height()));
        QPoint at(corner.x() - calendar.width(), calendar.y());
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - calendar.width())));
        }
        calendar.move(at);
    }
};

DatePicker* MakeDatePicker(QWidget* parent, QRect geometry) {
    auto* picker = new DatePicker(QDate(2008, 6, 28), parent);
    picker->setGeometry(geometry);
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
    DatePicker* ab = MakeDatePicker(ui_.GroupBox1, {64, 16, 81, 21});
    DatePicker* bis = MakeDatePicker(ui_.GroupBox1, {64, 40, 81, 21});
    ui_.EditAb = ab;
    ui_.EditBis = bis;
    FitDatePickers(std::max(ab->FittingWidth(), bis->FittingWidth()));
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

// Where the date format needs wider pickers, they grow to the right, and
// the group box grows to the left by as much, up to the drive lists' gap,
// so that its right edge stays in line with the path field's; beyond that
// the pickers take part of the box's right margin.
void DateFilterPanel::FitDatePickers(int width) {
    constexpr int kDesignWidth = 81;
    constexpr int kRoomLeft = 15;  // the group box starts 23 pixels right of the drive lists
    constexpr int kRoomRight = 8;  // of its 16-pixel margin right of the pickers
    const int extra = std::clamp(width - kDesignWidth, 0, kRoomLeft + kRoomRight);
    if (extra == 0) return;
    const int left = std::min(extra, kRoomLeft);
    QRect box = ui_.GroupBox1->geometry();
    box.setLeft(box.left() - left);
    ui_.GroupBox1->setGeometry(box);
    for (QDateEdit* picker : {ui_.EditAb, ui_.EditBis}) {
        picker->resize(kDesignWidth + extra, picker->height());
    }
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
