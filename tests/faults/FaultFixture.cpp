#include "tests/faults/FaultFixture.h"
#include "tests/platform/TempDir.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace tagablage::faults {

namespace fs = std::filesystem;

namespace {

// Real camera files and the day each belongs to; the last has no date the
// reader can reach.
struct Sample {
    const char* file;
    const char* day;
};
constexpr Sample kSamples[] = {
    {"Canon_40D.jpg", "2008-05-30"},          {"Canon_DIGITAL_IXUS_400.jpg", "2004-08-27"},
    {"Canon_PowerShot_S40.jpg", "2003-12-14"}, {"Fujifilm_FinePix_E500.jpg", "2006-08-17"},
    {"Kodak_CX7530.jpg", "2005-08-13"},       {"Nikon_D70.jpg", "2008-03-15"},
    {"Olympus_C8080WZ.jpg", "2006-10-22"},    {"Pentax_K10D.jpg", "2008-05-04"},
    {"PaintTool_sample.jpg", "YYYY-MM-DD"},
};

std::string ReadAll(const std::string& path) {
    // In blocks: photos of many megabytes, char by char, take minutes in a
    // sanitizer build.
    std::ifstream in(path, std::ios::binary);
    std::string content;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) content.append(block, static_cast<std::size_t>(in.gcount()));
    return content;
}


bool g_namespaceReady = false;
std::string g_namespaceProblem;

// Mounts made by the test stay inside this process and vanish with it.
void EnterPrivateMountNamespace() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (::geteuid() != 0) {
        g_namespaceProblem = "needs root (tmpfs and loop mounts)";
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        g_namespaceProblem = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_namespaceProblem = std::string("cannot make mounts private: ") + std::strerror(errno);
        return;
    }
    g_namespaceReady = true;
}

std::map<std::string, long> ParseCounts(const std::string& out) {
    std::map<std::string, long> counts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon + 1);
        if (key == "gefunden:" || key == "kopiert:" || key == "vorhanden:" || key == "fehlgeschlagen:")
            counts[key] = std::atol(line.c_str() + colon + 1);
    }
    return counts;
}

bool IsDayFolderName(const std::string& name) {
    if (name == "YYYY-MM-DD") return true;
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

bool SameBytes(const std::string& a, const std::string& b) { return ReadAll(a) == ReadAll(b); }

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        entries.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

pid_t StartCli(const std::string& source, const std::string& destination, const std::string& logPrefix,
               CliOptions options) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open((logPrefix + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((logPrefix + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (options.asUser) {
        // Gone from the bounding set, they are not granted at exec.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    ::execl(TAGABLAGE_CLI, TAGABLAGE_CLI, source.c_str(), destination.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
}

CliRun WaitCli(pid_t pid, const std::string& logPrefix) {
    CliRun run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(logPrefix + ".out");
    run.err = ReadAll(logPrefix + ".err");
    run.counts = ParseCounts(run.out);
    return run;
}

CliRun RunCli(const std::string& source, const std::string& destination, CliOptions options) {
    static int number = 0;
    const std::string prefix = (fs::temp_directory_path() / ("tagablage-fault-cli-" + std::to_string(::getpid()) +
                                                             "-" + std::to_string(++number)))
                                   .string();
    CliRun run = WaitCli(StartCli(source, destination, prefix, options), prefix);
    ::unlink((prefix + ".out").c_str());
    ::unlink((prefix + ".err").c_str());
    return run;
}

void FaultTest::SetUp() {
    EnterPrivateMountNamespace();
    if (!g_namespaceReady) GTEST_SKIP() << "Fault tests skipped: " << g_namespaceProblem;
    std::string pattern = (fs::temp_directory_path() / "tagablage-faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
}

void FaultTest::TearDown() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    if (root_.empty()) return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink()) ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    fs::remove_all(root_, ec);
}

std::string FaultTest::Folder(const std::string& name) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    return path;
}

std::string FaultTest::MountTmpfs(const std::string& name, const std::string& size) {
    const std::string path = Folder(name);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tagablage-test", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        ADD_FAILURE() << "mount tmpfs on " << path << ": " << std::strerror(errno);
        return path;
    }
    mounts_.push_back(path);
    return path;
}

std::string FaultTest::MountExt4(const std::string& name, int megabytes) {
    const std::string path = Folder(name);
    const std::string image = root_ + "/" + name + ".img";
    const std::string make = "truncate -s " + std::to_string(megabytes) + "M '" + image +
                             "' && mkfs.ext4 -q -F -m 0 '" + image + "' >/dev/null 2>&1";
    const std::string mount = "mount -o loop '" + image + "' '" + path + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0) return {};
    mounts_.push_back(path);
    return path;
}

void FaultTest::MountExt4Again(const std::string& name) {
    const std::string path = root_ + "/" + name;
    const std::string mount = "mount -o loop '" + root_ + "/" + name + ".img' '" + path + "'";
    ASSERT_EQ(std::system(mount.c_str()), 0) << mount;
    mounts_.push_back(path);
}

void FaultTest::Remount(const std::string& mountPoint, const std::string& options) {
    unsigned long flags = MS_REMOUNT;
    std::string data;
    if (options == "ro") flags |= MS_RDONLY;
    else if (options != "rw") data = options;
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, flags, data.empty() ? nullptr : data.c_str()), 0)
        << "remount " << mountPoint << " " << options << ": " << std::strerror(errno);
}

