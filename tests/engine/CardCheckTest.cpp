// The card check: a photo counts as safe only when a file of its name in
// its day folder holds exactly its bytes. Each case files a card with a
// real run first, then changes the destination the way the case needs.
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/CardCheck.h"
#include "platform/ErrorText.h"
#include "tests/engine/ScanFixture.h"
#include "tests/platform/Permissions.h"
#include "tests/support/Samples.h"

namespace tagablage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CheckRecorder : public CheckHost {
public:
    RunSetup Setup() const { return RunSetup{filter, DrivePlace("D:\\" + destPath)}; }
    bool CancelRequested() const override { return false; }
    void PhotoChecked(const CheckReport& report) override { reports.push_back(report); }
    void LeftOut(const LeftOutReport& report) override { leftOut.push_back(report); }

    // "outcome source -> target" of every photo not safe, in walk order.
    std::vector<std::string> Problems() const {
        std::vector<std::string> lines;
        for (const CheckReport& r : reports) {
            const char* what = nullptr;
            switch (r.outcome) {
            case CheckOutcome::Missing: what = "missing "; break;
            case CheckOutcome::Different: what = "different "; break;
            case CheckOutcome::Unreadable: what = "unreadable "; break;
            default: continue;
            }
            lines.push_back(what + r.source.Text() + " -> " + r.target.Text());
        }
        return lines;
    }

    DateFilter filter;
    std::string destPath;
    std::vector<CheckReport> reports;
    std::vector<LeftOutReport> leftOut;
};

// Counts the bytes read from the card and from the destination apart: the
// card is read on the caller's thread, the destination on the check's own.
class SplitCountingPlatform : public DriveMappedPlatform {
public:
    using DriveMappedPlatform::DriveMappedPlatform;
    std::unique_ptr<ByteSource> OpenForReading(const DrivePlace& path) override {
        std::unique_ptr<ByteSource> file = DriveMappedPlatform::OpenForReading(path);
        if (!file) return nullptr;
        return std::make_unique<CountingSource>(std::move(file), path.Letter() == 'S' ? cardBytes : destBytes);
    }
    std::uint64_t cardBytes = 0, destBytes = 0;
};

class CardCheckTest : public ScanTest {
protected:
    CardCheckTest()
        : checkPlatform_({DriveEntry{'D', root_ + "/dest", DriveKind::Fixed, "dest (D:)", DriveIcon::HardDisk},
                          DriveEntry{'S', root_ + "/card", DriveKind::Removable, "CARD (S:)", DriveIcon::SdCard}}) {}

    CardCheck& Check(const std::string& folder = "S:\\") {
        checkPlatform_.cardBytes = checkPlatform_.destBytes = 0;
        check_ = std::make_unique<CardCheck>(checkPlatform_, checkHost_, reader_, checkHost_.Setup());
        check_->CheckFolder(folder);
        return *check_;
    }
    // A card of three photos on two days, filed by a run.
    void FiledCard() {
        Photo("100CANON/IMG_0001.JPG", "2024:05:01", std::string(300000, 'a'));
        Photo("100CANON/IMG_0002.JPG", "2024:05:01", std::string(300000, 'b'));
        Photo("101CANON/IMG_0003.JPG", "2024:05:02", "c");
        ASSERT_EQ(Run().copied, 3u);
    }
    // Changes one byte in the middle: same size, same first bytes, same time.
    static void AlterMiddle(const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        ::chmod(path.c_str(), 0600);
        Bytes bytes = ReadBytes(path);
        bytes[bytes.size() / 2] ^= 0x01;
        WriteBytes(path, bytes);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        ::chmod(path.c_str(), 0444);
    }

    SplitCountingPlatform checkPlatform_;
    CheckRecorder checkHost_;
    std::unique_ptr<CardCheck> check_;
};

