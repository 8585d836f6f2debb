#include "WindowFixture.h"

#include "ui/DateFilterPanel.h"

#include <fstream>
#include <sstream>

namespace tagablage::ui::testing {

std::string SampleDir() { return TAGABLAGE_SAMPLES; }

fs::path WindowTest::AddDrive(char letter, DriveKind kind, const std::string& name) {
    const fs::path root = Root() / (std::string("drive_") + letter);
    fs::create_directories(root);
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
    fs::copy_file(fs::path(SampleDir()) / sample, card / "DCIM" / "100CANON" / as);
}

void WindowTest::WriteIni(const std::string& text) { std::ofstream(IniPath()) << text; }

std::string WindowTest::ReadIni() const {
    std::ifstream in(IniPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TForm1& WindowTest::Open() {
    FormEnvironment environment;
    environment.platform = &platform_;
    environment.exeName = (Root() / "tagablage").string();
    environment.settingsPath = IniPath();
    form_ = std::make_unique<TForm1>(environment);
    return *form_;
}

void WindowTest::SetBoxes(TForm1& form, bool ab, bool bis, bool heute) { form.DateFilter().SetBoxes(ab, bis, heute); }

void WindowTest::ShowAndSettle() {
    form_->show();
    for (int i = 0; i < 5; ++i) ProcessMessages();
}

}  // namespace tagablage::ui::testing
