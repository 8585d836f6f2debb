// Start-up: which drives become sources and destinations, what is selected,
// the window's size, the no-card warning and the settings on close.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <sys/wait.h>
#include <cstdio>

#include "WindowFixture.h"
#include "ui/CopyRun.h"
#include "ui/DateFilterPanel.h"
#include "ui/Hints.h"
#include "ui/NewDriveCombo.h"
#include "ui/PathField.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

// Joins the letters in list order, so that one comparison checks which drives are listed, how many
// and in what order.
std::string Letters(const NewDriveCombo& list) {
    std::string letters;
    for (int i = 0; i < list.ItemCount(); ++i) letters += list.DriveLetterAt(i);
    return letters;
}

TEST_F(WindowTest, CardReaderAndCardAreSortedIntoTheTwoLists) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddDrive('D', DriveKind::Removable, "Leser");  // an empty card reader
    AddCard('E');
    AddDrive('F', DriveKind::Other, "CD");
    TForm1& form = Open();
    // D and E are both removable; only the DCIM folder that AddCard creates makes E a source. D is
    // offered as a destination instead, and F, of kind Other, is in neither list.
    EXPECT_EQ(Letters(form.SourceDrives()), "E");
    EXPECT_EQ(Letters(form.DestDrives()), "CD");
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    EXPECT_EQ(form.DestDrives().SelectedLetter(), 'C');
    EXPECT_EQ(form.Path().DestDrive(), "C:\\");
    EXPECT_EQ(form.Path().DestDriveCaption(), "System (C:)");
    EXPECT_TRUE(form.Run().Widgets().ButtonCopy->isEnabled());
    EXPECT_TRUE(form.DateFilter().HandlersArmed());
}

TEST_F(WindowTest, TheLowestOfTwoCardsIsSelected) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    AddCard('G');
    TForm1& form = Open();
    EXPECT_EQ(Letters(form.SourceDrives()), "EG");
    EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'E');
    EXPECT_EQ(form.SourceDrives().currentIndex(), 0);
}

TEST_F(WindowTest, SavedDestinationDriveIsKeptOnlyWhileUsable) {
    AddDrive('C', DriveKind::Fixed, "System");
    const fs::path d = AddDrive('D', DriveKind::Fixed, "Daten");
    AddCard('E');
    const fs::path g = AddDrive('G', DriveKind::Removable, "STICK (G:)");
    struct Case {
        const char* saved;
        std::string volume;  // what the letter stood for when saved
        const char* expected;
    };
    // With a volume saved, the volume decides and the letter may differ; without one, the letter
    // is used if it is still a destination. Whatever can't be used falls back to C. The volume is
    // the directory that AddDrive returned.
    const Case cases[] = {
        {"F:\\", "", "C:\\"},  // F no longer exists
        {"E:\\", "", "C:\\"},  // E is a camera card now
        {"d:\\", "", "D:\\"},  // lower case: the list's letter wins
        {"", "", "C:\\"},      // hand-edited empty value: unusable, not a crash
        {"D:\\", d.string(), "D:\\"},
        // Letters move: the stick that was D: is G: now, and D: another disk.
        {"D:\\", g.string(), "G:\\"},
        // The volume is gone: D: is not taken for it.
        {"D:\\", "/media/anna/ALTER_STICK", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.saved) + " " + c.volume);
        WriteIni(std::string("[Pfade]\nDestDrive=") + c.saved + "\nDestVolume=" + c.volume + "\n");
        TForm1& form = Open();
        EXPECT_EQ(form.Path().DestDrive(), c.expected);
        EXPECT_EQ(form.DestDrives().SelectedLetter(), c.expected[0]);
        // Ends this window before the next row writes its settings file, which is read when the
        // next one opens.
        form_.reset();
    }
    // What a close keeps beside the letter.
    WriteIni("[Pfade]\nDestDrive=D:\\\n");
    Open();
    ASSERT_TRUE(form_->close());
    // The line break is part of the search text, so a longer path that merely begins with this one
    // doesn't match.
    EXPECT_NE(ReadIni().find("DestVolume=" + d.string() + "\n"), std::string::npos) << ReadIni();
}

TEST_F(WindowTest, WindowHeightFollowsTheCaptionHeight) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    // The caption's 26 and the client area's 262 make 288, and the remaining 8 bring the outer
    // height to 296. A taller caption must therefore enlarge the window and not shrink its
    // contents.
    platform_.SetCaptionHeight(26);
    TForm1& form = Open();
    EXPECT_EQ(form.FixedHeight(), 296);
    EXPECT_EQ(form.width(), 449);
    EXPECT_EQ(form.height(), 262);  // the client area keeps its design size
}

