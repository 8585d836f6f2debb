/*
 * Keeps one owner for each open descriptor, closing it when the owner goes, and does whole reads
 * and writes on raw descriptors. The read helpers share one loop that carries on after short reads
 * and interrupted calls, and the byte comparison is built on it. The remaining functions ask the
 * kernel about an open descriptor: whether a name still leads to it, and how its file system must
 * be flushed.
 */
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tagablage {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Reads until n bytes arrived or the file ended; `readSome` reads at most
// the bytes asked for behind those already there.
template <typename ReadSome>
bool ReadUntilFull(char* buffer, std::size_t n, std::size_t& got, ReadSome readSome) {
    got = 0;
    while (got < n) {
        const ssize_t r = readSome(buffer + got, n - got, got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file is a success with `got` below n, so callers must look at `got`.
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

bool ReadFull(int fd, char* buffer, std::size_t n, std::size_t& got) {
    return ReadUntilFull(buffer, n, got, [fd](char* p, std::size_t k, std::size_t) { return ::read(fd, p, k); });
}

bool ReadFullAt(int fd, char* buffer, std::size_t n, off_t offset, std::size_t& got) {
    return ReadUntilFull(buffer, n, got, [fd, offset](char* p, std::size_t k, std::size_t done) {
        // With offset 100 and n 50, a first read of 30 bytes is followed by one of 20 at 130. The
        // descriptor's own position does not move.
        return ::pread(fd, p, k, offset + static_cast<off_t>(done));
    });
}

bool WriteFull(int fd, const char* buffer, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, buffer, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            // Zero bytes written sets no errno, and retrying could loop forever.
            errno = EIO;
            return false;
        }
        buffer += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Compares from both current positions and moves them; a read error also gives false.
bool SameBytes(int a, int b) {
    std::vector<char> bufA(64 * 1024), bufB(64 * 1024);
    while (true) {
        std::size_t gotA = 0, gotB = 0;
        if (!ReadFull(a, bufA.data(), bufA.size(), gotA) || !ReadFull(b, bufB.data(), bufB.size(), gotB)) return false;
        if (gotA != gotB) return false;
        if (gotA == 0) return true;
        if (std::memcmp(bufA.data(), bufB.data(), gotA) != 0) return false;
    }
}

// A symbolic link under the name is compared as itself, not its target.
bool IsSameFile(int fd, int dir, const std::string& name) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool SyncfsIsDurable(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs: nothing to flush
        return true;
    default: return false;
    }
}

bool NamesNeedSyncfs(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == 0x7366746E;  // ntfs3
}

}  // namespace tagablage
