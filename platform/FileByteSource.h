// Reading a photo: the buffered reader the capture-date look-up goes
// through, and the ways a file on a card or a destination is opened.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "engine/ExifLayout.h"
#include "platform/FileDescriptor.h"
#include "platform/FileServices.h"

namespace tagablage {

// Opens for reading without touching the access time where the file is
// ours: reading a card or a filed photo must not write to the disk (FAT
// keeps an access date). Someone else's file is opened the plain way.
int OpenQuietly(const char* path, int flags);

// Opens a regular file for reading, never through a symbolic link; -1 with
// errno set otherwise (EISDIR for a folder, EINVAL for anything else that
// is not a plain file). `st` is the open file's status.
int OpenRegularForReading(const std::string& path, struct stat& st);

FileInfo InfoFromStat(const struct stat& st);

// A file read strictly forward through a buffer of one capture-date look-up.
class FileByteSource : public ByteSource {
public:
    // One read of this size serves a photo's whole date look-up.
    static constexpr std::size_t kReadBuffer = kDateLookupBytes;

    // Takes over `fd`; `st` is the open file's status, taken once at open.
    FileByteSource(int fd, const struct stat& st) : fd_(fd), info_(InfoFromStat(st)) {}

    std::size_t Read(void* buffer, std::size_t n) override;
    bool Skip(std::uint64_t n) override;
    std::optional<FileInfo> Info() override { return info_; }
    std::optional<std::string> Head(std::size_t n) override;
    std::optional<std::string> Tail(std::size_t n) override;
    void DropCachedPages() override;
    int Descriptor() const override { return fd_.get(); }

private:
    FileDescriptor fd_;
    FileInfo info_;
    char buffer_[kReadBuffer];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool started_ = false;  // reading has left the start of the file
    char head_[kReadBuffer];
    std::size_t headLen_ = 0;
};

}  // namespace tagablage
