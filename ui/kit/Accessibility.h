#pragma once

namespace tagablage::ui {

// Lets a drop-down list be read by its accessible name (else its label's
// text), not by its current entry. Installed by Application; to be called
// before the first list is asked for its name.
void InstallAccessibleNames();

}  // namespace tagablage::ui
