// A held key presses "kopieren" once: its repeats, and a press of a key
// that was already down, start no run, answer no confirmation and cancel
// no run ("abbrechen"); a fresh press does each.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "WindowFixture.h"
#include "tests/support/Keys.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

using test::PressKey;
using test::ReleaseKey;

// Drives the real window with synthetic key presses and judges by what follows: whether a
// confirmation shows, how many photos are copied, whether the target folder appears. Two tests
// replace the user with scripted dialog answers, while the first sends keys into the open
// confirmation itself. The numbers passed with the keys rise through each scenario, and a trailing
// true marks a repeat.
class HeldKeyTest : public WindowTest {
protected:
    void SetUp() override {
        home_ = AddDrive('C', DriveKind::Fixed, "Persönlicher Ordner");
        // Three photos, so an undisturbed run makes three copies; the cancel test counts on that
        // number.
        card_ = AddCard('E');
        PutSample(card_, "Canon_40D.jpg", "IMG_0001.JPG");
        PutSample(card_, "Nikon_D70.jpg", "IMG_0002.JPG");
        PutSample(card_, "PaintTool_sample.jpg", "IMG_0003.JPG");
    }

    // Leaves the window active with the focus on the copy button, since focusWidget() is null
    // while no window of the application is active. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    QPushButton* OpenOnCopy() {
        TForm1& form = Open();
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QPushButton* copy = form.Run().Widgets().ButtonCopy;
        EXPECT_EQ(QApplication::focusWidget(), copy);
        return copy;
    }

    fs::path home_;
    fs::path card_;
};

// The fault as reported: Enter held on the window asked, its repeats
// answered "Ja", and the run started.
TEST_F(HeldKeyTest, HoldingEnterAsksOnceAndAnswersNothing) {
    QPushButton* copy = OpenOnCopy();
    bool openAfterRepeats = false;
    int asked = 0;
    QTimer user;
    user.setInterval(10);
    // The press below does not return while the confirmation is open, so a timer has to play the
    // user from inside the dialog's event loop. A tick without a modal window does nothing.
    QObject::connect(&user, &QTimer::timeout, [&] {
        // A QPointer turns null if a repeat makes the dialog go away, so the check after the
        // repeats never touches a deleted widget.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) return;
        ++asked;
        QWidget* yes = modal->focusWidget();
        PressKey(yes, Qt::Key_Return, 600, true);
        ReleaseKey(yes, Qt::Key_Return, 633, true);
        PressKey(yes, Qt::Key_Return, 633, true);
        openAfterRepeats = modal && modal->isVisible();
        // With the dialog already answered there is nothing left to send keys to; the flag stays
        // false and fails the test.
        if (!openAfterRepeats) return;
        ReleaseKey(yes, Qt::Key_Return, 700);
        PressKey(yes, Qt::Key_Escape, 900);
        ReleaseKey(yes, Qt::Key_Escape, 950);
        // Fallback if Escape did not close it: an open dialog would keep the press below from
        // returning, and each further tick would raise the count.
        if (modal && modal->isVisible()) modal->close();
    });
    user.start();
    PressKey(copy, Qt::Key_Return, 100);
    user.stop();
    ReleaseKey(copy, Qt::Key_Return, 1000);  // where the confirmation answered, its repeats went on
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(openAfterRepeats) << "a repeat answered the confirmation";
    EXPECT_EQ(form_->Run().Widgets().EditCopy->text().toStdString(), "");
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos"));
}

