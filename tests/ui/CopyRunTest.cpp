// The copy run through the real window: confirmation texts, the date range
// refusal, a confirmed run, a declined one and a cancelled one.
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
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
#include "ui/EndSignals.h"

namespace tagablage::ui::testing {
namespace {

class CopyRunTest : public WindowTest {
protected:
    void SetUp() override {
        home_ = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        card_ = AddCard('E');
        PutSample(card_, "Canon_40D.jpg", "IMG_0001.JPG");         // 2008-05-30
        PutSample(card_, "Nikon_D70.jpg", "IMG_0002.JPG");         // 2008-03-15
        PutSample(card_, "PaintTool_sample.jpg", "IMG_0003.JPG");  // no date
    }

    fs::path home_;
    fs::path card_;
};

TEST(CopyRunBars, StepThroughFiftyOnePositionsAndWrap) {
    const struct { int position, next; } cases[] = {{0, 1}, {49, 50}, {50, 0}, {51, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextBarPosition(c.position, 50), c.next) << c.position;
}

TEST_F(CopyRunTest, ConfirmedRunFilesEveryPhotoReadOnlyByDay) {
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
        EXPECT_EQ(test::ReadFile(copy.string()), test::ReadFile(test::kSamples + sample));
        struct stat info {};
        ASSERT_EQ(::stat(copy.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0222, 0u) << copy;
    }
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
    EXPECT_EQ(form.Run().Widgets().ProgressBarSrch->value(), 0);

    // Again: everything is there already.
    answers.Queue(mrYes);
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "3");
}

TEST_F(CopyRunTest, FilesLeftOnTheCardAreHintedAtTheFoundCountWithoutABox) {
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.CR2", "MVI_0004.MOV", "MVI_0004.THM"})
        std::ofstream(card_ / "DCIM" / "100CANON" / name) << "x";
    TForm1& form = Open();
    ShowAndSettle();
    QLineEdit* found = form.Run().Widgets().EditFound;
    const QString hint = found->toolTip();
    const QColor base = found->palette().color(QPalette::Base);
    const QString line = QStringLiteral("Auf der Karte geblieben: 2 RAW-Dateien, 1 Video");

    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(answers.Shown().size(), 1u) << "a clean run ends without a box";
    EXPECT_EQ(found->text(), "3");
    EXPECT_TRUE(found->toolTip().startsWith(hint));
    EXPECT_TRUE(found->toolTip().contains(line)) << found->toolTip().toStdString();
    EXPECT_EQ(found->accessibleDescription(), line);
    EXPECT_NE(found->palette().color(QPalette::Base), base) << "the field is marked";
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(line));
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // Once they are gone, the next run shows the field plainly again.
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.CR2", "MVI_0004.MOV"})
        fs::remove(card_ / "DCIM" / "100CANON" / name);
    answers.Queue(mrYes);
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(found->toolTip(), hint);
    EXPECT_TRUE(found->accessibleDescription().isEmpty());
    EXPECT_EQ(found->palette().color(QPalette::Base), base);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(CopyRunTest, AClosingMessageShownAnywayNamesTheFilesLeftOnTheCard) {
    std::ofstream(card_ / "DCIM" / "100CANON" / "IMG_0004.HEIC") << "x";
    TForm1& form = Open();
    ShowAndSettle();
    platform_.SetCopyFailure([](const std::string& source, const std::string&) -> std::optional<std::string> {
        if (source.find("IMG_0002") != std::string::npos) return std::string("No space left on device");
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_TRUE(
        answers.Shown()[2].text.ends_with("der nächste Lauf versucht sie wieder.\r"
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
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        user.stop();
        asked = modal->windowTitle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    user.start();
    QTest::keyClick(copy, Qt::Key_Return);
    user.stop();
    EXPECT_EQ(asked, "Bestätigung");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG"));
}

TEST_F(CopyRunTest, DeclinedRunCopiesNothingButCleansAndPromotesThePath) {
    TForm1& form = Open();
    form.Path().Widgets().ComboBoxPfad->addItem("Alt\\");
    form.Path().Widgets().ComboBoxPfad->setEditText("C:\\\\Urlaub\\\\/2009");
    ScopedDialogAnswers answers({mrNo});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Path().DestPath(), "Urlaub\\2009\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText(), "Urlaub\\2009\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->itemText(0), "Urlaub\\2009\\");
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
    EXPECT_TRUE(form.Run().Widgets().EditCopy->text().isEmpty());
    EXPECT_TRUE(form.Run().Widgets().EditExist->text().isEmpty());
    EXPECT_FALSE(fs::exists(home_ / "Urlaub"));
}

TEST_F(CopyRunTest, FromAfterToIsRefusedBesideTheMainWindow) {
    platform_.SetWorkArea(Rect{0, 0, 1280, 800});
    TForm1& form = Open();
    form.move(300, 200);
    form.DateFilter().Widgets().EditAb->setDate(QDate(2009, 8, 2));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2009, 8, 1));
    form.DateFilter().Widgets().CheckBoxAb->setChecked(true);
    form.DateFilter().Widgets().CheckBoxBis->setChecked(true);
    ScopedDialogAnswers answers({mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u);
    const ShownDialog& shown = answers.Shown()[0];
    EXPECT_EQ(shown.text, "\r    Aufnahmedatum   ab\t 02.08.2009\r\r\tliegt hinter   bis\t 01.08.2009");
    EXPECT_EQ(shown.caption, "Tagablage");
    EXPECT_EQ(answers.Beeps(), 1);
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(shown.left + shown.width, frame.left() + frame.width() - 128);
    EXPECT_EQ(shown.top, frame.top() + 1);
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos"));
}

TEST_F(CopyRunTest, ConfirmationTextSumsUpTheRun) {
    TForm1& form = Open();
    form.DateFilter().Widgets().EditAb->setDate(QDate(2009, 7, 24));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2009, 8, 1));
    struct Case {
        bool ab, bis, heute;
        std::string head;
    };
    // The drive path, and the folder it is on this computer.
    const std::string tail = "\r\rkopieren    von\tE:\\DCIM\\\r\t   nach\tC:\\digitale Fotos\\[yyyy-mm-dd] \r\t\t(" +
                             (home_ / "digitale Fotos").string() + "/)";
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
        ScopedDialogAnswers answers({mrNo});
        form.Run().Widgets().ButtonCopy->click();
        ASSERT_EQ(answers.Shown().size(), 1u);
        EXPECT_EQ(answers.Shown()[0].text, c.head + tail);
    }
}

TEST_F(CopyRunTest, DateFilterKeepsOnlyTheChosenDaysAndUndatedPhotos) {
    TForm1& form = Open();
    form.DateFilter().Widgets().EditAb->setDate(QDate(2008, 5, 30));
    form.DateFilter().Widgets().EditBis->setDate(QDate(2008, 5, 30));
    form.DateFilter().Widgets().CheckBoxAb->setChecked(true);
    form.DateFilter().Widgets().CheckBoxBis->setChecked(true);
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "2");
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(home_ / "digitale Fotos" / "YYYY-MM-DD" / "IMG_0003.JPG"));
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos" / "2008-03-15"));
}

