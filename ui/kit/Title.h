#pragma once

namespace tagablage::ui {

// The title every window of the program carries, and the caption of a
// dialog of the custom kind.
inline constexpr const char* ApplicationTitle = "Tagablage";

}  // namespace tagablage::ui
