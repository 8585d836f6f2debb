// The copy run through the real window: confirmation texts, the date range
// refusal, a confirmed run, a declined one and a cancelled one.
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QToolTip>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

#include "WindowFixture.h"
#include "engine/CardCheck.h"
#include "tests/platform/Permissions.h"
#include "ui/EndSignals.h"
#include "ui/RoomCheck.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

// Drives the real main window on a test platform whose drives are temporary folders, then compares
// the message boxes, the count fields and the files on disk. A run starts with a click on the copy
// button. ScopedDialogAnswers hands its queued answers to the boxes in order and records each box,
// so the confirmation stands at index 0 when a run gets that far. Whatever has to happen in the
// middle of a run is done inside the SetCopyFailure callback: returning nullopt lets that copy go
// on, returning a text fails it. Two plain tests check the bar steps and the size texts without a
// window.
class CopyRunTest : public WindowTest {
protected:
    // The three photos cover two different days and the undated case, which is filed under
    // "YYYY-MM-DD". Many tests rely on exactly this set and on the photos being met in name order,
    // so another photo here shifts the expected counts and "the first copy" in the callbacks.
    void SetUp() override {
        home_ = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        card_ = AddCard('E');
        PutSample(card_, "Canon_40D.jpg", "IMG_0001.JPG");         // 2008-05-30
        PutSample(card_, "Nikon_D70.jpg", "IMG_0002.JPG");         // 2008-03-15
        PutSample(card_, "PaintTool_sample.jpg", "IMG_0003.JPG");  // no date
    }

    // The copy of IMG_0002 fails with `reason`; the others go through.
    void FailSecondPhoto(std::string reason) {
        // The reason is captured by value because the platform keeps the callback after this
        // method has returned; a reference to the parameter would dangle. The match is on the
        // source name and not on a call count, so the same photo fails again in a second run.
        platform_.SetCopyFailure([reason](const std::string& source, const std::string&) -> std::optional<std::string> {
            if (source.find("IMG_0002") != std::string::npos) return reason;
            return std::nullopt;
        });
    }

    // The real folder behind drive C, the destination: the path C:\digitale Fotos in a message is
    // home_/"digitale Fotos" on disk.
    fs::path home_;
    // The real folder behind drive E, the source. The sample photos lie in its DCIM/100CANON,
    // which the messages show as E:\DCIM\100CANON.
    fs::path card_;
};

TEST(CopyRunBars, StepThroughFiftyOnePositionsAndWrap) {
    // With a maximum of 50 the bar has the positions 0 to 50. 49 still steps to 50, 50 wraps to 0,
    // and 51, already past the end, also goes to 0 instead of counting on.
    const struct { int position, next; } cases[] = {{0, 1}, {49, 50}, {50, 0}, {51, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextBarPosition(c.position, 50), c.next) << c.position;
}

TEST_F(CopyRunTest, ConfirmedRunFilesEveryPhotoReadOnlyByDay) {
    // The form is opened after SetUp has added the drives and the photos, so the run starts with C
    // and E already there and needs no selection by the test.
    TForm1& form = Open();
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].caption, "Bestätigung");
    const fs::path dest = home_ / "digitale Fotos";
    for (auto [folder, name, sample] : {std::tuple{"2008-05-30", "IMG_0001.JPG", "Canon_40D.jpg"},
                                        std::tuple{"2008-03-15", "IMG_0002.JPG", "Nikon_D70.jpg"},
                                        std::tuple{"YYYY-MM-DD", "IMG_0003.JPG", "PaintTool_sample.jpg"}}) {
        const fs::path copy = dest / folder / name;
        ASSERT_TRUE(fs::exists(copy)) << copy;
        // Both files are read whole and compared, so a copy that is short or has a wrong block
        // fails even though its name and folder are right.
        EXPECT_EQ(test::ReadFile(copy.string()), test::ReadFile(test::kSamples + sample));
        struct stat info {};
        ASSERT_EQ(::stat(copy.c_str(), &info), 0);
        // 0222 is the write bit of owner, group and others together. A mode of 0444 gives 0 here,
        // while 0644 would leave 0200 and fail.
        EXPECT_EQ(info.st_mode & 0222, 0u) << copy;
    }
    // The three fields belong together: found is copied plus already present when nothing fails.
    // This run gives 3 = 3 + 0, the repeated one below 3 = 0 + 3.
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
    EXPECT_EQ(form.Run().Widgets().ProgressBarSrch->value(), 0);

    // Again: everything is there already.
    answers.Queue(mrYes);
    // The second run uses the same window, so it also shows that the counts start afresh: a field
    // that kept adding would read 6 found.
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "3");
}

// The label beside the counts that says what is only on the card; null
// while it says something else.
QLabel* OnCardNote(TForm1& form) {
    // The label is looked up by its text because it has another use: without a note the same label
    // shows "© Tagablage". Null therefore means that no note is shown, not that the label is gone.
    for (QLabel* label : form.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("nur auf der Karte"))) return label;
    return nullptr;
}

