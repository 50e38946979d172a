/*
 * Tests a simulated removable drive: a folder the drive layer treats as a removable drive, with
 * named disks that are inserted and ejected. While a disk is inserted its files appear in the
 * drive folder, and each disk carries a capacity, a label and a formatted flag. The fixture
 * registers its folder process-wide with SetSimulatedDriveFolder, so GetDriveType, GetDiskSpace,
 * ReadVolumeLabel, WriteVolumeLabel and FormatDisk answer for it, and clears the setting
 * afterwards. The drive's state is shared through the folder, so separate SimulatedDrive handles
 * on one folder see the same disks. The active drive comes from the setting first and from an
 * environment variable otherwise.
 */
#include "SimulatedDrive.h"

#include "Drives.h"
#include "PathUtils.h"
#include "ScopedEnvironment.h"
#include "testenv.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The capacity AddDisk is given here, used to check the totals and free space reported.
constexpr int64_t kFloppy = platform::SimulatedDrive::kFloppyCapacity;

// A simulated drive "A" in a fresh folder, chosen for the whole process while the test runs.
class SimulatedDriveTest : public testing::Test {
protected:
    // Members are initialised in declaration order, so Folder is built from Dir and Drive from
    // Folder; the drive folder itself is not created here.
    SimulatedDriveTest() : Folder((Dir / "A").string()), Drive(Folder) {
        platform::SetSimulatedDriveFolder(Folder);
    }
    // The setting is process-wide, so it is cleared after each test so that later tests do not see
    // this folder as a removable drive.
    ~SimulatedDriveTest() override { platform::SetSimulatedDriveFolder(""); }

    std::string OnDrive(const std::string& name) const { return platform::PathJoin(Folder, name); }

    // Declared first so it is destroyed last, after Drive, when the temporary folder is removed.
    testenv::TempDir Dir;
    std::string Folder;
    platform::SimulatedDrive Drive;
};

// The simulated drive reports 512 for both sector and cluster size. Containment is by whole path
// components after ".." is resolved, so "A/x/../y" is inside, while "AB" and "A/../B" are not.
TEST_F(SimulatedDriveTest, PathsInsideAreOnARemovableDrive) {
    EXPECT_EQ(platform::GetDriveType(OnDrive("arch.zip")), platform::DriveType::Removable);
    EXPECT_FALSE(platform::IsFixedDrive(OnDrive("arch.zip")));
    EXPECT_FALSE(platform::IsFixedDrive(Folder));
    EXPECT_EQ(platform::DriveRoot(OnDrive("sub/arch.zip")), Folder + "/");
    EXPECT_EQ(platform::GetSectorSize(Folder), 512);
    EXPECT_EQ(platform::GetClusterSize(Folder), 512);

    // A neighbour whose name merely starts like the drive is not on it.
    EXPECT_TRUE(platform::IsFixedDrive((Dir / "AB/arch.zip").string()));
    EXPECT_TRUE(platform::IsFixedDrive((Dir / "arch.zip").string()));
    EXPECT_TRUE(Drive.Contains(Folder + "/x/../y"));
    EXPECT_FALSE(Drive.Contains(Folder + "/../B"));
}

// With no disk inserted, both space figures are -1 and every write is refused. fopen fails because
// the drive folder is absent while the drive is empty.
TEST_F(SimulatedDriveTest, EmptyDriveHasNoDiskAndCannotBeWritten) {
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).State, platform::VolumeState::NoDisk);
    platform::DiskSpace space = platform::GetDiskSpace(Folder);
    EXPECT_EQ(space.FreeBytes, -1);
    EXPECT_EQ(space.TotalBytes, -1);
    EXPECT_FALSE(platform::WriteVolumeLabel(Folder, "X"));
    EXPECT_FALSE(platform::FormatDisk(Folder, "X"));
    std::FILE* file = std::fopen(OnDrive("arch.zip").c_str(), "wb");
    EXPECT_EQ(file, nullptr) << "nothing can be written to an empty drive";
    if (file != nullptr)
        std::fclose(file);
}

