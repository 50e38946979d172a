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
#include <cstring>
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
    const std::vector<char> zeros(1 << 20);
    std::vector<char> block(zeros.size());
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (std::memcmp(block.data(), zeros.data(), static_cast<size_t>(in.gcount())) != 0)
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

// Info-ZIP, 7-Zip and Python each test `archive`; a tool that is not installed is left out.
void ExpectPeersTestClean(const fs::path& archive) {
    for (const PeerCheck& check : {PeerCheck{"unzip", {"unzip", "-tqq"}}, PeerCheck{"7z", {"7z", "t"}},
                                   PeerCheck{"python3", {"python3", "-c", kPythonTest}}}) {
        if (!HaveProgram(check.tool))
            continue;
        std::vector<std::string> args = check.args;
        args.push_back(archive.string());
        const ziptest::ProgramResult run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 0) << check.tool << ": " << run.output.substr(0, 2000);
    }
}

// Work on 5 GiB takes a while even when it is all zeros, most of all on a busy machine.
const clitest::RunOptions kLongRun = {{}, {}, 900};

// ---- Our archives, checked by the peers
//
// CTest runs every test in a process of its own: each test makes only the archive it checks.

// Packs a sparse 5 GiB file of zeros, disk.img, into `dir`/big.zip.
clitest::RunResult PackBig(const fs::path& dir) {
    MakeSparseFile(dir / "big" / "disk.img", kBigSize);
    clitest::RunOptions options = kLongRun;
    options.cwd = dir / "big";
    return RunCli({"pack", "-1", (dir / "big.zip").string(), "disk.img"}, options);
}

// Packs 70,000 small files, pliki/f00000.txt ..., into `dir`/many.zip.
clitest::RunResult PackMany(const fs::path& dir) {
    MakeManyFiles(dir / "many" / "pliki", kManyEntries);
    clitest::RunOptions options = kLongRun;
    options.cwd = dir / "many";
    return RunCli({"pack", "-r", (dir / "many.zip").string(), "pliki"}, options);
}

