#include "ui/kit/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace tagablage::ui {

namespace {

// A drop-down list read by its name. Qt names every drop-down list on Linux
// by its current entry and leaves its name to the label's relation, so a
// screen reader that reads names ("CANON_DC (E:), Kombinationsfeld") never
// says which list it is on. This one is named by its accessible name, else
// its label's text, and shows its entry as value; its children (the open
// list and, where it can be typed into, the edit part) are those Qt gives
// it.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Box()->currentText();
        QString text = QAccessibleWidget::text(kind);  // the name, else the label's text
        // A list with neither is still read by its entry.
        if (kind == QAccessible::Name && text.isEmpty()) text = Box()->currentText();
        return text;
    }

    int childCount() const override { return Box()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->lineEdit()) return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == Box()->view()) return 0;
        if (Box()->lineEdit() && child->object() == Box()->lineEdit()) return 1;
        return -1;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Box()->view()->isVisible();
        state.editable = Box()->isEditable();
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* NamedControlsFactory(const QString& className, QObject* object) {
    // Asked once per list and kept, possibly before the list is named.
    if (className != QLatin1String("QComboBox")) return nullptr;
    return new NamedComboBoxAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

void InstallAccessibleNames() {
    static const bool installed = (QAccessible::installFactory(&NamedControlsFactory), true);
    (void)installed;
}

}  // namespace tagablage::ui