TEST_F(CopyRunTest, FilesLeftOnTheCardAreSaidBeforeAndAfterTheRunWithoutABox) {
    // Two RAW files and one video count here; the .THM beside the video does not. With C0001.MP4
    // below that makes 2 RAW files and 2 videos, the 4 files of the note.
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.CR2", "MVI_0004.MOV", "MVI_0004.THM"})
        std::ofstream(card_ / "DCIM" / "100CANON" / name) << "x";
    // A Sony camera's videos, outside DCIM, and its thumbnails beside them.
    fs::create_directories(card_ / "PRIVATE" / "M4ROOT" / "CLIP");
    fs::create_directories(card_ / "PRIVATE" / "M4ROOT" / "THMBNL");
    std::ofstream(card_ / "PRIVATE" / "M4ROOT" / "CLIP" / "C0001.MP4") << "x";
    // A thumbnail with a photo's extension outside DCIM. It must neither be copied nor be
    // reported, which is why the found field still reads 3 after the run.
    std::ofstream(card_ / "PRIVATE" / "M4ROOT" / "THMBNL" / "C0001T01.JPG") << "x";
    TForm1& form = Open();
    ShowAndSettle();
    QLineEdit* found = form.Run().Widgets().EditFound;
    // The tooltip and the colour are taken before the first run, so that the end of the test can
    // demand exactly the same state again and not just some unmarked one.
    const QString hint = found->toolTip();
    const QColor base = found->palette().color(QPalette::Base);
    const QString line = QStringLiteral("Auf der Karte geblieben: 2 RAW-Dateien, 2 Videos");
    EXPECT_EQ(OnCardNote(form), nullptr);

    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(answers.Shown().size(), 1u) << "a clean run ends without a box";
    EXPECT_TRUE(answers.Shown()[0].text.ends_with(
        "\r\r2 RAW-Dateien und 2 Videos bleiben auf der Karte (kopiert werden nur Fotos *.jpg)."))
        << answers.Shown()[0].text;
    QLabel* note = OnCardNote(form);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "4 Dateien nur auf der Karte");
    EXPECT_TRUE(note->font().bold());
    // The two videos lie in different folders: MVI_0004.MOV in DCIM/100CANON, which is named, and
    // C0001.MP4 in the CLIP folder, which is the "1 weiteren Ordner".
    EXPECT_TRUE(note->toolTip().contains("2 Videos im Ordner DCIM/100CANON und in 1 weiteren Ordner"))
        << note->toolTip().toStdString();
    EXPECT_TRUE(found->toolTip().contains("2 RAW-Dateien im Ordner DCIM/100CANON"));
    EXPECT_EQ(found->text(), "3");
    // The note is added behind the field's usual hint and does not replace it.
    EXPECT_TRUE(found->toolTip().startsWith(hint));
    EXPECT_TRUE(found->toolTip().contains(line)) << found->toolTip().toStdString();
    EXPECT_EQ(found->accessibleDescription(), line);
    EXPECT_NE(found->palette().color(QPalette::Base), base) << "the field is marked";
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(line));
    QToolTip::hideText();
    // Qt hides a tooltip with a short delay after hideText. Without this wait the old one could
    // still be up at the end of the test and be taken for one shown by the second run.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // Once they are gone, the next run shows the field plainly again.
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.CR2", "MVI_0004.MOV"})
        fs::remove(card_ / "DCIM" / "100CANON" / name);
    // MVI_0004.THM and the Sony thumbnail stay on the card. That the next run says nothing about
    // files left behind shows that such side files alone are not worth a note.
    fs::remove(card_ / "PRIVATE" / "M4ROOT" / "CLIP" / "C0001.MP4");
    answers.Queue(mrYes);
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(answers.Shown().back().text.find("bleiben auf der Karte"), std::string::npos);
    EXPECT_EQ(found->toolTip(), hint);
    EXPECT_TRUE(found->accessibleDescription().isEmpty());
    EXPECT_EQ(found->palette().color(QPalette::Base), base);
    EXPECT_EQ(OnCardNote(form), nullptr);
    // The pointer from the first run is still good because the label stays and just takes its
    // ordinary text and weight back.
    EXPECT_EQ(note->text(), "© Tagablage");
    EXPECT_FALSE(note->font().bold());
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(CopyRunTest, AClosingMessageShownAnywayNamesTheFilesLeftOnTheCard) {
    // A .heic file is neither a photo to copy nor RAW nor video, so it is counted as "andere
    // Bilddatei", here in the singular.
    std::ofstream(card_ / "DCIM" / "100CANON" / "IMG_0004.HEIC") << "x";
    TForm1& form = Open();
    ShowAndSettle();
    FailSecondPhoto("No space left on device");
    // The answers are for the confirmation, the failed photo and the closing message, in that
    // order. The failure is what brings up the closing message, which a clean run does not show.
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_TRUE(
        answers.Shown()[2].text.ends_with("der nächste Lauf versucht es wieder.\r"
                                          "\rAuf der Karte geblieben: 1 andere Bilddatei.\r"))
        << answers.Shown()[2].text;
    EXPECT_FALSE(QToolTip::isVisible()) << "the message said it already";
    EXPECT_TRUE(form.Run().Widgets().EditFound->toolTip().contains("Auf der Karte geblieben: 1 andere Bilddatei"));
}

// The keyboard alone: the window opens with "kopieren" focused, Enter asks,
// and Enter on the confirmation (its Yes is the default) starts the run.
TEST_F(CopyRunTest, TheWindowOpensOnCopyAndEnterEnterRuns) {
    TForm1& form = Open();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton* copy = form.Run().Widgets().ButtonCopy;
    ASSERT_EQ(QApplication::focusWidget(), copy);

    // The confirmation really runs modally here; a timer plays the user
    // once it is there.
    QString asked;
    // The timer must run before the key is pressed, because the key press below does not return
    // until the confirmation has been answered and the run is over.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // A tick that finds no modal box yet just waits for the next one, 10 ms later, so the test
        // does not depend on how fast the box appears.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before the key is sent, so the timer answers one box and would not press Enter
        // on a later one as well.
        user.stop();
        // The caption is kept in a variable outside the callback because the box is gone by the
        // time it is checked.
        asked = modal->windowTitle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    user.start();
    QTest::keyClick(copy, Qt::Key_Return);
    // Ends the timer also when no box came up, before the variable it writes to goes out of scope.
    user.stop();
    EXPECT_EQ(asked, "Bestätigung");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG"));
}

