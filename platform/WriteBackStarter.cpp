#include "platform/WriteBackStarter.h"

#include <fcntl.h>
#include <unistd.h>

namespace tagablage {

namespace {

// Beyond this many ranges or bytes waiting, the caller hands its own over:
// the queue holds open files, and handing pages to a slow disk can take a
// while once its own queue is full. Whoever drops a batch (a cancelled run)
// waits for what is queued: on a disk of 25 MB/s at most about half a second.
constexpr std::size_t kMostWaiting = 64;
constexpr off_t kMostWaitingBytes = 16 * 1024 * 1024;

void StartNow(int fd, off_t offset, off_t length) { ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); }

}  // namespace

WriteBackStarter::~WriteBackStarter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void WriteBackStarter::Start(int fd, off_t offset, off_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.size() >= kMostWaiting || (waitingBytes_ > 0 && waitingBytes_ + length > kMostWaitingBytes)) {
        lock.unlock();
        StartNow(fd, offset, length);
        return;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        lock.unlock();
        StartNow(fd, offset, length);
        return;
    }
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&WriteBackStarter::Work, this);
        } catch (...) {
            lock.unlock();
            StartNow(copy, offset, length);
            ::close(copy);
            return;
        }
    }
    queue_.push_back(Range{copy, offset, length});
    waitingBytes_ += length;
    lock.unlock();
    wake_.notify_one();
}

void WriteBackStarter::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void WriteBackStarter::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        const Range range = queue_.front();
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        StartNow(range.fd, range.offset, range.length);
        ::close(range.fd);
        lock.lock();
        waitingBytes_ -= range.length;
        busy_ = false;
        if (queue_.empty()) drained_.notify_all();
    }
}

}  // namespace tagablage
