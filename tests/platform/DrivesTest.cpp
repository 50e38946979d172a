/*
 * Tests the Linux drive layer. It covers parsing of lines in the /proc/self/mountinfo format into
 * MountEntry, reading the mounts of this process, and finding the mount that holds a path. It also
 * covers the queries built on that mount: drive type, root, space, cluster and sector size, volume
 * label and formatting. The tests on the real system rely on "/" and "/proc" being mounted and use
 * testenv::TempDir for throwaway folders. Formatting and relabelling are only tried where they
 * must fail.
 */
#include "Drives.h"

#include "testenv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// Valid false means ParseMountInfoLine must return no entry, and the remaining fields are then
// ignored; Major and Minor come from the "major:minor" device field.
struct MountLineCase {
    const char* Label;
    std::string Line;
    bool Valid;
    std::string MountPoint;
    std::string FsType;
    std::string Source;
    unsigned Major;
    unsigned Minor;
};

void PrintTo(const MountLineCase& c, std::ostream* os) {
    *os << c.Label;
}

class MountInfoLines : public testing::TestWithParam<MountLineCase> {};

TEST_P(MountInfoLines, AreParsed) {
    const MountLineCase& c = GetParam();
    std::optional<platform::MountEntry> entry = platform::ParseMountInfoLine(c.Line);
    // ASSERT stops the test here, so entry is never dereferenced when the parser disagrees about
    // validity.
    ASSERT_EQ(entry.has_value(), c.Valid);
    if (!c.Valid)
        return;
    EXPECT_EQ(entry->MountPoint, c.MountPoint);
    EXPECT_EQ(entry->FsType, c.FsType);
    EXPECT_EQ(entry->Source, c.Source);
    EXPECT_EQ(entry->Major, c.Major);
    EXPECT_EQ(entry->Minor, c.Minor);
}

// In a mountinfo line the mount point is the fifth field, and optional fields run after the
// options up to a lone "-"; file system type, source and super options follow it. Octal escapes in
// the mount point (\040 for a blank, \134 for a backslash) are decoded, and a backslash without
// digits is kept as it is. A line with no "-" separator, too few fields or a device field without
// "major:minor" is rejected, and so is an empty line.
INSTANTIATE_TEST_SUITE_P(
    Platform, MountInfoLines,
    testing::Values(
        MountLineCase{"root", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, "/", "ext4", "/dev/vda",
                      254, 0},
        MountLineCase{"optional_fields",
                      "36 35 8:17 / /media/ala/PENDRIVE rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw",
                      true, "/media/ala/PENDRIVE", "vfat", "/dev/sdb1", 8, 17},
        MountLineCase{"escaped_blank_and_backslash",
                      "40 27 8:33 / /media/ala/MY\\040DISK\\134x rw - exfat /dev/sdc1 rw", true,
                      "/media/ala/MY DISK\\x", "exfat", "/dev/sdc1", 8, 33},
        MountLineCase{"network", "50 27 0:52 / /mnt/share rw - nfs4 server:/export rw", true, "/mnt/share",
                      "nfs4", "server:/export", 0, 52},
        MountLineCase{"backslash_without_digits", "51 27 0:53 / /mnt/a\\b rw - tmpfs tmpfs rw", true,
                      "/mnt/a\\b", "tmpfs", "tmpfs", 0, 53},
        MountLineCase{"no_separator", "27 1 254:0 / / rw,relatime ext4 /dev/vda rw", false, "", "", "", 0, 0},
        MountLineCase{"too_short", "27 1 254:0 /", false, "", "", "", 0, 0},
        MountLineCase{"bad_device_number", "27 1 x / / rw - ext4 /dev/vda rw", false, "", "", "", 0, 0},
        MountLineCase{"empty", "", false, "", "", "", 0, 0}),
    [](const testing::TestParamInfo<MountLineCase>& info) { return std::string(info.param.Label); });

// Every process sees "/" mounted, so the list must hold an entry for it; the || fold records
// whether any entry matched.
TEST(Drives, MountsOfThisProcessAreRead) {
    std::vector<platform::MountEntry> mounts = platform::ReadMounts();
    ASSERT_FALSE(mounts.empty());
    bool root = false;
    for (const auto& mount : mounts)
        root = root || mount.MountPoint == "/";
    EXPECT_TRUE(root);
}

struct MountPointCase {
    std::string Path;
    std::string MountPoint;
};

void PrintTo(const MountPointCase& c, std::ostream* os) {
    *os << c.Path;
}

class MountPointOfPath : public testing::TestWithParam<MountPointCase> {};

// FindMount must pick the mount whose point is the longest prefix of the path.
TEST_P(MountPointOfPath, IsTheLongestMountPrefix) {
    std::optional<platform::MountEntry> mount = platform::FindMount(GetParam().Path);
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(mount->MountPoint, GetParam().MountPoint);
}

