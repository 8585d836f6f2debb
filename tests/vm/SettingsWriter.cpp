// Saves a settings file over and over through the program's own IniFile, so
// that the virtual machine can cut the power in the middle of it, and tells
// afterwards which save a file holds.
//
//   settings-writer save PATH [COUNT]
//       Goes on from the save the file holds (a missing file holds none) and
//       prints "@SAVED <n> done" once save n has returned: COUNT saves, or
//       until killed. "@SAVE-FAILED <n> <why>" and exit 1 when one fails.
//   settings-writer check PATH
//       "save <n>, <bytes> bytes" and exit 0 when the file is byte for byte
//       what save n left; otherwise what is wrong with it, and exit 1.
//
// Save n writes one of kKeys keys (they take turns), its value naming n, so
// every save changes the file and the newest number in it says which save
// it is. The values are long enough that the file spans many sectors and
// more than one cluster: a file cut short or holding another save's
// clusters shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "settings/IniFile.h"

namespace {

constexpr int kKeys = 24;
constexpr std::size_t kFill = 200;
constexpr const char* kSection = "Test";

std::string KeyName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "Feld%02d", index);
    return name;
}

// The key save n writes, and its value there.
int KeyOf(long n) { return static_cast<int>((n - 1) % kKeys); }
std::string ValueOf(long n) {
    std::string value = std::to_string(n) + ":";
    for (std::size_t i = 0; i < kFill; ++i) value += static_cast<char>('a' + (n * 7 + static_cast<long>(i)) % 26);
    return value;
}

// One write(2) per line, so that a cut never leaves half a line claiming a save.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) {
        // Nowhere left to say it.
    }
}

// The newest save whose value the file holds, as the program reads it; 0 for none.
long NewestSave(const std::string& path) {
    const tagablage::IniFile ini(path);
    long newest = 0;
    for (int k = 0; k < kKeys; ++k) {
        const auto value = ini.ReadString(kSection, KeyName(k));
        if (!value) continue;
        const long n = std::strtol(value->c_str(), nullptr, 10);
        if (n > newest) newest = n;
    }
    return newest;
}

// The bytes save n leaves, written by the program's own code into a fresh
// file: each key once, in the order the saves first wrote them.
std::optional<std::string> ContentOf(long n) {
    if (n == 0) return std::string();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/settings-writer.XXXXXX";
    if (!::mkdtemp(dir.data())) return std::nullopt;
    const std::string path = dir + "/expected.ini";
    std::string bytes;
    bool ok = true;
    try {
        tagablage::IniFile ini(path);
        for (int k = 0; k < kKeys && k < n; ++k) {
            // The newest save up to n that wrote key k.
            const long last = n - ((n - 1 - k) % kKeys);
            ini.WriteString(kSection, KeyName(k), ValueOf(last));
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        ok = false;
    }
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    if (!ok) return std::nullopt;
    return bytes;
}

// Empty when the file is what save `newest` left; else what is wrong.
std::string Check(const std::string& path, long& newest) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    if (st.st_size == 0) return "empty (0 bytes)";
    newest = NewestSave(path);
    if (newest == 0) return "holds no save's keys (" + std::to_string(st.st_size) + " bytes)";
    const auto want = ContentOf(newest);
    if (!want) return "cannot make the content of save " + std::to_string(newest) + " to compare with";
    std::ifstream in(path, std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(in), {}};
    if (got == *want) return {};
    std::size_t at = 0;
    while (at < got.size() && at < want->size() && got[at] == (*want)[at]) ++at;
    return "not what save " + std::to_string(newest) + " wrote: " + std::to_string(got.size()) + " bytes of " +
           std::to_string(want->size()) + ", the first difference at byte " + std::to_string(at);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "check" && argc == 3) {
        long newest = 0;
        const std::string problem = Check(argv[2], newest);
        if (!problem.empty()) {
            Say(problem);
            return 1;
        }
        struct stat st {};
        ::stat(argv[2], &st);
        Say("save " + std::to_string(newest) + ", " + std::to_string(st.st_size) + " bytes");
        return 0;
    }
    if (mode == "save" && (argc == 3 || argc == 4)) {
        const std::string path = argv[2];
        const long count = argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1;
        long n = 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            const std::string problem = Check(path, n);
            if (!problem.empty()) {
                Say("@SAVE-FAILED 0 the file holds no whole save: " + problem);
                return 1;
            }
        }
        tagablage::IniFile ini(path);
        for (long done = 0; count < 0 || done < count; ++done) {
            ++n;
            try {
                ini.WriteString(kSection, KeyName(KeyOf(n)), ValueOf(n));
            } catch (const std::exception& e) {
                Say("@SAVE-FAILED " + std::to_string(n) + " " + e.what());
                return 1;
            }
            Say("@SAVED " + std::to_string(n) + " done");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: settings-writer save PATH [COUNT] | check PATH\n");
    return 2;
}
