// Reads the log that the device mapper's log-writes target keeps of every
// write to a disk, and rebuilds the disk as it stood at any moment of it, so
// that the test machine can check each state a power cut could leave.
//
// The log (the kernel's device-mapper/log-writes documentation): at byte 0
// a header of little-endian fields: magic 0x6a736677736872, version 1, the
// number of entries, the device's sector size. The entries follow from
// byte SECTORSIZE on, each one sector with its header (sector, sector
// count, flags, data length; a mark's name right after), then, unless it
// is a discard, its sector count of data. Writes are logged once they
// completed and a flush reached them, so the order is the order in which
// the data can be on the disk.
//
//   log-replay list LOG
//       One line per entry: "INDEX FLAGS SECTOR COUNT [NAME]", FLAGS made
//       of F (flush), U (FUA), D (discard), M (mark), m (metadata), or "-".
//   log-replay replay LOG DEVICE POINTS
//       Writes the entries onto DEVICE in order; POINTS holds a line for
//       each point, its entry index first, rising. After entry I of POINTS
//       is written (and DEVICE flushed), prints "POINT I FLAGS LASTMARK
//       REST" (REST: the point's line after its index; LASTMARK: the last
//       mark before it, "-" for none; the kernel's own mark on removing the
//       device is none of the run's) and waits for a line on standard input
//       before it goes on. A discard writes zeros.
//   log-replay pty DM-NAME OUT -- COMMAND...
//       Runs COMMAND with its standard output on a terminal, so that it
//       writes each line as it is made, and copies the lines to OUT. When
//       lines have come, COMMAND is held, "line-N" (N lines so far) is
//       marked in the log of the log-writes device DM-NAME, and COMMAND
//       goes on: everything it had said by then was said before the mark.
//       Exits with COMMAND's status.
//   log-replay at-flush STAT N FAIL HOLD HEAL -- COMMAND...
//       Runs COMMAND and watches the disk's flush count (field 16 of the
//       block device's STAT file in /sys): once N-1 flushes have completed
//       since the start, COMMAND is held while the shell command FAIL runs
//       (it makes the disk fail writes), so that its Nth flush fails. HOLD
//       milliseconds later (0: once COMMAND has ended) the shell command
//       HEAL makes the disk whole again. Prints "failing after K flushes"
//       (or "never failing: K flushes in all") and COMMAND's status.
//   log-replay verify DEST TABLE [LASTED]
//       What guest.sh's verify tells, read in one pass and compared byte for
//       byte with the card (hashing every file with a process each costs
//       much under emulation, at hundreds of points): TABLE has a line
//       "DAY NAME CARDPATH" per photo; one line per finding below DEST:
//       "OK PATH MODE", "BAD PATH WHY", "STRAY PATH", "MISSING CARDPATH",
//       "TWICE CARDPATH" (two files hold it), "LISTED-TWICE PATH" (its
//       folder lists the one name twice), "UNLISTED CARDPATH" (its folder
//       does not list it, but its name opens it, whole), and "HANDLE
//       CARDPATH HANDLE" for each photo found whole under its name (its file
//       handle, which opens the file by its record, not by its name).
//       LASTED holds HANDLE lines of an earlier state: a photo missing now
//       whose handle there still opens it, whole, is "NAMELESS CARDPATH"
//       (the file is on the disk, its folder's index lost the name).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMagic = 0x6a736677736872ULL;
constexpr std::uint64_t kFlush = 1 << 0, kFua = 1 << 1, kDiscard = 1 << 2, kMark = 1 << 3, kMetadata = 1 << 4;
constexpr std::size_t kEntryHeader = 32;

std::uint64_t Le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

[[noreturn]] void Fail(const std::string& what) {
    std::cerr << "log-replay: " << what << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
    std::exit(1);
}

