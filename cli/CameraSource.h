// A camera as the front end's source: "camera:" for the only one,
// "camera:NAME" for one by (part of) its model name, "camera:PORT" for one
// by its port ("camera:usb:001,007"; "camera:disk:/FOLDER" serves a folder
// as a camera, libgphoto2's Directory Browse).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/GphotoCamera.h"
#include "platform/UsbWatcher.h"

namespace tagablage::cli {

inline constexpr const char* kCameraPrefix = "camera:";

struct CameraChoice {
    std::string model;
    std::string port;
    std::string error;  // why none was chosen; empty when one was
};

// The cameras on USB and the folders served as cameras
// (TAGABLAGE_CAMERA_PORTS), as the window lists them: USB is searched
// (`detect`) only when `cameraLike` says the system shows a device that can
// be a camera, since libgphoto2 loads every camera driver it has to look.
std::vector<GphotoCamera::Found> CamerasThere(
    const std::function<bool()>& cameraLike = UsbWatcher::CameraLikeDevicePresent,
    const std::function<std::vector<GphotoCamera::Found>()>& detect = GphotoCamera::Detect);

// Picks the camera `wanted` (what follows "camera:") names among `found`.
CameraChoice ChooseCamera(const std::string& wanted, const std::vector<GphotoCamera::Found>& found);

// "--list": the cards (mounted drives with DCIM) and the cameras there are,
// one a line, each with what to give as QUELLE.
void ListSources(std::ostream& out);
// The same for these drives and cameras.
void ListSources(std::ostream& out, const std::vector<DriveEntry>& drives,
                 const std::vector<GphotoCamera::Found>& cameras);

}  // namespace tagablage::cli
