// The fake and the Linux platform's desktop side, under an offscreen
// QApplication.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FakePlatform.h"
#include "platform/LinuxPlatform.h"
#include "tests/platform/CopyOne.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Samples the middle of the 16 by 16 icon, which is enough to tell the fake's icons apart by
// colour. A missing icon gives an invalid QColor, which is unequal to any valid colour, so the
// comparison fails without a crash.
QColor IconColor(const std::shared_ptr<const QIcon>& icon) {
    return icon ? icon->pixmap(16, 16).toImage().pixelColor(8, 8) : QColor();
}

// Fixture with three drives on the fake platform. They are added out of order, one with a small
// letter and two without an icon, so the tests can see what the fake makes of that.
class FakePlatformTest : public ::testing::Test {
protected:
    FakePlatformTest() {
        std::filesystem::create_directories(dir_ / "card/DCIM");
        std::filesystem::create_directories(dir_ / "home");
        fake_.AddDrive('E', DriveKind::Removable, "CANON_DC (E:)", dir_ / "card", DriveIcon::SdCard);
        fake_.AddDrive('c', DriveKind::Fixed, "Persönlicher Ordner (C:)", dir_ / "home");
        // The folder dvd is not created, so F: stands for a drive whose folder is missing; it is
        // listed all the same.
        fake_.AddDrive('F', DriveKind::Other, "DVD (F:)", dir_ / "dvd");
    }

    TempDir dir_;
    FakePlatform fake_;
};

TEST_F(FakePlatformTest, DrivesAsTheTestChoseThem) {
    // Sorted by letter and in capitals, although the drives were added as E, c, F.
    EXPECT_EQ(fake_.ListDriveRoots(), (std::vector<std::string>{"C:\\", "E:\\", "F:\\"}));
    EXPECT_EQ(fake_.GetDriveKind("E:\\"), DriveKind::Removable);
    EXPECT_TRUE(fake_.DirectoryExists("E:\\DCIM\\"));

    struct Case {
        const char* root;
        const char* name;
        QColor color;
    };
    // C: and F: were added without an icon. The colours expected here show that it follows from
    // the kind: a hard disk for Fixed, an optical drive for Other.
    for (const Case& c : {Case{"C:\\", "Persönlicher Ordner (C:)", FakePlatform::DriveIconColor(DriveIcon::HardDisk)},
                          Case{"E:\\", "CANON_DC (E:)", FakePlatform::DriveIconColor(DriveIcon::SdCard)},
                          Case{"F:\\", "DVD (F:)", FakePlatform::DriveIconColor(DriveIcon::Optical)}}) {
        SCOPED_TRACE(c.root);
        auto info = fake_.GetShellInfo(c.root, ShellInfoKind::DriveSmallIcon);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->displayName, c.name);
        EXPECT_EQ(IconColor(info->smallIcon), c.color);
    }
    // The small letter must reach drive E:, and the failure must stay with that drive, as the
    // check of C: shows.
    fake_.FailShellInfo('e');
    EXPECT_FALSE(fake_.GetShellInfo("E:\\", ShellInfoKind::DriveSmallIcon));
    EXPECT_TRUE(fake_.GetShellInfo("C:\\", ShellInfoKind::DriveSmallIcon));
}

TEST_F(FakePlatformTest, FolderIconsAndWindowsFolder) {
    EXPECT_EQ(fake_.GetWindowsFolder(), "C:\\");
    auto closed = fake_.GetShellInfo(fake_.GetWindowsFolder(), ShellInfoKind::FolderSmallClosed);
    auto open = fake_.GetShellInfo(fake_.GetWindowsFolder(), ShellInfoKind::FolderSmallOpen);
    // Both are checked before they are dereferenced below.
    ASSERT_TRUE(closed && open);
    EXPECT_EQ(IconColor(closed->smallIcon), FakePlatform::FolderIconColor(false));
    EXPECT_EQ(IconColor(open->smallIcon), FakePlatform::FolderIconColor(true));
    // An empty text is handed back as it is and not replaced by the default C:\.
    fake_.SetWindowsFolder("");
    EXPECT_EQ(fake_.GetWindowsFolder(), "");
}

