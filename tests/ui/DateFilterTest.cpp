// The date filter panel: the today box excludes the other two; entering a
// date picker ticks its box.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "WindowFixture.h"
#include "ui/kit/EventLoop.h"

namespace tagablage::ui::testing {
namespace {

// Drives the date filter panel of a real form and checks its three boxes, its two date pickers and
// the calendar popup. The state table runs many small cases on one form, so each case first puts
// the boxes into a known state and then performs one action. The focus and typing tests go through
// the window's own event handling instead, which needs the form shown and active before focus is
// set. The layout and calendar tests compare widget geometry after the form has settled.
enum class Action { TickAb, UntickAb, TickBis, TickHeute, UntickHeute, EnterAb, EnterBis };

// One case: the boxes as set beforehand, the single action, and the boxes expected afterwards. The
// name appears only in the failure trace.
struct Row {
    const char* name;
    bool ab, bis, heute;  // before
    Action action;
    bool abAfter, bisAfter, heuteAfter;
};

TEST_F(WindowTest, CheckBoxStateTable) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    const Row rows[] = {
        {"tick Ab, Heute off", false, false, false, Action::TickAb, true, false, false},
        {"untick Ab beside Bis", true, true, false, Action::UntickAb, false, true, false},
        {"tick Ab while Heute", false, false, true, Action::TickAb, true, false, false},
        {"tick Bis while Heute", false, false, true, Action::TickBis, false, true, false},
        {"tick Heute with Ab and Bis", true, true, false, Action::TickHeute, false, false, true},
        {"untick Heute", false, false, true, Action::UntickHeute, false, false, false},
        {"enter EditAb, Ab off, Heute on", false, false, true, Action::EnterAb, true, false, false},
        {"enter EditAb, Ab on", true, false, false, Action::EnterAb, true, false, false},
        {"enter EditBis, Heute on", false, false, true, Action::EnterBis, false, true, false},
        {"enter EditBis, Bis on", true, true, false, Action::EnterBis, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetBoxes(form, row.ab, row.bis, row.heute);
        // click() toggles, so the tick and untick actions make the same call and the starting
        // state decides the direction. "untick Ab beside Bis" starts with Ab on, so the click
        // clears it and Bis stays on.
        switch (row.action) {
        case Action::TickAb: form.DateFilter().Widgets().CheckBoxAb->click(); break;
        case Action::UntickAb: form.DateFilter().Widgets().CheckBoxAb->click(); break;
        case Action::TickBis: form.DateFilter().Widgets().CheckBoxBis->click(); break;
        case Action::TickHeute: form.DateFilter().Widgets().CheckBoxHeute->click(); break;
        case Action::UntickHeute: form.DateFilter().Widgets().CheckBoxHeute->click(); break;
        // Calls the enter handler directly, so these rows need neither a visible window nor real
        // focus.
        case Action::EnterAb: form.DateFilter().EditAbEnter(); break;
        case Action::EnterBis: form.DateFilter().EditBisEnter(); break;
        }
        EXPECT_EQ(form.DateFilter().Widgets().CheckBoxAb->isChecked(), row.abAfter);
        EXPECT_EQ(form.DateFilter().Widgets().CheckBoxBis->isChecked(), row.bisAfter);
        EXPECT_EQ(form.DateFilter().Widgets().CheckBoxHeute->isChecked(), row.heuteAfter);
        // Checked after every row because the next row reuses the same form and depends on its
        // handlers reacting.
        EXPECT_TRUE(form.DateFilter().HandlersArmed());
    }
}

TEST_F(WindowTest, FocusEnteringADatePickerTicksItsBox) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    form.DateFilter().Widgets().CheckBoxHeute->setChecked(true);
    ShowAndSettle();
    form.activateWindow();
    // Goes through a real focus change rather than calling EditBisEnter, so the link from focus to
    // handler is tested as well.
    form.DateFilter().Widgets().EditBis->setFocus(Qt::TabFocusReason);
    ProcessMessages();
    EXPECT_TRUE(form.DateFilter().Widgets().CheckBoxBis->isChecked());
    EXPECT_FALSE(form.DateFilter().Widgets().CheckBoxHeute->isChecked());
}

// A date typed the German way: each separator moves on to the next part
// of the same field, and none ever to the next control, where the rest
// would land in "bis" and tick it.
TEST_F(WindowTest, ASeparatorTypedInADateMovesToItsNextPart) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    ShowAndSettle();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto& date = form.DateFilter().Widgets();
    // "5..2006" types no month: the first dot moves from day to month, the second on to the year,
    // and the month keeps the 6 of the starting date, giving 5 June 2006. "24.12.2007." ends in a
    // separator, which must not leave the field.
    const struct {
        const char* typed;
        QDate date;
    } cases[] = {
        {"01.03.2008", QDate(2008, 3, 1)}, {"1.3.2008", QDate(2008, 3, 1)},   {"01/03/2008", QDate(2008, 3, 1)},
        {"1-3-2008", QDate(2008, 3, 1)},   {"24.12.2007.", QDate(2007, 12, 24)}, {"5..2006", QDate(2006, 6, 5)},
        {"7 8 2005", QDate(2005, 8, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Takes focus away from EditAb first. It still has focus from the previous case, and
        // setting focus on a widget that already has it sends no focus event, so the box would not
        // be ticked again.
        form.Run().Widgets().ButtonCopy->setFocus();
        SetBoxes(form, false, false, false);
        date.EditAb->setDate(QDate(2006, 6, 28));
        date.EditAb->setFocus(Qt::TabFocusReason);
        // Typing must begin at the day, whichever section was left selected.
        date.EditAb->setSelectedSection(QDateTimeEdit::DaySection);
        ProcessMessages();
        QTest::keyClicks(date.EditAb, QString::fromLatin1(c.typed));
        ProcessMessages();
        EXPECT_EQ(date.EditAb->date(), c.date) << date.EditAb->text().toStdString();
        EXPECT_TRUE(date.EditAb->hasFocus());
        EXPECT_TRUE(date.CheckBoxAb->isChecked());
        EXPECT_FALSE(date.CheckBoxBis->isChecked());
    }
    // Tab still leaves the field.
    QTest::keyClick(date.EditAb, Qt::Key_Tab);
    EXPECT_TRUE(date.EditBis->hasFocus());
}

TEST_F(WindowTest, DatePickersFitTheDatesOfTheFormatInUse) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    const QLocale before;
    // The default locale is set before Open, since widgets take it over when they are constructed.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        TForm1& form = Open();
        ShowAndSettle();
        const auto& date = form.DateFilter().Widgets();
        for (QDateEdit* picker : {date.EditAb, date.EditBis}) {
            // The inner line edit is looked up by type because QDateEdit does not expose it
            // publicly.
            const QLineEdit& field = *picker->findChild<QLineEdit*>();
            for (int month = 1; month <= 12; ++month) {
                // Day 28 exists in every month and has two digits, so twelve dates cover each
                // month's text.
                picker->setDate(QDate(2026, month, 28));
                // The text and the line edit's two 2-pixel margins.
                EXPECT_LE(field.fontMetrics().horizontalAdvance(field.text()) + 4, field.width())
                    << field.text().toStdString();
            }
            // right() is the last column inside the picker, so at least 7 columns stay free: in a
            // box 100 wide it may be 92 at most, leaving 93 to 99.
            EXPECT_LE(picker->geometry().right(), date.GroupBox1->width() - 8);
        }
        // The box keeps its right edge in line with the path field's and
        // clear of the drive lists.
        const QRect box = date.GroupBox1->geometry();
        const QRect path = form.Path().Widgets().ComboBoxPfad->geometry();
        EXPECT_EQ(box.right(), path.right());
        EXPECT_GE(box.left(), form.SourceDrives().geometry().right() + 8);
    }
    // Puts the default locale back, as it is global to the process and would carry over into later
    // tests.
    QLocale::setDefault(before);
}

TEST_F(WindowTest, CalendarOpensBelowThePickerAlignedToItsRightEdge) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    ShowAndSettle();
    QDateEdit* picker = form.DateFilter().Widgets().EditBis;
    // A click on the drop-down button.
    const QPoint button(picker->width() - 6, picker->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, button, picker->mapToGlobal(button), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picker, &press);
    ProcessMessages();
    // The calendar widget sits inside a popup, and window() gives that top-level frame, whose
    // place on the screen is what counts.
    QWidget* calendar = picker->calendarWidget()->window();
    ASSERT_TRUE(calendar->isVisible());
    const QPoint corner = picker->mapToGlobal(QPoint(picker->width(), picker->height()));
    // The corner lies one past the picker's last column, while right() is the last column itself,
    // hence the 1. A picker covering 200 to 299 has its corner at 300, and the calendar must end
    // at 299.
    EXPECT_EQ(calendar->geometry().right() + 1, corner.x());
    EXPECT_GE(calendar->geometry().top(), corner.y() - 1) << "not below the picker";
    calendar->hide();
}

}  // namespace
}  // namespace tagablage::ui::testing
