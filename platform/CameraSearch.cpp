#include "platform/CameraSearch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tagablage {

bool CanBeCamera(const UsbDeviceFacts& device) {
    if (device.gphoto2 || device.mtp) return true;
    if (device.devtype != "usb_interface") return false;
    // Cameras speak PTP on a still-image interface; Android phones offer
    // MTP on a vendor interface that names itself so.
    return device.interfaceClass == "06" || device.interfaceName.find("MTP") != std::string::npos;
}

CameraSearch::CameraSearch(std::function<bool()> cameraLike, std::function<std::vector<GphotoCamera::Found>()> detect)
    : cameraLike_(std::move(cameraLike)), detect_(std::move(detect)), done_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CameraSearch::~CameraSearch() {
    if (thread_.joinable()) thread_.join();
}

void CameraSearch::Start() {
    if (thread_.joinable()) {
        again_ = true;
        return;
    }
    if (!cameraLike_()) {
        // Pulled out: gone from the list at once.
        cameras_.clear();
        return;
    }
    if (!done_) {
        // Nobody would hear of a search's end: it is made here then.
        ++searches_;
        cameras_ = detect_();
        return;
    }
    Launch();
}

void CameraSearch::Launch() {
    ++searches_;
    ended_ = false;
    thread_ = std::thread([this] {
        std::vector<GphotoCamera::Found> found = detect_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            found_ = std::move(found);
        }
        ended_ = true;
        const std::uint64_t one = 1;
        // An eventfd's counter takes it unless it is near overflow.
        if (::write(done_.get(), &one, sizeof one) < 0) {}
    });
}

bool CameraSearch::Take() {
    std::uint64_t count = 0;
    if (done_ && ::read(done_.get(), &count, sizeof count) < 0) {
        // Nothing waiting: EAGAIN.
    }
    if (!ended_ || !thread_.joinable()) return false;
    thread_.join();
    ended_ = false;
    std::vector<GphotoCamera::Found> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        found = std::move(found_);
    }
    const auto same = [](const GphotoCamera::Found& a, const GphotoCamera::Found& b) {
        return a.model == b.model && a.port == b.port;
    };
    const bool changed = !std::equal(found.begin(), found.end(), cameras_.begin(), cameras_.end(), same);
    cameras_ = std::move(found);
    // A device came or went while it searched: that search may have missed it.
    if (again_) {
        again_ = false;
        Start();
    }
    return changed;
}

}  // namespace tagablage