TEST_F(FakePlatformTest, RecordsDesktopCallsAndTakesScreenValues) {
    // This folder does not exist under home. The call is still recorded with its real path, so the
    // mapping needs no folder on disk.
    fake_.OpenInExplorer("C:\\digitale Fotos\\");
    // No drive has the letter Q. The call is recorded too, with an empty real path.
    fake_.OpenInExplorer("Q:\\x\\");
    ASSERT_EQ(fake_.ExplorerCalls().size(), 2u);
    EXPECT_EQ(fake_.ExplorerCalls()[0].realPath, (dir_ / "home") + "/digitale Fotos/");
    EXPECT_EQ(fake_.ExplorerCalls()[1].drivePath, "Q:\\x\\");
    EXPECT_EQ(fake_.ExplorerCalls()[1].realPath, "");

    fake_.SetWorkArea(Rect{0, 0, 800, 570});
    fake_.SetCaptionHeight(23);
    EXPECT_EQ(fake_.GetWorkArea().bottom, 570);
    EXPECT_EQ(fake_.GetCaptionHeight(), 23);
}

TEST_F(FakePlatformTest, InjectedCopyFailuresLeaveNothingUnderThePhotosName) {
    WriteFile(dir_ / "card/DCIM/A.JPG", PatternBytes(2 * 1024 * 1024));
    WriteFile(dir_ / "card/DCIM/B.JPG", "b");
    WriteFile(dir_ / "home/2009-06-27/B.JPG", "kept");

    // A returned text becomes the error of the copy; nullopt lets the copy go ahead. Only B.JPG is
    // matched, so the copies of A.JPG further down are not affected by it.
    fake_.SetCopyFailure([](const std::string& source, const std::string&) -> std::optional<std::string> {
        if (source.find("B.JPG") != std::string::npos) return "Zugriff verweigert";
        return std::nullopt;
    });
    // The target is taken as well, but the injected text is reported and not "File exists".
    CopyResult r = test::CopyOne(fake_, "E:\\DCIM\\B.JPG", "C:\\2009-06-27\\B.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Zugriff verweigert");
    EXPECT_EQ(ReadFile(dir_ / "home/2009-06-27/B.JPG"), "kept");

    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        fake_.UseNamedTemporaries(named);
        // Set to a quarter of the 2 MiB photo, so the copy breaks off with part of the data
        // written, once for each kind of temporary.
        fake_.FailCopiesAfterBytes(512 * 1024, EIO);
        r = test::CopyOne(fake_, "E:\\DCIM\\A.JPG", "C:\\2009-06-28\\A.JPG");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "Input/output error");
        EXPECT_TRUE(fake_.EnumerateFolder("C:\\2009-06-28\\").empty());
    }
    fake_.ClearCopyFaults();
    // A flush that fails: the copy is complete, but gets no name.
    fake_.FailFlushes(1, EIO);
    // The earlier faults are cleared, so this failure comes from the flush alone.
    r = test::CopyOne(fake_, "E:\\DCIM\\A.JPG", "C:\\2009-06-28\\A.JPG");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Input/output error");
    EXPECT_TRUE(fake_.EnumerateFolder("C:\\2009-06-28\\").empty());
    // Only one flush was set to fail, so the same copy now succeeds without clearing anything.
    r = test::CopyOne(fake_, "E:\\DCIM\\A.JPG", "C:\\2009-06-28\\A.JPG");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fake_.SameContent("E:\\DCIM\\A.JPG", "C:\\2009-06-28\\A.JPG"));
    // Failed copies are recorded too: one of B.JPG, two in the loop, the one with the failed flush
    // and the last one make five.
    EXPECT_EQ(fake_.CopyCalls().size(), 5u);
    EXPECT_EQ(fake_.CopyCalls().front().second, "C:\\2009-06-27\\B.JPG");
}

TEST(LinuxPlatformTest, MachineDrivesStartWithTheHomeFolder) {
    auto drives = LinuxPlatform::MachineDrives();
    // Has to stop the test on an empty list, since the first entry is read right after it.
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].letter, 'C');
    // The path is compared in the bytes the file system uses, which is what encodeName produces
    // from Qt's text.
    EXPECT_EQ(drives[0].mountPoint, QFile::encodeName(QDir::homePath()).toStdString());
    EXPECT_EQ(drives[0].displayName, "Persönlicher Ordner (C:)");
    EXPECT_EQ(drives[0].kind, DriveKind::Fixed);
    for (const auto& d : drives) {
        SCOPED_TRACE(d.mountPoint);
        EXPECT_GE(d.letter, 'C');
        EXPECT_LE(d.letter, 'Z');
        // For drive C this is " (C:)"; the display name of each drive must end in its own letter.
        const std::string suffix = std::string(" (") + d.letter + ":)";
        EXPECT_EQ(d.displayName.substr(d.displayName.size() - suffix.size()), suffix);
    }
    LinuxPlatform platform;
    EXPECT_TRUE(platform.EnterFolder("C:\\"));
}

