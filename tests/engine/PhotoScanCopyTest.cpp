// Copying: read-only byte-identical copies, photos already present, name
// clashes, failed copies, dry runs, leftovers of interrupted copies,
// copies published in batches, and destination folders that lead onto the
// card.
#include "tests/engine/ScanFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/ErrorText.h"

namespace tagablage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Looks at a link itself, not at its target. A failed lstat is recorded as a test failure and the
// zeroed struct is returned, so the caller continues with zeros.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets access and modification time to the same value. The ASSERT ends only this helper, so after
// a failure the calling test goes on with the old time.
void SetModified(const std::string& path, std::time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Compares to the nanosecond, so a copy that kept whole seconds only would not pass.
bool SameTime(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

TEST_F(ScanTest, CopiesAreReadOnlyByteIdenticalAndKeepTheirTime) {
    Photo("DCIM/100/IMG_0001.JPG", "2009:06:27", std::string(100000, 'x'));
    Photo("DCIM/100/IMG_0002.JPG", "2009:06:28");
    // An empty date makes a photo without a capture date, which is filed under the literal folder
    // YYYY-MM-DD.
    Photo("DCIM/101/IMG_0003.JPG", "");
    // The fraction of a second is there on purpose: with a round time SameTime could not tell
    // whether the copy lost its nanoseconds.
    SetModified(Card("DCIM/100/IMG_0001.JPG"), 1246097472, 123456789);

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.found, 3u);
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.present, 0u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(host_.shownCopied, 3u);
    EXPECT_THAT(DestFiles(),
                ElementsAre("2009-06-27/IMG_0001.JPG", "2009-06-28/IMG_0002.JPG", "YYYY-MM-DD/IMG_0003.JPG"));
    const std::pair<const char*, const char*> pairs[] = {
        {"DCIM/100/IMG_0001.JPG", "2009-06-27/IMG_0001.JPG"},
        {"DCIM/100/IMG_0002.JPG", "2009-06-28/IMG_0002.JPG"},
        {"DCIM/101/IMG_0003.JPG", "YYYY-MM-DD/IMG_0003.JPG"},
    };
    for (const auto& [source, target] : pairs) {
        SCOPED_TRACE(target);
        const struct stat s = StatOf(Card(source)), t = StatOf(Dest(target));
        EXPECT_EQ(t.st_mode & 0222, 0u) << "copy is read-only";
        // Only the owner's bit is checked, since the umask may have cleared the bits of group and
        // others when the source was written.
        EXPECT_NE(s.st_mode & 0200, 0u) << "source left as it was";
        EXPECT_TRUE(SameTime(s, t));
        EXPECT_EQ(ReadBytes(Dest(target)), ReadBytes(Card(source)));
    }
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\IMG_0001.JPG");
}

// The payloads make a full read obvious: three photos hold over 900,000 bytes, while the second
// run may read just 3 * 2054 = 6162.
TEST_F(ScanTest, SecondRunFindsEverythingPresentReadingOnlyTheBeginnings) {
    Photo("a.jpg", "2009:06:27", std::string(300000, 'a'));
    Photo("b.jpg", "2009:06:27", std::string(300000, 'b'));
    Photo("c.jpg", "", std::string(300000, 'c'));
    Run();
    // The platform belongs to the fixture and counts across both runs, so the second run is
    // measured as a difference from these values.
    const int copies = platform_.copyCalls, infos = platform_.fileInfoCalls;
    const std::uint64_t read = platform_.bytesRead;
    host_.done.clear();

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.found, 3u);
    EXPECT_EQ(counts.copied, 0u);
    EXPECT_EQ(counts.present, 3u);
    EXPECT_EQ(platform_.copyCalls, copies);
    // A total over both runs, not a difference: the kept size and time, with the beginnings, are
    // enough to recognise the photos.
    EXPECT_EQ(platform_.sameContentCalls, 0);
    EXPECT_EQ(platform_.fileInfoCalls - infos, 3) << "one look per photo";
    // FF D8, FF E1, the APP1 length and the 2048-byte window: 2 + 2 + 2 + 2048.
    EXPECT_EQ(platform_.bytesRead - read, 3u * 2054u);
    ASSERT_EQ(host_.done.size(), 3u);
    EXPECT_EQ(host_.done[2].outcome, PhotoOutcome::AlreadyPresent);
    EXPECT_EQ(host_.done[2].target, "D:\\YYYY-MM-DD\\c.jpg");
}