TEST_F(CopyRunTest, DeclinedRunCopiesNothingButCleansAndPromotesThePath) {
    TForm1& form = Open();
    // An older entry has to be in the list first; otherwise finding the new path at index 0 below
    // would not prove that it was moved to the top.
    form.Path().Widgets().ComboBoxPfad->addItem("Alt\\");
    // The typed text is C:\\Urlaub\\/2009. Cleaning drops the drive, takes the slash as a
    // separator, joins repeated separators into one and ends the path with one, which gives
    // Urlaub\2009\.
    form.Path().Widgets().ComboBoxPfad->setEditText("C:\\\\Urlaub\\\\/2009");
    ScopedDialogAnswers answers({mrNo});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Path().DestPath(), "Urlaub\\2009\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText(), "Urlaub\\2009\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->itemText(0), "Urlaub\\2009\\");
    // Blank, not "0": a declined run has not begun to count, while a run that found nothing to
    // copy shows a zero.
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
    EXPECT_TRUE(form.Run().Widgets().EditCopy->text().isEmpty());
    EXPECT_TRUE(form.Run().Widgets().EditExist->text().isEmpty());
    EXPECT_FALSE(fs::exists(home_ / "Urlaub"));
}

TEST_F(CopyRunTest, FromAfterToIsRefusedBesideTheMainWindow) {
    // The box is placed relative to the window, so the work area and the window position are both
    // fixed here and leave room for it on every machine.
    platform_.SetWorkArea(Rect{0, 0, 1280, 800});
    TForm1& form = Open();
    form.move(300, 200);
    form.DateFilter().Widgets().EditAb->setDate(QDate(2009, 8, 2));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2009, 8, 1));
    // Both boxes have to be ticked for the refusal, since a date whose box is not ticked sets no
    // limit.
    form.DateFilter().Widgets().CheckBoxAb->setChecked(true);
    form.DateFilter().Widgets().CheckBoxBis->setChecked(true);
    ScopedDialogAnswers answers({mrOK});
    form.Run().Widgets().ButtonCopy->click();
    // One box alone means that the range is checked before the confirmation; otherwise the
    // confirmation would have taken the single answer.
    ASSERT_EQ(answers.Shown().size(), 1u);
    const ShownDialog& shown = answers.Shown()[0];
    EXPECT_EQ(shown.text, "\r    Aufnahmedatum   ab\t 02.08.2009\r\r\tliegt hinter   bis\t 01.08.2009");
    EXPECT_EQ(shown.caption, "Tagablage");
    EXPECT_EQ(answers.Beeps(), 1);
    const QRect frame = form.frameGeometry();
    // The box's right edge lies 128 pixels inside the window's right edge, and its top one pixel
    // below the window's. For a window frame 457 wide at left 300, the box ends at 757 - 128 =
    // 629.
    EXPECT_EQ(shown.left + shown.width, frame.left() + frame.width() - 128);
    EXPECT_EQ(shown.top, frame.top() + 1);
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos"));
}

TEST_F(CopyRunTest, ConfirmationTextSumsUpTheRun) {
    TForm1& form = Open();
    // Both dates stay set in all the cases, so a date that shows up without its box being ticked
    // would spoil the text and be noticed.
    form.DateFilter().Widgets().EditAb->setDate(QDate(2009, 7, 24));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2009, 8, 1));
    struct Case {
        bool ab, bis, heute;
        std::string head;
    };
    // Each drive path, the card's name, and the folders they are on this computer.
    const std::string tail = "\r\rkopieren    von\tE:\\DCIM\\  \"CANON_DC\"\r\t\t(" + (card_ / "DCIM").string() +
                             "/)\r\t   nach\tC:\\digitale Fotos\\[yyyy-mm-dd] \r\t\t(" +
                             (home_ / "digitale Fotos").string() + "/)";
    // The cases run through no limit, each limit alone, both limits and today. The tail is the
    // same for all of them because the filter does not change the paths.
    const Case cases[] = {
        {false, false, false, "ALLE  Fotos"},
        {true, false, false, "Fotos mit Aufnahmedatum...\r\r\t    ab\t24.07.2009"},
        {false, true, false, "Fotos mit Aufnahmedatum...\r\r\t    bis\t01.08.2009"},
        {true, true, false, "Fotos mit Aufnahmedatum...\r\r\t    ab\t24.07.2009\r\t    bis\t01.08.2009"},
        {false, false, true, "Fotos mit Aufnahmedatum...\r\r\t    von heute\t(14.12.2026)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        SetBoxes(form, c.ab, c.bis, c.heute);
        // A new set of answers for each case makes index 0 the confirmation of that case.
        // Declining keeps the disk unchanged, so one window serves for all five.
        ScopedDialogAnswers answers({mrNo});
        form.Run().Widgets().ButtonCopy->click();
        ASSERT_EQ(answers.Shown().size(), 1u);
        EXPECT_EQ(answers.Shown()[0].text, c.head + tail);
    }
}

TEST_F(CopyRunTest, DateFilterKeepsOnlyTheChosenDaysAndUndatedPhotos) {
    TForm1& form = Open();
    // Both limits are the same day, and the photo of that day is still taken, so the range
    // includes its first and its last day.
    form.DateFilter().Widgets().EditAb->setDate(QDate(2008, 5, 30));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2008, 5, 30));
    form.DateFilter().Widgets().CheckBoxAb->setChecked(true);
    form.DateFilter().Widgets().CheckBoxBis->setChecked(true);
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    // Found counts what passes the filter and not what lies on the card: the photo of May 30 and
    // the undated one, without the one of March 15.
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "2");
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "YYYY-MM-DD" / "IMG_0003.JPG"));
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos" / "2008-03-15"));
}

TEST_F(CopyRunTest, CancelAfterTheFirstPhotoKeepsWhatWasDone) {
    // Behind the photos the run never reaches, and outside DCIM.
    fs::create_directories(card_ / "DCIM" / "101CANON");
    std::ofstream(card_ / "DCIM" / "101CANON" / "IMG_0100.CR2") << "x";
    fs::create_directories(card_ / "MP_ROOT" / "100ANV01");
    std::ofstream(card_ / "MP_ROOT" / "100ANV01" / "MAH00001.MP4") << "x";
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        // The click comes from inside the copy and reaches the button while the first click is
        // still being handled. The guard presses it for the first photo alone, because a press
        // after the run would start a new one.
        if (++copies == 1) {
            EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "abbrechen");
            form.Run().Widgets().ButtonCopy->click();  // reaches vAbbruch while the run goes on
        }
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    // The photo under way at the click is finished and counted; the callback is not reached for a
    // second one.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
    // Found is 1 and not 3 because the walk over the card stops with the run instead of counting
    // to the end.
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "1");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    // A cancelled run does not look like a finished one.
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].caption, "Information");
    EXPECT_EQ(answers.Shown()[1].text,
              "\rKopieren abgebrochen.\r\rKopiert: 1 Foto, schon vorhanden: 0 Fotos.\rDie übrigen Fotos sind nicht "
              "kopiert.\r\rAuf der Karte geblieben: 1 RAW-Datei, 1 Video.\r")
        << "what stays on the whole card, not on the part walked";
}

