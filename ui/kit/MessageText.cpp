/*
 * Lays out plain text in a QTextDocument and makes the widget exactly as large as the result. The
 * constructor fills the document and calls relayout(), which sets font, tab stops and wrap width;
 * sizeHint(), positionOf() and paintEvent() then read that one layout. A font or style change runs
 * relayout() again, so that size, positions and drawing keep agreeing.
 */
#include "ui/kit/MessageText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace tagablage::ui {

MessageText::MessageText(const QString& text, int maxWidth, QWidget* parent) : QWidget(parent), maxWidth_(maxWidth) {
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(false);
    document_.setPlainText(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

qreal MessageText::tabStopDistance() const { return document_.defaultTextOption().tabStopDistance(); }

// The index counts through the whole text, while a layout counts from the start of its own block:
// in "ab\ncd", index 3 is position 0 of the second block. An index outside the text gives (0, 0).
QPointF MessageText::positionOf(int index) const {
    const QTextBlock block = document_.findBlock(index);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout) {
        return {};
    }
    const int inBlock = index - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) {
        return {};
    }
    const QPointF origin = layout->position();
    return {origin.x() + line.cursorToX(inBlock), origin.y() + line.y()};
}

void MessageText::relayout() {
    document_.setDefaultFont(font());
    QTextOption option = document_.defaultTextOption();
    // Columns such as "ab\t14.12.2026" over "nach\tC:\..." line up only
    // with stops this narrow; Qt's default of 80 pixels would not do.
    option.setTabStopDistance(8.0 * fontMetrics().averageCharWidth());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
    // Lifts the width left by an earlier layout, so that idealWidth() measures the lines
    // unwrapped.
    document_.setTextWidth(-1);
    if (document_.idealWidth() > maxWidth_) {
        document_.setTextWidth(maxWidth_);
    } else {
        // Rounded up, as a width a fraction too small could wrap the longest line: 120.3 becomes
        // 121.
        document_.setTextWidth(std::ceil(document_.idealWidth()));
    }
    updateGeometry();
    update();
}

QSize MessageText::sizeHint() const {
    const QSizeF size = document_.size();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    document_.documentLayout()->draw(&painter, context);
}

void MessageText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayout();
    }
    QWidget::changeEvent(event);
}

}  // namespace tagablage::ui
