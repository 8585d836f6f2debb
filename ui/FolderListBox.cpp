#include "ui/FolderListBox.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/kit/OwnerDrawnRows.h"
#include "ui/kit/Text.h"

namespace tagablage::ui {

FolderListBox::FolderListBox(QWidget* parent) : QListWidget(parent) {
    // The rows' drawer is owned by the list.
    setItemDelegate(new OwnerDrawnRows(
        this, kRowHeight,
        [this](int index, const QRect& rect, QPainter& painter) {
            if (OnDrawItem) OnDrawItem(index, rect, painter);
        },
        // Every row is as wide as the scroll range: the list then scrolls
        // sideways over exactly that range, and a row reaches as far.
        [this] { return extent_; }));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideNone);
}

void FolderListBox::SetHorizontalExtent(int pixels) {
    if (pixels == extent_) return;
    extent_ = pixels;
    // The rows take the new width at the next layout, which may not run
    // inside a paint: it is scheduled and repaints the rows.
    scheduleDelayedItemsLayout();
}

void FolderListBox::AddRow(const std::string& name) {
    auto* item = new QListWidgetItem(FromUtf8(name), this);  // owned by the list
    // File names are bytes; the shown text may not carry them all.
    item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

void FolderListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    // A click walks at once; only the keyboard moves a
    // highlight without walking, or the arrows could reach no row but the
    // first sub-folder.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && OnWalk) OnWalk();
}

void FolderListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click has walked already and the rows have moved under the
    // cursor: the view's own handling would take the second click as a
    // press on whatever row now lies there and walk on into it.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && OnWalk) OnWalk();
    event->accept();
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (OnWalk) OnWalk();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags FolderListBox::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

std::string FolderListBox::RowName(int index) const {
    const QListWidgetItem* row = item(index);
    if (!row) return {};
    return row->data(Qt::UserRole).toByteArray().toStdString();
}

}  // namespace tagablage::ui
