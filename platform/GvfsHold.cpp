#include "platform/GvfsHold.h"

#include <gio/gio.h>

#include <cstdio>

namespace tagablage {

namespace {

constexpr gint64 kWaitUs = 5 * G_TIME_SPAN_SECOND;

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

GvfsHold::GvfsHold() {
    // Made on the default context, which the window's event loop runs, so
    // that the monitor's own updates arrive.
    monitor_ = g_volume_monitor_get();
}

GvfsHold::~GvfsHold() {
    for (GVolume* volume : released_) g_object_unref(volume);
    if (monitor_) g_object_unref(monitor_);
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
    GVolume* found = nullptr;
    GList* volumes = g_volume_monitor_get_volumes(monitor_);
    for (GList* v = volumes; v; v = v->next) {
        char* id = g_volume_get_identifier(G_VOLUME(v->data), G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE);
        if (id && !found && device == id) found = G_VOLUME(g_object_ref(v->data));
        g_free(id);
    }
    g_list_free_full(volumes, g_object_unref);
    if (!found) return false;
    GMount* mount = g_volume_get_mount(found);
    if (!mount) {
        g_object_unref(found);
        return false;
    }
    const bool released = Wait([mount](Pending* pending) {
        g_mount_unmount_with_operation(
            mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                Finished(static_cast<Pending*>(data),
                         g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr));
            },
            pending);
    });
    g_object_unref(mount);
    if (released)
        released_.push_back(found);
    else
        g_object_unref(found);
    return released;
}

void GvfsHold::GiveBack() {
    for (GVolume* volume : released_) {
        // Without waiting: the file manager shows it again when it is back.
        g_volume_mount(volume, G_MOUNT_MOUNT_NONE, nullptr, nullptr, nullptr, nullptr);
        g_object_unref(volume);
    }
    released_.clear();
}

}  // namespace tagablage
