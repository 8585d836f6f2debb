/*
 * Turns the text after "camera:" into one model and port, and prints the cards and cameras that
 * can serve as a source. CamerasThere gathers the candidates and ChooseCamera narrows them to a
 * single one or an error. ListSources prints cameras by port, so that a printed line given back as
 * the source takes ChooseCamera's port branch. Nothing is kept between calls.
 */
#include "cli/CameraSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/Printable.h"
#include "platform/DriveRules.h"

namespace tagablage::cli {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes of UTF-8 names can be.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The port goes with the name, since two cameras of one model differ only there: "A"
// (usb:001,007), "A" (usb:001,008).
std::string Names(const std::vector<GphotoCamera::Found>& cameras) {
    std::string names;
    for (const auto& c : cameras) names += (names.empty() ? "" : ", ") + ("\"" + c.model + "\" (" + c.port + ")");
    return names;
}

}  // namespace

std::vector<GphotoCamera::Found> CamerasThere(const std::function<bool()>& cameraLike,
                                              const std::function<std::vector<GphotoCamera::Found>()>& detect) {
    std::vector<GphotoCamera::Found> cameras;
    if (cameraLike()) cameras = detect();
    // Added even when USB was not searched, so a served folder also counts when "camera:" asks for
    // the only one.
    for (GphotoCamera::Found& served : GphotoCamera::ServedFolders()) cameras.push_back(std::move(served));
    return cameras;
}

CameraChoice ChooseCamera(const std::string& wanted, const std::vector<GphotoCamera::Found>& found) {
    CameraChoice choice;
    // A port: "usb:001,007", "disk:/path".
    const std::size_t colon = wanted.find(':');
    // "usb:001,007" has only lowercase letters before its first colon and is a port; "Canon: X" is
    // searched as a name. Without colon > 0, ":x" would pass too, since all_of is true for an
    // empty range.
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(wanted.begin(), wanted.begin() + static_cast<long>(colon),
                    [](char c) { return std::islower(static_cast<unsigned char>(c)); })) {
        for (const auto& c : found)
            if (c.port == wanted) return CameraChoice{c.model, c.port, ""};
        // A folder is accepted without being among the cameras found; whether it exists is not
        // tested here.
        if (wanted.rfind("disk:", 0) == 0) return CameraChoice{"Directory Browse", wanted, ""};
        choice.error = "keine Kamera an " + wanted;
        return choice;
    }
    if (wanted.empty()) {
        if (found.size() == 1) return CameraChoice{found[0].model, found[0].port, ""};
        choice.error = found.empty() ? "keine Kamera gefunden (angeschlossen und eingeschaltet?)"
                                     : "mehrere Kameras: " + Names(found) + "; eine mit camera:NAME wählen";
        return choice;
    }
    // The whole model name first, else a part of it, without regard to case.
    std::vector<GphotoCamera::Found> matches;
    // The full name goes first so that "EOS 5" can be chosen beside "EOS 5D", where a search by
    // part would match both.
    for (const auto& c : found)
        if (Lower(c.model) == Lower(wanted)) matches.push_back(c);
    if (matches.empty())
        for (const auto& c : found)
            if (Lower(c.model).find(Lower(wanted)) != std::string::npos) matches.push_back(c);
    if (matches.size() == 1) return CameraChoice{matches[0].model, matches[0].port, ""};
    choice.error = matches.empty() ? "keine Kamera \"" + wanted + "\" gefunden"
                                   : "mehrere Kameras passen zu \"" + wanted + "\": " + Names(matches);
    return choice;
}

void ListSources(std::ostream& out) {
    std::ifstream mountinfo("/proc/self/mountinfo", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(mountinfo)), std::istreambuf_iterator<char>());
    const char* home = std::getenv("HOME");
    // std::string cannot be built from a null pointer, so an unset HOME becomes an empty string.
    ListSources(out, BuildDriveTable(table, "/sys", home ? home : "", nullptr), CamerasThere());
}

void ListSources(std::ostream& out, const std::vector<DriveEntry>& drives,
                 const std::vector<GphotoCamera::Found>& cameras) {
    int n = 0;
    // A label or a model name is anybody's text: a newline in it must not
    // make a line of its own.
    for (const DriveEntry& drive : drives) {
        struct stat st {};
        const std::string dcim = drive.mountPoint + "/DCIM";
        // stat follows links, so a DCIM that links to a folder counts as well.
        if (drive.kind != DriveKind::Removable || ::stat(dcim.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        out << "Karte   " << Printable(drive.mountPoint) << "\n";
        ++n;
    }
    for (const auto& camera : cameras) {
        out << "Kamera  " << kCameraPrefix << Printable(camera.port) << "  (" << Printable(camera.model) << ")\n";
        ++n;
    }
    if (n == 0) out << "keine Karte und keine Kamera gefunden\n";
}

}  // namespace tagablage::cli
