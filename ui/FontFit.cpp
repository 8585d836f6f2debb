#include "ui/FontFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace tagablage::ui {
namespace {

constexpr int kDesignPixelSize = 11;

// Horizontal room a control leaves for its text.
int TextRoom(const QWidget* widget) {
    const QStyle* style = widget->style();
    if (qobject_cast<const QCheckBox*>(widget))
        return widget->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
    if (qobject_cast<const QPushButton*>(widget))
        return widget->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
    if (qobject_cast<const QDateEdit*>(widget)) return widget->width() - 24;  // the drop-down button and frame
    return widget->width();
}

QString TextOf(const QWidget* widget) {
    // A label with a buddy shows its "&" as an underline.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->buddy() ? QString(label->text()).remove(QLatin1Char('&')) : label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().remove(QLatin1Char('&'));
    if (const auto* picker = qobject_cast<const QDateEdit*>(widget)) return picker->text();
    return {};
}

bool AllTextsFit(const QWidget* window, const QFont& font) {
    const QFontMetrics metrics(font);
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        const QString text = TextOf(widget);
        if (!text.isEmpty() && metrics.horizontalAdvance(text) > TextRoom(widget)) return false;
    }
    return true;
}

}  // namespace

void FitFontToDesign(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(kDesignPixelSize);
    // Narrowing keeps the height and so the layout; below 80 % texts get hard to read.
    for (int stretch = 100; stretch >= 80; stretch -= 5) {
        font.setStretch(stretch);
        if (AllTextsFit(window, font)) break;
    }
    window->setFont(font);
}

}  // namespace tagablage::ui
