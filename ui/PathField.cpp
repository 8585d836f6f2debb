// The destination path field: cleaning its text into DestPath, keeping the
// most-recent-first history in its drop-down list, filtering what is typed
// into it, opening the folder chooser on a right-click, and the explorer
// button beside it.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "settings/PathRules.h"
#include "ui/CopyFotos.h"
#include "ui/kit/Toolkit.h"

namespace tagablage::ui {

namespace {

// Hands the field's typed characters and context-menu requests to the
// window's handlers. It watches both the field and its edit part, since
// which of them sees an event depends on where the mouse is.
class PathFieldFilter : public QObject {
public:
    PathFieldFilter(TForm1& form, QObject* parent) : QObject(parent), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return Swallowed(*static_cast<QKeyEvent*>(event));
        case QEvent::ContextMenu: {
            bool handled = false;
            form_.ComboBoxPfadContextPopup(handled);
            return handled;
        }
        default:
            return false;
        }
    }

private:
    bool Swallowed(const QKeyEvent& event)
    {
        QString text = event.text();
        if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) text = QStringLiteral("\r");
        for (QChar c : text) {
            QChar key = c;
            form_.ComboBoxPfadKeyPress(key);
            if (key.isNull()) return true;
        }
        return false;
    }

    TForm1& form_;
};

}  // namespace

void TForm1::InstallPathFieldHandlers()
{
    auto* filter = new PathFieldFilter(*this, ComboBoxPfad);  // owned by the field
    ComboBoxPfad->installEventFilter(filter);
    ComboBoxPfad->lineEdit()->installEventFilter(filter);
    connect(ButtonExplor, &QPushButton::clicked, this, [this] { ButtonExplorClick(); });
    // Enter in the field hands the focus to the Copy button, which must then
    // answer the next Enter as well as Space; outside a dialog a button
    // answers Enter only when it is an auto-default one.
    ButtonCopy->setAutoDefault(true);
}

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

void TForm1::ComboBoxPfadKeyPress(QChar& key)
{
    if (key == QLatin1Char('\r')) {
        // The Copy button, focused now, answers the next Enter.
        ButtonCopy->setFocus();
        key = QChar();
    } else if (key.unicode() < 0x80 && IsForbiddenPathChar(key.toLatin1())) {
        Beep();
        key = QChar();
    }
}

void TForm1::ComboBoxPfadContextPopup(bool& handled)
{
    RefreshDestPath();
    OpenFolderChooser(DestDrive + DestPath);
    handled = true;  // the field's own edit menu never shows
}

void TForm1::ButtonExplorClick()
{
    RefreshDestPath();
    const std::string folder = DestDrive + DestPath;
    if (Services().DirectoryExists(folder)) {
        Services().OpenInExplorer(folder);
    } else {
        Beep();
        auto dialog = CreateMessageDialog("\r  Pfad \"" + folder + "\" existiert nicht.\r", MsgDlgType::Custom, mbOK);
        const int halfWidth = dialog->Width() / 2;
        ShowPlacedDialog(std::move(dialog), PlaceAtCursor, halfWidth, -100, Placement());
    }
    ButtonCopy->setFocus();
}

}  // namespace tagablage::ui
