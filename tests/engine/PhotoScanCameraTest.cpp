// The copy run over a camera: libgphoto2's "Directory Browse" driver serves
// a folder as a camera (port "disk:FOLDER"), so the walk, the date reading
// and the copy go through the camera library as with a phone on a cable.
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/CaptureDate.h"
#include "engine/PhotoScan.h"
#include "platform/DriveMappedPlatform.h"
#include "tests/engine/ScanFixture.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"

namespace tagablage::test {
namespace {

// Every file below `root` with its size and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // The value reads size/seconds.mode: what follows the dot is st_mode in decimal, not a
        // fraction of a second. A 10-byte file of mode 0100644 changed at second 1000 gives
        // "10/1000.33188". Folders are entries too, so even a new empty folder shows up as an
        // extra key.
        files[fs::relative(e.path(), root).string()] =
            std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mode);
    }
    return files;
}

// The tests change and read the camera's folder directly through the file system, while the
// scanner sees the same folder as drive S: through the camera driver.
class CameraScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera_ = fs::path(dir_.path()) / "camera";
        dest_ = fs::path(dir_.path()) / "dest";
        fs::create_directories(dest_);
        const char* samples[] = {"Canon_40D.jpg", "Nikon_D70.jpg", "PaintTool_sample.jpg"};
        for (int i = 0; i < 3; ++i) {
            const fs::path photo = camera_ / "DCIM" / "100CANON" / ("IMG_000" + std::to_string(i + 1) + ".JPG");
            fs::create_directories(photo.parent_path());
            fs::copy_file(fs::path(kSamples) / samples[i], photo);
        }
        // The same bytes as IMG_0001.JPG under another name in another folder. It must still be
        // filed as a photo of its own, which is why the tests expect four copies and not three.
        fs::create_directories(camera_ / "DCIM" / "101CANON");
        fs::copy_file(fs::path(kSamples) / "Canon_40D.jpg", camera_ / "DCIM" / "101CANON" / "IMG_0100.JPG");
    }

    // Builds a new platform on the same two folders at each call, so a second run can start with
    // one that has seen nothing of the first. Drive S: gets an empty folder path; its port string,
    // "disk:" plus the folder, is what leads to the photos.
    std::unique_ptr<DriveMappedPlatform> Platform() {
        return std::make_unique<DriveMappedPlatform>(std::vector<DriveEntry>{
            DriveEntry{'D', dest_.string(), DriveKind::Fixed, "ZIEL (D:)", DriveIcon::HardDisk},
            DriveEntry{'S', "", DriveKind::Camera, "Directory Browse (S:)", DriveIcon::Camera,
                       "disk:" + camera_.string(), "Directory Browse"},
        });
    }

    TempDir dir_;
    fs::path camera_, dest_;
    TestHost host_;
    CaptureDateContext reader_;
};

TEST_F(CameraScanTest, FilesEveryPhotoByDayThenFindsThemPresent) {
    const auto before = Snapshot(camera_);
    {
        auto platform = Platform();
        PhotoScanner scanner(*platform, host_, reader_, host_.Setup());
        scanner.ScanFolder("S:\\DCIM\\");
        EXPECT_EQ(scanner.Counts().found, 4u);
        EXPECT_EQ(scanner.Counts().copied, 4u);
        EXPECT_EQ(scanner.Counts().failed, 0u);
        platform->ReleaseDevices();
    }
    // IMG_0003 is the case without a capture date: it goes to a folder literally named YYYY-MM-DD.
    const std::pair<const char*, const char*> filed[] = {
        {"2008-05-30/IMG_0001.JPG", "DCIM/100CANON/IMG_0001.JPG"},
        {"2008-03-15/IMG_0002.JPG", "DCIM/100CANON/IMG_0002.JPG"},
        {"YYYY-MM-DD/IMG_0003.JPG", "DCIM/100CANON/IMG_0003.JPG"},
        {"2008-05-30/IMG_0100.JPG", "DCIM/101CANON/IMG_0100.JPG"},
    };
    for (const auto& [copy, original] : filed) {
        const fs::path target = dest_ / copy;
        ASSERT_TRUE(fs::exists(target)) << copy;
        EXPECT_EQ(ReadFile(target.string()), ReadFile((camera_ / original).string())) << copy;
        struct stat a {
        }, b{};
        ::stat(target.c_str(), &a);
        ::stat((camera_ / original).c_str(), &b);
        // 0222 is the write bit of owner, group and others together: 0444 & 0222 is 0, while 0644
        // & 0222 leaves 0200 and fails.
        EXPECT_EQ(a.st_mode & 0222, 0u) << copy << " is writable";
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << copy << ": the camera's time is not kept";
    }

    // The second run copies nothing: every photo counts as there.
    TestHost again;
    auto platform = Platform();
    PhotoScanner scanner(*platform, again, reader_, again.Setup());
    scanner.ScanFolder("S:\\DCIM\\");
    EXPECT_EQ(scanner.Counts().present, 4u);
    EXPECT_EQ(scanner.Counts().copied, 0u);
    EXPECT_EQ(Snapshot(camera_), before) << "something was written to the camera";
}

