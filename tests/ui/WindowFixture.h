// A main window on a fake platform: drives are temporary folders, dialogs
// are answered through the seam, today is fixed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/FakePlatform.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"
#include "ui/CopyFotos.h"
#include "ui/CopyRun.h"
#include "ui/DateFilterPanel.h"
#include "ui/NewDriveCombo.h"
#include "ui/PathField.h"
#include "ui/kit/Today.h"

namespace tagablage::ui::testing {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : today_(QDate(2026, 12, 14)) {}

    fs::path Root() const { return fs::path(dir_.path()); }
    std::string IniPath() const { return (Root() / "Tagablage.ini").string(); }

    // A drive whose root is a fresh folder under the test's temporary folder.
    fs::path AddDrive(char letter, DriveKind kind, const std::string& name);
    // A removable drive with an (empty) DCIM folder.
    fs::path AddCard(char letter, const std::string& name = "CANON_DC");
    // Copies a sample photo onto a card as DCIM/100CANON/<as>.
    void PutSample(const fs::path& card, const std::string& sample, const std::string& as);
    void WriteIni(const std::string& text);
    std::string ReadIni() const;

    TForm1& Open();
    // Sets the three date boxes as the settings would, without their handlers.
    static void SetBoxes(TForm1& form, bool ab, bool bis, bool heute);
    // Shows the window and lets its start-up events run.
    void ShowAndSettle();

    tagablage::test::TempDir dir_;
    FakePlatform platform_;
    ScopedToday today_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace tagablage::ui::testing
