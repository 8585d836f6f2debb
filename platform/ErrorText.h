// The words for an error number, made in one place for the engine, the
// platform and the command line.
#pragma once

#include <string>

namespace tagablage {

// The system's reason for an errno, in the user's language where the
// locale says so; for kCopyDiffers our own words.
std::string ErrorText(int code);

}  // namespace tagablage