// The name search has to pass three kinds of obstacle: a file of equal size, a file of another
// size, and a folder. With the plain name, _1 and _2 taken, the photo becomes IMG_0001_3.JPG.
TEST_F(ScanTest, ADifferentFileUnderTheNameGetsTheFirstFreeNumber) {
    Photo("IMG_0001.JPG", "2009:06:27", "from the card");
    // A photo of another camera, same size; one of a different size; a folder.
    WriteBytes(Dest("2009-06-27/IMG_0001.JPG"), PhotoBytes("2009:06:27", "other camera!"));
    WriteBytes(Dest("2009-06-27/IMG_0001_1.JPG"), PhotoBytes("2009:06:27", "x"));
    fs::create_directories(Dest("2009-06-27/IMG_0001_2.JPG"));
    SetModified(Dest("2009-06-27/IMG_0001.JPG"), 1000000000, 0);
    // Kept from before the run, to prove afterwards that the file holding the plain name was not
    // replaced.
    const Bytes other = ReadBytes(Dest("2009-06-27/IMG_0001.JPG"));

    ScanCounts counts = Run();

    EXPECT_EQ(counts.copied, 1u);
    EXPECT_EQ(host_.done[0].outcome, PhotoOutcome::Copied);
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\IMG_0001_3.JPG");
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/IMG_0001_3.JPG")), ReadBytes(Card("IMG_0001.JPG")));
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/IMG_0001.JPG")), other) << "never overwritten";

    // The next run recognises the photo under its numbered name.
    host_.done.clear();
    // To find the photo again, the search must go on past the files and the folder that do not
    // match, up to _3. Stopping at the first mismatch would file a further copy at each run.
    counts = Run();
    EXPECT_EQ(counts.present, 1u);
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\IMG_0001_3.JPG");
    // The three files are the plain name, _1 and _3; the folder _2 is not counted.
    EXPECT_EQ(DestFiles().size(), 3u);
}

