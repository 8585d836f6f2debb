/*
 * Turns error numbers into text in steps: RefusedFolderText words two folder refusals itself and
 * leaves other codes to ErrorText, which falls back on strerror.
 */
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

#include "platform/FileServices.h"

namespace tagablage {

std::string ErrorText(int code) {
    // Tested first, since strerror knows only the system's own numbers.
    if (code == kCopyDiffers) return kCopyDiffersText;
    return std::strerror(code);
}

std::string RefusedFolderText(int code) {
    switch (code) {
    case ELOOP:
        return "Der Ordner im Ziel ist eine symbolische Verknüpfung: ihr wird nicht gefolgt, sie kann auf die Karte "
               "führen";
    case EXDEV:
        return "Der Ordner im Ziel ist eigens eingehängt: in ihn wird nicht kopiert, er kann ein Ordner der Karte "
               "sein";
    default: return ErrorText(code);
    }
}

}  // namespace tagablage
