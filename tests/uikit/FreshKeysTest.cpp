// A held key answers no message box: neither its repeats nor a press of a
// key that was already down when the box came up; a key pressed while the
// box is shown does, and so does a key the program did not see come up
// while another program had the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/support/Keys.h"
#include "ui/kit/MessageDialog.h"
#include "ui/kit/Placement.h"

namespace tagablage::ui {
namespace {

using test::PressKey;
using test::ReleaseKey;

using Keys = std::function<void(QWidget*)>;

struct Case {
    const char* name;
    Keys before;  // to a control outside the box, before it is shown
    Keys held;    // to the box's focused button: must not answer
    Keys fresh;   // then: must answer
    int result;
};

struct Outcome {
    bool openAfterHeld = false;
    bool answeredByFresh = false;
    int result = mrNone;
};

// The confirmation really runs modally; a timer plays the user.
Outcome Play(const Case& c) {
    QWidget outside;
    auto dialog = CreateMessageDialog("\rkopieren?\r", MsgDlgType::Confirmation, mbYes | mbNo);
    c.before(&outside);
    Outcome out;
    QTimer::singleShot(0, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        // The box's Alt keys are its window's shortcuts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        c.held(modal->focusWidget());
        QTest::qWait(150);  // a button's Alt key clicks it a moment later
        out.openAfterHeld = modal && modal->isVisible();
        if (!out.openAfterHeld) return;
        c.fresh(modal->focusWidget());
        QTest::qWait(150);
        out.answeredByFresh = !modal || !modal->isVisible();
        if (!out.answeredByFresh) modal->close();
    });
    out.result = ShowPlacedDialog(std::move(dialog), PlaceAsCreated, 0, 0, {});
    return out;
}

TEST(FreshKeys, AHeldKeyAnswersNoBoxAndAFreshPressDoes) {
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Case cases[] = {
        {"Enter held: its repeats",
         [](QWidget* w) { PressKey(w, Qt::Key_Return, 100); },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 600, true);
             ReleaseKey(w, Qt::Key_Return, 633, true);
             PressKey(w, Qt::Key_Return, 633, true);
             ReleaseKey(w, Qt::Key_Return, 650);
         },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 900);
             ReleaseKey(w, Qt::Key_Return, 950);
         },
         mrYes},
        {"Enter held: a repeat not marked as one",
         [](QWidget* w) { PressKey(w, Qt::Key_Return, 100); },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 600);
             ReleaseKey(w, Qt::Key_Return, 650);
         },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 900);
             ReleaseKey(w, Qt::Key_Return, 950);
         },
         mrYes},
        {"Space held: a press and the release that would click",
         [](QWidget* w) { PressKey(w, Qt::Key_Space, 100); },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Space, 600);
             ReleaseKey(w, Qt::Key_Space, 650);
         },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Space, 900);
             ReleaseKey(w, Qt::Key_Space, 950);
         },
         mrYes},
        {"Alt+N held: a repeat not marked as one",
         [alt](QWidget* w) {
             PressKey(w, Qt::Key_Alt, 90, false, alt);
             PressKey(w, Qt::Key_N, 100, false, alt);
         },
         [alt](QWidget* w) {
             PressKey(w, Qt::Key_N, 600, false, alt);
             ReleaseKey(w, Qt::Key_N, 650, false, alt);
         },
         [alt](QWidget* w) {
             PressKey(w, Qt::Key_N, 900, false, alt);
             ReleaseKey(w, Qt::Key_N, 950, false, alt);
             ReleaseKey(w, Qt::Key_Alt, 960);
         },
         mrNo},
        {"Escape held: its repeats",
         [](QWidget* w) { PressKey(w, Qt::Key_Escape, 100); },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Escape, 600, true);
             ReleaseKey(w, Qt::Key_Escape, 650);
         },
         [](QWidget* w) {
             PressKey(w, Qt::Key_Escape, 900);
             ReleaseKey(w, Qt::Key_Escape, 950);
         },
         mrCancel},
        {"Enter went down and came up while another program had the keyboard",
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 100);
             QApplicationStateChangeEvent away(Qt::ApplicationInactive);
             QApplication::sendEvent(qApp, &away);
             QApplicationStateChangeEvent back(Qt::ApplicationActive);
             QApplication::sendEvent(qApp, &back);
         },
         [](QWidget*) {},
         [](QWidget* w) {
             PressKey(w, Qt::Key_Return, 900);
             ReleaseKey(w, Qt::Key_Return, 950);
         },
         mrYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Play(c);
        EXPECT_TRUE(out.openAfterHeld) << "answered " << out.result;
        EXPECT_TRUE(out.answeredByFresh);
        EXPECT_EQ(out.result, c.result);
    }
}

}  // namespace
}  // namespace tagablage::ui
