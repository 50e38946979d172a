// Multi-volume sets: writing an archive as volumes on a fixed drive (numbered and Info-ZIP-style
// names) and on the simulated removable drive (labels, disk prompts answered while the test swaps
// disks, free-space rules, overwrite questions, wiping), and joining sets, ours and Info-ZIP's, into
// ordinary archives that other tools accept.
#include "ZipBuilder.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "testenv.h"

#include "PathUtils.h"
#include "SimulatedDrive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testzip::ZipBuilder;

namespace {

// Used both as the volume size on a fixed drive and as the capacity of each simulated disk, so a
// set written at this size fills whole disks.
constexpr int kFloppy = 1457664;
// The four-byte spanning marker that a written set starts with. A joined archive drops it again,
// which is why set totals below come out 4 bytes longer than their source.
constexpr uint32_t kSpanSig = 0x08074B50;

// A stored archive of exactly `total` bytes (with `comment`) made of `count` entries of random data.
std::string ArchiveOfSize(size_t total, int count, const std::string& comment = "") {
    const size_t nameLength = 10; // "file00.bin"
    // Each entry costs a 30-byte local header plus a 46-byte central header, each carrying the
    // name once. The end record adds 22 bytes plus the comment. The name length of 10 only holds
    // while `count` stays below 100, and `total` must cover this overhead or `data` wraps around.
    const size_t overhead = count * (30 + 46 + 2 * nameLength) + 22 + comment.size();
    const size_t data = total - overhead;
    ZipBuilder builder;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%02d.bin", i);
        // Splits the data evenly, with the last entry taking the remainder. For 3,000,000 bytes in
        // 30 entries with an 11-byte comment, the overhead is 30*96 + 22 + 11 = 2913. The data is
        // then 2,997,087, giving 99,902 bytes per entry and 99,929 for the last.
        size_t size = data / count + (i == count - 1 ? data % count : 0);
        // Each entry gets its own seed, so entries differ and a misplaced cut shows up in the
        // compared bytes.
        builder.Add(name, testenv::RandomBytes(size, static_cast<unsigned>(i + 1)));
    }
    builder.Comment(comment);
    std::string archive = builder.Build();
    // Guards the overhead arithmetic above: if ZipBuilder's layout differs from it, the test fails
    // here rather than later on odd volume counts.
    EXPECT_EQ(archive.size(), total);
    return archive;
}

// Copies 4 bytes at `at` into a host integer; the caller must keep `at + 4` within `s`.
uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
// The 2-byte counterpart of Le32, with the same bound on `at`.
uint16_t Le16(const std::string& s, size_t at) {
    uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// One central directory record: the volume its local header lies on and its offset within that
// volume.
struct CentralRecord {
    std::string name;
    uint16_t disk;
    uint32_t offset;
};
struct Directory {
    // These stay 0xFFFF when no end record is found, so checks on the disk numbers fail instead of
    // passing on zeros.
    uint16_t thisDisk = 0xFFFF;
    uint16_t centralDisk = 0xFFFF;
    uint32_t centralOffset = 0;
    std::string comment;
    std::vector<CentralRecord> entries;
};

// The end record at the end of `last` (behind it only its comment) and the central directory, which
// must start in `volumes[centralDisk]` and may continue in the following volumes.
Directory ReadDirectory(const std::vector<std::string>& volumes) {
    Directory dir;
    const std::string& last = volumes.back();
    // Searches from the back, as only the comment may follow the end record.
    size_t eocd = last.rfind(std::string("PK\x05\x06", 4));
    EXPECT_NE(eocd, std::string::npos);
    if (eocd == std::string::npos)
        return dir;
    // End record fields: 4 is this volume's number, 6 the volume where the central directory
    // starts, 10 the total entry count, 16 the directory's offset in its start volume, and 20 the
    // comment length. The comment itself begins at 22.
    dir.thisDisk = Le16(last, eocd + 4);
    dir.centralDisk = Le16(last, eocd + 6);
    const uint16_t count = Le16(last, eocd + 10);
    dir.centralOffset = Le32(last, eocd + 16);
    dir.comment = last.substr(eocd + 22, Le16(last, eocd + 20));
    std::string central;
    // Glues the directory back together from its start offset through every later volume. The end
    // record trails the result, but only `count` records are parsed, so it is never read as one.
    for (size_t v = dir.centralDisk; v < volumes.size(); ++v)
        central += v == dir.centralDisk ? volumes[v].substr(dir.centralOffset) : volumes[v];
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Le32(central, pos), 0x02014B50u);
        CentralRecord r;
        // Central header fields: 28, 30 and 32 are the name, extra and comment lengths, 34 the
        // start volume and 42 the local header offset. The name begins at 46, and the three
        // lengths give the step to the next record.
        const uint16_t n = Le16(central, pos + 28), x = Le16(central, pos + 30), c = Le16(central, pos + 32);
        r.disk = Le16(central, pos + 34);
        r.offset = Le32(central, pos + 42);
        r.name = central.substr(pos + 46, n);
        dir.entries.push_back(r);
        pos += 46 + n + x + c;
    }
    return dir;
}

std::vector<std::string> ReadVolumes(const std::vector<fs::path>& paths) {
    std::vector<std::string> volumes;
    for (const fs::path& p : paths)
        volumes.push_back(testenv::ReadFile(p));
    return volumes;
}

