/*
 * Lets a handler paint the rows of an item view: paint sets colours and font and passes on the row
 * number and rectangle, while sizeHint supplies the fixed height.
 */
#include "ui/kit/OwnerDrawnRows.h"

#include <QPainter>
#include <QWidget>

#include <utility>

#include "ui/kit/ItemColours.h"

namespace tagablage::ui {

OwnerDrawnRows::OwnerDrawnRows(QWidget* owner, int rowHeight, DrawRow draw, std::function<int()> rowWidth)
    : QStyledItemDelegate(owner),
      owner_(owner),
      rowHeight_(rowHeight),
      draw_(std::move(draw)),
      rowWidth_(std::move(rowWidth)) {}

void OwnerDrawnRows::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!draw_) return;
    const bool selected = option.state & QStyle::State_Selected;
    // A list without the focus shows its selection in the inactive colours;
    // an open drop-down list is always active.
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The painter is the view's own, so nothing set here or by the handler may carry over to what
    // it draws next.
    painter->save();
    SetItemColours(*painter, option.palette, group, selected);
    painter->setFont(owner_->font());
    draw_(index.row(), option.rect, *painter);
    painter->restore();
}

QSize OwnerDrawnRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width handler is asked at each call, so its answer may change; without one, only the
    // width of the base class's hint is used.
    return {rowWidth_ ? rowWidth_() : QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_};
}

}  // namespace tagablage::ui
