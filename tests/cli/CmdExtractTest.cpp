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

// Each test gets its own temporary folder holding a small tree under src and three archives of it:
// plain, traditionally encrypted, and AES. Both encrypted ones use the password from pw.
class CliExtract : public ::testing::Test {
protected:
    CliExtract() {
        testenv::WriteFile(tmp / "src/a.txt", "alpha");
        testenv::WriteFile(tmp / "src/sub/b.txt", "beta");
        testenv::WriteFile(tmp / "pw", "secret\n");
        testenv::WriteFile(tmp / "bad", "wrong\n");
        // Packed with -r, so src's subfolder and its file go in too, with the folders stored as
        // entries of their own.
        Run({"pack", "-r", "plain.zip", "src"});
        Run({"pack", "-r", "-e", "--password-file", "pw", "enc.zip", "src"});
        Run({"pack", "-r", "--aes", "--password-file", "pw", "aes.zip", "src"});
    }
    // Runs in the test's folder, so relative names in args resolve under tmp. Standard input is
    // /dev/null, so no question can ever be answered.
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
    // TreeOf lists folders with a trailing "/", so this also checks that the stored folder entries
    // src/ and src/sub/ are recreated.
    EXPECT_EQ(TreeOf(tmp / "out/new"),
              (std::vector<std::string>{"src/", "src/a.txt", "src/sub/", "src/sub/b.txt"}));
    EXPECT_EQ(testenv::ReadFile(tmp / "out/new/src/sub/b.txt"), "beta");
}

TEST_F(CliExtract, TheDefaultDestinationIsTheCurrentFolder) {
    fs::create_directory(tmp / "here");
    clitest::RunOptions options;
    options.cwd = tmp / "here";
    // The archive is given by its absolute path because the run's current folder is here, not tmp.
    const clitest::RunResult r = RunCli({"extract", (tmp / "plain.zip").string()}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "here/src/a.txt"), "alpha");
}

// Each way with existing files: kept byte for byte (the default, never, and ask without a terminal),
// replaced (-o, all), or kept beside the extracted ones (rename).
TEST_F(CliExtract, OverwriteModes) {
    // The options are inserted after "extract". replaced means both files end up with the
    // archive's contents; renamed means the extracted copies appear as "a (2).txt" and "b (2).txt"
    // beside the kept files.
    const struct {
        std::vector<std::string> options;
        bool replaced;
        bool renamed;
    } cases[] = {
        {{}, false, false},    {{"--overwrite=never"}, false, false}, {{"--overwrite=ask"}, false, false},
        {{"-o"}, true, false}, {{"--overwrite=all"}, true, false},    {{"--overwrite=rename"}, false, true},
    };
    const std::string existingA = std::string("zmieniony\0plik\xff", 18);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Every case starts from the same changed files, so one mode's result cannot carry over
        // into the next.
        fs::remove_all(tmp / "out");
        testenv::WriteFile(tmp / "out/src/a.txt", existingA);
        testenv::WriteFile(tmp / "out/src/sub/b.txt", "old beta");
        std::vector<std::string> args = {"extract"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-d", "out", "plain.zip"});
        const clitest::RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(testenv::ReadFile(tmp / "out/src/a.txt"), c.replaced ? "alpha" : existingA);
        EXPECT_EQ(testenv::ReadFile(tmp / "out/src/sub/b.txt"), c.replaced ? "beta" : "old beta");
        EXPECT_EQ(fs::exists(tmp / "out/src/a (2).txt"), c.renamed);
        if (c.renamed) {
            EXPECT_EQ(testenv::ReadFile(tmp / "out/src/a (2).txt"), "alpha");
            EXPECT_EQ(testenv::ReadFile(tmp / "out/src/sub/b (2).txt"), "beta");
        }
    }
    // An unknown overwrite mode is a usage error, exit code 2, like the usage runs at the end of
    // this file.
    EXPECT_EQ(Run({"extract", "--overwrite=sometimes", "plain.zip"}).exitCode, 2);
}

TEST_F(CliExtract, OnlyTheNamedEntries) {
    // The pattern reaches the program as a single argument that no shell expands, so the program
    // itself matches it against the entry names.
    const clitest::RunResult r = Run({"extract", "-d", "out", "plain.zip", "src/sub/*"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "out/src/a.txt"));
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/sub/b.txt"), "beta");
}