// A logout (SIGTERM) ends the window as its close button does, without a
// question: the photo being copied is finished and named, the settings are
// saved. A second signal drops what has no name yet: nothing is left behind.
TEST_F(CopyRunTest, ASignalEndsTheRunAfterItsPhotoAndClosesTheWindow) {
    const fs::path dest = home_ / "digitale Fotos";
    const struct {
        // One signal lets the first photo be finished and keep its name; two drop it, so neither
        // the count nor the destination has anything.
        int sent;  // signals
        const char* copied;
        std::vector<std::string> files;
    } cases[] = {{1, "1", {"2008-05-30/IMG_0001.JPG"}}, {2, "0", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Each round starts without copies and without a settings file. Otherwise the photos of
        // the first round would count as present in the second, and an old file would pass for
        // freshly saved settings.
        fs::remove_all(dest);
        fs::remove(IniPath());
        TForm1& form = Open();
        ShowAndSettle();
        EndSignals endSignals([&form] { form.EndBySignal(); });
        // The platform and the run share one flag: the platform needs it to drop a copy under way,
        // the run to stop going on to the next photo.
        platform_.SetAbortFlag(EndSignals::AbortFlag());
        form.Run().SetAbortFlag(EndSignals::AbortFlag());
        int copies = 0;
        platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
            if (++copies == 1)
                for (int i = 0; i < c.sent; ++i) ::raise(SIGTERM);
            return std::nullopt;
        });
        ScopedDialogAnswers answers({mrYes});
        form.Run().Widgets().ButtonCopy->click();
        // The window may close through events that are queued behind the run, so the event loop
        // gets a few turns before the result is checked.
        for (int i = 0; i < 5; ++i) ProcessMessages();

        EXPECT_EQ(copies, 1);
        EXPECT_EQ(form.Run().Widgets().EditCopy->text(), c.copied);
        EXPECT_EQ(answers.Shown().size(), 1u) << "the confirmation only: nothing is asked once the signal came";
        EXPECT_FALSE(form.isVisible());
        EXPECT_NE(ReadIni().find("[Pfade]"), std::string::npos);
        // Whatever is in the destination is whole: named photos, no temporary.
        std::vector<std::string> files;
        // ListTree names folders too, and a dropped photo may leave its day folder behind. Only
        // regular files are compared, which would show a leftover temporary file as well.
        for (const std::string& path : test::ListTree(dest.string()))
            if (fs::is_regular_file(dest / path)) files.push_back(path);
        EXPECT_EQ(files, c.files);
        // The platform lives longer than the signal object of this round, so it must not keep the
        // pointer.
        platform_.SetAbortFlag(nullptr);
    }
}

TEST_F(CopyRunTest, CardPulledDuringARunIsReported) {
    fs::create_directories(card_ / "DCIM" / "101CANON");
    // A fourth photo in a second folder makes sure that something is still to come when the card
    // vanishes at the third.
    fs::copy_file(fs::path(test::kSamples) / "Nikon_D70.jpg", card_ / "DCIM" / "101CANON" / "IMG_0101.JPG");
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        // Only DCIM is deleted; the folder of the drive itself remains. The run must still report
        // the card as gone, and must do so once instead of blaming each remaining photo.
        if (++copies == 3) fs::remove_all(card_ / "DCIM");  // pulled just before the third copy
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    // The photo being copied fails, the card is found gone, and the run
    // ends with one message for it, none for the photo; it says how far
    // the run came.
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].text,
              "\rDie Karte E:\\ ist nicht mehr erreichbar.\r\t\t(" + card_.string() +
                  "/)\r\rKopiert: 2 Fotos, schon vorhanden: 0 Fotos.\rDie übrigen Fotos sind nicht kopiert.\r");
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
}

TEST_F(CopyRunTest, FailedCopyIsReportedAndNotCountedAsCopiedOrPresent) {
    TForm1& form = Open();
    FailSecondPhoto("No space left on device");
    // OK on the failure means going on: the third photo is still copied, which gives 2 copied out
    // of 3 found.
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
    EXPECT_NE(answers.Shown()[1].text.find("IMG_0002.JPG"), std::string::npos);
    EXPECT_NE(answers.Shown()[1].text.find("No space left on device"), std::string::npos);
    // Both drive paths with the folders they are.
    EXPECT_EQ(answers.Shown()[1].text.rfind("\rKopieren fehlgeschlagen:\r\r\tE:\\DCIM\\100CANON\\IMG_0002.JPG\r\t\t(" +
                                                (card_ / "DCIM" / "100CANON" / "IMG_0002.JPG").string() +
                                                ")\r    nach\tC:\\digitale Fotos\\2008-03-15\\IMG_0002.JPG\r\t\t(" +
                                                (home_ / "digitale Fotos" / "2008-03-15" / "IMG_0002.JPG").string() +
                                                ")\r\rNo space left on device\r",
                                            0),
              0u)
        << answers.Shown()[1].text;
    EXPECT_EQ(answers.Shown()[1].buttons, (std::vector<std::string>{"OK", "Alle weiteren überspringen", "Abbrechen"}));
    // The end names what stayed behind.
    EXPECT_EQ(answers.Shown()[2].text,
              "\r1 Foto wurde nicht kopiert:\r\r\tE:\\DCIM\\100CANON\\IMG_0002.JPG: No space left on device\r"
              "\rEs ist noch auf der Karte; der nächste Lauf versucht es wieder.\r");
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    // The failed photo appears in neither count, so found (3) is larger than copied plus present
    // (2 + 0). The closing message accounts for the difference.
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos" / "2008-03-15" / "IMG_0002.JPG"));
}

