// The walk: which files are photos, which folders are entered, the date
// filter, cancelling and the progress bars.
#include "tests/engine/ScanFixture.h"

namespace tagablage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Lower case here is the capital's second byte plus 0x20: 84 becomes A4, 96 becomes B6, 9C becomes
// BC. É (C3 89) is in the name so that folding the whole C3 range this way would fail.
TEST(FoldNameTest, FoldsAsciiAndGermanCapitalsOnly) {
    // "ÄÖÜ äöü É ABC xyz" in UTF-8; É (C3 89) stays.
    const std::string name = "\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x89 ABC xyz";
    EXPECT_EQ(FoldName(name), "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x89 abc xyz");
    // Bytes that are not UTF-8 pass through; a lone C3 at the end too.
    EXPECT_EQ(FoldName("\xFF\x84Z\xC3"), "\xFF\x84z\xC3");
    // The first C3 is followed by another C3, not by a capital's second byte, so it passes through
    // alone. The second C3 must still pair with 84 and give C3 A4.
    EXPECT_EQ(FoldName("\xC3\xC3\x84"), "\xC3\xC3\xA4");
}

// The search stops at the first ".jpg" in any case: in "Bild.jpg.jpg" it is found at index 4 with
// four more characters behind it, so the name is refused although it ends in ".jpg".
TEST(IsPhotoNameTest, FirstJpgMustEndTheName) {
    struct Case {
        const char* name;
        bool photo;
    };
    // clang-format off
    const Case cases[] = {
        {"Bild.JPG", true},   {"bild.jpg", true},      {".jpg", true},          {"IMG_0001.JpG", true},
        {"\xC3\x9C" "ber.JPG", true},                  {"Bild.jpeg", false},    {"Bild.jpg.bak", false},
        {"Bild.jpg.jpg", false}, {"Bildjpg", false},   {"Bild.JPG ", false},    {"jpg", false},
        {"", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPhotoName(c.name), c.photo);
    }
}

TEST_F(ScanTest, CopiesOnlyPhotosAndSkipsBinsAndHiddenFolders) {
    // Needs a case-sensitive temporary folder: otherwise "bild.jpg" would overwrite "Bild.JPG" and
    // the counts below would be one short.
    for (const char* name : {"Bild.JPG", "bild.jpg", ".jpg", "Bild.jpeg", "Bild.jpg.bak", "Bild.jpg.jpg"})
        Photo(std::string("100CANON/") + name, "2009:06:27");
    // The folder name is the payload, so these photos share a file name but not their content. One
    // from a wrongly entered folder could not pass as a copy of another.
    for (const char* folder : {"Recycled", "RECYCLER", "recycle.bin", ".thumbnails", "$RECYCLE.BIN", "Recycling"})
        Photo(std::string(folder) + "/IMG_0001.JPG", "2009:06:27", folder);
    fs::create_directories(Card("folder.jpg"));  // a folder is never a photo

    const ScanCounts counts = Run();

    // "Recycling" does not begin with "recycle": it is entered.
    EXPECT_EQ(counts.found, 4u);
    EXPECT_EQ(counts.copied, 4u);
    std::vector<std::string> sources;
    for (const PhotoReport& r : host_.done) sources.push_back(r.source.Text());
    // Walk order, which is by byte value here: '.' before 'B' before 'b'. The destination list
    // below is sorted by the fixture instead and says nothing about the walk.
    EXPECT_THAT(sources, ElementsAre("S:\\100CANON\\.jpg", "S:\\100CANON\\Bild.JPG", "S:\\100CANON\\bild.jpg",
                                     "S:\\Recycling\\IMG_0001.JPG"));
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/.jpg", "2009-06-27/Bild.JPG", "2009-06-27/IMG_0001.JPG",
                                         "2009-06-27/bild.jpg"));
    EXPECT_EQ(host_.photoRounds, 4) << "messages run once after each photo";
}