TEST_F(HeldKeyTest, RepeatsAndKeysAlreadyDownStartNoRunAndAFreshPressDoes) {
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<void(TForm1&)> held;  // leaves the key up
    };
    const Case cases[] = {
        {"Enter's repeats, its press unseen (held as the window came up)", Qt::Key_Return,
         [](TForm1& form) {
             QWidget* copy = form.Run().Widgets().ButtonCopy;
             PressKey(copy, Qt::Key_Return, 600, true);
             ReleaseKey(copy, Qt::Key_Return, 700);
         }},
        {"Enter held in the path field, which hands the focus on", Qt::Key_Return,
         [](TForm1& form) {
             QComboBox* path = form.Path().Widgets().ComboBoxPfad;
             path->setFocus();
             PressKey(QApplication::focusWidget(), Qt::Key_Return, 100);
             ASSERT_EQ(QApplication::focusWidget(), form.Run().Widgets().ButtonCopy);
             // Not marked as a repeat, and the button has seen no press before it: only the press
             // sent to the path field tells that Enter is already down.
             PressKey(QApplication::focusWidget(), Qt::Key_Return, 600);
             ReleaseKey(QApplication::focusWidget(), Qt::Key_Return, 700);
         }},
        {"Space's repeats", Qt::Key_Space,
         [](TForm1& form) {
             QWidget* copy = form.Run().Widgets().ButtonCopy;
             PressKey(copy, Qt::Key_Space, 600, true);
             ReleaseKey(copy, Qt::Key_Space, 650, true);
             ReleaseKey(copy, Qt::Key_Space, 700);
         }},
        {"Space already down: a press and the release that would click", Qt::Key_Space,
         [](TForm1& form) {
             QWidget* copy = form.Run().Widgets().ButtonCopy;
             // Goes to the form, so the button does not see Space go down. A Qt button clicks when
             // Space is released, which makes the later press and release on it look like a
             // complete click.
             PressKey(&form, Qt::Key_Space, 100);
             PressKey(copy, Qt::Key_Space, 600);
             ReleaseKey(copy, Qt::Key_Space, 700);
         }},
    };
    TForm1& form = Open();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton* copy = form.Run().Widgets().ButtonCopy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copy->setFocus();
        // "Nein" keeps a fresh press from starting a run, so the one window serves all cases in
        // turn.
        ScopedDialogAnswers answers({mrNo});
        c.held(form);
        ProcessMessages();
        EXPECT_TRUE(answers.Shown().empty()) << "asked";
        PressKey(copy, c.key, 900);
        ReleaseKey(copy, c.key, 950);
        ProcessMessages();
        // Counts the whole case: none after the held keys, then exactly one from the fresh press.
        EXPECT_EQ(answers.Shown().size(), 1u) << "a fresh press did not ask, or a held key did";
        if (!answers.Shown().empty()) {
            EXPECT_EQ(answers.Shown().back().caption, "Bestätigung");
        }
    }
    EXPECT_FALSE(fs::exists(home_ / "digitale Fotos"));
}

// The Enter that started the run is still down when "kopieren" has become
// "abbrechen".
TEST_F(HeldKeyTest, TheKeyThatStartedTheRunCancelsNothingAndAFreshPressCancels) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> duringRun;  // to "abbrechen", at the first photo
        bool cancels;
    };
    const Case cases[] = {
        {"Enter's repeats", [](QWidget* w) { PressKey(w, Qt::Key_Return, 600, true); }, false},
        {"Enter still down, a repeat not marked as one", [](QWidget* w) { PressKey(w, Qt::Key_Return, 600); },
         false},
        {"Enter up and down again",
         [](QWidget* w) {
             ReleaseKey(w, Qt::Key_Return, 500);
             PressKey(w, Qt::Key_Return, 600);
         },
         true},
        {"Space while Enter is held",
         [](QWidget* w) {
             // Space was up until now, so its press is a fresh one although Enter is still down:
             // what counts is the state of each key, not whether some key is held.
             PressKey(w, Qt::Key_Space, 600);
             ReleaseKey(w, Qt::Key_Space, 650);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the copies of the one before.
        fs::remove_all(home_ / "digitale Fotos");
        QPushButton* copy = OpenOnCopy();
        int copies = 0;
        // Called for each copy, inside the run, which makes it the place to press keys while
        // "abbrechen" is showing. Only the first call does so; returning nullopt lets the copy go
        // ahead.
        platform_.SetCopyFailure([&](const std::string&, const std::string&) -> std::optional<std::string> {
            if (++copies == 1) {
                EXPECT_EQ(copy->text(), "abbrechen");
                c.duringRun(copy);
            }
            return std::nullopt;
        });
        // "Ja" starts the run; the OK is used only when a cancelled run shows its message.
        ScopedDialogAnswers answers({mrYes, mrOK});
        PressKey(copy, Qt::Key_Return, 100);
        ReleaseKey(copy, Qt::Key_Return, 1000);
        // A cancel during the first copy stops the run before the second, so 1 instead of 3. The
        // dialogs go the other way: the confirmation alone, or the confirmation and the cancel
        // message.
        EXPECT_EQ(copies, c.cancels ? 1 : 3);
        EXPECT_EQ(answers.Shown().size(), c.cancels ? 2u : 1u);
        if (c.cancels && answers.Shown().size() == 2) {
            EXPECT_TRUE(answers.Shown()[1].text.starts_with("\rKopieren abgebrochen.")) << answers.Shown()[1].text;
        }
    }
}

}  // namespace
}  // namespace tagablage::ui::testing