// A disk that fails the flush of the copies is a fault of the destination:
// one message, as for a full one, and nothing of the batch is named.
TEST_F(CopyRunTest, AFailedFlushEndsTheRunWithOneMessage) {
    TForm1& form = Open();
    // Just one flush fails, with EIO, so the same window can show further down that the next run
    // works.
    platform_.FailFlushes(1, EIO);
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 2u);  // the confirmation, the end
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[1].text, "\rIn C:\\digitale Fotos\\\r\t\t(" + (home_ / "digitale Fotos").string() +
                                           "/)\rkann nicht kopiert werden:\r\r\t" + std::strerror(EIO) +
                                           "\r\rKopieren beendet. Kopiert: 0 Fotos, schon vorhanden: 0 Fotos.\r"
                                           "Die übrigen Fotos sind nicht kopiert.\r");
    // All three photos had been found and written when the flush failed, yet copied stays 0: a
    // photo counts once its batch is flushed and named.
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    // No name and no temporary; at most the day folders.
    for (const std::string& entry : test::ListTree((home_ / "digitale Fotos").string()))
        EXPECT_TRUE(fs::is_directory(home_ / "digitale Fotos" / entry)) << entry;

    // The disk works again: the next run files every photo.
    ScopedDialogAnswers again({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    // This second set of answers records its own boxes. A single one means that the repeated run
    // ended cleanly, with no message left over from the failed one.
    EXPECT_EQ(again.Shown().size(), 1u);
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
}

TEST_F(CopyRunTest, ADestinationOnTheCardIsRefusedBeforeAnythingIsWritten) {
    // The home folder holds the card's mount point: C:\card is drive E:.
    platform_.AddDrive('E', DriveKind::Removable, "CANON_DC (E:)", (home_ / "card").string());
    fs::rename(card_, home_ / "card");
    TForm1& form = Open();
    form.Path().Widgets().ComboBoxPfad->setEditText("card\\Fotos");
    ScopedDialogAnswers answers({mrOK});
    form.Run().Widgets().ButtonCopy->click();
    // The refusal is the first box: it comes before the confirmation, and no folder has been made
    // yet.
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].caption, "Warnung");
    EXPECT_EQ(answers.Shown()[0].text,
              "\rDas Ziel C:\\card\\Fotos\\ liegt auf der Karte E:\\.\r\t\t(" + (home_ / "card" / "Fotos").string() +
                  "/)\r\rAuf die Karte wird nie geschrieben.\r");
    EXPECT_FALSE(fs::exists(home_ / "card" / "Fotos"));
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());

    // Checked against itself, every photo would look safe.
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].text, answers.Shown()[0].text);
}

// What the run left out is said as it is met, and again at the end, with
// every other cause: a run that looks finished is not taken as complete.
TEST_F(CopyRunTest, WhatIsLeftOutIsReportedAndTheEndListsEveryCause) {
    // The link leads to the home folder. Following it would take the run off the card and into the
    // destination's own drive.
    fs::create_directory_symlink(home_, card_ / "DCIM" / "101LINK");
    fs::create_directories(card_ / "DCIM" / "102CANON");
    fs::copy_file(fs::path(test::kSamples) / "Nikon_D70.jpg", card_ / "DCIM" / "102CANON" / "IMG_0004.JPG");
    // Without permissions the folder cannot be listed, so IMG_0004 is not known by name. The end
    // therefore names the folder as a left-out entry and does not count a failed photo.
    fs::permissions(card_ / "DCIM" / "102CANON", fs::perms::none);
    // An administrator can read past permission bits, so the process must act as an ordinary user
    // while the run goes on; where that cannot be arranged the test is skipped.
    const test::UserPermissions asUser;
    if (!asUser.active()) GTEST_SKIP() << "the permission checks cannot be lowered to a user's here";
    TForm1& form = Open();
    FailSecondPhoto("Input/output error");
    // Five boxes are expected: the confirmation, the failed photo, the link, the locked folder and
    // the closing message that lists all three causes again.
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    // The permissions go back right after the run, before a failed check can end the test, so that
    // the folder can be read and removed again.
    fs::permissions(card_ / "DCIM" / "102CANON", fs::perms::owner_all);
    ASSERT_EQ(answers.Shown().size(), 5u);
    const std::string real = card_.string() + "/DCIM/";
    EXPECT_NE(answers.Shown()[1].text.find("IMG_0002.JPG"), std::string::npos) << answers.Shown()[1].text;
    EXPECT_EQ(answers.Shown()[2].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[2].text,
              "\rNicht kopiert:\r\r\tE:\\DCIM\\101LINK\r\t\t(" + real +
                  "101LINK)\r\rEine symbolische Verknüpfung: ihr wird nicht gefolgt,"
                  "\rsie kann von der Karte wegführen.\r\rDie übrigen Fotos werden kopiert.");
    EXPECT_NE(answers.Shown()[3].text.find("\r\tE:\\DCIM\\102CANON\\\r\t\t(" + real + "102CANON/)\r\rDer Ordner kann "
                                           "nicht gelesen werden:\rPermission denied"),
              std::string::npos)
        << answers.Shown()[3].text;
    EXPECT_EQ(answers.Shown()[4].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[4].text,
              "\r1 Foto wurde nicht kopiert:\r\r\tE:\\DCIM\\100CANON\\IMG_0002.JPG: Input/output error\r"
              "\rEs ist noch auf der Karte; der nächste Lauf versucht es wieder.\r"
              "\r2 Einträge der Karte wurden ausgelassen, nichts darin ist kopiert:\r\r"
              "\tE:\\DCIM\\101LINK: symbolische Verknüpfung, ihr wird nicht gefolgt\r"
              "\tE:\\DCIM\\102CANON\\: nicht lesbar, Permission denied\r");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
}

