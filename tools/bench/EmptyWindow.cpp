// The yardstick of the start benchmark: an empty Qt 6 window, built beside
// Tagablage, that does nothing but show. With --label it shows one line of
// text, which is what loading the fonts costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(449, 262);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("kopieren"), &window))->move(80, 152);
    window.show();
    return QApplication::exec();
}
