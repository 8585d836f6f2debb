#include "ui/Hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace tagablage::ui {
namespace {

class HintStyle : public QProxyStyle {
public:
    explicit HintStyle(int pauseMs) : pauseMs_(pauseMs) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return pauseMs_;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int pauseMs_;
};

// Qt hides a tool tip after a time that grows with its text; the program's
// hints all stay for the same time.
class HintTimer : public QObject {
public:
    HintTimer(int hidePauseMs, QObject* parent) : QObject(parent), hidePauseMs_(hidePauseMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), hidePauseMs_);
        return true;
    }

private:
    int hidePauseMs_;
};

}  // namespace

void InstallHintTimings(QApplication& app, int pauseMs, int hidePauseMs) {
    QApplication::setStyle(new HintStyle(pauseMs));  // the application owns the style
    app.installEventFilter(new HintTimer(hidePauseMs, &app));
}

}  // namespace tagablage::ui
