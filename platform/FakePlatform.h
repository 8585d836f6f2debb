// The platform of the window tests: the fake file services and the fake
// desktop over the same drives.
#pragma once

#include "platform/FakeDesktopServices.h"
#include "platform/FakeFileServices.h"
#include "platform/Platform.h"

namespace tagablage {

class FakePlatform : public FakeFileServices, public FakeDesktopServices {
public:
    FakePlatform() : FakeDesktopServices(static_cast<FakeFileServices&>(*this)) {}
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // Both halves, for the windows.
    Platform& Parts() { return parts_; }

private:
    Platform parts_{*this, *this};
};

}  // namespace tagablage
