/*
 * Reads photos through libgphoto2, both from real cameras and from a folder of this computer that
 * the library serves as if it were one (a port starting with "disk:"). The access methods connect
 * on demand through Open and turn the given path into a device path below the storage folder found
 * on connecting. Failed library calls mostly go through MapError, which may drop the connection,
 * so that the next access makes a new one. The connection, that storage folder and the last
 * downloaded photo are shared state behind one process-wide lock. What the driver says of a served
 * folder's listings and photo bytes is checked against the folder itself.
 */
#include "platform/GphotoCamera.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace tagablage {

namespace {

// Owners of libgphoto2's objects.
struct ContextOwner {
    GPContext* context = gp_context_new();
    ~ContextOwner() { gp_context_unref(context); }
};
struct ListOwner {
    CameraList* list = nullptr;
    ListOwner() { gp_list_new(&list); }
    ~ListOwner() { gp_list_free(list); }
};
struct FileOwner {
    // Stays null until gp_file_new_from_fd fills it in Download, so a creation that failed frees
    // nothing.
    CameraFile* file = nullptr;
    ~FileOwner() {
        if (file) gp_file_free(file);
    }
};

// libgphoto2 loads its drivers through libltdl, which two threads must not
// use at once: the camera search's thread and the window's own calls take
// turns here.
std::recursive_mutex& Library() {
    // Recursive because the methods nest on one thread: Open calls List and FolderExists, which
    // lock again and call Open in turn. A plain mutex would deadlock there.
    static std::recursive_mutex library;
    return library;
}

// Matches at position 0 only. The prefix is five characters long, which is why the real path of a
// served folder is port_.c_str() + 5.
bool IsDiskPort(const std::string& port) { return port.rfind("disk:", 0) == 0; }

// The folder and the name of a device path.
std::pair<std::string, std::string> Split(const std::string& path) {
    // "/DCIM/100/A.JPG" gives "/DCIM/100" and "A.JPG", and "/DCIM" gives "/" and "DCIM". The top
    // folder "/" gives an empty name, which FolderExists relies on.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {"/", path.substr(slash == 0 ? 1 : 0)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// One live connection. The destructor's body runs before the members go, so the context still
// exists while the camera is shut down. A null camera means there is nothing to shut down; Open
// sets it so after a failed start.
struct GphotoCamera::Device {
    ContextOwner context;
    Camera* camera = nullptr;
    ~Device() {
        if (!camera) return;
        gp_camera_exit(camera, context.context);
        gp_camera_unref(camera);
    }
};

// The library fills the list with the model as name and the port as value. A failed search gives
// an empty result, the same as no camera. MapError also uses this to see whether a port is still
// there.
std::vector<GphotoCamera::Found> GphotoCamera::Detect() {
    std::lock_guard<std::recursive_mutex> lock(Library());
    ContextOwner context;
    ListOwner list;
    std::vector<Found> found;
    if (!list.list || gp_camera_autodetect(list.list, context.context) < GP_OK) return found;
    const int n = gp_list_count(list.list);
    for (int i = 0; i < n; ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        if (gp_list_get_name(list.list, i, &model) < GP_OK || gp_list_get_value(list.list, i, &port) < GP_OK) continue;
        if (!model || !port || IsDiskPort(port)) continue;
        found.push_back(Found{model, port});
    }
    return found;
}

// Splits the text at semicolons and keeps the pieces that name an absolute path:
// "disk:/a;usb:1;disk:/b" gives two folders. Empty pieces fail the prefix test. The model name
// given here is what Open later looks up in the driver list.
std::vector<GphotoCamera::Found> GphotoCamera::ServedFolders(const char* ports) {
    std::vector<Found> served;
    if (!ports) return served;
    const std::string list = ports;
    for (std::size_t pos = 0; pos < list.size();) {
        std::size_t end = list.find(';', pos);
        if (end == std::string::npos) end = list.size();
        const std::string port = list.substr(pos, end - pos);
        if (port.rfind("disk:/", 0) == 0) served.push_back(Found{"Directory Browse", port});
        pos = end + 1;
    }
    return served;
}

std::vector<GphotoCamera::Found> GphotoCamera::ServedFolders() {
    return ServedFolders(std::getenv("TAGABLAGE_CAMERA_PORTS"));
}

GphotoCamera::GphotoCamera(std::string model, std::string port) : model_(std::move(model)), port_(std::move(port)) {
    // A served folder is read whole, so that every byte taken from it is
    // checked against the folder itself.
    partialReads_ = !IsDiskPort(port_);
}

// Reset by hand while the lock is held; left to the member's own destructor, the camera would be
// shut down after the guard had let go.
GphotoCamera::~GphotoCamera() {
    std::lock_guard<std::recursive_mutex> lock(Library());
    device_.reset();
}

// Returns 0 or an errno, and returns early when already connected, so methods can call it first
// each time. The new device is kept in a local until it is fully initialised, so device_ never
// holds a half-made connection.
int GphotoCamera::Open() {
    std::lock_guard<std::recursive_mutex> lock(Library());
    // A folder served as a camera lists as empty once it is gone; the
    // device is gone then.
    if (IsDiskPort(port_)) {
        struct stat st {};
        if (::stat(port_.c_str() + 5, &st) != 0 || !S_ISDIR(st.st_mode)) {
            Close();
            return ENODEV;
        }
    }
    if (device_) return 0;
    auto device = std::make_unique<Device>();
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
    // Each step runs only if the one before succeeded, so result keeps the first failure, and both
    // lists are freed in one place whatever happened.
    int result = gp_camera_new(&device->camera);
    if (result >= GP_OK) result = gp_abilities_list_new(&abilities);
    if (result >= GP_OK) result = gp_abilities_list_load(abilities, device->context.context);
    int index = GP_ERROR_MODEL_NOT_FOUND;
    // The look-up returns either an index of zero or more or a negative error, so one value serves
    // as both index and result.
    if (result >= GP_OK) result = index = gp_abilities_list_lookup_model(abilities, model_.c_str());
    CameraAbilities ability{};
    if (result >= GP_OK) result = gp_abilities_list_get_abilities(abilities, index, &ability);
    if (result >= GP_OK) result = gp_camera_set_abilities(device->camera, ability);
    if (result >= GP_OK) result = gp_port_info_list_new(&ports);
    if (result >= GP_OK) result = gp_port_info_list_load(ports);
    if (result >= GP_OK) result = index = gp_port_info_list_lookup_path(ports, port_.c_str());
    GPPortInfo portInfo{};
    if (result >= GP_OK) result = gp_port_info_list_get_info(ports, index, &portInfo);
    if (result >= GP_OK) result = gp_camera_set_port_info(device->camera, portInfo);
    if (result >= GP_OK) result = gp_camera_init(device->camera, device->context.context);
    if (abilities) gp_abilities_list_free(abilities);
    if (ports) gp_port_info_list_free(ports);
    if (result < GP_OK) {
        // Not initialised: nothing to let go of but the object.
        if (device->camera) gp_camera_unref(device->camera);
        device->camera = nullptr;
        return MapError(result);
    }
    // Must be set before the search below: FolderExists and List call Open again, and only a set
    // device_ makes that inner call return instead of connecting once more.
    device_ = std::move(device);

    // Phones and many cameras hold their photos below a storage folder
    // ("/store_00010001/DCIM"); the first storage with DCIM is the card.
    root_.clear();
    // With root_ empty, DevicePath leaves these paths as they are, counted from the top of the
    // device. If no storage holds DCIM, root_ stays empty and later paths start at the top too.
    if (!FolderExists("/DCIM")) {
        int error = 0;
        for (const FolderEntry& storage : List("/", error)) {
            if (storage.isFolder && FolderExists("/" + storage.name + "/DCIM")) {
                root_ = "/" + storage.name;
                break;
            }
        }
    }
    return 0;
}

// The cached photo goes with the connection, so that the next Download of the same path asks the
// device again.
void GphotoCamera::Close() {
    std::lock_guard<std::recursive_mutex> lock(Library());
    device_.reset();
    cachedPath_.clear();
    cached_ = FileDescriptor();
}

// With root_ "/store_00010001", both "/DCIM/A.JPG" and "DCIM/A.JPG" become
// "/store_00010001/DCIM/A.JPG". An empty path or "/" means the storage folder itself, without a
// trailing slash, or "/" where there is none.
std::string GphotoCamera::DevicePath(const std::string& path) const {
    if (path.empty() || path == "/") return root_.empty() ? "/" : root_;
    return root_ + (path.front() == '/' ? path : "/" + path);
}

// Turns a library error into an errno, with a side effect: the errors named in the switch leave
// the connection alone, the others close it. A caller must not touch device_ afterwards without
// calling Open again.
int GphotoCamera::MapError(int gpError) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    switch (gpError) {
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_CAMERA_BUSY: return EBUSY;
    case GP_ERROR_FILE_NOT_FOUND:
    case GP_ERROR_DIRECTORY_NOT_FOUND: return ENOENT;
    case GP_ERROR_NOT_SUPPORTED: return ENOTSUP;
    default: break;
    }
    // Whether the device is still there decides between a pulled cable and
    // a read that failed; after either, the next access connects anew.
    Close();
    // Detect leaves served folders out, so for them the folder itself is looked at.
    if (IsDiskPort(port_)) {
        struct stat st {};
        return ::stat(port_.c_str() + 5, &st) == 0 && S_ISDIR(st.st_mode) ? EIO : ENODEV;
    }
    // Only the port is compared: a camera that came back on another port counts as gone.
    for (const Found& f : Detect())
        if (f.port == port_) return EIO;
    return ENODEV;
}

// Goes down one name at a time, each opened relative to its parent and with O_NOFOLLOW; a single
// open of the whole path would refuse a link only in the last part. On success `error` is left
// untouched, so callers must have cleared it. For "/" the loop opens nothing and the served folder
// itself is returned.
FileDescriptor GphotoCamera::OpenOnFolder(const std::string& devicePath, int flags, int& error) const {
    // The served folder itself is the user's choice, as a card's mount point is.
    FileDescriptor at(::open(port_.c_str() + 5, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at) {
        error = errno;
        return at;
    }
    std::size_t pos = 0;
    while (pos < devicePath.size()) {
        std::size_t end = devicePath.find('/', pos);
        if (end == std::string::npos) end = devicePath.size();
        const std::string name = devicePath.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        // Going up with ".." could leave the served folder.
        if (name == "." || name == "..") {
            error = EINVAL;
            return FileDescriptor();
        }
        // True when nothing but slashes follows, so "/DCIM/100/" still takes "100" as the last
        // name and opens it with the caller's flags.
        const bool last = devicePath.find_first_not_of('/', pos) == std::string::npos;
        FileDescriptor next(::openat(at.get(), name.c_str(),
                                     (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!next) {
            // Saved before fstatat can overwrite errno. Opening a link with O_DIRECTORY and
            // O_NOFOLLOW may report ENOTDIR, so the entry is looked at once more and a link is
            // told as ELOOP.
            error = errno;
            struct stat st {};
            if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
            return next;
        }
        at = std::move(next);
    }
    return at;
}

// Reconciles the driver's listing with the real folder. If the driver lists a.jpg and b.jpg, and
// the folder holds a.jpg, a link b.jpg and .c.jpg, the result is a.jpg, b.jpg marked as a link and
// .c.jpg marked notOffered. On an error `entries` stays as it was.
int GphotoCamera::CheckAgainstFolder(const std::string& devicePath, std::vector<FolderEntry>& entries) const {
    int error = 0;
    FileDescriptor folder = OpenOnFolder(devicePath, O_RDONLY | O_DIRECTORY, error);
    if (!folder) return error;
    DirPtr dir(::fdopendir(folder.get()));
    if (!dir) return errno;
    // The listing owns the descriptor only once fdopendir has succeeded; without this it would be
    // closed twice.
    folder.Release();
    enum class Kind { Folder, Link, Other };
    std::map<std::string, Kind> onFolder;
    while (true) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const struct dirent* e = ::readdir(dir.get());
        if (!e) {
            error = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that cannot be looked at stays Other, so it is still reported rather than lost.
        Kind kind = Kind::Other;
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            kind = S_ISLNK(st.st_mode) ? Kind::Link : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
        onFolder.emplace(name, kind);
    }
    dir.reset();
    if (error) return error;

    // What the driver lists stands only where the folder holds it, and a
    // link is never taken for what it leads to.
    std::vector<FolderEntry> checked;
    for (FolderEntry& entry : entries) {
        const auto found = onFolder.find(entry.name);
        if (found == onFolder.end()) continue;
        if (found->second == Kind::Link) {
            entry.isFolder = false;
            entry.link = true;
        }
        checked.push_back(std::move(entry));
        // What remains in the map after the loop is what the driver passed over.
        onFolder.erase(found);
    }
    // Passed over by the driver: links, and files it does not offer (hidden
    // ones). Hidden folders are passed over on a card too.
    for (const auto& [name, kind] : onFolder) {
        if (kind == Kind::Folder) continue;
        FolderEntry entry;
        entry.name = name;
        entry.link = kind == Kind::Link;
        entry.notOffered = kind != Kind::Link;
        checked.push_back(std::move(entry));
    }
    // Folders first, then by name, the order List builds. Links the driver gave as folders now
    // sort among the files.
    std::stable_sort(checked.begin(), checked.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.isFolder != b.isFolder ? a.isFolder : a.name < b.name;
    });
    entries = std::move(checked);
    return 0;
}

// Asks for folders, then files, and sorts each part, so folders come first. If either request
// fails, the result is empty and `error` is set, never half a listing.
std::vector<FolderEntry> GphotoCamera::List(const std::string& folder, int& error) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    error = Open();
    std::vector<FolderEntry> entries;
    if (error) return entries;
    const std::string where = DevicePath(folder);
    for (bool folders : {true, false}) {
        ListOwner list;
        const int result =
            folders ? gp_camera_folder_list_folders(device_->camera, where.c_str(), list.list, device_->context.context)
                    : gp_camera_folder_list_files(device_->camera, where.c_str(), list.list, device_->context.context);
        if (result < GP_OK) {
            error = MapError(result);
            return {};
        }
        std::vector<FolderEntry> part;
        const int n = gp_list_count(list.list);
        for (int i = 0; i < n; ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(list.list, i, &name) < GP_OK || !name || !*name) continue;
            FolderEntry entry;
            entry.name = name;
            entry.isFolder = folders;
            part.push_back(std::move(entry));
        }
        std::sort(part.begin(), part.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        entries.insert(entries.end(), part.begin(), part.end());
    }
    if (IsDiskPort(port_)) {
        error = CheckAgainstFolder(where, entries);
        if (error) entries.clear();
    }
    return entries;
}

// Looks for the name in the parent's list of folders: "/DCIM/100" asks "/DCIM" for "100". A
// library error counts as false and does not go through MapError, so a failed probe keeps the
// connection.
bool GphotoCamera::FolderExists(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    if (Open() != 0) return false;
    const auto [parent, name] = Split(DevicePath(folder));
    if (name.empty()) return true;
    ListOwner list;
    if (gp_camera_folder_list_folders(device_->camera, parent.c_str(), list.list, device_->context.context) < GP_OK)
        return false;
    int index = 0;
    return gp_list_find_by_name(list.list, &index, name.c_str()) >= GP_OK;
}

std::optional<FileInfo> GphotoCamera::Info(const std::string& path, int& error) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    error = Open();
    if (error) return std::nullopt;
    const auto [folder, name] = Split(DevicePath(path));
    CameraFileInfo info{};
    const int result =
        gp_camera_file_get_info(device_->camera, folder.c_str(), name.c_str(), &info, device_->context.context);
    if (result < GP_OK) {
        error = MapError(result);
        return std::nullopt;
    }
    FileInfo out;
    out.regular = true;
    // The driver marks which values it filled in. A missing size stays 0, which Download takes as
    // unknown.
    if (info.file.fields & GP_FILE_INFO_SIZE) out.size = info.file.size;
    // Widened before the multiplication, so that seconds turned into nanoseconds do not overflow a
    // narrower time type.
    if (info.file.fields & GP_FILE_INFO_MTIME) out.mtimeNs = static_cast<std::int64_t>(info.file.mtime) * 1000000000;
    return out;
}

// Nothing with `error` 0 means that this device does not read in parts; nothing with `error` set
// means that the read failed.
std::optional<std::string> GphotoCamera::ReadPart(const std::string& path, std::uint64_t offset, std::size_t n,
                                                  int& error) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    error = 0;
    if (!partialReads_) return std::nullopt;
    error = Open();
    if (error) return std::nullopt;
    const auto [folder, name] = Split(DevicePath(path));
    std::string buffer(n, '\0');
    std::uint64_t size = n;
    const int result = gp_camera_file_read(device_->camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, offset,
                                           buffer.data(), &size, device_->context.context);
    if (result == GP_ERROR_NOT_SUPPORTED) {
        // Remembered, so that later calls return before asking the device.
        partialReads_ = false;
        return std::nullopt;
    }
    if (result < GP_OK) {
        error = MapError(result);
        return std::nullopt;
    }
    // The library puts the number of bytes delivered into size: asked for 65536 with 1000 left,
    // the buffer shrinks to 1000. The upper bound keeps a larger answer from padding the result
    // with zeros.
    buffer.resize(std::min<std::uint64_t>(size, n));
    return buffer;
}