TEST_F(ScanTest, FilterBoundsAreInclusiveAndUndatedPhotosPassEveryFilter) {
    Photo("a26.jpg", "2009:06:26");
    Photo("b27.jpg", "2009:06:27");
    Photo("c28.jpg", "2009:06:28");
    Photo("d.jpg", "");
    struct Case {
        const char* what;
        const char *from, *to, *only;  // "" for a bound not set
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"no filter", "", "", "", {"a26.jpg", "b27.jpg", "c28.jpg", "d.jpg"}},
        {"from and to on one day", "2009-06-27", "2009-06-27", "", {"b27.jpg", "d.jpg"}},
        {"from", "2009-06-27", "", "", {"b27.jpg", "c28.jpg", "d.jpg"}},
        {"to", "", "2009-06-27", "", {"a26.jpg", "b27.jpg", "d.jpg"}},
        {"today", "", "", "2009-06-28", {"c28.jpg", "d.jpg"}},
        {"from after to: only the undated", "2009-06-28", "2009-06-26", "", {"d.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host drops the reports, counters and filter of the case before, which would
        // otherwise add up.
        host_ = TestHost();
        // A dry run leaves the destination empty, so every case starts alike. With real copies,
        // later cases would find the photos already present and not report WouldCopy.
        host_.dryRun = true;
        host_.filter.SetFrom(CaptureDay::Parse(c.from));
        host_.filter.SetTo(CaptureDay::Parse(c.to));
        host_.filter.SetOnly(CaptureDay::Parse(c.only));
        const ScanCounts counts = Run();
        EXPECT_EQ(host_.Reported(PhotoOutcome::WouldCopy), c.found);
        EXPECT_EQ(counts.found, c.found.size());
        EXPECT_EQ(host_.shownFound, c.found.size());
        // Each of the four photos ends as one or the other: with "from" set, three would be copied
        // and one is filtered out.
        EXPECT_EQ(host_.Reported(PhotoOutcome::FilteredOut).size(), 4 - c.found.size());
    }
}

TEST_F(ScanTest, UndatedPhotosGoToThePlaceholderFolder) {
    Photo("DCIM/a.jpg", "");
    WriteBytes(Card("DCIM/empty.jpg"), {});
    host_.destPath = "digitale Fotos\\";
    const ScanCounts counts = Run("S:\\DCIM\\");
    EXPECT_EQ(counts.copied, 2u);
    EXPECT_THAT(DestFiles(), ElementsAre("digitale Fotos/YYYY-MM-DD/a.jpg", "digitale Fotos/YYYY-MM-DD/empty.jpg"));
    EXPECT_FALSE(host_.done[0].day.Known());
    // With no date the fixture writes a JFIF block in place of the EXIF one, so the file is still
    // a JPEG; the empty file fails one step earlier.
    EXPECT_EQ(host_.done[0].dateOutcome, DateOutcome::NotExif);
    EXPECT_EQ(host_.done[1].dateOutcome, DateOutcome::NotJpeg);
}

// The dates are std::string literals in two pieces. The s suffix keeps the zero byte, and the
// split stops "\0" from taking the digits after it into one octal escape. Both texts keep the ten
// characters of a normal date.
TEST_F(ScanTest, AZeroByteInTheDateFilesThePhotoAsUndated) {
    using namespace std::string_literals;
    // ".." and a zero byte once filed the photo hidden beside the day folders.
    Photo("a.jpg", "\0"s + "009:06:27");
    Photo("b.jpg", "..\0"s + ".:..:..");
    host_.destPath = "Fotos\\";
    host_.filter.SetFrom(CaptureDay::Parse("2009-06-27"));
    Run();
    EXPECT_THAT(DestFiles(), ElementsAre("Fotos/YYYY-MM-DD/a.jpg", "Fotos/YYYY-MM-DD/b.jpg"));
}

// Run() builds its setup from the host once, before the walk. The host counts a round before
// calling the hook, so the destination changes after a.jpg and the filter after b.jpg; c.jpg would
// be left out if either were read again.
TEST_F(ScanTest, TheFilterAndDestinationAreThoseTheRunStartedWith) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:27");
    Photo("c.jpg", "2009:06:27");
    // Changed in the window while the run lets it handle its events.
    host_.afterPhoto = [this] {
        if (host_.photoRounds == 1) host_.destPath = "zwei\\";
        if (host_.photoRounds == 2) host_.filter.SetTo(CaptureDay::Parse("2009-06-26"));
    };
    const ScanCounts counts = Run();
    EXPECT_EQ(counts.found, 3u);
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg", "2009-06-27/b.jpg", "2009-06-27/c.jpg"));
}

