// split, join and pack --volume-size through the built tobolar-cli: the volumes on disk, the
// joined archive, the usage errors, and volumes that exist already being left alone.
#include "CliRunner.h"
#include "SimulatedDrive.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using clitest::RunCli;

namespace {

std::string StoredArchive() {
    testzip::ZipBuilder builder;
    builder.Add("one.bin", testenv::RandomBytes(150000, 1))
        .Add("two.bin", testenv::RandomBytes(120000, 2))
        .Comment("c");
    return builder.Build();
}

// The simulated drive in `folder` holding one disk, chosen through the environment as a user would,
// for as long as it lives.
class StickInTheEnvironment {
public:
    StickInTheEnvironment(const fs::path& folder, const std::string& disk, int64_t capacity,
                          const std::string& label, bool labelWritable)
        : drive_(folder.string()) {
        ready_ = drive_.AddDisk(disk, capacity, label, true, labelWritable) && drive_.Insert(disk) &&
                 setenv(platform::SimulatedDrive::kEnvironmentVariable, drive_.Folder().c_str(), 1) == 0;
    }
    ~StickInTheEnvironment() { unsetenv(platform::SimulatedDrive::kEnvironmentVariable); }
    bool Ready() const { return ready_; }
    fs::path Folder() const { return drive_.Folder(); }

private:
    platform::SimulatedDrive drive_;
    bool ready_ = false;
};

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

// Sets that other tools and our own split make in ways a reader must follow: one volume only (it
// holds the end record and starts with the set's signature), and names whose case is not ours.
TEST(CmdSpanTest, SetsOfOneVolumeAndUpperCaseNamesAreTestedAndJoined) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    struct Case {
        const char* name;
        std::string make; // shell command run in the test folder
        const char* set;
        std::vector<std::string> volumes;
    };
    const std::string cli = (testenv::BinDir() / "tobolar-cli").string();
    const Case cases[] = {
        {"Info-ZIP set of one volume", "zip -q -s 10m one.zip src/small", "one.zip", {"one.zip"}},
        {"Info-ZIP set with upper-case names",
         "zip -q -s 64k -r UP.ZIP src",
         "UP.ZIP",
         {"UP.z01", "UP.z03", "UP.ZIP"}},
        {"our compatible split of a small archive",
         "zip -q -r whole.zip src/small && '" + cli +
             "' split --volume-size 1m --compat-names whole.zip set.zip",
         "set.zip",
         {"set.zip"}},
        {"our numbered split with upper-case names",
         "zip -q -r whole.zip src && '" + cli + "' split --volume-size 64k whole.zip SET.ZIP",
         "SET.ZIP",
         {"SET001.ZIP", "SET004.ZIP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::TempDir dir;
        testenv::WriteFile(dir / "src" / "small", testenv::RandomBytes(5000, 4));
        testenv::WriteFile(dir / "src" / "big", testenv::RandomBytes(200000, 5));
        ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && " + c.make).c_str()), 0);
        for (const std::string& volume : c.volumes)
            ASSERT_TRUE(fs::exists(dir / volume)) << volume;
        const std::string set = (dir / c.set).string();

        const clitest::RunResult test = RunCli({"test", set});
        EXPECT_EQ(test.exitCode, 0) << test.err;
        EXPECT_EQ(test.err, ""); // no progress of the volumes' copy among the results
        const clitest::RunResult join = RunCli({"join", set, (dir / "joined.zip").string()});
        ASSERT_EQ(join.exitCode, 0) << join.err;
        const clitest::RunResult extract =
            RunCli({"extract", "-d", (dir / "out").string(), (dir / "joined.zip").string()});
        ASSERT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_TRUE(testenv::ReadFile(dir / "out" / "src" / "small") ==
                    testenv::ReadFile(dir / "src" / "small"));
    }
}

// A memory stick that takes no label (the simulated drive with such a disk, chosen through the
// environment as a user would): split numbers the volumes on the one stick, join reads them without a
// prompt, and a volume that is missing is named instead of waiting for a disk nobody can insert.
TEST(CmdSpanTest, ASetOnAStickThatTakesNoLabel) {
    testenv::TempDir dir;
    StickInTheEnvironment drive(dir / "stick", "stick", 4 << 20, "MYSTICK", false);
    ASSERT_TRUE(drive.Ready());
    testenv::WriteFile(dir / "in.zip", StoredArchive());
    const fs::path stick = drive.Folder();

    const clitest::RunResult split =
        RunCli({"split", "--volume-size", "100k", (dir / "in.zip").string(), (stick / "set.zip").string()});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_NE(split.err.find("set001.zip"), std::string::npos) << split.err; // the warning names the volumes
    for (const char* volume : {"set001.zip", "set002.zip", "set003.zip"})
        EXPECT_TRUE(fs::exists(stick / volume)) << volume;
    const clitest::RunResult join =
        RunCli({"join", (stick / "set.zip").string(), (dir / "out.zip").string()});
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_TRUE(testenv::ReadFile(dir / "out.zip") == testenv::ReadFile(dir / "in.zip"));

    fs::remove(stick / "set002.zip");
    const clitest::RunResult missing =
        RunCli({"join", (stick / "set.zip").string(), (dir / "again.zip").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("disk 2"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "again.zip"));
}

// A stick with too little room for a volume: nobody can change it for the tool, so pack and split stop
// at once, saying what is wrong, in the run's language.
TEST(CmdSpanTest, AStickWithoutRoomForAVolumeIsNamed) {
    testenv::TempDir dir;
    StickInTheEnvironment drive(dir / "stick", "small", 60000, "SMALL", true);
    ASSERT_TRUE(drive.Ready());
    testenv::WriteFile(dir / "in.zip", StoredArchive());
    const std::string set = (drive.Folder() / "set.zip").string();
    struct Case {
        std::vector<std::string> args;
        const char* locale;
        const char* message;
    };
    const Case cases[] = {
        {{"split", "--volume-size", "100k", (dir / "in.zip").string(), set},
         "C.UTF-8",
         "set.zip: The disk has not enough free space\n"},
        {{"pack", "-0", "--volume-size", "100k", set, (dir / "in.zip").string()},
         "pl_PL.UTF-8",
         "set.zip: Wskazany dysk nie ma wystarczającej ilości wolnej przestrzeni\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        clitest::RunOptions options;
        options.locale = c.locale;
        const clitest::RunResult r = RunCli(c.args, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Operation cancelled"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Operacja anulowana"), std::string::npos) << r.err;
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
    testenv::WriteFile(dir / "big.bin", testenv::RandomBytes(300000, 3));
    const clitest::RunResult pack = RunCli(
        {"pack", "-0", "--volume-size", "100k", "--compat-names", "set.zip", "big.bin"}, {dir.Path(), {}});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_EQ(pack.err, ""); // no progress of the volumes' copy among the results
    EXPECT_TRUE(fs::exists(dir / "set.z01"));
    EXPECT_TRUE(fs::exists(dir / "set.zip"));
    const clitest::RunResult join = RunCli({"join", (dir / "set.zip").string(), (dir / "one.zip").string()});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(RunCli({"test", (dir / "one.zip").string()}).exitCode, 0);
}

} // namespace
