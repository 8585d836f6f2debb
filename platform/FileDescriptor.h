// Small helpers on POSIX file descriptors: owners that close, and reads
// and writes that go on until the whole amount is through. Plain C++ on the
// system's calls, shared by the file services and the settings file.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tagablage {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return fd_; }
    // Hands the descriptor over; this no longer closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Closes a folder listing (and the descriptor it took over) when it goes out of scope.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Reads until n bytes arrived or the file ended, retrying interrupted reads;
// false on an error (errno tells which). `got` holds what arrived.
bool ReadFull(int fd, char* buffer, std::size_t n, std::size_t& got);
// The same from `offset` on, leaving the file position alone.
bool ReadFullAt(int fd, char* buffer, std::size_t n, off_t offset, std::size_t& got);
// True when both open files hold the same bytes from their current
// positions to their ends; false where either cannot be read.
bool SameBytes(int a, int b);
// Writes all n bytes, retrying interrupted and short writes; false on an
// error (errno tells which; EIO for a write that took nothing).
bool WriteFull(int fd, const char* buffer, std::size_t n);

// True when `name` in the folder open as `dir` is the very file open as
// `fd` (a final link not followed).
bool IsSameFile(int fd, int dir, const std::string& name);

// True where syncfs brings all written data and the file system's own
// records to stable storage, the disk's write cache included; elsewhere
// (FAT, exFAT, FUSE and network file systems) it may stop short of the
// disk, and each file is flushed by itself.
bool SyncfsIsDurable(int fd);

// True where flushing a folder does not write its index of names, so that
// new names last only once the whole file system is flushed: the kernel's
// ntfs3 writes a folder's index blocks only with the device's buffers.
bool NamesNeedSyncfs(int fd);

}  // namespace tagablage
