/*
 * Builds throwaway drives for tests, runs the command-line program against them and checks what it
 * filed. SetUp must come first: it moves the process into its own mount namespace and makes the
 * temporary root under which folders, images and logs lie. The mount methods then record each
 * mount and FUSE driver, and TearDown undoes them from those lists. A test usually makes a card,
 * may fill or remount the destination, runs the program, and compares the destination with the
 * card. StartCli and WaitCli are the two halves of a run and share a log prefix; RunCli joins
 * them.
 */
#include "tests/faults/FaultFixture.h"
#include "tests/support/Samples.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace tagablage::faults {

namespace fs = std::filesystem;

namespace {

// The real camera files cards are made of, in turn; the last has no date
// the reader can reach.
constexpr const char* kCardSamples[] = {
    "Canon_40D.jpg",           "Canon_DIGITAL_IXUS_400.jpg",
    "Canon_PowerShot_S40.jpg", "Fujifilm_FinePix_E500.jpg",
    "Kodak_CX7530.jpg",        "Nikon_D70.jpg",
    "Olympus_C8080WZ.jpg",     "Pentax_K10D.jpg",
    "PaintTool_sample.jpg",
};

// The day folder a sample belongs in, as the samples' list gives it.
std::string DayOf(const std::string& file) {
    // Loaded at the first call and kept for the life of the process, as MakeCard asks once for
    // each photo.
    static const std::vector<test::Sample> samples = test::LoadSamples();
    for (const test::Sample& s : samples)
        if (s.file == file) return s.Folder();
    // A non-fatal failure: the caller goes on with an empty day, and the test is already marked as
    // failed.
    ADD_FAILURE() << file << " is not in the samples' list";
    return {};
}

// The outcome of the one attempt to enter the namespace, shared by all tests in the process. Each
// SetUp reads it, so later tests skip with the same reason as the first.
bool g_namespaceReady = false;
std::string g_namespaceProblem;

// Mounts made by the test stay inside this process and vanish with it.
void EnterPrivateMountNamespace() {
    // Set before the first check, so a failed attempt is not repeated either; the saved problem
    // stands for the rest of the process.
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (::geteuid() != 0) {
        g_namespaceProblem = "needs root (tmpfs and loop mounts)";
        return;
    }
    // Programs started later by fork or system() inherit this namespace, which is how the shell's
    // mount, the FUSE drivers and the program under test see the same drives.
    if (::unshare(CLONE_NEWNS) != 0) {
        g_namespaceProblem = std::string("cannot make a mount namespace: ") + std::strerror(errno);
        return;
    }
    // A new namespace still shares mount events with the old one where the root is mounted as
    // shared. Making every mount below "/" private stops the test's mounts from spreading back to
    // the host.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_namespaceProblem = std::string("cannot make mounts private: ") + std::strerror(errno);
        return;
    }
    g_namespaceReady = true;
}

// Picks the four count lines out of the program's output. "kopiert: 12" gives the key "kopiert:"
// and the value 12, atol skipping the blank. The label must start the line; a repeated label keeps
// its last value, and one never printed has no entry in the map.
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

