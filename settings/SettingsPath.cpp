#include <cstdlib>
#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/AtomicFile.h"
#include "settings/Settings.h"

namespace tagablage {

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

std::string ConfigFolder() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    return HomeFolder() + "/.config";
}

// Folders where installed programs live. The settings never go there, even
// for root, who could write them: they belong to the user, not the system.
bool InSystemProgramFolder(const std::string& exeName) {
    for (const char* prefix : {"/usr/", "/opt/", "/bin/", "/sbin/", "/snap/"}) {
        if (exeName.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::string IniPathBesideExecutable(const std::string& exeName) {
    const auto slash = exeName.rfind('/');
    const auto point = exeName.rfind('.');
    const bool hasExtension = point != std::string::npos && (slash == std::string::npos || point > slash);
    return (hasExtension ? exeName.substr(0, point) : exeName) + ".ini";
}

std::string SettingsFilePath(const std::string& exeName) {
    if (!exeName.empty() && !InSystemProgramFolder(exeName)) {
        const std::string beside = IniPathBesideExecutable(exeName);
        struct stat st {};
        if (::stat(beside.c_str(), &st) == 0) return beside;
        const auto folder = std::filesystem::path(beside).parent_path();
        if (IsWritable(folder.empty() ? std::string(".") : folder.string())) return beside;
    }
    return ConfigFolder() + "/tagablage/Tagablage.ini";
}

}  // namespace tagablage
