#include "ui/DriveComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace tagablage::ui {
namespace {

constexpr int kItemHeight = 16;

// Sets the brush and pen the way an owner-drawn Windows list hands them to
// its handler: highlight colours for the selected entry, else the list's own.
void PrepareColours(QPainter& painter, const QPalette& palette, bool selected)
{
    const QColor background = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    painter.setBrush(background);
    painter.setPen(text);
}

class DriveItemDelegate : public QStyledItemDelegate {
public:
    explicit DriveItemDelegate(DriveComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!combo_->OnDrawItem) return;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        PrepareColours(*painter, option.palette, selected);
        painter->setFont(combo_->font());
        combo_->OnDrawItem(combo_, index.row(), option.rect, selected, *painter);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }

private:
    DriveComboBox* combo_;
};

}  // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new DriveItemDelegate(this));  // owned by the combo box
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange(this);
    });
}

int DriveComboBox::AddEntry(const QString& text, QPixmap* bitmap)
{
    addItem(text, QVariant::fromValue(reinterpret_cast<quintptr>(bitmap)));
    return count() - 1;
}

QPixmap* DriveComboBox::EntryBitmap(int index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return reinterpret_cast<QPixmap*>(itemData(index).value<quintptr>());
}

void DriveComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 || !OnDrawItem) return;

    // The closed box shows the selected entry drawn by the same handler,
    // highlighted while the box has the focus, as the list does.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QRect rect(field.left(), field.top() + (field.height() - kItemHeight) / 2, field.width(), kItemHeight);
    painter.save();
    PrepareColours(painter, palette(), hasFocus());
    painter.setClipRect(field);
    OnDrawItem(this, currentIndex(), rect, hasFocus(), painter);
    painter.restore();
}

}  // namespace tagablage::ui
