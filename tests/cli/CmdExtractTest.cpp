// tobolar-cli extract, run as a program: stored folders, the destination, overwriting, selected
// entries, passwords, damaged entries and missing archives.
#include "CliRunner.h"
#include "PrivateMounts.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clitest::RunCli;
using clitest::TreeOf;

namespace {

class CliExtract : public ::testing::Test {
protected:
    CliExtract() {
        testenv::WriteFile(tmp / "src/a.txt", "alpha");
        testenv::WriteFile(tmp / "src/sub/b.txt", "beta");
        testenv::WriteFile(tmp / "pw", "secret\n");
        testenv::WriteFile(tmp / "bad", "wrong\n");
        Run({"pack", "-r", "plain.zip", "src"});
        Run({"pack", "-r", "-e", "--password-file", "pw", "enc.zip", "src"});
    }
    clitest::RunResult Run(const std::vector<std::string>& args) {
        clitest::RunOptions options;
        options.cwd = tmp.Path();
        return RunCli(args, options);
    }
    testenv::TempDir tmp;
};

TEST_F(CliExtract, KeepsTheStoredFoldersAndCreatesTheDestination) {
    const clitest::RunResult r = Run({"extract", "-d", "out/new", "plain.zip"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TreeOf(tmp / "out/new"),
              (std::vector<std::string>{"src/", "src/a.txt", "src/sub/", "src/sub/b.txt"}));
    EXPECT_EQ(testenv::ReadFile(tmp / "out/new/src/sub/b.txt"), "beta");
}

TEST_F(CliExtract, TheDefaultDestinationIsTheCurrentFolder) {
    fs::create_directory(tmp / "here");
    clitest::RunOptions options;
    options.cwd = tmp / "here";
    const clitest::RunResult r = RunCli({"extract", (tmp / "plain.zip").string()}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "here/src/a.txt"), "alpha");
}

TEST_F(CliExtract, OverwritesOnlyWithO) {
    ASSERT_EQ(Run({"extract", "-d", "out", "plain.zip"}).exitCode, 0);
    testenv::WriteFile(tmp / "out/src/a.txt", "changed");
    const clitest::RunResult kept = Run({"extract", "-d", "out", "plain.zip"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/a.txt"), "changed");

    const clitest::RunResult replaced = Run({"extract", "-o", "-d", "out", "plain.zip"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/a.txt"), "alpha");
}

TEST_F(CliExtract, OnlyTheNamedEntries) {
    const clitest::RunResult r = Run({"extract", "-d", "out", "plain.zip", "src/sub/*"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "out/src/a.txt"));
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/sub/b.txt"), "beta");
}

TEST_F(CliExtract, Passwords) {
    const clitest::RunResult right = Run({"extract", "--password-file", "pw", "-d", "good", "enc.zip"});
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "good/src/a.txt"), "alpha");

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"extract", "--password-file", "bad", "-d", "wrong", "enc.zip"},
             {"extract", "-d", "wrong", "enc.zip"}}) {
        const clitest::RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Skipped src/a.txt"), std::string::npos) << r.err;
        for (const std::string& name : TreeOf(tmp / "wrong"))
            EXPECT_EQ(name.back(), '/') << "no file is left behind: " << name;
    }
}

TEST_F(CliExtract, ADamagedEntryIsReportedAndTheOthersExtracted) {
    testzip::ZipBuilder builder;
    builder.Add("one.txt", "first file").Add("two.txt", "second file").Add("three.txt", "third file");
    std::string bytes = builder.Build();
    bytes[bytes.find("second file")] = 'S';
    testenv::WriteFile(tmp / "damaged.zip", bytes);

    const clitest::RunResult r = Run({"extract", "-d", "out", "damaged.zip"});
    EXPECT_EQ(r.exitCode, 1);
    // The cause comes with the skip.
    EXPECT_NE(r.err.find("two.txt: CRC error"), std::string::npos) << r.err;
    EXPECT_EQ(TreeOf(tmp / "out"), (std::vector<std::string>{"one.txt", "three.txt"}));
}

// A name too long for the message, or one that a NUL would cut short, still comes with its cause.
TEST_F(CliExtract, TheCauseOfASkipIsShownWhateverTheName) {
    const std::string longName(5000, 'n');
    const std::string nulName("nul\0hidden.txt", 14);
    testzip::ZipBuilder builder;
    builder.Add(longName, "long").Add(nulName, "cut").Add("ok.txt", "fine");
    testenv::WriteFile(tmp / "names.zip", builder.Build());

    const clitest::RunResult r = Run({"extract", "-d", "out", "names.zip"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string(100, 'n') + "...: the name is too long for a path"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nul?hidden.txt: the name holds a NUL byte"), std::string::npos) << r.err;
    EXPECT_EQ(TreeOf(tmp / "out"), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(CliExtract, OnAFullDiskTheFilesThatFitAreWrittenOneAfterTheOther) {
    // Two files of 100 MiB (of zeros: a small archive) for 160 MiB of room: decoded side by side,
    // both would fail half written.
    constexpr uintmax_t kFileSize = 100u << 20;
    for (const char* name : {"first.bin", "second.bin"}) {
        testenv::WriteFile(tmp / name, "");
        fs::resize_file(tmp / name, kFileSize);
    }
    ASSERT_EQ(Run({"pack", "large.zip", "first.bin", "second.bin"}).exitCode, 0);
    fs::create_directories(tmp / "small");
    const int code = testenv::InPrivateTmpfs(tmp / "small", 160, [&] {
        const clitest::RunResult r = Run({"extract", "-d", "small", "large.zip"});
        const std::vector<std::string> written = TreeOf(tmp / "small");
        testenv::WriteFile(tmp / "report", std::to_string(r.exitCode) + "\n" + r.err);
        const bool oneWhole = written.size() == 1 && fs::file_size(tmp / "small" / written[0]) == kFileSize;
        return r.exitCode == 1 && oneWhole && r.err.find("No space left on device") != std::string::npos ? 0
                                                                                                         : 1;
    });
    if (code == testenv::kCannotMount)
        GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_EQ(code, 0) << testenv::ReadFile(tmp / "report");
}

TEST_F(CliExtract, MissingArchiveAndUsage) {
    const clitest::RunResult missing = Run({"extract", "-d", "out", "none.zip"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err, "");
    EXPECT_EQ(Run({"extract"}).exitCode, 2);
    EXPECT_EQ(Run({"extract", "-d"}).exitCode, 2);
    EXPECT_EQ(Run({"extract", "-q", "plain.zip"}).exitCode, 2);
}

} // namespace
