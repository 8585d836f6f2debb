// Lets a test running as root see permission checks as a normal user does:
// the capabilities that override file permissions are lowered from the
// effective set for the guard's lifetime and raised again after.
#pragma once

#include <sys/capability.h>
#include <unistd.h>

namespace tagablage::test {

class UserPermissions {
public:
    UserPermissions() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        cap_t caps = ::cap_get_proc();
        if (!caps) return;
        cap_value_t drop[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
        if (::cap_set_flag(caps, CAP_EFFECTIVE, 3, drop, CAP_CLEAR) == 0 && ::cap_set_proc(caps) == 0) {
            active_ = true;
            lowered_ = true;
        }
        ::cap_free(caps);
    }
    UserPermissions(const UserPermissions&) = delete;
    UserPermissions& operator=(const UserPermissions&) = delete;
    ~UserPermissions() {
        if (!lowered_) return;
        cap_t caps = ::cap_get_proc();
        if (!caps) return;
        cap_value_t raise[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
        ::cap_set_flag(caps, CAP_EFFECTIVE, 3, raise, CAP_SET);
        ::cap_set_proc(caps);
        ::cap_free(caps);
    }

    // False when permissions cannot be made to apply (root without the
    // right to change its capabilities): the test then skips.
    bool active() const { return active_; }

private:
    bool active_ = false;
    bool lowered_ = false;
};

}  // namespace tagablage::test
