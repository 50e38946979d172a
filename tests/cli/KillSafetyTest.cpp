// tobolar-cli killed while it writes: pack with SIGKILL (an archive it was adding to stays byte for
// byte as it was, a new one does not appear), extract with SIGTERM and repair with SIGINT (no file
// appears in the destination), and in every case no temporary file is left in the folder written to.
// The process is stopped (SIGSTOP) before it is looked at, so whether it was still writing is decided
// on a process that cannot move on; if it finished before it could be caught, the attempt is
// repeated with more data.
#include "CliRunner.h"
#include "testenv.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using clitest::CliArgv;
using clitest::RunCli;
using clitest::TreeOf;

namespace {

constexpr size_t kFileSize = 512 * 1024;
// Bytes the packer must have written before it is killed: the kill then lands in the middle of the
// work, past the first flush of the writer's buffer.
constexpr off_t kWrittenBeforeKill = 2 * 1024 * 1024;
constexpr int kAttempts = 4;

// Bytes that do not compress, different for every seed.
std::string NoisyBytes(size_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t at = 0; at < size; at += sizeof state) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (size_t i = 0; i < sizeof state && at + i < size; ++i)
            bytes[at + i] = static_cast<char>(state >> (8 * i));
    }
    return bytes;
}

// Adds files to `folder` until it holds `count` of them.
void FillFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + ".bin");
        if (!fs::exists(file))
            testenv::WriteFile(file, NoisyBytes(kFileSize, std::hash<std::string>{}(file.string())));
    }
}

pid_t StartCli(const std::vector<std::string>& args, const fs::path& cwd) {
    const CliArgv argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
            chdir(cwd.c_str()) != 0)
            _exit(126);
        execv(argv.Program(), argv.Argv());
        _exit(127);
    }
    return pid;
}