TEST_F(WindowTest, TodayBoxShowsTheStartDate) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    // The date is written out, so this holds only while the start date of the tests is fixed at
    // 14.12.2026. The box and the copy run must show the same day.
    EXPECT_EQ(form.DateFilter().Widgets().CheckBoxHeute->text().toStdString(), " heute   (14.12.2026)");
    EXPECT_EQ(form.Run().TodayText(), "(14.12.2026)");
}

TEST_F(WindowTest, NoCardWarnsClosesAndStillSavesTheSettings) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddDrive('D', DriveKind::Removable, "Leer");
    // The answer has to be queued before the window is shown, because the warning appears while
    // ShowAndSettle runs and the window closes itself after it.
    ScopedDialogAnswers answers({mrOK});
    TForm1& form = Open();
    EXPECT_FALSE(form.Run().Widgets().ButtonCopy->isEnabled());
    ShowAndSettle();
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].text, "\rkein Wechsellaufwerk mit Kameradaten gefunden!\r");
    EXPECT_EQ(answers.Shown()[0].caption, "Warnung");
    EXPECT_EQ(answers.Beeps(), 1);
    EXPECT_FALSE(form.isVisible());
    // Closing only hides the window; form_ still owns it, so it can be examined here.
    EXPECT_TRUE(form.SourceDrives().Released());
    // No settings file was written beforehand, so whatever is found in it comes from this close.
    EXPECT_NE(ReadIni().find("[Pfade]"), std::string::npos);
    EXPECT_NE(ReadIni().find("LAST_DATE_START=2032"), std::string::npos);
}

// Cameras are looked for while the window shows: without a card the
// warning waits for that search, and a camera it finds is chosen instead.
TEST_F(WindowTest, TheNoCardWarningWaitsForTheCameraSearch) {
    AddDrive('C', DriveKind::Fixed, "System");
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "a camera found" : "none found");
        if (found) platform_.AddCamera('F', "Canon EOS 40D", "usb:001,007");
        platform_.SetDrivesPending(true);
        ScopedDialogAnswers answers({mrOK});
        TForm1& form = Open();
        ShowAndSettle();
        EXPECT_TRUE(answers.Shown().empty());
        EXPECT_TRUE(form.isVisible());
        form.DriveSignalled();  // a drive signal while it still searches
        EXPECT_TRUE(answers.Shown().empty());

        platform_.SetDrivesPending(false);
        form.DriveSignalled();  // the search's end
        if (found) {
            EXPECT_TRUE(answers.Shown().empty());
            EXPECT_EQ(form.SourceDrives().SelectedLetter(), 'F');
            EXPECT_TRUE(form.Run().Widgets().ButtonCopy->isEnabled());
            EXPECT_TRUE(form.isVisible());
            form.close();
            platform_.RemoveDrive('F');
        } else {
            ASSERT_EQ(answers.Shown().size(), 1u);
            EXPECT_EQ(answers.Shown()[0].text, "\rkein Wechsellaufwerk mit Kameradaten gefunden!\r");
            EXPECT_FALSE(form.isVisible());
        }
    }
}

TEST_F(WindowTest, SettingsAreRestoredAndWrittenBackOnClose) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    // The three boxes contradict each other on purpose: Heute is saved as checked beside Ab and
    // Bis. It must give way on loading and be written back as 0. The section [Eigenes] isn't the
    // program's own and must survive the rewrite.
    WriteIni(
        "[Form1]\nLeft=40\nTop=50\n[Pfade]\nDestPath=Bilder\\\n[ComboList]\n0=Bilder\\\n1=Alt\\\n"
        "[Datum]\nCheckAb=1\nCheckBis=1\nCheckHeute=1\nVom=24.07.2009\nBis=01.08.2009\n"
        "[Form2]\nWidth=300\nHeight=333\n[Version]\nulDateStart=900\n[Eigenes]\nx=y\n");
    TForm1& form = Open();
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_TRUE(form.DateFilter().Widgets().CheckBoxAb->isChecked());
    EXPECT_TRUE(form.DateFilter().Widgets().CheckBoxBis->isChecked());
    EXPECT_FALSE(form.DateFilter().Widgets().CheckBoxHeute->isChecked());  // never together with Ab or Bis
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), "Bilder\\");
    EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->count(), 2);
    EXPECT_EQ(form.Path().ChooserWidth(), 300);
    EXPECT_EQ(form.Path().ChooserHeight(), 333);
    EXPECT_EQ(form.Run().Reader().ulDateStart, 900u);
    EXPECT_TRUE(form.close());
    const std::string ini = ReadIni();
    // Each entry is looked for anywhere in the file, so the order of sections and keys is left
    // open.
    for (const char* line : {"Vom=24.07.2009", "Bis=01.08.2009", "CheckHeute=0", "0=Bilder\\", "1=Alt\\",
                             "ulDateStart=900", "x=y", "Width=300"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    }
}

