#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QPainter;
class QWidget;

namespace tagablage::ui {

// The rows of a list or a drop-down list, drawn by a handler of the
// owner's: the painter comes with the owner's font and the row's colours
// (the selection's for the selected row, else the list's own), the way an
// owner-drawn list hands them to its drawing handler.
class OwnerDrawnRows : public QStyledItemDelegate {
public:
    // Draws row `index` into `rect`; an empty handler draws nothing.
    using DrawRow = std::function<void(int index, const QRect& rect, QPainter& painter)>;

    // Owned by `owner`. Rows are `rowHeight` pixels high and as wide as
    // `rowWidth` says, or as the text would be without it.
    OwnerDrawnRows(QWidget* owner, int rowHeight, DrawRow draw, std::function<int()> rowWidth = {});

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* owner_;
    int rowHeight_;
    DrawRow draw_;
    std::function<int()> rowWidth_;
};

}  // namespace tagablage::ui