// Accepts the literal placeholder name or ten characters shaped like a date. Only the shape is
// tested, so "2008-99-99" passes. The length is checked before positions 4 and 7 are read.
bool IsDayFolderName(const std::string& name) {
    if (name == "YYYY-MM-DD") return true;
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The full path of a program, or empty when it is not installed; the
// system folders count even when PATH lacks them (sudo, a CI shell).
std::string FindTool(const std::string& tool) {
    // getenv gives null when PATH is unset, which a std::string must not be built from. The system
    // folders are appended, so a program found through PATH wins over one of the same name there.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry in PATH means the current folder to a shell; it is left out here.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + tool;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Asks the kernel's list first, and loads the module when the name is missing, since a driver
// built as a module is not listed until it is loaded. modprobe's own result is ignored: the second
// look at the list decides.
bool KernelHas(const std::string& fileSystem) {
    auto listed = [&] {
        std::istringstream lines(ReadFile("/proc/filesystems"));
        std::string line;
        // A line reads "nodev<tab>tmpfs" or "<tab>ext4", so the name follows the tab. Without a
        // tab, npos + 1 wraps to 0 and the whole line is compared.
        while (std::getline(lines, line))
            if (line.substr(line.find('\t') + 1) == fileSystem) return true;
        return false;
    };
    if (listed()) return true;
    const std::string modprobe = FindTool("modprobe");
    if (!modprobe.empty()) (void)!std::system((modprobe + " -q " + fileSystem + " 2>/dev/null").c_str());
    return listed();
}

// Binds `image` to a free loop device that lets go of it when its last user
// (the mount) does; returns the device opened, -1 with the reason.
int AttachLoop(const std::string& image, std::string& device, std::string& problem) {
    // The caller must keep the returned descriptor open until its mount is made, because closing
    // the last user unbinds the image. O_CLOEXEC keeps programs started meanwhile from holding the
    // device too.
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        problem = std::string("no loop devices (/dev/loop-control: ") + std::strerror(errno) + ")";
        return -1;
    }
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    int loop = -1;
    // Another process may take the device between asking and binding.
    for (int attempt = 0; file >= 0 && loop < 0 && attempt < 20; ++attempt) {
        // This only names a free device and does not reserve it. If another process binds it
        // first, LOOP_CONFIGURE fails with EBUSY and the loop asks for another number, 20 times at
        // most; other errors end the search at once.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            problem = std::string("no free loop device: ") + std::strerror(errno);
            break;
        }
        device = "/dev/loop" + std::to_string(number);
        loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            problem = device + ": " + std::strerror(errno);
            break;
        }
        // Zeroed, so offset and size limit are 0 and the device spans the whole image.
        // LOOP_CONFIGURE sets file and flags in one call, so the device is never bound without its
        // autoclear flag.
        struct loop_config config {};
        config.fd = static_cast<__u32>(file);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) break;
        // Saved because close may change errno before it is examined.
        const int err = errno;
        ::close(loop);
        loop = -1;
        if (err != EBUSY) {
            problem = "cannot bind " + device + ": " + std::strerror(err);
            break;
        }
    }
    // When the image could not be opened the loop above did not run, so errno still holds the
    // reason. Otherwise the descriptor can go, as a bound device keeps its own hold on the file.
    if (file < 0)
        problem = image + ": " + std::strerror(errno);
    else
        ::close(file);
    ::close(control);
    return loop;
}

// A skip says why in the test's result; GTEST_SKIP itself can only end a
// function that returns nothing.
void Skip(const std::string& why) { GTEST_SKIP() << why; }

}  // namespace

// These names go into skip messages, test names and the results table. The FUSE kinds carry their
// driver's name, so Fat32Fuse reads "fusefat".
std::string NameOf(FileSystem fileSystem) {
    switch (fileSystem) {
    case FileSystem::Tmpfs: return "tmpfs";
    case FileSystem::Ext4: return "ext4";
    case FileSystem::Btrfs: return "btrfs";
    case FileSystem::Xfs: return "xfs";
    case FileSystem::ExfatFuse: return "exfat-fuse";
    case FileSystem::Fat32Fuse: return "fusefat";
    case FileSystem::NtfsFuse: return "ntfs-3g";
    }
    return "?";
}

bool SameBytes(const std::string& a, const std::string& b) { return ReadFile(a) == ReadFile(b); }