// The traditional encryption and WinZip AES-256 alike: the right password gives the files back, a
// wrong or missing one says so per entry and leaves no file behind.
TEST_F(CliExtract, Passwords) {
    for (const std::string archive : {"enc.zip", "aes.zip"}) {
        SCOPED_TRACE(archive);
        const std::string good = "good-" + archive;
        const clitest::RunResult right = Run({"extract", "--password-file", "pw", "-d", good, archive});
        EXPECT_EQ(right.exitCode, 0) << right.err;
        EXPECT_EQ(testenv::ReadFile(tmp / good / "src/a.txt"), "alpha");
        EXPECT_EQ(testenv::ReadFile(tmp / good / "src/sub/b.txt"), "beta");

        const std::string wrong = "wrong-" + archive;
        // Two ways to fail: a password file whose first line is wrong, and no password at all.
        // With no password, standard input from /dev/null means nothing can be typed.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"extract", "--password-file", "bad", "-d", wrong, archive},
                 {"extract", "-d", wrong, archive}}) {
            const clitest::RunResult r = Run(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find("Skipped src/a.txt"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("password"), std::string::npos) << r.err;
            // Folders may be created along the way, but no file may remain: every name left must
            // end in "/".
            for (const std::string& name : TreeOf(tmp / wrong))
                EXPECT_EQ(name.back(), '/') << "no file is left behind: " << name;
        }
    }
}

TEST_F(CliExtract, ADamagedEntryIsReportedAndTheOthersExtracted) {
    testzip::ZipBuilder builder;
    builder.Add("one.txt", "first file").Add("two.txt", "second file").Add("three.txt", "third file");
    std::string bytes = builder.Build();
    // One byte of two.txt's stored data is changed, so only that entry fails its check and the
    // other two are extracted.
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
    // The message shows the long name cut to its first 100 characters followed by "...".
    EXPECT_NE(r.err.find(std::string(100, 'n') + "...: the name is too long for a path"), std::string::npos)
        << r.err;
    // The NUL in the name is shown as "?" in the message.
    EXPECT_NE(r.err.find("nul?hidden.txt: the name holds a NUL byte"), std::string::npos) << r.err;
    EXPECT_EQ(TreeOf(tmp / "out"), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(CliExtract, OnAFullDiskTheFilesThatFitAreWrittenOneAfterTheOther) {
    // Two files of 100 MiB (of zeros: a small archive) for 160 MiB of room: decoded side by side,
    // both would fail half written.
    constexpr uintmax_t kFileSize = 100u << 20;
    // resize_file grows each empty file to 100 MiB (104857600 bytes) of zeros, which compress to a
    // small archive.
    for (const char* name : {"first.bin", "second.bin"}) {
        testenv::WriteFile(tmp / name, "");
        fs::resize_file(tmp / name, kFileSize);
    }
    ASSERT_EQ(Run({"pack", "large.zip", "first.bin", "second.bin"}).exitCode, 0);
    fs::create_directories(tmp / "small");
    // Runs the lambda with a 160 MiB file system mounted on small. The lambda returns 0 or 1, and
    // leaves the exit code and error output in report, outside the mount, for the failure message.
    const int code = testenv::InPrivateTmpfs(tmp / "small", 160, [&] {
        const clitest::RunResult r = Run({"extract", "-d", "small", "large.zip"});
        const std::vector<std::string> written = TreeOf(tmp / "small");
        testenv::WriteFile(tmp / "report", std::to_string(r.exitCode) + "\n" + r.err);
        // Exactly one file must be in small, and at its full 100 MiB: the first file fits, while
        // the second runs out of room and is not left behind.
        const bool oneWhole = written.size() == 1 && fs::file_size(tmp / "small" / written[0]) == kFileSize;
        return r.exitCode == 1 && oneWhole && r.err.find("disk full") != std::string::npos ? 0 : 1;
    });
    if (code == testenv::kCannotMount)
        GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_EQ(code, 0) << testenv::ReadFile(tmp / "report");
}

TEST_F(CliExtract, MissingArchiveAndUsage) {
    // A missing archive is a failure of the work: exit 1 with some message. The three runs after
    // it are usage errors, exit 2: no archive, -d with no folder, and an option that extract does
    // not know.
    const clitest::RunResult missing = Run({"extract", "-d", "out", "none.zip"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err, "");
    EXPECT_EQ(Run({"extract"}).exitCode, 2);
    EXPECT_EQ(Run({"extract", "-d"}).exitCode, 2);
    EXPECT_EQ(Run({"extract", "-q", "plain.zip"}).exitCode, 2);
}

} // namespace
