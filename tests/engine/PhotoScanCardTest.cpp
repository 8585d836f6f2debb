// What the walk does with a card that is not what it seems: links that lead
// off the card, folders that cannot be read, names that cannot be carried;
// and runs that must agree with each other: a dry run and the real one, a
// run stopped at once.
#include "tests/engine/ScanFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/Permissions.h"

namespace tagablage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the reports in the order they were made, so an ElementsAre on the result checks the order
// of the walk too.
std::vector<std::string> Paths(const std::vector<LeftOutReport>& reports, LeftOutReason reason) {
    std::vector<std::string> paths;
    for (const LeftOutReport& r : reports)
        if (r.reason == reason) paths.push_back(r.path.Text());
    return paths;
}

TEST_F(ScanTest, LinksOnTheCardAreNeverFollowed) {
    // A private file of the user, and a folder of photos elsewhere.
    WriteBytes(root_ + "/private/secret.txt", Bytes{'s', 'e', 'c', 'r', 'e', 't'});
    // The photo carries a valid date, so a walk that followed the folder link would file it as
    // 2009-06-27/IMG_9999.JPG and the check of DestFiles() would fail.
    WriteBytes(root_ + "/elsewhere/IMG_9999.JPG", PhotoBytes("2009:06:27", "not on the card"));
    Photo("DCIM/100CANON/IMG_0001.JPG", "2009:06:27");
    fs::create_symlink(root_ + "/private/secret.txt", Card("DCIM/100CANON/IMG_0002.JPG"));
    fs::create_directory_symlink(root_ + "/elsewhere", Card("DCIM/101LINK"));

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.copied, 1u);
    EXPECT_EQ(counts.leftOut, 2u);
    EXPECT_THAT(Paths(host_.leftOut, LeftOutReason::Link),
                ElementsAre("S:\\DCIM\\100CANON\\IMG_0002.JPG", "S:\\DCIM\\101LINK"));
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/IMG_0001.JPG"));
}

TEST_F(ScanTest, ADcimThatIsALinkIsRefusedAsAWhole) {
    WriteBytes(root_ + "/elsewhere/IMG_9999.JPG", PhotoBytes("2009:06:27", "not on the card"));
    fs::create_directory_symlink(root_ + "/elsewhere", Card("DCIM"));

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.found, 0u);
    ASSERT_EQ(host_.leftOut.size(), 1u);
    EXPECT_EQ(host_.leftOut[0].path, "S:\\DCIM\\");
    EXPECT_EQ(host_.leftOut[0].reason, LeftOutReason::Link);
    EXPECT_THAT(DestFiles(), IsEmpty());
}

TEST_F(ScanTest, AFolderThatCannotBeListedIsReportedAndTheRestCopied) {
    Photo("DCIM/100CANON/IMG_0001.JPG", "2009:06:27");
    Photo("DCIM/101LOCK/IMG_0002.JPG", "2009:06:27");
    Photo("DCIM/102CANON/IMG_0003.JPG", "2009:06:27");
    // Deeper than a path may be: no one can list it, root included.
    std::string deep = Card("DCIM/103DEEP");
    fs::create_directories(deep);
    // The system refuses a path longer than PATH_MAX, so the tree is built by stepping into each
    // new folder and making the next one by its short relative name.
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    std::string deepDrive = "S:\\DCIM\\103DEEP\\";
    // Each round adds 201 characters: a slash and 200 letters, which stay within the usual 255 for
    // one name. With PATH_MAX at 4096 and a start of 60, twenty rounds reach 4080 and the
    // twenty-first ends the loop at 4281.
    while (deep.size() <= PATH_MAX) {
        const std::string part(200, 'd');
        ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
        deep += "/" + part;
        deepDrive += part + "\\";
    }
    ASSERT_EQ(::chdir("/"), 0);
    ::chmod(Card("DCIM/101LOCK").c_str(), 0);
    // Root can list even a folder of mode 0, so 101LOCK is unreadable only if Run() works with an
    // ordinary user's rights.
    UserPermissions user;
    if (!user.active()) GTEST_SKIP() << "permissions cannot be made to apply to this process";

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.copied, 2u);
    // deepDrive names the innermost folder alone: those above it can still be listed and are not
    // reported.
    EXPECT_THAT(Paths(host_.leftOut, LeftOutReason::Unreadable), ElementsAre("S:\\DCIM\\101LOCK\\", deepDrive));
    for (const LeftOutReport& r : host_.leftOut) EXPECT_FALSE(r.error.empty()) << r.path;
    ::chmod(Card("DCIM/101LOCK").c_str(), 0755);
}