// The parent returns straight after the fork; everything below runs in the child. Changes to
// output, capabilities and environment therefore touch the started program and not the test
// process.
pid_t StartCli(const std::string& source, const std::string& destination, const std::string& logPrefix,
               CliOptions options) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open((logPrefix + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((logPrefix + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The user id stays as it is, so root still owns its files; what goes is root's power to pass
    // over their permission bits.
    if (options.asUser) {
        // Gone from the bounding set, they are not granted at exec.
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    // The checks compare the system's reasons with this process's own,
    // which speaks the C locale's words.
    ::setenv("LC_ALL", "C", 1);
    // execv wants writable pointers ending in a null. They point into strings this function holds
    // until the exec, with the options placed before source and destination.
    std::vector<char*> argv{const_cast<char*>(TAGABLAGE_CLI)};
    for (std::string& a : options.arguments) argv.push_back(a.data());
    argv.push_back(const_cast<char*>(source.c_str()));
    argv.push_back(const_cast<char*>(destination.c_str()));
    argv.push_back(nullptr);
    ::execv(TAGABLAGE_CLI, argv.data());
    // Reached when the exec failed; 127 is the shell's status for a program not found. _Exit skips
    // exit handlers and leaves unflushed the output buffers copied from the test process, which
    // would otherwise be printed twice.
    std::_Exit(127);
}

CliRun WaitCli(pid_t pid, const std::string& logPrefix) {
    CliRun run;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    // The logs are read after this loop, when the program can add nothing more.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(logPrefix + ".out");
    run.err = ReadFile(logPrefix + ".err");
    run.counts = ParseCounts(run.out);
    return run;
}

CliRun RunCli(const std::string& source, const std::string& destination, CliOptions options) {
    // The process id separates tests running side by side, and the number separates runs within
    // one process, so two runs do not share log files.
    static int number = 0;
    const std::string prefix = (fs::temp_directory_path() /
                                ("tagablage-fault-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++number)))
                                   .string();
    CliRun run = WaitCli(StartCli(source, destination, prefix, options), prefix);
    ::unlink((prefix + ".out").c_str());
    ::unlink((prefix + ".err").c_str());
    return run;
}

void FaultTest::SetUp() {
    EnterPrivateMountNamespace();
    // The skip leaves SetUp and keeps the test body from running. GoogleTest still calls TearDown,
    // which then finds empty lists and no temporary folder and has nothing to undo.
    if (!g_namespaceReady) GTEST_SKIP() << "Fault tests skipped: " << g_namespaceProblem;
    temp_ = std::make_unique<test::TempDir>();
    root_ = temp_->path();
}

void FaultTest::TearDown() {
    // Last mounted goes first, so a mount inside another is gone before its parent. MNT_DETACH
    // takes a mount out of the tree even while something still uses it. All this precedes the
    // removal of the temporary folder, which must not reach into mounted drives.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    // A FUSE driver ends once its mount is gone; one that hangs must not
    // keep this namespace and its loop devices alive.
    for (const pid_t daemon : fuseDaemons_) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Zero means the driver still runs. It gets five seconds to end by itself and is then
        // killed, and the blocking wait after the kill collects it so that no zombie stays.
        while (::waitpid(daemon, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(daemon, SIGKILL);
                ::waitpid(daemon, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    fuseDaemons_.clear();
    temp_.reset();  // with read-only copies and locked folders in it
}

// A folder that exists already is returned as it is, so a test may ask for the same name again, as
// for its log folder.
std::string FaultTest::Folder(const std::string& name) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    return path;
}

// After a failed mount the path still comes back, naming a plain folder on the surrounding file
// system. A caller that needs the size limit must look at HasFailure, not at the path.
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

// An empty result means that no drive was made, and nothing is recorded for TearDown. The image is
// a sparse file; -F lets mkfs work on a file that is no block device, and -m 0 sets no blocks
// aside for root, so the free space is the same for every user.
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

// The name must be one given to MountExt4 before, since folder and image are derived from it. The
// path then stands twice in mounts_; the second unmount in TearDown finds nothing, and its result
// is not looked at.
void FaultTest::MountExt4Again(const std::string& name) {
    const std::string path = root_ + "/" + name;
    const std::string mount = "mount -o loop '" + root_ + "/" + name + ".img' '" + path + "'";
    ASSERT_EQ(std::system(mount.c_str()), 0) << mount;
    mounts_.push_back(path);
}

// Works in three steps: check that tools and drivers exist, make and format an image, then mount
// it through the kernel or FUSE. Something missing skips the test; formatting or mounting that
// fails although all is there fails it. Both return an empty path, which the caller must check
// because neither ends the calling test by itself.
std::string FaultTest::MountDrive(FileSystem fileSystem, const std::string& name, int megabytes) {
    if (fileSystem == FileSystem::Tmpfs) return MountTmpfs(name, std::to_string(megabytes) + "m");

    struct Kind {
        const char* mkfs;
        const char* mkfsOptions;
        int leastMegabytes;  // what mkfs accepts
        const char* kernel;  // the kernel's driver, or none
        const char* fuse;    // the FUSE driver, or none
    };
    const Kind kind = [&]() -> Kind {
        switch (fileSystem) {
        case FileSystem::Ext4: return {"mkfs.ext4", "-q -F -m 0", 2, "ext4", nullptr};
        case FileSystem::Btrfs: return {"mkfs.btrfs", "-q -f", 128, "btrfs", nullptr};
        case FileSystem::Xfs: return {"mkfs.xfs", "-q -f", 300, "xfs", nullptr};
        case FileSystem::ExfatFuse: return {"mkfs.exfat", "", 4, nullptr, "mount.exfat-fuse"};
        // FAT32 needs 65525 clusters at least.
        case FileSystem::Fat32Fuse: return {"mkfs.vfat", "-F 32", 40, nullptr, "fusefat"};
        case FileSystem::NtfsFuse: return {"mkfs.ntfs", "-F -f -q", 4, nullptr, "ntfs-3g"};
        // Tmpfs has returned above and the other enumerators have a case, so no named file system
        // comes here.
        default: return {};
        }
    }();
    const std::string mkfs = FindTool(kind.mkfs);
    if (mkfs.empty()) {
        Skip(NameOf(fileSystem) + " skipped: " + kind.mkfs + " is not installed");
        return {};
    }
    if (kind.kernel && !KernelHas(kind.kernel)) {
        Skip(NameOf(fileSystem) + " skipped: the kernel has no " + kind.kernel + " driver");
        return {};
    }
    if (kind.fuse) {
        if (FindTool(kind.fuse).empty()) {
            Skip(NameOf(fileSystem) + " skipped: " + kind.fuse + " is not installed");
            return {};
        }
        // Opening it tells more than finding it: in a container the node may exist and yet be
        // refused.
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            Skip(NameOf(fileSystem) + " skipped: /dev/fuse: " + std::strerror(errno));
            return {};
        }
        ::close(fuse);
    }

    const std::string path = Folder(name);
    const std::string image = root_ + "/" + name + ".img";
    const std::string log = root_ + "/" + name + ".log";
    const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The larger of the wish and what mkfs accepts, in bytes: 64 for Btrfs becomes 128, and 128 <<
    // 20 is 134217728. The cast comes before the shift, so sizes from 2048 MiB up do not overflow
    // an int. ftruncate leaves the file sparse, so it takes up little disk until written.
    const off_t bytes = static_cast<off_t>(std::max(megabytes, kind.leastMegabytes)) << 20;
    if (file < 0 || ::ftruncate(file, bytes) != 0) {
        ADD_FAILURE() << "cannot make the image " << image << ": " << std::strerror(errno);
        if (file >= 0) ::close(file);
        return {};
    }
    ::close(file);
    // The quotes keep a path with blanks together in the shell. mkfs's output goes to the log, to
    // be shown if it fails.
    const std::string make = mkfs + " " + kind.mkfsOptions + " '" + image + "' >'" + log + "' 2>&1";
    if (std::system(make.c_str()) != 0) {
        ADD_FAILURE() << make << ":\n" << ReadFile(log);
        return {};
    }
    if (kind.fuse) return MountFuse(fileSystem, image, path);

    std::string device, problem;
    const int loop = AttachLoop(image, device, problem);
    if (loop < 0) {
        Skip(NameOf(fileSystem) + " skipped: " + problem);
        return {};
    }
    // The device is still held open here. Once mounted, the mount is its user and unmounting frees
    // it; after a failed mount the close below frees it. errno is saved first, as close may change
    // it.
    const int mounted = ::mount(device.c_str(), path.c_str(), kind.kernel, 0, nullptr);
    const int err = errno;
    ::close(loop);
    if (mounted != 0) {
        ADD_FAILURE() << "mount " << kind.kernel << " " << device << " on " << path << ": " << std::strerror(err);
        return {};
    }
    mounts_.push_back(path);
    return path;
}

// Drivers are kept in the foreground, because one that detaches would leave the watched process id
// ended while its child served the mount. Only exFAT needs a loop device; the other two are given
// the image itself.
std::string FaultTest::MountFuse(FileSystem fileSystem, const std::string& image, const std::string& path) {
    std::string device, problem;
    int loop = -1;
    std::vector<std::string> args;
    switch (fileSystem) {
    case FileSystem::ExfatFuse:
        // It refuses an image file; -d keeps it in the foreground.
        loop = AttachLoop(image, device, problem);
        if (loop < 0) {
            Skip(NameOf(fileSystem) + " skipped: " + problem);
            return {};
        }
        args = {FindTool("mount.exfat-fuse"), "-d", device, path};
        break;
    case FileSystem::Fat32Fuse: args = {FindTool("fusefat"), "-f", "-o", "rw+", image, path}; break;
    case FileSystem::NtfsFuse: args = {FindTool("ntfs-3g"), "-o", "no_detach", image, path}; break;
    default: return {};
    }
    // Returns once the folder is mounted or the attempt has failed. Until then our descriptor
    // keeps the loop device bound; afterwards the running driver has it open itself, and after a
    // failure closing it sets the device free.
    const bool up = MountFuseDaemon(args, path);
    if (loop >= 0) ::close(loop);
    return up ? path : std::string();
}

bool FaultTest::MountFuseDaemon(const std::vector<std::string>& args, const std::string& path) {
    // Beside the mount point, not in it, so it stays readable once the drive covers the folder.
    // For a drive from MountDrive this is the file mkfs wrote its output to, now written anew.
    const std::string log = path + ".log";
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ends with this process even when it dies without tearing down.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test process may die between the fork and the prctl, and no signal would come then.
        // A changed parent id shows that case, and the child ends at once.
        if (::getppid() != parent) std::_Exit(1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        std::vector<std::string> owned = args;
        std::vector<char*> argv;
        for (std::string& a : owned) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    // Recorded before the wait, so a driver that neither mounts nor ends is still stopped by
    // TearDown.
    fuseDaemons_.push_back(pid);

    // Mounted once the folder is on a device of its own.
    struct stat above {};
    ::stat(fs::path(path).parent_path().c_str(), &above);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false, ended = false;
    while (!up && !ended && std::chrono::steady_clock::now() < end) {
        struct stat st {};
        // Before the mount the folder has its parent's device number; the mounted drive has
        // another. A stat that fails while the driver is starting counts as not yet mounted.
        up = ::stat(path.c_str(), &st) == 0 && st.st_dev != above.st_dev;
        if (!up) {
            // Notices a driver that ended early, so a wrong option fails within milliseconds and
            // not after the full 20 seconds.
            ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!up) {
        // waitpid has already collected this one, and its number may be given to another process,
        // so it must not stay in the list that TearDown kills from.
        if (ended) fuseDaemons_.pop_back();
        ADD_FAILURE() << args[0] << (ended ? " ended without mounting " : " did not mount ") << path << ":\n"
                      << ReadFile(log).substr(0, 2000);
        return false;
    }
    mounts_.push_back(path);
    return true;
}

// Grows one file until the drive refuses more, then cuts it back by leaveFree. What is left free
// is therefore close to that figure rather than exact, as file systems round to blocks and keep
// records of their own.
int FaultTest::FillDrive(const std::string& drive, std::uint64_t leaveFree) {
    const std::string path = drive + "/" + kBallast;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
        return 0;
    }
    off_t size = 0;
    int full = 0;
    // Reserving is fast where the file system can; elsewhere it is written.
    bool reserve = true;
    const std::string block(1 << 20, 'B');
    // Steps shrink from 64 MiB by a quarter each time: 64, 16, 4 and 1 MiB, then 256, 64, 16 and 4
    // KiB. Big steps fill most of the drive quickly, and the small ones use up the remainder that
    // a bigger step no longer fits into.
    for (off_t step = 64 << 20; step >= 4096; step /= 4) {
        while (reserve && ::fallocate(fd, 0, size, step) == 0) size += step;
        // The loop above ends on a failed fallocate, so errno is fresh. ENOSPC means the step was
        // too big and a smaller one is tried; any other error means reserving does not work here,
        // and writing takes over for this and all later steps.
        if (reserve && errno == ENOSPC) {
            full = ENOSPC;
            continue;
        }
        reserve = false;
        // At most one block of 1 MiB per write, so the steps of 64, 16 and 4 MiB all write 1 MiB
        // at a time. A short write still counts, as size grows by what was really written.
        const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(step, static_cast<off_t>(block.size())));
        ssize_t n = 0;
        while ((n = ::pwrite(fd, block.data(), chunk, size)) > 0) size += n;
        full = errno;
    }
    ::fsync(fd);
    // With 20 MiB written and 3.5 MiB to leave, 16.5 MiB are kept. A file no larger than leaveFree
    // is cut to nothing, which avoids a negative length.
    const off_t keep = size > static_cast<off_t>(leaveFree) ? size - static_cast<off_t>(leaveFree) : 0;
    EXPECT_EQ(::ftruncate(fd, keep), 0) << path << ": " << std::strerror(errno);
    ::fsync(fd);
    ::close(fd);
    return full;
}

void FaultTest::Remount(const std::string& mountPoint, const std::string& options) {
    // "ro" and "rw" are flags of the mount itself, and "rw" is simply the absence of MS_RDONLY.
    // Anything else, such as "size=64m", is passed on as text for the file system to read.
    unsigned long flags = MS_REMOUNT;
    std::string data;
    if (options == "ro")
        flags |= MS_RDONLY;
    else if (options != "rw")
        data = options;
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, flags, data.empty() ? nullptr : data.c_str()), 0)
        << "remount " << mountPoint << " " << options << ": " << std::strerror(errno);
}

// Numbers run on across folders, so each file name occurs once on the card; CheckDestination
// relies on this to find a photo by name alone. The same arguments give the same bytes, as nothing
// here is random by itself.
std::vector<CardPhoto> FaultTest::MakeCard(const std::string& root, int count, std::size_t bytes,
                                           const std::vector<std::string>& folders, std::uint32_t variant) {
    std::vector<CardPhoto> photos;
    for (int i = 0; i < count; ++i) {
        const std::string sample = kCardSamples[i % std::size(kCardSamples)];
        // Splits the photos into even, consecutive groups. With 12 photos and 2 folders, i from 0
        // to 5 gives index 0 and 6 to 11 gives index 1. The list of folders must not be empty.
        const std::string folder = "DCIM/" + folders[static_cast<std::size_t>(i) * folders.size() / count];
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
        fs::create_directories(root + "/" + folder);
        std::string content = ReadFile(test::kSamples + sample);
        if (variant != 0) {
            // Another camera's photo differs in its header too: the maker's
            // name, the first text there, ends in a letter of its own.
            for (std::size_t at = 100, run = 0; at + 1 < std::min<std::size_t>(content.size(), 2048); ++at) {
                // Counts printable characters in a row from byte 100 on. The first run of five or
                // more that ends before byte 2048 has its last letter replaced, variant 1 giving
                // 'B'. One byte is swapped for another, so positions and sizes in the header stay
                // valid.
                run = std::isprint(static_cast<unsigned char>(content[at])) ? run + 1 : 0;
                if (run >= 5 && !std::isprint(static_cast<unsigned char>(content[at + 1]))) {
                    content[at] = static_cast<char>('A' + variant % 26);
                    break;
                }
            }
        }
        // Padded to exactly `bytes`, or by 1024 bytes when the sample is already that big, so each
        // photo gets a tail of its own. The seed puts the variant above the low 16 bits: photo 2
        // of variant 1 has 65538, which no photo of variant 0 shares below 65536 photos.
        content += test::PatternBytes(content.size() < bytes ? bytes - content.size() : 1024,
                                      static_cast<std::uint32_t>(i) + (variant << 16));
        const std::string path = root + "/" + folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        photos.push_back(CardPhoto{folder + "/" + name, DayOf(sample)});
    }
    return photos;
}

// Looks at everything the destination holds, not at the list of photos, so strays are found. A
// photo that is missing is no failure here: it lowers the returned count, which the caller must
// compare with what it expects.
int FaultTest::CheckDestination(const std::string& card, const std::vector<CardPhoto>& photos,
                                const std::string& destination) {
    std::map<std::string, const CardPhoto*> byName;
    for (const auto& p : photos) byName[fs::path(p.relative).filename().string()] = &p;
    // A FUSE file system keeps a file removed while still open under a
    // hidden name of its own, and removes that once the kernel tells it of
    // the close, which may come a moment after the run ended.
    const auto fuseHidden = [&] {
        const std::vector<std::string> entries = ListTree(destination);
        return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
            return fs::path(entry).filename().string().rfind(".fuse_hidden", 0) == 0;
        });
    };
    // Waits five seconds at most, 50 times 100 ms. A hidden file still there after that is
    // reported below as a stray.
    for (int i = 0; i < 50 && fuseHidden(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int there = 0;
    for (const std::string& entry : ListTree(destination)) {
        const fs::path path(entry);
        if (entry == kBallast) continue;
        const std::string full = destination + "/" + entry;
        // symlink_status does not follow links, so a link to a folder is not taken for a folder
        // and must match a photo by name. Real folders may stand at the top level only, named as a
        // day or as the lost+found that mkfs.ext4 makes.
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
        // Counted by name even when the day or the bytes were wrong; those checks have failed the
        // test already.
        ++there;
    }
    return there;
}

// alreadyThere is the count CheckDestination gave after the disturbed run. With 10 photos and 3
// there, this run must find 10, copy 7 and report 3 as present; more than 7 copied would mean a
// photo was filed again.
void FaultTest::CheckNextRunCompletes(const std::string& card, const std::vector<CardPhoto>& photos,
                                      const std::string& destination, int alreadyThere) {
    const CliRun run = RunCli(card, destination);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const long total = static_cast<long>(photos.size());
    // at() throws when the program printed no such line, so a missing count is not mistaken for a
    // zero.
    EXPECT_EQ(run.counts.at("gefunden:"), total);
    EXPECT_EQ(run.counts.at("kopiert:"), total - alreadyThere);
    EXPECT_EQ(run.counts.at("vorhanden:"), alreadyThere);
    EXPECT_EQ(run.counts.at("fehlgeschlagen:"), 0);
    EXPECT_EQ(CheckDestination(card, photos, destination), total);
}

}  // namespace tagablage::faults
