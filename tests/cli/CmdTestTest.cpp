// tobolar-cli test, run as a program: sound, damaged, encrypted and foreign archives.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

// Each test gets a fresh temporary directory, and every command runs with it as the working
// directory, so relative archive names resolve inside it.
class CliTest : public ::testing::Test {
protected:
    clitest::RunResult Run(const std::vector<std::string>& args) {
        clitest::RunOptions options;
        options.cwd = tmp.Path();
        return RunCli(args, options);
    }
    testenv::TempDir tmp;
};

TEST_F(CliTest, SoundAndDamagedArchives) {
    testzip::ZipBuilder builder;
    builder.Add("one.txt", "first file").Add("two.txt", "second file");
    std::string bytes = builder.Build();
    testenv::WriteFile(tmp / "good.zip", bytes);
    // The builder leaves "second file" readable in the bytes, so changing one letter corrupts only
    // two.txt's data while one.txt stays sound; the damaged run must name two.txt.
    bytes[bytes.find("second file")] = 'S';
    testenv::WriteFile(tmp / "damaged.zip", bytes);

    const clitest::RunResult good = Run({"test", "good.zip"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(good.out, "good.zip: OK, 2 files tested\n");
    const clitest::RunResult damaged = Run({"test", "damaged.zip"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("two.txt"), std::string::npos) << damaged.err;
    // Testing reads and checks entries without extracting, so one.txt must not appear beside the
    // archive.
    EXPECT_FALSE(fs::exists(tmp / "one.txt")) << "a test writes nothing";
}

TEST_F(CliTest, EncryptedArchiveNeedsItsPassword) {
    testenv::WriteFile(tmp / "a.txt", "alpha");
    testenv::WriteFile(tmp / "pw", "secret");
    // ASSERT, because the two checks below depend on enc.zip having been written.
    ASSERT_EQ(Run({"pack", "-e", "--password-file", "pw", "enc.zip", "a.txt"}).exitCode, 0);
    EXPECT_EQ(Run({"test", "--password-file", "pw", "enc.zip"}).exitCode, 0);
    // Without the password file the encrypted entry cannot be checked, so the run fails with exit
    // code 1.
    EXPECT_EQ(Run({"test", "enc.zip"}).exitCode, 1);
}

TEST_F(CliTest, ArchiveMadeByInfoZip) {
    // command -v exits nonzero when zip is not on the PATH.
    if (std::system("command -v zip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    // Ten thousand repeated bytes are highly compressible, so the peer archive holds a compressed
    // entry next to a tiny one.
    testenv::WriteFile(tmp / "d/a.txt", std::string(10000, 'a'));
    testenv::WriteFile(tmp / "d/b.txt", "b");
    // The path is single-quoted for the shell, and zip runs recursively and quietly inside the
    // temporary directory.
    ASSERT_EQ(std::system(("cd '" + tmp.Path().string() + "' && zip -qr peer.zip d").c_str()), 0);
    const clitest::RunResult r = Run({"test", "peer.zip"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliTest, AStructureWarningIsShownButAllSoundEntriesPass) {
    const std::string archive = (testenv::FixturesDir() / "zip-peers/test_read_format_zip_sfx").string();
    const clitest::RunResult r = Run({"test", archive});
    EXPECT_EQ(r.exitCode, 0);
    // The structure warning goes to stderr only, and the exit code stays 0.
    EXPECT_EQ(r.err, archive + ": Warning - error in zip structure!\n");
    EXPECT_EQ(r.out, archive + ": OK, 2 files tested\n");
}

TEST_F(CliTest, AnUnreadableArchiveIsReportedOnce) {
    testenv::WriteFile(tmp / "not.zip", "this is no archive at all, just some text long enough to search");
    const clitest::RunResult r = Run({"test", "not.zip"});
    EXPECT_EQ(r.exitCode, 1);
    // Exactly one line, not one message per failed step.
    EXPECT_EQ(r.err, "not.zip: This file is not a valid Zip archive\n");
}

TEST_F(CliTest, Usage) {
    // Wrong argument counts exit with 2, while an archive that is missing is a runtime failure and
    // exits with 1.
    EXPECT_EQ(Run({"test"}).exitCode, 2);
    EXPECT_EQ(Run({"test", "a.zip", "b.zip"}).exitCode, 2);
    EXPECT_EQ(Run({"test", "missing.zip"}).exitCode, 1);
}

} // namespace
