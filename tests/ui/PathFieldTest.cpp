// The destination path field and the explorer button: the key filter,
// the right-click that opens the folder chooser, and opening the folder
// in the file browser or saying that it is missing.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "WindowFixture.h"
#include "ui/ChooserAction.h"
#include "ui/SetPath.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

// Runs the path field against a window that has a fixed drive C: and a card E:, feeding it
// synthetic key and context-menu events. Results are read back from the field's text, the path
// derived from it, the recorded file browser calls, and the dialogs and beeps caught by
// ScopedDialogAnswers. The one test on the plain WindowTest adds its own drives before it opens
// the window.
class PathFieldTest : public WindowTest {
protected:
    // The drives are added before the window opens, so it starts with them. It must also be shown
    // and active: QApplication::focusWidget(), on which Type relies, is null while no window of
    // the program is active.
    void SetUp() override {
        driveC_ = AddDrive('C', DriveKind::Fixed, "System");
        AddCard('E');
        Open();
        ShowAndSettle();
        form_->activateWindow();
    }

    // Types into the field as the keyboard does: to the widget with the
    // focus, which is the field itself, not its edit part.
    void Type(const QString& text) {
        form_->Path().Widgets().ComboBoxPfad->setFocus();
        QWidget* target = QApplication::focusWidget();
        // A failed ASSERT leaves only this helper; the calling test carries on with nothing typed.
        ASSERT_TRUE(target == form_->Path().Widgets().ComboBoxPfad ||
                    target == form_->Path().Widgets().ComboBoxPfad->lineEdit());
        // Backspace and Return need their Qt key codes, since their character codes 8 and 13 are
        // not what Qt's widgets look for. The focus is asked for anew before every event, because
        // a key can move it, as Return does, and the following events then belong to the new
        // widget.
        for (QChar c : text) {
            int key = c.unicode();
            if (c == QLatin1Char('\b')) key = Qt::Key_Backspace;
            if (c == QLatin1Char('\r')) key = Qt::Key_Return;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, c);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
        ProcessMessages();
    }

    std::string FieldText() const { return form_->Path().Widgets().ComboBoxPfad->currentText().toStdString(); }

    void RightClick(QWidget* where) {
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, where->mapToGlobal(at));
        QApplication::sendEvent(where, &event);
        ProcessMessages();
    }

    // The real folder behind C:, where tests create folders and check that none appeared.
    fs::path driveC_;
};

TEST_F(PathFieldTest, ForbiddenCharactersAreRefusedWithABeep) {
    struct Case {
        const char* typed;
        const char* shown;
        int beeps;
    };
    // Each refused character is dropped by itself and beeps once, while the rest of the text goes
    // on. In the second case : * ? " < > and | are refused, which makes seven beeps.
    const Case cases[] = {
        {"C:\\Fotos", "C\\Fotos", 1},
        {"a/b:c*d?e\"f<g>h|i\\j", "a/bcdefghi\\j", 7},  // "/" separates folders
        {"Ärger 2009\b", "Ärger 200", 0},               // backspace and other control keys go through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form_->Path().Widgets().ComboBoxPfad->setEditText(QString());
        // New for each case, so that Beeps() counts from zero.
        ScopedDialogAnswers seam;
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(FieldText(), c.shown);
        EXPECT_EQ(seam.Beeps(), c.beeps);
    }
}

TEST_F(PathFieldTest, TypingAndPastingStopAt240CharactersAPathSetByTheProgramIsKeptWhole) {
    QComboBox* field = form_->Path().Widgets().ComboBoxPfad;
    // 249 letters and a backslash make 250 characters, ten over the limit for typing.
    const QString long250 = QString(249, QLatin1Char('a')) + QLatin1Char('\\');
    field->setEditText(long250);  // as a folder picked in the chooser
    EXPECT_EQ(field->currentText(), long250);
    field->lineEdit()->setCursorPosition(long250.size());
    Type(QStringLiteral("b"));
    EXPECT_EQ(field->currentText(), long250) << "typing cannot make it longer";
    Type(QStringLiteral("\b"));
    EXPECT_EQ(field->currentText().size(), 249) << "deleting still works";

    // Two below the limit: "y" and "z" fill it to 240 and "w" is refused.
    field->setEditText(QString(238, QLatin1Char('x')));
    field->lineEdit()->setCursorPosition(238);
    Type(QStringLiteral("yzw"));
    EXPECT_EQ(field->currentText(), QString(238, QLatin1Char('x')) + QStringLiteral("yz"));

    // Room for five more characters, so a paste of ten is cut to its first five, not refused as a
    // whole.
    field->setEditText(QString(235, QLatin1Char('x')));
    field->lineEdit()->setCursorPosition(235);
    QGuiApplication::clipboard()->setText(QStringLiteral("0123456789"));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(field->lineEdit(), &paste);
    EXPECT_EQ(field->currentText(), QString(235, QLatin1Char('x')) + QStringLiteral("01234"));
}

