// The words for an error number, made in one place for the engine, the
// platform and the command line.
#pragma once

#include <string>

namespace tagablage {

// The system's reason for an errno, in the user's language where the
// locale says so; for kCopyDiffers our own words.
std::string ErrorText(int code);

// The words for a folder of the destination that a copy does not go into
// because it may lead onto the card: ELOOP, a symbolic link; EXDEV, a
// folder mounted there. Other codes as ErrorText.
std::string RefusedFolderText(int code);

}  // namespace tagablage