// A position saved on a larger screen, or at another scale factor
// (QT_SCALE_FACTOR=2 halves the screen in the units positions are kept
// in), is checked against the screen as it is now.
TEST_F(WindowTest, APositionOffTheScreenOpensTheWindowWhereAllOfItCanBeReached) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    enum Where { Kept, FirstStart, Inside };
    const struct {
        int left, top;
        Where where;
    } cases[] = {{40, 50, Kept},
                 {area.width() + 500, 100, FirstStart},
                 {100, -500, FirstStart},
                 {-5000, 100, FirstStart},
                 // Only a corner of the title bar on the screen: moved in.
                 {area.width() - 100, area.height() - 10, Inside},
                 {-300, 40, Inside}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        WriteIni("[Form1]\nLeft=" + std::to_string(c.left) + "\nTop=" + std::to_string(c.top) + "\n");
        TForm1& form = Open();  // a new window for each row
        // The window's outer size: 457 wide, FixedHeight() high.
        const QPoint firstStart(Centred(area.width(), 457), Centred(area.height(), form.FixedHeight()));
        switch (c.where) {
        case Kept: EXPECT_EQ(form.pos(), QPoint(c.left, c.top)); break;
        case FirstStart: EXPECT_EQ(form.pos(), firstStart); break;
        case Inside:
            EXPECT_TRUE(area.contains(QRect(form.pos(), QSize(457, form.FixedHeight())))) << form.pos().x() << ","
                                                                                            << form.pos().y();
            // As near the saved place as the screen allows.
            EXPECT_TRUE(form.pos().x() == area.left() || form.pos().x() == area.right() + 1 - 457);
            break;
        }
    }
}

// Both closes in the test below must show exactly this text, with the path of the settings file in
// it. The \r characters are the line breaks of the message.
std::string RefusedSaveText(const std::string& iniPath) {
    return "nach " + iniPath +
           " kann nicht geschrieben werden\r\r"
           "Trotzdem beenden? Die Einstellungen werden dann nicht gespeichert.";
}

// A settings file or folder that stays read-only must not trap the user:
// every close shows why, No keeps the window, Yes ends without saving.
TEST_F(WindowTest, RefusedSaveAsksAndYesEndsTheProgramWithoutSaving) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    const std::string old = "[Pfade]\nDestPath=x\\\n";
    // Write permission is taken from owner, group and others alike. This stops only an ordinary
    // user; root may write regardless of these bits.
    constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    struct Case {
        const char* what;
        bool folder;
    };
    for (const Case c : {Case{"read-only file", false}, Case{"read-only folder", true}}) {
        SCOPED_TRACE(c.what);
        WriteIni(old);
        // In the folder row the settings file keeps its own write permission, and the save must
        // still be refused because of the folder around it. The lock comes after WriteIni, which
        // itself has to write there.
        const fs::path locked = c.folder ? Root() : fs::path(IniPath());
        fs::permissions(locked, kWrite, fs::perm_options::remove);
        TForm1& form = Open();
        {
            ScopedDialogAnswers answers({mrNo});
            EXPECT_FALSE(form.close());
            ASSERT_EQ(answers.Shown().size(), 1u);
            EXPECT_EQ(answers.Shown()[0].text, RefusedSaveText(IniPath()));
            EXPECT_EQ(answers.Shown()[0].caption, "Fehler");
            EXPECT_EQ(answers.Shown()[0].buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
            ASSERT_FALSE(form.SourceDrives().Released());  // the window is still usable
            EXPECT_EQ(form.SourceDrives().ItemCount(), 1);
        }
        {
            // The same window is closed a second time. The first refusal must not be remembered:
            // the question appears again, and only Yes releases the source list.
            ScopedDialogAnswers answers({mrYes});
            EXPECT_TRUE(form.close());
            ASSERT_EQ(answers.Shown().size(), 1u);
            EXPECT_EQ(answers.Shown()[0].text, RefusedSaveText(IniPath()));
            EXPECT_TRUE(form.SourceDrives().Released());
        }
        // The permission must be back before the next row calls WriteIni.
        fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
        // The file must be unchanged to the last character, so a partly written save would show
        // here.
        EXPECT_EQ(ReadIni(), old);
        form_.reset();
    }
}

