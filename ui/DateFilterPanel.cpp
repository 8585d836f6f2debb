// The date filter panel: the today-only box is never ticked together with
// the from-box or the to-box; entering a date picker ticks its box.
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>

#include "ui/CopyFotos.h"

namespace tagablage::ui {

void TForm1::CheckBoxAbClick()
{
    if (!HandlersArmed) return;
    HandlersArmed = false;
    CheckBoxHeute->setChecked(false);
    HandlersArmed = true;
}

void TForm1::CheckBoxBisClick()
{
    CheckBoxAbClick();
}

void TForm1::CheckBoxHeuteClick()
{
    if (!HandlersArmed) return;
    HandlersArmed = false;
    CheckBoxAb->setChecked(false);
    CheckBoxBis->setChecked(false);
    HandlersArmed = true;
}

void TForm1::EditAbEnter()
{
    CheckBoxAb->setChecked(true);
}

void TForm1::EditBisEnter()
{
    CheckBoxBis->setChecked(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == EditAb) EditAbEnter();
        if (watched == EditBis) EditBisEnter();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tagablage::ui
