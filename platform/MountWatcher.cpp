/*
 * Opens the mount table once and polls that single descriptor without reading it; if the open
 * failed, waits return false at once.
 */
#include "platform/MountWatcher.h"

#include <fcntl.h>
#include <poll.h>

namespace tagablage {

MountWatcher::MountWatcher() : file_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

bool MountWatcher::WaitForChange(int timeoutMs) {
    if (!file_) return false;
    pollfd p{file_.get(), POLLPRI, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
}

}  // namespace tagablage