TEST_F(CopyRunTest, CancelAfterTheFirstPhotoKeepsWhatWasDone) {
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (++copies == 1) {
            EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "abbrechen");
            form.Run().Widgets().ButtonCopy->click();  // reaches vAbbruch while the run goes on
        }
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "1");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "1");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    // A cancelled run does not look like a finished one.
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].caption, "Information");
    EXPECT_EQ(answers.Shown()[1].text,
              "\rKopieren abgebrochen.\r\rKopiert: 1 Foto, schon vorhanden: 0 Fotos.\rDie übrigen Fotos sind nicht "
              "kopiert.\r");
}

TEST_F(CopyRunTest, ClosingDuringARunSavesAndLetsTheRunFinish) {
    TForm1& form = Open();
    ShowAndSettle();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (++copies == 1) EXPECT_TRUE(form.close());
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.SourceDrives().Released());  // released by the close, not used by the run
    EXPECT_EQ(form.DestDrives().count(), 0);
    EXPECT_NE(ReadIni().find("[Pfade]"), std::string::npos);
    EXPECT_EQ(copies, 3);  // the walk went on to its end
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
    form.DestDrives().repaint();  // no entry with a freed bitmap is left to draw
}

// A logout (SIGTERM) ends the window as its close button does, without a
// question: the photo being copied is finished and named, the settings are
// saved. A second signal drops what has no name yet: nothing is left behind.
TEST_F(CopyRunTest, ASignalEndsTheRunAfterItsPhotoAndClosesTheWindow) {
    const fs::path dest = home_ / "digitale Fotos";
    const struct {
        int sent;  // signals
        const char* copied;
        std::vector<std::string> files;
    } cases[] = {{1, "1", {"2008-05-30/IMG_0001.JPG"}}, {2, "0", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        fs::remove_all(dest);
        fs::remove(IniPath());
        TForm1& form = Open();
        ShowAndSettle();
        EndSignals endSignals([&form] { form.EndBySignal(); });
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
        for (int i = 0; i < 5; ++i) ProcessMessages();

        EXPECT_EQ(copies, 1);
        EXPECT_EQ(form.Run().Widgets().EditCopy->text(), c.copied);
        EXPECT_EQ(answers.Shown().size(), 1u) << "the confirmation only: nothing is asked once the signal came";
        EXPECT_FALSE(form.isVisible());
        EXPECT_NE(ReadIni().find("[Pfade]"), std::string::npos);
        // Whatever is in the destination is whole: named photos, no temporary.
        std::vector<std::string> files;
        for (const std::string& path : test::ListTree(dest.string()))
            if (fs::is_regular_file(dest / path)) files.push_back(path);
        EXPECT_EQ(files, c.files);
        platform_.SetAbortFlag(nullptr);
    }
}

TEST_F(CopyRunTest, CardPulledDuringARunIsReported) {
    fs::create_directories(card_ / "DCIM" / "101CANON");
    fs::copy_file(fs::path(test::kSamples) / "Nikon_D70.jpg", card_ / "DCIM" / "101CANON" / "IMG_0101.JPG");
    TForm1& form = Open();
    int copies = 0;
    platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
        if (++copies == 3) fs::remove_all(card_ / "DCIM");  // pulled just before the third copy
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    // The photo being copied fails, the card is found gone, and the run
    // ends with one message for it, none for the photo.
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].text,
              "\rDie Karte E:\\ ist nicht mehr erreichbar.\r\rNicht alle Fotos wurden kopiert.\r");
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
}