// Space used is counted in 512-byte sectors. 1000 bytes take 1024, 512 take 512, the folder takes
// 512, one byte takes 512 and the empty file takes none, which leaves kFloppy minus 2560.
TEST_F(SimulatedDriveTest, InsertedDiskReportsLabelCapacityAndFreeSpace) {
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "PKBACK# 001"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    platform::VolumeInfo volume = platform::ReadVolumeLabel(OnDrive("arch.zip"));
    EXPECT_EQ(volume.State, platform::VolumeState::Ready);
    EXPECT_EQ(volume.Label, "PKBACK# 001");

    platform::DiskSpace empty = platform::GetDiskSpace(Folder);
    EXPECT_EQ(empty.TotalBytes, kFloppy);
    EXPECT_EQ(empty.FreeBytes, kFloppy);

    // Files take whole sectors, folders one sector each.
    testenv::WriteFile(OnDrive("a.bin"), std::string(1000, 'a'));
    testenv::WriteFile(OnDrive("b.bin"), std::string(512, 'b'));
    fs::create_directory(OnDrive("sub"));
    testenv::WriteFile(OnDrive("sub/c.bin"), std::string(1, 'c'));
    testenv::WriteFile(OnDrive("zero.bin"), "");
    // Asked through a file on the drive, the query still answers for the whole disk.
    platform::DiskSpace used = platform::GetDiskSpace(OnDrive("a.bin"));
    EXPECT_EQ(used.TotalBytes, kFloppy);
    EXPECT_EQ(used.FreeBytes, kFloppy - 1024 - 512 - 512 - 512);
}

// 5000 bytes would need 5120 on a 1000-byte disk; the free space is reported as 0 rather than a
// negative number, and the total stays at the capacity.
TEST_F(SimulatedDriveTest, FreeSpaceNeverGoesBelowZero) {
    ASSERT_TRUE(Drive.AddDisk("small", 1000));
    ASSERT_TRUE(Drive.Insert("small"));
    testenv::WriteFile(OnDrive("big.bin"), std::string(5000, 'x'));
    EXPECT_EQ(platform::GetDiskSpace(Folder).FreeBytes, 0);
    EXPECT_EQ(platform::GetDiskSpace(Folder).TotalBytes, 1000);
}

// Inserting another disk while one is inserted swaps them: disk1's files move to its own
// DiskFolder, and DiskFolder of the inserted disk is the drive folder itself. Label and total
// follow the inserted disk.
TEST_F(SimulatedDriveTest, SwappingDisksSwapsTheirFiles) {
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "ONE"));
    ASSERT_TRUE(Drive.AddDisk("disk2", 720 * 1024, "TWO"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    testenv::WriteFile(OnDrive("arch.zip"), "volume one");

    ASSERT_TRUE(Drive.Insert("disk2"));
    EXPECT_EQ(Drive.InsertedDisk(), "disk2");
    EXPECT_FALSE(fs::exists(OnDrive("arch.zip")));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "TWO");
    EXPECT_EQ(platform::GetDiskSpace(Folder).TotalBytes, 720 * 1024);
    testenv::WriteFile(OnDrive("arch.zip"), "volume two");
    EXPECT_EQ(testenv::ReadFile(platform::PathJoin(Drive.DiskFolder("disk1"), "arch.zip")), "volume one");

    ASSERT_TRUE(Drive.Eject());
    EXPECT_EQ(Drive.InsertedDisk(), std::nullopt);
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).State, platform::VolumeState::NoDisk);
    EXPECT_EQ(testenv::ReadFile(platform::PathJoin(Drive.DiskFolder("disk2"), "arch.zip")), "volume two");

    ASSERT_TRUE(Drive.Insert("disk1"));
    EXPECT_EQ(testenv::ReadFile(OnDrive("arch.zip")), "volume one");
    EXPECT_EQ(Drive.DiskFolder("disk1"), Folder);
    EXPECT_EQ(Drive.Disks(), (std::vector<std::string>{"disk1", "disk2"}));
}

TEST_F(SimulatedDriveTest, DiskCanBeSwappedFromInsideAPrompt) {
    // The way a multi-volume writer meets the drive: it asks for disk n through a callback and then
    // writes to the same path; the test answers by inserting that disk.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(Drive.AddDisk("disk" + std::to_string(n)));
    // An ASSERT inside this lambda returns only from the lambda, so a failed insert does not stop
    // the loop; the ASSERT on the volume state just after it ends the test instead.
    std::function<void(int)> askForDisk = [&](int n) {
        ASSERT_TRUE(Drive.Insert("disk" + std::to_string(n)));
    };
    for (int n = 1; n <= 3; ++n) {
        askForDisk(n);
        ASSERT_EQ(platform::ReadVolumeLabel(Folder).State, platform::VolumeState::Ready);
        ASSERT_TRUE(platform::WriteVolumeLabel(Folder, "PKBACK# 00" + std::to_string(n)));
        testenv::WriteFile(OnDrive("arch.zip"), "part " + std::to_string(n));
    }
    ASSERT_TRUE(Drive.Eject());
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(Drive.Insert("disk" + std::to_string(n)));
        EXPECT_EQ(testenv::ReadFile(OnDrive("arch.zip")), "part " + std::to_string(n));
        EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "PKBACK# 00" + std::to_string(n));
    }
}

