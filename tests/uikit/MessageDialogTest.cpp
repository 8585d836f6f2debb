/*
 * Builds message dialogs and inspects them mostly without running them: caption, icon and buttons
 * first, then the layout of the text, and finally the outer frame. Layout checks compare measured
 * positions and font metrics, not fixed pixels, so they hold for different fonts. Just the frame
 * tests show a dialog, because the real frame can be compared only then.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/kit/MessageDialog.h"
#include "ui/kit/MessageText.h"

namespace tagablage::ui {
namespace {

using Captions = std::vector<std::string>;

TEST(CreateMessageDialog, KindGivesCaptionAndIcon) {
    struct Case {
        MsgDlgType kind;
        std::string caption;
        bool icon;
    };
    const Case cases[] = {
        {MsgDlgType::Warning, "Warnung", true},         {MsgDlgType::Error, "Fehler", true},
        {MsgDlgType::Information, "Information", true}, {MsgDlgType::Confirmation, "Bestätigung", true},
        {MsgDlgType::Custom, "Tagablage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto dialog = CreateMessageDialog("Text", c.kind, mbOK);
        EXPECT_EQ(dialog->Caption(), c.caption);
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(dialog->Kind(), c.kind);
        EXPECT_EQ(dialog->HasIcon(), c.icon);
        const auto* icon = dialog->findChild<QLabel*>("iconLabel");
        // A missing label and a label with an empty pixmap both count as no icon.
        EXPECT_EQ(icon != nullptr && !icon->pixmap().isNull(), c.icon);
    }
}

TEST(CreateMessageDialog, ButtonSetGivesGermanButtonsInFixedOrder) {
    struct Case {
        unsigned buttons;
        Captions captions;
        std::string defaultCaption;
    };
    // The flags are or-ed into one number, so the order they are written in is lost and the dialog
    // must supply its own. In the last row OK is the default although &Ja stands first.
    const Case cases[] = {
        {mbOK, {"OK"}, "OK"},
        {mbYes | mbNo, {"&Ja", "&Nein"}, "&Ja"},
        {mbNo | mbYes, {"&Ja", "&Nein"}, "&Ja"},
        {mbOK | mbCancel, {"OK", "Abbrechen"}, "OK"},
        {mbCancel | mbOK | mbNo | mbYes, {"&Ja", "&Nein", "OK", "Abbrechen"}, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        auto dialog = CreateMessageDialog("Text", MsgDlgType::Confirmation, c.buttons);
        EXPECT_EQ(dialog->ButtonCaptions(), c.captions);
        const auto buttons = dialog->findChildren<QPushButton*>();
        // Without this check a dialog with no buttons would pass the loop below unnoticed.
        ASSERT_EQ(buttons.size(), static_cast<qsizetype>(c.captions.size()));
        for (const QPushButton* b : buttons) {
            // Compares both ways: the named button must be the default and the others must not be.
            EXPECT_EQ(b->isDefault(), b->text().toStdString() == c.defaultCaption) << b->text().toStdString();
        }
    }
}

TEST(CreateMessageDialog, CarriageReturnsBreakLines) {
    // Custom: no icon, whose height would hide the text's.
    auto one = CreateMessageDialog("kein Wechsellaufwerk", MsgDlgType::Custom, mbOK);
    auto three = CreateMessageDialog("\rkein Wechsellaufwerk\r", MsgDlgType::Custom, mbOK);
    // Text() returns the message as passed in, while the label holds it with line feeds.
    EXPECT_EQ(three->Text(), "\rkein Wechsellaufwerk\r");
    const auto* text = three->findChild<MessageText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "\nkein Wechsellaufwerk\n");
    const int lineHeight = text->fontMetrics().lineSpacing();
    // The two breaks make three lines, the outer ones empty. Two pixels of slack are allowed: at a
    // line spacing of 15 the text must be at least 43 high, and the dialog at least 28 higher than
    // the one-line one.
    EXPECT_GE(text->sizeHint().height(), 3 * lineHeight - 2);
    EXPECT_GE(three->Height() - one->Height(), 2 * lineHeight - 2);
    // The second line starts at the left margin, not after the first.
    EXPECT_EQ(text->positionOf(1).x(), text->positionOf(0).x());
    // Index 0 is the leading break on the empty first line, index 1 the "k" that opens the second.
    EXPECT_GT(text->positionOf(1).y(), text->positionOf(0).y());
}

TEST(CreateMessageDialog, TabsAlignTheCopyRunColumns) {
    // The confirmation of a copy run lines up its values in one column.
    const std::string text =
        "Fotos mit Aufnahmedatum...\r"
        "\r\t    ab\t01.12.2026"
        "\r\t    bis\t14.12.2026"
        "\r\rkopieren    von\tE:\\DCIM\\"
        "\r\t   nach\tC:\\digitale Fotos\\[yyyy-mm-dd] ";
    auto dialog = CreateMessageDialog(text, MsgDlgType::Confirmation, mbYes | mbNo);
    const auto* label = dialog->findChild<MessageText*>();
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    std::vector<qreal> columns;
    for (const QString& value : {QStringLiteral("01.12"), QStringLiteral("14.12"), QStringLiteral("E:\\DCIM"),
                                 QStringLiteral("C:\\digitale")}) {
        // Searched in the label's own text, because positionOf() takes an index into that and not
        // into the string passed in.
        const int at = shown.indexOf(value);
        ASSERT_GE(at, 0);
        columns.push_back(label->positionOf(at).x());
    }
    // The rows reach the column by different routes: "ab" with a tab on each side, "kopieren
    // von" with a single tab after a label that already runs past the first stop.
    for (qreal x : columns) {
        EXPECT_EQ(x, columns[0]);
    }
    // The labels before the column ("ab", "nach") are indented by a tab.
    const qreal ab = label->positionOf(shown.indexOf(QStringLiteral("    ab"))).x();
    // The search text starts with the spaces, so this is the spot right after the tab and the tab
    // alone must move it off the margin.
    EXPECT_GT(ab, 0);
    EXPECT_LT(ab, columns[0]);
    // Stops every eight average character widths.
    EXPECT_EQ(label->tabStopDistance(), 8 * label->fontMetrics().averageCharWidth());
}

TEST(CreateMessageDialog, LongTextWrapsAtHalfTheScreenWidth) {
    // 400 letters without a space: keeping to the limit takes a break inside the word.
    const std::string longPath(400, 'x');
    auto dialog = CreateMessageDialog("\r  Pfad \"C:\\" + longPath + "\" existiert nicht.\r", MsgDlgType::Custom, mbOK);
    const auto* text = dialog->findChild<MessageText*>();
    ASSERT_NE(text, nullptr);
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(text->sizeHint().width(), half);
    // Margins come on top of the text, so the dialog as a whole gets the wider limit.
    EXPECT_LE(dialog->Width(), QGuiApplication::primaryScreen()->geometry().width());
}

TEST(MessageDialog, OuterSizeIsKnownBeforeShowAndMatchesTheShownFrame) {
    auto dialog = CreateMessageDialog("\rkein Wechsellaufwerk mit Kameradaten gefunden!\r", MsgDlgType::Warning, mbOK);
    // Read before show(), since a caller has to know the outer size to place the dialog.
    const int width = dialog->Width();
    const int height = dialog->Height();
    const int left = dialog->Left();
    const int top = dialog->Top();
    EXPECT_GT(width, 100);
    EXPECT_GT(height, 50);
    // The capitalised getters include the frame; Qt's width() and height() cover the client area
    // alone.
    EXPECT_GE(width, dialog->width());
    EXPECT_GE(height, dialog->height());

    dialog->show();
    // Lets the window system's events arrive before the frame is measured.
    QApplication::processEvents();
    const QRect frame = dialog->frameGeometry();
    EXPECT_EQ(frame, QRect(left, top, width, height));
    // Showing the dialog must not change the values a caller has already used.
    EXPECT_EQ(dialog->Width(), width);
    EXPECT_EQ(dialog->Height(), height);
    dialog->hide();
}

TEST(MessageDialog, LeftAndTopMoveTheOuterFrame) {
    auto dialog = CreateMessageDialog("x", MsgDlgType::Information, mbOK);
    // Two different values, so mixed-up axes would show. Both are read after both calls, so the
    // second must leave the first alone.
    dialog->SetLeft(12);
    dialog->SetTop(33);
    EXPECT_EQ(dialog->Left(), 12);
    EXPECT_EQ(dialog->Top(), 33);
    dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(dialog->frameGeometry().topLeft(), QPoint(12, 33));
    dialog->hide();
}

}  // namespace
}  // namespace tagablage::ui
