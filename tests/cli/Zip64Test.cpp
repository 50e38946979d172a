// Archives past the classic limits (an entry of 5 GiB, 70,000 entries) written by tobolar-cli and
// judged by Info-ZIP unzip, 7-Zip and Python's zipfile; theirs read by tobolar-cli; ZIP64 split sets,
// self-extractors and repair; and an archive within the limits written byte for byte as before ZIP64.
//
// The large file is sparse (made with truncate), so the tests need little disk beyond what an
// extraction writes, and that is removed at once.
#include "../libs/ZipTestSupport.h"
#include "CliRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using clitest::RunCli;
using ziptest::HaveProgram;
using ziptest::RunProgram;

namespace {

constexpr uint64_t kBigSize = 5ull << 30;
constexpr int kManyEntries = 70000;

// Sets TZ for the test's lifetime: stored MS-DOS times are local times.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

void MakeSparseFile(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

// Whether `file` holds `size` zero bytes, read in blocks.
bool HoldsOnlyZeros(const fs::path& file, uint64_t size) {
    if (!fs::is_regular_file(file) || fs::file_size(file) != size)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            if (block[static_cast<size_t>(i)] != 0)
                return false;
    }
    return true;
}

// `count` small files f00000.txt ... in `folder`, each holding its own name.
void MakeManyFiles(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        std::ofstream(folder / name) << name;
    }
}

int CountFiles(const fs::path& root) {
    int count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root))
        count += item.is_regular_file() ? 1 : 0;
    return count;
}

ziptest::ProgramResult Python(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

constexpr const char* kPythonTest = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print(len(z.infolist()), bad)
    sys.exit(1 if bad else 0)
)PY";

// How a peer tool checks an archive; `args` end with the archive's path.
struct PeerCheck {
    const char* tool;
    std::vector<std::string> args;
};

std::vector<PeerCheck> PeerChecks() {
    return {{"unzip", {"unzip", "-tqq"}}, {"7z", {"7z", "t"}}, {"python3", {"python3", "-c", kPythonTest}}};
}

void PrintTo(const PeerCheck& check, std::ostream* os) {
    *os << check.tool;
}

// ---- Our archives, checked by the peers

