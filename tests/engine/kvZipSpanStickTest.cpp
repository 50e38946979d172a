// A multi-volume set packed onto a memory stick and read back through the component, unattended (any
// disk prompt would fail the run): the stick takes no volume label, as most media a user cannot label,
// so the volumes carry their numbers in their names, the set fills the one stick and is read back
// without asking for a disk. The stick is the simulated drive with a disk that refuses labels, and,
// when the test may mount (root), a folder mounted under /media in a mount namespace of the test's own,
// which the drive layer takes for removable media as it takes a real stick.
#include "Drives.h"
#include "PrivateMounts.h"
#include "SimulatedDrive.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kMountPoint = "/media/TOBOLAR16";

// Packs `work`/src as a set of 100,000-byte volumes to `stick`/set.zip, checks the volumes and
// extracts the set to `work`/out. Empty when all went well, else what went wrong.
std::string PackAndExtract(const fs::path& work, const fs::path& stick) {
    testenv::WriteFile(work / "src" / "noise.bin", testenv::RandomBytes(350000, 16));
    testenv::WriteFile(work / "src" / "text.txt", "some text");
    std::vector<int> codes;
    std::string messages;
    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetDLLDirectory(testenv::BinDir().string());
    zip.OnMessage = [&](TObject*, int code, const std::string& text) {
        if (code != 0) {
            codes.push_back(code);
            messages += text + "\n";
        }
    };
    zip.SetZipFileName((stick / "set.zip").string());
    zip.SetRootDir((work / "src").string());
    zip.SetAddOptions({AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddDiskSpan});
    zip.SetAddCompLevel(0);
    zip.SetMaxVolumeSize(100000);
    zip.SetFSpecArgs({"*"});
    if (zip.AddFiles() != 0)
        return "the pack failed: " + messages;
    if (std::count(codes.begin(), codes.end(), DS_NoVolumeNumbered) != 1)
        return "not one warning about the labels: " + messages;
    for (const char* volume : {"set001.zip", "set002.zip", "set003.zip", "set004.zip"})
        if (!fs::exists(stick / volume))
            return std::string("missing volume ") + volume;
    if (fs::exists(stick / "set.zip"))
        return "a volume kept the archive's own name";

    zip.SetZipFileName((stick / "set.zip").string());
    fs::create_directories(work / "out");
    zip.SetExtrBaseDir((work / "out").string());
    zip.SetFSpecArgs({"*"});
    if (zip.ExtractFiles() != 0)
        return "the extract failed: " + messages;
    if (testenv::ReadFile(work / "out" / "noise.bin") != testenv::ReadFile(work / "src" / "noise.bin") ||
        testenv::ReadFile(work / "out" / "text.txt") != "some text")
        return "the extracted files differ";
    return {};
}

bool LibrariesBuilt() {
    return fs::exists(testenv::BinDir() / "libzipdll.so") && fs::exists(testenv::BinDir() / "libunzdll.so");
}

TEST(SpanOnAStick, ASimulatedStickThatTakesNoLabel) {
    if (!LibrariesBuilt())
        GTEST_SKIP() << "the compression libraries are not built";
    testenv::TempDir work;
    platform::SimulatedDrive drive((work / "stick").string());
    platform::SetSimulatedDriveFolder(drive.Folder());
    struct Restore {
        ~Restore() { platform::SetSimulatedDriveFolder(""); }
    } restore;
    ASSERT_TRUE(drive.AddDisk("stick", 4 << 20, "MYSTICK", true, false));
    ASSERT_TRUE(drive.Insert("stick"));
    EXPECT_EQ(PackAndExtract(work.Path(), drive.Folder()), "");
    EXPECT_EQ(drive.ReadLabel().Label, "MYSTICK");
}

// The child's work, with a private tmpfs over /media: a folder of the test mounted at kMountPoint. 0 when
// the set was packed and read back, 1 (with the reason on standard error) when not, kCannotMount when
// mounting is not possible.
int PackOntoAMountedStick(const fs::path& work) {
    if (mkdir(kMountPoint.c_str(), 0755) != 0 ||
        mount((work / "stick").c_str(), kMountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return testenv::kCannotMount;
    if (platform::GetDriveType(kMountPoint) != platform::DriveType::Removable)
        return testenv::kCannotMount;
    const std::string failure = PackAndExtract(work, kMountPoint);
    umount2(kMountPoint.c_str(), MNT_DETACH);
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
}

TEST(SpanOnAStick, AMountedStickThatTakesNoLabel) {
    if (!LibrariesBuilt())
        GTEST_SKIP() << "the compression libraries are not built";
    if (geteuid() != 0 || !fs::is_directory("/media"))
        GTEST_SKIP() << "mounting needs root and a /media folder";
    testenv::TempDir work;
    fs::create_directories(work / "stick");
    const int code =
        testenv::InPrivateTmpfs("/media", 16, [&] { return PackOntoAMountedStick(work.Path()); });
    if (code == testenv::kCannotMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

} // namespace
