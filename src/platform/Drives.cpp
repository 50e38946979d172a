/*
 * Answers questions about the drive under a path on Linux: its kind, root, medium, free and total
 * space, sector and cluster size, and volume label. It resolves the path, takes the mount with the
 * longest matching mount point from /proc/self/mountinfo, then reads the block device's properties
 * from sysfs and its label from /dev/disk/by-label. Every public query first asks
 * ActiveSimulatedDrive whether the path lies on a simulated drive, and if so answers from that
 * drive alone. Labels of FAT and exFAT devices are written by running fatlabel or exfatlabel;
 * formatting works only on the simulated drive.
 */
#include "Drives.h"

#include "PathUtils.h"
#include "SimulatedDrive.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp in RunQuietly passes this, so the tools run with the program's own environment.
extern char** environ;

namespace platform {

namespace {

// Undoes the octal escapes (\040 for a blank, \134 for a backslash, ...) of mountinfo fields.
std::string DecodeMountField(const std::string& field) {
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by exactly three octal digits is decoded; find_first_not_of
        // gives npos or an index at i+4 or later when all three are digits. For example,
        // "my\040disk" becomes "my disk", while a lone backslash is kept.
        if (field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4) {
            decoded += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

} // namespace

std::optional<MountEntry> ParseMountInfoLine(const std::string& line) {
    std::istringstream in(line);
    std::string id, parent, device, root, mountPoint, options;
    // A mountinfo line holds id, parent id, major:minor, root, mount point and options, then
    // optional fields up to "-", then the file-system type and the source.
    if (!(in >> id >> parent >> device >> root >> mountPoint >> options))
        return std::nullopt;
    std::string field;
    while (in >> field && field != "-") {
        // optional fields ("shared:1", "master:2", ...) until the separator
    }
    MountEntry entry;
    // A line whose optional fields run to its end without "-" is rejected, as is one missing the
    // type or the source.
    if (field != "-" || !(in >> entry.FsType >> entry.Source))
        return std::nullopt;
    entry.MountPoint = DecodeMountField(mountPoint);
    entry.Source = DecodeMountField(entry.Source);
    // For example, the device field "8:17" gives Major 8 and Minor 17.
    if (std::sscanf(device.c_str(), "%u:%u", &entry.Major, &entry.Minor) != 2)
        return std::nullopt;
    return entry;
}

namespace {

// `path` expanded, with the symbolic links of its longest existing part resolved; the part that does
// not exist yet is appended as it is.
std::string ResolveExisting(const std::string& path) {
    std::string head = ExcludeTrailingSeparator(ExpandFileName(path));
    std::string tail;
    char resolved[PATH_MAX];
    // realpath fails on a part that does not exist yet, so the path is cut back one component at a
    // time. For example, "/home/u/new/sub" with no "new" resolves "/home/u" and appends "new/sub".
    // If even "/" fails, the path is returned expanded but unresolved.
    while (realpath(head.c_str(), resolved) == nullptr) {
        if (head == "/")
            return PathJoin(head, tail);
        tail = PathJoin(ExtractFileName(head), tail);
        head = ExtractFileDir(head);
    }
    return PathJoin(resolved, tail);
}

bool IsUnder(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return true;
    // The comparison is against folder + "/", so "/media2" does not count as under "/media"; the
    // root folder contains every path.
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool IsOneOf(const std::string& value, std::initializer_list<std::string_view> names) {
    for (auto name : names)
        if (value == name)
            return true;
    return false;
}

bool IsNetworkFileSystem(const std::string& fsType) {
    return IsOneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
                            "davfs", "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.rclone", "fuse.s3fs"});
}

// The sysfs folder of the block device behind a mount, e.g. /sys/devices/.../block/sdb/sdb1.
std::optional<std::string> BlockDeviceFolder(const MountEntry& mount) {
    // /sys/dev/block/MAJ:MIN is a symbolic link into /sys/devices, and realpath follows it to the
    // device's real folder.
    std::string link = "/sys/dev/block/" + std::to_string(mount.Major) + ":" + std::to_string(mount.Minor);
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

// A property of a block device's disk: a partition has none of its own, its disk (the parent folder)
// holds it.
std::optional<std::string> ReadDiskProperty(const MountEntry& mount, const std::string& property) {
    std::optional<std::string> folder = BlockDeviceFolder(mount);
    if (!folder)
        return std::nullopt;
    for (const std::string& candidate :
         {*folder + "/" + property, ExtractFileDir(*folder) + "/" + property}) {
        std::ifstream in(candidate);
        std::string value;
        if (in >> value)
            return value;
    }
    return std::nullopt;
}

bool IsRemovableMedium(const MountEntry& mount) {
    if (ReadDiskProperty(mount, "removable").value_or("0") == "1")
        return true;
    // A mount under /media or /run/media counts as removable even when sysfs has no removable flag
    // of "1".
    return IsUnder(mount.MountPoint, "/media") || IsUnder(mount.MountPoint, "/run/media");
}

// Undoes udev's \xHH escapes of names in /dev/disk/by-label.
std::string DecodeUdevName(const std::string& name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An escape needs "\x" and two hex digits; for example, "My\x20Stick" gives "My Stick".
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            decoded += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

std::string LabelOfDevice(unsigned major, unsigned minor) {
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string label;
    // stat follows each by-label link to its device node, and the node's device numbers are
    // compared with the mount's. When nothing matches, or the folder cannot be opened, the label
    // is empty.
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        std::string name = entry->d_name;
        if (name == "." || name == ".." || stat((folder + "/" + name).c_str(), &st) != 0 ||
            !S_ISBLK(st.st_mode))
            continue;
        if (::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) {
            label = DecodeUdevName(name);
            break;
        }
    }
    closedir(dir);
    return label;
}

// Runs `program` with `arguments` (no shell), its output discarded; true when it exits with 0.
bool RunQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the tool can neither wait for input nor print
    // into the program's output.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]. The arguments go straight to the program, so no
    // shell ever interprets a label.
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error counts as failure.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// statvfs of `path`, or of its nearest existing parent.
std::optional<struct statvfs> FileSystemFacts(const std::string& path) {
    std::string existing = ResolveExisting(path);
    struct statvfs facts {};
    // If statvfs fails even on "/", the result is nullopt and callers report nothing.
    while (statvfs(existing.c_str(), &facts) != 0) {
        if (existing == "/")
            return std::nullopt;
        existing = ExtractFileDir(existing);
    }
    return facts;
}

} // namespace

std::vector<MountEntry> ReadMounts() {
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    // Lines that do not parse are skipped; a mountinfo that cannot be read gives an empty list.
    while (std::getline(in, line))
        if (auto entry = ParseMountInfoLine(line))
            mounts.push_back(std::move(*entry));
    return mounts;
}

std::optional<MountEntry> FindMount(const std::string& path) {
    std::string resolved = ResolveExisting(path);
    std::optional<MountEntry> best;
    for (auto& mount : ReadMounts()) {
        if (!IsUnder(resolved, mount.MountPoint))
            continue;
        // The longest mount point containing the path wins. Because the test is >=, a later line
        // with the same mount point replaces an earlier one.
        if (!best || mount.MountPoint.size() >= best->MountPoint.size())
            best = std::move(mount);
    }
    return best;
}

DriveType GetDriveType(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return DriveType::Removable;
    std::optional<MountEntry> mount = FindMount(path);
    // A path on no known mount is treated as fixed.
    if (!mount)
        return DriveType::Fixed;
    // The tests run in order: network file systems, then RAM file systems, then optical media.
    // Only after these is the sysfs removable flag or the mount location consulted.
    if (IsNetworkFileSystem(mount->FsType))
        return DriveType::Remote;
    if (IsOneOf(mount->FsType, {"tmpfs", "ramfs"}))
        return DriveType::RamDisk;
    if (IsOneOf(mount->FsType, {"iso9660", "udf"}))
        return DriveType::CdRom;
    if (IsRemovableMedium(*mount))
        return DriveType::Removable;
    return DriveType::Fixed;
}

bool IsFixedDrive(const std::string& path) {
    DriveType type = GetDriveType(path);
    // Remote and RAM drives count as fixed here; removable and optical drives do not.
    return type == DriveType::Fixed || type == DriveType::Remote || type == DriveType::RamDisk;
}

std::string DriveRoot(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return simulated->Root();
    std::optional<MountEntry> mount = FindMount(path);
    // A path on no known mount has "/" as its root.
    return mount ? IncludeTrailingSeparator(mount->MountPoint) : std::string("/");
}

std::optional<dev_t> MediumAt(const std::string& root) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(root)) {
        struct stat st {};
        // Without an inserted disk the simulated drive reports no medium; otherwise the medium is
        // the st_dev of the simulated folder.
        if (!simulated->InsertedDisk() || ::stat(simulated->Folder().c_str(), &st) != 0)
            return std::nullopt;
        return st.st_dev;
    }
    std::optional<MountEntry> mount = FindMount(root);
    // A medium is reported only when `root` resolves to a mount point itself; a folder inside a
    // mount gives nullopt.
    if (!mount || mount->MountPoint != ExcludeTrailingSeparator(ResolveExisting(root)))
        return std::nullopt;
    return makedev(mount->Major, mount->Minor);
}

DiskSpace GetDiskSpace(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return simulated->Space();
    std::optional<struct statvfs> facts = FileSystemFacts(path);
    if (!facts)
        return {};
    // f_bavail counts the blocks free to unprivileged users, and f_blocks the whole file system,
    // each in units of f_frsize. When statvfs fails, both values are left at their defaults.
    return {static_cast<int64_t>(facts->f_bavail * facts->f_frsize),
            static_cast<int64_t>(facts->f_blocks * facts->f_frsize)};
}

int64_t GetSectorSize(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return SimulatedDrive::kSectorSize;
    std::optional<MountEntry> mount = FindMount(path);
    if (!mount)
        return -1;
    std::optional<std::string> size = ReadDiskProperty(*mount, "queue/logical_block_size");
    if (!size)
        return -1;
    char* end = nullptr;
    long long value = std::strtoll(size->c_str(), &end, 10);
    // Any trailing text in the sysfs value, or a value of zero or less, gives -1, as does a
    // missing mount or property.
    return *end == '\0' && value > 0 ? value : -1;
}

int64_t GetClusterSize(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return SimulatedDrive::kSectorSize;
    std::optional<struct statvfs> facts = FileSystemFacts(path);
    // The fragment size f_frsize is reported as the cluster size.
    return facts && facts->f_frsize > 0 ? static_cast<int64_t>(facts->f_frsize) : -1;
}

VolumeInfo ReadVolumeLabel(const std::string& path) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return simulated->ReadLabel();
    std::optional<MountEntry> mount = FindMount(path);
    if (!mount)
        return {};
    // The state is Ready even when the device has no by-label link and the label is therefore
    // empty.
    return {VolumeState::Ready, LabelOfDevice(mount->Major, mount->Minor)};
}

bool WriteVolumeLabel(const std::string& path, const std::string& label) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return simulated->WriteLabel(label);
    std::optional<MountEntry> mount = FindMount(path);
    // Only mounts whose source is a /dev node can have their label written, because the tool is
    // given the device path.
    if (!mount || mount->Source.rfind("/dev/", 0) != 0)
        return false;
    // FAT variants go to fatlabel and exfat to exfatlabel; any other file system has no tool, and
    // the write fails.
    const char* tool = IsOneOf(mount->FsType, {"vfat", "msdos", "fat"}) ? "fatlabel"
                       : mount->FsType == "exfat"                       ? "exfatlabel"
                                                                        : nullptr;
    // A label that looks like an option would be taken as one by the tool.
    if (tool == nullptr || (!label.empty() && label.front() == '-'))
        return false;
    return RunQuietly({tool, mount->Source, label});
}

bool FormatDisk(const std::string& path, const std::string& label) {
    if (auto simulated = ActiveSimulatedDrive(); simulated && simulated->Contains(path))
        return simulated->Format(label);
    // Real drives are never formatted; only the simulated drive can be.
    return false;
}

} // namespace platform
