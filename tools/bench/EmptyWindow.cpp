// The yardsticks of the start benchmark, built beside Tagablage: an empty
// Qt 6 window that does nothing but show. With --label it shows one line of
// text, which is what loading the fonts costs. With --widgets it shows
// Qt's own controls of Tagablage's window, in their places and with their
// texts, but none of the program behind them (no drives, icons, settings or
// fitted font): what those controls cost Qt by themselves.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstring>

namespace {

void AddWidgets(QWidget& window) {
    QFont font = window.font();
    font.setPixelSize(11);
    window.setFont(font);
    const struct {
        const char* text;
        QRect place;
    } labels[] = {
        {"&kopiere von:", {8, 20, 65, 17}}, {"&nach:", {8, 60, 65, 17}},       {"gefunden:", {201, 144, 57, 17}},
        {"kopiert:", {288, 144, 57, 17}},   {"&Zielpfad:", {8, 116, 65, 17}},  {"vorhanden:", {376, 144, 57, 17}},
        {"suchen:", {8, 224, 65, 17}},      {"kopieren:", {8, 240, 65, 17}},   {"© Tagablage", {336, 200, 97, 17}},
    };
    for (const auto& label : labels) (new QLabel(QString::fromUtf8(label.text), &window))->setGeometry(label.place);
    for (const QRect& place : {QRect(80, 16, 169, 22), QRect(80, 56, 169, 22)}) {
        auto* drives = new QComboBox(&window);
        drives->addItem(QStringLiteral("C:   Karte"));
        drives->setGeometry(place);
    }
    auto* box = new QGroupBox(QStringLiteral(" Fotos mit Aufnahmedatum... "), &window);
    box->setGeometry(272, 8, 161, 93);
    (new QCheckBox(QStringLiteral(" ab"), box))->setGeometry(16, 20, 49, 17);
    (new QCheckBox(QStringLiteral(" bis"), box))->setGeometry(16, 44, 49, 17);
    for (const QRect& place : {QRect(64, 16, 81, 21), QRect(64, 40, 81, 21)}) {
        auto* date = new QDateEdit(QDate(2008, 6, 28), box);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setGeometry(place);
    }
    (new QCheckBox(QStringLiteral(" heute   (01.01.27)"), box))->setGeometry(16, 68, 129, 17);
    auto* path = new QComboBox(&window);
    path->setEditable(true);
    path->setEditText(QStringLiteral("Fotos"));
    path->setGeometry(80, 112, 353, 21);
    auto* copy = new QPushButton(QStringLiteral("kopieren"), &window);
    copy->setGeometry(80, 152, 89, 29);
    (new QPushButton(QStringLiteral("Explorer mit \"Zielpfad:\" starten"), &window))->setGeometry(80, 192, 177, 25);
    for (const QRect& place : {QRect(200, 160, 57, 21), QRect(288, 160, 57, 21), QRect(376, 160, 57, 21)}) {
        auto* count = new QLineEdit(&window);
        count->setReadOnly(true);
        count->setAlignment(Qt::AlignRight);
        count->setGeometry(place);
    }
    for (const QRect& place : {QRect(80, 228, 353, 9), QRect(80, 244, 353, 9)}) {
        auto* bar = new QProgressBar(&window);
        bar->setRange(0, 50);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setGeometry(place);
    }
    copy->setFocus();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(449, 262);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("kopieren"), &window))->move(80, 152);
    if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) AddWidgets(window);
    window.show();
    return QApplication::exec();
}