bool ToolAvailable(const char* tool) {
    // Uses the shell's `command -v` so tests that need an outside tool can skip when it is
    // missing.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command of the test's own making; its output is shown only when it fails.
int RunQuiet(const std::string& command) {
    // The log name carries the process id, so test processes running side by side write to
    // separate files.
    const fs::path log =
        fs::temp_directory_path() / ("tobolar-span-tool-" + std::to_string(::getpid()) + ".log");
    const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    if (status != 0)
        std::fprintf(stderr, "%s failed:\n%s\n", command.c_str(), testenv::ReadFile(log).c_str());
    fs::remove(log);
    return status;
}

// An engine whose worker runs the span steps directly; every message id is kept.
struct SpanEngine {
    TkvZipMaster zip;
    // Declared after `zip`, so the master exists before this reference to its worker is bound.
    TkvZipWorker& w = zip.Worker();
    std::vector<int> messages;
    SpanEngine() {
        // Makes the master the sender the worker's events report.
        w.SetSender(&zip);
        // Every code is kept, including 0, so `Reported` can look for any message id.
        w.OnMessage = [this](TObject*, int code, const std::string&) { messages.push_back(code); };
    }
    bool Reported(int id) const { return std::find(messages.begin(), messages.end(), id) != messages.end(); }
};

// ---- Fixed drive

class SpanFixedDriveTest : public ::testing::Test {
protected:
    testenv::TempDir dir;
    // Both paths lie in the fixture's own temporary folder, which is fresh for each test.
    std::string source = (dir / "source.zip").string();
    std::string arch = (dir / "arch.zip").string();
};

TEST_F(SpanFixedDriveTest, NumberedVolumesHoldAtMostTheVolumeSizeAndOnlyTheLastHasTheEndRecord) {
    // 3,000,000 bytes plus the 4-byte marker in floppy-sized volumes give 1,457,664 + 1,457,664 +
    // 84,676: exactly three volumes.
    const std::string archive = ArchiveOfSize(3000000, 30, "set comment");
    testenv::WriteFile(source, archive);
    SpanEngine e;
    e.w.SetMaxVolumeSize(kFloppy);
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);

    const std::vector<fs::path> paths{dir / "arch001.zip", dir / "arch002.zip", dir / "arch003.zip"};
    for (const fs::path& p : paths)
        ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_FALSE(fs::exists(dir / "arch004.zip"));
    // Numbered naming gives every volume a number, so no file keeps the archive's plain name.
    EXPECT_FALSE(fs::exists(arch));
    const std::vector<std::string> volumes = ReadVolumes(paths);
    EXPECT_EQ(Le32(volumes[0], 0), kSpanSig);
    size_t total = 0;
    for (size_t v = 0; v < volumes.size(); ++v) {
        EXPECT_LE(volumes[v].size(), static_cast<size_t>(kFloppy));
        total += volumes[v].size();
        const bool hasEnd = volumes[v].find(std::string("PK\x05\x06", 4)) != std::string::npos;
        EXPECT_EQ(hasEnd, v == volumes.size() - 1) << "volume " << v;
    }
    EXPECT_EQ(total, archive.size() + 4);
    // Every volume but the last is filled up to the limit when entry data may be cut anywhere.
    EXPECT_EQ(volumes[0].size(), static_cast<size_t>(kFloppy));

    const Directory d = ReadDirectory(volumes);
    // Volumes are counted from 0, so the third volume reports itself as 2.
    EXPECT_EQ(d.thisDisk, 2);
    EXPECT_EQ(d.comment, "set comment");
    ASSERT_EQ(d.entries.size(), 30u);
    for (const CentralRecord& r : d.entries) {
        ASSERT_LT(r.disk, volumes.size());
        const std::string& v = volumes[r.disk];
        // The 30-byte fixed header and the name must both end inside the volume the directory
        // names.
        ASSERT_LE(r.offset + 30 + r.name.size(), v.size())
            << r.name << ": local header straddles a volume end";
        EXPECT_EQ(Le32(v, r.offset), 0x04034B50u);
        EXPECT_EQ(v.substr(r.offset + 30, r.name.size()), r.name);
    }

    // Listing the set under its own name finds the last volume.
    TkvZipMaster lister;
    lister.SetUnattended(true);
    // `arch.zip` does not exist; setting it as the name is enough to load the set's directory from
    // its numbered volumes.
    lister.SetZipFileName(arch);
    EXPECT_EQ(lister.Worker().DirCount(), 30);
    EXPECT_EQ(fs::path(lister.Worker().ArchiveName()).filename(), "arch003.zip");
}

TEST_F(SpanFixedDriveTest, CompatibleNamesEndWithTheArchiveName) {
    testenv::WriteFile(source, ArchiveOfSize(3000000, 30));
    SpanEngine e;
    e.w.SetMaxVolumeSize(kFloppy);
    // With compatible names, earlier volumes take .z01, .z02 and the last takes the archive's own
    // name, as Info-ZIP splits do.
    e.w.SetSpanOptions(SpanOpts{SpanOptsEnum::spCompatName});
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);
    EXPECT_TRUE(fs::exists(dir / "arch.z01"));
    EXPECT_TRUE(fs::exists(dir / "arch.z02"));
    EXPECT_TRUE(fs::exists(arch));
    EXPECT_FALSE(fs::exists(dir / "arch.z03"));
    EXPECT_FALSE(fs::exists(dir / "arch001.zip"));
    EXPECT_EQ(ReadDirectory(ReadVolumes({dir / "arch.z01", dir / "arch.z02", arch})).thisDisk, 2);

    // Read back without spCompatName: the names on disk decide.
    SpanEngine reader;
    std::string joined = (dir / "joined.zip").string();
    // The reader is given no span options, so it works out the naming from the files it finds.
    ASSERT_EQ(reader.w.ReadSpan(arch, joined, false), 0);
    EXPECT_EQ(testenv::ReadFile(joined), testenv::ReadFile(source));
}

