// Test entry: the widget tests need an application object, and ours, so
// that the error display can be tested.
#include <gtest/gtest.h>

#include "ui/kit/Application.h"

int main(int argc, char** argv) {
    // Listing the tests at build time happens without the CTest
    // environment; keep that headless too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    tagablage::ui::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