// The photos left over lie in the same folder, in a sibling folder and in the root, so the cancel
// has to end the walk at each level.
TEST_F(ScanTest, CancelStopsAfterTheCurrentPhotoAcrossFolders) {
    Photo("100/a.jpg", "2009:06:27");
    Photo("100/b.jpg", "2009:06:27");
    Photo("101/c.jpg", "2009:06:27");
    Photo("z.jpg", "2009:06:27");
    host_.afterPhoto = [this] { host_.cancel = true; };
    const ScanCounts counts = Run();
    EXPECT_EQ(counts.found, 1u);
    EXPECT_EQ(counts.copied, 1u);
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg"));
}

TEST_F(ScanTest, ACardGoneBeforeItsLastFolderIsNoticedUnlessTheUserCancelled) {
    struct Case {
        const char* name;
        bool pull;
        bool cancel;
        bool gone;
    };
    const Case cases[] = {
        {"left in", false, false, false},
        {"pulled after the first photo", true, false, true},
        {"pulled, then cancelled", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Photo("DCIM/100/a.jpg", "2009:06:27");
        Photo("DCIM/101/b.jpg", "2009:06:27");
        host_.cancel = false;
        host_.afterPhoto = [&] {
            if (c.pull) fs::remove_all(Card("DCIM"));
            host_.cancel = c.cancel;
        };
        // Built by hand because Run() returns only the counts, and SourceGone() has to be asked of
        // the scanner itself.
        PhotoScanner scanner(platform_, host_, reader_, host_.Setup());
        scanner.ScanFolder("S:\\DCIM\\");
        EXPECT_EQ(scanner.SourceGone(), c.gone);
        fs::remove_all(Card("DCIM"));
        // This removes the folder drive D: stands for, so it is created again before the next
        // case.
        fs::remove_all(Dest(""));
        fs::create_directories(Dest(""));
    }
}

TEST_F(ScanTest, UnreadableFoldersArePassedOver) {
    EXPECT_EQ(Run("S:\\missing\\").found, 0u);
    EXPECT_EQ(Run("Q:\\").found, 0u);  // no such drive
    EXPECT_EQ(host_.entriesListed, 0);
}

TEST_F(ScanTest, EveryEntryAndEveryCopyIsReported) {
    Photo("DCIM/a.jpg", "2009:06:27");
    Photo("DCIM/b.jpg", "2009:06:27");
    WriteBytes(Card("DCIM/notes.txt"), {'x'});
    fs::create_directories(Card(".hidden"));
    // Entries: .hidden, DCIM, then a.jpg, b.jpg, notes.txt inside.
    Run();
    // The hidden folder is counted as an entry of the root although it is not entered: two entries
    // there and three in DCIM.
    EXPECT_EQ(host_.entriesListed, 5);
    EXPECT_EQ(host_.copiesStarting, 2);
    Run();  // all present: nothing to copy
    // The host is kept between the runs and its counter goes on, so a total still at 2 means the
    // second run started no copy.
    EXPECT_EQ(host_.copiesStarting, 2);
}

}  // namespace
}  // namespace tagablage::test
