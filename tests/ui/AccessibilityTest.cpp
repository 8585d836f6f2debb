// What a screen reader and a keyboard user find: the names of the main
// window's fields and the labels they are linked to, the Alt keys, and the
// message boxes as alerts whose text can be read.
#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <map>
#include <set>

#include "WindowFixture.h"
#include "ui/kit/EventLoop.h"
#include "ui/kit/MessageDialog.h"

namespace tagablage::ui::testing {
namespace {

std::string Name(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name).toStdString() : "(no interface)";
}

// The labels that a screen reader reports as labelling `widget`.
std::vector<std::string> LabelledBy(QWidget* widget) {
    std::vector<std::string> labels;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        if (auto* label = qobject_cast<QLabel*>(other->object())) labels.push_back(label->text().toStdString());
    }
    return labels;
}

// Every node below `iface`, as "role name" lines.
void Collect(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& nodes) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child) continue;
        nodes.push_back(child);
        Collect(child, nodes);
    }
}

TEST_F(WindowTest, EveryFieldIsNamedAndLinkedToItsLabel) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddDrive('D', DriveKind::Fixed, "Daten");
    AddCard('E');
    TForm1& form = Open();
    const CopyRun::Controls& run = form.Run().Widgets();
    const PathField::Controls& field = form.Path().Widgets();
    const DateFilterPanel::Controls& date = form.DateFilter().Widgets();
    struct Case {
        QWidget* widget;
        const char* name;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {&form.SourceDrives(), "kopiere von", {"&kopiere von:"}},
        {&form.DestDrives(), "nach", {"&nach:"}},
        {field.ComboBoxPfad, "Zielpfad", {"&Zielpfad:"}},
        {field.ComboBoxPfad->lineEdit(), "Zielpfad", {}},
        {date.EditAb, "ab", {}},
        {date.EditBis, "bis", {}},
        {run.EditFound, "gefunden", {"gefunden:"}},
        {run.EditCopy, "kopiert", {"kopiert:"}},
        {run.EditExist, "vorhanden", {"vorhanden:"}},
        {run.ProgressBarSrch, "suchen", {"suchen:"}},
        {run.ProgressBarCpy, "kopieren", {"kopieren:"}},
    };
    // A name that followed the selection would change here.
    form.DestDrives().SelectDrive('D');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Name(c.widget), c.name);
        EXPECT_EQ(LabelledBy(c.widget), c.labels);
    }

    // Nothing a screen reader stops at is left without a name.
    std::vector<QAccessibleInterface*> nodes;
    Collect(QAccessible::queryAccessibleInterface(&form), nodes);
    const std::set<QAccessible::Role> fields = {
        QAccessible::ComboBox, QAccessible::EditableText, QAccessible::SpinBox, QAccessible::ProgressBar,
        QAccessible::CheckBox, QAccessible::PushButton,   QAccessible::Grouping};
    int seen = 0;
    for (QAccessibleInterface* node : nodes) {
        if (!fields.count(node->role())) continue;
        ++seen;
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << node->object()->metaObject()->className() << " has no name";
    }
    EXPECT_GE(seen, 16);  // the controls of the table, the buttons, the boxes and the group
}

TEST_F(WindowTest, AltKeysReachTheLabelledFieldsAndNoTwoCollide) {
    AddDrive('C', DriveKind::Fixed, "System");
    AddCard('E');
    TForm1& form = Open();
    ShowAndSettle();
    form.activateWindow();
    ProcessMessages();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    const PathField::Controls& field = form.Path().Widgets();
    const std::pair<Qt::Key, QWidget*> keys[] = {
        {Qt::Key_K, &form.SourceDrives()}, {Qt::Key_N, &form.DestDrives()}, {Qt::Key_Z, field.ComboBoxPfad}};
    for (const auto& [key, target] : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        form.Run().Widgets().ButtonCopy->setFocus();
        QTest::keyClick(&form, key, Qt::AltModifier);
        ProcessMessages();
        QWidget* focused = QApplication::focusWidget();
        // An editable list's own line edit stands for the list.
        if (focused && focused->parentWidget() == field.ComboBoxPfad) focused = field.ComboBoxPfad;
        EXPECT_EQ(focused, target);
    }

    // Every Alt key the window shows, from labels with a buddy, buttons and
    // boxes alike.
    std::map<QKeySequence, std::vector<std::string>> owners;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (!mnemonic.isEmpty()) owners[mnemonic].push_back(text.toStdString());
    }
    EXPECT_GE(owners.size(), 3u);
    for (const auto& [key, texts] : owners) EXPECT_EQ(texts.size(), 1u) << key.toString().toStdString() << " twice";
}

// The accessible tree of a message box, as QMessageBox builds its own: an
// alert named by its caption with the message as value, the message as
// static text, and the buttons.
TEST(MessageDialogAccessibility, IsAnAlertWhoseTextIsReadable) {
    struct Case {
        const char* text;
        MsgDlgType kind;
        unsigned buttons;
        const char* caption;
        const char* message;  // as read: without the blank lines around it
        std::vector<std::string> buttonNames;
    };
    const Case cases[] = {
        {"\rkein Wechsellaufwerk mit Kameradaten gefunden!\r",
         MsgDlgType::Warning,
         mbOK,
         "Warnung",
         "kein Wechsellaufwerk mit Kameradaten gefunden!",
         {"OK"}},
        {"Fotos kopieren?\r\rab\t14.12.2026",
         MsgDlgType::Confirmation,
         mbYes | mbNo,
         "Bestätigung",
         "Fotos kopieren?\n\nab\t14.12.2026",
         {"Ja", "Nein"}},
        {"\r  Pfad \"C:\\x\\\" existiert nicht.\r",
         MsgDlgType::Custom,
         mbOK,
         "Tagablage",
         "Pfad \"C:\\x\\\" existiert nicht.",
         {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const std::unique_ptr<MessageDialog> dialog = CreateMessageDialog(c.text, c.kind, c.buttons);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::AlertMessage);
        EXPECT_EQ(box->text(QAccessible::Name).toStdString(), c.caption);
        EXPECT_EQ(box->text(QAccessible::Value).toStdString(), c.message);

        std::vector<QAccessibleInterface*> nodes;
        Collect(box, nodes);
        std::vector<std::string> texts, buttons;
        for (QAccessibleInterface* node : nodes) {
            if (node->role() == QAccessible::StaticText) texts.push_back(node->text(QAccessible::Name).toStdString());
            if (node->role() == QAccessible::PushButton) buttons.push_back(node->text(QAccessible::Name).toStdString());
        }
        EXPECT_EQ(texts, std::vector<std::string>{c.message});
        EXPECT_EQ(buttons, c.buttonNames);
    }
}

}  // namespace
}  // namespace tagablage::ui::testing
