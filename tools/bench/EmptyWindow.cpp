// The yardstick of the start benchmark: an empty Qt 6 window, built with
// the same compiler and flags as Tagablage, that does nothing but show.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(449, 262);
    window.show();
    return QApplication::exec();
}
