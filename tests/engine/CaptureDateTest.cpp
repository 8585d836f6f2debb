// The capture-date reader on hand-built blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/CaptureDate.h"
#include "tests/support/ExifBuilder.h"

namespace tagablage::test {
namespace {

constexpr char kDate[] = "2009:06:27 10:11:12";
constexpr char kDay[] = "2009-06-27";
constexpr char kNone[] = "YYYY-MM-DD";

// IFD0 at 8 with a make tag and DateTimeOriginal; the text at 100.
ExifBlock DateInIfd0(bool intel) {
    ExifBlock block(intel);
    block.Ifd(8, {{0x010F, 0}, {0x9003, 100}}).Text(100, kDate);
    return block;
}

// IFD0 at 8 points to the Exif sub-IFD at 60, which holds the date at 200.
ExifBlock DateInSubIfd(bool intel) {
    ExifBlock block(intel);
    block.Ifd(8, {{0x010F, 0}, {0x8769, 60}, {0x0132, 0}}).Ifd(60, {{0x829A, 0}, {0x9003, 200}}).Text(200, kDate);
    return block;
}

class CaptureDateTest : public ::testing::Test {
protected:
    // The day folder's name after reading `file`; `outcome_` says why.
    std::string Read(const Bytes& file) {
        MemorySource source(file);
        const DateReading reading = ReadCaptureDate(ctx_, source);
        outcome_ = reading.outcome;
        EXPECT_EQ(reading.day.Known(), reading.outcome == DateOutcome::Found);
        return reading.day.FolderName();
    }