TEST(LinuxPlatformTest, IconsForEveryKindAndFolder) {
    TempDir dir;
    // The four drives share one folder, because only their kind and icon matter here.
    LinuxPlatform platform({
        DriveEntry{'C', dir.path(), DriveKind::Fixed, "Persönlicher Ordner (C:)", DriveIcon::HardDisk},
        DriveEntry{'E', dir.path(), DriveKind::Removable, "CANON_DC (E:)", DriveIcon::SdCard},
        DriveEntry{'F', dir.path(), DriveKind::Removable, "STICK (F:)", DriveIcon::Removable},
        DriveEntry{'G', dir.path(), DriveKind::Other, "DVD (G:)", DriveIcon::Optical},
    });
    for (const std::string& root : platform.ListDriveRoots()) {
        SCOPED_TRACE(root);
        auto info = platform.GetShellInfo(root, ShellInfoKind::DriveSmallIcon);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->displayName, platform.Drives().Find(root[0])->displayName);
        ASSERT_TRUE(info->smallIcon);
        EXPECT_FALSE(info->smallIcon->pixmap(16, 16).isNull());
    }
    for (auto kind : {ShellInfoKind::FolderSmallClosed, ShellInfoKind::FolderSmallOpen}) {
        // The Windows folder serves as the path to ask about, as it does for the fake platform
        // above.
        auto info = platform.GetShellInfo(platform.GetWindowsFolder(), kind);
        ASSERT_TRUE(info && info->smallIcon);
        EXPECT_FALSE(info->smallIcon->pixmap(16, 16).isNull());
    }
    // No entry has the letter Q, so the result is empty instead of an info without an icon.
    EXPECT_FALSE(platform.GetShellInfo("Q:\\", ShellInfoKind::DriveSmallIcon));
}

TEST(LinuxPlatformTest, WorkAreaAndCaptionFromTheScreenAndStyle) {
    // The values tested here come from the screen and the style, so the platform needs no drives.
    LinuxPlatform platform(std::vector<DriveEntry>{});
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const Rect area = platform.GetWorkArea();
    EXPECT_EQ(area.left, avail.left());
    EXPECT_EQ(area.top, avail.top());
    // Sizes are compared because the two types count edges differently: for a width of 800 from 0,
    // QRect::right() gives 799, while area.right has to be 800.
    EXPECT_EQ(area.right - area.left, avail.width());
    EXPECT_EQ(area.bottom - area.top, avail.height());
    // Offscreen windows get no frame: the style's title bar height counts.
    EXPECT_EQ(platform.GetCaptionHeight(), QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // Equal values could both be 0, so the height is also required to be positive.
    EXPECT_GT(platform.GetCaptionHeight(), 0);
}

// The device GVFS names a camera's volume by, and a camera no volume
// holds: nothing to let go, said at once (here no GVFS runs at all).
TEST(GvfsHoldTest, FindsTheVolumeByTheDeviceFileOfThePort) {
    // Ports with the device file expected for each. Bus and device must have three digits, with
    // nothing after them; anything else gives an empty text, as "usb:1,7" and the trailing x show.
    const std::pair<const char*, const char*> cases[] = {
        {"usb:001,007", "/dev/bus/usb/001/007"},
        {"usb:012,120", "/dev/bus/usb/012/120"},
        {"usb:1,7", ""},
        {"usb:001,007x", ""},
        {"disk:/media/x", ""},
        {"", ""},
    };
    for (const auto& [port, device] : cases) EXPECT_EQ(GvfsHold::UsbDeviceFile(port), device) << port;
    GvfsHold hold;
    // The port is well formed here and the next one is not a USB port at all; both must simply
    // report that nothing was released.
    EXPECT_FALSE(hold.Release("usb:001,007"));
    EXPECT_FALSE(hold.Release("disk:/media/x"));
    hold.GiveBack();  // nothing to give back
}

}  // namespace
}  // namespace tagablage

// Has its own main because icons, pixmaps and the style need a QApplication, which must exist
// before the first test and last until the final one is done.
int main(int argc, char** argv) {
    // Test discovery runs this too, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads the platform name while this object is built, so the variable has to be set before
    // it. Qt and GoogleTest each take their own options out of argc and argv.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs while app is still alive; the return value makes the process fail when a test has
    // failed.
    return RUN_ALL_TESTS();
}
