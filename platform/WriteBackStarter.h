// Starts the write-back of data just written, in a thread of its own, so
// that handing pages to the disk does not hold up the copy: the copy goes on
// with the next block on one processor while the disk is fed from another.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tagablage {

class WriteBackStarter {
public:
    WriteBackStarter() = default;
    // Waits for the ranges still queued to be handed over.
    ~WriteBackStarter();
    WriteBackStarter(const WriteBackStarter&) = delete;
    WriteBackStarter& operator=(const WriteBackStarter&) = delete;

    // Asks the kernel to start writing `length` bytes of `fd` from `offset`,
    // without waiting for them. A hint only: errors are left to the flush,
    // which must still see them. The file may be closed right after.
    void Start(int fd, off_t offset, off_t length);
    // Returns once every range asked for is handed over and its duplicate
    // closed: no file stays open for writing behind the caller's back (a
    // file system could then be neither remounted read-only nor unmounted).
    void Drain();

private:
    struct Range {
        int fd;  // a duplicate of the caller's, closed when done
        off_t offset;
        off_t length;
    };
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    bool busy_ = false;       // the worker is handing a range over
    off_t waitingBytes_ = 0;  // in the queue and being handed over
    std::deque<Range> queue_;
    bool stopping_ = false;
    std::thread worker_;  // started with the first range
};

}  // namespace tagablage
