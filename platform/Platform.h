// What the windows are given: the file services and the desktop services,
// served by one object (the Linux platform, or the fake one in the window
// tests). The engine and the command line take FileServices alone.
#pragma once

#include "platform/DesktopServices.h"
#include "platform/FileServices.h"

namespace tagablage {

// Virtual bases, so that one implementation of each half (DriveMappedPlatform,
// DriveDesktop) serves a class that is both.
class Platform : public virtual FileServices, public virtual DesktopServices {};

}  // namespace tagablage