// Built once for the suite: packing 5 GiB takes a while even when it is all zeros.
class OurZip64Archives : public ::testing::TestWithParam<PeerCheck> {
protected:
    static void SetUpTestSuite() {
        dir_ = new testenv::TempDir;
        MakeSparseFile(Dir() / "big" / "disk.img", kBigSize);
        MakeManyFiles(Dir() / "many" / "pliki", kManyEntries);
        packedBig_ =
            RunCli({"pack", "-1", (Dir() / "big.zip").string(), "disk.img"}, {Dir() / "big", {}}).exitCode ==
            0;
        packedMany_ =
            RunCli({"pack", "-r", (Dir() / "many.zip").string(), "pliki"}, {Dir() / "many", {}}).exitCode ==
            0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path Dir() { return dir_->Path(); }

    static testenv::TempDir* dir_;
    static bool packedBig_;
    static bool packedMany_;
};
testenv::TempDir* OurZip64Archives::dir_ = nullptr;
bool OurZip64Archives::packedBig_ = false;
bool OurZip64Archives::packedMany_ = false;

TEST_P(OurZip64Archives, PeerToolTestsThemClean) {
    if (!HaveProgram(GetParam().tool))
        GTEST_SKIP() << GetParam().tool << " is not installed";
    ASSERT_TRUE(packedBig_ && packedMany_);
    for (const char* archive : {"big.zip", "many.zip"}) {
        std::vector<std::string> args = GetParam().args;
        args.push_back((Dir() / archive).string());
        const ziptest::ProgramResult run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 0) << archive << ": " << run.output.substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, OurZip64Archives, ::testing::ValuesIn(PeerChecks()));

TEST_F(OurZip64Archives, TheyListAndExtractWhole) {
    ASSERT_TRUE(packedBig_ && packedMany_);
    const clitest::RunResult list = RunCli({"list", (Dir() / "big.zip").string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("disk.img\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t5368709120\t"), std::string::npos) << list.out;

    const fs::path out = Dir() / "out";
    const clitest::RunResult extract = RunCli({"extract", "-d", out.string(), (Dir() / "big.zip").string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_TRUE(HoldsOnlyZeros(out / "disk.img", kBigSize));
    fs::remove_all(out);

    if (HaveProgram("unzip")) {
        // The peer's extraction, compared without writing 5 GiB: its bytes go through a pipe.
        const ziptest::ProgramResult zeros =
            RunProgram({"sh", "-c", "unzip -p \"$0\" | cmp -n $1 - /dev/zero && unzip -p \"$0\" | wc -c",
                        (Dir() / "big.zip").string(), std::to_string(kBigSize)});
        EXPECT_EQ(zeros.output, std::to_string(kBigSize) + "\n");
    }

    const clitest::RunResult many = RunCli({"extract", "-d", out.string(), (Dir() / "many.zip").string()});
    EXPECT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(CountFiles(out), kManyEntries);
    EXPECT_EQ(testenv::ReadFile(out / "pliki" / "f69999.txt"), "f69999.txt");
}

// ---- Their archives, read by us

struct PeerArchive {
    const char* label;
    const char* tool;
    // Makes `archive` from the folder `source` (holding disk.img or pliki/); empty on success.
    std::function<std::string(const fs::path& source, const fs::path& archive)> make;
    bool big; // the 5 GiB entry, else 70,000 small ones
};

void PrintTo(const PeerArchive& peer, std::ostream* os) {
    *os << peer.label;
}

constexpr const char* kPythonPack = R"PY(
import os, sys, zipfile
source, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for root, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, source))
)PY";

std::string ByPython(const fs::path& source, const fs::path& archive) {
    const ziptest::ProgramResult run = Python(kPythonPack, {source.string(), archive.string()});
    return run.exitCode == 0 ? std::string() : run.output;
}

std::string BySevenZip(const fs::path& source, const fs::path& archive) {
    const ziptest::ProgramResult run =
        RunProgram({"7z", "a", "-tzip", "-mx1", archive.string(), "."}, source.string());
    return run.exitCode == 0 ? std::string() : run.output;
}

class PeerZip64Archives : public ::testing::TestWithParam<PeerArchive> {};

TEST_P(PeerZip64Archives, ListTestAndExtractWithUs) {
    const PeerArchive& peer = GetParam();
    if (!HaveProgram(peer.tool))
        GTEST_SKIP() << peer.tool << " is not installed";
    testenv::TempDir tmp;
    const fs::path source = tmp / "source";
    if (peer.big)
        MakeSparseFile(source / "disk.img", kBigSize);
    else
        MakeManyFiles(source / "pliki", kManyEntries);
    const fs::path archive = tmp / "theirs.zip";
    ASSERT_EQ(peer.make(source, archive), "");
    fs::remove_all(source);

    const clitest::RunResult list = RunCli({"list", archive.string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    if (peer.big)
        EXPECT_NE(list.out.find("\t5368709120\t"), std::string::npos) << list.out;
    else
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), kManyEntries);

    const clitest::RunResult test = RunCli({"test", archive.string()});
    EXPECT_EQ(test.exitCode, 0) << test.err.substr(0, 2000);

    const fs::path out = tmp / "out";
    const clitest::RunResult extract = RunCli({"extract", "-d", out.string(), archive.string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.substr(0, 2000);
    if (peer.big) {
        EXPECT_TRUE(HoldsOnlyZeros(out / "disk.img", kBigSize));
    } else {
        EXPECT_EQ(CountFiles(out), kManyEntries);
        EXPECT_EQ(testenv::ReadFile(out / "pliki" / "f12345.txt"), "f12345.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerZip64Archives,
                         ::testing::Values(PeerArchive{"PythonBigEntry", "python3", ByPython, true},
                                           PeerArchive{"PythonManyEntries", "python3", ByPython, false},
                                           PeerArchive{"SevenZipBigEntry", "7z", BySevenZip, true},
                                           PeerArchive{"SevenZipManyEntries", "7z", BySevenZip, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Split sets, self-extractors and repair

// Random files in src/ (so that deflate keeps them large enough to split), and their bytes.
std::map<std::string, std::string> MakeSmallTree(const fs::path& src) {
    for (int i = 0; i < 12; ++i) {
        std::string bytes(20000, '\0');
        uint32_t x = 12345u + static_cast<uint32_t>(i);
        for (char& c : bytes)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        testenv::WriteFile(src / ("f" + std::to_string(i) + ".bin"), bytes);
    }
    return ziptest::ReadTree(src);
}

// An archive of `tree` in which every entry and the end use the ZIP64 forms (zip -fz); empty when zip
// is missing.
fs::path ZipForcedZip64(const fs::path& dir, const std::vector<std::string>& extraArgs = {}) {
    const fs::path archive = dir / "z64.zip";
    std::vector<std::string> args = {"zip", "-q", "-r", "-fz"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(archive.string());
    args.push_back("src");
    return RunProgram(args, dir.string()).exitCode == 0 ? archive : fs::path();
}

TEST(Zip64SplitSets, InfoZipSetJoinsAndExtracts) {
    if (!HaveProgram("zip"))
        GTEST_SKIP() << "zip is not installed";
    testenv::TempDir tmp;
    const auto tree = MakeSmallTree(tmp / "src");
    const fs::path set = ZipForcedZip64(tmp.Path(), {"-s", "64k"});
    ASSERT_FALSE(set.empty());
    ASSERT_TRUE(fs::exists(tmp / "z64.z02"));

    const fs::path joined = tmp / "joined.zip";
    const clitest::RunResult join = RunCli({"join", set.string(), joined.string()});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(RunCli({"test", joined.string()}).exitCode, 0);
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", joined.string()}).exitCode, 0);
    }
    const clitest::RunResult extract = RunCli({"extract", "-d", (tmp / "out").string(), set.string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(ziptest::ReadTree(tmp / "out" / "src"), tree);
}

// Info-ZIP joins our volumes back, and so do we.
TEST(Zip64SplitSets, OurSetOfAZip64ArchiveJoinsWithUsAndInfoZip) {
    if (!HaveProgram("zip"))
        GTEST_SKIP() << "zip is not installed";
    testenv::TempDir tmp;
    const auto tree = MakeSmallTree(tmp / "src");
    const fs::path source = ZipForcedZip64(tmp.Path());
    ASSERT_FALSE(source.empty());
    const fs::path set = tmp / "set" / "ours.zip";
    fs::create_directories(set.parent_path());
    const clitest::RunResult split =
        RunCli({"split", "--volume-size", "65536", "--compat-names", source.string(), set.string()});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    ASSERT_TRUE(fs::exists(tmp / "set" / "ours.z02"));

    const fs::path joined = tmp / "joined.zip";
    ASSERT_EQ(RunCli({"join", set.string(), joined.string()}).exitCode, 0);
    const clitest::RunResult extract = RunCli({"extract", "-d", (tmp / "out").string(), joined.string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(ziptest::ReadTree(tmp / "out" / "src"), tree);

    const fs::path byZip = tmp / "byzip.zip";
    ASSERT_EQ(RunProgram({"zip", "-q", "-s", "0", set.string(), "--out", byZip.string()}).exitCode, 0);
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", byZip.string()}).exitCode, 0);
    }
    EXPECT_EQ(RunCli({"test", byZip.string()}).exitCode, 0);
}

// The 70,000 entries need the ZIP64 end record, whose offsets the conversion corrects both ways.
TEST_F(OurZip64Archives, SelfExtractorConvertsBackAndTestsClean) {
    ASSERT_TRUE(packedMany_);
    const fs::path work = Dir() / "sfx";
    fs::create_directories(work);
    fs::copy_file(Dir() / "many.zip", work / "many.zip");
    const clitest::RunResult sfx = RunCli({"sfx", (work / "many.zip").string()});
    ASSERT_EQ(sfx.exitCode, 0) << sfx.err;
    fs::remove(work / "many.zip");
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", (work / "many.exe").string()}).exitCode, 0);
    }
    const clitest::RunResult back = RunCli({"unsfx", (work / "many.exe").string()});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(RunCli({"test", (work / "many.zip").string()}).exitCode, 0);
    EXPECT_EQ(clitest::EntriesOf(work / "many.zip").size(), size_t{kManyEntries} + 1); // and the folder
}

TEST_F(OurZip64Archives, OurSplitSetOfManyEntriesJoinsBack) {
    ASSERT_TRUE(packedMany_);
    const fs::path set = Dir() / "split" / "many.zip";
    fs::create_directories(set.parent_path());
    ASSERT_EQ(
        RunCli({"split", "--volume-size", "4000000", (Dir() / "many.zip").string(), set.string()}).exitCode,
        0);
    const fs::path joined = Dir() / "split" / "joined.zip";
    ASSERT_EQ(RunCli({"join", (Dir() / "split" / "many001.zip").string(), joined.string()}).exitCode, 0);
    EXPECT_EQ(RunCli({"test", joined.string()}).exitCode, 0);
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", joined.string()}).exitCode, 0);
    }
}

constexpr const char* kPythonStreamed = R"PY(
import sys, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(12):
            with z.open("src/f%d.bin" % i, "w", force_zip64=True) as e:
                e.write(open(sys.argv[2] + "/f%d.bin" % i, "rb").read())
)PY";

// A ZIP64 archive cut inside its directory: every entry whose data is whole comes back.
TEST(Zip64Repair, TruncatedArchivesKeepTheirWholeEntries) {
    struct Case {
        const char* label;
        const char* tool;
    };
    for (const Case& c :
         {Case{"zip -fz", "zip"}, Case{"Python, streamed with 8-byte descriptors", "python3"}}) {
        SCOPED_TRACE(c.label);
        if (!HaveProgram(c.tool))
            continue;
        testenv::TempDir tmp;
        const auto tree = MakeSmallTree(tmp / "src");
        fs::path archive;
        if (std::string(c.tool) == "zip") {
            archive = ZipForcedZip64(tmp.Path());
        } else {
            archive = tmp / "z64.zip";
            ASSERT_EQ(Python(kPythonStreamed, {archive.string(), (tmp / "src").string()}).exitCode, 0);
        }
        ASSERT_FALSE(archive.empty());
        EXPECT_EQ(RunCli({"test", archive.string()}).exitCode, 0);
        const std::string bytes = testenv::ReadFile(archive);
        const size_t directory = bytes.find("PK\x01\x02");
        ASSERT_NE(directory, std::string::npos);
        fs::resize_file(archive, directory + 30);

        const clitest::RunResult repair = RunCli({"repair", archive.string()});
        EXPECT_EQ(repair.exitCode, 0) << repair.err;
        const fs::path rebuilt = tmp / "z64_rec.zip";
        EXPECT_EQ(RunCli({"test", rebuilt.string()}).exitCode, 0);
        if (HaveProgram("unzip")) {
            EXPECT_EQ(RunProgram({"unzip", "-tqq", rebuilt.string()}).exitCode, 0);
        }
        const clitest::RunResult extract =
            RunCli({"extract", "-d", (tmp / "out").string(), rebuilt.string()});
        EXPECT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_EQ(ziptest::ReadTree(tmp / "out" / "src"), tree);
    }
}

// ---- Within the classic limits nothing changes

// The fixture was written by the program before it knew ZIP64, from the tree made here, in UTC.
TEST(ClassicArchives, AreWrittenByteForByteAsBefore) {
    ScopedTimeZone utc("UTC");
    testenv::TempDir tmp;
    const fs::path src = tmp / "src";
    std::string readme;
    for (int i = 0; i < 20; ++i)
        readme += "Tobolar keeps small archives as they were.\n";
    std::string pattern;
    for (int i = 0; i < 300; ++i)
        pattern += static_cast<char>((i * 7 + 3) % 251);
    testenv::WriteFile(src / "readme.txt", readme);
    testenv::WriteFile(src / "empty.dat", "");
    testenv::WriteFile(src / "folder" / "zażółć.txt", "gęślą jaźń\n");
    testenv::WriteFile(src / "folder" / "random.bin", pattern);
    const timespec when{1714979290, 0}; // 2024-05-06 07:08:10 UTC
    const timespec times[2] = {when, when};
    for (const char* name : {"readme.txt", "empty.dat", "folder/zażółć.txt", "folder/random.bin", "folder"}) {
        const fs::path path = src / name;
        fs::permissions(path, fs::is_directory(path) ? fs::perms(0755) : fs::perms(0644));
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const fs::path archive = tmp / "small.zip";
    const clitest::RunResult pack =
        RunCli({"pack", "-r", archive.string(), "readme.txt", "empty.dat", "folder"}, {src, {}});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_EQ(testenv::ReadFile(archive),
              testenv::ReadFile(testenv::SourceDir() / "tests" / "interop" / "data" / "classic-small.zip"));
}

} // namespace