// A file with the same name and size is the photo only if its content agrees as well. Equal or
// nearly equal times settle it without a full read; times 10 s apart cost one SameContent call. A
// different beginning or end rules the file out before any full read, even when the times are
// apart.
TEST_F(ScanTest, SameNameSizeAndTimeIsNotEnoughForTheSamePhoto) {
    struct Case {
        const char* what;
        std::string there;     // payload of the file already at the destination
        std::int64_t apartNs;  // its time minus the photo's
        bool present;
        int wholeReads;  // SameContent calls
    };
    const std::string mine(5000, 'm');
    std::string otherTail = mine;
    // Only the last byte differs, so comparing size and beginning alone would take the two for one
    // photo.
    otherTail.back() = 'o';
    const Case cases[] = {
        {"another photo, same size and time", std::string(5000, 'o'), 0, false, 0},
        {"the same photo, time kept", mine, 0, true, 0},
        {"the same beginning and time, other end (two cameras of one model)", otherTail, 0, false, 0},
        {"the same photo on FAT, time rounded to 2 s", mine, -1'500'000'000, true, 0},
        {"the same beginning, time 10 s apart: read whole", mine, 10'000'000'000, true, 1},
        {"the same beginning, other end, time apart", otherTail, 10'000'000'000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are cleared for each row, otherwise an IMG_0001_1.JPG from an earlier row
        // could be recognised as the photo.
        fs::remove_all(root_ + "/dest");
        fs::remove_all(root_ + "/card");
        Photo("IMG_0001.JPG", "2009:06:27", mine);
        WriteBytes(Dest("2009-06-27/IMG_0001.JPG"), PhotoBytes("2009:06:27", c.there));
        const struct stat card = StatOf(Card("IMG_0001.JPG"));
        // Worked out in nanoseconds so that a negative offset borrows from the seconds correctly:
        // 100.2 s minus 1.5 s gives 98,700,000,000, which splits into 98 s and 700,000,000 ns
        // below. Seconds since 1970 times 10^9 need 64 bits.
        const std::int64_t ns =
            static_cast<std::int64_t>(card.st_mtim.tv_sec) * 1000000000 + card.st_mtim.tv_nsec + c.apartNs;
        SetModified(Dest("2009-06-27/IMG_0001.JPG"), ns / 1000000000, ns % 1000000000);
        const int before = platform_.sameContentCalls;
        host_.done.clear();

        const ScanCounts counts = Run();

        EXPECT_EQ(counts.present, c.present ? 1u : 0u);
        EXPECT_EQ(counts.copied, c.present ? 0u : 1u);
        EXPECT_EQ(platform_.sameContentCalls - before, c.wholeReads);
        if (!c.present) EXPECT_EQ(ReadBytes(Dest("2009-06-27/IMG_0001_1.JPG")), ReadBytes(Card("IMG_0001.JPG")));
    }
}

// Equal bytes under a time far from the card's take one full comparison, and then the photo counts
// as present. The file found there keeps its write permission, as only copies made by the run
// become read-only.
TEST_F(ScanTest, TheSamePhotoWithAnotherTimeIsPresent) {
    Photo("a.jpg", "2009:06:27");
    WriteBytes(Dest("2009-06-27/a.jpg"), ReadBytes(Card("a.jpg")));
    SetModified(Dest("2009-06-27/a.jpg"), 1000000000, 0);

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.present, 1u);
    EXPECT_EQ(platform_.sameContentCalls, 1);
    EXPECT_NE(StatOf(Dest("2009-06-27/a.jpg")).st_mode & 0200, 0u) << "an existing file is left unchanged";
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg"));
}

TEST_F(ScanTest, AFailedCopyIsReportedAndNotCountedAsCopiedOrPresent) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:27");
    Photo("c.jpg", "2009:06:27");
    // Fails the middle photo, so the test also shows that the run goes on to c.jpg after an error.
    platform_.failNames = {"b.jpg"};

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.found, 3u);
    EXPECT_EQ(counts.copied, 2u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.present, 0u);
    EXPECT_EQ(host_.shownCopied, 2u);
    ASSERT_EQ(host_.failures.size(), 1u);
    EXPECT_EQ(host_.failures[0].source, "S:\\b.jpg");
    // The report carries the name the copy would have had, though nothing exists there.
    EXPECT_EQ(host_.failures[0].target, "D:\\2009-06-27\\b.jpg");
    EXPECT_EQ(host_.failures[0].error, "No space left on device");
    EXPECT_THAT(host_.Reported(PhotoOutcome::CopyFailed), ElementsAre("b.jpg"));
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg", "2009-06-27/c.jpg"));
}

TEST_F(ScanTest, ADestinationThatTakesNothingMoreEndsTheRunWithoutAskingPerPhoto) {
    struct Case {
        const char* name;
        bool fileInTheWay;  // DestPath runs through a file: found before the first photo
        bool fullAfterFirst;
        std::uint32_t found, copied, failed;
        int fault;
    };
    const Case cases[] = {
        {"a file where a folder must go", true, false, 0, 0, 0, ENOTDIR},
        {"full after the first photo", false, true, 2, 1, 1, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ + "/dest");
        fs::create_directories(root_ + "/dest");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Photo(name, "2009:06:27");
        host_ = TestHost{};
        platform_.flushError = 0;
        if (c.fileInTheWay) {
            WriteFile(Dest("Fotos"), "not a folder");
            host_.destPath = "Fotos\\Urlaub\\";
        }
        host_.afterPhoto = [&] {
            if (c.fullAfterFirst && host_.photoRounds == 1) platform_.flushError = ENOSPC;
        };
        PhotoScanner scanner(platform_, host_, reader_, host_.Setup(), BatchLimits{1, 1u << 30, std::chrono::hours(1)});
        scanner.ScanFolder("S:\\");
        EXPECT_EQ(scanner.DestinationFault(), c.fault);
        EXPECT_EQ(scanner.Counts().found, c.found);
        EXPECT_EQ(scanner.Counts().copied, c.copied);
        EXPECT_EQ(scanner.Counts().failed, c.failed);
        EXPECT_TRUE(host_.failures.empty()) << "one message for the cause, none for each photo";
        EXPECT_FALSE(scanner.SourceGone());
    }
}