TEST_F(CopyRunTest, EveryPhotoLandsWhereTheRunWasConfirmedWhateverChangesMeanwhile) {
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (++copies == 1) {
            // What chose the run waits for its end.
            EXPECT_FALSE(form.Path().Widgets().ComboBoxPfad->isEnabled());
            EXPECT_FALSE(form.SourceDrives().isEnabled());
            EXPECT_FALSE(form.DestDrives().isEnabled());
            EXPECT_FALSE(form.DateFilter().Widgets().CheckBoxBis->isEnabled());
            // Changed anyway, as a click on the explorer button takes the field's text.
            form.Path().Widgets().ComboBoxPfad->setEditText("anders");
            // Setting the text from code works on a disabled field, and this click then makes the
            // window take "anders" as its path. A run that read the path anew for each photo would
            // switch folders here.
            form.Path().Widgets().ButtonExplor->click();
            // Ticking today would shut out both dated photos if the filter were read again. That
            // all three are still copied shows that the run works with the values it was confirmed
            // with.
            form.DateFilter().Widgets().CheckBoxHeute->setChecked(true);
        }
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});  // the confirmation, then: the folder "anders" is missing
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(test::ListTree((home_ / "digitale Fotos").string()),
              (std::vector<std::string>{"2008-03-15", "2008-03-15/IMG_0002.JPG", "2008-05-30",
                                        "2008-05-30/IMG_0001.JPG", "YYYY-MM-DD", "YYYY-MM-DD/IMG_0003.JPG"}));
    EXPECT_FALSE(fs::exists(home_ / "anders"));
    // The controls locked for the run must be free again after it, or the window could not start
    // another run with other choices.
    EXPECT_TRUE(form.Path().Widgets().ComboBoxPfad->isEnabled());
    EXPECT_TRUE(form.DateFilter().Widgets().GroupBox1->isEnabled());
}

TEST_F(CopyRunTest, FailuresCanBeSkippedAndTheEndListsThem) {
    // With the three from SetUp this makes eight photos, more than the closing message lists one
    // by one.
    for (int i = 4; i <= 8; ++i) PutSample(card_, "Canon_40D.jpg", "IMG_000" + std::to_string(i) + ".JPG");
    TForm1& form = Open();
    platform_.SetCopyFailure([](const std::string&, const std::string&) -> std::optional<std::string> {
        return std::string("Permission denied");
    });
    // The first failure is answered with "Alle weiteren überspringen".
    ScopedDialogAnswers answers({mrYes, mrSkipRest, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    // Eight photos fail but one failure box appears: after the skip answer the others are just
    // collected for the end.
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "8");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    const std::string& end = answers.Shown()[2].text;
    EXPECT_EQ(
        end.rfind("\r8 Fotos wurden nicht kopiert:\r\r\tE:\\DCIM\\100CANON\\IMG_0001.JPG: Permission denied\r", 0), 0u)
        << end;
    // Five failures are written out and the rest is summed up: 8 - 5 = 3.
    EXPECT_NE(end.find("\t... und 3 weitere\r"), std::string::npos) << end;
}

TEST_F(CopyRunTest, ADestinationThatCannotBeWrittenIsSaidOnceAndTheRunStops) {
    // A regular file takes the place of the parent folder, so creating "Fotos" below it fails with
    // ENOTDIR whatever the user's permissions are.
    test::WriteFile((home_ / "datei").string(), "a file where a folder must go");
    TForm1& form = Open();
    form.Path().Widgets().ComboBoxPfad->setEditText("datei\\Fotos");
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[1].text, "\rIn C:\\datei\\Fotos\\\r\t\t(" + (home_ / "datei" / "Fotos").string() + "/" +
                                           ")\rkann nicht kopiert werden:\r\r\t" + std::strerror(ENOTDIR) +
                                           "\r\rKopieren beendet. Kopiert: 0 Fotos, schon vorhanden: 0 Fotos.\r"
                                           "Die übrigen Fotos sind nicht kopiert.\r");
    // The fault belongs to the destination and not to one photo, so the run ends before the first
    // photo is counted.
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
}

// A hand-edited file with an empty source text must not refuse every run
// (and every check) until the file is mended: it stands for the default.
TEST_F(CopyRunTest, AnEmptySourceTextFallsBackToTheDefault) {
    WriteIni("[Pfade]\nSrcDrive=\n");
    TForm1& form = Open();
    ScopedDialogAnswers answers({mrYes, mrOK});
    // The run is called directly here, not through a click, so that an exception would reach this
    // check instead of having to pass through Qt's signal handling, which does not support that.
    EXPECT_NO_THROW(form.Run().vCopyFotos());
    ASSERT_GE(answers.Shown().size(), 1u);
    EXPECT_NE(answers.Shown()[0].text.find("von\tE:\\DCIM\\"), std::string::npos) << answers.Shown()[0].text;
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    EXPECT_NO_THROW(form.Run().vKartePruefen());
    ASSERT_TRUE(form_->close());
    // Closing saves the value that replaced the empty one, so the file is mended from then on.
    EXPECT_NE(ReadIni().find("SrcDrive=E:\\DCIM\\\n"), std::string::npos) << ReadIni();
}