TEST_F(WindowTest, AfterARefusedSaveFixedRightsLetTheNextCloseSave) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    WriteIni("[Pfade]\nDestPath=x\\\n");
    // Without an option, permissions() replaces all the bits, which leaves the file readable only.
    // Further down, add puts back the owner's write bit alone.
    fs::permissions(IniPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TForm1& form = Open();
    {
        ScopedDialogAnswers answers({mrCancel});  // Escape or the title bar: not a Yes
        EXPECT_FALSE(form.close());
        EXPECT_EQ(answers.Shown().size(), 1u);
    }
    fs::permissions(IniPath(), fs::perms::owner_write, fs::perm_options::add);
    ScopedDialogAnswers none;  // a dialog now would fail the test
    EXPECT_TRUE(form.close());
    EXPECT_NE(ReadIni().find("LAST_DATE_START=2032"), std::string::npos);
}

TEST_F(WindowTest, TabVisitsEveryControlOnceInTheWindowsOrder) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    ShowAndSettle();
    form.activateWindow();
    const CopyRun::Controls& run = form.Run().Widgets();
    const PathField::Controls& field = form.Path().Widgets();
    const DateFilterPanel::Controls& date = form.DateFilter().Widgets();
    // A date picker is one stop; the "ab" and "bis" boxes, the result
    // fields, the owner notice and the bars are none.
    const std::vector<QWidget*> expected = {run.ButtonCopy,       field.ButtonExplor, field.ComboBoxPfad,
                                            date.EditAb,          date.EditBis,       date.CheckBoxHeute,
                                            &form.SourceDrives(), &form.DestDrives(), run.ButtonCopy};
    run.ButtonCopy->setFocus(Qt::TabFocusReason);
    ProcessMessages();
    std::vector<QWidget*> visited = {QApplication::focusWidget()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        ProcessMessages();
        QWidget* focused = QApplication::focusWidget();
        // An editable list's own line edit stands for the list.
        if (focused && focused->parentWidget() == field.ComboBoxPfad) focused = field.ComboBoxPfad;
        visited.push_back(focused);
    }
    const std::vector<std::pair<QWidget*, const char*>> names = {{run.ButtonCopy, "ButtonCopy"},
                                                                 {field.ButtonExplor, "ButtonExplor"},
                                                                 {field.ComboBoxPfad, "ComboBoxPfad"},
                                                                 {date.CheckBoxAb, "CheckBoxAb"},
                                                                 {date.CheckBoxBis, "CheckBoxBis"},
                                                                 {date.EditAb, "EditAb"},
                                                                 {date.EditBis, "EditBis"},
                                                                 {date.CheckBoxHeute, "CheckBoxHeute"},
                                                                 {run.EditFound, "EditFound"},
                                                                 {run.EditCopy, "EditCopy"},
                                                                 {run.EditExist, "EditExist"},
                                                                 {&form.SourceDrives(), "QuellComboBox"},
                                                                 {&form.DestDrives(), "ZielComboBox"}};
    auto name = [&](QWidget* w) -> std::string {
        for (const auto& [widget, text] : names)
            if (widget == w) return text;
        return w ? w->metaObject()->className() : "nothing";
    };
    std::vector<std::string> visitedNames, expectedNames;
    for (QWidget* w : visited) visitedNames.push_back(name(w));
    for (QWidget* w : expected) expectedNames.push_back(name(w));
    EXPECT_EQ(visitedNames, expectedNames);
}

#ifdef TAGABLAGE_PROGRAM
// --help and --version answer on standard output and end, with no display
// to open a window on: were the window started, Qt would fail to find one.
TEST(CommandLine, HelpAndVersionAnswerWithoutAWindow) {
    const std::pair<const char*, const char*> cases[] = {
        {"--help", "Aufruf: tagablage [--help] [--version] [KARTE]\n"},
        {"-h", "Aufruf: tagablage [--help] [--version] [KARTE]\n"},
        {"--version", "tagablage " TAGABLAGE_VERSION_TEXT "\n"},
    };
    for (const auto& [option, firstLine] : cases) {
        SCOPED_TRACE(option);
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") +
                                    TAGABLAGE_PROGRAM + "' " + option + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), firstLine);
    }
}
#endif

TEST(HintTimings, HintShowsAfterHalfASecond) {
    // Installs the timings on the application that all tests share, so they are read back through
    // its style.
    InstallHintTimings(*qApp, 500, 7000);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

}  // namespace
}  // namespace tagablage::ui::testing