// A day folder that is a link into the card takes nothing, whether the
// photo's own file shows through it (which must not count as present) or
// another folder of the card does (which must not receive the copy); the
// run goes on with the next day. Nothing of the card is touched, not even
// a stale temporary of ours found there.
TEST_F(ScanTest, ADayFolderThatIsALinkIntoTheCardTakesNothing) {
    for (const char* linkedTo : {"DCIM/100CANON", "DCIM/101EMPTY"}) {
        SCOPED_TRACE(linkedTo);
        fs::remove_all(root_ + "/card");
        fs::remove_all(root_ + "/dest");
        host_ = TestHost{};
        Photo("DCIM/100CANON/IMG_0001.JPG", "2009:06:27");
        Photo("DCIM/100CANON/IMG_0002.JPG", "2009:06:28");
        WriteFile(Card(std::string(linkedTo) + "/.tagablage-0-0" + DurableCopy::kTemporarySuffix), "stale");
        fs::create_directories(root_ + "/dest");
        fs::create_directory_symlink(Card(linkedTo), Dest("2009-06-27"));
        const std::vector<std::string> card = ListTree(root_ + "/card");

        const ScanCounts counts = Run("S:\\DCIM\\");

        EXPECT_EQ(counts.found, 2u);
        EXPECT_EQ(counts.present, 0u) << "the card's own file counted as its copy";
        EXPECT_EQ(counts.copied, 1u);
        EXPECT_EQ(counts.failed, 1u);
        ASSERT_EQ(host_.failures.size(), 1u);
        EXPECT_EQ(host_.failures[0].errorCode, ELOOP);
        EXPECT_EQ(host_.failures[0].error, RefusedFolderText(ELOOP));
        EXPECT_EQ(ListTree(root_ + "/card"), card) << "written or removed on the card";
        EXPECT_TRUE(fs::exists(Dest("2009-06-28/IMG_0002.JPG")));
    }
}

// A second hard link of the photo in its day folder is the card's file, not
// a copy of it: the photo is copied beside it.
TEST_F(ScanTest, AHardLinkOfThePhotoIsNoCopyOfIt) {
    Photo("IMG_0001.JPG", "2009:06:27");
    fs::create_directories(Dest("2009-06-27"));
    fs::create_hard_link(Card("IMG_0001.JPG"), Dest("2009-06-27/IMG_0001.JPG"));

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.present, 0u);
    EXPECT_EQ(counts.copied, 1u);
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\IMG_0001_1.JPG");
    EXPECT_EQ(fs::hard_link_count(Dest("2009-06-27/IMG_0001_1.JPG")), 1u);
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/IMG_0001_1.JPG")), ReadBytes(Card("IMG_0001.JPG")));
}

// The destination folder the user chose may be a link (a "Bilder" that
// points to a data disk), with folders still to be made below it: only
// what lies below the destination must not be a link.
TEST_F(ScanTest, ADestinationThatIsALinkIsFollowed) {
    Photo("IMG_0001.JPG", "2009:06:27");
    fs::create_directories(root_ + "/data/Bilder");
    fs::create_directory_symlink(root_ + "/data/Bilder", Dest("Bilder"));
    host_.destPath = "Bilder\\Urlaub\\";

    EXPECT_EQ(Run().copied, 1u);
    EXPECT_EQ(ReadBytes(root_ + "/data/Bilder/Urlaub/2009-06-27/IMG_0001.JPG"), ReadBytes(Card("IMG_0001.JPG")));
    EXPECT_EQ(Run().present, 1u);
}

TEST_F(ScanTest, TheHostCanStopTheRunAfterAFailedCopy) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:27");
    Photo("sub/c.jpg", "2009:06:27");
    platform_.failNames = {"a.jpg"};
    host_.stopOnFailure = true;

    PhotoScanner scanner(platform_, host_, reader_, host_.Setup());
    scanner.ScanFolder("S:\\");

    EXPECT_TRUE(scanner.StoppedAfterFailure());
    EXPECT_EQ(scanner.Counts().found, 1u);
    EXPECT_EQ(scanner.Counts().failed, 1u);
    EXPECT_THAT(DestFiles(), IsEmpty());
}