TEST_F(CardCheckTest, EveryFiledPhotoIsSafeAndNothingIsWritten) {
    FiledCard();
    const std::vector<std::string> before = ListTree(root_);
    const CardCheck& check = Check();
    EXPECT_TRUE(check.AllSafe());
    EXPECT_EQ(check.Counts().photos, 3u);
    EXPECT_EQ(check.Counts().safe, 3u);
    EXPECT_THAT(checkHost_.Problems(), IsEmpty());
    EXPECT_EQ(checkHost_.reports[2].target, "D:\\2024-05-02\\IMG_0003.JPG");
    EXPECT_EQ(ListTree(root_), before);
}

TEST_F(CardCheckTest, FindsWhatThePresentRuleCannot) {
    FiledCard();
    // A run would still take this one as present: same size, start and time.
    AlterMiddle(Dest("2024-05-01/IMG_0002.JPG"));
    EXPECT_EQ(Run().present, 3u) << "the run's rule takes the altered copy as present";
    fs::remove(Dest("2024-05-02/IMG_0003.JPG"));

    const CardCheck& check = Check();
    EXPECT_FALSE(check.AllSafe());
    EXPECT_EQ(check.Counts().safe, 1u);
    EXPECT_EQ(check.Counts().different, 1u);
    EXPECT_EQ(check.Counts().missing, 1u);
    EXPECT_THAT(checkHost_.Problems(),
                ElementsAre("different S:\\100CANON\\IMG_0002.JPG -> D:\\2024-05-01\\IMG_0002.JPG",
                            "missing S:\\101CANON\\IMG_0003.JPG -> D:\\2024-05-02\\IMG_0003.JPG"));
}

TEST_F(CardCheckTest, ACopyUnderANumberedNameCounts) {
    // Another camera's IMG_0001.JPG was there first: the run filed ours as _1.
    WriteFile(Dest("2024-05-01/IMG_0001.JPG"), "another camera's photo");
    FiledCard();
    ASSERT_TRUE(fs::exists(Dest("2024-05-01/IMG_0001_1.JPG")));
    EXPECT_TRUE(Check().AllSafe());
    EXPECT_EQ(checkHost_.reports[0].target, "D:\\2024-05-01\\IMG_0001_1.JPG");
}

TEST_F(CardCheckTest, NumberedNamesBeyondAGapAndOfOtherCaseCount) {
    FiledCard();
    // The user tidied up: the copy is now _2 with nothing at the names before,
    // and another is in lower case.
    fs::rename(Dest("2024-05-01/IMG_0001.JPG"), Dest("2024-05-01/IMG_0001_2.JPG"));
    fs::rename(Dest("2024-05-02/IMG_0003.JPG"), Dest("2024-05-02/img_0003.jpg"));
    // Names that only look numbered are no copy of IMG_0002.
    fs::rename(Dest("2024-05-01/IMG_0002.JPG"), Dest("2024-05-01/IMG_0002_01.JPG"));
    fs::copy_file(Dest("2024-05-01/IMG_0002_01.JPG"), Dest("2024-05-01/IMG_0002_x.JPG"));

    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().safe, 2u);
    EXPECT_THAT(checkHost_.Problems(),
                ElementsAre("missing S:\\100CANON\\IMG_0002.JPG -> D:\\2024-05-01\\IMG_0002.JPG"));
}

TEST_F(CardCheckTest, ReadsTheCardPhotoOnceHoweverManyCopiesItHas) {
    const std::string payload(1 << 21, 'p');  // more than one read of the check
    Photo("IMG_0001.JPG", "2024:05:01", payload);
    ASSERT_EQ(Run().copied, 1u);
    // Two more files of its size: one altered, one the very photo again.
    fs::copy_file(Dest("2024-05-01/IMG_0001.JPG"), Dest("2024-05-01/IMG_0001_1.JPG"));
    AlterMiddle(Dest("2024-05-01/IMG_0001.JPG"));
    fs::copy_file(Dest("2024-05-01/IMG_0001_1.JPG"), Dest("2024-05-01/IMG_0001_2.JPG"));
    const std::uint64_t size = fs::file_size(Card("IMG_0001.JPG"));

    const CardCheck& check = Check();
    EXPECT_TRUE(check.AllSafe());
    EXPECT_EQ(checkHost_.reports[0].target, "D:\\2024-05-01\\IMG_0001_1.JPG");
    EXPECT_EQ(checkPlatform_.cardBytes, size) << "the card photo is read once";
    EXPECT_EQ(checkPlatform_.destBytes, 3 * size) << "each copy once";
}