// Entries placed so that a local header, then the end record with its comment, would cross the
// volume limit: each moves whole to the next volume, which the central directory then names.
TEST_F(SpanFixedDriveTest, HeadersAndTheEndRecordNeverStraddleVolumes) {
    const std::string comment(100, 'c');
    // Volume 1: signature (4) + header (30 + 5) + 951 bytes = 990; the next header does not fit.
    ZipBuilder builder;
    builder.Add("a.bin", testenv::RandomBytes(951, 1))
        .Add("b.bin", testenv::RandomBytes(853, 2))
        .Comment(comment);
    testenv::WriteFile(source, builder.Build());
    SpanEngine e;
    e.w.SetMaxVolumeSize(1000);
    // The 1000-byte limit is far below the 65536 minimum that the removable tests show refusing a
    // disk, so the minimum is set to zero here.
    e.w.SetMinFreeVolumeSize(0);
    // The second entry's header cannot go into the 10 bytes left on volume 1, and is expected to
    // open volume 2 at offset 0.
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);

    std::vector<fs::path> paths;
    for (int i = 1; fs::exists(dir / ("arch00" + std::to_string(i) + ".zip")); ++i)
        paths.push_back(dir / ("arch00" + std::to_string(i) + ".zip"));
    const std::vector<std::string> volumes = ReadVolumes(paths);
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].size(), 990u);
    const Directory d = ReadDirectory(volumes);
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[1].disk, 1);
    EXPECT_EQ(d.entries[1].offset, 0u);
    // Volume 2: header (35) + 853 = 888 and the first central header (51); the second one (51) would
    // still fit, but not with the end record and its comment (122 bytes), and it goes with them.
    EXPECT_EQ(volumes[1].size(), 939u);
    EXPECT_EQ(d.centralDisk, 1);
    const std::string& last = volumes.back();
    // The third volume holds b.bin's central header (46 + 5 = 51 bytes), the 22-byte end record
    // and the 100-byte comment: 173 bytes.
    EXPECT_EQ(last.size(), 51 + 22 + comment.size());
    EXPECT_EQ(Le32(last, 0), 0x02014B50u);
    EXPECT_EQ(Le32(last, 51), 0x06054B50u);
    EXPECT_EQ(d.comment, comment);
    EXPECT_EQ(d.thisDisk, volumes.size() - 1);
    for (const std::string& v : volumes)
        EXPECT_LE(v.size(), 1000u);

    SpanEngine reader;
    std::string joined = (dir / "joined.zip").string();
    ASSERT_EQ(reader.w.ReadSpan(arch, joined, false), 0);
    EXPECT_EQ(testenv::ReadFile(joined), testenv::ReadFile(source));

    // Info-ZIP records a header that starts a volume as lying at the end of the one before: the
    // central header of b.bin then names volume 0 at offset 990.
    std::string lastVolume = volumes.back();
    // The last volume starts with b.bin's central header. Bytes 34-35 are its start volume, set
    // here to 0; bytes 42-45 are its offset, set here to 990, the end of volume 0.
    lastVolume[34] = 0;
    lastVolume[35] = 0;
    lastVolume.replace(42, 4, testzip::Le32(990));
    testenv::WriteFile(paths.back(), lastVolume);
    SpanEngine infoZipStyle;
    std::string rejoined = (dir / "rejoined.zip").string();
    ASSERT_EQ(infoZipStyle.w.ReadSpan(arch, rejoined, false), 0)
        << ::testing::PrintToString(infoZipStyle.messages);
    // Compared through EXPECT_TRUE so a failure does not print two whole archives.
    EXPECT_TRUE(testenv::ReadFile(rejoined) == testenv::ReadFile(source));
}

TEST_F(SpanFixedDriveTest, JoinedArchiveIsOrdinaryAndPassesOtherTools) {
    testenv::WriteFile(source, ArchiveOfSize(3000000, 30, "joined comment"));
    SpanEngine e;
    e.w.SetMaxVolumeSize(kFloppy);
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);

    SpanEngine reader;
    std::string joined = (dir / "out" / "joined").string();
    fs::create_directories(dir / "out");
    ASSERT_EQ(reader.w.ReadSpan(arch, joined, false), 0) << ::testing::PrintToString(reader.messages);
    EXPECT_EQ(fs::path(joined).filename(), "joined.zip");
    const std::string bytes = testenv::ReadFile(joined);
    const Directory d = ReadDirectory({bytes});
    // The joined result is a plain single-volume archive: every disk field is 0, and without the
    // marker its bytes equal the source.
    EXPECT_EQ(d.thisDisk, 0);
    EXPECT_EQ(d.centralDisk, 0);
    for (const CentralRecord& r : d.entries)
        EXPECT_EQ(r.disk, 0);
    EXPECT_EQ(bytes, testenv::ReadFile(source));
    if (ToolAvailable("unzip")) {
        // A zero exit from `unzip -tq` means Info-ZIP tested every entry without error.
        EXPECT_EQ(RunQuiet("unzip -tq '" + joined + "'"), 0);
    }
}