// Calls `io` (a pread or a pwrite of the bytes from `at` on) until all
// `size` bytes at `offset` have gone through.
template <typename Io>
bool Whole(Io io, std::size_t size, std::uint64_t offset) {
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = io(at, size - at, static_cast<off_t>(offset + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* p = static_cast<char*>(buffer);
    return Whole([&](std::size_t at, std::size_t n, off_t o) { return ::pread(fd, p + at, n, o); }, size, offset);
}

bool WriteAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
    const auto* p = static_cast<const char*>(buffer);
    return Whole([&](std::size_t at, std::size_t n, off_t o) { return ::pwrite(fd, p + at, n, o); }, size, offset);
}

struct Entry {
    std::uint64_t index = 0;
    std::uint64_t sector = 0;  // in the device's sectors
    std::uint64_t count = 0;
    std::uint64_t flags = 0;
    std::uint64_t dataAt = 0;  // byte offset of its data in the log
    std::string mark;
};

class Log {
public:
    explicit Log(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) Fail(std::string("cannot open ") + path);
        unsigned char super[28];
        if (!ReadAt(fd_, super, sizeof super, 0)) Fail("cannot read the log's header");
        if (Le64(super) != kMagic) {
            errno = 0;
            Fail("not a log-writes log (wrong magic)");
        }
        entries_ = Le64(super + 16);
        sectorSize_ = static_cast<std::uint32_t>(super[24] | super[25] << 8 | super[26] << 16 | super[27] << 24);
        if (sectorSize_ < 512 || (sectorSize_ & (sectorSize_ - 1)) != 0) {
            errno = 0;
            Fail("the log's sector size is " + std::to_string(sectorSize_));
        }
        next_ = sectorSize_;
    }
    ~Log() { ::close(fd_); }

    std::uint32_t SectorSize() const { return sectorSize_; }
    std::uint64_t Entries() const { return entries_; }
    int Fd() const { return fd_; }

    // The next entry, false after the last.
    bool Next(Entry& e) {
        if (read_ >= entries_) return false;
        std::vector<unsigned char> header(sectorSize_);
        if (!ReadAt(fd_, header.data(), header.size(), next_)) Fail("the log ends in entry " + std::to_string(read_));
        e = Entry{};
        e.index = read_++;
        e.sector = Le64(header.data());
        e.count = Le64(header.data() + 8);
        e.flags = Le64(header.data() + 16);
        const std::uint64_t dataLength = Le64(header.data() + 24);
        if (e.flags & kMark) {
            const std::size_t n = std::min<std::uint64_t>(dataLength, sectorSize_ - kEntryHeader);
            e.mark.assign(reinterpret_cast<const char*>(header.data() + kEntryHeader), n);
        }
        e.dataAt = next_ + sectorSize_;
        next_ = e.dataAt + ((e.flags & kDiscard) ? 0 : e.count * sectorSize_);
        return true;
    }

private:
    int fd_;
    std::uint64_t entries_ = 0;
    std::uint32_t sectorSize_ = 512;
    std::uint64_t next_ = 0;
    std::uint64_t read_ = 0;
};

std::string Flags(std::uint64_t flags) {
    std::string s;
    if (flags & kFlush) s += 'F';
    if (flags & kFua) s += 'U';
    if (flags & kDiscard) s += 'D';
    if (flags & kMark) s += 'M';
    if (flags & kMetadata) s += 'm';
    return s.empty() ? "-" : s;
}

int List(const char* path) {
    Log log(path);
    Entry e;
    while (log.Next(e)) {
        std::cout << e.index << ' ' << Flags(e.flags) << ' ' << e.sector << ' ' << e.count;
        if (!e.mark.empty()) std::cout << ' ' << e.mark;
        std::cout << '\n';
    }
    return 0;
}