std::vector<CardPhoto> FaultTest::MakeCard(const std::string& root, int count, std::size_t bytes,
                                           const std::vector<std::string>& folders) {
    std::vector<CardPhoto> photos;
    for (int i = 0; i < count; ++i) {
        const Sample& sample = kSamples[i % std::size(kSamples)];
        const std::string folder = "DCIM/" + folders[static_cast<std::size_t>(i) * folders.size() / count];
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
        fs::create_directories(root + "/" + folder);
        std::string content = ReadAll(std::string(TAGABLAGE_TEST_DATA) + "/samples/" + sample.file);
        content += test::PatternBytes(content.size() < bytes ? bytes - content.size() : 1024, static_cast<std::uint32_t>(i));
        const std::string path = root + "/" + folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        photos.push_back(CardPhoto{folder + "/" + name, sample.day});
    }
    return photos;
}

int FaultTest::CheckDestination(const std::string& card, const std::vector<CardPhoto>& photos,
                                const std::string& destination) {
    std::map<std::string, const CardPhoto*> byName;
    for (const auto& p : photos) byName[fs::path(p.relative).filename().string()] = &p;
    int there = 0;
    for (const std::string& entry : ListTree(destination)) {
        const fs::path path(entry);
        if (entry == kBallast) continue;
        const std::string full = destination + "/" + entry;
        if (fs::is_directory(fs::symlink_status(full))) {
            EXPECT_TRUE(path.has_parent_path() ? false : IsDayFolderName(entry) || entry == "lost+found")
                << "unexpected folder at the destination: " << entry;
            continue;
        }
        const auto photo = byName.find(path.filename().string());
        if (photo == byName.end()) {
            ADD_FAILURE() << "a file that is no photo of the card (a temporary?) at the destination: " << entry;
            continue;
        }
        EXPECT_EQ(path.parent_path().string(), photo->second->day) << entry << " is in the wrong day folder";
        EXPECT_TRUE(SameBytes(full, card + "/" + photo->second->relative))
            << entry << " differs from its photo on the card";
        ++there;
    }
    return there;
}

void FaultTest::CheckNextRunCompletes(const std::string& card, const std::vector<CardPhoto>& photos,
                                      const std::string& destination, int alreadyThere) {
    const CliRun run = RunCli(card, destination);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const long total = static_cast<long>(photos.size());
    EXPECT_EQ(run.counts.at("gefunden:"), total);
    EXPECT_EQ(run.counts.at("kopiert:"), total - alreadyThere);
    EXPECT_EQ(run.counts.at("vorhanden:"), alreadyThere);
    EXPECT_EQ(run.counts.at("fehlgeschlagen:"), 0);
    EXPECT_EQ(CheckDestination(card, photos, destination), total);
}

}  // namespace tagablage::faults
