// A multi-volume set packed onto a memory stick and read back through the component, unattended (any
// disk prompt would fail the run): the stick takes no volume label, as most media a user cannot label,
// so the volumes carry their numbers in their names, the set fills the one stick and is read back
// without asking for a disk. The stick is the simulated drive with a disk that refuses labels, and,
// when the test may mount (root), a folder or a FAT image (through the FUSE driver fusefat) mounted
// under /media in a mount namespace of the test's own, which the drive layer takes for removable media
// as it takes a real stick. On the FAT image, which has no Unix modes, one whole archive is packed and
// read back as well.
#include "Drives.h"
#include "PrivateMounts.h"
#include "SimulatedDrive.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "testenv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kMountPoint = "/media/TOBOLAR16";

// An unattended component that keeps the codes and texts of its messages.
void Prepare(TkvZipMaster& zip, std::vector<int>& codes, std::string& messages) {
    zip.SetUnattended(true);
    zip.SetDLLDirectory(testenv::BinDir().string());
    zip.OnMessage = [&](TObject*, int code, const std::string& text) {
        if (code != 0) {
            codes.push_back(code);
            messages += text + "\n";
        }
    };
}

// Extracts `archive` to `out` and compares the files with `work`/src. Empty when all went well.
std::string ExtractAndCompare(TkvZipMaster& zip, const fs::path& archive, const fs::path& work,
                              const fs::path& out, const std::string& messages) {
    zip.SetZipFileName(archive.string());
    fs::create_directories(out);
    zip.SetExtrBaseDir(out.string());
    zip.SetFSpecArgs({"*"});
    // An unattended extract without a password warns first that nobody could answer a password
    // question; when nothing goes wrong after it, that warning is the last message.
    const int result = zip.ExtractFiles();
    if (result != 0 && result != EX_UnAttPassword)
        return "the extract failed: " + messages;
    if (testenv::ReadFile(out / "noise.bin") != testenv::ReadFile(work / "src" / "noise.bin") ||
        testenv::ReadFile(out / "text.txt") != "some text")
        return "the extracted files differ";
    return {};
}

// Packs `work`/src as a set of 100,000-byte volumes to `stick`/set.zip, checks the volumes and
// extracts the set to `work`/out. Empty when all went well, else what went wrong.
std::string PackAndExtract(const fs::path& work, const fs::path& stick) {
    testenv::WriteFile(work / "src" / "noise.bin", testenv::RandomBytes(350000, 16));
    testenv::WriteFile(work / "src" / "text.txt", "some text");
    std::vector<int> codes;
    std::string messages;
    TkvZipMaster zip;
    Prepare(zip, codes, messages);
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
    return ExtractAndCompare(zip, stick / "set.zip", work, work / "out", messages);
}

// Packs the files PackAndExtract made into one archive, `stick`/one.zip, and extracts it to
// `work`/out-one. A whole archive is written under a temporary name first and given its mode before it
// is named, which a medium without Unix modes refuses.
std::string PackOneArchiveAndExtract(const fs::path& work, const fs::path& stick) {
    std::vector<int> codes;
    std::string messages;
    TkvZipMaster zip;
    Prepare(zip, codes, messages);
    zip.SetZipFileName((stick / "one.zip").string());
    zip.SetRootDir((work / "src").string());
    zip.SetAddOptions({AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs});
    zip.SetFSpecArgs({"*"});
    if (zip.AddFiles() != 0)
        return "the pack of one archive failed: " + messages;
    return ExtractAndCompare(zip, stick / "one.zip", work, work / "out-one", messages);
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

constexpr long kFuseMagic = 0x65735546;

// Starts fusefat in the foreground on `image` at kMountPoint; its pid once the file system is mounted,
// -1 when it cannot be.
pid_t MountFatImage(const fs::path& image) {
    const pid_t daemon = fork();
    if (daemon == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execlp("fusefat", "fusefat", "-f", "-o", "rw+", image.c_str(), kMountPoint.c_str(), nullptr);
        _exit(127);
    }
    for (int tries = 0; daemon > 0 && tries < 100; ++tries) {
        struct statfs facts {};
        if (statfs(kMountPoint.c_str(), &facts) == 0 && facts.f_type == kFuseMagic)
            return daemon;
        if (waitpid(daemon, nullptr, WNOHANG) == daemon)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The child's work, with a private tmpfs over /media: `work`/stick.img, a FAT file system labelled
// MOJPENDRIVE, mounted at kMountPoint by fusefat. The mount has no block device, so the label cannot be
// written, as on a stick without a labelling tool. 0 when the set and then one whole archive were
// packed and read back, 1 (with
// the reason on standard error) when not, kCannotMount when mounting is not possible.
int PackOntoAFatImage(const fs::path& work) {
    if (mkdir(kMountPoint.c_str(), 0755) != 0)
        return testenv::kCannotMount;
    const pid_t daemon = MountFatImage(work / "stick.img");
    if (daemon < 0)
        return testenv::kCannotMount;
    std::string failure = platform::GetDriveType(kMountPoint) == platform::DriveType::Removable
                              ? PackAndExtract(work, kMountPoint)
                              : "the FAT image is not taken for removable media";
    if (failure.empty())
        failure = PackOneArchiveAndExtract(work, kMountPoint);
    // Unmounting ends the driver once it has written everything to the image.
    if (umount2(kMountPoint.c_str(), 0) != 0) {
        umount2(kMountPoint.c_str(), MNT_DETACH);
        kill(daemon, SIGTERM);
    }
    waitpid(daemon, nullptr, 0);
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
}

std::string LabelOfFatImage(const fs::path& image) {
    std::string label;
    if (FILE* out = popen(("fatlabel '" + image.string() + "'").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, out))
            label = line;
        pclose(out);
    }
    while (!label.empty() && (label.back() == '\n' || label.back() == ' '))
        label.pop_back();
    return label;
}

TEST(SpanOnAStick, AFatImageThatTakesNoLabel) {
    if (!LibrariesBuilt())
        GTEST_SKIP() << "the compression libraries are not built";
    if (geteuid() != 0 || !fs::is_directory("/media") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "mounting needs root, a /media folder and FUSE";
    testenv::TempDir work;
    const fs::path image = work / "stick.img";
    if (std::system(("mkfs.vfat -C -n MOJPENDRIVE '" + image.string() + "' 4096 >/dev/null 2>&1").c_str()) !=
        0)
        GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
    const int code = testenv::InPrivateTmpfs("/media", 16, [&] { return PackOntoAFatImage(work.Path()); });
    if (code == testenv::kCannotMount)
        GTEST_SKIP() << "no mount namespace or no fusefat here";
    EXPECT_EQ(code, 0);
    // The medium is still a sound FAT file system with its own label.
    EXPECT_EQ(std::system(("fsck.vfat -n '" + image.string() + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(LabelOfFatImage(image), "MOJPENDRIVE");
}

} // namespace