TEST_F(ScanTest, NamesThatCannotBeCarriedAreReported) {
    // A backslash is an ordinary character in a Linux name but separates folders in a drive path:
    // S:\DCIM\IMG\0002.JPG would mean 0002.JPG in a folder IMG. The folder a\b is reported once,
    // as a folder, and its photo is not reported separately.
    Photo("DCIM/a\\b/IMG_0001.JPG", "2009:06:27");
    Photo("DCIM/IMG\\0002.JPG", "2009:06:27");
    Photo("DCIM/notes\\1.txt", "");
    Photo("DCIM/IMG_0003.JPG", "2009:06:27");

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.copied, 1u);
    EXPECT_THAT(Paths(host_.leftOut, LeftOutReason::BadName),
                ElementsAre("S:\\DCIM\\IMG\\0002.JPG", "S:\\DCIM\\a\\b\\"));
}

TEST_F(ScanTest, ADryRunCountsWhatTheRealRunCopies) {
    // The same name twice on the card with different photos, and one photo
    // twice under the same name: the real run copies two.
    Photo("DCIM/100CANON/IMG_0001.JPG", "2009:06:27", "first camera");
    // Both payloads are 12 characters long, so the size cannot tell these two photos apart; their
    // content has to.
    Photo("DCIM/101CANON/IMG_0001.JPG", "2009:06:27", "other camera");
    Photo("DCIM/102CANON/IMG_0001.JPG", "2009:06:27", "first camera");
    host_.dryRun = true;
    const ScanCounts dry = Run("S:\\DCIM\\");
    std::vector<std::string> dryTargets;
    for (const PhotoReport& r : host_.done)
        if (r.outcome == PhotoOutcome::WouldCopy) dryTargets.push_back(r.target.Text());
    // Nothing is on the disk, so the _1 in the second target below must come from the run
    // remembering the names it has already planned.
    EXPECT_THAT(DestFiles(), IsEmpty());

    host_.dryRun = false;
    host_.done.clear();
    const ScanCounts real = Run("S:\\DCIM\\");

    EXPECT_EQ(dry.copied, 2u);
    EXPECT_EQ(dry.present, 1u);
    EXPECT_EQ(real.copied, dry.copied);
    EXPECT_EQ(real.present, dry.present);
    EXPECT_THAT(dryTargets, ElementsAre("D:\\2009-06-27\\IMG_0001.JPG", "D:\\2009-06-27\\IMG_0001_1.JPG"));
    EXPECT_THAT(DestFiles(), ElementsAre("2009-06-27/IMG_0001.JPG", "2009-06-27/IMG_0001_1.JPG"));
}

TEST_F(ScanTest, AnAbortedRunLeavesNothingOfItsWaitingCopies) {
    for (int i = 0; i < 5; ++i) Photo("DCIM/IMG_000" + std::to_string(i) + ".JPG", "2009:06:27");
    // Three photos are copied and still wait for their names when the abort comes; the last two
    // are not reached, so found stays at 3.
    host_.afterPhoto = [this] {
        if (host_.photoRounds == 3) host_.abort = true;
    };

    const ScanCounts counts = Run("S:\\DCIM\\");

    EXPECT_EQ(counts.copied, 0u);
    EXPECT_EQ(counts.failed, 3u) << "the copies waiting for their names are dropped";
    EXPECT_EQ(counts.found, 3u);
    std::vector<std::string> all;
    // Lists whatever is not a folder, dotted names included, so a leftover temporary would show;
    // an empty day folder may stay.
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/dest"))
        if (!e.is_directory()) all.push_back(e.path().string());
    EXPECT_THAT(all, IsEmpty()) << "no temporary either";
}

}  // namespace
}  // namespace tagablage::test