TEST_F(PathFieldTest, EnterMovesTheFocusToTheCopyButtonWhichAnswersTheNextEnter) {
    PutSample(Root() / "drive_E", "Canon_40D.jpg", "IMG_0001.JPG");
    form_->Path().Widgets().ComboBoxPfad->setEditText(QString());
    ScopedDialogAnswers seam;  // no answers: a confirmation would fail the test
    Type("Fotos\r");
    // Enter leaves the text as typed; no backslash is added at this point.
    EXPECT_EQ(FieldText(), "Fotos");
    EXPECT_EQ(form_->focusWidget(), form_->Run().Widgets().ButtonCopy);
    EXPECT_TRUE(seam.Shown().empty());
    EXPECT_EQ(seam.Beeps(), 0);

    // Queued only now, so that a dialog after the first Enter would have found no answer.
    // Declining keeps the run from creating the folder, which the last check confirms.
    seam.Queue(mrNo);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form_->focusWidget(), &enter);
    ProcessMessages();
    ASSERT_EQ(seam.Shown().size(), 1u);  // the copy run's confirmation, declined
    EXPECT_EQ(seam.Shown()[0].caption, "Bestätigung");
    EXPECT_FALSE(fs::exists(driveC_ / "Fotos"));
}

TEST_F(PathFieldTest, RightClickCleansTheFieldThenOpensTheChooserThere) {
    fs::create_directories(driveC_ / "Fotos" / "2009");
    struct Case {
        const char* text;
        bool onEditPart;
    };
    // Doubled and leading backslashes, forbidden characters and a drive prefix all reduce to the
    // same "Fotos\".
    const Case cases[] = {{"\\\\Fotos\\\\", true}, {"Fo?to*s", false}, {"C:\\Fotos", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form_->Path().Widgets().ComboBoxPfad->setEditText(QString::fromUtf8(c.text));  // pasted: not filtered yet
        std::string shownWhileOpen;
        // Runs while the chooser is open and has to close it by a button. The text is noted here
        // to show that the field is cleaned before the chooser appears, not after.
        ScopedChooserAction chooser([&](TForm2& dialog) {
            shownWhileOpen = FieldText();
            EXPECT_EQ(form_->Path().Chooser().ChooserPath, "C:\\Fotos\\");
            EXPECT_EQ(dialog.Widgets().ListBoxPath->currentRow(), 1);
            dialog.Widgets().ButtonAbbr->click();
        });
        // The cast gives both branches of the conditional a common type; a line edit and a combo
        // box pointer have none by themselves.
        RightClick(c.onEditPart ? static_cast<QWidget*>(form_->Path().Widgets().ComboBoxPfad->lineEdit())
                                : form_->Path().Widgets().ComboBoxPfad);
        // Without this check, a chooser that never opened would skip the expectations inside the
        // action unnoticed.
        EXPECT_EQ(chooser.Runs(), 1);
        EXPECT_EQ(shownWhileOpen, "Fotos\\");
        EXPECT_EQ(FieldText(), "Fotos\\");  // cancelled: still the cleaned text
        EXPECT_EQ(form_->Path().DestPath(), "Fotos\\");
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the edit menu showed";
    }

    // Starts from the "Fotos\" that the last case left in the field, so row 2 is the subfolder
    // 2009.
    ScopedChooserAction chooser([&](TForm2& dialog) {
        dialog.Widgets().ListBoxPath->setCurrentRow(2);  // into 2009
        ProcessMessages();
        dialog.Widgets().ButtonOk->click();
    });
    RightClick(form_->Path().Widgets().ComboBoxPfad->lineEdit());
    EXPECT_EQ(FieldText(), "Fotos\\2009\\");
    EXPECT_EQ(form_->Path().DestPath(), "Fotos\\2009\\");
}

TEST_F(PathFieldTest, ExplorerButtonOpensAnExistingFolder) {
    fs::create_directories(driveC_ / "Fotos");
    const std::pair<const char*, fs::path> cases[] = {
        {"Fotos", driveC_ / "Fotos"}, {"", driveC_},  // the drive root
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text);
        form_->Path().Widgets().ComboBoxPfad->setEditText(QString::fromUtf8(text));
        ScopedDialogAnswers seam;
        form_->Path().Widgets().ButtonExplor->click();
        ASSERT_FALSE(platform_.ExplorerCalls().empty());
        EXPECT_EQ(platform_.ExplorerCalls().back().drivePath, std::string("C:\\") + form_->Path().DestPath());
        // Compares the folders themselves, so a different spelling, such as a trailing slash, does
        // not matter.
        EXPECT_TRUE(fs::equivalent(platform_.ExplorerCalls().back().realPath, folder));
        EXPECT_TRUE(seam.Shown().empty());
        EXPECT_EQ(form_->focusWidget(), form_->Run().Widgets().ButtonCopy);
    }
    // One call for each case; looking at back() alone would miss an extra one.
    EXPECT_EQ(platform_.ExplorerCalls().size(), 2u);
}

