#include "Trash.h"

#include "Drives.h"
#include "PathUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A trash folder: files go to Folder/files, their records to Folder/info. Records of a volume's trash
// name the file relative to the volume's top folder.
struct TrashFolder {
    std::string Folder;
    std::string TopDir; // empty for the home trash, whose records hold absolute paths
};

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr)
        *error = reason;
    return false;
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string HomeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base = dataHome != nullptr && *dataHome == '/' ? dataHome : HomeFolder() + "/.local/share";
    return PathJoin(base, "Trash");
}

// Device of `path`, or of its nearest existing parent when it does not exist yet.
std::optional<dev_t> DeviceOf(std::string path) {
    struct stat st {};
    while (lstat(path.c_str(), &st) != 0) {
        std::string parent = ExtractFileDir(path);
        if (parent.empty() || parent == path)
            return std::nullopt;
        path = parent;
    }
    return st.st_dev;
}

// A folder that belongs to us alone: created with mode 0700 when missing; an existing one must be a
// real folder (not a link) owned by us.
bool EnsurePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

bool PrepareTrash(const TrashFolder& trash) {
    return EnsurePrivateFolder(trash.Folder) && EnsurePrivateFolder(trash.Folder + "/files") &&
           EnsurePrivateFolder(trash.Folder + "/info");
}

// The trash of the volume whose top folder is `topDir`: the shared "$topdir/.Trash/$uid" when the
// administrator has set one up (a real folder with the sticky bit), else "$topdir/.Trash-$uid".
std::optional<TrashFolder> VolumeTrash(const std::string& topDir) {
    std::string uid = std::to_string(getuid());
    std::string shared = PathJoin(topDir, ".Trash");
    struct stat st {};
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        TrashFolder trash{PathJoin(shared, uid), topDir};
        if (PrepareTrash(trash))
            return trash;
    }
    TrashFolder trash{PathJoin(topDir, ".Trash-" + uid), topDir};
    if (PrepareTrash(trash))
        return trash;
    return std::nullopt;
}

// Percent-encoding of a path for the record's Path key; separators stay.
std::string EscapePath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.!~*'()", c) != nullptr) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Renames without replacing anything already at `to`.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing; the name was free when the record took it.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool MoveInto(const TrashFolder& trash, const std::string& path, std::string* error) {
    std::string name = ExtractFileName(path);
    std::string recordPath =
        trash.TopDir.empty() ? path : path.substr(IncludeTrailingSeparator(trash.TopDir).size());
    std::string record =
        "[Trash Info]\nPath=" + EscapePath(recordPath) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        std::string trashName = attempt == 1 ? name : name + "." + std::to_string(attempt);
        std::string info = trash.Folder + "/info/" + trashName + ".trashinfo";
        // The record is created first and exclusively: it reserves the name in the trash.
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(error, SystemError("cannot write " + info));
        }
        bool written = WriteAll(fd, record);
        written = close(fd) == 0 && written;
        if (!written) {
            unlink(info.c_str());
            return Fail(error, "cannot write " + info);
        }
        if (RenameNoReplace(path, trash.Folder + "/files/" + trashName))
            return true;
        int reason = errno;
        unlink(info.c_str());
        if (reason == EEXIST || reason == ENOTEMPTY)
            continue;
        errno = reason;
        return Fail(error, SystemError("cannot move " + path + " to the trash"));
    }
    return Fail(error, "no free name in the trash for " + path);
}

} // namespace

bool MoveToTrash(const std::string& path, std::string* error) {
    if (path.empty())
        return Fail(error, "no file name");
    // The folder part is resolved so the record names the real place; the entry itself stays as it is,
    // so a link is trashed, not its target.
    std::string expanded = ExcludeTrailingSeparator(ExpandFileName(path));
    char resolved[PATH_MAX];
    if (realpath(ExtractFileDir(expanded).c_str(), resolved) == nullptr)
        return Fail(error, SystemError("cannot find " + path));
    std::string full = PathJoin(resolved, ExtractFileName(expanded));
    struct stat st {};
    if (ExtractFileName(expanded).empty() || lstat(full.c_str(), &st) != 0)
        return Fail(error, SystemError("cannot find " + path));

    std::string homeTrash = HomeTrashFolder();
    std::optional<dev_t> homeDevice = DeviceOf(homeTrash);
    if (homeDevice && *homeDevice == st.st_dev) {
        TrashFolder trash{homeTrash, {}};
        if (!ForceDirectories(ExtractFileDir(homeTrash)) || !PrepareTrash(trash))
            return Fail(error, "cannot use the trash folder " + homeTrash);
        return MoveInto(trash, full, error);
    }
    std::optional<MountEntry> mount = FindMount(resolved);
    if (!mount)
        return Fail(error, "cannot find the volume of " + path);
    std::optional<TrashFolder> trash = VolumeTrash(mount->MountPoint);
    if (!trash)
        return Fail(error, "no usable trash on the volume " + mount->MountPoint);
    return MoveInto(*trash, full, error);
}

} // namespace platform
