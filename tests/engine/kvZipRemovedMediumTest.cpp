// A removable medium taken out while the engine waits for the next disk of a set, with real mounts:
// the test forks a child that, in a mount namespace of its own, puts a private tmpfs over /media (so
// nothing outside the namespace changes) and bind-mounts folders of the test as the sticks that come
// and go at /media/STICK. It needs the rights to mount (root) and is skipped without them.
#include "Drives.h"
#include "kvZipMstr.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kSkipped = 77;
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

// The child's work: 0 when every volume went to a stick the user put in, 1 (with the reason on standard
// error) when not, kSkipped when mounting is not possible here.
int WriteASetWhileTheStickIsTakenOut(const fs::path& work) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/media", "tmpfs", 0, "size=64m") != 0 || mkdir(kMountPoint.c_str(), 0755) != 0 ||
        !Insert(work / "stick1"))
        return kSkipped;
    // A test folder on a RAM disk would make the stick a fixed drive.
    if (platform::GetDriveType(kMountPoint) != platform::DriveType::Removable)
        return kSkipped;

    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    testenv::WriteFile(work / "src/noise.bin", noise);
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
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(WriteASetWhileTheStickIsTakenOut(work.Path()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