TEST_F(SpanFixedDriveTest, JoiningIntoAFolderMakesATemporaryArchiveAndFailuresLeaveNothing) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 4));
    SpanEngine e;
    // 200,004 bytes in 70,000-byte volumes make three volumes, arch001 to arch003.
    e.w.SetMaxVolumeSize(70000);
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);

    SpanEngine reader;
    std::string joined = (dir / "").string();
    ASSERT_EQ(reader.w.ReadSpan(arch, joined, false), 0);
    EXPECT_EQ(fs::path(joined).parent_path(), dir.Path());
    EXPECT_EQ(testenv::ReadFile(joined), testenv::ReadFile(source));

    // A middle volume gone: the joiner reports it and leaves no joined file behind.
    fs::remove(dir / "arch002.zip");
    SpanEngine broken;
    std::string failed = (dir / "failed.zip").string();
    // Reading from the last volume works, but volume 2 is needed for the data and is gone.
    EXPECT_NE(broken.w.ReadSpan((dir / "arch003.zip").string(), failed, false), 0);
    // On failure the reader clears the output name it was given.
    EXPECT_TRUE(failed.empty());
    EXPECT_FALSE(fs::exists(dir / "failed.zip"));
    EXPECT_TRUE(broken.Reported(DS_NoInFile)) << ::testing::PrintToString(broken.messages);
    // The joiner writes through a temporary file; none may be left behind after the failure.
    for (const auto& item : fs::directory_iterator(dir.Path()))
        EXPECT_NE(item.path().extension(), ".tmp") << item.path();
}

TEST_F(SpanFixedDriveTest, ExistingVolumeIsOnlyOverwrittenWhenTheUserSaysSo) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 4));
    // A stale first volume that the writer meets before writing anything.
    testenv::WriteFile(dir / "arch001.zip", "old");
    struct Case {
        const char* name;
        int answer;
        bool written;
    };
    for (const Case& c :
         {Case{"No cancels on a fixed drive", mrNo, false}, Case{"Yes overwrites", mrYes, true},
          Case{"Yes to all overwrites", mrYesToAll, true}}) {
        SCOPED_TRACE(c.name);
        testenv::WriteFile(dir / "arch001.zip", "old");
        SpanEngine e;
        e.w.SetMaxVolumeSize(70000);
        std::vector<std::pair<std::string, int>> asked;
        // `result` arrives holding the question's help context, recorded before the callback
        // overwrites it with the answer.
        e.w.OnZipDialog = [&](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
            asked.emplace_back(msg, result);
            result = c.answer;
        };
        EXPECT_EQ(e.w.WriteSpan(source, arch, false) == 0, c.written);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].first, GetMsgFmt(DS_AskDeleteFile, (dir / "arch001.zip").string()));
        // The incoming result carried the help context DHC_SpanNoOut.
        EXPECT_EQ(asked[0].second, DHC_SpanNoOut);
        EXPECT_EQ(testenv::ReadFile(dir / "arch001.zip") != "old", c.written);
        if (!c.written) {
            // Answering No on a fixed drive ends the whole write as canceled rather than skipping
            // the volume.
            EXPECT_TRUE(e.w.ErrCode() == DS_Canceled);
        }
        // Removes the later volumes so that each case meets only the planted arch001.zip as an
        // existing file.
        for (int i = 2; i <= 4; ++i)
            fs::remove(dir / ("arch00" + std::to_string(i) + ".zip"));
    }
}

// ---- Other tools

TEST_F(SpanFixedDriveTest, InfoZipSplitSetsListAndJoin) {
    if (!ToolAvailable("zip")) {
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    }
    testenv::WriteFile(dir / "in" / "a.bin", testenv::RandomBytes(150000, 7));
    testenv::WriteFile(dir / "in" / "b.txt", std::string(90000, 'x'));
    // `-s 64k` makes Info-ZIP split the stored folder into 64 KiB pieces named izset.z01 and
    // onward, with izset.zip last.
    ASSERT_EQ(RunQuiet("cd '" + dir.Path().string() + "' && zip -q -r -0 -s 64k izset.zip in"), 0);
    ASSERT_TRUE(fs::exists(dir / "izset.z01"));
    ASSERT_EQ(RunQuiet("cd '" + dir.Path().string() + "' && zip -q -s 0 izset.zip --out izwhole.zip"), 0);

    TkvZipMaster lister;
    lister.SetUnattended(true);
    lister.SetZipFileName((dir / "izset.zip").string());
    // Info-ZIP also stores an entry for the folder `in/`, so the listing shows only the two files.
    EXPECT_EQ(lister.Worker().DirCount(), 2); // folder entries are not listed
    EXPECT_TRUE(lister.Worker().MultiVolume());

    SpanEngine reader;
    std::string joined = (dir / "ours.zip").string();
    ASSERT_EQ(reader.w.ReadSpan((dir / "izset.zip").string(), joined, false), 0)
        << ::testing::PrintToString(reader.messages);
    if (ToolAvailable("unzip")) {
        EXPECT_EQ(RunQuiet("unzip -tq '" + joined + "'"), 0);
        // Extracts into a fresh folder `x`, so the compared files can only come from our joined
        // archive.
        ASSERT_EQ(RunQuiet("cd '" + dir.Path().string() + "' && mkdir x && cd x && unzip -q ../ours.zip"), 0);
        EXPECT_EQ(testenv::ReadFile(dir / "x" / "in" / "a.bin"), testenv::ReadFile(dir / "in" / "a.bin"));
        EXPECT_EQ(testenv::ReadFile(dir / "x" / "in" / "b.txt"), testenv::ReadFile(dir / "in" / "b.txt"));
    }
}