// Prefixes are matched by whole path components, so "/procfs-is-not-proc" falls to "/". ".." is
// resolved before matching, and a trailing separator makes no difference. A path that does not
// exist still gets the mount that would hold it.
INSTANTIATE_TEST_SUITE_P(Platform, MountPointOfPath,
                         testing::Values(MountPointCase{"/", "/"}, MountPointCase{"/proc", "/proc"},
                                         MountPointCase{"/proc/", "/proc"},
                                         MountPointCase{"/proc/self/status", "/proc"},
                                         MountPointCase{"/proc/../proc/self", "/proc"},
                                         MountPointCase{"/procfs-is-not-proc", "/"},
                                         MountPointCase{"/no/such/folder/file.zip", "/"}));

// DriveRoot is the mount point with one trailing separator, which is not doubled for "/".
TEST(Drives, ProcIsMountedAsProc) {
    std::optional<platform::MountEntry> mount = platform::FindMount("/proc/self");
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(mount->FsType, "proc");
    EXPECT_EQ(platform::DriveRoot("/proc/self/status"), "/proc/");
    EXPECT_EQ(platform::DriveRoot("/"), "/");
}

// The link lives on the temporary folder's mount but points into /proc, so FindMount must resolve
// links before matching. DriveRoot follows the link even though the rest of the path does not
// exist yet.
TEST(Drives, LinksAreFollowedToTheirMount) {
    testenv::TempDir dir;
    fs::create_directory_symlink("/proc", dir / "link");
    std::optional<platform::MountEntry> mount = platform::FindMount((dir / "link/self").string());
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(mount->MountPoint, "/proc");
    EXPECT_EQ(platform::DriveRoot((dir / "link/not-yet/there.zip").string()), "/proc/");
}

// /tmp may be an ordinary disk or a tmpfs depending on the system, so either type is accepted;
// IsFixedDrive holds for both and for a file not yet created.
TEST(Drives, TmpIsFixed) {
    EXPECT_TRUE(platform::IsFixedDrive("/tmp"));
    EXPECT_TRUE(platform::IsFixedDrive("/tmp/not-yet-there.zip"));
    platform::DriveType type = platform::GetDriveType("/tmp");
    EXPECT_TRUE(type == platform::DriveType::Fixed || type == platform::DriveType::RamDisk);
}

// Skipped where /dev/shm is missing or is not a tmpfs, since then there is no RAM disk to check.
TEST(Drives, TmpfsIsARamDiskAndFixed) {
    std::optional<platform::MountEntry> mount = platform::FindMount("/dev/shm");
    if (!mount || mount->FsType != "tmpfs")
        GTEST_SKIP() << "/dev/shm is no tmpfs here";
    EXPECT_EQ(platform::GetDriveType("/dev/shm"), platform::DriveType::RamDisk);
    EXPECT_TRUE(platform::IsFixedDrive("/dev/shm"));
}

// A file that does not exist is answered by the drive that would hold it, so its total matches the
// folder's. x & (x - 1) is zero only for powers of two: 4096 & 4095 is 0, while 4000 & 3999 is
// 3968. A sector size of -1 means the size is not known here.
TEST(Drives, FreeAndTotalSpaceOfARealDrive) {
    testenv::TempDir dir;
    platform::DiskSpace space = platform::GetDiskSpace(dir.Path().string());
    EXPECT_GT(space.TotalBytes, 0);
    EXPECT_GE(space.FreeBytes, 0);
    EXPECT_LE(space.FreeBytes, space.TotalBytes);
    platform::DiskSpace missing = platform::GetDiskSpace((dir / "no/such/file.zip").string());
    EXPECT_EQ(missing.TotalBytes, space.TotalBytes) << "a missing file is answered by its drive";

    int64_t cluster = platform::GetClusterSize(dir.Path().string());
    EXPECT_GT(cluster, 0);
    EXPECT_EQ(cluster & (cluster - 1), 0) << "a power of two";
    int64_t sector = platform::GetSectorSize(dir.Path().string());
    EXPECT_TRUE(sector == -1 || (sector >= 512 && (sector & (sector - 1)) == 0)) << sector;
}

// FormatDisk must refuse a real drive and leave its file intact, while the label of that drive
// still reads as Ready. Relabelling is not tried on a FAT medium, so the real label cannot change;
// "/proc" must always refuse.
TEST(Drives, RealDrivesCannotBeFormattedOrRelabelledHere) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "keep", "data");
    EXPECT_FALSE(platform::FormatDisk(dir.Path().string(), "NEW"));
    EXPECT_EQ(testenv::ReadFile(dir / "keep"), "data");
    EXPECT_EQ(platform::ReadVolumeLabel(dir.Path().string()).State, platform::VolumeState::Ready);

    std::optional<platform::MountEntry> mount = platform::FindMount(dir.Path().string());
    ASSERT_TRUE(mount.has_value());
    if (mount->FsType == "vfat" || mount->FsType == "exfat")
        GTEST_SKIP() << "the temporary folder is on a FAT medium; not relabelling it";
    EXPECT_FALSE(platform::WriteVolumeLabel(dir.Path().string(), "NEW"));
    EXPECT_FALSE(platform::WriteVolumeLabel("/proc", "NEW"));
}

} // namespace
