// A camera through libgphoto2, on its "Directory Browse" driver: a folder
// that behaves as a camera on port "disk:FOLDER".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/GphotoCamera.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.path().filename() != ".";
    return n;
}

std::string Bytes(int fd) {
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

class GphotoCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo_ = fs::path(dir_.path()) / "DCIM" / "100CANON" / "IMG_0001.JPG";
        fs::create_directories(photo_.parent_path());
        fs::create_directories(fs::path(dir_.path()) / "DCIM" / "101CANON");
        fs::copy_file(fs::path(test::kSamples) / "Canon_40D.jpg", photo_);
    }

    GphotoCamera Camera() { return GphotoCamera("Directory Browse", "disk:" + dir_.path()); }

    test::TempDir dir_;
    fs::path photo_;
};

TEST_F(GphotoCameraTest, ListsReadsAndDownloadsWhatTheDeviceHolds) {
    GphotoCamera camera = Camera();
    ASSERT_EQ(camera.Open(), 0);
    int error = -1;
    const auto dcim = camera.List("/DCIM", error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(dcim.size(), 2u);
    EXPECT_EQ(dcim[0].name, "100CANON");
    EXPECT_TRUE(dcim[0].isFolder);
    const auto photos = camera.List("/DCIM/100CANON", error);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].name, "IMG_0001.JPG");
    EXPECT_FALSE(photos[0].isFolder);
    EXPECT_TRUE(camera.FolderExists("/DCIM/101CANON"));
    EXPECT_FALSE(camera.FolderExists("/DCIM/102CANON"));

    const std::string bytes = ReadFile(photo_.string());
    struct stat real {};
    ASSERT_EQ(::stat(photo_.c_str(), &real), 0);
    const auto info = camera.Info("/DCIM/100CANON/IMG_0001.JPG", error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->size, bytes.size());
    EXPECT_EQ(info->mtimeNs / 1000000000, real.st_mtime);

    // Part of a file where the device can send one; else nothing, no error.
    const auto part = camera.ReadPart("/DCIM/100CANON/IMG_0001.JPG", 2, 10, error);
    EXPECT_EQ(error, 0);
    if (part) EXPECT_EQ(*part, bytes.substr(2, 10));

    // Whole, twice, without leaking a descriptor.
    const int before = OpenDescriptors();
    for (int i = 0; i < 2; ++i) {
        struct stat st {};
        FileDescriptor fd = camera.Download("/DCIM/100CANON/IMG_0001.JPG", st, error);
        ASSERT_TRUE(fd) << error;
        EXPECT_EQ(Bytes(fd.get()), bytes);
        EXPECT_EQ(st.st_size, static_cast<off_t>(bytes.size()));
        EXPECT_EQ(st.st_mtim.tv_sec, real.st_mtime);
    }
    EXPECT_LE(OpenDescriptors(), before + 1) << "the kept download only";

    EXPECT_FALSE(camera.Info("/DCIM/100CANON/IMG_0009.JPG", error));
    EXPECT_EQ(error, ENOENT);
}

// The driver of a served folder opens whatever a name leads to: a link
// whose text is as long as its target passes its size check.
TEST_F(GphotoCameraTest, AServedFolderNeverHandsOutWhatALinkLeadsTo) {
    const fs::path folder = photo_.parent_path();
    const std::string secret = "geheim: nur für root\n" + std::string(300, 'k');
    const fs::path secretFile = fs::path(dir_.path()) / "secret";
    test::WriteFile(secretFile.string(), secret);
    // Padded with "/./" steps so that the link's own size is the secret's.
    std::string text = secretFile.string();
    while (text.size() + 2 <= secret.size()) text.insert(0, "/.");
    if (text.size() < secret.size()) text.insert(0, "/");
    ASSERT_EQ(text.size(), secret.size());
    fs::create_symlink(text, folder / "IMG_0002.JPG");
    fs::create_symlink(dir_.path(), folder / "LINKED");
    fs::copy_file(photo_, folder / ".IMG_0003.JPG");

    GphotoCamera camera = Camera();
    int error = -1;
    const auto entries = camera.List("/DCIM/100CANON", error);
    ASSERT_EQ(error, 0);
    std::vector<std::string> seen;
    for (const FolderEntry& e : entries)
        seen.push_back(e.name + (e.link ? " link" : "") + (e.notOffered ? " notOffered" : "") +
                       (e.isFolder ? " folder" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{".IMG_0003.JPG notOffered", "IMG_0001.JPG", "IMG_0002.JPG link",
                                              "LINKED link"}));

    // Asked for by name all the same: refused, not the secret.
    struct stat st {};
    EXPECT_FALSE(camera.Download("/DCIM/100CANON/IMG_0002.JPG", st, error));
    EXPECT_NE(error, 0);
    // A photo that turned into a link after it was listed is refused too.
    ASSERT_EQ(camera.List("/DCIM/100CANON", error).size(), 4u);
    fs::remove(photo_);
    fs::create_symlink(text, photo_);
    EXPECT_FALSE(camera.Download("/DCIM/100CANON/IMG_0001.JPG", st, error));
    EXPECT_NE(error, 0);
    // A folder on the way that is a link is not entered.
    fs::rename(fs::path(dir_.path()) / "DCIM" / "101CANON", fs::path(dir_.path()) / "elsewhere");
    fs::create_symlink(folder, fs::path(dir_.path()) / "DCIM" / "101CANON");
    camera.List("/DCIM/101CANON", error);
    EXPECT_NE(error, 0);
}

TEST_F(GphotoCameraTest, ADeviceThatWentAwayIsGone) {
    GphotoCamera camera = Camera();
    int error = -1;
    ASSERT_EQ(camera.List("/DCIM/100CANON", error).size(), 1u);
    fs::remove_all(fs::path(dir_.path()) / "DCIM");
    fs::remove(dir_.path());
    camera.List("/DCIM/100CANON", error);
    EXPECT_EQ(error, ENODEV);
    struct stat st {};
    EXPECT_FALSE(camera.Download("/DCIM/100CANON/IMG_0001.JPG", st, error));
    EXPECT_EQ(error, ENODEV);
    fs::create_directories(dir_.path());  // for the clean-up
}

}  // namespace
}  // namespace tagablage