TEST_F(SpanFixedDriveTest, OurSplitSetsAreAcceptedByInfoZipAnd7Zip) {
    testenv::WriteFile(source, ArchiveOfSize(400000, 5, "comment"));
    SpanEngine e;
    e.w.SetMaxVolumeSize(100000);
    e.w.SetSpanOptions(SpanOpts{SpanOptsEnum::spCompatName});
    ASSERT_EQ(e.w.WriteSpan(source, arch, false), 0);
    if (ToolAvailable("zip")) {
        // `-s 0 ... --out` has Info-ZIP join our .z01/.z02/.zip set into one archive, which must
        // then test clean.
        ASSERT_EQ(RunQuiet("cd '" + dir.Path().string() + "' && zip -s 0 arch.zip --out izjoined.zip"), 0);
        if (ToolAvailable("unzip")) {
            EXPECT_EQ(RunQuiet("unzip -tq '" + (dir / "izjoined.zip").string() + "'"), 0);
        }
    }
    if (ToolAvailable("7z")) {
        // 7-Zip reads the split set directly through its last volume.
        EXPECT_EQ(RunQuiet("7z t '" + (dir / "arch.zip").string() + "'"), 0);
    }
}

// ---- Simulated removable drive

class SpanRemovableTest : public ::testing::Test {
protected:
    // `dir` is declared before `drive`, so the temporary folder exists when the drive's folder
    // path is built from it.
    SpanRemovableTest() : drive((dir / "floppy").string()) {
        // Routes the platform layer's drive queries to this simulated drive for the fixture's
        // lifetime.
        platform::SetSimulatedDriveFolder(drive.Folder());
        source = (dir / "source.zip").string();
        target = platform::PathJoin(drive.Folder(), "arch.zip");
    }
    // Clears the route again, so tests outside this fixture see no simulated drive.
    ~SpanRemovableTest() override { platform::SetSimulatedDriveFolder(""); }

    // Adds floppies "d1" ... "dN".
    void AddDisks(int count, int64_t capacity = kFloppy) {
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(drive.AddDisk("d" + std::to_string(i), capacity));
    }
    std::string DiskFile(const std::string& disk, const std::string& name = "arch.zip") const {
        return testenv::ReadFile(fs::path(drive.DiskFolder(disk)) / name);
    }
    // Answers the disk prompts by inserting the disk asked for.
    void SwapOnRequest(SpanEngine& e) {
        // Each request is logged as (sequence number, total count) for the tests to compare.
        e.w.OnGetNextDisk = [this](TObject*, int seqNo, int total, const std::string&, bool& abort) {
            requests.emplace_back(seqNo, total);
            // A sequence number of 0 asks for the last disk, which is `lastDisk`. An abort is
            // signalled when the named disk cannot be inserted.
            abort = !drive.Insert("d" + std::to_string(seqNo == 0 ? lastDisk : seqNo));
        };
    }

    testenv::TempDir dir;
    platform::SimulatedDrive drive;
    std::string source;
    std::string target;
    std::vector<std::pair<int, int>> requests;
    int lastDisk = 3;
};

TEST_F(SpanRemovableTest, VolumesGoOnLabelledDisksAndJoinBack) {
    testenv::WriteFile(source, ArchiveOfSize(3000000, 30));
    // Three floppies hold the 3,000,004 bytes of the set, as on the fixed drive.
    AddDisks(3);
    ASSERT_TRUE(drive.Insert("d1"));
    SpanEngine e;
    SwapOnRequest(e);
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    // The first disk is taken as it is; the others are asked for with the estimated count.
    ASSERT_EQ(requests.size(), 2u);
    // Disk 1 is already in the drive, so the first request is for disk 2, with the total estimated
    // as 3 from the source size.
    EXPECT_EQ(requests[0], std::make_pair(2, 3));
    EXPECT_EQ(requests[1], std::make_pair(3, 3));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(drive.Insert("d" + std::to_string(i)));
        // Each disk is labelled with its number in the set, which is how a removable set tells its
        // volumes apart.
        EXPECT_EQ(drive.ReadLabel().Label, "PKBACK# 00" + std::to_string(i));
    }
    const Directory d = ReadDirectory({DiskFile("d1"), DiskFile("d2"), DiskFile("d3")});
    EXPECT_EQ(d.thisDisk, 2);

    // Joining starts with the disk in the drive (the first), asks for the last one, then for each.
    ASSERT_TRUE(drive.Insert("d1"));
    requests.clear();
    SpanEngine reader;
    SwapOnRequest(reader);
    std::string joined = (dir / "joined.zip").string();
    ASSERT_EQ(reader.w.ReadSpan(target, joined, false), 0) << ::testing::PrintToString(reader.messages);
    ASSERT_FALSE(requests.empty());
    // The end record lies on the last disk, so the joiner asks for it first.
    EXPECT_EQ(requests[0].first, 0); // "insert the last disk"
    EXPECT_EQ(testenv::ReadFile(joined), testenv::ReadFile(source));
}

