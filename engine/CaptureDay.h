// The day a photo was taken, as the name of its day folder.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tagablage {

// A capture day is the ten characters "yyyy-mm-dd" that name the photo's
// day folder, or no day at all (the date could not be read): such photos go
// to "YYYY-MM-DD". Days compare byte by byte, as their folder names sort.
class CaptureDay {
public:
    // No day: the photo's date could not be read.
    CaptureDay() = default;

    // From the first ten characters of an Exif date ("2009:06:27 10:11:12"):
    // the separators at 4 and 7 become hyphens. Nothing when another
    // character would make a bad folder name: "/" or "\" would let the file
    // choose another folder, a zero byte would cut the name short (".."
    // would file a photo beside the day folders), control bytes make names
    // no one can type. The other characters are kept as they stand; cameras
    // write blanks for a date they do not know.
    static std::optional<CaptureDay> FromExifText(std::string_view text);
    // A real calendar day written "yyyy-mm-dd" (four-digit year); nothing
    // for any other text.
    static std::optional<CaptureDay> Parse(std::string_view text);
    // A calendar day with a year from 0 to 9999.
    static std::optional<CaptureDay> FromDate(std::chrono::year_month_day date);

    bool Known() const { return !text_.empty(); }
    // "2009-06-27"; empty for no day.
    const std::string& Text() const { return text_; }
    // The day folder's name: Text(), or "YYYY-MM-DD" for no day.
    std::string FolderName() const;

    // No day sorts before every day.
    std::strong_ordering operator<=>(const CaptureDay& other) const = default;
    bool operator==(const CaptureDay& other) const = default;

private:
    explicit CaptureDay(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace tagablage