// Closing the window during a run asks; "Nein" lets it go on, "Ja" stops
// it after the photo under way, which is filed whole, and the window goes.
TEST_F(CopyRunTest, ClosingDuringARunAsksAndYesStopsAfterTheCurrentPhoto) {
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Ja" : "Nein");
        // Without this the photos filed in the "Nein" round would count as present in the "Ja"
        // round, and no copy would call the callback.
        fs::remove_all(home_ / "digitale Fotos");
        TForm1& form = Open();
        ShowAndSettle();
        bool closed = true;
        bool asked = false;
        platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
            // After "Nein" the callback comes again for the remaining photos. The flag lets the
            // window be closed just once, so no further question needs an answer.
            if (!asked) {
                asked = true;
                closed = form.close();
            }
            return std::nullopt;
        });
        ScopedDialogAnswers answers({mrYes, answer});
        form.Run().Widgets().ButtonCopy->click();
        // The callback refers to variables of this round, so it is taken away before they end.
        platform_.SetCopyFailure(nullptr);
        ASSERT_GE(answers.Shown().size(), 2u);
        EXPECT_EQ(answers.Shown()[1].text, "\rEs wird noch kopiert. Abbrechen und beenden?\r");
        EXPECT_EQ(answers.Shown()[1].buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
        EXPECT_EQ(answers.Shown().size(), 2u) << "no closing message after the window went";
        // The list holds folders as well as files: after "Ja" the day folder and its photo make
        // two entries.
        const std::vector<std::string> filed = test::ListTree((home_ / "digitale Fotos").string());
        if (answer == mrNo) {
            EXPECT_FALSE(closed);
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
        } else {
            EXPECT_TRUE(closed);
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.Run().Counts().copied, 1u);
            // Only the photo under way, whole, and no temporary beside it.
            ASSERT_EQ(filed.size(), 2u) << ::testing::PrintToString(filed);
            EXPECT_EQ(test::ReadFile((home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG").string()),
                      test::ReadFile(test::kSamples + std::string("Canon_40D.jpg")));
            EXPECT_NE(ReadIni().find("[Pfade]"), std::string::npos) << "the settings were saved";
            EXPECT_TRUE(form.SourceDrives().Released());  // released by the close, not used by the run
            EXPECT_EQ(form.DestDrives().count(), 0);
            form.DestDrives().repaint();  // no entry with a freed bitmap is left to draw
        }
    }
}

// "Ja" to stopping, then the settings cannot be saved and the user keeps
// the window: the run has stopped, and the window still copies.
TEST_F(CopyRunTest, ClosingDuringARunWithARefusedSaveKeepsAUsableWindow) {
    WriteIni("[Pfade]\nDestPath=digitale Fotos\\\n");
    // With the file read-only, saving the settings at the close is refused, which brings up the
    // extra question this test needs.
    fs::permissions(IniPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TForm1& form = Open();
    ShowAndSettle();
    bool asked = false;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (!asked) {
            asked = true;
            EXPECT_FALSE(form.close());
        }
        return std::nullopt;
    });
    // The answers are, in order: start the run, stop it and close, keep the window although the
    // settings cannot be written, and dismiss the message about the stopped run.
    ScopedDialogAnswers answers({mrYes, mrYes, mrNo, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    platform_.SetCopyFailure(nullptr);
    ASSERT_EQ(answers.Shown().size(), 4u);
    EXPECT_EQ(answers.Shown()[2].caption, "Fehler");  // the settings cannot be written
    EXPECT_NE(answers.Shown()[3].text.find("Kopieren abgebrochen."), std::string::npos) << answers.Shown()[3].text;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");

    answers.Queue(mrYes);
    form.Run().Widgets().ButtonCopy->click();
    // The photo finished before the stop is recognised as present, and the two others are copied:
    // 2 + 1 = 3.
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "1");
    // Puts the write bit back, so that saving the settings when the window goes is not refused
    // again.
    fs::permissions(IniPath(), fs::perms::owner_write, fs::perm_options::add);
}

TEST(RoomSizes, ThreeFiguresWithADecimalCommaInPowersOfAThousand) {
    // The pairs around the steps matter most. 999499 rounds to 999 kB, while 999500 would round to
    // 1000 kB, four figures, and so moves up to 1,00 MB. Whole bytes have no decimals, and one
    // byte is singular.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 Bytes"},           {1, "1 Byte"},          {999, "999 Bytes"},
                 {1000, "1,00 kB"},        {812345, "812 kB"},     {999499, "999 kB"},
                 {999500, "1,00 MB"},      {2534000000, "2,53 GB"}, {12345678, "12,3 MB"},
                 {1000000000000, "1,00 TB"}};
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