int Replay(const char* logPath, const char* devicePath, const char* pointsPath) {
    Log log(logPath);
    const int dev = ::open(devicePath, O_RDWR | O_CLOEXEC);
    if (dev < 0) Fail(std::string("cannot open ") + devicePath);
    std::vector<std::uint64_t> points;
    std::vector<std::string> rest;
    {
        std::ifstream in(pointsPath);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t end = line.find(' ');
            if (line.empty()) continue;
            points.push_back(std::stoull(line.substr(0, end)));
            rest.push_back(end == std::string::npos ? "" : line.substr(end + 1));
        }
    }
    std::size_t nextPoint = 0;
    std::string lastMark = "-";
    std::vector<char> data;
    const std::uint32_t ss = log.SectorSize();
    Entry e;
    while (nextPoint < points.size() && log.Next(e)) {
        if (e.flags & kMark) {
            if (e.mark != "dm-log-writes-end") lastMark = e.mark;
        } else if (e.count > 0) {
            data.resize(e.count * ss);
            if (e.flags & kDiscard)
                std::fill(data.begin(), data.end(), 0);
            else if (!ReadAt(log.Fd(), data.data(), data.size(), e.dataAt))
                Fail("cannot read the data of entry " + std::to_string(e.index));
            if (!WriteAt(dev, data.data(), data.size(), e.sector * ss))
                Fail("cannot write entry " + std::to_string(e.index) + " to " + devicePath);
        }
        if (e.index != points[nextPoint]) continue;
        const std::string& more = rest[nextPoint];
        while (nextPoint < points.size() && points[nextPoint] <= e.index) ++nextPoint;
        if (::fsync(dev) != 0) Fail(std::string("cannot flush ") + devicePath);
        std::cout << "POINT " << e.index << ' ' << Flags(e.flags) << ' ' << lastMark << ' ' << more << std::endl;
        std::string go;
        if (!std::getline(std::cin, go)) return 0;  // the checker stopped
    }
    ::close(dev);
    return 0;
}

// Marks the log of the dm device `name` (dmsetup does the ioctl).
void Mark(const std::string& name, const std::string& mark) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execlp("dmsetup", "dmsetup", "message", name.c_str(), "0", "mark", mark.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << "log-replay: cannot mark " << mark << " in " << name << "\n";
}

int Pty(const std::string& dm, const char* outPath, char** command) {
    std::FILE* out = std::fopen(outPath, "w");
    if (!out) Fail(std::string("cannot write ") + outPath);
    int master = -1;
    struct termios raw {};
    ::cfmakeraw(&raw);
    const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
    if (child < 0) Fail("forkpty");
    if (child == 0) {
        // Only standard output on the terminal: standard error stays where
        // the caller put it, and there is nothing to read.
        ::execvp(command[0], command);
        ::_exit(127);
    }
    std::string pending;
    long lines = 0;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO: the command closed the terminal
        ::kill(child, SIGSTOP);
        pending.append(buffer, static_cast<std::size_t>(n));
        long complete = 0;
        for (std::size_t at; (at = pending.find('\n')) != std::string::npos; pending.erase(0, at + 1)) {
            std::string line = pending.substr(0, at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::fprintf(out, "%s\n", line.c_str());
            ++complete;
        }
        std::fflush(out);
        if (complete > 0) {
            lines += complete;
            Mark(dm, "line-" + std::to_string(lines));
        }
        ::kill(child, SIGCONT);
    }
    if (!pending.empty()) std::fprintf(out, "%s\n", pending.c_str());
    std::fclose(out);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long Flushes(const char* stat) {
    std::ifstream in(stat);
    long field = 0;
    for (int i = 0; i < 16 && in >> field; ++i) {
    }
    return in ? field : -1;
}

void Shell(const char* command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command, nullptr);
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << "log-replay: failed: " << command << "\n";
}

int AtFlush(const char* stat, long n, const char* fail, long holdMs, const char* heal, char** command) {
    const long start = Flushes(stat);
    if (start < 0) Fail(std::string("cannot read the flush count in ") + stat);
    const pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        ::execvp(command[0], command);
        ::_exit(127);
    }
    bool failing = false, healed = false;
    long failedAt = 0;
    struct timespec since {};
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        const long flushes = Flushes(stat) - start;
        if (!failing && flushes >= n - 1) {
            ::kill(child, SIGSTOP);
            failedAt = Flushes(stat) - start;
            Shell(fail);
            failing = true;
            ::clock_gettime(CLOCK_MONOTONIC, &since);
            ::kill(child, SIGCONT);
        } else if (failing && !healed && holdMs > 0) {
            struct timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000 >= holdMs) {
                ::kill(child, SIGSTOP);
                Shell(heal);
                healed = true;
                ::kill(child, SIGCONT);
            }
        }
        ::usleep(200);
    }
    if (failing && !healed) Shell(heal);
    if (failing)
        std::cout << "failing after " << failedAt << " flushes\n";
    else
        std::cout << "never failing: " << Flushes(stat) - start << " flushes in all\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct CardPhoto {
    std::string day, name, path;
    std::uint64_t size = 0;
    int seen = 0;
};

