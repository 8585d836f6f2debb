/*
 * Sounds the desktop beep, or adds one to the innermost installed seam's count and stays silent.
 */
#include "ui/kit/Beep.h"

#include <QApplication>

#include "ui/kit/DialogAnswers.h"

namespace tagablage::ui {

void Beep() {
    if (ScopedDialogAnswers* seam = ScopedDialogAnswers::Installed()) {
        seam->CountBeep();
        return;
    }
    QApplication::beep();
}

}  // namespace tagablage::ui
