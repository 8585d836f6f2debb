#pragma once

#include <stdexcept>
#include <string>

namespace tagablage::ui {

// The toolkit's range error, raised where a text or list index is out of
// range (an empty drive text that must take a letter).
class RangeError : public std::runtime_error {
public:
    RangeError() : std::runtime_error("Fehler bei Bereichsprüfung") {}
};

// Shows a message in the application's error box: caption "Fehler", the
// text, OK; centred on the screen, through the seam when one is installed.
void ShowErrorMessage(const std::string& text);

}  // namespace tagablage::ui
