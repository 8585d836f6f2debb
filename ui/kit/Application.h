#pragma once

#include <QApplication>

#include <functional>

namespace tagablage::ui {

// The application object: an exception escaping an event handler is shown
// in the error box and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the program's start-up and message loop; an exception escaping it
// is shown in the error box and the program ends with exit code 0.
int RunGuarded(const std::function<int()>& startUp);

}  // namespace tagablage::ui