// Whether the open files `fa` and `fb` hold exactly the same bytes.
bool SameBytes(int fa, int fb) {
    bool same = fa >= 0 && fb >= 0;
    static std::vector<char> x(1 << 20), y(1 << 20);
    while (same) {
        const ssize_t n = ::read(fa, x.data(), x.size());
        const ssize_t m = n > 0 ? ::read(fb, y.data(), static_cast<std::size_t>(n)) : ::read(fb, y.data(), 1);
        if (n < 0 || m < 0 || n != m) same = false;
        else if (n == 0) break;
        else same = std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) == 0;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

bool SameBytes(const std::string& a, const std::string& b) {
    return SameBytes(::open(a.c_str(), O_RDONLY | O_CLOEXEC), ::open(b.c_str(), O_RDONLY | O_CLOEXEC));
}

// Room for any file handle; its bytes follow the fixed fields.
struct Handle {
    alignas(file_handle) unsigned char storage[offsetof(file_handle, f_handle) + MAX_HANDLE_SZ]{};
    file_handle* Head() { return reinterpret_cast<file_handle*>(storage); }
    unsigned char* Bytes() { return storage + offsetof(file_handle, f_handle); }
};

// A file's handle as text ("TYPE:HEX"), empty where the file system gives none.
std::string HandleOf(const std::string& path) {
    Handle h;
    h.Head()->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), h.Head(), &mountId, 0) != 0) return {};
    std::string text = std::to_string(h.Head()->handle_type) + ":";
    static const char digits[] = "0123456789abcdef";
    for (unsigned i = 0; i < h.Head()->handle_bytes; ++i) {
        text += digits[h.Bytes()[i] >> 4];
        text += digits[h.Bytes()[i] & 15];
    }
    return text;
}

// Opens the file of the handle `text` on the file system of `mountFd`.
int OpenHandle(int mountFd, const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::size_t digits = colon == std::string::npos ? 1 : text.size() - colon - 1;
    if (digits % 2 != 0 || digits / 2 > MAX_HANDLE_SZ) return -1;
    Handle h;
    h.Head()->handle_type = std::atoi(text.substr(0, colon).c_str());
    h.Head()->handle_bytes = static_cast<unsigned>(digits / 2);
    for (unsigned i = 0; i < h.Head()->handle_bytes; ++i)
        h.Bytes()[i] = static_cast<unsigned char>(std::stoi(text.substr(colon + 1 + 2 * i, 2), nullptr, 16));
    return ::open_by_handle_at(mountFd, h.Head(), O_RDONLY | O_CLOEXEC);
}

