#include "settings/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagablage {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Release() { path_.clear(); }

private:
    int fd_;
    std::string path_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates the missing folders of `dir` one by one, private to the user as
// the XDG rules ask for a configuration folder.
bool MakeFolders(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir && !MakeFolders(dir.parent_path())) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

int CreateExclusive(const fs::path& dir, const std::string& name, std::string& tempPath) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
        tempPath = (dir / ("." + name + suffix)).string();
        // 0666 lets the umask decide, as for any new file of the user.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is durable once the folder is; nothing to undo if not
    ::close(fd);
}

}  // namespace

bool IsWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    std::error_code ec;
    fs::path target = path;
    struct stat linkSt {};
    if (::lstat(path.c_str(), &linkSt) == 0 && S_ISLNK(linkSt.st_mode)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return false;
    }
    target = fs::absolute(target, ec);
    if (ec || !target.has_filename()) return false;
    const fs::path dir = target.parent_path();

    if (!MakeFolders(dir) || !IsWritable(dir.string())) return false;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || !IsWritable(target.string()))) return false;

    std::string tempPath;
    const int fd = CreateExclusive(dir, target.filename().string(), tempPath);
    if (fd < 0) return false;
    TemporaryFile temp(fd, tempPath);

    if (exists) {
        // The new file takes the place of the old one with its owner and
        // mode, so a private file stays private and a file of the user that
        // root rewrote stays the user's. Owner changes only work for root.
        ::fchmod(temp.fd(), old.st_mode & 07777);
        if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
            // Not root: the file stays ours, which is who writes it anyway.
        }
    }
    if (!WriteAll(temp.fd(), content) || ::fsync(temp.fd()) != 0 || !temp.Close()) return false;
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return false;
    temp.Release();
    SyncFolder(dir);
    return true;
}

}  // namespace tagablage
