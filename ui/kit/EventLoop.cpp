#include "ui/kit/EventLoop.h"

#include <QCoreApplication>

namespace tagablage::ui {

void ProcessMessages() {
    // Deferred deletions are left to the main loop on purpose: forcing
    // them here could delete an object whose handler is still running
    // further up the stack.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tagablage::ui
