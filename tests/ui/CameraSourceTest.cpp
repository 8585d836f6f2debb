// A camera as the window's source: listed with its name among the cards,
// copied from through libgphoto2 (its folder driver serves a folder as a
// camera), and a camera that another program holds explained.
#include <QLineEdit>
#include <QPushButton>

#include "WindowFixture.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

// Drive F: is a camera served from the folder camera_, C: the destination behind home_. The one
// photo is dated 2008-05-30, which decides the folder its copy must land in.
class CameraSourceTest : public WindowTest {
protected:
    void SetUp() override {
        home_ = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        camera_ = Root() / "phone";
        fs::create_directories(camera_ / "DCIM" / "Camera");
        fs::copy_file(fs::path(test::kSamples) / "Canon_40D.jpg", camera_ / "DCIM" / "Camera" / "IMG_0001.JPG");
        // The port name carries the folder's path behind "disk:", so the folder and its photo are
        // made first.
        platform_.AddCamera('F', "Directory Browse", "disk:" + camera_.string());
    }

    fs::path home_, camera_;
};

TEST_F(CameraSourceTest, IsASourceAndIsCopiedFrom) {
    TForm1& form = Open();
    NewDriveCombo& sources = form.SourceDrives();
    ASSERT_EQ(sources.ItemCount(), 1);
    EXPECT_EQ(sources.ItemCaption(0), "Directory Browse (F:)");
    // The sole source is selected without any action, so the copy button can be clicked at once.
    EXPECT_EQ(sources.SelectedLetter(), 'F');
    EXPECT_EQ(form.DestDrives().ItemCount(), 1) << "a camera is never a destination";

    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");
    EXPECT_EQ(test::ReadFile((home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG").string()),
              test::ReadFile((camera_ / "DCIM" / "Camera" / "IMG_0001.JPG").string()));
}

// Pulled out mid-run: the end calls it a camera, by its name, and says how
// far the run came.
TEST_F(CameraSourceTest, PulledDuringARunIsCalledACamera) {
    fs::copy_file(fs::path(test::kSamples) / "Nikon_D70.jpg", camera_ / "DCIM" / "Camera" / "IMG_0002.JPG");
    fs::copy_file(fs::path(test::kSamples) / "Canon_40D.jpg", camera_ / "DCIM" / "Camera" / "IMG_0003.JPG");
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (++copies == 2) fs::rename(camera_, Root() / "unplugged");
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    fs::rename(Root() / "unplugged", camera_);
    ASSERT_EQ(answers.Shown().size(), 2u);
    // The photo under way cannot be proven against the served folder any
    // more: only the first counts as copied.
    EXPECT_EQ(answers.Shown()[1].text,
              "\rDie Kamera \"Directory Browse\" ist nicht mehr erreichbar.\r\rKopiert: 1 Foto, schon vorhanden: 0 "
              "Fotos.\rDie übrigen Fotos sind nicht kopiert.\r");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");

    // The card check says the same of it.
    fs::rename(camera_, Root() / "unplugged");
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    fs::rename(Root() / "unplugged", camera_);
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[2].text,
              "\rDie Kamera \"Directory Browse\" ist nicht mehr erreichbar.\r\rNicht alle Fotos wurden geprüft.\r");
}

TEST_F(CameraSourceTest, HeldByAnotherProgramSaysHowToFreeIt) {
    // Set before the window opens, so the camera is already held when the run first needs it.
    platform_.FailSource('F', EBUSY);
    TForm1& form = Open();
    // One answer is enough: the run ends at this box, before the confirmation that would need
    // mrYes.
    ScopedDialogAnswers answers({mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].text,
              "\rDie Kamera \"Directory Browse (F:)\" wird gerade von einem anderen Programm benutzt, meist vom "
              "Dateimanager.\r\rWerfen Sie sie dort aus (Auswerfen-Zeichen neben dem Gerät) oder schließen Sie das "
              "Programm, dann noch einmal \"kopieren\".\r");
    // No copy was even tried, and the button is back to its idle caption.
    EXPECT_TRUE(platform_.CopyCalls().empty());
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
}

}  // namespace
}  // namespace tagablage::ui::testing
