#include <gtest/gtest.h>

#include <QLocale>

#include "ui/kit/Application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless unless a test run asks for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Date texts as a German desktop shows them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    tagablage::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
