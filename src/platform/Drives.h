// Drives as the engine sees them: the "drive root" of a path is the mount point that holds it, a drive
// is fixed or removable, and removable media have free space, a sector size, a volume label and can be
// formatted. Paths inside the simulated removable drive (SimulatedDrive.h) are answered by it, so the
// multi-volume code can be run against "floppies" in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string MountPoint; // absolute, escapes decoded, without trailing separator except for "/"
    std::string Source;     // "/dev/sdb1", "server:/export", "tmpfs", ...
    std::string FsType;     // "ext4", "vfat", "nfs4", "fuse.sshfs", ...
    unsigned Major = 0;     // device number of the file system (as in st_dev)
    unsigned Minor = 0;
};

// One line of mountinfo parsed; nullopt for a line that does not have the format.
std::optional<MountEntry> ParseMountInfoLine(const std::string& line);

// The mounts of this process in the order the system lists them; empty when they cannot be read.
std::vector<MountEntry> ReadMounts();

// The mount that holds `path`: the path is expanded, symbolic links of its existing part resolved, and
// the mount point that is its longest prefix (by whole components) chosen; of several mounts on the
// same point the last one listed, which is the one visible. Nullopt when the mounts cannot be read.
std::optional<MountEntry> FindMount(const std::string& path);

enum class DriveType {
    Fixed,     // a local disk
    Removable, // removable media: the sysfs "removable" flag, a mount under /media or /run/media, or
               // the simulated drive
    CdRom,     // optical media (iso9660, udf)
    Remote,    // network file systems
    RamDisk,   // tmpfs, ramfs
};

// What kind of drive holds `path` (Fixed when the mounts cannot be read).
DriveType GetDriveType(const std::string& path);

// The engine's "fixed" drive: Fixed, Remote and RamDisk are fixed; Removable and CdRom are not.
bool IsFixedDrive(const std::string& path);

// The drive root of `path` with a trailing separator: the simulated drive's folder for a path inside
// it, else the mount point that holds it ("/" when the mounts cannot be read).
std::string DriveRoot(const std::string& path);

// The device number (st_dev) of the medium mounted at the drive root `root`; nullopt when no file
// system is mounted right there: a removable medium taken out leaves its mount point behind as a bare
// folder of the file system above. In the simulated drive: the drive folder's, while a disk is in it.
std::optional<dev_t> MediumAt(const std::string& root);

// Free bytes available to the caller and total bytes of the drive holding `path`; -1 when unknown
// (no disk in the drive, an unformatted disk, or a path whose drive cannot be queried).
struct DiskSpace {
    int64_t FreeBytes = -1;
    int64_t TotalBytes = -1;
};
DiskSpace GetDiskSpace(const std::string& path);

// Bytes per sector of the drive holding `path` (the block device's logical block size; 512 for the
// simulated drive), or -1 when unknown.
int64_t GetSectorSize(const std::string& path);

// Bytes per allocation unit of the file system holding `path` (statvfs fragment size), or -1.
int64_t GetClusterSize(const std::string& path);

enum class VolumeState {
    Ready,       // a readable disk is in the drive; Label holds its label (possibly empty)
    NoDisk,      // no disk in the drive, or the drive cannot be read
    Unformatted, // a disk is in the drive but carries no file system
};
struct VolumeInfo {
    VolumeState State = VolumeState::NoDisk;
    std::string Label;
};

// The volume label of the disk in the drive holding `path`. For real media the label is taken from
// the system's by-label device links; a mounted file system without one reads as Ready with an empty
// label.
VolumeInfo ReadVolumeLabel(const std::string& path);

// Sets the volume label of the disk in the drive holding `path`. Real media: only FAT (fatlabel) and
// exFAT (exfatlabel) file systems, by running the tool on the mounted block device with an argument
// vector; false when the tool is missing, refuses (usually for want of rights) or the file system has
// no such tool. The simulated drive stores the label itself.
bool WriteVolumeLabel(const std::string& path, const std::string& label);

// Formats the disk in the drive holding `path`: empties it and gives it `label`. Only the simulated
// drive can be formatted; for every real drive the result is false and nothing is touched.
bool FormatDisk(const std::string& path, const std::string& label);

} // namespace platform
