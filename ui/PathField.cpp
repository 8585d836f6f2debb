// The destination path field: cleaning its text into DestPath and keeping
// the most-recent-first history in its drop-down list.
#include <QComboBox>

#include "settings/PathRules.h"
#include "ui/CopyFotos.h"

namespace tagablage::ui {

void TForm1::RefreshDestPath()
{
    DestPath = ComboBoxPfad->currentText().toStdString();
    NormalizeDestPath(DestPath);
    ComboBoxPfad->setEditText(QString::fromStdString(DestPath));
}

void TForm1::PromotePathHistory(const std::string& path)
{
    const QString entry = QString::fromStdString(path);
    const QString editText = ComboBoxPfad->currentText();
    for (int i = ComboBoxPfad->count() - 1; i >= 0; --i) {
        if (ComboBoxPfad->itemText(i) == entry) ComboBoxPfad->removeItem(i);
    }
    if (path.empty()) {
        // Removing the current entry makes the box show another one.
        ComboBoxPfad->setEditText(editText);
        return;
    }
    ComboBoxPfad->insertItem(0, entry);
    ComboBoxPfad->setCurrentIndex(0);
}

}  // namespace tagablage::ui