// A second handle opened on the same folder, written with a trailing separator, sees and changes
// the same drive, as does the handle ActiveSimulatedDrive returns for the registered folder.
TEST_F(SimulatedDriveTest, StateIsSharedByEveryHandle) {
    // Another handle (as another process would have) sees what this one did.
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "FIRST"));
    platform::SimulatedDrive other(Folder + "/");
    ASSERT_TRUE(other.Insert("disk1"));
    EXPECT_EQ(Drive.InsertedDisk(), "disk1");
    ASSERT_TRUE(Drive.WriteLabel("CHANGED"));
    EXPECT_EQ(other.ReadLabel().Label, "CHANGED");
    EXPECT_EQ(platform::ActiveSimulatedDrive()->InsertedDisk(), "disk1");
}

// A path on the drive is enough to format the whole disk: nested folders and files go, the label
// is set, and all space is free again.
TEST_F(SimulatedDriveTest, FormatEmptiesTheDiskAndSetsItsLabel) {
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "OLD"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    fs::create_directories(OnDrive("deep/er"));
    testenv::WriteFile(OnDrive("deep/er/f"), "x");
    testenv::WriteFile(OnDrive("g"), "y");
    ASSERT_TRUE(platform::FormatDisk(OnDrive("g"), "NEW"));
    EXPECT_TRUE(fs::is_empty(Folder));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "NEW");
    EXPECT_EQ(platform::GetDiskSpace(Folder).FreeBytes, kFloppy);
}

// A disk added with the fourth argument false is present but unformatted. Its label reads as
// Unformatted, its space as -1, and relabelling is refused until FormatDisk makes it Ready.
TEST_F(SimulatedDriveTest, UnformattedDiskIsPresentButUnreadable) {
    ASSERT_TRUE(Drive.AddDisk("blank", kFloppy, "", false));
    ASSERT_TRUE(Drive.Insert("blank"));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).State, platform::VolumeState::Unformatted);
    EXPECT_EQ(platform::GetDiskSpace(Folder).TotalBytes, -1);
    EXPECT_FALSE(platform::WriteVolumeLabel(Folder, "X"));

    ASSERT_TRUE(platform::FormatDisk(Folder, "FRESH"));
    platform::VolumeInfo volume = platform::ReadVolumeLabel(Folder);
    EXPECT_EQ(volume.State, platform::VolumeState::Ready);
    EXPECT_EQ(volume.Label, "FRESH");
    EXPECT_EQ(platform::GetDiskSpace(Folder).TotalBytes, kFloppy);
}

// Blanks at either end of a label are kept; a line break becomes a blank.
TEST_F(SimulatedDriveTest, LabelsKeepBlanksAndLoseLineBreaks) {
    ASSERT_TRUE(Drive.AddDisk("disk1"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "") << "a new disk has no label";
    ASSERT_TRUE(platform::WriteVolumeLabel(Folder, " PKBACK# 002 "));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, " PKBACK# 002 ");
    ASSERT_TRUE(platform::WriteVolumeLabel(Folder, "two\nlines"));
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "two lines");
}

// A disk name must be usable as one plain folder name, so empty, ".", "..", and names holding a
// separator or a line break are refused. Duplicates and a negative capacity are refused too. A
// name with a dot must not clash with the drive's own stored state, and inserting a disk must not
// change the list.
TEST_F(SimulatedDriveTest, DiskNamesMustBePlainAndUnique) {
    for (const std::string name : {"", ".", "..", "a/b", "x\ny"})
        EXPECT_FALSE(Drive.AddDisk(name)) << name;
    ASSERT_TRUE(Drive.AddDisk("disk1"));
    EXPECT_FALSE(Drive.AddDisk("disk1"));
    EXPECT_FALSE(Drive.AddDisk("disk2", -1));
    ASSERT_TRUE(Drive.AddDisk("named.disk")) << "a name may look like the store's own files";
    EXPECT_EQ(Drive.Disks(), (std::vector<std::string>{"disk1", "named.disk"}));
    ASSERT_TRUE(Drive.Insert("named.disk"));
    EXPECT_EQ(Drive.Disks(), (std::vector<std::string>{"disk1", "named.disk"}));
}

