/*
 * Checks where ShowPlacedDialog puts a message dialog and what it returns, along two routes. With
 * a ScopedDialogAnswers installed, a call takes its result from the queued answers and the
 * dialog's frame and text are recorded in Shown(), so no user is needed. With none installed the
 * dialog runs modally, and a timer started beforehand clicks, types or closes it. The tests of the
 * modal route therefore first assert that no seam is left over.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "ui/kit/DialogAnswers.h"
#include "ui/kit/MessageDialog.h"
#include "ui/kit/Placement.h"

namespace tagablage::ui {
namespace {

constexpr int W = 300;
constexpr int H = 120;

// A dialog whose outer size is W x H, so the table can be read.
std::unique_ptr<MessageDialog> DialogOfSize(int width, int height) {
    // The dialog has to exist before its frame can be measured, so it is built at its natural size
    // and resized afterwards.
    auto dialog = CreateMessageDialog("Text", MsgDlgType::Custom, mbOK);
    // A layout with a size constraint would enforce its own size again and undo setFixedSize
    // below.
    dialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // Width() and Height() include the frame, while Qt's width() and height() do not. With a frame
    // 8 pixels wide in total, an outer width of 300 needs a client width of 292.
    const int frameW = dialog->Width() - dialog->width();
    const int frameH = dialog->Height() - dialog->height();
    dialog->setFixedSize(width - frameW, height - frameH);
    return dialog;
}

struct PlaceCase {
    const char* name;
    PlaceMode mode;
    // dx is measured from the anchor to the dialog's right edge, dy from the anchor to its top
    // edge. For the cursor at (700, 400) with dx 150 and dy -100, left is 700 + 150 - 300 = 550
    // and top is 300.
    int dx, dy;
    // Read for PlaceAtMainWindow, where the anchor is the right edge, mainLeft + mainWidth: 400 +
    // 457 - 128 - 300 gives left 429. The cursor rows leave these at zero.
    int mainLeft, mainTop, mainWidth;
    QPoint cursor;
    // Right and bottom are one past the last pixel, so a dialog clamped at the right has left =
    // right - W, here 1380 - 300 = 1080.
    Rect workArea;
    int left, top;  // expected outer frame position
};

// Task bar at the top and left: the work area starts at (100, 50).
constexpr Rect Area{100, 50, 1380, 850};
// Smaller than the dialog both ways.
constexpr Rect Tiny{100, 50, 300, 120};
// A monitor left of the primary one: all coordinates negative.
constexpr Rect LeftMonitor{-1280, -200, 0, 824};

// clang-format off
const PlaceCase placeCases[] = {
    // mode 1, as the copy run calls it: right edge 128 left of the main
    // window's right edge, top 1 below its top
    {"main window, inside", PlaceAtMainWindow, -128, 1, 400, 300, 457, {}, Area, 857 - 128 - W, 301},
    {"main window far left: left clamp", PlaceAtMainWindow, -128, 1, 0, 300, 457, {}, Area, 100, 301},
    {"main window past the right edge: right clamp", PlaceAtMainWindow, -128, 1, 1300, 300, 457, {}, Area, 1380 - W, 301},
    {"main window low: bottom clamp", PlaceAtMainWindow, -128, 1, 400, 800, 457, {}, Area, 429, 850 - H},
    {"main window above the work area: top clamp", PlaceAtMainWindow, -128, 1, 400, -20, 457, {}, Area, 429, 50},
    {"main window, dialog larger than work area", PlaceAtMainWindow, -128, 1, 0, 60, 457, {}, Tiny, 100, 50},
    // mode 2, as the explorer button calls it: centred on the cursor, top
    // 100 above it
    {"cursor, inside", PlaceAtCursor, W / 2, -100, 0, 0, 0, {700, 400}, Area, 700 - W / 2, 300},
    {"cursor near right edge", PlaceAtCursor, W / 2, -100, 0, 0, 0, {1300, 400}, Area, 1380 - W, 300},
    {"cursor near left edge", PlaceAtCursor, W / 2, -100, 0, 0, 0, {120, 400}, Area, 100, 300},
    {"cursor near top", PlaceAtCursor, W / 2, -100, 0, 0, 0, {700, 120}, Area, 550, 50},
    {"cursor near bottom", PlaceAtCursor, W / 2, -100, 0, 0, 0, {700, 849}, Area, 550, 850 - H},
    {"cursor, dialog larger than work area", PlaceAtCursor, W / 2, -100, 0, 0, 0, {200, 100}, Tiny, 100, 50},
    {"cursor on a monitor with negative coordinates", PlaceAtCursor, W / 2, -100, 0, 0, 0, {-10, -150}, LeftMonitor,
     -W, -200},
    // extreme offsets must not overflow into the wrong side
    {"huge offsets", PlaceAtCursor, 2147483647, 2147483647, 0, 0, 0, {700, 400}, Area, 1380 - W, 850 - H},
    {"huge negative offsets", PlaceAtCursor, -2147483647 - 1, -2147483647 - 1, 0, 0, 0, {-700, -400}, Area, 100, 50},
};
// clang-format on

TEST(ShowPlacedDialog, ClampsIntoTheWorkAreaInTheStatedOrder) {
    for (const PlaceCase& c : placeCases) {
        SCOPED_TRACE(c.name);
        // A fresh seam per row keeps Shown() at one entry and leaves no answer over for the next
        // row.
        ScopedDialogAnswers answers({mrOK});
        auto dialog = DialogOfSize(W, H);
        // The expected positions are computed from W and H, so a dialog of another size would make
        // the rest of the row meaningless.
        ASSERT_EQ(dialog->Width(), W);
        ASSERT_EQ(dialog->Height(), H);
        PlacementContext ctx{c.mainLeft, c.mainTop, c.mainWidth, c.workArea, [&] { return c.cursor; }};
        // The order of the clamps shows in the Tiny rows: the right clamp gives 300 - 300 = 0,
        // then the left clamp moves it to 100. The top edge likewise ends at 50, so the upper left
        // corner stays visible when the dialog does not fit.
        ShowPlacedDialog(std::move(dialog), c.mode, c.dx, c.dy, ctx);
        ASSERT_EQ(answers.Shown().size(), 1u);
        EXPECT_EQ(answers.Shown()[0].left, c.left);
        EXPECT_EQ(answers.Shown()[0].top, c.top);
        EXPECT_EQ(answers.Shown()[0].width, W);
        EXPECT_EQ(answers.Shown()[0].height, H);
    }
}

TEST(ShowPlacedDialog, AsCreatedKeepsTheCentredPlaceAndIgnoresOffsets) {
    ScopedDialogAnswers answers({mrOK});
    auto built = CreateMessageDialog("\rkein Wechsellaufwerk mit Kameradaten gefunden!\r", MsgDlgType::Warning, mbOK);
    // The whole screen counts here, not the area left free by task bars.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Both halves are rounded down separately. For a screen of 800 and a dialog of 301 this gives
    // 400 - 150 = 250, where (800 - 301) / 2 would give 249.
    const int left = screen.width() / 2 - built->Width() / 2;
    const int top = screen.height() / 2 - built->Height() / 2;
    EXPECT_EQ(built->Left(), left);
    EXPECT_EQ(built->Top(), top);

    // Main window, work area and cursor are all far off the centred place, so using any of them
    // would show in the recorded position.
    PlacementContext ctx{5000, 5000, 457, Tiny, [] { return QPoint(-5000, -5000); }};
    ShowPlacedDialog(std::move(built), PlaceAsCreated, -128, 1000, ctx);
    ASSERT_EQ(answers.Shown().size(), 1u);
    EXPECT_EQ(answers.Shown()[0].left, left);
    EXPECT_EQ(answers.Shown()[0].top, top);
}

TEST(ShowPlacedDialog, ReturnsTheSeamAnswerUnchanged) {
    // 42 and -1 belong to no button, and mrOK and mrCancel are not offered by a Yes/No dialog: the
    // answer is not checked against the buttons.
    const int results[] = {mrYes, mrNo, mrOK, mrCancel, mrNone, 42, -1};
    ScopedDialogAnswers answers;
    for (int r : results) {
        answers.Queue(r);
    }
    for (int r : results) {
        EXPECT_EQ(ShowPlacedDialog(CreateMessageDialog("?", MsgDlgType::Confirmation, mbYes | mbNo), PlaceAtCursor, 0,
                                   0, PlacementContext{0, 0, 0, Area, [] { return QPoint(); }}),
                  r);
    }
    EXPECT_EQ(answers.PendingAnswers(), 0u);
}

TEST(ShowPlacedDialog, ThrowsInsteadOfBlockingWhenNoAnswerIsQueued) {
    ScopedDialogAnswers answers({mrYes});
    EXPECT_EQ(ShowPlacedDialog(CreateMessageDialog("eins", MsgDlgType::Custom, mbOK), PlaceAsCreated, 0, 0, {}), mrYes);
    // The one answer is used up by the first call. The second dialog is still recorded before the
    // exception leaves, which is why Shown() holds two entries below.
    EXPECT_THROW(ShowPlacedDialog(CreateMessageDialog("zwei", MsgDlgType::Custom, mbOK), PlaceAsCreated, 0, 0, {}),
                 UnexpectedDialog);
    ASSERT_EQ(answers.Shown().size(), 2u);
    EXPECT_EQ(answers.Shown()[1].text, "zwei");
}

TEST(ShowPlacedDialog, InnermostSeamAnswersAndTheOuterComesBack) {
    ScopedDialogAnswers outer({mrNo});
    {
        ScopedDialogAnswers inner({mrYes});
        EXPECT_EQ(ShowPlacedDialog(CreateMessageDialog("a", MsgDlgType::Custom, mbOK), PlaceAsCreated, 0, 0, {}),
                  mrYes);
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    // Dialog "a" went to the inner seam alone, so the outer one still has its mrNo and records
    // just this dialog.
    EXPECT_EQ(ShowPlacedDialog(CreateMessageDialog("b", MsgDlgType::Custom, mbOK), PlaceAsCreated, 0, 0, {}), mrNo);
    EXPECT_EQ(outer.Shown().size(), 1u);
}

// Without a seam the dialog really runs modally; a timer plays the user.
int ShowAndAct(std::unique_ptr<MessageDialog> dialog, const std::function<void(QWidget*)>& act,
               QPointer<MessageDialog>* watch = nullptr) {
    // Has to be set before the dialog is moved away. A QPointer turns null when its object is
    // destroyed, which lets the caller check the dialog's end.
    if (watch) {
        *watch = dialog.get();
    }
    // Queued before the blocking call; it fires once the dialog's own event loop runs.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        // Leaves the lambda on failure, so act never gets a null widget.
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
    return ShowPlacedDialog(std::move(dialog), PlaceAsCreated, 0, 0, {});
}

QPushButton* ButtonCaptioned(QWidget* dialog, const QString& caption) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        // The text includes the mnemonic sign, so callers ask for "&Ja", not "Ja".
        if (b->text() == caption) {
            return b;
        }
    }
    return nullptr;
}

TEST(ShowPlacedDialog, ModalRunReturnsTheButtonsResultAndDestroysTheDialog) {
    ASSERT_EQ(ScopedDialogAnswers::Installed(), nullptr);
    QPointer<MessageDialog> watch;
    const int yes = ShowAndAct(
        CreateMessageDialog("kopieren?", MsgDlgType::Confirmation, mbYes | mbNo),
        [](QWidget* d) { QTest::mouseClick(ButtonCaptioned(d, "&Ja"), Qt::LeftButton); }, &watch);
    EXPECT_EQ(yes, mrYes);
    EXPECT_TRUE(watch.isNull());

    EXPECT_EQ(ShowAndAct(CreateMessageDialog("kopieren?", MsgDlgType::Confirmation, mbYes | mbNo),
                         [](QWidget* d) { QTest::mouseClick(ButtonCaptioned(d, "&Nein"), Qt::LeftButton); }),
              mrNo);
    // The key goes to the dialog itself, not to a button, and must still trigger OK.
    EXPECT_EQ(ShowAndAct(CreateMessageDialog("x", MsgDlgType::Custom, mbOK),
                         [](QWidget* d) { QTest::keyClick(d, Qt::Key_Return); }),
              mrOK);
}

TEST(ShowPlacedDialog, ClosingWithoutAButtonGivesCancel) {
    ASSERT_EQ(ScopedDialogAnswers::Installed(), nullptr);
    // The braced list needs a single element type, hence the conversion of mbOK. Cancel is
    // expected even though neither set of buttons contains it.
    for (unsigned buttons : {mbYes | mbNo, unsigned{mbOK}}) {
        EXPECT_EQ(
            ShowAndAct(CreateMessageDialog("x", MsgDlgType::Confirmation, buttons), [](QWidget* d) { d->close(); }),
            mrCancel);
        EXPECT_EQ(ShowAndAct(CreateMessageDialog("x", MsgDlgType::Confirmation, buttons),
                             [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }),
                  mrCancel);
    }
}

TEST(ShowPlacedDialog, ShownFramePositionIsThePlacedOne) {
    // Placement sets the outer frame; the real show must put it there.
    ASSERT_EQ(ScopedDialogAnswers::Installed(), nullptr);
    auto dialog = CreateMessageDialog("x", MsgDlgType::Warning, mbOK);
    // Read now, because the dialog is moved away and destroyed by the time the result is compared.
    const int width = dialog->Width();
    const int height = dialog->Height();
    QRect shownFrame;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        // The frame can only be read while the dialog is up.
        shownFrame = modal->frameGeometry();
        modal->close();
    });
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last pixel inside, Rect's right is one past it: a screen 800 wide from
    // 0 has right() 799 and needs 800.
    PlacementContext ctx{0, 0, 0, Rect{screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1},
                         [] { return QPoint(400, 300); }};
    ShowPlacedDialog(std::move(dialog), PlaceAtCursor, width / 2, -100, ctx);
    // Written as -width + width / 2 because of odd widths: 301 gives 400 - 301 + 150 = 249, while
    // 400 - 301 / 2 would be 250.
    EXPECT_EQ(shownFrame, QRect(400 - width + width / 2, 200, width, height));
}

}  // namespace
}  // namespace tagablage::ui
