// Crafted and damaged archives through every command of the built tobolar-cli: what list, test,
// extract, update (pack into the archive), split and repair make of each. All of them read the
// directory through one reader, so they agree on which entries an archive holds; readers warn about an
// end record whose count disagrees with the directory and use every entry, writers refuse it; nothing
// may hang, whatever kind of file the archive name names.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clitest::RunCli;
using testzip::Le16;
using testzip::Le32;
using testzip::ZipBuilder;
using testzip::ZipEntrySpec;

namespace {

// A command's exit code and the entry names it shows, leaves on disk or writes (sorted).
struct Outcome {
    int exitCode = 0;
    std::vector<std::string> names;
};

struct HostileCase {
    const char* name;
    // The archive's bytes; none for a FIFO in the archive's place.
    std::function<std::optional<std::string>()> archive;
    Outcome list;    // the names printed
    int test;        // the exit code
    Outcome extract; // the files written
    Outcome update;  // the archive's names after "pack ARCHIVE added.txt"; unchanged when refused
    Outcome split;   // the names of the set joined again; no volume when refused
    Outcome repair;  // the names of the rebuilt archive; none written when refused
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Numbered(const char* prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i) + ".txt");
    return names;
}

std::vector<std::string> With(std::vector<std::string> names, const std::string& added) {
    names.push_back(added);
    return Sorted(std::move(names));
}

ZipBuilder Entries(const std::vector<std::string>& names) {
    ZipBuilder builder;
    for (const std::string& name : names)
        builder.Add(name, "data of " + name + "\n");
    return builder;
}

std::optional<std::string> CountBelowTheDirectory() {
    return Entries(Numbered("f", 5)).EntryCountField(1).Build();
}

std::optional<std::string> CountAboveTheDirectory() {
    return Entries(Numbered("f", 2)).EntryCountField(5).Build();
}

// 65,536 entries: the 16-bit count wraps to 0.
std::optional<std::string> WrappedCount() {
    ZipBuilder builder;
    for (int i = 0; i < 65536; ++i)
        builder.Add("w" + std::to_string(i), "");
    return builder.Build();
}

// The real archive holds real_payload.sh; its comment holds a complete directory naming harmless.txt
// (pointing at the real local header) and an end record for it that ends the file.
std::optional<std::string> FakeEndRecordInTheComment() {
    const std::string payload = "#!/bin/sh\necho payload\n";
    const std::string fakeCentral = Le32(0x02014B50) + std::string(1, 20) + std::string(1, 0) + Le16(10) +
                                    Le16(0) + Le16(0) + Le32(testzip::DosDateTime(2020, 1, 2, 3, 4, 6)) +
                                    Le32(testzip::Crc32(payload)) + Le32(23) + Le32(23) + Le16(12) + Le16(0) +
                                    Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + "harmless.txt";
    const std::string fakeEnd = Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
                                Le32(static_cast<uint32_t>(fakeCentral.size())) + Le32(0) + Le16(0);
    ZipBuilder builder;
    builder.Add("real_payload.sh", payload).Comment(fakeCentral + fakeEnd);
    return builder.Build();
}

// Bytes behind the archive that begin like an end record whose directory is nowhere.
std::optional<std::string> FalseEndRecordBehindTheArchive() {
    return Entries({"a.txt", "b.txt"}).Trailer(Le32(0x06054B50) + std::string(18, '\x7F')).Build();
}

// Three entries of which the one at `position` carries a data descriptor, with or without signature,
// its local header without CRC and sizes as a streaming writer leaves it.
std::function<std::optional<std::string>()> DescriptorAt(size_t position, bool signature) {
    return [=]() -> std::optional<std::string> {
        ZipBuilder builder;
        for (size_t i = 0; i < 3; ++i) {
            ZipEntrySpec entry;
            entry.name = std::string(1, static_cast<char>('a' + i)) + ".txt";
            entry.data = "contents " + entry.name;
            if (i == position) {
                entry.flags = 8;
                entry.descriptorSignature = signature;
                entry.localSizes = false;
            }
            builder.Add(entry);
        }
        return builder.Build();
    };
}