TEST_F(ScanTest, APhotoThatCannotBeReadFailsWithTheSystemsReason) {
    // A FIFO is never opened: it would block the run.
    ASSERT_EQ(::mkfifo(Card("pipe.jpg").c_str(), 0644), 0);
    const ScanCounts counts = Run();
    // The name alone makes the pipe a photo, so it counts as found and then as failed. With no
    // date to read, its target lies in the undated folder.
    EXPECT_EQ(counts.found, 1u);
    EXPECT_EQ(counts.failed, 1u);
    ASSERT_EQ(host_.failures.size(), 1u);
    EXPECT_EQ(host_.failures[0].target, "D:\\YYYY-MM-DD\\pipe.jpg");
    EXPECT_FALSE(host_.failures[0].error.empty());
    EXPECT_THAT(DestFiles(), IsEmpty());
}

// Photos are handled in name order, so done holds clash, new and same in that order. The free name
// clash_1.jpg is worked out as in a real run, and WouldCopy adds to the copied count.
TEST_F(ScanTest, DryRunDecidesEveryOutcomeAndTouchesNothing) {
    Photo("new.jpg", "2009:06:27");
    Photo("clash.jpg", "2009:06:27");
    Photo("same.jpg", "2009:06:27");
    WriteBytes(Dest("2009-06-27/clash.jpg"), PhotoBytes("2009:06:27", "another photo"));
    WriteBytes(Dest("2009-06-27/same.jpg"), ReadBytes(Card("same.jpg")));
    const std::vector<std::string> before = DestFiles();
    host_.dryRun = true;

    const ScanCounts counts = Run();

    ASSERT_EQ(host_.done.size(), 3u);
    EXPECT_EQ(host_.done[0].outcome, PhotoOutcome::WouldCopy);
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\clash_1.jpg");
    EXPECT_EQ(host_.done[1].outcome, PhotoOutcome::WouldCopy);
    EXPECT_EQ(host_.done[1].target, "D:\\2009-06-27\\new.jpg");
    EXPECT_EQ(host_.done[2].outcome, PhotoOutcome::AlreadyPresent);
    EXPECT_EQ(counts.copied, 2u);
    EXPECT_EQ(counts.present, 1u);
    // Beyond making no copies, a dry run must not tidy old temporaries away, since that would
    // change the destination.
    EXPECT_EQ(platform_.copyCalls, 0);
    EXPECT_THAT(platform_.tidied, IsEmpty());
    EXPECT_EQ(DestFiles(), before);
    EXPECT_NE(StatOf(Dest("2009-06-27/same.jpg")).st_mode & 0200, 0u);
}

// The photos visit the 27th, the 28th and the 27th again. One tidy for each folder therefore needs
// a memory of all folders done, not just of the last one.
TEST_F(ScanTest, LeftoversOfInterruptedCopiesAreTidiedOncePerDayFolder) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:28");
    Photo("c.jpg", "2009:06:27");
    // A leftover is known by its suffix, not by its leading dot: .notes starts with a dot as well
    // and has to survive.
    const std::string stale = std::string("2009-06-27/.x.jpg") + DurableCopy::kTemporarySuffix;
    WriteBytes(Dest(stale), {'p'});
    WriteBytes(Dest("2009-06-27/.notes"), {'n'});

    Run();

    EXPECT_THAT(platform_.tidied, ElementsAre("D:\\2009-06-27\\", "D:\\2009-06-28\\"));
    EXPECT_FALSE(fs::exists(Dest(stale)));
    EXPECT_TRUE(fs::exists(Dest("2009-06-27/.notes")));
}

// Twelve folders of 40 letters and a slash make 492 characters, and the file name adds 244, well
// past the 260 of the classic Windows path limit. The name alone stays under the 255 bytes Linux
// file systems allow.
TEST_F(ScanTest, LongPathsAndNamesThatAreNotUtf8) {
    std::string deep;
    for (int i = 0; i < 12; ++i) deep += std::string(40, static_cast<char>('a' + i)) + "/";
    const std::string longName = std::string(240, 'n') + ".JPG";
    // The byte E4 followed by "u" is not valid UTF-8, so the name can only arrive unchanged if it
    // is carried as plain bytes.
    const std::string latin1 = "B\xE4ume.jpg";  // "Bäume" in Windows-1252
    Photo(deep + longName, "2009:06:27");
    Photo(latin1, "2009:06:27");

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.copied, 2u);
    EXPECT_TRUE(fs::exists(Dest("2009-06-27/" + longName)));
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/" + latin1)), ReadBytes(Card(latin1)));
}

