/*
 * Checks that an exception ends in an error box and not in a crash, both inside a running event
 * loop and in start-up code wrapped by RunGuarded. Scripted answers stand in for the user and
 * record each box, so the tests read text, caption and buttons afterwards.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "ui/kit/Application.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/ErrorDisplay.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui {
namespace {

const std::vector<std::string> OkOnly{"OK"};

// Runs a real event loop in which `handler` throws, then one more
// handler; true when the loop went on to the second.
bool LoopGoesOnAfter(const std::function<void()>& handler) {
    QEventLoop loop;
    bool after = false;
    // Neither handler runs before exec(), so the throw happens inside the loop.
    QTimer::singleShot(0, handler);
    QTimer::singleShot(0, [&] {
        after = true;
        loop.quit();
    });
    // With the loop as context object, the timer dies with it and cannot fire after the return.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a hang fails below, not forever
    loop.exec();
    return after;
}

TEST(Application, ExceptionInAHandlerIsShownAndTheLoopGoesOn) {
    ScopedDialogAnswers answers({mrOK, mrOK});
    EXPECT_TRUE(LoopGoesOnAfter([] { throw RangeError(); }));
    ASSERT_EQ(answers.Shown().size(), 1u);
    const ShownDialog& shown = answers.Shown()[0];
    EXPECT_EQ(shown.text, "Fehler bei Bereichsprüfung");
    EXPECT_EQ(shown.caption, "Fehler");
    EXPECT_EQ(shown.kind, MsgDlgType::Error);
    EXPECT_TRUE(shown.hasIcon);
    EXPECT_EQ(shown.buttons, OkOnly);

    // An int carries no message, so a fixed text is expected. Shown() keeps the first box, which
    // puts this one at index 1.
    EXPECT_TRUE(LoopGoesOnAfter([] { throw 42; }));
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].text, "Unbekannter Fehler");
}

TEST(Application, UnansweredErrorBoxInATestDoesNotTakeTheLoopDown) {
    ScopedDialogAnswers answers;  // no answer: the error box itself fails
    EXPECT_TRUE(LoopGoesOnAfter([] { throw std::runtime_error("kaputt"); }));
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].text, "kaputt");
}

TEST(RunGuarded, StartUpErrorIsShownAndEndsWithZero) {
    ScopedDialogAnswers answers({mrOK});
    // The explicit int is needed: a body that only throws would be deduced as void.
    EXPECT_EQ(RunGuarded([]() -> int { throw RangeError(); }), 0);
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].text, "Fehler bei Bereichsprüfung");
    EXPECT_EQ(answers.Shown()[0].caption, "Fehler");
    EXPECT_EQ(answers.Shown()[0].buttons, OkOnly);
}

TEST(RunGuarded, NormalEndKeepsTheExitCode) {
    ScopedDialogAnswers answers;
    // 3 differs from the 0 that the error path returns.
    EXPECT_EQ(RunGuarded([] { return 3; }), 3);
    EXPECT_TRUE(answers.Shown().empty());
}

}  // namespace
}  // namespace tagablage::ui
