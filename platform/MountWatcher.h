// Tells when the mount table changes, without reading it over and over: the
// kernel marks /proc/self/mountinfo with POLLPRI (and POLLERR) at every
// mount and unmount in this mount namespace. A window waits on Descriptor()
// in its event loop (a socket notifier of the exception kind) and reads the
// drives again when it fires.
#pragma once

#include "platform/FileDescriptor.h"

namespace tagablage {

class MountWatcher {
public:
    // What is mounted now counts as seen.
    MountWatcher();

    // False where the mount table cannot be opened (no /proc).
    bool Watching() const { return static_cast<bool>(file_); }
    int Descriptor() const { return file_.get(); }
    // Waits up to `timeoutMs` (0: not at all) for a change not yet seen.
    // Any wait on the descriptor, this one or an event loop's, takes the
    // change as seen.
    bool WaitForChange(int timeoutMs);

private:
    FileDescriptor file_;
};

}  // namespace tagablage
