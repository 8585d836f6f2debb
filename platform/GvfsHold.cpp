#include "platform/GvfsHold.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdio>
#include <type_traits>

namespace tagablage {

// GIO and GObject are opened when a camera is first let go, not linked: they
// bring six more libraries into every start, and most runs are from a card.
// GLib itself is already in the program, under Qt's event loop.
struct Gio {
    decltype(&g_object_ref) objectRef = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_volume_monitor_get) volumeMonitorGet = nullptr;
    decltype(&g_volume_monitor_get_volumes) volumeMonitorGetVolumes = nullptr;
    decltype(&g_volume_get_identifier) volumeGetIdentifier = nullptr;
    decltype(&g_volume_get_mount) volumeGetMount = nullptr;
    decltype(&g_volume_mount) volumeMount = nullptr;
    decltype(&g_mount_unmount_with_operation) mountUnmountWithOperation = nullptr;
    decltype(&g_mount_unmount_with_operation_finish) mountUnmountWithOperationFinish = nullptr;
};

namespace {

constexpr gint64 kWaitUs = 5 * G_TIME_SPAN_SECOND;

// Null when GIO cannot be opened: then no hold is let go, and the window
// says who most likely holds the device.
const Gio* OpenGio() {
    static const Gio* const gio = []() -> const Gio* {
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Gio table;
        bool complete = true;
        const auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function;
        };
        take(table.objectRef, "g_object_ref");
        take(table.objectUnref, "g_object_unref");
        take(table.volumeMonitorGet, "g_volume_monitor_get");
        take(table.volumeMonitorGetVolumes, "g_volume_monitor_get_volumes");
        take(table.volumeGetIdentifier, "g_volume_get_identifier");
        take(table.volumeGetMount, "g_volume_get_mount");
        take(table.volumeMount, "g_volume_mount");
        take(table.mountUnmountWithOperation, "g_mount_unmount_with_operation");
        take(table.mountUnmountWithOperationFinish, "g_mount_unmount_with_operation_finish");
        return complete ? &table : nullptr;  // the library stays open for the program's life
    }();
    return gio;
}

// The end of one GIO call, waited for on a context of its own, so that no
// other event of the window runs meanwhile. It outlives a wait that gave up.
struct Pending {
    bool done = false;
    bool ok = false;
    bool abandoned = false;
};

void Finished(Pending* pending, bool ok) {
    if (pending->abandoned) {
        delete pending;
        return;
    }
    pending->ok = ok;
    pending->done = true;
}

// Runs `start` (which begins a GIO call ending in Finished) on a private
// context and waits for its end; false when it failed or took too long.
template <typename Start>
bool Wait(Start start) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* pending = new Pending;
    start(pending);
    const gint64 end = g_get_monotonic_time() + kWaitUs;
    while (!pending->done && g_get_monotonic_time() < end) {
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(
            tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    const bool ok = pending->done && pending->ok;
    if (pending->done)
        delete pending;
    else
        pending->abandoned = true;
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return ok;
}

}  // namespace

GvfsHold::GvfsHold() : gio_(OpenGio()) {
    // Made on the default context, which the window's event loop runs, so
    // that the monitor's own updates arrive.
    if (gio_) monitor_ = gio_->volumeMonitorGet();
}

GvfsHold::~GvfsHold() {
    for (GVolume* volume : released_) gio_->objectUnref(volume);
    if (monitor_) gio_->objectUnref(monitor_);
}

std::string GvfsHold::UsbDeviceFile(const std::string& port) {
    unsigned bus = 0, device = 0;
    char rest = 0;
    if (port.size() != 11 || std::sscanf(port.c_str(), "usb:%3u,%3u%c", &bus, &device, &rest) != 2) return {};
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", bus, device);
    return path;
}

bool GvfsHold::Release(const std::string& port) {
    const std::string device = UsbDeviceFile(port);
    if (!monitor_ || device.empty()) return false;
    const Gio& gio = *gio_;
    GVolume* found = nullptr;
    GList* volumes = gio.volumeMonitorGetVolumes(monitor_);
    for (GList* v = volumes; v; v = v->next) {
        auto* volume = static_cast<GVolume*>(v->data);
        char* id = gio.volumeGetIdentifier(volume, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE);
        if (id && !found && device == id) found = static_cast<GVolume*>(gio.objectRef(volume));
        g_free(id);
    }
    g_list_free_full(volumes, gio.objectUnref);
    if (!found) return false;
    GMount* mount = gio.volumeGetMount(found);
    if (!mount) {
        gio.objectUnref(found);
        return false;
    }
    const bool released = Wait([mount, &gio](Pending* pending) {
        gio.mountUnmountWithOperation(
            mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                const Gio* const opened = OpenGio();
                Finished(static_cast<Pending*>(data), opened->mountUnmountWithOperationFinish(
                                                          reinterpret_cast<GMount*>(source), result, nullptr));
            },
            pending);
    });
    gio.objectUnref(mount);
    if (released)
        released_.push_back(found);
    else
        gio.objectUnref(found);
    return released;
}

void GvfsHold::GiveBack() {
    for (GVolume* volume : released_) {
        // Without waiting: the file manager shows it again when it is back.
        gio_->volumeMount(volume, G_MOUNT_MOUNT_NONE, nullptr, nullptr, nullptr, nullptr);
        gio_->objectUnref(volume);
    }
    released_.clear();
}

}  // namespace tagablage
