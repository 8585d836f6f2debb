#include "platform/FileByteSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tagablage {

int OpenQuietly(const char* path, int flags) {
    const int fd = ::open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::open(path, flags);
}

int OpenRegularForReading(const std::string& path, struct stat& st) {
    // O_NOFOLLOW: a link on a card could point anywhere on this computer.
    // O_NONBLOCK keeps a FIFO or device that stands where a file is expected
    // from blocking the open; it is refused below.
    int fd = OpenQuietly(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // O_NONBLOCK is left on: it means nothing for a plain file, and two
    // calls less per photo count when a run finds thousands present.
    return fd;
}

FileInfo InfoFromStat(const struct stat& st) {
    FileInfo info;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    info.regular = S_ISREG(st.st_mode);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

std::size_t FileByteSource::Read(void* buffer, std::size_t n) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (pos_ < len_) {
            std::size_t take = std::min(n - done, len_ - pos_);
            std::memcpy(out + done, buffer_ + pos_, take);
            pos_ += take;
            done += take;
            continue;
        }
        std::size_t got = 0;
        if (n - done >= kReadBuffer) {
            // Large reads bypass the buffer.
            started_ = true;
            if (!ReadFull(fd_.get(), out + done, n - done, got)) return done;
            return done + got;
        }
        if (!ReadFull(fd_.get(), buffer_, kReadBuffer, got) || got == 0) return done;
        if (!started_) {
            // The file's first bytes: kept to tell this photo from
            // another of the same name without reading it again.
            std::memcpy(head_, buffer_, got);
            headLen_ = got;
        }
        started_ = true;
        pos_ = 0;
        len_ = got;
    }
    return done;
}

bool FileByteSource::Skip(std::uint64_t n) {
    std::size_t buffered = len_ - pos_;
    if (n <= buffered) {
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    std::uint64_t rest = n - buffered;
    if (rest > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (::lseek(fd_.get(), static_cast<off_t>(rest), SEEK_CUR) < 0) return false;
    started_ = true;
    pos_ = len_ = 0;
    return true;
}

std::optional<std::string> FileByteSource::Tail(std::size_t n) {
    const off_t offset = info_.size > n ? static_cast<off_t>(info_.size - n) : 0;
    std::string bytes(n, '\0');
    std::size_t got = 0;
    if (!ReadFullAt(fd_.get(), bytes.data(), n, offset, got)) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> FileByteSource::Head(std::size_t n) {
    // A short file was read whole by the first fill.
    if (headLen_ > 0 && (n <= headLen_ || headLen_ < kReadBuffer)) return std::string(head_, std::min(n, headLen_));
    std::string head(n, '\0');
    std::size_t got = 0;
    if (!ReadFullAt(fd_.get(), head.data(), n, 0, got)) return std::nullopt;
    head.resize(got);
    return head;
}

void FileByteSource::DropCachedPages() {
    // Only clean pages go; tmpfs keeps them, as they are the file.
    (void)::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_DONTNEED);
    // Before the first read the caller is about to read the file from the
    // disk. A small one is asked for whole at once, so that it comes in one
    // request while the caller still looks at other files; a larger one is
    // read with a doubled read-ahead (asking for its start alone breaks the
    // read-ahead's pattern and is slower).
    constexpr std::uint64_t kSmall = 512 * 1024;
    if (started_ || len_ != 0) return;
    (void)::posix_fadvise(fd_.get(), 0, 0, info_.size <= kSmall ? POSIX_FADV_WILLNEED : POSIX_FADV_SEQUENTIAL);
}

}  // namespace tagablage
