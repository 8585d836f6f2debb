// The platform of the window tests: the fake file services and the fake
// desktop over the same drives.
#pragma once

#include "platform/FakeDesktopServices.h"
#include "platform/FakeFileServices.h"
#include "platform/Platform.h"

namespace tagablage {

class FakePlatform : public Platform, public FakeFileServices, public FakeDesktopServices {
public:
    FakePlatform() : FakeDesktopServices(static_cast<FakeFileServices&>(*this)) {}
};

}  // namespace tagablage
