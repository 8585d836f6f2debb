// corrupting-fs: a FUSE file system for the tests, a passthrough over a
// backing folder that alters data without telling anyone, as a failing
// disk, cable or driver would. Not part of the product.
//
//   corrupting-fs [OPTIONS] BACKING MOUNTPOINT [FUSE OPTIONS]
//
// Writes (the default): one byte of what is written to a chosen file is
// flipped on its way to the backing folder. The writer's page cache keeps
// the bytes it wrote, so only a read that reaches this daemon (the cache
// dropped, or the file opened anew) sees the change. No direct_io: real
// FUSE drivers cache pages too.
//   --name GLOB   files whose name matches GLOB are chosen when opened for
//                 writing
//   --data TEXT   a file is chosen at the first write that holds TEXT (a
//                 photo's maker, say: the temporaries it is copied into
//                 have names of the copier's own)
//   --times N     only the first N files chosen are altered (default: all)
// Reads (--card): read-only; reads of chosen files (--name) return one
// flipped byte, the one in the file's middle, from the open after the
// first N on (--after N, default 1: the first open reads true bytes).
// Both: --log FILE appends a line for each alteration; --keep-cache keeps
// a file's pages across opens and changes of the backing file (as a driver
// mounted with kernel_cache): only a cache dropped on purpose shows the flip.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fuse.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string backing;
    bool card = false;
    std::string name;  // glob, empty: any name
    std::string data;  // empty: chosen by name alone
    long times = -1;   // files to alter, -1: every one chosen
    long after = 1;    // opens that read true bytes (--card)
    std::string log;
    bool keepCache = false;
};

Options g_options;
int g_backing = -1;  // the backing folder, opened before the mount hides it
std::mutex g_mutex;
long g_altered = 0;                   // files altered so far
std::map<std::string, long> g_opens;  // opens per file (--card)

// What a handle is to do with the data that passes through it.
struct Handle {
    int fd = -1;
    std::string path;
    bool undecided = false;  // written data decides (--data)
    bool alter = false;      // flip a byte in the next write
    bool altered = false;    // one flip per file and handle
    bool flaky = false;      // reads return a flipped byte (--card)
    off_t flakyAt = 0;
};

Handle* HandleOf(fuse_file_info* fi) { return reinterpret_cast<Handle*>(fi->fh); }

// Paths below the backing folder, relative to it ("." for the root).
std::string Relative(const char* path) {
    while (*path == '/') ++path;
    return *path ? std::string(path) : std::string(".");
}

void Log(const std::string& line) {
    if (g_options.log.empty()) return;
    FILE* f = std::fopen(g_options.log.c_str(), "a");
    if (!f) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

bool NameChosen(const std::string& path) {
    if (g_options.name.empty()) return true;
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return fnmatch(g_options.name.c_str(), base.c_str(), 0) == 0;
}

// Takes one of the files that may be altered; false once they are used up.
bool TakeOne() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_options.times >= 0 && g_altered >= g_options.times) return false;
    ++g_altered;
    return true;
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    // The backing file's inode numbers, so that links and renames show as
    // they do on the backing folder; no direct_io, the kernel caches pages.
    cfg->use_ino = 1;
    cfg->direct_io = 0;
    cfg->auto_cache = 0;
    cfg->kernel_cache = g_options.keepCache;
    if (g_options.keepCache) conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    return nullptr;
}

int Getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi && fi->fh) return fstat(HandleOf(fi)->fd, st) == 0 ? 0 : -errno;
    return fstatat(g_backing, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int Access(const char* path, int mask) {
    return faccessat(g_backing, Relative(path).c_str(), mask, 0) == 0 ? 0 : -errno;
}

int Readlink(const char* path, char* buf, size_t size) {
    const ssize_t n = readlinkat(g_backing, Relative(path).c_str(), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

int Readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const int fd = openat(g_backing, Relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int err = errno;
        close(fd);
        return -err;
    }
    while (dirent* e = readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    closedir(dir);
    return 0;
}

int Mkdir(const char* path, mode_t mode) {
    if (g_options.card) return -EROFS;
    return mkdirat(g_backing, Relative(path).c_str(), mode) == 0 ? 0 : -errno;
}

int Unlink(const char* path) {
    if (g_options.card) return -EROFS;
    return unlinkat(g_backing, Relative(path).c_str(), 0) == 0 ? 0 : -errno;
}

int Rmdir(const char* path) {
    if (g_options.card) return -EROFS;
    return unlinkat(g_backing, Relative(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

int Symlink(const char* target, const char* path) {
    if (g_options.card) return -EROFS;
    return symlinkat(target, g_backing, Relative(path).c_str()) == 0 ? 0 : -errno;
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (g_options.card) return -EROFS;
    return renameat2(g_backing, Relative(from).c_str(), g_backing, Relative(to).c_str(), flags) == 0 ? 0 : -errno;
}

int Link(const char* from, const char* to) {
    if (g_options.card) return -EROFS;
    return linkat(g_backing, Relative(from).c_str(), g_backing, Relative(to).c_str(), 0) == 0 ? 0 : -errno;
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    if (fi && fi->fh) return fchmod(HandleOf(fi)->fd, mode) == 0 ? 0 : -errno;
    return fchmodat(g_backing, Relative(path).c_str(), mode, 0) == 0 ? 0 : -errno;
}

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    if (fi && fi->fh) return fchown(HandleOf(fi)->fd, uid, gid) == 0 ? 0 : -errno;
    return fchownat(g_backing, Relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    if (fi && fi->fh) return ftruncate(HandleOf(fi)->fd, size) == 0 ? 0 : -errno;
    const int fd = openat(g_backing, Relative(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int rc = ftruncate(fd, size) == 0 ? 0 : -errno;
    close(fd);
    return rc;
}

int Utimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    if (fi && fi->fh) return futimens(HandleOf(fi)->fd, tv) == 0 ? 0 : -errno;
    return utimensat(g_backing, Relative(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

// Decides what a new handle does with its data.
int Attach(const char* path, int fd, fuse_file_info* fi) {
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    handle->path = Relative(path);
    const int access = fi->flags & O_ACCMODE;
    if (g_options.card) {
        long opens = 0;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            opens = ++g_opens[handle->path];
        }
        struct stat st {};
        if (NameChosen(handle->path) && opens > g_options.after && fstat(fd, &st) == 0 && st.st_size > 0) {
            handle->flaky = true;
            handle->flakyAt = st.st_size / 2;
        }
    } else if (access != O_RDONLY && NameChosen(handle->path)) {
        if (!g_options.data.empty())
            handle->undecided = true;
        else
            handle->alter = TakeOne();
    }
    fi->fh = reinterpret_cast<uint64_t>(handle.release());
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    const int fd = openat(g_backing, Relative(path).c_str(), (fi->flags | O_CREAT | O_CLOEXEC) & ~O_NOFOLLOW, mode);
    if (fd < 0) return -errno;
    return Attach(path, fd, fi);
}

int Open(const char* path, fuse_file_info* fi) {
    if (g_options.card && (fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    // The kernel handles appending and truncating at open itself.
    const int flags = fi->flags & ~(O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC | O_NOFOLLOW);
    const int fd = openat(g_backing, Relative(path).c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -errno;
    return Attach(path, fd, fi);
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    Handle* h = HandleOf(fi);
    const ssize_t n = pread(h->fd, buf, size, offset);
    if (n < 0) return -errno;
    if (h->flaky && h->flakyAt >= offset && h->flakyAt < offset + n) {
        buf[h->flakyAt - offset] ^= static_cast<char>(0xff);
        Log("read " + h->path + " " + std::to_string(h->flakyAt));
    }
    return static_cast<int>(n);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    Handle* h = HandleOf(fi);
    if (offset == 0 && h->altered) {
        // Written again from its start through the same handle: a new copy.
        h->altered = false;
        h->undecided = !g_options.data.empty();
        h->alter = g_options.data.empty() && TakeOne();
    }
    if (h->undecided && size > 0 && memmem(buf, size, g_options.data.data(), g_options.data.size())) {
        h->undecided = false;
        h->alter = TakeOne();
    }
    if (h->alter && !h->altered && size > 0) {
        std::vector<char> changed(buf, buf + size);
        const std::size_t at = size / 2;
        changed[at] ^= static_cast<char>(0xff);
        const ssize_t n = pwrite(h->fd, changed.data(), size, offset);
        if (n < 0) return -errno;
        h->altered = true;
        Log("write " + h->path + " " + std::to_string(offset + static_cast<off_t>(at)));
        return static_cast<int>(n);
    }
    const ssize_t n = pwrite(h->fd, buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Statfs(const char*, struct statvfs* st) { return fstatvfs(g_backing, st) == 0 ? 0 : -errno; }

int Flush(const char*, fuse_file_info* fi) {
    // As close(2) of a duplicate would: reports a late write error.
    const int fd = dup(HandleOf(fi)->fd);
    if (fd < 0) return -errno;
    return close(fd) == 0 ? 0 : -errno;
}

int Release(const char*, fuse_file_info* fi) {
    Handle* h = HandleOf(fi);
    close(h->fd);
    delete h;
    return 0;
}

int Fsync(const char*, int datasync, fuse_file_info* fi) {
    const int fd = HandleOf(fi)->fd;
    return (datasync ? fdatasync(fd) : fsync(fd)) == 0 ? 0 : -errno;
}

int Fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi) {
    if (g_options.card) return -EROFS;
    return fallocate(HandleOf(fi)->fd, mode, offset, length) == 0 ? 0 : -errno;
}

off_t Lseek(const char*, off_t offset, int whence, fuse_file_info* fi) {
    const off_t at = lseek(HandleOf(fi)->fd, offset, whence);
    return at < 0 ? -errno : at;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "corrupting-fs: %s\n"
                 "usage: corrupting-fs [--card] [--keep-cache] [--name GLOB] [--data TEXT] [--times N] [--after N] "
                 "[--log FILE]\n"
                 "                     BACKING MOUNTPOINT [FUSE OPTIONS]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--card" || option == "--keep-cache") {
            (option == "--card" ? g_options.card : g_options.keepCache) = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(("no value for " + option).c_str());
        const char* value = argv[++i];
        char* end = nullptr;
        if (option == "--name")
            g_options.name = value;
        else if (option == "--data")
            g_options.data = value;
        else if (option == "--log")
            g_options.log = value;
        else if (option == "--times" || option == "--after") {
            const long n = std::strtol(value, &end, 10);
            if (!*value || *end || n < 0) return Usage((option + " takes a number").c_str());
            (option == "--times" ? g_options.times : g_options.after) = n;
        } else
            return Usage(("unknown option " + option).c_str());
    }
    if (argc - i < 2) return Usage("BACKING and MOUNTPOINT are needed");
    if (g_options.card && !g_options.data.empty()) return Usage("--data chooses written files, not read ones");
    g_options.backing = argv[i];
    g_backing = open(g_options.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_backing < 0) return Usage((g_options.backing + ": " + std::strerror(errno)).c_str());

    // Files are made with the modes asked for, as on any disk.
    umask(0);
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = Getattr;
    ops.access = Access;
    ops.readlink = Readlink;
    ops.readdir = Readdir;
    ops.mkdir = Mkdir;
    ops.unlink = Unlink;
    ops.rmdir = Rmdir;
    ops.symlink = Symlink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = Chmod;
    ops.chown = Chown;
    ops.truncate = Truncate;
    ops.utimens = Utimens;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = Statfs;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.fallocate = Fallocate;
    ops.lseek = Lseek;

    std::vector<char*> args{argv[0]};
    for (int k = i + 1; k < argc; ++k) args.push_back(argv[k]);
    if (g_options.card) args.push_back(const_cast<char*>("-oro"));
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