TEST_F(ScanTest, CountersGoOnPast65535) {
    Photo("a.jpg", "2009:06:27");
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup());
    scanner.Counts().found = 65535;
    scanner.Counts().copied = 65535;
    scanner.ProcessPhoto("S:\\", "a.jpg");
    EXPECT_EQ(scanner.Counts().copied, 65535u) << "not published yet";
    scanner.PublishCopies();
    EXPECT_EQ(scanner.Counts().found, 65536u);
    EXPECT_EQ(scanner.Counts().copied, 65536u);
    EXPECT_EQ(host_.shownFound, 65536u);
    EXPECT_EQ(host_.shownCopied, 65536u);
}

// Everything the host hears of, it hears only of what is there: a photo
// reported as copied has its name, read-only, and the copied count never
// runs ahead of the photos at the destination.
TEST_F(ScanTest, CopiesCountOnlyOnceTheirBatchIsPublished) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) Photo(name, "2009:06:27");
    std::vector<std::uint32_t> shownAfterEachPhoto;
    host_.afterPhoto = [&] {
        shownAfterEachPhoto.push_back(host_.shownCopied);
        EXPECT_EQ(DestFiles().size(), host_.shownCopied) << "no other file, no name before its batch is published";
        for (const PhotoReport& r : host_.done) {
            const std::string file = Dest("2009-06-27/" + r.target.Name());
            EXPECT_EQ(StatOf(file).st_mode & 0222, 0u) << file;
        }
    };
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup(), BatchLimits{2, 1u << 30, std::chrono::hours(1)});
    scanner.ScanFolder("S:\\");

    // A batch is read back while the next is copied, and named when that
    // one is full: the count follows a batch behind.
    EXPECT_THAT(shownAfterEachPhoto, ElementsAre(0u, 0u, 0u, 2u, 2u));
    EXPECT_EQ(scanner.Counts().copied, 5u);
    EXPECT_EQ(host_.shownCopied, 5u);
    EXPECT_EQ(platform_.flushes, 3);
    EXPECT_THAT(host_.Reported(PhotoOutcome::Copied), ElementsAre("a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"));
}

TEST_F(ScanTest, ANameAnEarlierBatchTookDoesNotHurryTheBatchBeingFilled) {
    // Two folders of one camera whose counter started again: the second
    // IMG_0001 meets a name that is already filed, not one still waiting,
    // so the batch before it is proved and named in its own time.
    for (const char* name : {"100/a.jpg", "100/b.jpg", "100/c.jpg", "100/d.jpg", "101/a.jpg"})
        Photo(name, "2009:06:27");
    std::vector<std::uint32_t> shownAfterEachPhoto;
    host_.afterPhoto = [&] { shownAfterEachPhoto.push_back(host_.shownCopied); };
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup(), BatchLimits{2, 1u << 30, std::chrono::hours(1)});
    scanner.ScanFolder("S:\\");

    EXPECT_THAT(shownAfterEachPhoto, ElementsAre(0u, 0u, 0u, 2u, 2u));
    EXPECT_EQ(scanner.Counts().copied, 5u);
    EXPECT_TRUE(fs::exists(Dest("2009-06-27/a_1.jpg")));
}

TEST_F(ScanTest, BytesLimitTheBatchToo) {
    Photo("a.jpg", "2009:06:27", std::string(300000, 'a'));
    Photo("b.jpg", "2009:06:27", std::string(10, 'b'));
    Photo("c.jpg", "2009:06:27", std::string(10, 'c'));
    std::vector<std::uint32_t> shownAfterEachPhoto;
    host_.afterPhoto = [&] { shownAfterEachPhoto.push_back(host_.shownCopied); };
    // Unproved, a batch is named as soon as it is full.
    platform_.SetVerifyCopies(false);
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup(), BatchLimits{64, 200000, std::chrono::hours(1)});
    scanner.ScanFolder("S:\\");
    EXPECT_THAT(shownAfterEachPhoto, ElementsAre(1u, 1u, 1u));
    EXPECT_EQ(scanner.Counts().copied, 3u);
}

