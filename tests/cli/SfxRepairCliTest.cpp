// tobolar-cli sfx, unsfx and repair, run as programs.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testenv::ReadFile;
using testenv::TempDir;
using testenv::WriteFile;

using clitest::RunCli;

namespace {

// Forks, sends the child's stdout and stderr to /dev/null and runs Info-ZIP's "unzip -tqq" on the
// archive. It returns unzip's exit status, 127 if unzip could not be started, or -1 if the child
// did not exit normally (for example, killed by a signal).
int UnzipTest(const fs::path& archive) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("unzip", "unzip", "-tqq", archive.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit ends the child without running the test process's
        // exit handlers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CliRepair, WritesTheRebuiltArchiveBesideTheDamagedOne) {
    TempDir tmp;
    testzip::ZipBuilder zip;
    zip.Add("one.txt", "1").Add("two.txt", std::string(500, '2')).Add("three.txt", std::string(500, '3'));
    const std::string whole = zip.Build();
    // The first "three.txt" is the third entry's local header name. Cutting 100 bytes past it
    // leaves that entry's 500 data bytes incomplete and drops the central directory, so only
    // one.txt and two.txt can be recovered.
    WriteFile(tmp / "broken.zip", whole.substr(0, whole.find("three.txt") + 100));

    clitest::RunResult run = RunCli({"repair", (tmp / "broken.zip").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ok\tone.txt\n"), std::string::npos);
    EXPECT_NE(run.out.find("ok\ttwo.txt\n"), std::string::npos);
    EXPECT_NE(run.out.find("rejected\tthree.txt\n"), std::string::npos);
    // The rebuilt archive is written beside the input as its stem plus "_rec.zip".
    EXPECT_EQ(UnzipTest(tmp / "broken_rec.zip"), 0);
}

TEST(CliRepair, NothingRecoverableWritesNothing) {
    TempDir tmp;
    // A run of 'P' bytes holds no "PK" signature, so repair finds no entry and must exit with 1.
    WriteFile(tmp / "noise.zip", std::string(5000, 'P'));
    clitest::RunResult run = RunCli({"repair", (tmp / "noise.zip").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(tmp / "noise_rec.zip"));
    // Only noise.zip remains: repair leaves no partial or temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1);
}

TEST(CliSfx, ProgramAndBackGiveTheSameArchiveAndSettings) {
    TempDir tmp;
    const std::string archive =
        testzip::ZipBuilder().Add("a.txt", "a").Add("b/c.txt", "c").Comment("k").Build();
    WriteFile(tmp / "app.zip", archive);
    clitest::RunResult made = RunCli({"sfx", "--caption", "Tytuł", "--dir", "cel", "--command", "./run.sh",
                                      "--autorun", "--overwrite", "never", (tmp / "app.zip").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(fs::exists(tmp / "app.exe"));
    // Moves the source out of the way, so the app.zip checked below can only have come from unsfx.
    fs::rename(tmp / "app.zip", tmp / "original.zip");

    clitest::RunResult back = RunCli({"unsfx", (tmp / "app.exe").string()});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ReadFile(tmp / "app.zip"), archive);
    EXPECT_NE(back.out.find("caption\tTytuł\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("folder\tcel\n"), std::string::npos);
    EXPECT_NE(back.out.find("command\t./run.sh\n"), std::string::npos);
    EXPECT_NE(back.out.find("autorun\tyes\n"), std::string::npos);
    EXPECT_NE(back.out.find("overwrite\tnever\n"), std::string::npos);
}

TEST(CliSfx, WrongUsage) {
    // Exit code 2 marks a usage error: a missing operand or an unknown --overwrite value.
    EXPECT_EQ(RunCli({"sfx"}).exitCode, 2);
    EXPECT_EQ(RunCli({"sfx", "--overwrite", "sometimes", "a.zip"}).exitCode, 2);
    EXPECT_EQ(RunCli({"unsfx"}).exitCode, 2);
    EXPECT_EQ(RunCli({"repair"}).exitCode, 2);
}