// A failed Insert keeps the current disk; "../disk1" is not resolved to disk1. Inserting the
// inserted disk again succeeds, and DiskFolder of an unknown name is empty.
TEST_F(SimulatedDriveTest, InsertingAnUnknownDiskKeepsTheCurrentOne) {
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "ONE"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    EXPECT_FALSE(Drive.Insert("nope"));
    EXPECT_FALSE(Drive.Insert("../disk1"));
    EXPECT_EQ(Drive.InsertedDisk(), "disk1");
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).Label, "ONE");
    EXPECT_TRUE(Drive.Insert("disk1")) << "inserting the inserted disk again is fine";
    EXPECT_EQ(Drive.DiskFolder("nope"), "");
}

TEST_F(SimulatedDriveTest, FolderLeftInTheEmptyDrive) {
    ASSERT_TRUE(Drive.AddDisk("disk1", kFloppy, "ONE"));
    // A program that created the drive folder while the drive was empty: an empty folder gives way...
    fs::create_directories(Folder);
    // Succeeds only because the folder left in the empty drive is empty.
    ASSERT_TRUE(Drive.Insert("disk1"));
    ASSERT_TRUE(Drive.Eject());
    // ...one with files in it is not silently lost.
    fs::create_directories(Folder);
    testenv::WriteFile(OnDrive("stray"), "s");
    // The folder with a stray file refuses the insert, and the stray file stays in place.
    EXPECT_FALSE(Drive.Insert("disk1"));
    EXPECT_EQ(testenv::ReadFile(OnDrive("stray")), "s");
}

// After the drive folder is removed from outside, the drive reads as NoDisk, Eject still succeeds,
// and inserting the disk again gives an empty folder.
TEST_F(SimulatedDriveTest, DriveFolderRemovedFromOutsideEjectsAnEmptyDisk) {
    ASSERT_TRUE(Drive.AddDisk("disk1"));
    ASSERT_TRUE(Drive.Insert("disk1"));
    fs::remove_all(Folder);
    EXPECT_EQ(platform::ReadVolumeLabel(Folder).State, platform::VolumeState::NoDisk);
    ASSERT_TRUE(Drive.Eject());
    ASSERT_TRUE(Drive.Insert("disk1"));
    EXPECT_TRUE(fs::is_empty(Folder));
}

// With an empty setting, the environment variable chooses the drive. A non-empty setting wins over
// it, so the environment's folder counts as fixed again. With both empty there is no active drive,
// and every path is fixed.
TEST(SimulatedDriveSelection, EnvironmentVariableAndSetting) {
    testenv::TempDir dir;
    const std::string fromEnvironment = (dir / "env-drive").string();
    const std::string fromSetting = (dir / "set-drive").string();
    ScopedEnvironment variable(platform::SimulatedDrive::kEnvironmentVariable, fromEnvironment);
    platform::SetSimulatedDriveFolder("");
    EXPECT_EQ(platform::ActiveSimulatedDrive()->Folder(), fromEnvironment);
    EXPECT_FALSE(platform::IsFixedDrive(fromEnvironment + "/a.zip"));

    platform::SetSimulatedDriveFolder(fromSetting);
    EXPECT_EQ(platform::ActiveSimulatedDrive()->Folder(), fromSetting) << "the setting wins";
    EXPECT_TRUE(platform::IsFixedDrive(fromEnvironment + "/a.zip"));
    EXPECT_FALSE(platform::IsFixedDrive(fromSetting + "/a.zip"));
    platform::SetSimulatedDriveFolder("");

    // With std::nullopt the variable is taken away for the rest of the test, so only the setting
    // could choose a drive.
    ScopedEnvironment cleared(platform::SimulatedDrive::kEnvironmentVariable, std::nullopt);
    EXPECT_FALSE(platform::ActiveSimulatedDrive().has_value());
    EXPECT_TRUE(platform::IsFixedDrive(fromSetting + "/a.zip"));
}

} // namespace