TEST_F(SpanRemovableTest, PromptsGoThroughTheDialogWithTheirContexts) {
    testenv::WriteFile(source, ArchiveOfSize(2000000, 10));
    AddDisks(2);
    ASSERT_TRUE(drive.Insert("d1"));
    SpanEngine e;
    std::vector<std::pair<std::string, int>> asked;
    // With no OnGetNextDisk handler, the disk request comes as a dialog, and the callback swaps
    // the disk before answering OK.
    e.w.OnZipDialog = [&](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
        asked.emplace_back(msg, result);
        drive.Insert("d2");
        result = mrOk;
    };
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    ASSERT_EQ(asked.size(), 1u);
    // The prompt text is the "insert volume" message followed by the drive message for the
    // simulated root.
    EXPECT_EQ(asked[0].first, GetMsgFmt(DS_InsertVolume, 2, 2) + GetMsgFmt(DS_InDrive, drive.Root()));
    // The incoming result carried the help context DHC_SpanOvr.
    EXPECT_EQ(asked[0].second, DHC_SpanOvr);
    EXPECT_EQ(asked[0].first, "Proszę włożyć dysk 2 z 2\ndo napędu: " + drive.Root());
}

TEST_F(SpanRemovableTest, UnattendedUseStopsAtTheFirstPrompt) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 2));
    AddDisks(1);
    // No disk is in the drive, so the very first step already needs someone to insert one.
    ASSERT_TRUE(drive.Eject());
    SpanEngine e;
    e.w.SetUnattended(true);
    EXPECT_NE(e.w.WriteSpan(source, target, false), 0);
    EXPECT_EQ(e.w.ErrCode(), DS_NoUnattSpan);
}

TEST_F(SpanRemovableTest, MinFreeVolumeSizeRefusesADiskWithTooLittleRoom) {
    testenv::WriteFile(source, ArchiveOfSize(50000, 2));
    struct Case {
        const char* name;
        int minFree;
        bool refused;
    };
    // The archive needs about 50,004 bytes and the disk has 60,000 free; only the 65,536 minimum
    // turns it away.
    for (const Case& c : {Case{"65536 refuses 60000 free", 65536, true}, Case{"0 accepts it", 0, false}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own disk, named after its minimum, so the two cases do not share
        // files.
        const std::string disk = std::string("small") + std::to_string(c.minFree);
        ASSERT_TRUE(drive.AddDisk(disk, 60000));
        ASSERT_TRUE(drive.Insert(disk));
        ASSERT_EQ(drive.Space().FreeBytes, 60000);
        SpanEngine e;
        e.w.SetMinFreeVolumeSize(c.minFree);
        std::vector<std::pair<std::string, int>> asked;
        e.w.OnZipDialog = [&](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
            asked.emplace_back(msg, result);
            result = mrCancel;
        };
        EXPECT_EQ(e.w.WriteSpan(source, target, false) != 0, c.refused);
        if (c.refused) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].first, GetMsg(DS_NoDiskSpace));
            EXPECT_EQ(asked[0].second, DHC_WrtSpnDel);
            // The writer creates the volume file before the check, and removes it again after the
            // Cancel.
            EXPECT_FALSE(fs::exists(target)); // the new file is deleted again
        } else {
            EXPECT_TRUE(asked.empty());
            const std::string written = DiskFile(disk);
            // Accepted, the whole archive plus the 4-byte marker fits as one volume.
            EXPECT_EQ(written.size(), testenv::ReadFile(source).size() + 4);
            EXPECT_EQ(Le32(written, 0), kSpanSig);
        }
    }
}

