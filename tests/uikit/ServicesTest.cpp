/*
 * Tests the small services around the dialogs: date texts, upper case, the current day, the event
 * loop and the beep. Several depend on state shared by the whole process, namely the default
 * locale, the clock and the installed seam. A scoped object replaces that state for one test and
 * restores it at the end, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimer>

#include "ui/kit/Beep.h"
#include "ui/kit/DateText.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/Text.h"
#include "ui/kit/Today.h"

namespace tagablage::ui {
namespace {

// Sets the default locale for one test and puts the old one back.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(old_); }

private:
    // Default-constructed, which copies the current default locale. Members are initialised before
    // the constructor's body, so this happens before setDefault replaces it.
    QLocale old_;
};

TEST(ShortDateText, LocaleFormatWithFourDigitYear) {
    const QDate day(2026, 12, 14);
    struct Case {
        QLocale locale;
        std::string expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "14.12.2026"},
        {QLocale(QLocale::German, QLocale::Switzerland), "14.12.2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/14/2026"},
        {QLocale(QLocale::French, QLocale::France), "14/12/2026"},  // already four digits: not widened again
        {QLocale(QLocale::Japanese, QLocale::Japan), "2026/12/14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(ShortDateText(day, c.locale), c.expected);
    }
    // Day and month of one digit keep their leading zeros.
    EXPECT_EQ(ShortDateText(QDate(2009, 6, 7), QLocale(QLocale::German, QLocale::Germany)), "07.06.2009");
}

TEST(ShortDateText, FollowsTheDefaultLocale) {
    ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ShortDateText(QDate(2026, 12, 14)), "14.12.2026");
    EXPECT_EQ("(" + ShortDateText(QDate(2026, 12, 14)) + ")", "(14.12.2026)");
}

TEST(FormatDate, PatternWithLatinDigitsWhateverTheLocale) {
    // A locale with digits of its own, which would show if the pattern were formatted through it.
    ScopedLocale arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(FormatDate(QDate(2026, 12, 14), "yyyy-MM-dd"), "2026-12-14");
    EXPECT_EQ(FormatDate(QDate(2009, 1, 2), "yyyy-MM-dd"), "2009-01-02");
    // An invalid date gives an empty text.
    EXPECT_EQ(FormatDate(QDate(), "yyyy-MM-dd"), "");
}

TEST(UpperCaseLocale, UmlautsAndDriveTexts) {
    ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Each umlaut is two bytes in UTF-8, so upper-casing byte by byte would not do.
    EXPECT_EQ(UpperCaseLocale("äöü"), "ÄÖÜ");
    EXPECT_EQ(UpperCaseLocale("Bäume"), "BÄUME");
    EXPECT_EQ(UpperCaseLocale("e"), "E");
    EXPECT_EQ(UpperCaseLocale("d:\\Fotos\\"), "D:\\FOTOS\\");
    EXPECT_EQ(UpperCaseLocale(""), "");
}

TEST(Today, ScopedClockNestsAndRestores) {
    const QDate before = QDate::currentDate();
    const QDate real = Today();
    // Compared with the date before and after the call, so that midnight passing in between does
    // not fail the test.
    EXPECT_TRUE(real == before || real == QDate::currentDate());
    {
        ScopedToday outer(QDate(2026, 12, 14));
        EXPECT_EQ(Today(), QDate(2026, 12, 14));
        {
            ScopedToday inner(QDate(2000, 1, 1));
            EXPECT_EQ(Today(), QDate(2000, 1, 1));
        }
        EXPECT_EQ(Today(), QDate(2026, 12, 14));
        outer.Set(QDate(2026, 12, 15));  // past midnight
        EXPECT_EQ(Today(), QDate(2026, 12, 15));
    }
    EXPECT_EQ(ScopedToday::Installed(), nullptr);
}

TEST(ProcessMessages, RunsWhatIsPending) {
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    // Must outlive ProcessMessages: Qt drops queued calls whose receiver is destroyed.
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&] { ++ran; }, Qt::QueuedConnection);
    ProcessMessages();
    // Both the timer and the queued call ran in the single pass.
    EXPECT_EQ(ran, 2);
}

TEST(Beep, CountedWhileASeamIsInstalled) {
    ScopedDialogAnswers seam;
    Beep();
    Beep();
    EXPECT_EQ(seam.Beeps(), 2);
    // A beep is counted apart and is not recorded as a dialog.
    EXPECT_TRUE(seam.Shown().empty());
}

}  // namespace
}  // namespace tagablage::ui
