// The card the desktop hands over at start: the arguments as desktops give
// them, which card each chooses, and a second start while the window is
// open, which hands its card to that window and ends.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "ui/SingleInstance.h"
#include "ui/StartPlace.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

TEST(StartPlaceFromTest, ASolidAddressNamesTheCameraByItsPlaceOnTheBus) {
    QTemporaryDir sysfs;
    const QString device = sysfs.path() + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    ASSERT_TRUE(QDir().mkpath(device));
    test::WriteFile((device + "/busnum").toStdString(), "1\n");
    test::WriteFile((device + "/devnum").toStdString(), "7\n");
    const auto place =
        StartPlaceFrom(QStringLiteral("/org/kde/solid/udev/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"),
                       QStringLiteral("/"), sysfs.path());
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->cameraPort, "usb:001,007");
    EXPECT_FALSE(
        StartPlaceFrom(QStringLiteral("/org/kde/solid/udev/sys/devices/gone"), QStringLiteral("/"), sysfs.path()));
}

TEST(StartPlaceFromTest, PathsFileUrlsAndCameras) {
    const struct {
        const char* argument;
        std::optional<StartPlace> place;
    } cases[] = {
        {"/media/anna/EOS_DIGITAL", StartPlace{"/media/anna/EOS_DIGITAL", ""}},
        {"/media/anna/EOS_DIGITAL/DCIM/../DCIM/", StartPlace{"/media/anna/EOS_DIGITAL/DCIM", ""}},
        {"KARTE/DCIM", StartPlace{"/home/anna/KARTE/DCIM", ""}},  // from the folder it was started in
        {"file:///media/anna/EOS%20DIGITAL", StartPlace{"/media/anna/EOS DIGITAL", ""}},
        {"gphoto2://usb:001,007/", StartPlace{"", "usb:001,007"}},
        {"gphoto2://[usb:001,007]/", StartPlace{"", "usb:001,007"}},  // older GVFS
        {"gphoto2://usb%3A002%2C003/DCIM", StartPlace{"", "usb:002,003"}},
        {"mtp://Google_Pixel_7_2A111FDH2002F3/", std::nullopt},  // no port to find it by
        {"https://example.org/card", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto place = StartPlaceFrom(QString::fromUtf8(c.argument), QStringLiteral("/home/anna"));
        ASSERT_EQ(place.has_value(), c.place.has_value());
        if (!place) continue;
        EXPECT_EQ(place->path, c.place->path);
        EXPECT_EQ(place->cameraPort, c.place->cameraPort);
    }
}

class StartPlaceTest : public WindowTest {
protected:
    void SetUp() override {
        home_ = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        canon_ = AddCard('E', "CANON");
        nikon_ = AddCard('G', "NIKON");
        fs::create_directories(nikon_ / "DCIM" / "100NIKON");
        stick_ = AddDrive('H', DriveKind::Removable, "STICK");  // no DCIM: a destination
        platform_.AddCamera('F', "Canon EOS 40D", "usb:001,007");
    }
    fs::path home_, canon_, nikon_, stick_;
};

TEST_F(StartPlaceTest, TheCardHandedOverIsChosen) {
    const struct {
        std::string argument;
        bool chosen;
        char source;  // selected afterwards
    } cases[] = {
        {nikon_.string(), true, 'G'},                                // a mount point
        {(nikon_ / "DCIM" / "100NIKON").string() + "/", true, 'G'},  // a folder on the card
        {"file://" + nikon_.string(), true, 'G'},                    // as a URL
        {"gphoto2://usb:001,007/", true, 'F'},                       // a camera
        {(home_ / "Bilder").string(), false, 'E'},                   // no card: the first card stays
        {stick_.string(), false, 'E'},                               // a drive, but no card
        {(Root() / "nirgends").string(), false, 'E'},                // on no drive at all
        {"gphoto2://usb:009,009/", false, 'E'},                      // no such camera
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        TForm1& form = Open();
        ASSERT_EQ(form.SourceDrives().SelectedLetter(), 'E');
        const auto place = StartPlaceFrom(QString::fromStdString(c.argument), QDir::currentPath());
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(form.ChooseStartPlace(*place), c.chosen);
        EXPECT_EQ(form.SourceDrives().SelectedLetter(), c.source);
    }
}

// A camera handed over at start is often still being looked for.
TEST_F(StartPlaceTest, ACameraHandedOverBeforeItWasFoundIsChosenOnceFound) {
    platform_.RemoveDrive('F');
    platform_.SetDrivesPending(true);
    TForm1& form = Open();
    EXPECT_TRUE(form.ChooseStartPlace(StartPlace{"", "usb:001,007"}));
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    platform_.AddCamera('F', "Canon EOS 40D", "usb:001,007");
    platform_.SetDrivesPending(false);
    form.DriveSignalled();
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'F');
}

// A card handed over during a run: the run keeps its card, the new one is
// chosen once the run is over.
TEST_F(StartPlaceTest, ACardHandedOverDuringARunIsChosenAfterIt) {
    PutSample(canon_, "Canon_40D.jpg", "IMG_0001.JPG");
    TForm1& form = Open();
    ShowAndSettle();
    char during = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        EXPECT_TRUE(form.ChooseStartPlace(StartPlace{nikon_.string(), ""}));
        during = form.SourceDrives().SelectedLetter();
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(during, 'E');
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");
    QElapsedTimer waited;
    waited.start();
    while (form.SourceDrives().SelectedLetter() != 'G' && waited.elapsed() < 5000) ProcessMessages();
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'G');
}

#ifdef TAGABLAGE_PROGRAM
// The real program started a second time, as the desktop does for a card
// inserted while the window is open: it hands the card over and ends.
TEST_F(StartPlaceTest, ASecondStartChoosesTheCardInTheWindowOpen) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.First());
    TForm1& form = Open();
    ShowAndSettle();
    QStringList arrived;
    first.OnArrival = [&](const QStringList& given) {
        arrived = given;
        for (const QString& argument : given)
            if (const auto place = StartPlaceFrom(argument, QDir::currentPath())) form.ChooseStartPlace(*place);
        form.BringToFront();
    };

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    // Relative, as a user would type it in the card's parent folder.
    second.setWorkingDirectory(QString::fromStdString(nikon_.parent_path().string()));
    second.start(QStringLiteral(TAGABLAGE_PROGRAM), {QString::fromStdString(nikon_.filename().string() + "/DCIM")});
    ASSERT_TRUE(second.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (second.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
        ProcessMessages();
        second.waitForFinished(10);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second start opened a window of its own";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(arrived, QStringList{QString::fromStdString((nikon_ / "DCIM").string())});
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'G');
    EXPECT_TRUE(form.isVisible());

    // A start without a card only brings the window forward.
    second.start(QStringLiteral(TAGABLAGE_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    waited.restart();
    while (second.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
        ProcessMessages();
        second.waitForFinished(10);
    }
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(arrived.isEmpty());
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'G');
}
#endif

}  // namespace
}  // namespace tagablage::ui::testing