TEST_F(CardCheckTest, ASizeAloneNeedsNoReading) {
    FiledCard();
    ::chmod(Dest("2024-05-02/IMG_0003.JPG").c_str(), 0600);
    WriteFile(Dest("2024-05-02/IMG_0003.JPG"), "cut short");
    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().different, 1u);
    EXPECT_EQ(checkPlatform_.destBytes, 2 * fs::file_size(Card("100CANON/IMG_0001.JPG")));
}

// The card's own photo reached from the destination holds its bytes, and
// is gone with them when the card is formatted: never its safe copy.
TEST_F(CardCheckTest, TheCardsOwnFileIsNeverTheSafeCopy) {
    struct Case {
        const char* what;
        std::function<void()> change;  // done to the filed card's destination
        std::vector<std::string> problems;
        std::string error;  // of the photo IMG_0003
    };
    const std::string own = "different S:\\101CANON\\IMG_0003.JPG -> D:\\2024-05-02\\IMG_0003.JPG";
    const Case cases[] = {
        {"a hard link of the photo in place of its copy",
         [&] {
             fs::remove(Dest("2024-05-02/IMG_0003.JPG"));
             fs::create_hard_link(Card("101CANON/IMG_0003.JPG"), Dest("2024-05-02/IMG_0003.JPG"));
         },
         {own},
         kCardsOwnFileText},
        {"a hard link beside a true copy",
         [&] {
             fs::rename(Dest("2024-05-02/IMG_0003.JPG"), Dest("2024-05-02/IMG_0003_1.JPG"));
             fs::create_hard_link(Card("101CANON/IMG_0003.JPG"), Dest("2024-05-02/IMG_0003.JPG"));
         },
         {},
         ""},
        {"the day folder a link to the photo's card folder",
         [&] {
             fs::remove_all(Dest("2024-05-02"));
             fs::create_directory_symlink(Card("101CANON"), Dest("2024-05-02"));
         },
         {"unreadable S:\\101CANON\\IMG_0003.JPG -> D:\\2024-05-02\\"},
         RefusedFolderText(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ + "/card");
        fs::remove_all(root_ + "/dest");
        fs::create_directories(root_ + "/dest");
        FiledCard();
        c.change();
        checkHost_.reports.clear();
        const CardCheck& check = Check();
        EXPECT_EQ(check.AllSafe(), c.problems.empty());
        EXPECT_EQ(check.Counts().safe, 3u - c.problems.size());
        EXPECT_EQ(checkHost_.Problems(), c.problems);
        ASSERT_EQ(checkHost_.reports.size(), 3u);
        EXPECT_EQ(checkHost_.reports[2].error, c.error);
    }
}

TEST_F(CardCheckTest, TheDateFilterAndDestinationFolderAreThoseOfARun) {
    host_.destPath = checkHost_.destPath = "Fotos\\";
    FiledCard();
    checkHost_.filter.SetFrom(CaptureDay::Parse("2024-05-02"));
    fs::remove(Dest("Fotos/2024-05-01/IMG_0001.JPG"));  // outside the filter: not asked about
    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().photos, 1u);
    EXPECT_EQ(check.Counts().safe, 1u);
    ASSERT_EQ(checkHost_.reports.size(), 3u);
    EXPECT_EQ(checkHost_.reports[0].outcome, CheckOutcome::FilteredOut);
    // Not looked at is not proven: the card is not declared safe.
    EXPECT_EQ(check.Counts().outsidePeriod, 2u);
    EXPECT_EQ(check.Verdict(), CardVerdict::PhotosNotSafe);
}

TEST_F(CardCheckTest, WhatTheWalkLeavesOutKeepsTheCardFromBeingSafe) {
    FiledCard();
    fs::create_directory_symlink(Card("100CANON"), Card("LINKED"));
    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().safe, 3u);
    EXPECT_EQ(check.Counts().leftOut, 1u);
    ASSERT_EQ(checkHost_.leftOut.size(), 1u);
    EXPECT_EQ(checkHost_.leftOut[0].reason, LeftOutReason::Link);
    EXPECT_FALSE(check.AllSafe());
}