TEST_F(ScanTest, CopiesWaitingAreNamedBeforeALongCopyStarts) {
    // Copying a large photo from a slow card takes long: the small ones
    // before it do not wait for it, unnamed, however young their batch.
    Photo("a.jpg", "2009:06:27", std::string(10, 'a'));
    Photo("b.jpg", "2009:06:27", std::string(10, 'b'));
    Photo("c.jpg", "2009:06:27", std::string(300000, 'c'));
    std::vector<std::uint32_t> shownAfterEachPhoto;
    host_.afterPhoto = [&] { shownAfterEachPhoto.push_back(host_.shownCopied); };
    BatchLimits limits{64, 1u << 30, std::chrono::hours(1)};
    limits.longCopyBytes = 200000;
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup(), limits);
    scanner.ScanFolder("S:\\");
    EXPECT_THAT(shownAfterEachPhoto, ElementsAre(0u, 0u, 2u));
    EXPECT_EQ(scanner.Counts().copied, 3u);
}

TEST_F(ScanTest, ABatchWaitingLongerThanItsAgeIsPublished) {
    // On a slow card the copied count must grow while the run goes on.
    Photo("d.jpg", "2009:06:27");
    Run();  // d.jpg is then present, and counted as it is found
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Photo(name, "2009:06:27");
    const int flushesBefore = platform_.flushes;
    platform_.SetVerifyCopies(false);
    std::vector<std::uint32_t> copied, present;
    host_.afterPhoto = [&] {
        copied.push_back(host_.shownCopied);
        present.push_back(host_.shownPresent);
    };
    PhotoScanner scanner(platform_, host_, reader_, host_.Setup(),
                         BatchLimits{128, 1u << 30, std::chrono::milliseconds(0)});
    scanner.ScanFolder("S:\\");
    EXPECT_THAT(copied, ElementsAre(1u, 2u, 3u, 3u));
    EXPECT_THAT(present, ElementsAre(0u, 0u, 0u, 1u));
    EXPECT_EQ(platform_.flushes - flushesBefore, 3);
}

// The disk reports an error as the batch's data is flushed: a fault of the
// destination, said once, and nothing of the batch gets a name.
TEST_F(ScanTest, AFailedFlushEndsTheRunAndNamesNothingOfItsBatch) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:28");
    Photo("c.jpg", "");
    platform_.flushError = EIO;

    PhotoScanner scanner(platform_, host_, reader_, host_.Setup());
    scanner.ScanFolder("S:\\");

    EXPECT_EQ(scanner.DestinationFault(), EIO);
    EXPECT_EQ(scanner.Counts().found, 3u);
    EXPECT_EQ(scanner.Counts().copied, 0u);
    EXPECT_EQ(scanner.Counts().failed, 3u);
    EXPECT_EQ(host_.shownCopied, 0u);
    EXPECT_THAT(host_.failures, IsEmpty()) << "one message for the cause, none for each photo";
    EXPECT_THAT(host_.Reported(PhotoOutcome::CopyFailed), ElementsAre("a.jpg", "b.jpg", "c.jpg"));
    EXPECT_THAT(DestFiles(), IsEmpty()) << "no name and no temporary";

    platform_.flushError = 0;
    const ScanCounts counts = Run();
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(DestFiles().size(), 3u);
}

// Someone else files a file under a photo's name while its copy waits: the
// copy takes the next free name, or is given up when that file is the photo.
TEST_F(ScanTest, ANameTakenBeforePublishingIsNeverReplaced) {
    Photo("a.jpg", "2009:06:27");
    Photo("b.jpg", "2009:06:27");
    const Bytes intruder = PhotoBytes("2009:06:27", "another camera");
    // Runs after the photos were given their target names and before the copies receive them, the
    // moment in which another program could take a name. a.jpg is taken by a different photo,
    // b.jpg by the same one.
    platform_.atFlush = [&] {
        WriteBytes(Dest("2009-06-27/a.jpg"), intruder);
        WriteBytes(Dest("2009-06-27/b.jpg"), ReadBytes(Card("b.jpg")));
    };

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.copied, 1u);
    EXPECT_EQ(counts.present, 1u);
    EXPECT_EQ(counts.failed, 0u);
    ASSERT_EQ(host_.done.size(), 2u);
    EXPECT_EQ(host_.done[0].outcome, PhotoOutcome::Copied);
    // The name is looked for again at publishing: a.jpg no longer fits, so the copy moves on to
    // the next free number.
    EXPECT_EQ(host_.done[0].target, "D:\\2009-06-27\\a_1.jpg");
    // The file that appeared is the photo itself, so the waiting copy is dropped and counted as
    // present, not as copied or failed. No b_1.jpg may appear.
    EXPECT_EQ(host_.done[1].outcome, PhotoOutcome::AlreadyPresent);
    EXPECT_EQ(host_.done[1].target, "D:\\2009-06-27\\b.jpg");
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/a.jpg")), intruder);
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/a_1.jpg")), ReadBytes(Card("a.jpg")));
    EXPECT_EQ(StatOf(Dest("2009-06-27/a_1.jpg")).st_mode & 0222, 0u);
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg", "2009-06-27/a_1.jpg", "2009-06-27/b.jpg"));
}

