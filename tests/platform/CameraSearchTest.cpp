// The camera search: which USB devices can be cameras, no search without
// one, and a search that runs off the caller's thread and hands over what
// it found through its descriptor.
#include <poll.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/CameraSearch.h"

namespace tagablage {
namespace {

TEST(CanBeCameraTest, StillImageMtpAndKnownDevicesOnly) {
    const struct {
        UsbDeviceFacts device;
        bool camera;
    } cases[] = {
        {{"usb_interface", "06", "", false, false}, true},     // PTP camera
        {{"usb_interface", "ff", "MTP", false, false}, true},  // Android phone
        {{"usb_device", "", "", true, false}, true},           // in libgphoto2's rules
        {{"usb_device", "", "", false, true}, true},           // in libmtp's rules
        {{"usb_interface", "08", "", false, false}, false},    // a card reader (mass storage)
        {{"usb_interface", "03", "", false, false}, false},    // a keyboard
        {{"usb_interface", "09", "", false, false}, false},    // a hub
        {{"usb_device", "00", "", false, false}, false},       // a device's class says nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.devtype + " " + c.device.interfaceClass + " " + c.device.interfaceName);
        EXPECT_EQ(CanBeCamera(c.device), c.camera);
    }
}

// What the fake system shows, and a search the test lets end.
struct FakeUsb {
    bool cameraLike = false;
    std::vector<GphotoCamera::Found> cameras;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int detects = 0;

    CameraSearch Search() {
        return CameraSearch([this] { return cameraLike; },
                            [this] {
                                std::unique_lock<std::mutex> lock(mutex);
                                ++detects;
                                changed.wait(lock, [this] { return released; });
                                released = false;
                                return cameras;
                            });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

bool Signalled(const CameraSearch& search, int timeoutMs) {
    pollfd fd{search.Descriptor(), POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) == 1;
}

TEST(CameraSearchTest, NoCameraLikeDeviceNoSearch) {
    FakeUsb usb;
    CameraSearch search = usb.Search();
    search.Start();
    EXPECT_EQ(search.Searches(), 0);
    EXPECT_FALSE(search.Searching());
    EXPECT_TRUE(search.Cameras().empty());
    EXPECT_FALSE(Signalled(search, 0));
    EXPECT_FALSE(search.Take());
    EXPECT_EQ(usb.detects, 0);
}

TEST(CameraSearchTest, SearchesOffTheCallersThreadAndHandsOverWhatItFound) {
    FakeUsb usb;
    usb.cameraLike = true;
    usb.cameras = {{"Canon EOS 40D", "usb:001,007"}};
    CameraSearch search = usb.Search();
    // Returns while the search is held: it runs on a thread of its own.
    search.Start();
    EXPECT_TRUE(search.Searching());
    EXPECT_TRUE(search.Cameras().empty());
    EXPECT_FALSE(search.Take());

    // A device comes meanwhile: searched once more after this one.
    search.Start();
    usb.Release();
    ASSERT_TRUE(Signalled(search, 10000));
    EXPECT_TRUE(search.Take());
    ASSERT_EQ(search.Cameras().size(), 1u);
    EXPECT_EQ(search.Cameras()[0].port, "usb:001,007");
    EXPECT_TRUE(search.Searching());
    usb.Release();
    ASSERT_TRUE(Signalled(search, 10000));
    EXPECT_FALSE(search.Take()) << "the same camera again is no change";
    EXPECT_EQ(search.Searches(), 2);

    // Pulled out: gone at once, without a search.
    usb.cameraLike = false;
    search.Start();
    EXPECT_TRUE(search.Cameras().empty());
    EXPECT_EQ(search.Searches(), 2);
}

// libgphoto2's own search on the thread, while this thread uses the
// library too (a folder served as a camera): the two take turns.
TEST(CameraSearchTest, LibgphotoSearchesOnItsThreadBesideACameraInUse) {
    CameraSearch search([] { return true; }, &GphotoCamera::Detect);
    search.Start();
    GphotoCamera served("Directory Browse", "disk:" + std::string(TAGABLAGE_TEST_DATA));
    EXPECT_EQ(served.Open(), 0);
    ASSERT_TRUE(Signalled(search, 60000));
    search.Take();
    for (const GphotoCamera::Found& camera : search.Cameras()) EXPECT_NE(camera.port.rfind("disk:", 0), 0u);
    EXPECT_FALSE(search.Searching());
}

TEST(ServedFoldersTest, DiskPortsOnly) {
    const auto served = GphotoCamera::ServedFolders("disk:/a;;usb:001,002;disk:/b c;disk:");
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].port, "disk:/a");
    EXPECT_EQ(served[1].port, "disk:/b c");
    EXPECT_EQ(served[1].model, "Directory Browse");
    EXPECT_TRUE(GphotoCamera::ServedFolders(nullptr).empty());
}

}  // namespace
}  // namespace tagablage
