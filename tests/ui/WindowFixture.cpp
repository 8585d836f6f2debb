/*
 * Builds a start-up situation in two halves that must agree: real folders under the test's
 * temporary directory and matching drive entries in the fake platform. Drives and settings text
 * are put in place first, then Open() creates the window on them, and ShowAndSettle() needs that
 * window to exist.
 */
#include "WindowFixture.h"

#include "ui/DateFilterPanel.h"
#include "ui/kit/EventLoop.h"

namespace tagablage::ui::testing {

fs::path WindowTest::AddDrive(char letter, DriveKind kind, const std::string& name) {
    const fs::path root = Root() / (std::string("drive_") + letter);
    fs::create_directories(root);
    // For 'C' and "System" the folder is drive_C and the label "System (C:)".
    platform_.AddDrive(letter, kind, name + " (" + letter + ":)", root.string());
    return root;
}

fs::path WindowTest::AddCard(char letter, const std::string& name) {
    const fs::path root = AddDrive(letter, DriveKind::Removable, name);
    fs::create_directories(root / "DCIM");
    return root;
}

void WindowTest::PutSample(const fs::path& card, const std::string& sample, const std::string& as) {
    fs::create_directories(card / "DCIM" / "100CANON");
    // Throws if the target exists, so a name can be used once per card.
    fs::copy_file(fs::path(test::kSamples) / sample, card / "DCIM" / "100CANON" / as);
}

void WindowTest::WriteIni(const std::string& text) { test::WriteFile(IniPath(), text); }

std::string WindowTest::ReadIni() const { return test::ReadFile(IniPath()); }

TForm1& WindowTest::Open() {
    FormEnvironment environment;
    environment.platform = &platform_.Parts();
    environment.exeName = (Root() / "tagablage").string();
    environment.settingsPath = IniPath();
    // A second Open() destroys the previous window, leaving references to it dangling.
    form_ = std::make_unique<TForm1>(environment);
    return *form_;
}

void WindowTest::SetBoxes(TForm1& form, bool ab, bool bis, bool heute) { form.DateFilter().SetBoxes(ab, bis, heute); }

void WindowTest::ShowAndSettle() {
    form_->show();
    for (int i = 0; i < 5; ++i) ProcessMessages();
}

}  // namespace tagablage::ui::testing