    CaptureDateContext ctx_;
    DateOutcome outcome_ = DateOutcome::Found;
};

TEST_F(CaptureDateTest, ReadsTheDateInBothByteOrdersFromIfd0AndSubIfd) {
    for (bool intel : {true, false}) {
        SCOPED_TRACE(intel ? "II" : "MM");
        EXPECT_EQ(Read(Jpeg(DateInIfd0(intel).Window())), kDay);
        EXPECT_EQ(Read(Jpeg(DateInSubIfd(intel).Window())), kDay);
        EXPECT_EQ(ctx_.IntelOrder, intel);
        EXPECT_EQ(ctx_.ulDateStart, 200u);
    }
}

TEST_F(CaptureDateTest, SegmentsAheadOfApp1) {
    const Bytes window = DateInIfd0(true).Window();
    const std::string none = kNone;
    struct Case {
        const char* what;
        std::vector<Bytes> leading;
        std::string expected;
        DateOutcome outcome;
    };
    const Case cases[] = {
        {"no APP0", {}, kDay, DateOutcome::Found},
        {"one APP0", {Segment(0xFFE0, 14)}, kDay, DateOutcome::Found},
        {"empty APP0 (length 2)", {Segment(0xFFE0, 0)}, kDay, DateOutcome::Found},
        {"APP0 length below 2", {Segment(0xFFE0, 0, 1)}, none, DateOutcome::NoExif},
        {"two APP0", {Segment(0xFFE0, 14), Segment(0xFFE0, 14)}, none, DateOutcome::NoExif},
        {"quantisation table first", {Segment(0xFFDB, 67)}, none, DateOutcome::NoExif},
        {"APP0 then quantisation table", {Segment(0xFFE0, 14), Segment(0xFFDB, 67)}, none, DateOutcome::NoExif},
        {"APP0 longer than the file", {Segment(0xFFE0, 14, 0xFFFF)}, none, DateOutcome::ShortFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(Jpeg(window, c.leading)), c.expected);
        EXPECT_EQ(outcome_, c.outcome);
    }
}

TEST_F(CaptureDateTest, BrokenHeadersGiveNoDate) {
    const Bytes good = Jpeg(DateInIfd0(false).Window());
    struct Case {
        const char* what;
        Bytes file;
        DateOutcome outcome;
    };
    Bytes noSoi = good;
    noSoi[1] = 0xD9;
    Bytes lengthOne = Jpeg(DateInIfd0(false).Window(), {}, 1);
    // The window starts behind FF D8, FF E1 and the length: file byte 6.
    Bytes noExif = good;
    noExif[6 + 3] = 'X';  // "ExiX"
    Bytes noZeros = good;
    noZeros[6 + 5] = ' ';
    Bytes badOrder = good;
    badOrder[6 + 7] = 'I';  // "MI"
    const Case cases[] = {
        {"empty file", {}, DateOutcome::NotJpeg},
        {"one byte", {0xFF}, DateOutcome::NotJpeg},
        {"no start of image", noSoi, DateOutcome::NotJpeg},
        {"APP1 length below 2", lengthOne, DateOutcome::NoExif},
        {"no Exif header", noExif, DateOutcome::NotExif},
        {"Exif without its two zero bytes", noZeros, DateOutcome::NotExif},
        {"unknown byte order", badOrder, DateOutcome::NotExif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.file), kNone);
        EXPECT_EQ(outcome_, c.outcome);
    }
    EXPECT_EQ(Read(good), kDay) << "the unbroken file reads";
}

TEST_F(CaptureDateTest, NeedsAllOfTheWindowBehindTheApp1Length) {
    Bytes file = Jpeg(DateInIfd0(true).Window());
    EXPECT_EQ(Read(file), kDay);
    file.pop_back();  // 2047 bytes behind the length: the EXIF block is still whole
    EXPECT_EQ(Read(file), kNone);
    EXPECT_EQ(outcome_, DateOutcome::ShortFile);
}

TEST_F(CaptureDateTest, DateOffsetsAtTheWindowEnd) {
    // TIFF offset 2031 is window byte 6 + 2031 = 2037; its ten bytes end at 2046.
    ExifBlock last(true);
    last.Ifd(8, {{0x9003, 2031}}).Text(2031, "2010:01:02");
    EXPECT_EQ(Read(Jpeg(last.Window())), "2010-01-02");
    EXPECT_EQ(ctx_.ulDateStart, 2031u);

    ExifBlock refused(true);
    refused.Ifd(8, {{0x9003, 2032}}).Text(2032, "2010:01:02");
    EXPECT_EQ(Read(Jpeg(refused.Window())), kNone);
    EXPECT_EQ(outcome_, DateOutcome::PastLimit);
    EXPECT_EQ(ctx_.ulDateStart, 2032u) << "a refused offset still raises the statistic";

    ExifBlock far(true);
    far.Ifd(8, {{0x9003, 0xFFFFFFFF}});
    EXPECT_EQ(Read(Jpeg(far.Window())), kNone);
    EXPECT_EQ(ctx_.ulDateStart, 0xFFFFFFFFu);

    EXPECT_EQ(Read(Jpeg(DateInIfd0(true).Window())), kDay);
    EXPECT_EQ(ctx_.ulDateStart, 0xFFFFFFFFu) << "the statistic never shrinks";
}

TEST_F(CaptureDateTest, IfdsReachingPastTheWindowEndAsNotFound) {
    struct Case {
        const char* what;
        std::uint32_t ifd0;
        std::vector<IfdEntry> entries;  // written at ifd0 while they fit
        std::string expected;
    };
    // Window byte 6 + 2028 = 2034: count 2034-2035, one entry 2036-2047.
    // 6 + 2029: the entry's value field would end at 2048 + 1.
    const Case cases[] = {
        {"entry ends at the window's last byte", 2028, {{0x9003, 100}}, kDay},
        {"entry one byte past the end", 2029, {}, kNone},
        {"count in the last two bytes", 2040, {}, kNone},
        {"count one byte past the end", 2041, {}, kNone},
        {"IFD0 far outside", 0x7FFFFFFF, {}, kNone},
        // 6 + 0xFFFFFFFA wraps to window byte 0 in 32-bit arithmetic.
        {"IFD0 offset that wraps in 32 bits", 0xFFFFFFFA, {}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExifBlock block(true);
        block.Ifd0(c.ifd0).Text(100, kDate);
        if (!c.entries.empty()) {
            block.Ifd(c.ifd0, c.entries);
        } else if (c.ifd0 <= 2040) {
            // A count that promises one entry; its bytes lie past the end.
            block.Word(c.ifd0, 1);
            if (c.ifd0 + 4 <= 2042) block.Word(c.ifd0 + 2, 0x9003);
        }
        EXPECT_EQ(Read(Jpeg(block.Window())), c.expected);
    }
}

TEST_F(CaptureDateTest, EntriesUpToTheWindowEndAreSearched) {
    // A count far larger than the window holds: the entries that fit are
    // searched, the first one that does not ends the IFD as not found.
    ExifBlock early(false);
    early.Ifd(8, {{0x010F, 0}, {0x9003, 100}}).Word(8, 0xFFFF).Text(100, kDate);
    EXPECT_EQ(Read(Jpeg(early.Window())), kDay);

    ExifBlock never(false);
    never.Word(8, 0xFFFF);  // entries of tag 0 up to the end, then past it
    EXPECT_EQ(Read(Jpeg(never.Window())), kNone);
    EXPECT_EQ(outcome_, DateOutcome::NoDate);

    // A sub-IFD that runs off the end does not end the search of IFD0.
    ExifBlock sub(true);
    sub.Ifd(8, {{0x8769, 2030}, {0x9003, 100}}).Word(2030, 5).Text(100, kDate);
    EXPECT_EQ(Read(Jpeg(sub.Window())), kDay);
}

TEST_F(CaptureDateTest, PointerLoopsEndTheSearchOfThatIfd) {
    struct Case {
        const char* what;
        ExifBlock block;
        std::string expected;
    };
    ExifBlock self(true);
    self.Ifd(8, {{0x8769, 8}});
    ExifBlock selfThenDate(true);
    selfThenDate.Ifd(8, {{0x8769, 8}, {0x9003, 100}}).Text(100, kDate);
    ExifBlock back(false);
    back.Ifd(8, {{0x8769, 60}}).Ifd(60, {{0x8769, 8}});
    ExifBlock middle(true);  // points at its own second entry
    middle.Ifd(8, {{0x8769, 22}, {0x9003, 100}}).Text(100, kDate);
    ExifBlock backThenDate(false);
    backThenDate.Ifd(8, {{0x8769, 60}}).Ifd(60, {{0x8769, 8}, {0x9003, 100}}).Text(100, kDate);
    const Case cases[] = {
        {"IFD0 points to itself", self, kNone},
        {"the entry behind the loop is still searched", selfThenDate, kDay},
        {"sub-IFD points back to IFD0", back, kNone},
        {"pointer into the middle of the IFD being searched", middle, kDay},
        {"sub-IFD points back, then holds the date", backThenDate, kDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(Jpeg(c.block.Window())), c.expected);
    }
}

TEST_F(CaptureDateTest, ManyPointersToTheSameIfdsEndQuickly) {
    // 60 IFDs of 26 bytes, each pointing twice at the next: searched naively
    // that is 2^60 visits.
    ExifBlock block(true);
    std::uint32_t at = 8;
    for (int i = 0; i < 60; ++i, at += 26) block.Ifd(at, {{0x8769, at + 26}, {0x8769, at + 26}});
    block.Ifd(at, {{0x010F, 0}});
    EXPECT_EQ(Read(Jpeg(block.Window())), kNone);
}

TEST_F(CaptureDateTest, EmptyIfdHoldsNothingAndTheSearchGoesOn) {
    ExifBlock block(true);
    block.Ifd(8, {{0x8769, 60}, {0x9003, 100}}).Ifd(60, {}).Text(100, kDate);
    EXPECT_EQ(Read(Jpeg(block.Window())), kDay);
}

TEST_F(CaptureDateTest, FirstDateMetDepthFirstWins) {
    ExifBlock block(false);
    block.Ifd(8, {{0x8769, 60}, {0x9003, 100}})
        .Ifd(60, {{0x9003, 200}})
        .Text(100, "2001:01:01 00:00:00")
        .Text(200, "2002:02:02 00:00:00");
    EXPECT_EQ(Read(Jpeg(block.Window())), "2002-02-02");
}

TEST_F(CaptureDateTest, DateTextsTakenAsTheyStand) {
    using namespace std::string_literals;
    struct Case {
        std::string text;  // the ten bytes
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"0000:00:00", "0000-00-00"},
        {"          ", "    -  -  "},
        // A zero byte would cut the folder's name short, control bytes make
        // names no one can type: undated.
        {"\0" "009:06:27"s, kNone},
        {"20\0" "9:06:27"s, kNone},
        {"2009\0" "06:27"s, "2009-06-27"},  // bytes 4 and 7 become hyphens anyway
        {"2009:06:2\0"s, kNone},
        {"2009:06:\x1b" "7"s, kNone},
        {"2009:06:2\x7f"s, kNone},
        {"..\0" ".:..:.."s, kNone},
        {"2009/06/27", "2009-06-27"},  // separators at 4 and 7 are replaced
        {"20ab:cd:ef", "20ab-cd-ef"},
        // Bytes from the file must not choose another folder.
        {"2009:0/:27", kNone},
        {"..\\.:..:..", kNone},
        {"2009:06:2/", kNone},
        {"/009:06:27", kNone},
        {"2009:06:27"s.replace(9, 1, "\\"), kNone},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(c.text.size(), 10u);
        ExifBlock block(true);
        block.Ifd(8, {{0x9003, 100}}).Text(100, c.text);
        EXPECT_EQ(Read(Jpeg(block.Window())), c.expected);
        if (c.expected == kNone) EXPECT_EQ(outcome_, DateOutcome::BadText);
    }
}

TEST(ReadFileWordTest, HighByteFirstAndFFFFWhenShort) {
    MemorySource source({0x12, 0x34, 0x56});
    EXPECT_EQ(ReadFileWord(source), 0x1234);
    EXPECT_EQ(ReadFileWord(source), 0xFFFF);
}

TEST(BlockValueTest, ByteOrders) {
    const unsigned char window[8] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x00, 0x80};
    CaptureDateContext ctx;
    std::memcpy(ctx.ExifWindow.get(), window, sizeof window);
    ctx.IntelOrder = true;
    EXPECT_EQ(GetBlockWord(ctx, 0), 0x0201);
    EXPECT_EQ(GetBlockLong(ctx, 0), 0x04030201u);
    EXPECT_EQ(GetBlockLong(ctx, 4), 0x8000FFFEu);
    ctx.IntelOrder = false;
    EXPECT_EQ(GetBlockWord(ctx, 0), 0x0102);
    EXPECT_EQ(GetBlockLong(ctx, 0), 0x01020304u);
    EXPECT_EQ(GetBlockLong(ctx, 4), 0xFEFF0080u);
}

}  // namespace
}  // namespace tagablage::test