// Photos that need more room than the destination has: said before the
// first photo, with both figures; the user decides. Photos already there
// and those the filter leaves out do not count.
TEST_F(CopyRunTest, TooLittleRoomIsSaidBeforeTheRunAndTheUserDecides) {
    TForm1& form = Open();
    // This sets the figure the platform reports, not the real room on the disk. That is why all
    // three photos can still be copied after "Ja".
    platform_.SetFreeSpace(5000);
    const std::string dest = (home_ / "digitale Fotos").string();
    // "Nein" goes first: it files nothing, so the "Ja" round meets the same three photos and the
    // same need.
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Ja" : "Nein");
        ScopedDialogAnswers answers({mrYes, answer});
        form.Run().Widgets().ButtonCopy->click();
        ASSERT_EQ(answers.Shown().size(), 2u);
        const ShownDialog& warning = answers.Shown()[1];
        EXPECT_EQ(warning.kind, MsgDlgType::Warning);
        EXPECT_EQ(warning.buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
        EXPECT_EQ(answers.Beeps(), 1);
        // Each photo is counted in whole blocks of 4096 bytes, rounded up, since a file takes up
        // full blocks on the disk. A photo of 5000 bytes gives (5000 + 4095) / 4096 = 2 blocks, or
        // 8192 bytes. Adding the plain sizes would give too small a sum.
        std::uint64_t need = 0;
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
            need += (fs::file_size(card_ / "DCIM" / "100CANON" / name) + 4095) / 4096 * 4096;
        EXPECT_EQ(warning.text, "\rIm Ziel ist nicht genug Platz.\r\rDie 3 Fotos brauchen " + SizeText(need) +
                                    ", im Ziel sind nur 5,00 kB frei:\r\r\tC:\\digitale Fotos\\\r\t\t(" + dest +
                                    "/)\r\rTrotzdem kopieren? Kopiert wird, bis das Ziel voll ist;\rdie übrigen "
                                    "Fotos bleiben auf der Karte.\r");
        EXPECT_EQ(form.Run().Widgets().EditCopy->text(), answer == mrYes ? "3" : "") << "Nein copies nothing";
    }

    // Filed now: nothing is left to copy, so nothing needs room.
    ScopedDialogAnswers again({mrYes});
    // The reported room is still 5000 bytes, but the need is now zero, so the run goes from the
    // confirmation to its end without a warning.
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(again.Shown().size(), 1u) << again.Shown().back().text;
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "3");

    // Only the photos the filter lets through count: the one of May and the
    // undated one.
    fs::remove_all(dest);
    form.DateFilter().Widgets().EditAb->setDate(QDate(2008, 5, 1));
    SetBoxes(form, true, false, false);
    // Two blocks are too little for the two photos that pass the filter. The warning must name 2
    // photos, not the 3 on the card.
    platform_.SetFreeSpace(2 * 4096);
    ScopedDialogAnswers filtered({mrYes, mrNo});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(filtered.Shown().size(), 2u);
    EXPECT_NE(filtered.Shown()[1].text.find("Die 2 Fotos brauchen"), std::string::npos) << filtered.Shown()[1].text;

    // With room enough, nothing is asked.
    platform_.SetFreeSpace(1u << 30);
    // The run before was declined at the warning, so the destination is still empty and both
    // photos are copied now.
    ScopedDialogAnswers roomy({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(roomy.Shown().size(), 1u);
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
}

// Alt+P, before the card is formatted: after a clean run (which ends
// without a box) every photo is proven; a copy altered in its middle is
// named, and so is the card's own file in place of a copy, with the reason.
// The check writes nothing.
TEST_F(CopyRunTest, CardCheckProvesTheRunAndNamesAnAlteredCopy) {
    TForm1& form = Open();
    ShowAndSettle();
    form.activateWindow();
    ProcessMessages();
    // The shortcut works for the active window only, so the key must wait until the window has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u) << "a clean run ends without a box";

    // Lists the whole test root, card and destination together, so a file the check left on either
    // side would show at the end.
    const std::vector<std::string> filed = test::ListTree(Root().string());
    answers.Queue(mrOK);
    QTest::keyClick(&form, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].kind, MsgDlgType::Information);
    EXPECT_NE(answers.Shown()[1].text.find("Alle 3 Fotos der Karte sind sicher im Ziel."), std::string::npos)
        << answers.Shown()[1].text;
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3") << "the run's counts stay";

    const fs::path copy = home_ / "digitale Fotos" / "2008-03-15" / "IMG_0002.JPG";
    // The run files its copies read-only; without the write bit the altered bytes could not be
    // written back.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    std::string bytes = test::ReadFile(copy.string());
    // Flips one bit in the middle. Size and name stay the same, so just a comparison of the
    // contents can find the difference.
    bytes[bytes.size() / 2] ^= 1;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the check reads it.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[2].kind, MsgDlgType::Error);
    EXPECT_NE(answers.Shown()[2].text.find("2 von 3 Fotos sicher"), std::string::npos) << answers.Shown()[2].text;
    EXPECT_NE(answers.Shown()[2].text.find("E:\\DCIM\\100CANON\\IMG_0002.JPG: verschieden"), std::string::npos)
        << answers.Shown()[2].text;

    fs::remove(copy);
    // A hard link makes the destination name the card's own file. Its bytes match, yet there is no
    // second copy, so a comparison of contents alone would wrongly prove it. The old copy has to
    // go first because a link cannot replace an existing name.
    fs::create_hard_link(card_ / "DCIM" / "100CANON" / "IMG_0002.JPG", copy);
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 4u);
    EXPECT_NE(answers.Shown()[3].text.find(std::string("E:\\DCIM\\100CANON\\IMG_0002.JPG: verschieden, ") +
                                           kCardsOwnFileText),
              std::string::npos)
        << answers.Shown()[3].text;
    // Names are compared, not contents, and the link took the name of the removed copy, so the
    // list from before the first check must still hold.
    EXPECT_EQ(test::ListTree(Root().string()), filed) << "the check wrote something";
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
}

TEST_F(CopyRunTest, CardCheckSaysWhatIsOnlyOnTheCardAndLooksAtEveryDay) {
    TForm1& form = Open();
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    answers.Queue(mrOK);
    // The message kind follows the result through this test: information when all is proven and
    // nothing else is on the card, a warning when other files remain, an error when photos were
    // not checked.
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].kind, MsgDlgType::Information);
    EXPECT_NE(answers.Shown()[1].text.find("Sonst ist nichts nur auf der Karte: sie darf formatiert werden."),
              std::string::npos)
        << answers.Shown()[1].text;

    fs::create_directories(card_ / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM");
    std::ofstream(card_ / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM" / "00000.MTS") << "x";
    // The index file belongs to the video folder but is no video itself, so the message below
    // counts one video and not two.
    std::ofstream(card_ / "PRIVATE" / "AVCHD" / "BDMV" / "INDEX.BDM") << "x";
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[2].kind, MsgDlgType::Warning);
    EXPECT_NE(answers.Shown()[2].text.find("Alle 3 Fotos der Karte sind sicher im Ziel,"), std::string::npos);
    EXPECT_NE(answers.Shown()[2].text.find("aber nur auf der Karte sind noch:\r\r\t1 Video im Ordner "
                                           "PRIVATE/AVCHD/BDMV/STREAM\r"),
              std::string::npos)
        << answers.Shown()[2].text;

    // Photos the filter keeps out are not looked at: no "all safe".
    form.DateFilter().Widgets().CheckBoxHeute->setChecked(true);
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 4u);
    EXPECT_EQ(answers.Shown()[3].kind, MsgDlgType::Error);
    EXPECT_EQ(answers.Shown()[3].text.find("Alle"), std::string::npos) << answers.Shown()[3].text;
    // The two dated photos fall outside today; the undated one passes every filter and is still
    // checked, which makes 2 and not 3.
    EXPECT_NE(answers.Shown()[3].text.find("2 Fotos außerhalb des Zeitraums wurden nicht geprüft"), std::string::npos)
        << answers.Shown()[3].text;
}

}  // namespace
}  // namespace tagablage::ui::testing
