// Cards that come and go while the window is open: both lists follow, the
// letters and selections of the drives that stay are kept, and a run keeps
// the drives it started with.
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include "WindowFixture.h"
#include "ui/CopyRun.h"
#include "ui/PathField.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

class DriveChangeTest : public WindowTest {
protected:
    void SetUp() override {
        AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        AddDrive('D', DriveKind::Removable, "USB-Platte");
        card_ = AddCard('E', "CANON_DC");
    }

    static std::string Letters(const NewDriveCombo& list) {
        std::string letters;
        for (int i = 0; i < list.ItemCount(); ++i) letters += list.DriveLetterAt(i);
        return letters;
    }

    fs::path card_;
};

TEST_F(DriveChangeTest, ListsFollowCardsAndKeepWhatStays) {
    TForm1& form = Open();
    form.DestDrives().SelectDrive('D');
    ASSERT_EQ(Letters(form.SourceDrives()), "E");
    ASSERT_EQ(form.SourceDrives().SelectedLetter(), 'E');

    // A second card: listed after the first, and chosen, since it is the
    // one just put in.
    AddCard('F', "NIKON");
    form.DrivesChanged();
    EXPECT_EQ(Letters(form.SourceDrives()), "EF");
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'F');
    EXPECT_EQ(form.SourceDrives().ItemCaption(form.SourceDrives().ItemIndex()), "NIKON (F:)");
    EXPECT_EQ(form.SourceDrives().SelectedBitmap(), form.SourceDrives().EntryBitmap(1));
    EXPECT_EQ(Letters(form.DestDrives()), "CD");
    EXPECT_EQ(form.DestDrives().SelectedLetter(), 'D');

    // Another drive that is no card changes nothing of the choice.
    AddDrive('G', DriveKind::Removable, "STICK");
    form.DrivesChanged();
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'F');

    // The selected card goes: the first card left is selected.
    platform_.RemoveDrive('F');
    form.DrivesChanged();
    EXPECT_EQ(Letters(form.SourceDrives()), "E");
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    EXPECT_EQ(form.SourceDrives().SelectedBitmap(), form.SourceDrives().EntryBitmap(0));

    // The selected destination goes: the first fixed disk takes its place,
    // in the list and in the path.
    platform_.RemoveDrive('D');
    platform_.RemoveDrive('G');
    form.DrivesChanged();
    EXPECT_EQ(Letters(form.DestDrives()), "C");
    EXPECT_EQ(form.DestDrives().SelectedLetter(), 'C');
    EXPECT_EQ(form.Path().DestDrive(), "C:\\");
}

TEST_F(DriveChangeTest, OnlyACameraPluggedInLaterIsTakenForTheCardPutIn) {
    // The search begun at the start finds a camera that was there before
    // the window: it joins the list, and the card chosen at the start stays.
    platform_.SetDrivesPending(true);
    TForm1& form = Open();
    ASSERT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    platform_.AddCamera('F', "Canon EOS 40D", "usb:001,007");
    platform_.SetDrivesPending(false);
    form.DriveSignalled();
    EXPECT_EQ(Letters(form.SourceDrives()), "EF");
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');

    // One plugged in later is looked for by a search of its own, and chosen.
    platform_.SetDrivesPending(true);
    form.DriveSignalled();
    platform_.AddCamera('G', "Google Pixel 7", "usb:001,009");
    platform_.SetDrivesPending(false);
    form.DriveSignalled();
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'G');
}

TEST_F(DriveChangeTest, WithTheLastCardGoneTheCopyButtonSaysSo) {
    TForm1& form = Open();
    platform_.RemoveDrive('E');
    form.DrivesChanged();
    EXPECT_EQ(form.SourceDrives().ItemCount(), 0);
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 0);

    ScopedDialogAnswers answers({mrOK});
    ASSERT_TRUE(form.Run().Widgets().ButtonCopy->isEnabled());
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].text, "\rkein Wechsellaufwerk mit Kameradaten gefunden!\r");
    EXPECT_TRUE(platform_.CopyCalls().empty());

    // A card put in again can be copied from.
    AddCard('G');
    form.DrivesChanged();
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'G');
}

// The counts beside the card they were counted on, never beside another.
TEST_F(DriveChangeTest, TheLastRunsCountsGoWhenAnotherCardIsChosen) {
    PutSample(card_, "Canon_40D.jpg", "IMG_0001.JPG");
    TForm1& form = Open();
    const CopyRun::Controls& run = form.Run().Widgets();
    ScopedDialogAnswers answers({mrYes});
    run.ButtonCopy->click();
    ASSERT_EQ(run.EditCopy->text(), "1");

    // A drive that is no card: the card and its counts stay.
    AddDrive('G', DriveKind::Removable, "STICK");
    form.DrivesChanged();
    EXPECT_EQ(run.EditCopy->text(), "1");

    AddCard('F', "NIKON");
    form.DrivesChanged();
    ASSERT_EQ(form.SourceDrives().SelectedLetter(), 'F');
    for (const QLineEdit* field : {run.EditFound, run.EditCopy, run.EditExist})
        EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();

    // Chosen by hand, too.
    answers.Queue(mrYes);
    run.ButtonCopy->click();
    ASSERT_EQ(run.EditFound->text(), "0");
    form.SourceDrives().SelectDrive('E');
    EXPECT_TRUE(run.EditFound->text().isEmpty());

    // And when the last card goes.
    platform_.RemoveDrive('F');
    form.DrivesChanged();
    answers.Queue(mrYes);
    run.ButtonCopy->click();
    ASSERT_EQ(run.EditFound->text(), "1");
    platform_.RemoveDrive('E');
    form.DrivesChanged();
    ASSERT_EQ(form.SourceDrives().ItemCount(), 0);
    EXPECT_TRUE(run.EditFound->text().isEmpty());
}

TEST_F(DriveChangeTest, AChangeDuringARunWaitsForItsEnd) {
    PutSample(card_, "Canon_40D.jpg", "IMG_0001.JPG");
    PutSample(card_, "Nikon_D70.jpg", "IMG_0002.JPG");
    TForm1& form = Open();
    std::string listsDuringRun;
    int refreshesDuringRun = -1;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (refreshesDuringRun < 0) {
            AddCard('F', "NIKON");
            form.DrivesChanged();
            for (int i = 0; i < 3; ++i) ProcessMessages();
            refreshesDuringRun = platform_.Refreshes();
            listsDuringRun = Letters(form.SourceDrives()) + "|" + Letters(form.DestDrives());
        }
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    EXPECT_EQ(refreshesDuringRun, 0) << "the drives were read again during the run";
    EXPECT_EQ(listsDuringRun, "E|CD");

    // Caught up once the run is over.
    for (int i = 0; i < 100 && Letters(form.SourceDrives()) != "EF"; ++i) {
        QThread::msleep(20);
        ProcessMessages();
    }
    EXPECT_EQ(Letters(form.SourceDrives()), "EF");
    // A card put in during the run is listed, not chosen: the run's card
    // and counts stay.
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
}

}  // namespace
}  // namespace tagablage::ui::testing
