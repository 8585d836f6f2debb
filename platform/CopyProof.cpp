#include "platform/CopyProof.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

namespace tagablage {

bool DropCachedPages(int fd, std::uint64_t size) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (size == 0) return true;
    // mincore tells which pages of a mapping are in memory; the mapping is
    // only looked at, never touched, so it reads nothing in.
    const long page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    const std::size_t pages = (size + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    bool gone = ::mincore(map, size, resident.data()) == 0;
    for (std::size_t i = 0; gone && i < pages; ++i) gone = (resident[i] & 1) == 0;
    ::munmap(map, size);
    return gone;
}

ReadBack ReadBackFromDisk(int fd, std::uint64_t size, std::vector<char>& buffer) {
    ReadBack result;
    result.fromDisk = DropCachedPages(fd, size);
    if (buffer.empty()) buffer.resize(1024 * 1024);
    FingerprintStream stream;
    off_t offset = 0;
    while (true) {
        std::size_t got = 0;
        if (!ReadFullAt(fd, buffer.data(), buffer.size(), offset, got)) {
            result.error = errno;
            return result;
        }
        if (got == 0) break;
        stream.Add(buffer.data(), got);
        offset += static_cast<off_t>(got);
    }
    // What was read back is dropped again: a card of photos should not push
    // everything else out of memory.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    result.size = static_cast<std::uint64_t>(offset);
    result.fingerprint = stream.Result();
    return result;
}

}  // namespace tagablage
