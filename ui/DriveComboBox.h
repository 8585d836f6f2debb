// An owner-drawn drop-down list of drives with fixed 16-pixel entries. Each
// entry carries a text and a borrowed bitmap; drawing is left to a handler,
// so that the same handler can draw both drive lists of the main window.
#pragma once

#include <QComboBox>
#include <functional>

class QPixmap;

namespace tagablage::ui {

class DriveComboBox : public QComboBox {
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // Called with the list as sender when the user picks an entry, and when
    // the program calls it; setting the index by program calls nothing.
    std::function<void(DriveComboBox* sender)> OnChange;
    // Draws entry `index` into `rect`; the painter's brush and pen already
    // hold the selection or the list's own colours.
    std::function<void(DriveComboBox* control, int index, const QRect& rect, bool selected, QPainter& painter)> OnDrawItem;

    int AddEntry(const QString& text, QPixmap* bitmap);
    QPixmap* EntryBitmap(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tagablage::ui
