// split, join and pack --volume-size through the built tobolar-cli: the volumes on disk, the
// joined archive, the usage errors, and volumes that exist already being left alone.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

std::string StoredArchive() {
    testzip::ZipBuilder builder;
    builder.Add("one.bin", RandomBytes(150000, 1)).Add("two.bin", RandomBytes(120000, 2)).Comment("c");
    return builder.Build();
}

TEST(CmdSpanTest, SplitAndJoinRoundTripWithBothNamings) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> volumes;
    };
    const Case cases[] = {
        {"numbered", {"--volume-size", "100k"}, {"set001.zip", "set002.zip", "set003.zip"}},
        {"compatible", {"--volume-size", "102400", "--compat-names"}, {"set.z01", "set.z02", "set.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::TempDir dir;
        testenv::WriteFile(dir / "in.zip", StoredArchive());
        std::vector<std::string> args{"split"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / "in.zip").string());
        args.push_back((dir / "set.zip").string());
        const clitest::RunResult split = RunCli(args);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        for (const std::string& volume : c.volumes) {
            ASSERT_TRUE(fs::exists(dir / volume)) << volume;
            EXPECT_LE(fs::file_size(dir / volume), 102400u);
        }
        const clitest::RunResult join =
            RunCli({"join", (dir / "set.zip").string(), (dir / "out.zip").string()});
        ASSERT_EQ(join.exitCode, 0) << join.err;
        EXPECT_TRUE(testenv::ReadFile(dir / "out.zip") == testenv::ReadFile(dir / "in.zip"));

        // A second split onto the same names stops instead of overwriting them.
        const std::string first = testenv::ReadFile(dir / c.volumes[0]);
        testenv::WriteFile(dir / "in.zip", testzip::ZipBuilder().Add("x", "y").Build());
        EXPECT_EQ(RunCli(args).exitCode, 1);
        EXPECT_TRUE(testenv::ReadFile(dir / c.volumes[0]) == first);
    }
}

TEST(CmdSpanTest, WrongUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"split", "a.zip", "b.zip"},
                                                 {"split", "--volume-size", "0", "a.zip", "b.zip"},
                                                 {"split", "--volume-size", "12x", "a.zip", "b.zip"},
                                                 {"join", "a.zip"}}) {
        EXPECT_EQ(RunCli(args).exitCode, 2) << args[1];
    }
}

TEST(CmdSpanTest, JoinOfAMissingSetFails) {
    testenv::TempDir dir;
    const clitest::RunResult join = RunCli({"join", (dir / "none.zip").string(), (dir / "out.zip").string()});
    EXPECT_EQ(join.exitCode, 1);
    EXPECT_FALSE(join.err.empty());
    EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

TEST(CmdSpanTest, PackWithAVolumeSizeWritesASet) {
    if (!fs::exists(testenv::BinDir() / "libzipdll.so"))
        GTEST_SKIP() << "the compressor library is not built";
    testenv::TempDir dir;
    testenv::WriteFile(dir / "big.bin", RandomBytes(300000, 3));
    const clitest::RunResult pack = RunCli(
        {"pack", "-0", "--volume-size", "100k", "--compat-names", "set.zip", "big.bin"}, {dir.Path(), {}});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_TRUE(fs::exists(dir / "set.z01"));
    EXPECT_TRUE(fs::exists(dir / "set.zip"));
    const clitest::RunResult join = RunCli({"join", (dir / "set.zip").string(), (dir / "one.zip").string()});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(RunCli({"test", (dir / "one.zip").string()}).exitCode, 0);
}

} // namespace