TEST_F(CameraScanTest, ACameraTakesNoCopies) {
    const auto before = Snapshot(camera_);
    auto platform = Platform();
    EXPECT_EQ(platform->CheckDestination("S:\\Fotos\\"), EROFS);
    EXPECT_FALSE(platform->FreeSpace("S:\\"));
    // A run from the disk onto the camera ends before its first photo.
    fs::copy_file(fs::path(kSamples) / "Canon_40D.jpg", dest_ / "IMG_0001.JPG");
    // Source and destination swap roles: D: is now walked and the camera is to receive. The host
    // must be changed before Setup() is called below, since the scanner takes its destination from
    // that result.
    host_.destDrive = "S:\\";
    host_.destPath = "Fotos\\";
    PhotoScanner scanner(*platform, host_, reader_, host_.Setup());
    scanner.ScanFolder("D:\\");
    EXPECT_EQ(scanner.DestinationFault(), EROFS);
    EXPECT_EQ(scanner.Counts().copied, 0u);
    // And a copy asked for anyway is refused.
    std::unique_ptr<CopyBatch> batch = platform->StartCopyBatch();
    // This goes past the scanner and its destination check, so the refusal has to come from the
    // platform's own batch.
    EXPECT_FALSE(batch->Add("D:\\IMG_0001.JPG", "S:\\DCIM\\IMG_0001.JPG").ok);
    EXPECT_EQ(Snapshot(camera_), before) << "something was written to the camera";
}

TEST_F(CameraScanTest, ACameraUnpluggedMidRunEndsItLikeAPulledCard) {
    auto platform = Platform();
    PhotoScanner scanner(*platform, host_, reader_, host_.Setup());
    const fs::path away = fs::path(dir_.path()) / "unplugged";
    host_.afterPhoto = [&] {
        // The round number makes the rename happen once, after the first photo; a second one would
        // throw, as camera_ is gone by then. Renaming instead of deleting keeps the photos for the
        // comparison below.
        if (host_.photoRounds == 1) fs::rename(camera_, away);
    };
    scanner.ScanFolder("S:\\DCIM\\");
    EXPECT_TRUE(scanner.SourceGone());
    EXPECT_LT(scanner.Counts().copied, 4u);
    // What was copied is whole; nothing else is in the destination.
    fs::rename(away, camera_);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dest_)) {
        if (!e.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(e.path().filename().string().front() != '.', true) << "a temporary is left: " << e.path();
        bool whole = false;
        // A copy's path does not tell which camera folder it came from, so its bytes are compared
        // with the camera's photos until one matches. A copy cut short would match none.
        for (const auto& c : fs::recursive_directory_iterator(camera_))
            whole = whole || (c.is_regular_file() && ReadFile(c.path().string()) == ReadFile(e.path().string()));
        EXPECT_TRUE(whole) << e.path();
    }
    // This fails both for a file the scanner did not count and for a counted copy that has no
    // file.
    EXPECT_EQ(files, static_cast<int>(scanner.Counts().copied));
}

TEST_F(CameraScanTest, FilesBesideThePhotosAreCountedAsOnACard) {
    // The folder driver serves only files whose type it knows (not HEIC);
    // a camera on a cable lists every file.
    for (const char* name :
         {"100CANON/IMG_0001.CR2", "100CANON/MVI_0004.MP4", "100CANON/MVI_0004.THM", "101CANON/IMG_0101.PNG"})
        WriteFile((camera_ / "DCIM" / name).string(), "x");
    auto platform = Platform();
    PhotoScanner scanner(*platform, host_, reader_, host_.Setup());
    scanner.ScanFolder("S:\\DCIM\\");
    platform->ReleaseDevices();
    EXPECT_EQ(scanner.Counts().copied, 4u);
    // Four files were added but three are counted: the CR2 as RAW, the MP4 as video, the PNG as
    // another image. The THM, which shares the name MVI_0004 with the video, adds nothing.
    EXPECT_EQ(LeftOnCardText(scanner.Counts().leftOnCard),
              "auf der Karte geblieben: 1 RAW-Datei, 1 Video, 1 andere Bilddatei");
    ASSERT_EQ(host_.onCard.size(), 3u);
    EXPECT_EQ(host_.onCard[0].path, "S:\\DCIM\\100CANON\\IMG_0001.CR2");
}

}  // namespace
}  // namespace tagablage::test
