#include "platform/ErrorText.h"

#include <cstring>

#include "platform/FileServices.h"

namespace tagablage {

std::string ErrorText(int code) {
    if (code == kCopyDiffers) return kCopyDiffersText;
    return std::strerror(code);
}

}  // namespace tagablage
