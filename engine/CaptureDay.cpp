/*
 * Makes the ten-character day from Exif text, typed text or a calendar date, and gives nothing
 * where that fails. Parse checks the shape and leaves the calendar to FromDate; FromExifText only
 * refuses harmful characters, so its days need not be real dates.
 */
#include "engine/CaptureDay.h"

#include <cstdio>

namespace tagablage {

namespace {

constexpr std::size_t kDayLength = 10;  // "yyyy-mm-dd"

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<CaptureDay> CaptureDay::FromExifText(std::string_view text) {
    if (text.size() < kDayLength) return std::nullopt;
    std::string day(text.substr(0, kDayLength));
    for (std::size_t i = 0; i < kDayLength; ++i) {
        // Both places are overwritten below, so even a slash is accepted there: "2009/06/27" gives
        // "2009-06-27".
        if (i == 4 || i == 7) continue;
        const auto c = static_cast<unsigned char>(day[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return std::nullopt;
    }
    day[4] = '-';
    day[7] = '-';
    return CaptureDay(std::move(day));
}

std::optional<CaptureDay> CaptureDay::Parse(std::string_view text) {
    if (text.size() != kDayLength || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Digits only, so that number() cannot meet a sign or a blank.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!Digit(text[i])) return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    return FromDate(std::chrono::year_month_day(std::chrono::year(number(0, 4)),
                                                std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                                std::chrono::day(static_cast<unsigned>(number(8, 2)))));
}

std::optional<CaptureDay> CaptureDay::FromDate(std::chrono::year_month_day date) {
    const int year = static_cast<int>(date.year());
    // Refuses "2009-02-30", which passes Parse's digit test. The year limits keep the text at
    // exactly ten characters, on which sorting by bytes depends.
    if (!date.ok() || year < 0 || year > 9999) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return CaptureDay(text);
}

std::string CaptureDay::FolderName() const { return Known() ? text_ : "YYYY-MM-DD"; }

}  // namespace tagablage