const std::string kControlName = "evil\x1b[31mred\x07.txt";

std::optional<std::string> ControlCharacterName() {
    return Entries({kControlName, "plain.txt"}).Build();
}

const std::vector<std::string> kNone;
const std::vector<std::string> kAbc{"a.txt", "b.txt", "c.txt"};

const HostileCase kCases[] = {
    {"CountBelowTheDirectory",
     CountBelowTheDirectory,
     {0, Numbered("f", 5)},
     0,
     {0, Numbered("f", 5)},
     {1, Numbered("f", 5)},
     {1, kNone},
     {0, Numbered("f", 5)}},
    {"CountAboveTheDirectory",
     CountAboveTheDirectory,
     {0, Numbered("f", 2)},
     0,
     {0, Numbered("f", 2)},
     {1, Numbered("f", 2)},
     {1, kNone},
     {0, Numbered("f", 2)}},
    {"FakeEndRecordInTheComment",
     FakeEndRecordInTheComment,
     {0, {"real_payload.sh"}},
     0,
     {0, {"real_payload.sh"}},
     {0, {"added.txt", "real_payload.sh"}},
     {0, {"real_payload.sh"}},
     {0, {"real_payload.sh"}}},
    {"FalseEndRecordBehindTheArchive",
     FalseEndRecordBehindTheArchive,
     {0, {"a.txt", "b.txt"}},
     0,
     {0, {"a.txt", "b.txt"}},
     {0, {"a.txt", "added.txt", "b.txt"}},
     {0, {"a.txt", "b.txt"}},
     {0, {"a.txt", "b.txt"}}},
    {"DescriptorFirst",
     DescriptorAt(0, true),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    {"DescriptorInTheMiddle",
     DescriptorAt(1, true),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    {"DescriptorLast",
     DescriptorAt(2, true),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    {"UnsignedDescriptorFirst",
     DescriptorAt(0, false),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    {"UnsignedDescriptorInTheMiddle",
     DescriptorAt(1, false),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    {"UnsignedDescriptorLast",
     DescriptorAt(2, false),
     {0, kAbc},
     0,
     {0, kAbc},
     {0, With(kAbc, "added.txt")},
     {0, kAbc},
     {0, kAbc}},
    // Shown with "?" for each control character; written under the name as stored; the repair takes no
    // name with a control byte.
    {"ControlCharactersInAName",
     ControlCharacterName,
     {0, {"evil?[31mred?.txt", "plain.txt"}},
     0,
     {0, Sorted({kControlName, "plain.txt"})},
     {0, Sorted({kControlName, "added.txt", "plain.txt"})},
     {0, Sorted({kControlName, "plain.txt"})},
     {0, {"plain.txt"}}},
    {"AFifoInTheArchivesPlace",
     [] { return std::optional<std::string>(); },
     {1, kNone},
     1,
     {1, kNone},
     {1, kNone},
     {1, kNone},
     {1, kNone}},
};

class HostileArchives : public testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        const std::optional<std::string> bytes = GetParam().archive();
        if (bytes)
            testenv::WriteFile(Archive(), *bytes);
        else
            ASSERT_EQ(mkfifo(Archive().c_str(), 0600), 0);
        testenv::WriteFile(dir_ / "added.txt", "added\n");
    }
    fs::path Archive() const { return dir_ / "a.zip"; }
    // A command that blocks is ended by the runner's time limit, with exit code -1.
    clitest::RunResult Run(const std::vector<std::string>& args) {
        clitest::RunOptions options;
        options.cwd = dir_.Path();
        return RunCli(args, options);
    }
    std::string Bytes() const {
        return fs::is_fifo(Archive()) ? std::string() : testenv::ReadFile(Archive());
    }

    testenv::TempDir dir_;
};

std::vector<std::string> ListedNames(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('\t')));
    return Sorted(names);
}

TEST_P(HostileArchives, ListShowsEveryEntryOfTheDirectoryWithoutControlCharacters) {
    const clitest::RunResult r = Run({"list", "a.zip"});
    EXPECT_EQ(r.exitCode, GetParam().list.exitCode) << r.err;
    EXPECT_EQ(ListedNames(r.out), GetParam().list.names);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST_P(HostileArchives, TestChecksTheSameEntries) {
    const clitest::RunResult r = Run({"test", "a.zip"});
    EXPECT_EQ(r.exitCode, GetParam().test) << r.err;
}

TEST_P(HostileArchives, ExtractWritesTheSameEntries) {
    const clitest::RunResult r = Run({"extract", "-d", "out", "a.zip"});
    EXPECT_EQ(r.exitCode, GetParam().extract.exitCode) << r.err;
    EXPECT_EQ(fs::exists(dir_ / "out") ? clitest::TreeOf(dir_ / "out") : kNone, GetParam().extract.names);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST_P(HostileArchives, UpdateKeepsEveryEntryOrRefusesAndLeavesTheArchiveAlone) {
    const std::string before = Bytes();
    const clitest::RunResult r = Run({"pack", "a.zip", "added.txt"});
    EXPECT_EQ(r.exitCode, GetParam().update.exitCode) << r.err;
    if (r.exitCode != 0) {
        EXPECT_EQ(Bytes(), before);
        return;
    }
    EXPECT_EQ(clitest::NamesOf(Archive()), GetParam().update.names);
}

TEST_P(HostileArchives, SplitCopiesEveryEntryOrRefusesBeforeWritingAVolume) {
    const clitest::RunResult r = Run({"split", "--volume-size", "64k", "a.zip", "set.zip"});
    EXPECT_EQ(r.exitCode, GetParam().split.exitCode) << r.err;
    if (r.exitCode != 0) {
        EXPECT_FALSE(fs::exists(dir_ / "set001.zip"));
        return;
    }
    const clitest::RunResult join = Run({"join", "set.zip", "joined.zip"});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(clitest::NamesOf(dir_ / "joined.zip"), GetParam().split.names);
}

TEST_P(HostileArchives, RepairRecoversEntriesOrRefusesWithoutWriting) {
    const clitest::RunResult r = Run({"repair", "a.zip"});
    EXPECT_EQ(r.exitCode, GetParam().repair.exitCode) << r.err;
    EXPECT_EQ(fs::exists(dir_ / "a_rec.zip") ? clitest::NamesOf(dir_ / "a_rec.zip") : kNone,
              GetParam().repair.names);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Crafted, HostileArchives, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// 65,536 entries, whose count wraps to 0: readers list them all with the warning, writers refuse, and
// the repair writes them all, counted truly in a ZIP64 end record.
TEST(HostileArchives, AWrappedCountIsReadWholeAndOnlyRepairWritesIt) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "a.zip", *WrappedCount());
    testenv::WriteFile(dir / "added.txt", "added\n");
    const clitest::RunOptions options{dir.Path(), {}};
    const clitest::RunResult list = RunCli({"list", "a.zip"}, options);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 65536);
    EXPECT_EQ(RunCli({"test", "a.zip"}, options).exitCode, 0);
    const std::string before = testenv::ReadFile(dir / "a.zip");
    EXPECT_EQ(RunCli({"pack", "a.zip", "added.txt"}, options).exitCode, 1);
    EXPECT_TRUE(testenv::ReadFile(dir / "a.zip") == before);
    EXPECT_EQ(RunCli({"split", "--volume-size", "1m", "a.zip", "set.zip"}, options).exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "set001.zip"));
    const clitest::RunResult repair = RunCli({"repair", "a.zip"}, options);
    EXPECT_EQ(repair.exitCode, 0) << repair.err;
    const clitest::RunResult repaired = RunCli({"list", "a_rec.zip"}, options);
    EXPECT_EQ(repaired.exitCode, 0);
    EXPECT_EQ(repaired.err, "");
    EXPECT_EQ(std::count(repaired.out.begin(), repaired.out.end(), '\n'), 65536);
}

} // namespace