// Two card folders with photos of one name and day in the same batch: the
// second sees the first as taken, and as present when it is the same photo.
TEST_F(ScanTest, APendingCopyCountsForTheNextPhotoOfItsName) {
    // Same name and day but different pictures, so the second needs a number even while the first
    // is still waiting and has no file under its final name.
    Photo("100/IMG_0001.JPG", "2009:06:27", "first camera");
    Photo("101/IMG_0001.JPG", "2009:06:27", "second camera");
    Photo("100/IMG_0002.JPG", "2009:06:27");
    fs::create_directories(Card("101"));
    fs::copy_file(Card("100/IMG_0002.JPG"), Card("101/IMG_0002.JPG"));
    // A file copied with copy_file gets a new time. Both are set alike so that size and time
    // identify the pair and no full comparison is needed.
    SetModified(Card("100/IMG_0002.JPG"), 1246097472, 0);
    SetModified(Card("101/IMG_0002.JPG"), 1246097472, 0);

    const ScanCounts counts = Run();

    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.present, 1u);
    EXPECT_EQ(platform_.sameContentCalls, 0) << "the same photo by size and time";
    EXPECT_THAT(DestFiles(),
                ElementsAre("2009-06-27/IMG_0001.JPG", "2009-06-27/IMG_0001_1.JPG", "2009-06-27/IMG_0002.JPG"));
    EXPECT_EQ(ReadBytes(Dest("2009-06-27/IMG_0001_1.JPG")), ReadBytes(Card("101/IMG_0001.JPG")));
    // A copy is reported when its batch is published, a photo already
    // present at once: here the present one comes before the renamed one.
    ASSERT_EQ(host_.done.size(), 4u);
    // The two copies from folder 100 take the first two places, so the present photo stands third,
    // ahead of the copy from folder 101 that was handled before it.
    EXPECT_EQ(host_.done[2].source, "S:\\101\\IMG_0002.JPG");
    EXPECT_EQ(host_.done[2].outcome, PhotoOutcome::AlreadyPresent);
    EXPECT_EQ(host_.done[3].target, "D:\\2009-06-27\\IMG_0001_1.JPG");
}

// Cancelling ends the run after the current photo but still names the copies already made: two
// found, two copied. The abort flag in PhotoScanCardTest.cpp is the contrast, where waiting copies
// are dropped and counted as failed.
TEST_F(ScanTest, ACancelledRunPublishesItsBatchBeforeItReturns) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Photo(name, "2009:06:27");
    // Starts as true so that the check below also fails if the callback does not reach its second
    // round.
    bool namedWhenCancelled = true;
    host_.afterPhoto = [&] {
        if (host_.photoRounds != 2) return;
        // Looked up before cancelling, to prove that the names appear because of the cancel and
        // were not there already.
        namedWhenCancelled = !DestFiles().empty();
        host_.cancel = true;
    };

    const ScanCounts counts = Run();

    EXPECT_FALSE(namedWhenCancelled) << "the copies were meant to wait for their batch";
    EXPECT_EQ(counts.found, 2u);
    EXPECT_EQ(counts.copied, 2u);
    EXPECT_EQ(host_.shownCopied, 2u);
    EXPECT_THAT(host_.Reported(PhotoOutcome::Copied), ElementsAre("a.jpg", "b.jpg"));
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/a.jpg", "2009-06-27/b.jpg"));
}

}  // namespace
}  // namespace tagablage::test
