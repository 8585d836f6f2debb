// What the windows are given: the file services and the desktop services
// of one platform (the Linux platform, or the fake one in the window
// tests). The main window hands each piece the parts it uses. The engine
// and the command line take file services alone.
#pragma once

#include "platform/DesktopServices.h"
#include "platform/FileServices.h"

namespace tagablage {

struct Platform {
    FileServices& files;
    DesktopServices& desktop;
};

}  // namespace tagablage