TEST_F(CopyRunTest, FailedCopyIsReportedAndNotCountedAsCopiedOrPresent) {
    TForm1& form = Open();
    platform_.SetCopyFailure([](const std::string& source, const std::string&) -> std::optional<std::string> {
        if (source.find("IMG_0002") != std::string::npos) return std::string("No space left on device");
        return std::nullopt;
    });
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
    EXPECT_NE(answers.Shown()[1].text.find("IMG_0002.JPG"), std::string::npos);
    EXPECT_NE(answers.Shown()[1].text.find("No space left on device"), std::string::npos);
    EXPECT_EQ(answers.Shown()[1].buttons, (std::vector<std::string>{"OK", "Alle weiteren überspringen", "Abbrechen"}));
    // The end names what stayed behind.
    EXPECT_EQ(answers.Shown()[2].text,
              "\r1 Foto wurde nicht kopiert:\r\r\tE:\\DCIM\\100CANON\\IMG_0002.JPG: No space left on device\r"
              "\rSie sind noch auf der Karte; der nächste Lauf versucht sie wieder.\r");
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "2");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos" / "2008-03-15" / "IMG_0002.JPG"));
}

TEST_F(CopyRunTest, FailedFlushReportsEveryPhotoOfItsBatch) {
    TForm1& form = Open();
    platform_.FailFlushes(1, EIO);
    ScopedDialogAnswers answers({mrYes, mrOK, mrOK, mrOK, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 5u);  // the confirmation, one for each photo, the end
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(answers.Shown()[i].text.find("IMG_000" + std::to_string(i) + ".JPG"), std::string::npos);
        EXPECT_NE(answers.Shown()[i].text.find("Input/output error"), std::string::npos);
    }
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "3");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditExist->text(), "0");
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos" / "2008-05-30" / "IMG_0001.JPG"));
}

TEST_F(CopyRunTest, ADestinationOnTheCardIsRefusedBeforeAnythingIsWritten) {
    // The home folder holds the card's mount point: C:\card is drive E:.
    platform_.AddDrive('E', DriveKind::Removable, "CANON_DC (E:)", (home_ / "card").string());
    fs::rename(card_, home_ / "card");
    TForm1& form = Open();
    form.Path().Widgets().ComboBoxPfad->setEditText("card\\Fotos");
    ScopedDialogAnswers answers({mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].caption, "Warnung");
    EXPECT_EQ(answers.Shown()[0].text,
              "\rDas Ziel C:\\card\\Fotos\\ liegt auf der Karte E:\\.\r\rAuf die Karte wird nie geschrieben.\r");
    EXPECT_FALSE(fs::exists(home_ / "card" / "Fotos"));
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
}