// Whether process `pid` has a file of at least `minSize` bytes open in `folder` that is not what the
// folder holds as `archive`: an archive being written, named or not, and not yet put in place.
bool IsWritingInto(pid_t pid, const fs::path& folder, const fs::path& archive, off_t minSize) {
    struct stat current {};
    const bool archiveExists = stat(archive.c_str(), &current) == 0;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fdFolder.c_str());
    if (!dir)
        return false;
    bool writing = false;
    while (dirent* item = readdir(dir)) {
        const std::string link = fdFolder + "/" + item->d_name;
        std::error_code error;
        // An unnamed file shows as "FOLDER/#INODE (deleted)".
        const fs::path target = fs::read_symlink(link, error);
        struct stat info {};
        if (error || target.parent_path() != folder || stat(link.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        const bool isTheArchive =
            archiveExists && info.st_dev == current.st_dev && info.st_ino == current.st_ino;
        if (!isTheArchive && info.st_size >= minSize)
            writing = true;
    }
    closedir(dir);
    return writing;
}

enum class Outcome { KilledWhileWriting, FinishedFirst };

// Runs tobolar-cli with `args` in `cwd` and ends it with `signal` while it writes into `folder`.
Outcome RunAndKillWhileWriting(const std::vector<std::string>& args, const fs::path& cwd,
                               const fs::path& folder, const fs::path& archive, int signal = SIGKILL) {
    const pid_t pid = StartCli(args, cwd);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return Outcome::FinishedFirst;
        if (IsWritingInto(pid, folder, archive, kWrittenBeforeKill)) {
            kill(pid, SIGSTOP);
            if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
                return Outcome::FinishedFirst;
            // Looked at again where it cannot move on: still writing, or already past the commit and
            // let go on.
            if (IsWritingInto(pid, folder, archive, kWrittenBeforeKill)) {
                kill(pid, signal);
                kill(pid, SIGCONT);
                waitpid(pid, &status, 0);
                return Outcome::KilledWhileWriting;
            }
            kill(pid, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class CliKillSafety : public ::testing::Test {
protected:
    testenv::TempDir tmp;
    const fs::path root = fs::canonical(tmp.Path());
    const fs::path folder = (fs::create_directories(root / "out"), root / "out");
    const fs::path archive = folder / "archive.zip";
};

TEST_F(CliKillSafety, AddingToAnArchiveLeavesItAsItWasAndNoTemporaryFile) {
    FillFolder(root / "first", 40);
    clitest::RunOptions inRoot;
    inRoot.cwd = root;
    ASSERT_EQ(RunCli({"pack", "-6", "-r", "out/archive.zip", "first"}, inRoot).exitCode, 0);
    const std::string original = testenv::ReadFile(archive);
    const std::vector<std::string> before = TreeOf(folder);

    int files = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt, files *= 2) {
        FillFolder(root / "more", files);
        if (RunAndKillWhileWriting({"pack", "-6", "-r", "out/archive.zip", "more"}, root, folder, archive) ==
            Outcome::KilledWhileWriting) {
            EXPECT_TRUE(testenv::ReadFile(archive) == original) << "the archive changed";
            EXPECT_EQ(TreeOf(folder), before);
            return;
        }
        testenv::WriteFile(archive, original);
    }
    FAIL() << "the packer finished every time before it could be caught writing";
}

TEST_F(CliKillSafety, PackingANewArchiveLeavesNoArchiveAndNoTemporaryFile) {
    testenv::WriteFile(folder / "unrelated.txt", "stays");
    const std::vector<std::string> before = TreeOf(folder);

    int files = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt, files *= 2) {
        FillFolder(root / "data", files);
        if (RunAndKillWhileWriting({"pack", "-6", "-r", "out/archive.zip", "data"}, root, folder, archive) ==
            Outcome::KilledWhileWriting) {
            EXPECT_EQ(TreeOf(folder), before);
            EXPECT_EQ(testenv::ReadFile(folder / "unrelated.txt"), "stays");
            return;
        }
        fs::remove(archive);
    }
    FAIL() << "the packer finished every time before it could be caught writing";
}

// One stored entry of `size` bytes that do not compress, in `archive`.
void MakeLargeArchive(const fs::path& root, const fs::path& archive, size_t size) {
    testenv::WriteFile(root / "large.bin", NoisyBytes(size, size));
    clitest::RunOptions inRoot;
    inRoot.cwd = root;
    fs::remove(archive);
    ASSERT_EQ(RunCli({"pack", "-0", archive.string(), "large.bin"}, inRoot).exitCode, 0);
}

TEST_F(CliKillSafety, AnExtractEndedBySigtermLeavesNothingInTheDestination) {
    const fs::path destination = root / "dest";
    fs::create_directories(destination);
    size_t size = 32u << 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt, size *= 2) {
        MakeLargeArchive(root, archive, size);
        if (RunAndKillWhileWriting({"extract", "-d", "dest", "out/archive.zip"}, root, destination, archive,
                                   SIGTERM) == Outcome::KilledWhileWriting) {
            EXPECT_EQ(TreeOf(destination), std::vector<std::string>{});
            return;
        }
        fs::remove_all(destination);
        fs::create_directories(destination);
    }
    FAIL() << "the extract finished every time before it could be caught writing";
}

TEST_F(CliKillSafety, ARepairEndedBySigintLeavesNoFileBesideTheArchive) {
    size_t size = 32u << 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt, size *= 2) {
        MakeLargeArchive(root, archive, size);
        // The end record cut off: the repair has the whole entry to copy.
        fs::resize_file(archive, fs::file_size(archive) - 30);
        const std::vector<std::string> before = TreeOf(folder);
        if (RunAndKillWhileWriting({"repair", "out/archive.zip"}, root, folder, archive, SIGINT) ==
            Outcome::KilledWhileWriting) {
            EXPECT_EQ(TreeOf(folder), before);
            return;
        }
        fs::remove(folder / "archive_rec.zip");
    }
    FAIL() << "the repair finished every time before it could be caught writing";
}

} // namespace
