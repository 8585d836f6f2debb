#include <gtest/gtest.h>

#include "settings/Settings.h"

namespace tagablage {
namespace {

TEST(CheckDateText, JudgesFormThenMonthThenDay) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"24.07.2009", 0},
        {"29.02.2008", 0},
        {"29.02.2000", 0},
        {"31.12.9999", 0},
        {"01.01.0000", 0},  // a well-formed text; the load still refuses year 0
        {"29.02.2009", 2},
        {"29.02.1900", 2},
        {"31.04.2009", 2},
        {"00.05.2009", 2},
        {"31.02.2009", 2},
        {"15.13.2009", 3},
        {"15.00.2009", 3},
        {"32.13.2009", 3},
        {"00.00.0000", 3},
        {"1.5.2009", 1},
        {"15-05-2009", 1},
        {"15.05.200x", 1},
        {"", 1},
        {"24.07.200", 1},
        {"24.07.2009 ", 0},  // characters after the tenth are not looked at
        {"24.07.2009x", 0},
        {"+4.07.2009", 1},
        {"24.07.-009", 1},
        {" 24.07.2009", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckDateText(c.text), c.expected);
    }
}

TEST(CheckDateText, YearRunsOnOverFurtherDigitsAsA16BitNumber) {
    // 29 February needs a leap year: the year is read past position 10.
    EXPECT_EQ(CheckDateText("29.02.20080"), 0);  // 20080 is a leap year
    EXPECT_EQ(CheckDateText("29.02.20081"), 2);  // 20081 is not
    // 65636 is a leap year, but cut to 16 bits it is 100, which is not.
    EXPECT_EQ(CheckDateText("29.02.65636"), 2);
}

}  // namespace
}  // namespace tagablage