// Nobody can answer the question about a disk without room: the run reports that cause, not a dialog
// it never tried to show.
TEST_F(SpanRemovableTest, ADiskWithoutRoomIsTheErrorWhereNobodyCanBeAsked) {
    testenv::WriteFile(source, ArchiveOfSize(50000, 2));
    ASSERT_TRUE(drive.AddDisk("full", 60000));
    ASSERT_TRUE(drive.Insert("full"));
    for (const bool unattended : {true, false}) {
        // `false` leaves OnZipDialog unset, so there is nobody to answer even though the run is
        // attended.
        SCOPED_TRACE(unattended ? "unattended" : "no user interface");
        SpanEngine e;
        e.w.SetUnattended(unattended);
        e.w.SetMinFreeVolumeSize(65536);
        EXPECT_NE(e.w.WriteSpan(source, target, false), 0);
        EXPECT_EQ(e.w.ErrCode(), DS_NoDiskSpace);
        // The error text is the Polish "not enough free space" message, the same in both cases.
        EXPECT_EQ(e.w.ErrMessage(), "Wskazany dysk nie ma wystarczającej ilości wolnej przestrzeni");
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(SpanRemovableTest, KeepFreeReservesAreRoundedToSectors) {
    testenv::WriteFile(source, ArchiveOfSize(2000000, 10));
    AddDisks(2);
    ASSERT_TRUE(drive.Insert("d1"));
    SpanEngine e;
    e.w.SetKeepFreeOnAllDisks(1000);
    SwapOnRequest(e);
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    // The first disk holds 1,457,664 − 2,024 = 1,455,640 bytes, while the reserve reads back as
    // 1000 rounded up to 1024.
    EXPECT_EQ(DiskFile("d1").size(), static_cast<size_t>(kFloppy - 1000 - 1024));
    EXPECT_EQ(e.w.KeepFreeOnAllDisks(), 1024u);
}

TEST_F(SpanRemovableTest, OverwriteQuestionsForAnExistingFileAndForAPreviousDisk) {
    testenv::WriteFile(source, ArchiveOfSize(2000000, 10));
    AddDisks(2);
    ASSERT_TRUE(drive.Insert("d1"));
    // An existing file of the same name on disk 1 triggers the first overwrite question.
    testenv::WriteFile(fs::path(drive.Folder()) / "arch.zip", "old");
    SpanEngine e;
    int diskRequests = 0;
    e.w.OnGetNextDisk = [&](TObject*, int, int, const std::string&, bool&) {
        // First the user puts disk 1 back by mistake, then the right one.
        drive.Insert(++diskRequests == 1 ? "d1" : "d2");
    };
    std::vector<std::pair<std::string, int>> asked;
    e.w.OnZipDialog = [&](TObject*, const std::string& title, std::string& msg, int& result, TMsgDlgButtons) {
        EXPECT_EQ(title, "Potwierdź");
        asked.emplace_back(msg, result);
        // Yes to overwriting the stale file, then No when disk 1 comes back as the next volume,
        // which makes the writer ask for a disk again.
        result = asked.size() == 1 ? mrYes : mrNo;
    };
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, GetMsgFmt(DS_AskDeleteFile, target));
    // The second question names disk 1 as the previous disk of this set; the second request then
    // inserts d2.
    EXPECT_EQ(asked[1].first, GetMsgFmt(DS_AskPrevFile, 1));
    EXPECT_EQ(asked[1].second, DHC_SpanNoOut);
    EXPECT_EQ(diskRequests, 2);
    const Directory d = ReadDirectory({DiskFile("d1"), DiskFile("d2")});
    EXPECT_EQ(d.entries.size(), 10u);
}

// A wipe is asked for with what it would take (the medium, its label and size, the files and bytes on
// it), defaulting to No; a medium of more than a few hundred files or above 64 GiB must also have its
// name typed. Whatever is not agreed to stays on the disk.
TEST_F(SpanRemovableTest, WipeAsksWithWhatWouldGoAndALargeMediumNeedsItsNameTyped) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 3));
    struct Case {
        const char* name;
        int64_t capacity;
        int files;
        // When a question is asked, the callback answers with `result` and writes the typed name
        // back into `msg`.
        std::vector<std::pair<int, std::string>> answers; // result and typed text, per question
        size_t questions;
        bool wiped;
        const char* bytes; // what the files hold, as the question says it
    };
    // Built as a 64-bit value, since 100 << 30 overflows an int.
    const int64_t big = int64_t{100} << 30;
    const std::vector<Case> cases = {
        {"a floppy, No", kFloppy, 2, {{mrNo, ""}}, 1, false, "8 B"},
        {"a floppy, Yes", kFloppy, 2, {{mrYes, ""}}, 1, true, "8 B"},
        {"100 GiB, Yes and the name mistyped", big, 2, {{mrYes, ""}, {mrOk, "flopy"}}, 2, false, "8 B"},
        {"100 GiB, Yes and the name typed", big, 2, {{mrYes, ""}, {mrOk, "floppy"}}, 2, true, "8 B"},
        {"400 files, Yes and Cancel", kFloppy, 400, {{mrYes, ""}, {mrCancel, "floppy"}}, 2, false, "1.6 KiB"},
        {"400 files, Yes and the name typed",
         kFloppy,
         400,
         {{mrYes, ""}, {mrOk, "floppy"}},
         2,
         true,
         "1.6 KiB"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new disk for each case (w1, w2, ...), so files left from a refused wipe do not pile up
        // into the next case.
        const std::string disk = "w" + std::to_string(++round);
        ASSERT_TRUE(drive.AddDisk(disk, c.capacity, "KOPIA"));
        ASSERT_TRUE(drive.Insert(disk));
        for (int i = 0; i < c.files; ++i)
            testenv::WriteFile(fs::path(drive.Folder()) / "sub" / ("f" + std::to_string(i) + ".txt"), "1234");
        SpanEngine e;
        e.w.SetSpanOptions(SpanOpts{SpanOptsEnum::spWipeFiles});
        std::vector<std::pair<std::string, int>> asked;
        e.w.OnZipDialog = [&](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
            asked.emplace_back(msg, result);
            const size_t i = asked.size() - 1;
            // Questions beyond the planned answers get Cancel and no text.
            result = i < c.answers.size() ? c.answers[i].first : mrCancel;
            msg = i < c.answers.size() ? c.answers[i].second : "";
        };
        e.w.WriteSpan(source, target, false);
        ASSERT_EQ(asked.size(), c.questions) << ::testing::PrintToString(asked);
        EXPECT_EQ(asked[0].second, DHC_FormErase);
        // The 1,457,664-byte capacity shows as "1.4 MiB", and the 100 GiB disk as "100.0 GiB".
        const std::string size = c.capacity == big ? "100.0 GiB" : "1.4 MiB";
        EXPECT_EQ(asked[0].first,
                  GetMsgFmt(ER_EraseDetails, drive.Folder(), "KOPIA", size, c.files, c.bytes));
        if (c.questions > 1) {
            EXPECT_EQ(asked[1].second, DHC_FormEraseTyped);
            // The name to type is "floppy", the last part of the simulated drive's folder.
            EXPECT_EQ(asked[1].first, GetMsgFmt(ER_EraseTyped, drive.Folder(), size, c.files, "floppy"));
        }
        // The wiped cases leave nothing of `sub`; the refused ones keep all of it.
        EXPECT_EQ(fs::exists(fs::path(drive.DiskFolder(disk)) / "sub" / "f0.txt"), !c.wiped);
    }
    // Pins the full Polish wording and layout of the wipe question for sample values.
    EXPECT_EQ(GetMsgFmt(ER_EraseDetails, "/media/jan/KOPIA", "KOPIA", "59.6 GiB", 12, "3.0 MiB"),
              "Wymazać wszystko z nośnika /media/jan/KOPIA?\nEtykieta: KOPIA\nPojemność: 59.6 GiB\n"
              "Do usunięcia: 12 plików, 3.0 MiB");
}