TEST(OurZip64Archives, ABigEntryPassesThePeerTools) {
    testenv::TempDir tmp;
    const clitest::RunResult pack = PackBig(tmp.Path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    ExpectPeersTestClean(tmp / "big.zip");
}

TEST(OurZip64Archives, ABigEntryListsAndExtractsWhole) {
    testenv::TempDir tmp;
    const clitest::RunResult pack = PackBig(tmp.Path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    fs::remove(tmp / "big" / "disk.img");
    const fs::path big = tmp / "big.zip";
    const clitest::RunResult list = RunCli({"list", big.string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("disk.img\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t5368709120\t"), std::string::npos) << list.out;

    const fs::path out = tmp / "out";
    const clitest::RunResult extract = RunCli({"extract", "-d", out.string(), big.string()}, kLongRun);
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_TRUE(HoldsOnlyZeros(out / "disk.img", kBigSize));
    fs::remove_all(out);

    if (HaveProgram("unzip")) {
        // The peer's extraction, compared without writing 5 GiB: its bytes go through a pipe, and cmp
        // says where they end.
        const ziptest::ProgramResult zeros =
            RunProgram({"sh", "-c", "unzip -p \"$0\" | LC_ALL=C cmp - /dev/zero", big.string()});
        EXPECT_NE(zeros.output.find("EOF on - after byte " + std::to_string(kBigSize) + ","),
                  std::string::npos)
            << zeros.output;
    }
}

TEST(OurZip64Archives, ManyEntriesPassThePeerToolsAndExtractWhole) {
    testenv::TempDir tmp;
    const clitest::RunResult pack = PackMany(tmp.Path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    fs::remove_all(tmp / "many");
    const fs::path many = tmp / "many.zip";
    ExpectPeersTestClean(many);

    const clitest::RunResult list = RunCli({"list", many.string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), kManyEntries);
    const fs::path out = tmp / "out";
    const clitest::RunResult extract = RunCli({"extract", "-d", out.string(), many.string()}, kLongRun);
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(CountFiles(out), kManyEntries);
    EXPECT_EQ(testenv::ReadFile(out / "pliki" / "f69999.txt"), "f69999.txt");
}

// The 70,000 entries need the ZIP64 end record: the stub extracts through it, and the conversion
// corrects its offsets both ways.
TEST(OurZip64Archives, ManyEntriesSelfExtractAndConvertBack) {
    testenv::TempDir tmp;
    const clitest::RunResult pack = PackMany(tmp.Path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    fs::remove_all(tmp / "many");
    const clitest::RunResult sfx = RunCli({"sfx", (tmp / "many.zip").string()}, kLongRun);
    ASSERT_EQ(sfx.exitCode, 0) << sfx.err;
    fs::remove(tmp / "many.zip");
    const fs::path program = tmp / "many.exe";
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", program.string()}).exitCode, 0);
    }
    const fs::path out = tmp / "out";
    const ziptest::ProgramResult run = RunProgram({program.string(), "-d", out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    EXPECT_EQ(CountFiles(out), kManyEntries);
    EXPECT_EQ(testenv::ReadFile(out / "pliki" / "f12345.txt"), "f12345.txt");
    fs::remove_all(out);

    const clitest::RunResult back = RunCli({"unsfx", program.string()}, kLongRun);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(RunCli({"test", (tmp / "many.zip").string()}, kLongRun).exitCode, 0);
    EXPECT_EQ(clitest::EntriesOf(tmp / "many.zip").size(), size_t{kManyEntries} + 1); // and the folder
}

// The set's last volume carries the ZIP64 end record; joined back, the archive is the one split.
TEST(OurZip64Archives, ManyEntriesSplitAndJoinBack) {
    testenv::TempDir tmp;
    const clitest::RunResult pack = PackMany(tmp.Path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    fs::remove_all(tmp / "many");
    const fs::path set = tmp / "split" / "many.zip";
    fs::create_directories(set.parent_path());
    const clitest::RunResult split =
        RunCli({"split", "--volume-size", "4000000", (tmp / "many.zip").string(), set.string()}, kLongRun);
    ASSERT_EQ(split.exitCode, 0) << split.err;
    ASSERT_TRUE(fs::exists(tmp / "split" / "many003.zip"));
    const fs::path joined = tmp / "joined.zip";
    const clitest::RunResult join = RunCli({"join", set.string(), joined.string()}, kLongRun);
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_TRUE(testenv::ReadFile(joined) == testenv::ReadFile(tmp / "many.zip"));
    if (HaveProgram("unzip")) {
        EXPECT_EQ(RunProgram({"unzip", "-tqq", joined.string()}).exitCode, 0);
    }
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

    const clitest::RunResult list = RunCli({"list", archive.string()}, kLongRun);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    if (peer.big)
        EXPECT_NE(list.out.find("\t5368709120\t"), std::string::npos) << list.out;
    else
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), kManyEntries);

    // The test decodes every byte and checks the CRC. The 5 GiB entry is not extracted again here: its
    // extraction is checked once, with our own archive, and writing 5 GiB per peer costs minutes.
    const clitest::RunResult test = RunCli({"test", archive.string()}, kLongRun);
    EXPECT_EQ(test.exitCode, 0) << test.err.substr(0, 2000);
    if (peer.big)
        return;

    const fs::path out = tmp / "out";
    const clitest::RunResult extract = RunCli({"extract", "-d", out.string(), archive.string()}, kLongRun);
    EXPECT_EQ(extract.exitCode, 0) << extract.err.substr(0, 2000);
    EXPECT_EQ(CountFiles(out), kManyEntries);
    EXPECT_EQ(testenv::ReadFile(out / "pliki" / "f12345.txt"), "f12345.txt");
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