void Walk(const std::string& root, const std::string& below, std::vector<std::string>& files) {
    DIR* dir = ::opendir((root + "/" + below).c_str());
    if (!dir) {
        std::cout << "BAD " << (below.empty() ? "." : below) << " unreadable folder\n";
        return;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        const std::string rel = below.empty() ? name : below + "/" + name;
        struct stat st {};
        if (::lstat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            Walk(root, rel, files);
        else if (S_ISREG(st.st_mode))
            files.push_back(rel);
    }
    ::closedir(dir);
}

int Verify(const char* dest, const char* tablePath, const char* lastedPath) {
    std::vector<CardPhoto> card;
    std::multimap<std::string, std::size_t> byName;
    {
        std::ifstream in(tablePath);
        CardPhoto c;
        while (in >> c.day >> c.name >> c.path) {
            struct stat st {};
            c.size = ::stat(c.path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
            byName.emplace(c.name, card.size());
            card.push_back(c);
        }
    }
    std::map<std::string, std::string> lasted;  // card path -> handle
    if (lastedPath) {
        std::ifstream in(lastedPath);
        std::string kind, path, handle;
        while (in >> kind >> path >> handle)
            if (kind == "HANDLE") lasted[path] = handle;
    }
    std::vector<std::string> files;
    Walk(dest, "", files);
    // A folder that lists one name twice (an index a cut left half
    // rewritten) holds one file, not two copies.
    std::vector<std::string> seen;
    for (auto it = files.begin(); it != files.end();) {
        if (std::find(seen.begin(), seen.end(), *it) != seen.end()) {
            std::cout << "LISTED-TWICE " << *it << "\n";
            it = files.erase(it);
        } else {
            seen.push_back(*it++);
        }
    }
    static const std::regex day(R"(^([0-9]{4}-[0-9]{2}-[0-9]{2}|YYYY-MM-DD)$)");
    static const std::regex numbered(R"(^(.*)_[0-9]+(\.[^.]*)$)");
    for (const std::string& rel : files) {
        const std::size_t slash = rel.find('/');
        const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        if (slash == std::string::npos || name.find('/') != std::string::npos || !std::regex_match(folder, day) ||
            name[0] == '.') {
            std::cout << "STRAY " << rel << "\n";
            continue;
        }
        std::smatch m;
        if (!byName.count(name) && std::regex_match(name, m, numbered)) name = m[1].str() + m[2].str();
        const auto range = byName.equal_range(name);
        if (range.first == range.second) {
            std::cout << "STRAY " << rel << "\n";
            continue;
        }
        const std::string path = std::string(dest) + "/" + rel;
        struct stat st {};
        ::stat(path.c_str(), &st);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        CardPhoto* match = nullptr;
        for (auto it = range.first; it != range.second && !match; ++it) {
            CardPhoto& c = card[it->second];
            if (c.size == size && SameBytes(path, c.path)) match = &c;
        }
        if (match) {
            if (match->day != folder) {
                std::cout << "BAD " << rel << " filed under the wrong day\n";
                continue;
            }
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 0777));
            std::cout << "OK " << rel << ' ' << mode << "\n";
            const std::string handle = HandleOf(path);
            if (!handle.empty()) std::cout << "HANDLE " << match->path << ' ' << handle << "\n";
            ++match->seen;
            continue;
        }
        const std::uint64_t want = card[range.first->second].size;
        if (size == 0)
            std::cout << "BAD " << rel << " empty\n";
        else if (size < want)
            std::cout << "BAD " << rel << " short: " << size << " of " << want << " bytes\n";
        else
            std::cout << "BAD " << rel << " other bytes (" << size << " bytes)\n";
    }
    for (const CardPhoto& c : card) {
        // Not listed, but found by its name, whole: the folder's listing
        // is what a cut damaged (an index that lookups and listings read
        // differently), the photo is there.
        const std::string named = std::string(dest) + "/" + c.day + "/" + c.name;
        struct stat st {};
        if (c.seen == 0 && ::stat(named.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == c.size &&
            SameBytes(named, c.path)) {
            std::cout << "UNLISTED " << c.path << "\n";
            continue;
        }
        if (c.seen == 0 && lasted.count(c.path)) {
            // Gone from its folder, but is the file itself still there?
            const int mountFd = ::open(dest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int fd = mountFd >= 0 ? OpenHandle(mountFd, lasted[c.path]) : -1;
            if (mountFd >= 0) ::close(mountFd);
            struct stat found {};
            const bool whole = fd >= 0 && ::fstat(fd, &found) == 0 && static_cast<std::uint64_t>(found.st_size) == c.size;
            if (!whole && fd >= 0) ::close(fd);
            if (whole && SameBytes(fd, ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC))) {
                std::cout << "NAMELESS " << c.path << "\n";
                continue;
            }
        }
        if (c.seen == 0) std::cout << "MISSING " << c.path << "\n";
        else if (c.seen > 1) std::cout << "TWICE " << c.path << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "list" && argc == 3) return List(argv[2]);
    if (verb == "replay" && argc == 5) return Replay(argv[2], argv[3], argv[4]);
    if (verb == "at-flush" && argc > 9 && std::strcmp(argv[7], "--") == 0)
        return AtFlush(argv[2], std::atol(argv[3]), argv[4], std::atol(argv[5]), argv[6], argv + 8);
    if (verb == "verify" && (argc == 4 || argc == 5)) return Verify(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (verb == "pty" && argc > 5 && std::strcmp(argv[4], "--") == 0) return Pty(argv[2], argv[3], argv + 5);
    std::cerr << "usage: log-replay list LOG | replay LOG DEVICE POINTS | pty DM-NAME OUT -- COMMAND... | at-flush STAT N FAIL HOLD HEAL -- COMMAND...\n"
                 "       | verify DEST TABLE [LASTED]\n";
    return 2;
}