// Without anyone to answer, nothing is wiped: the volume goes beside what the disk holds.
TEST_F(SpanRemovableTest, WithoutAnAnswerNothingIsWiped) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 3));
    AddDisks(1);
    ASSERT_TRUE(drive.Insert("d1"));
    testenv::WriteFile(fs::path(drive.Folder()) / "junk.txt", "junk");
    SpanEngine e;
    e.w.SetSpanOptions(SpanOpts{SpanOptsEnum::spWipeFiles});
    // No OnZipDialog handler is set, so the wipe question goes unanswered and the write still
    // succeeds.
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    EXPECT_TRUE(fs::exists(fs::path(drive.Folder()) / "junk.txt"));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(SpanRemovableTest, TryFormatFormatsTheSimulatedDiskWithoutTheEraseQuestion) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 3));
    // The fourth argument leaves the disk unformatted.
    ASSERT_TRUE(drive.AddDisk("d1", kFloppy, "OLD", false)); // unformatted
    ASSERT_TRUE(drive.Insert("d1"));
    SpanEngine e;
    e.w.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpanErase}); // an unformatted disk counts as present
    e.w.SetSpanOptions(SpanOpts{SpanOptsEnum::spWipeFiles, SpanOptsEnum::spTryFormat});
    int dialogs = 0;
    e.w.OnZipDialog = [&](TObject*, const std::string&, std::string&, int& result, TMsgDlgButtons) {
        ++dialogs;
        result = mrCancel;
    };
    ASSERT_EQ(e.w.WriteSpan(source, target, false), 0) << ::testing::PrintToString(e.messages);
    EXPECT_EQ(dialogs, 0);
    // Formatting has made the disk ready and given it the first set label.
    EXPECT_EQ(drive.ReadLabel().State, platform::VolumeState::Ready);
    EXPECT_EQ(drive.ReadLabel().Label, "PKBACK# 001");
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(SpanRemovableTest, StatusDiskEventReplacesTheQuestions) {
    testenv::WriteFile(source, ArchiveOfSize(200000, 3));
    AddDisks(1);
    ASSERT_TRUE(drive.Insert("d1"));
    // The same file name on the disk makes the writer report a status instead of asking.
    testenv::WriteFile(fs::path(drive.Folder()) / "arch.zip", "old");
    struct Case {
        const char* name;
        int action;
        bool written;
    };
    // In "cancel" the write fails and `arch.zip` stays as it was, so the "go on" case still finds
    // it and gets the same status.
    for (const Case& c : {Case{"cancel", 4, false}, Case{"go on", 1, true}}) {
        SCOPED_TRACE(c.name);
        SpanEngine e;
        std::vector<int> statuses;
        e.w.OnStatusDisk = [&](TObject*, int previous, const std::string& file, TZipDiskStatus status,
                               TZipDiskAction& action) {
            // The status names disk 1 and the target path.
            EXPECT_EQ(previous, 1);
            EXPECT_EQ(file, target);
            statuses.push_back(status);
            action = static_cast<TZipDiskAction>(c.action);
        };
        EXPECT_EQ(e.w.WriteSpan(source, target, false) == 0, c.written);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0], zdsSameFileName);
    }
}

// ---- Through the component: the add writes and the extract joins

TEST(SpanComponentTest, AddWritesASetAndExtractJoinsIt) {
    if (!fs::exists(testenv::BinDir() / "libzipdll.so") || !fs::exists(testenv::BinDir() / "libunzdll.so")) {
        GTEST_SKIP() << "the compression libraries are not built";
    }
    testenv::TempDir dir;
    testenv::WriteFile(dir / "in" / "big.bin", testenv::RandomBytes(500000, 3));
    testenv::WriteFile(dir / "in" / "small.txt", "small");
    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetDLLDirectory(testenv::BinDir().string());
    // Spanning through the component: the add writes a temporary archive and then splits it into
    // the set.
    zip.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddDirNames});
    // Over 500,000 stored bytes in 200,000-byte volumes need three volumes, set001 to set003.
    zip.SetMaxVolumeSize(200000);
    zip.SetAddCompLevel(0);
    zip.SetRootDir((dir / "in").string());
    zip.SetZipFileName((dir / "set.zip").string());
    zip.SetFSpecArgs({"big.bin", "small.txt"});
    ASSERT_EQ(zip.AddFiles(), 0) << zip.ErrMessage();
    EXPECT_TRUE(fs::exists(dir / "set001.zip"));
    EXPECT_TRUE(fs::exists(dir / "set003.zip"));
    // Setting the name again makes the worker read the directory of the set just written.
    zip.SetZipFileName((dir / "set.zip").string());
    EXPECT_EQ(zip.Worker().DirCount(), 2);

    fs::create_directories(dir / "out");
    zip.SetExtrBaseDir((dir / "out").string());
    zip.SetFSpecArgs({"*"});
    // The extract joins the set before extracting, so both files come back byte for byte.
    EXPECT_EQ(zip.ExtractFiles(), 0) << zip.ErrMessage();
    EXPECT_EQ(testenv::ReadFile(dir / "out" / "big.bin"), testenv::ReadFile(dir / "in" / "big.bin"));
    EXPECT_EQ(testenv::ReadFile(dir / "out" / "small.txt"), "small");
}

} // namespace