// Fetches the whole photo into a memory file and returns a descriptor at its start, with `st`
// holding its size and the camera's modification time. The last photo is kept, so asking for the
// same path again does not reach the device.
FileDescriptor GphotoCamera::Download(const std::string& path, struct stat& st, int& error) {
    std::lock_guard<std::recursive_mutex> lock(Library());
    error = 0;
    if (cached_ && cachedPath_ == path) {
        st = cachedStat_;
        // Duplicated descriptors share one position, so this also moves any handed out earlier for
        // the same photo.
        if (::lseek(cached_.get(), 0, SEEK_SET) != 0) {
            error = errno;
            return FileDescriptor();
        }
        FileDescriptor again(::fcntl(cached_.get(), F_DUPFD_CLOEXEC, 0));
        if (!again) error = errno;
        return again;
    }
    std::optional<FileInfo> info = Info(path, error);
    if (!info) return FileDescriptor();
    // The driver of a served folder opens what a name leads to: the file is
    // opened here first, without following a link, to be compared with.
    FileDescriptor own;
    if (IsDiskPort(port_)) {
        // O_NONBLOCK keeps the open from waiting on a named pipe; the check for a regular file
        // then turns such an entry away.
        own = OpenOnFolder(DevicePath(path), O_RDONLY | O_NONBLOCK, error);
        struct stat ownStat {};
        if (own && (::fstat(own.get(), &ownStat) != 0 || !S_ISREG(ownStat.st_mode))) error = EINVAL;
        if (!own || error) return FileDescriptor();
    }
    FileDescriptor memory(::memfd_create("tagablage-photo", MFD_CLOEXEC));
    if (!memory) {
        error = errno;
        return FileDescriptor();
    }
    // The library closes the descriptor it is given when it frees the file.
    const int handed = ::fcntl(memory.get(), F_DUPFD_CLOEXEC, 0);
    if (handed < 0) {
        error = errno;
        return FileDescriptor();
    }
    FileOwner file;
    int result = gp_file_new_from_fd(&file.file, handed);
    // No file object took the duplicate over, so it is closed here.
    if (result < GP_OK) ::close(handed);
    const auto [folder, name] = Split(DevicePath(path));
    if (result >= GP_OK)
        result = gp_camera_file_get(device_->camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file.file,
                                    device_->context.context);
    if (result < GP_OK) {
        error = MapError(result);
        return FileDescriptor();
    }
    // The library wrote through a duplicate, which left the shared position at the end; both
    // SameBytes and the caller read from the current one.
    if (::fstat(memory.get(), &st) != 0 || ::lseek(memory.get(), 0, SEEK_SET) != 0) {
        error = errno;
        return FileDescriptor();
    }
    // A download cut short is no photo, nor one that is not the folder's own.
    if ((info->size != 0 && static_cast<std::uint64_t>(st.st_size) != info->size) ||
        (own && !SameBytes(memory.get(), own.get()))) {
        error = EIO;
        return FileDescriptor();
    }
    // SameBytes has read the memory file through, so it is rewound once more.
    if (own && ::lseek(memory.get(), 0, SEEK_SET) != 0) {
        error = errno;
        return FileDescriptor();
    }
    // The memory file's own time is that of the download. Info gives whole seconds, so dropping
    // the nanoseconds loses nothing.
    st.st_mtim.tv_sec = static_cast<time_t>(info->mtimeNs / 1000000000);
    st.st_mtim.tv_nsec = 0;
    cachedPath_ = path;
    cachedStat_ = st;
    // If the duplicate fails, cached_ is empty and the next call simply downloads again.
    cached_ = FileDescriptor(::fcntl(memory.get(), F_DUPFD_CLOEXEC, 0));
    return memory;
}

}  // namespace tagablage