TEST_F(CopyRunTest, ALinkOnTheCardIsReportedAndTheRestCopied) {
    fs::create_directory_symlink(home_, card_ / "DCIM" / "101LINK");
    TForm1& form = Open();
    ScopedDialogAnswers answers({mrYes, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[1].text,
              "\rNicht kopiert:\r\r\tE:\\DCIM\\101LINK\r\rEine symbolische Verknüpfung: ihr wird nicht gefolgt,"
              "\rsie kann von der Karte wegführen.\r\rDie übrigen Fotos werden kopiert.");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3");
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
            form.Path().Widgets().ButtonExplor->click();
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
    EXPECT_TRUE(form.Path().Widgets().ComboBoxPfad->isEnabled());
    EXPECT_TRUE(form.DateFilter().Widgets().GroupBox1->isEnabled());
}

TEST_F(CopyRunTest, FailuresCanBeSkippedAndTheEndListsThem) {
    for (int i = 4; i <= 8; ++i) PutSample(card_, "Canon_40D.jpg", "IMG_000" + std::to_string(i) + ".JPG");
    TForm1& form = Open();
    platform_.SetCopyFailure([](const std::string&, const std::string&) -> std::optional<std::string> {
        return std::string("Permission denied");
    });
    // The first failure is answered with "Alle weiteren überspringen".
    ScopedDialogAnswers answers({mrYes, mrSkipRest, mrOK});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "8");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
    const std::string& end = answers.Shown()[2].text;
    EXPECT_EQ(
        end.rfind("\r8 Fotos wurden nicht kopiert:\r\r\tE:\\DCIM\\100CANON\\IMG_0001.JPG: Permission denied\r", 0), 0u)
        << end;
    EXPECT_NE(end.find("\t... und 3 weitere\r"), std::string::npos) << end;
}

TEST_F(CopyRunTest, ADestinationThatCannotBeWrittenIsSaidOnceAndTheRunStops) {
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
    EXPECT_EQ(form.Run().Widgets().EditFound->text(), "0");
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "0");
}

TEST_F(CopyRunTest, EmptySourceTextRaisesTheRangeError) {
    WriteIni("[Pfade]\nSrcDrive=\n");
    TForm1& form = Open();
    EXPECT_THROW(form.Run().vCopyFotos(), RangeError);
    EXPECT_TRUE(form.Run().Widgets().EditFound->text().isEmpty());
}

// Alt+P, before the card is formatted: after a clean run (which ends
// without a box) every photo is proven; a copy altered in its middle is
// named. The check writes nothing.
TEST_F(CopyRunTest, CardCheckProvesTheRunAndNamesAnAlteredCopy) {
    TForm1& form = Open();
    ShowAndSettle();
    form.activateWindow();
    ProcessMessages();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ScopedDialogAnswers answers({mrYes});
    form.Run().Widgets().ButtonCopy->click();
    ASSERT_EQ(answers.Shown().size(), 1u) << "a clean run ends without a box";

    const std::vector<std::string> filed = test::ListTree(Root().string());
    answers.Queue(mrOK);
    QTest::keyClick(&form, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].kind, MsgDlgType::Information);
    EXPECT_NE(answers.Shown()[1].text.find("Alle 3 Fotos der Karte sind sicher im Ziel."), std::string::npos)
        << answers.Shown()[1].text;
    EXPECT_EQ(form.Run().Widgets().EditCopy->text(), "3") << "the run's counts stay";

    const fs::path copy = home_ / "digitale Fotos" / "2008-03-15" / "IMG_0002.JPG";
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    std::string bytes = test::ReadFile(copy.string());
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    answers.Queue(mrOK);
    form.Run().vKartePruefen();
    ASSERT_EQ(answers.Shown().size(), 3u);
    EXPECT_EQ(answers.Shown()[2].kind, MsgDlgType::Error);
    EXPECT_NE(answers.Shown()[2].text.find("2 von 3 Fotos sicher"), std::string::npos) << answers.Shown()[2].text;
    EXPECT_NE(answers.Shown()[2].text.find("E:\\DCIM\\100CANON\\IMG_0002.JPG: verschieden"), std::string::npos)
        << answers.Shown()[2].text;
    EXPECT_EQ(test::ListTree(Root().string()), filed) << "the check wrote something";
    EXPECT_EQ(form.Run().Widgets().ButtonCopy->text(), "kopieren");
}

}  // namespace
}  // namespace tagablage::ui::testing
