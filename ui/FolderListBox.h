#pragma once

#include <QListWidget>

#include <functional>
#include <string>

class QPainter;

namespace tagablage::ui {

// A list box with fixed 16-pixel rows that a handler draws, and a
// horizontal scroll range that the program sets, not the rows' contents.
class FolderListBox : public QListWidget {
public:
    static constexpr int kRowHeight = 16;

    explicit FolderListBox(QWidget* parent = nullptr);

    // The user asks to walk into the highlighted row: a left click on a row
    // (the click highlights it first), a double-click, Enter. Called while
    // the view is still handling the event: the list must not be rebuilt
    // from inside it.
    std::function<void()> OnWalk;

    // Draws row `index` into `rect` (the whole row, moved with the list's
    // sideways scrolling); the painter's brush and pen hold the selection
    // colours or the list's own.
    std::function<void(int index, const QRect& rect, QPainter& painter)> OnDrawItem;

    // The scrollable width in pixels; the scroll bar shows when it exceeds
    // the visible width.
    void SetHorizontalExtent(int pixels);
    int HorizontalExtent() const { return extent_; }

    // A row: its text as shown, and the folder name's bytes as listed.
    void AddRow(const std::string& name);
    std::string RowName(int index) const;

protected:
    // A click below the last row keeps the selection (and its highlight)
    // where it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int extent_ = 0;
};

}  // namespace tagablage::ui
