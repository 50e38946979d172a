// A removable medium taken out while the engine waits for the next disk of a set, with real mounts:
// the test forks a child that, in a mount namespace of its own, puts a private tmpfs over /media (so
// nothing outside the namespace changes) and bind-mounts folders of the test as the sticks that come
// and go at /media/STICK. It needs the rights to mount (root) and is skipped without them.
#include "Drives.h"
#include "PrivateMounts.h"
#include "kvZipMstr.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kMountPoint = "/media/STICK";

bool Insert(const fs::path& stick) {
    fs::create_directories(stick);
    return mount(stick.c_str(), kMountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

void TakeOut() {
    umount2(kMountPoint.c_str(), MNT_DETACH);
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// The child's work, with a private tmpfs over /media: 0 when every volume went to a stick the user put
// in, 1 (with the reason on standard error) when not, kCannotMount when mounting is not possible here.
int WriteASetWhileTheStickIsTakenOut(const fs::path& work) {
    if (mkdir(kMountPoint.c_str(), 0755) != 0 || !Insert(work / "stick1"))
        return testenv::kCannotMount;
    // A test folder on a RAM disk would make the stick a fixed drive.
    if (platform::GetDriveType(kMountPoint) != platform::DriveType::Removable)
        return testenv::kCannotMount;

    testenv::WriteFile(work / "src/noise.bin", testenv::RandomBytes(300000, 7));
    testenv::WriteFile(work / "src/text.txt", "some text");

    TkvZipMaster zip;
    zip.SetDLLDirectory(testenv::BinDir().string());
    zip.SetZipFileName((kMountPoint / "set.zip").string());
    zip.SetRootDir((work / "src").string());
    zip.SetAddOptions({AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddDiskSpan});
    zip.SetSpanOptions({SpanOptsEnum::spNoVolumeName});
    zip.SetMaxVolumeSize(100000);
    zip.SetFSpecArgs({"*"});
    int prompts = 0;
    int sticks = 1;
    zip.OnGetNextDisk = [&](TObject*, int, int, const std::string&, bool& abort) {
        TakeOut();
        // The first time the user takes the stick out and answers OK without putting another in.
        if (++prompts > 1)
            abort = prompts > 20 || !Insert(work / ("stick" + std::to_string(++sticks)));
    };
    std::string messages;
    zip.OnMessage = [&](TObject*, int code, const std::string& text) {
        if (code != 0)
            messages += text + "\n";
    };
    const int result = zip.AddFiles();
    TakeOut();

    if (!fs::is_empty(kMountPoint))
        return Fail("a volume went to the bare mount point: " +
                    (*fs::directory_iterator(kMountPoint)).path().string());
    if (result != 0)
        return Fail("the add failed: " + messages);
    if (prompts < 3)
        return Fail("the prompt was not repeated after the stick was taken out");
    for (int i = 1; i <= 4; ++i) {
        const fs::path volume = work / ("stick" + std::to_string(i)) / ("set00" + std::to_string(i) + ".zip");
        if (!fs::exists(volume))
            return Fail("missing " + volume.string());
    }
    return 0;
}

TEST(RemovedMedium, VolumesGoOnlyToTheMediumPutIn) {
    if (geteuid() != 0 || !fs::is_directory("/media"))
        GTEST_SKIP() << "mounting needs root and a /media folder";
    testenv::TempDir work;
    const int code =
        testenv::InPrivateTmpfs("/media", 64, [&] { return WriteASetWhileTheStickIsTakenOut(work.Path()); });
    if (code == testenv::kCannotMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

} // namespace
