// A camera or phone on a USB cable, reached through libgphoto2 (PTP, MTP),
// read and never written: its folders, the size and time of its files, the
// first bytes of a file where the device can send part of one, and whole
// files downloaded into a descriptor. Paths are the device's own, with
// forward slashes, below the storage that holds DCIM ("/DCIM/100CANON").
//
// A folder served as a camera ("disk:/FOLDER") is checked against the
// folder itself, since the driver follows links: every link on it is
// listed as a link, what the driver passes over (hidden files) as not
// offered, and each photo's bytes must equal what the folder holds,
// reached without following a link.
//
// Errors are system error numbers, so that the copy run treats a camera as
// it treats a card: ENODEV for a device that went away or cannot be
// reached, EBUSY for one that another program holds, EIO for the rest.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FileServices.h"

namespace tagablage {

class GphotoCamera {
public:
    struct Found {
        std::string model;  // "Google Pixel 7"
        std::string port;   // "usb:001,007"
    };
    // The cameras on USB now. Mass storage ("disk:" ports) is left out: such
    // a device is a mounted drive already.
    static std::vector<Found> Detect();
    // Folders served as cameras, to try the program without one:
    // "disk:/path;disk:/other" as TAGABLAGE_CAMERA_PORTS gives them, each
    // on libgphoto2's Directory Browse driver. The window and the command
    // line both add these to the cameras found.
    static std::vector<Found> ServedFolders(const char* ports);
    static std::vector<Found> ServedFolders();

    GphotoCamera(std::string model, std::string port);
    ~GphotoCamera();
    GphotoCamera(const GphotoCamera&) = delete;
    GphotoCamera& operator=(const GphotoCamera&) = delete;

    const std::string& Model() const { return model_; }
    const std::string& Port() const { return port_; }

    // Connects where not connected; 0 or an error number (EBUSY: another
    // program, the desktop's file manager most often, holds the device).
    int Open();
    // Lets the device go, so that other programs can use it again.
    void Close();

    // Entries of a folder, folders first then files, each by name; an error
    // number where it cannot be listed (ELOOP: on a served folder, a link).
    std::vector<FolderEntry> List(const std::string& folder, int& error);
    bool FolderExists(const std::string& folder);
    std::optional<FileInfo> Info(const std::string& path, int& error);
    // Up to n bytes from `offset`; nothing where the device cannot send
    // part of a file (error 0) or the read failed (error set).
    std::optional<std::string> ReadPart(const std::string& path, std::uint64_t offset, std::size_t n, int& error);
    // The whole file, downloaded into an anonymous file in memory; its
    // status tells the size and the device's time. The last download is
    // kept, so that reading a photo's date and copying it fetch it once.
    // On a served folder: EIO where the bytes are not the folder's own.
    FileDescriptor Download(const std::string& path, struct stat& st, int& error);

private:
    struct Device;
    int MapError(int gpError);
    // The device path for a path below the photo storage.
    std::string DevicePath(const std::string& path) const;
    // On a served folder: the entry at a device path, opened from the
    // folder one name at a time, no link followed.
    FileDescriptor OpenOnFolder(const std::string& devicePath, int flags, int& error) const;
    // On a served folder: marks the links among `entries` and adds what the
    // driver left out; 0 or why the folder cannot be read.
    int CheckAgainstFolder(const std::string& devicePath, std::vector<FolderEntry>& entries) const;

    std::string model_;
    std::string port_;
    std::unique_ptr<Device> device_;
    std::string root_;  // the storage folder holding DCIM: "" or "/store_00010001"
    bool partialReads_ = true;
    std::string cachedPath_;
    FileDescriptor cached_;
    struct stat cachedStat_ {};
};

}  // namespace tagablage