TEST_F(CardCheckTest, ADestinationNeverFilledIsMissingEverythingAndStaysUnmade) {
    Photo("IMG_0001.JPG", "2024:05:01");
    fs::remove(root_ + "/dest");
    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().missing, 1u);
    EXPECT_FALSE(check.AllSafe());
    EXPECT_FALSE(fs::exists(root_ + "/dest"));
}

TEST_F(CardCheckTest, ACopyThatCannotBeReadIsNotSafe) {
    FiledCard();
    ::chmod(Dest("2024-05-02/IMG_0003.JPG").c_str(), 0);
    UserPermissions asUser;
    if (!asUser.active()) GTEST_SKIP() << "permissions cannot be made to apply";
    const CardCheck& check = Check();
    EXPECT_EQ(check.Counts().unreadable, 1u);
    EXPECT_THAT(checkHost_.Problems(),
                ElementsAre("unreadable S:\\101CANON\\IMG_0003.JPG -> D:\\2024-05-02\\IMG_0003.JPG"));
    EXPECT_FALSE(checkHost_.reports[2].error.empty());
}

// A camera on a cable: libgphoto2's "Directory Browse" driver serves a
// folder as one, so the card side goes through the camera library.
TEST(CardCheckCameraTest, ChecksACameraLikeACard) {
    TempDir dir;
    const fs::path camera = fs::path(dir.path()) / "camera", dest = fs::path(dir.path()) / "dest";
    fs::create_directories(camera / "DCIM" / "100CANON");
    fs::create_directories(dest);
    fs::copy_file(fs::path(kSamples) / "Canon_40D.jpg", camera / "DCIM" / "100CANON" / "IMG_0001.JPG");
    fs::copy_file(fs::path(kSamples) / "Nikon_D70.jpg", camera / "DCIM" / "100CANON" / "IMG_0002.JPG");
    auto platform = [&] {
        return std::make_unique<DriveMappedPlatform>(std::vector<DriveEntry>{
            DriveEntry{'D', dest.string(), DriveKind::Fixed, "ZIEL (D:)", DriveIcon::HardDisk},
            DriveEntry{'S', "", DriveKind::Camera, "Directory Browse (S:)", DriveIcon::Camera,
                       "disk:" + camera.string(), "Directory Browse"},
        });
    };
    CaptureDateContext reader;
    {
        TestHost host;
        auto files = platform();
        PhotoScanner scanner(*files, host, reader, host.Setup());
        scanner.ScanFolder("S:\\DCIM\\");
        ASSERT_EQ(scanner.Counts().copied, 2u);
        files->ReleaseDevices();
    }
    const fs::path filed = dest / "2008-03-15" / "IMG_0002.JPG";
    ASSERT_TRUE(fs::exists(filed));
    {
        CheckRecorder host;
        auto files = platform();
        CardCheck check(*files, host, reader, host.Setup());
        check.CheckFolder("S:\\DCIM\\");
        EXPECT_TRUE(check.AllSafe());
        EXPECT_EQ(check.Counts().safe, 2u);
        files->ReleaseDevices();
    }
    fs::permissions(filed, fs::perms::owner_write, fs::perm_options::add);
    Bytes bytes = ReadBytes(filed.string());
    bytes[bytes.size() / 2] ^= 0x80;
    WriteBytes(filed.string(), bytes);
    {
        CheckRecorder host;
        auto files = platform();
        CardCheck check(*files, host, reader, host.Setup());
        check.CheckFolder("S:\\DCIM\\");
        EXPECT_FALSE(check.AllSafe());
        EXPECT_THAT(host.Problems(),
                    ElementsAre("different S:\\DCIM\\100CANON\\IMG_0002.JPG -> D:\\2008-03-15\\IMG_0002.JPG"));
        files->ReleaseDevices();
    }
}

}  // namespace
}  // namespace tagablage::test
