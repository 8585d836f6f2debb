// The window on the machine's own drives while cards are mounted and
// unmounted: the process runs in a mount namespace of its own with an empty
// /media, so that nothing it mounts is seen outside. Needs root and loop
// devices; skips without them.
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/LinuxPlatform.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"
#include "ui/CopyFotos.h"
#include "ui/CopyRun.h"
#include "ui/NewDriveCombo.h"
#include "ui/kit/Application.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

namespace fs = std::filesystem;

// Why the tests cannot run here; empty when they can.
std::string& Missing() {
    static std::string missing;
    return missing;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class MountWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Missing().empty()) GTEST_SKIP() << Missing();
        if (!Shell("command -v mkfs.ext4 >/dev/null 2>&1")) GTEST_SKIP() << "mkfs.ext4 is missing (e2fsprogs)";
        // The home folder is C:; the copies go below it.
        fs::create_directories(Root() / "home");
        qputenv("HOME", QByteArray::fromStdString((Root() / "home").string()));
    }

    void TearDown() override {
        for (const std::string& point : mounted_) ::umount2(point.c_str(), MNT_DETACH);
    }

    fs::path Root() const { return fs::path(dir_.path()); }

    // A card image with a photo, mounted where the desktop mounts cards.
    std::string MountCard(const std::string& name) {
        const fs::path content = Root() / ("content-" + name);
        fs::create_directories(content / "DCIM" / "100CANON");
        fs::copy_file(fs::path(test::kSamples) / "Canon_40D.jpg", content / "DCIM" / "100CANON" / "IMG_0001.JPG",
                      fs::copy_options::overwrite_existing);
        const std::string image = (Root() / (name + ".img")).string();
        const std::string point = "/media/user/" + name;
        fs::create_directories(point);
        if (!Shell("truncate -s 8M '" + image + "' && mkfs.ext4 -q -d '" + content.string() + "' '" + image +
                   "' >/dev/null 2>&1"))
            return "";
        if (!Shell("mount -o loop '" + image + "' '" + point + "' 2>/dev/null")) return "";
        mounted_.push_back(point);
        return point;
    }

    void Unmount(const std::string& point) {
        ASSERT_EQ(::umount(point.c_str()), 0) << point;
        std::erase(mounted_, point);
    }

    char LetterOf(LinuxPlatform& platform, const std::string& point) {
        for (const DriveEntry& d : platform.Drives().Entries())
            if (d.mountPoint == point) return d.letter;
        return 0;
    }

    static std::string Letters(const NewDriveCombo& list) {
        std::string letters;
        for (int i = 0; i < list.ItemCount(); ++i) letters += list.DriveLetterAt(i);
        return letters;
    }

    // Lets the window's events run until `done` holds, at most `ms`.
    template <typename Done>
    static bool Within(int ms, Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            ProcessMessages();
            QThread::msleep(10);
        }
        return done();
    }

    std::unique_ptr<TForm1> Open(LinuxPlatform& platform) {
        FormEnvironment environment;
        environment.platform = &platform.Parts();
        environment.exeName = (Root() / "tagablage").string();
        environment.settingsPath = (Root() / "Tagablage.ini").string();
        return std::make_unique<TForm1>(environment);
    }

    test::TempDir dir_;
    std::vector<std::string> mounted_;
};

TEST_F(MountWindowTest, CardsMountedAndUnmountedShowInTheListsWhileOthersKeepTheirLetters) {
    const std::string first = MountCard("CARD1");
    if (first.empty()) GTEST_SKIP() << "no loop device";
    LinuxPlatform platform;
    auto form = Open(platform);
    NewDriveCombo& sources = form->SourceDrives();
    const char firstLetter = LetterOf(platform, first);
    ASSERT_NE(firstLetter, 0);
    ASSERT_EQ(Letters(sources), std::string(1, firstLetter));
    ASSERT_EQ(sources.SelectedLetter(), firstLetter);
    const std::string destinations = Letters(form->DestDrives());
    const char destination = form->DestDrives().SelectedLetter();

    // Mounted later: it shows, with a letter of its own, and is chosen as
    // the card just put in; every other letter and the destination stay.
    const std::string second = MountCard("CARD2");
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(Within(5000, [&] { return sources.ItemCount() == 2; })) << Letters(sources);
    const char secondLetter = LetterOf(platform, second);
    EXPECT_EQ(Letters(sources), std::string(1, firstLetter) + secondLetter);
    EXPECT_EQ(sources.SelectedLetter(), secondLetter);
    EXPECT_EQ(Letters(form->DestDrives()), destinations);
    EXPECT_EQ(form->DestDrives().SelectedLetter(), destination);

    // The selected card goes: the other one is selected, under its letter.
    Unmount(second);
    ASSERT_TRUE(Within(5000, [&] { return sources.ItemCount() == 1; })) << Letters(sources);
    EXPECT_EQ(Letters(sources), std::string(1, firstLetter));
    EXPECT_EQ(sources.SelectedLetter(), firstLetter);
    EXPECT_EQ(form->DestDrives().SelectedLetter(), destination);
}

TEST_F(MountWindowTest, ACardMountedDuringARunShowsAfterIt) {
    const std::string first = MountCard("CARD1");
    if (first.empty()) GTEST_SKIP() << "no loop device";
    LinuxPlatform platform;
    auto form = Open(platform);
    NewDriveCombo& sources = form->SourceDrives();

    // Mounted while the run goes on; the window's events run meanwhile.
    std::string duringRun = "the run never let the events run";
    QTimer::singleShot(0, [&] {
        if (!form->Run().Running()) return;
        const std::string second = MountCard("CARD2");
        Within(1500, [&] { return sources.ItemCount() == 2; });
        duringRun = second.empty() ? "not mounted" : Letters(sources);
    });
    ScopedDialogAnswers answers({mrYes});
    form->Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form->Run().Widgets().EditCopy->text(), "1");
    EXPECT_EQ(duringRun, std::string(1, LetterOf(platform, first)));
    EXPECT_TRUE(Within(5000, [&] { return sources.ItemCount() == 2; })) << "the list did not catch up after the run";
    // Put in during the run: listed, not chosen; the run's card and counts stay.
    EXPECT_EQ(sources.SelectedLetter(), LetterOf(platform, first));
    EXPECT_EQ(form->Run().Widgets().EditCopy->text(), "1");
}

// A run that heard of a change that was none (another mount's signal)
// does not keep the next card put in from being chosen.
TEST_F(MountWindowTest, ACardMountedAfterARunIsChosen) {
    const std::string first = MountCard("CARD1");
    if (first.empty()) GTEST_SKIP() << "no loop device";
    LinuxPlatform platform;
    auto form = Open(platform);
    NewDriveCombo& sources = form->SourceDrives();
    QTimer::singleShot(0, [&] {
        if (form->Run().Running()) form->DrivesChanged();
    });
    ScopedDialogAnswers answers({mrYes});
    form->Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(form->Run().Widgets().EditCopy->text(), "1");
    Within(1000, [] { return false; });  // the change waiting for the run's end is taken

    const std::string second = MountCard("CARD2");
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(Within(5000, [&] { return sources.ItemCount() == 2; })) << Letters(sources);
    EXPECT_EQ(sources.SelectedLetter(), LetterOf(platform, second));
}

}  // namespace
}  // namespace tagablage::ui::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Before any thread starts: a process with threads cannot leave its
    // mount namespace.
    std::string& missing = tagablage::ui::testing::Missing();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        missing = "no private mount namespace (needs root)";
    else if (::mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0)
        missing = "cannot mount over /media";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tagablage::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
