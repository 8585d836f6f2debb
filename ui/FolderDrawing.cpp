#include "ui/FolderDrawing.h"

#include <QPainter>
#include <QPolygon>

namespace tagablage::ui {

std::unique_ptr<QPixmap> DrawnFolderBitmap(bool open) {
    auto bitmap = std::make_unique<QPixmap>(18, 16);
    bitmap->fill(Qt::transparent);
    QPainter painter(bitmap.get());
    const QColor outline(138, 104, 20);
    const QColor back(222, 178, 64);
    const QColor front(250, 214, 110);
    painter.setPen(outline);

    // The back with its tab.
    painter.setBrush(back);
    painter.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 4}, {14, 4}, {14, 14}, {1, 14}}));
    if (open) {
        // A sheet inside, and the front flap folded down towards the viewer.
        painter.setBrush(Qt::white);
        painter.drawRect(3, 5, 9, 5);
        painter.setBrush(front);
        painter.drawPolygon(QPolygon({{4, 8}, {17, 8}, {14, 14}, {1, 14}}));
    } else {
        painter.setBrush(front);
        painter.drawRect(1, 6, 13, 8);
    }
    return bitmap;
}

}  // namespace tagablage::ui
