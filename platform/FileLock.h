// A BSD lock held for the guard's life. Where the file system cannot lock
// (some network file systems), the guard holds nothing and work goes on:
// the lock only orders our own runs against each other.
#pragma once

#include <sys/file.h>

#include <cerrno>

namespace tagablage {

class FileLock {
public:
    // `operation` is LOCK_SH or LOCK_EX; waits for the lock.
    FileLock(int fd, int operation) {
        int r;
        while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {}
        if (r == 0) fd_ = fd;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }

private:
    int fd_ = -1;
};

}  // namespace tagablage