TEST_F(PathFieldTest, ExplorerButtonSaysWhenTheFolderIsMissingOrCannotBeShown) {
    fs::create_directories(driveC_ / "Da");
    struct Case {
        const char* text;
        std::string message;
        std::size_t explorerCalls;
    };
    // Each with the folder the drive path is on this computer.
    const std::string real = "\r\t\t(" + driveC_.string() + "/";
    // A missing folder is noticed before the file browser is asked, hence no call. An existing one
    // is handed over first and the message follows the failure, hence one call.
    const Case cases[] = {
        {"Fehlt", "\r  Pfad \"C:\\Fehlt\\\" existiert nicht." + real + "Fehlt/)\r", 0},
        // No file browser installed: the folder exists, but nothing would show.
        {"Da", "\r  Pfad \"C:\\Da\\\" kann nicht gezeigt werden: kein Dateimanager installiert." + real + "Da/)\r", 1},
    };
    platform_.WithoutFileBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form_->Path().Widgets().ComboBoxPfad->setEditText(c.text);
        form_->Path().Widgets().ComboBoxPfad->setFocus();
        // A fixed cursor gives the position checks fixed numbers. The left edge is rounded down: a
        // width of 301 gives 500 - 301 + 150 = 349.
        QCursor::setPos(500, 400);
        // The platform keeps its calls across the cases, so only the difference belongs to this
        // one.
        const std::size_t callsBefore = platform_.ExplorerCalls().size();
        ScopedDialogAnswers seam({mrOK});
        form_->Path().Widgets().ButtonExplor->click();
        EXPECT_EQ(platform_.ExplorerCalls().size() - callsBefore, c.explorerCalls);
        EXPECT_EQ(seam.Beeps(), 1);
        ASSERT_EQ(seam.Shown().size(), 1u);
        const ShownDialog& shown = seam.Shown()[0];
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.caption, "Tagablage");
        EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(shown.hasIcon);
        // Centred on the cursor, its top 100 pixels above it.
        EXPECT_EQ(shown.left, 500 - shown.width + shown.width / 2);
        EXPECT_EQ(shown.top, 300);
        EXPECT_EQ(FieldText(), std::string(c.text) + "\\");
        EXPECT_EQ(form_->focusWidget(), form_->Run().Widgets().ButtonCopy);
    }
    // Reporting the missing folder must not create it.
    EXPECT_FALSE(fs::exists(driveC_ / "Fehlt"));
}

TEST_F(WindowTest, APastedLinuxPathBecomesItsDriveAndThePathBelowIt) {
    const fs::path home = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
    const fs::path data = AddDrive('F', DriveKind::Fixed, "Daten");
    AddCard('E');
    TForm1& form = Open();
    struct Case {
        std::string text;
        char drive;
        const char* path;
    };
    // All cases share one window, so the drive chosen by one is where the next begins.
    // "Bilder/Urlaub" lands on C: because the case before it chose C:. The two "x" cases move to
    // F: so that "~/Bilder" and "~" have to switch back.
    const Case cases[] = {
        {(data / "Urlaub 2026").string(), 'F', "Urlaub 2026\\"},
        {home.string() + "/Bilder/Kamera/", 'C', "Bilder\\Kamera\\"},
        {home.string(), 'C', ""},
        {"Bilder/Urlaub", 'C', "Bilder\\Urlaub\\"},  // not absolute: on the drive chosen
        // "~" is the home folder, as everywhere on Linux.
        {(data / "x").string(), 'F', "x\\"},
        {"~/Bilder", 'C', "Bilder\\"},
        {(data / "x").string(), 'F', "x\\"},
        {"~", 'C', ""},
        {"~\\Bilder\\2024", 'C', "Bilder\\2024\\"},
        {"~/", 'C', ""},
        // Only at the start, and only alone: another user's "~anna" is a name.
        {"a~/b", 'C', "a~\\b\\"},
        {"~anna/x", 'C', "~anna\\x\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form.Path().Widgets().ComboBoxPfad->setEditText(QString::fromStdString(c.text));  // pasted
        // Setting the text alone does not convert it; this call splits it into drive and path and
        // writes the path back to the field.
        form.Path().RefreshDestPath();
        EXPECT_EQ(form.Path().DestPath(), c.path);
        EXPECT_EQ(form.DestDrives().SelectedLetter(), c.drive);
        EXPECT_EQ(form.Path().DestDrive(), std::string(1, c.drive) + ":\\");
        EXPECT_EQ(form.Path().Widgets().ComboBoxPfad->currentText().toStdString(), c.path);
    }
}

}  // namespace
}  // namespace tagablage::ui::testing
