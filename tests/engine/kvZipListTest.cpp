// The directory reader through the engine component: setting ZipFileName lists the archive, entries
// arrive through OnNewName, messages through OnMessage, the end through OnDirUpdate.
#include "SimulatedDrive.h"
#include "ZipBuilder.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

using testzip::Le16;
using testzip::Le32;
using testzip::ZipBuilder;
using testzip::ZipEntrySpec;

namespace {

// One row per OnNewName call, copied out of the ZipDirEntry at the moment of the call: the
// sequence number, the decoded name, both sizes, the decoded comment and the encryption flag.
struct Listed {
    int seqNo;
    std::string name;
    uint64_t packed;
    uint64_t unpacked;
    std::string comment;
    bool encrypted;
};

// Everything one listing run leaves behind. The vectors and the counter are filled by the
// callbacks while SetZipFileName runs. The remaining fields are read from the worker after it
// returns.
struct Listing {
    std::vector<Listed> entries;
    std::vector<int> messages;
    // Tests expect 0 when the listing stops before any directory is read: no end record, or a
    // refused numbered set. They expect 1 otherwise, damaged directories included.
    int dirUpdates = 0;
    bool listed = false; // the directory was read: OnDirUpdate came and ZipFileName is still set
    // In the tests this is the stub length (1000) for a self-extractor. It is 0 for an empty
    // archive and after a damaged directory.
    int64_t firstLocalHeaderOffset = 0;
    std::string archiveComment;
    std::string archiveName;
    bool multiVolume = false;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Listed& e : entries)
            names.push_back(e.name);
        return names;
    }
    // Sequence numbers count every central header, including dropped directory-only entries, so
    // gaps in this list show which headers were not reported.
    std::vector<int> SeqNos() const {
        std::vector<int> seqNos;
        for (const Listed& e : entries)
            seqNos.push_back(e.seqNo);
        return seqNos;
    }
};

// Builds a fresh master for each call, so no state carries over between listings. The listing
// happens inside SetZipFileName, which is why `setup` must run before the name is set: options
// such as SetUseDirOnlyEntries or SetCodePage applied later would not affect this listing.
Listing ListArchive(const std::string& path, const std::function<void(TkvZipMaster&)>& setup = {}) {
    TkvZipMaster zip;
    // Unattended keeps the master from prompting. The RemovableDrive tests show that without an
    // OnGetNextDisk handler an unattended listing ends quietly instead of asking for a disk.
    zip.SetUnattended(true);
    Listing result;
    // Only the message code is recorded; tests compare codes in order, never the text.
    zip.OnMessage = [&](TObject*, int code, const std::string&) { result.messages.push_back(code); };
    // Entries must come from the master itself as sender, not from the worker behind it.
    zip.OnNewName = [&](TObject* sender, int seqNo, ZipDirEntry& e) {
        EXPECT_EQ(sender, &zip);
        result.entries.push_back(
            {seqNo, e.EntryName, e.PackedSize, e.UnpackedSize, e.EntryComment, e.IsEncrypted});
    };
    zip.OnDirUpdate = [&](TObject*) { ++result.dirUpdates; };
    if (setup)
        setup(zip);
    zip.SetZipFileName(path);
    TkvZipWorker& worker = zip.Worker();
    // Both conditions are needed. A damaged directory still fires OnDirUpdate once but clears
    // ZipFileName, and DamagedDirectory expects exactly that combination to count as not listed.
    result.listed = result.dirUpdates > 0 && !zip.ZipFileName().empty();
    result.firstLocalHeaderOffset = worker.FirstLocalHeaderOffset();
    result.archiveComment = worker.ArchiveComment();
    result.archiveName = worker.ArchiveName();
    result.multiVolume = worker.MultiVolume();
    // After a refused listing the worker must hold no directory entries, so no stale entries from
    // a half-read directory remain.
    if (zip.ZipFileName().empty()) {
        EXPECT_EQ(worker.DirCount(), 0);
    }
    return result;
}

// The temporary directory only has to outlive ListArchive, because the whole listing finishes
// inside SetZipFileName before this returns.
Listing ListBytes(const std::string& bytes, const std::function<void(TkvZipMaster&)>& setup = {}) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "test.zip", bytes);
    return ListArchive((dir / "test.zip").string(), setup);
}

// Two stored entries: "a.txt" with 5 bytes and "b.txt" with 6. The builder is returned unbuilt so
// callers can still add a comment, trailer, stub or volume split.
ZipBuilder TwoEntries() {
    ZipBuilder b;
    b.Add("a.txt", "alpha").Add("b.txt", "bravo!");
    return b;
}

// ---- Finding the end record

struct EndRecordCase {
    // Used both as the gtest name suffix and for readable failures, so it must be unique and
    // contain only letters, digits and underscores.
    const char* name;
    // Called once per test run, so every test gets freshly built bytes.
    std::function<std::string()> archive;
    // Expected entry names in callback order; empty when the file is refused.
    std::vector<std::string> names;
    // Expected message codes in the order they arrive; empty means a silent, successful listing.
    std::vector<int> messages;
};

class EndRecordSearch : public testing::TestWithParam<EndRecordCase> {};

TEST_P(EndRecordSearch, ListsWithTheExpectedMessages) {
    const EndRecordCase& c = GetParam();
    // Runs each table row through the ordinary listing path, with default options.
    Listing l = ListBytes(c.archive());
    EXPECT_EQ(l.Names(), c.names);
    EXPECT_EQ(l.messages, c.messages);
    // A file without end record ends the listing before the directory, without OnDirUpdate.
    EXPECT_EQ(l.dirUpdates, c.messages == std::vector<int>{DS_NoValidZip} ? 0 : 1);
}

// A second, complete archive inside the first one's comment: its end record is the last 22 bytes, and
// its directory checks out as well as the first one's.
std::string ArchiveInComment() {
    // The inner archive is complete on its own, so its 22-byte end record ends the outer file,
    // because it sits inside the outer comment.
    ZipBuilder inner;
    inner.Add("inner.txt", "in");
    ZipBuilder outer;
    // The comment also starts with a bare end signature. Only "outer.txt" may be listed, so
    // neither the stray signature nor the inner end record may be taken as the archive's end.
    outer.Add("outer.txt", "out").Comment("PK\x05\x06 stray signature " + inner.Build());
    return outer.Build();
}

// 65535 is the largest value of the 16-bit comment length, so a record behind a 65535-byte comment
// must still be found. With 65536 trailing zero bytes the record starts 65536 + 22 bytes before
// the end, one byte beyond that window, and is never found. Zero bytes or blanks after the archive
// are accepted silently up to some size between 511 and 600 bytes; letters warn at once.
const EndRecordCase kEndRecordCases[] = {
    {"InTheLast22Bytes", [] { return TwoEntries().Build(); }, {"a.txt", "b.txt"}, {}},
    {"BehindALongestComment",
     [] { return TwoEntries().Comment(std::string(65535, 'c')).Build(); },
     {"a.txt", "b.txt"},
     {}},
    // An end record inside the comment of one whose directory is where it says is comment text.
    {"AnArchiveInTheCommentIsCommentText", ArchiveInComment, {"outer.txt"}, {}},
    // A signature whose directory is not where it says is passed over, and the search goes on.
    {"AFalseEndRecordBehindTheArchiveIsPassedOver",
     [] { return TwoEntries().Trailer(Le32(EndCentralDirSig) + std::string(30, 'x')).Build(); },
     {"a.txt", "b.txt"},
     {LI_GarbageAtEOF}},
    {"AFalseEndRecordInTheCommentIsPassedOver",
     [] { return TwoEntries().Comment("note " + Le32(EndCentralDirSig) + std::string(18, '\0')).Build(); },
     {"a.txt", "b.txt"},
     {}},
    {"Behind100ZeroBytesWithoutWarning",
     [] { return TwoEntries().Trailer(std::string(100, '\0')).Build(); },
     {"a.txt", "b.txt"},
     {}},
    {"Behind511BlanksAndLineEndsWithoutWarning",
     [] { return TwoEntries().Trailer(std::string(500, ' ') + std::string(11, '\n')).Build(); },
     {"a.txt", "b.txt"},
     {}},
    {"Behind100LettersWithWarning",
     [] { return TwoEntries().Trailer(std::string(100, 'x')).Build(); },
     {"a.txt", "b.txt"},
     {LI_GarbageAtEOF}},
    {"Behind600ZeroBytesWithWarning",
     [] { return TwoEntries().Trailer(std::string(600, '\0')).Build(); },
     {"a.txt", "b.txt"},
     {LI_GarbageAtEOF}},
    {"CommentRunningPastTheEndWithWarning",
     [] { return TwoEntries().Comment("short").CommentLengthField(40).Build(); },
     {"a.txt", "b.txt"},
     {LI_GarbageAtEOF}},
    {"NotFoundMoreThanTheLongestCommentBeforeTheEnd",
     [] { return TwoEntries().Trailer(std::string(65536, '\0')).Build(); },
     {},
     {DS_NoValidZip}},
    {"ShorterThanAnEndRecord", [] { return std::string("PK\x05\x06short"); }, {}, {DS_NoValidZip}},
    {"EmptyFile", [] { return std::string(); }, {}, {DS_NoValidZip}},
    {"NotAZipFile", [] { return std::string(70000, 'z'); }, {}, {DS_NoValidZip}},
    {"SeventyKilobytesOfEndSignatures",
     [] {
         // Fills 70000 bytes with back-to-back 4-byte end signatures, so every 4-aligned offset in
         // the search window looks like the start of an end record.
         std::string s;
         // 70000 is a multiple of 4, so the loop stops at exactly 70000 bytes, more than 65535 +
         // 22.
         while (s.size() < 70000)
             s += Le32(EndCentralDirSig);
         return s;
     },
     // The nearest "record" claims a comment past the end and a directory on another disk, whose
     // volume does not exist.
     {},
     {LI_GarbageAtEOF, DS_NoInFile}},
};

// The generator turns each row's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Archives, EndRecordSearch, testing::ValuesIn(kEndRecordCases),
                         [](const testing::TestParamInfo<EndRecordCase>& info) { return info.param.name; });

// 21 bytes is one byte short of the 22-byte end record, so no record can fit at all.
TEST(OpenEndOfCentral, RaisesNotAZipArchiveForAFileShorterThanAnEndRecord) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "short.zip", std::string(21, 'P'));
    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetZipFileName((dir / "short.zip").string());
    ZipEndOfCentral endRecord{};
    // OpenEndOfCentral reads the worker's archive name, so it is set directly here, copied from
    // the master.
    zip.Worker().SetArchiveName(zip.ZipFileName());
    try {
        // With `true` the failure is raised as EZipMaster; a return without an exception fails the
        // test.
        zip.Worker().OpenEndOfCentral(endRecord, true);
        FAIL() << "no exception";
    } catch (const EZipMaster& ex) {
        EXPECT_EQ(ex.MessageId(), DS_NoValidZip);
    }
    // The same file opened with `false` reports the failure as a false return instead of an
    // exception.
    EXPECT_FALSE(zip.Worker().OpenEndOfCentral(endRecord, false));
}

// A volume without end record, opened with raising: the message names what the file claims to be.
TEST(OpenEndOfCentral, RaisesWhatAVolumeWithoutEndRecordClaims) {
    // Splitting at byte 40 leaves volumes[0] as the head of a set, with no end record.
    const std::vector<std::string> volumes = TwoEntries().BuildVolumes({40});
    const struct {
        const char* file;
        // Each row pairs a file name with bytes. The name's suffix decides what the volume is said
        // to be: "001.zip", ".z01", ".z02" or plain ".zip". The `substr(4)` rows drop the volume's
        // first four bytes.
        const std::string& bytes;
        int error;
        std::string text;
    } cases[] = {
        {"set001.zip", volumes[0], DS_FirstFileOnHD, ""},
        {"set.z01", volumes[0], DS_FirstInSet, ""},
        {"set.z02", volumes[0].substr(4), DS_NotLastInSet,
         "To jest 2 dysk w zestawie kopii zapasowej,\nprosz\u0119 w\u0142o\u017cy\u0107 ostatni dysk z tego "
         "zestawu"},
        {"set.zip", volumes[0].substr(4), DS_NoValidZip, ""},
    };
    // Each row gets its own directory and master, so files from one row cannot be seen by the
    // next.
    for (const auto& c : cases) {
        testenv::TempDir dir;
        testenv::WriteFile(dir / c.file, c.bytes);
        TkvZipMaster zip;
        zip.SetUnattended(true);
        // The name goes straight to the worker, skipping the listing that SetZipFileName would
        // start.
        zip.Worker().SetArchiveName((dir / c.file).string());
        ZipEndOfCentral endRecord{};
        try {
            zip.Worker().OpenEndOfCentral(endRecord, true);
            ADD_FAILURE() << c.file << ": no exception";
        } catch (const EZipMaster& ex) {
            EXPECT_EQ(ex.MessageId(), c.error) << c.file;
            // Message text is compared only where the row gives one; here that is the
            // DS_NotLastInSet row, whose text names disk 2 taken from ".z02".
            if (!c.text.empty()) {
                EXPECT_EQ(ex.Message(), c.text);
            }
        }
    }
}

// No size limit is left: a file of 4 GiB is searched for its end record like any other.
TEST(OpenEndOfCentral, AFileOf4GiBIsSearchedLikeAnyOther) {
    testenv::TempDir dir;
    const std::string path = (dir / "huge.zip").string();
    // Creates an empty file that ftruncate then extends.
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 1 << 32 is 4294967296 bytes, one past the largest 32-bit value. The file is sparse and all
    // zero, so it holds no end record and must end in DS_NoValidZip rather than a size error.
    if (::ftruncate(fd, int64_t{1} << 32) != 0) {
        ::close(fd);
        // Some filesystems cannot hold such a file; the test is skipped there instead of failing.
        GTEST_SKIP() << "no sparse 4 GiB file here";
    }
    ::close(fd);
    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(path);
    ZipEndOfCentral endRecord{};
    zip.Worker().SetArchiveName(zip.ZipFileName());
    try {
        zip.Worker().OpenEndOfCentral(endRecord, true);
        FAIL() << "no exception";
    } catch (const EZipMaster& ex) {
        EXPECT_EQ(ex.MessageId(), DS_NoValidZip);
    }
}

// ---- Data in front of the archive

TEST(SelfExtractor, WithCorrectedOffsetsListsWithoutWarning) {
    // 1000 bytes of stub data in front of the archive. `true` has the builder shift the stored
    // offsets by the stub length, so they are correct for the file as a whole.
    const std::string stub(1000, 'S');
    Listing l = ListBytes(TwoEntries().Stub(stub, true).Build());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(l.messages.empty());
    // The first local header starts right after the stub.
    EXPECT_EQ(l.firstLocalHeaderOffset, 1000);
}

TEST(SelfExtractor, WithUncorrectedOffsetsWarnsOnceAndFindsTheFirstLocalHeader) {
    const std::string stub(1000, 'S');
    // `false` leaves the offsets relative to the archive's own start. The reader warns once with
    // LI_WrongZipStruct, still lists both entries and still finds the first local header at 1000.
    Listing l = ListBytes(TwoEntries().Stub(stub, false).Build());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(l.messages, std::vector<int>{LI_WrongZipStruct});
    EXPECT_EQ(l.firstLocalHeaderOffset, 1000);
}

TEST(FirstLocalHeader, IsZeroForAnEmptyArchive) {
    // An archive of only an end record: listed, with no entries, and with nothing to place a first
    // local header at, so the offset stays 0.
    Listing l = ListBytes(ZipBuilder().Build());
    EXPECT_TRUE(l.listed);
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(l.firstLocalHeaderOffset, 0);
}

// ---- Entries

ZipBuilder WithFolders() {
    // Four entries, two of them directory-only. "win\\" ends in a backslash, so the
    // trailing-separator test must accept both separators.
    ZipBuilder b;
    b.Add("docs/", "").Add("docs/a.txt", "a").Add("win\\", "").Add("c.txt", "cc");
    return b;
}

// The two folders are dropped but still take sequence numbers 1 and 3, so the kept files report 2
// and 4.
TEST(DirectoryOnlyEntries, AreDroppedButStillCounted) {
    Listing l = ListBytes(WithFolders().Build());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"docs/a.txt", "c.txt"}));
    EXPECT_EQ(l.SeqNos(), (std::vector<int>{2, 4}));
}

TEST(DirectoryOnlyEntries, AreKeptWithUseDirOnlyEntries) {
    // With the option set, both folders are listed. "win\\" comes out as "win/", by the same
    // backslash rule as file names.
    Listing l = ListBytes(WithFolders().Build(), [](TkvZipMaster& zip) { zip.SetUseDirOnlyEntries(true); });
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"docs/", "docs/a.txt", "win/", "c.txt"}));
    EXPECT_EQ(l.SeqNos(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Entries, CarryTheCentralHeaderFields) {
    // A second entry with every central header field set to a distinct value, so each ZipDirEntry
    // field can be checked against its source.
    ZipEntrySpec e;
    e.name = "dir/sub/file.txt";
    e.data = "hello";
    // Flag bit 0 is the ZIP encryption bit, which IsEncrypted must reflect.
    e.flags = 1;
    e.versionMadeBy = 63;
    e.hostSystem = 3;
    e.versionNeeded = 20;
    e.dosDateTime = testzip::DosDateTime(2024, 2, 29, 23, 59, 58);
    // One extra field: 2-byte id, 2-byte length 2, then two data bytes, 6 bytes in all, which
    // ExtraLength must report.
    e.centralExtra = Le16(0xCAFE) + Le16(2) + "xy";
    e.comment = "note";
    e.internalAttributes = 1;
    e.externalAttributes = 0x81A40000;
    ZipBuilder b;
    // "first" comes ahead so the entry under test has a nonzero local header offset. Its 30-byte
    // fixed header, 5-byte name and 1 data byte put the second header at 36.
    b.Add("first", "1").Add(e);
    testenv::TempDir dir;
    testenv::WriteFile(dir / "f.zip", b.Build());

    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetZipFileName((dir / "f.zip").string());
    // DirEntry is zero-based, so index 1 is the spec'd entry, and index 2, one past the two
    // entries, must throw.
    ASSERT_EQ(zip.Worker().DirCount(), 2);
    const ZipDirEntry& d = zip.Worker().DirEntry(1);
    EXPECT_EQ(d.VersionMadeBy, 63);
    EXPECT_EQ(d.HostSystem, 3);
    EXPECT_EQ(d.VersionNeeded, 20);
    EXPECT_EQ(d.Flags, 1);
    EXPECT_EQ(d.Method, 0);
    EXPECT_EQ(d.DosDateTime, e.dosDateTime);
    EXPECT_EQ(d.Crc, testzip::Crc32("hello"));
    EXPECT_EQ(d.PackedSize, 5u);
    EXPECT_EQ(d.UnpackedSize, 5u);
    // "dir/sub/file.txt" has 16 characters.
    EXPECT_EQ(d.NameLength, 16);
    EXPECT_EQ(d.ExtraLength, 6);
    EXPECT_EQ(d.CommentLength, 4);
    EXPECT_EQ(d.DiskStart, 0);
    EXPECT_EQ(d.InternalAttributes, 1);
    // The value is compared as a uint32_t so both sides have the same unsigned type.
    EXPECT_EQ(uint32_t{d.ExternalAttributes}, 0x81A40000u);
    EXPECT_EQ(d.LocalHeaderOffset, 30u + 5 + 1);
    EXPECT_EQ(d.EntryName, "dir/sub/file.txt");
    EXPECT_EQ(d.EntryComment, "note");
    EXPECT_TRUE(d.IsEncrypted);
    EXPECT_EQ(d.ExtraBytes, e.centralExtra);
    EXPECT_THROW(zip.Worker().DirEntry(2), EZipMaster);
}

TEST(Entries, BackslashesInStoredNamesBecomeSlashes) {
    ZipBuilder b;
    // Stored with backslashes; the listing reports forward slashes.
    b.Add("arc\\sub\\test", "t");
    EXPECT_EQ(ListBytes(b.Build()).Names(), std::vector<std::string>{"arc/sub/test"});
}

// ---- Damage

struct DamageCase {
    const char* name;
    std::function<std::string()> archive;
    // The message code each damaged archive must end its listing with.
    int error;
};

class DamagedDirectory : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDirectory, EndsTheListingWithItsError) {
    // ListBytes uses default options, so the damage alone decides the outcome.
    Listing l = ListBytes(GetParam().archive());
    // The error must be the last message; warnings may come before it.
    ASSERT_FALSE(l.messages.empty());
    EXPECT_EQ(l.messages.back(), GetParam().error);
    // Damage must not give a half listing. The name is cleared, so `listed` is false, the offset
    // stays 0, and OnDirUpdate still fires exactly once.
    EXPECT_FALSE(l.listed);
    EXPECT_EQ(l.firstLocalHeaderOffset, 0);
    EXPECT_EQ(l.dirUpdates, 1);
}

// The archive with one byte at `offset` from the start of the central directory replaced.
std::string PatchCentral(size_t offset, char value) {
    std::string zip = TwoEntries().Build();
    // Offsets are relative to the first central header, the one for "a.txt".
    size_t central = zip.find("PK\x01\x02");
    zip[central + offset] = value;
    return zip;
}

// The archive with the end record's 16-bit field at `offset` set to `value`.
std::string PatchEnd(size_t offset, uint16_t value) {
    // TwoEntries has no archive comment, so the end record is exactly the last 22 bytes.
    std::string zip = TwoEntries().Build();
    zip.replace(zip.size() - 22 + offset, 2, Le16(value));
    return zip;
}

// Offsets from the ZIP layout. Byte 3 of the central signature breaks it. Central offset 28 is the
// low byte of the name length, so 0xF0 makes it 240, past the directory's end. End record offset
// 12 is the directory size, and 0x7FFFFFFF is far larger than the file.
const DamageCase kDamageCases[] = {
    {"WrongCentralSignature", [] { return PatchCentral(3, '\x03'); }, DS_CEHWrongSig},
    {"NameRunsPastTheEnd", [] { return PatchCentral(28, '\xF0'); }, DS_CENameLen},
    {"DirectoryLargerThanTheFile",
     [] {
         std::string zip = TwoEntries().Build();
         zip.replace(zip.size() - 22 + 12, 4, Le32(0x7FFFFFFF));
         return zip;
     },
     LI_ReadZipError},
};

// Same naming scheme as the end-record cases.
INSTANTIATE_TEST_SUITE_P(Archives, DamagedDirectory, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// The directory is read by its size: every entry it holds is listed whatever the end record counts,
// with a warning when the count disagrees.
TEST(EntryCount, DisagreeingWithTheDirectoryListsEveryEntryWithAWarning) {
    // Each pair is the total entry count written at end-record offset 10, followed by the messages
    // expected. Only the true count, 2, is silent. Even 0 and 0xFFFF list both entries.
    const std::pair<uint16_t, std::vector<int>> cases[] = {{2, {}},
                                                           {0, {LI_CountMismatch}},
                                                           {1, {LI_CountMismatch}},
                                                           {3, {LI_CountMismatch}},
                                                           {0xFFFF, {LI_CountMismatch}}};
    for (const auto& [count, messages] : cases) {
        // Marks which count failed, since all counts share one test.
        SCOPED_TRACE(count);
        Listing l = ListBytes(PatchEnd(10, count));
        EXPECT_TRUE(l.listed);
        EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(l.messages, messages);
    }
}

TEST(DamagedDirectory, TruncatedHeaderBeforeTheEndRecord) {
    // A directory of one header cut to 14 bytes: the 46-byte read meets the end of the file.
    std::string zip = TwoEntries().Build();
    const size_t central = zip.find("PK\x01\x02");
    // Field order of the hand-made end record: signature, this disk 0, directory disk 0, entries
    // on this disk 1, total entries 1, directory size 14, directory offset, comment length 0. That
    // is 22 bytes.
    std::string end = Le32(EndCentralDirSig) + Le16(0) + Le16(0) + Le16(1) + Le16(1) + Le32(14) +
                      Le32(static_cast<uint32_t>(central)) + Le16(0);
    // The local data is kept. The directory is replaced by a signature and 10 zero bytes, 14 bytes
    // in all, followed directly by the end record.
    Listing l = ListBytes(zip.substr(0, central) + "PK\x01\x02" + std::string(10, '\0') + end);
    EXPECT_EQ(l.messages, std::vector<int>{DS_CEHBadRead});
    EXPECT_FALSE(l.listed);
}

// Every proper prefix is tried, from the empty file up to one byte short. Each must give a message
// or a listing, never a silent empty result.
TEST(DamagedDirectory, EveryTruncationGivesAMessageOrAListing) {
    const std::string zip = TwoEntries().Comment("comment").Build();
    for (size_t length = 0; length < zip.size(); ++length) {
        Listing l = ListBytes(zip.substr(0, length));
        EXPECT_TRUE(!l.messages.empty() || l.listed) << "cut at " << length;
    }
}

// XOR with 0xFF flips all eight bits of one byte at a time, across the whole file, comment
// included.
TEST(DamagedDirectory, EveryFlippedByteGivesAMessageOrAListing) {
    const std::string zip = TwoEntries().Comment("comment").Build();
    for (size_t i = 0; i < zip.size(); ++i) {
        std::string damaged = zip;
        damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
        Listing l = ListBytes(damaged);
        EXPECT_TRUE(!l.messages.empty() || l.listed) << "byte " << i;
    }
}

// The terminate check answers abort every time it is asked.
TEST(Cancel, EndsTheListingWith11007) {
    ZipBuilder b;
    for (int i = 0; i < 10; ++i)
        b.Add("f" + std::to_string(i), "x");
    Listing l = ListBytes(b.Build(), [](TkvZipMaster& zip) {
        zip.OnCheckTerminate = [](TObject*, bool& abort) { abort = true; };
    });
    // One entry is reported before the abort takes effect. Then the listing ends with DS_Canceled
    // as its only message and is not counted as listed.
    EXPECT_EQ(l.messages, std::vector<int>{DS_Canceled});
    EXPECT_FALSE(l.listed);
    EXPECT_EQ(l.entries.size(), 1u);
}

// ---- Missing archives and numbered sets on a fixed drive

TEST(MissingArchive, IsNoErrorAndGivesAnEmptyList) {
    testenv::TempDir dir;
    // The file is never created. A missing archive gives no message and no entries, but still one
    // OnDirUpdate.
    Listing l = ListArchive((dir / "new.zip").string());
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(l.dirUpdates, 1);
}

TEST(NumberedSet, ListsTheLastVolumeForAMissingName) {
    testenv::TempDir dir;
    // The split at byte 40 must give exactly two volumes, which the test writes as name001.zip and
    // name002.zip.
    std::vector<std::string> volumes = TwoEntries().BuildVolumes({40});
    ASSERT_EQ(volumes.size(), 2u);
    testenv::WriteFile(dir / "name001.zip", volumes[0]);
    testenv::WriteFile(dir / "name002.zip", volumes[1]);
    // The plain name does not exist. The reader falls back to the numbered files, opens the last
    // one (where the end record is) and reports its name as the archive name.
    Listing l = ListArchive((dir / "name.zip").string());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(l.archiveName, (dir / "name002.zip").string());
    EXPECT_TRUE(l.multiVolume);
}

TEST(NumberedSet, ReadsADirectorySpreadOverVolumes) {
    ZipBuilder b = TwoEntries();
    const std::string single = b.Build();
    // Cut between the two central headers: the directory starts on disk 1 and ends on disk 2.
    const uint32_t secondHeader =
        static_cast<uint32_t>(single.find("PK\x01\x02", single.find("PK\x01\x02") + 1)) + 4;
    std::vector<std::string> volumes = b.BuildVolumes({40, secondHeader});
    testenv::TempDir dir;
    // Names are "name00" plus a single-digit number, so this scheme only holds for up to nine
    // volumes.
    for (size_t i = 0; i < volumes.size(); ++i)
        testenv::WriteFile(dir / ("name00" + std::to_string(i + 1) + ".zip"), volumes[i]);
    // Every entry must be found even though the directory spans more than one volume file.
    Listing l = ListArchive((dir / "name.zip").string());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(l.messages.empty());
}

TEST(NumberedSet, WithADiskNumberOutOfPlaceIsNoSet) {
    testenv::TempDir dir;
    std::vector<std::string> volumes = TwoEntries().BuildVolumes({40});
    // The only numbered file claims a later disk than its place as 001. It is not taken as a set,
    // and the name is treated as a missing archive: no entries, no message, one OnDirUpdate.
    testenv::WriteFile(dir / "name001.zip", volumes[1]); // claims disk 1 in the first place
    Listing l = ListArchive((dir / "name.zip").string());
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(l.dirUpdates, 1);
}

TEST(NumberedSet, ASingleArchiveNamedLikeAVolumeIsRefused) {
    testenv::TempDir dir;
    // A complete single archive carrying a volume number is refused. No entries are listed and
    // OnDirUpdate never fires.
    testenv::WriteFile(dir / "name001.zip", TwoEntries().Build());
    Listing l = ListArchive((dir / "name.zip").string());
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(l.dirUpdates, 0);
}

// A numbered set and a ".z01" file both fit "name.zip". The listing refuses to pick one: no
// entries and no OnDirUpdate.
TEST(NumberedSet, BesideACompatibleSetIsRefused) {
    testenv::TempDir dir;
    std::vector<std::string> volumes = TwoEntries().BuildVolumes({40});
    testenv::WriteFile(dir / "name001.zip", volumes[0]);
    testenv::WriteFile(dir / "name002.zip", volumes[1]);
    testenv::WriteFile(dir / "name.z01", volumes[0]);
    Listing l = ListArchive((dir / "name.zip").string());
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(l.dirUpdates, 0);
}

TEST(FirstVolume, OpenedInsteadOfTheLastIsNotAZipArchive) {
    testenv::TempDir dir;
    std::vector<std::string> volumes = TwoEntries().BuildVolumes({40});
    // Only the head of a set, under a plain name. It has no end record, so it gives DS_NoValidZip
    // and the listing stops before the directory.
    testenv::WriteFile(dir / "part.zip", volumes[0]);
    Listing l = ListArchive((dir / "part.zip").string());
    EXPECT_EQ(l.messages, std::vector<int>{DS_NoValidZip});
    EXPECT_EQ(l.dirUpdates, 0);
}

// ---- A removable drive (the simulated floppy drive of the platform layer)

class RemovableDrive : public testing::Test {
protected:
    // dir_ is declared first, so the temporary directory exists before folder_ and drive_ are
    // built from it. The folder is registered as the simulated drive, and one floppy-sized disk
    // with a volume label is added and inserted before any test runs.
    RemovableDrive() : folder_((dir_ / "A").string()), drive_(folder_) {
        platform::SetSimulatedDriveFolder(folder_);
        drive_.AddDisk("disk1", platform::SimulatedDrive::kFloppyCapacity, "PKBACK# 001");
        drive_.Insert("disk1");
    }
    // Clears the registration so later tests see no removable drive.
    ~RemovableDrive() override { platform::SetSimulatedDriveFolder(""); }
    std::string OnDisk(const std::string& name) const { return folder_ + "/" + name; }

    testenv::TempDir dir_;
    std::string folder_;
    platform::SimulatedDrive drive_;
};

TEST_F(RemovableDrive, ListsAnArchiveOnTheDisk) {
    testenv::WriteFile(OnDisk("a.zip"), TwoEntries().Build());
    Listing l = ListArchive(OnDisk("a.zip"));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(l.messages.empty());
}

TEST_F(RemovableDrive, AskingForTheLastDiskAndAbortingEndsQuietly) {
    // 100 letters hold no end record, so on a removable drive the reader asks for another disk
    // instead of failing.
    testenv::WriteFile(OnDisk("a.zip"), std::string(100, 'x'));
    std::vector<int> asked;
    Listing l = ListArchive(OnDisk("a.zip"), [&](TkvZipMaster& zip) {
        // The handler records the requested disk and total, then aborts the request.
        zip.OnGetNextDisk = [&](TObject*, int disk, int total, const std::string&, bool& abort) {
            asked.push_back(disk);
            asked.push_back(total);
            abort = true;
        };
    });
    // Both values are 0; nothing in the file tells the reader a disk number or count.
    EXPECT_EQ(asked, (std::vector<int>{0, 0}));
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.messages.empty());
    // The abort ends the listing quietly: no message and no entries, but OnDirUpdate still fires
    // once. Without a handler, the next test gets no OnDirUpdate at all.
    EXPECT_EQ(l.dirUpdates, 1);
}

TEST_F(RemovableDrive, UnattendedCannotAskForADiskAndEndsQuietly) {
    testenv::WriteFile(OnDisk("a.zip"), std::string(100, 'x'));
    Listing l = ListArchive(OnDisk("a.zip"));
    EXPECT_TRUE(l.entries.empty());
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(l.dirUpdates, 0);
}

TEST_F(RemovableDrive, FindsTheSetFileOfAMissingName) {
    // No split points, so the whole archive is one volume. It is written under a numbered name
    // only.
    std::vector<std::string> volumes = TwoEntries().BuildVolumes({});
    testenv::WriteFile(OnDisk("name001.zip"), volumes[0]);
    Listing l = ListArchive(OnDisk("name.zip"));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The missing "name.zip" resolves to the numbered file on the disk.
    EXPECT_EQ(l.archiveName, OnDisk("name001.zip"));
}

// ---- Activity

TEST(PendingListing, RunsWhenTheComponentTurnsActive) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "a.zip", TwoEntries().Build());
    TkvZipMaster zip;
    zip.SetUnattended(true);
    std::vector<std::string> names;
    zip.OnNewName = [&](TObject*, int, ZipDirEntry& e) { names.push_back(e.EntryName); };
    // While the component is inactive, setting the name must not list anything yet.
    zip.SetActive(false);
    zip.SetZipFileName((dir / "a.zip").string());
    EXPECT_TRUE(names.empty());
    // Turning active runs the listing that was left pending, with the name set earlier.
    zip.SetActive(true);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// ---- Code pages. Polish letters: "ą" is 0xA5 in IBM852, 0xB9 in Windows-1250, C4 85 in UTF-8; 0xA5
// in Windows-1250 is "Ą".

struct CodePageCase {
    const char* name;
    // Host system byte of "version made by"; the row names give 0 for FAT, 3 for Unix, 6 for HPFS
    // and 11 for NTFS.
    uint8_t host;
    // Version byte of "version made by"; the NTFS rule depends on whether it is 50.
    uint8_t version;
    uint16_t flags;
    CodePageOpts codePage;
    // Raw name bytes as stored in the archive.
    std::string stored;
    // Central extra field; when nonempty it may supply the name instead of the stored bytes.
    std::string extra;
    // Expected name in UTF-8.
    std::string expected;
};

class CodePageRule : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageRule, DecodesTheNameToUtf8) {
    const CodePageCase& c = GetParam();
    ZipEntrySpec e;
    e.name = c.stored;
    e.data = "x";
    e.hostSystem = c.host;
    e.versionMadeBy = c.version;
    e.flags = c.flags;
    e.centralExtra = c.extra;
    // The comment gets the same raw bytes, so one row checks the comment rule as well.
    e.comment = c.stored;
    ZipBuilder b;
    b.Add(e);
    Listing l = ListBytes(b.Build(), [&](TkvZipMaster& zip) { zip.SetCodePage(c.codePage); });
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].name, c.expected);
    // The Unicode Path field only replaces the name, so comments are checked only in rows without
    // an extra field.
    if (c.extra.empty()) {
        EXPECT_EQ(l.entries[0].comment, c.expected); // comments follow the same rule
    }
}

// Rules shown by the rows. FAT decodes as OEM under cpAuto but not under cpNone, where valid UTF-8
// is kept. HPFS, and NTFS at version 50, always decode as OEM. Unix keeps valid UTF-8 and
// otherwise uses the ANSI code page. cpOEM forces OEM, and the UTF-8 flag skips every conversion.
// Bad UTF-8 becomes EF BF BD, and a name ends at its first NUL. A Unicode Path field wins only
// with a matching CRC, is found after another field, and is ignored when cut to 8 bytes.
const CodePageCase kCodePageCases[] = {
    {"FatHostAutoIsOem", 0, 20, 0, CodePageOpts::cpAuto, "\xA5.txt", "", "ą.txt"},
    {"FatHostNoneIsNotOem", 0, 20, 0, CodePageOpts::cpNone, "\xA5.txt", "", "Ą.txt"},
    {"FatHostNoneKeepsUtf8", 0, 20, 0, CodePageOpts::cpNone, "\xC4\x85.txt", "", "ą.txt"},
    {"HpfsHostIsOemEvenWithNone", 6, 20, 0, CodePageOpts::cpNone, "\xA5", "", "ą"},
    {"NtfsVersion50IsOemEvenWithNone", 11, 50, 0, CodePageOpts::cpNone, "\xA5", "", "ą"},
    {"NtfsOtherVersionIsAnsi", 11, 20, 0, CodePageOpts::cpAuto, "\xB9", "", "ą"},
    {"UnixHostKeepsValidUtf8", 3, 30, 0, CodePageOpts::cpAuto, "\xC4\x85", "", "ą"},
    {"UnixHostAnsiWhenNotUtf8", 3, 30, 0, CodePageOpts::cpAuto, "\xB9", "", "ą"},
    {"OemOptionForAnyHost", 3, 30, 0, CodePageOpts::cpOEM, "\xA5", "", "ą"},
    {"Utf8FlagIsNeverConverted", 11, 50, ZipFlagUtf8, CodePageOpts::cpAuto, "\xC4\x85", "", "ą"},
    {"Utf8FlagWithFatHost", 0, 20, ZipFlagUtf8, CodePageOpts::cpOEM, "\xC4\x85", "", "ą"},
    {"Utf8FlagMalformedIsReplaced", 3, 30, ZipFlagUtf8, CodePageOpts::cpAuto, "a\xFF", "", "a\xEF\xBF\xBD"},
    {"EndsAtTheFirstNul", 3, 30, 0, CodePageOpts::cpAuto, std::string("ab\0cd", 5), "", "ab"},
    {"UnicodePathWithMatchingCrc", 0, 20, 0, CodePageOpts::cpAuto, "a.txt",
     testzip::UnicodePathExtra("a.txt", "ż.txt"), "ż.txt"},
    {"UnicodePathWithWrongCrcIsIgnored", 0, 20, 0, CodePageOpts::cpAuto, "\xA5.txt",
     testzip::UnicodePathExtra("ż.txt", 0x12345678), "ą.txt"},
    {"UnicodePathBehindAnotherField", 0, 20, 0, CodePageOpts::cpAuto, "a",
     Le16(0x5455) + Le16(1) + "x" + testzip::UnicodePathExtra("a", "ł"), "ł"},
    {"UnicodePathCutShortIsIgnored", 0, 20, 0, CodePageOpts::cpAuto, "a",
     testzip::UnicodePathExtra("a", "ł").substr(0, 8), "a"},
};

// Named like the other suites, from each row's name.
INSTANTIATE_TEST_SUITE_P(Names, CodePageRule, testing::ValuesIn(kCodePageCases),
                         [](const testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

// An Info-ZIP Unicode Comment extra field (0x6375) gives an entry's comment when its CRC matches the
// stored comment, as the Unicode Path field gives the name; otherwise the code-page rule decides.
TEST(CodePageRule, UnicodeCommentFieldGivesTheEntrysComment) {
    // Rewrites only the 2-byte field id, so the CRC and the UTF-8 text built for a path field stay
    // as they were.
    auto asCommentField = [](std::string field) {
        field.replace(0, 2, Le16(0x6375));
        return field;
    };
    struct Case {
        const char* what;
        std::string extra;
        std::string expected;
    } cases[] = {
        {"matching CRC", asCommentField(testzip::UnicodePathExtra("\xA5", "żółw")), "żółw"},
        {"wrong CRC", asCommentField(testzip::UnicodePathExtra("żółw", 0x12345678)), "ą"},
        {"a path field is no comment", testzip::UnicodePathExtra("\xA5", "żółw"), "ą"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntrySpec e;
        e.name = "a.txt";
        e.data = "x";
        e.hostSystem = 0;
        e.centralExtra = c.extra;
        e.comment = "\xA5"; // "ą" in IBM852
        ZipBuilder b;
        b.Add(e);
        const Listing l = ListBytes(b.Build());
        ASSERT_EQ(l.entries.size(), 1u);
        EXPECT_EQ(l.entries[0].comment, c.expected);
    }
}

// The OEM code page is a setting: 0x86 0xA5 is "ćą" in IBM852 (the default) and "åÑ" in CP437.
TEST(CodePageRule, OemNamesAndCommentsComeFromTheOemCodePageSet) {
    // Each row pairs an OEM code page number and a code-page option with a host system, and gives
    // the expected result for the name, the entry comment and the archive comment alike.
    struct Case {
        const char* what;
        uint16_t codePage;
        uint8_t host;
        CodePageOpts option;
        std::string expected;
    } cases[] = {
        {"852 for a FAT host", 852, 0, CodePageOpts::cpAuto, "ćą.txt"},
        {"437 for a FAT host", 437, 0, CodePageOpts::cpAuto, "åÑ.txt"},
        {"437 for an HPFS host", 437, 6, CodePageOpts::cpNone, "åÑ.txt"},
        {"437 with cpOEM for a Unix host", 437, 3, CodePageOpts::cpOEM, "åÑ.txt"},
        {"437 leaves a Unix host's Windows-1250 alone", 437, 3, CodePageOpts::cpAuto, "†Ą.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntrySpec e;
        e.name = "\x86\xA5.txt";
        e.comment = e.name;
        e.data = "x";
        e.hostSystem = c.host;
        ZipBuilder b;
        b.Add(e).Comment("\x86\xA5.txt");
        const Listing l = ListBytes(b.Build(), [&](TkvZipMaster& zip) {
            // Both settings are made before SetZipFileName, which is when decoding happens.
            zip.SetOemCodePage(c.codePage);
            zip.SetCodePage(c.option);
        });
        ASSERT_EQ(l.entries.size(), 1u);
        EXPECT_EQ(l.entries[0].name, c.expected);
        EXPECT_EQ(l.entries[0].comment, c.expected);
        // The archive comment follows the same rule, taken from this single entry's host.
        EXPECT_EQ(l.archiveComment, c.expected);
    }
    // A freshly built master defaults to IBM852.
    EXPECT_EQ(TkvZipMaster().OemCodePage(), 852);
}

TEST(CodePageRule, ArchiveCommentUsesTheLastEntryWithANonFatHost) {
    ZipEntrySpec unix;
    unix.name = "u";
    unix.hostSystem = 3;
    ZipEntrySpec fat;
    fat.name = "f";
    fat.hostSystem = 0;
    ZipBuilder b;
    // The Unix entry comes first and the FAT entry last. The Unix entry still decides the archive
    // comment, as the last entry whose host is not FAT, so 0xB9 decodes as Windows-1250.
    b.Add(unix).Add(fat).Comment("\xB9");
    EXPECT_EQ(ListBytes(b.Build()).archiveComment, "ą"); // Windows-1250, not IBM852

    ZipBuilder onlyFat;
    // With no non-FAT entry, the FAT entry's host and version decide.
    onlyFat.Add(fat).Comment("\xA5");
    EXPECT_EQ(ListBytes(onlyFat.Build()).archiveComment, "ą"); // host 0, version 20: IBM852
}

// ---- Samples made by other tools

struct FixtureEntry {
    std::string name;
    // Compared for every row that lists, including rows whose name is left empty and unchecked.
    uint64_t unpacked;
};

struct FixtureCase {
    const char* file;
    // Only rows with `lists` true have their entries and comment checked.
    bool lists; // false: the reader refuses it with a message
    // An empty name in a row means the name is not compared, only the size.
    std::vector<FixtureEntry> entries;
    std::vector<int> messages;
    std::string comment;
};

class PeerFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(PeerFixtures, ListAsTheirReadmeSays) {
    const FixtureCase& c = GetParam();
    // Fixtures are read in place from the shared fixtures directory, not copied to a temporary
    // one.
    Listing l = ListArchive((testenv::FixturesDir() / "zip-peers" / c.file).string());
    EXPECT_EQ(l.listed, c.lists);
    EXPECT_EQ(l.messages, c.messages);
    if (!c.lists)
        return;
    // The entry count must match exactly before sizes are compared index by index.
    ASSERT_EQ(l.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        if (!c.entries[i].name.empty()) {
            EXPECT_EQ(l.entries[i].name, c.entries[i].name);
        }
        EXPECT_EQ(l.entries[i].unpacked, c.entries[i].unpacked) << l.entries[i].name;
    }
    EXPECT_EQ(l.archiveComment, c.comment);
}

// 4294967301 is 2^32 + 5, more than a 32-bit size field can hold, so it can only come from the
// ZIP64 field. The truncated-comment and malformed rows expect DS_NoValidZip and no listing.
const FixtureCase kFixtureCases[] = {
    {"test_read_format_zip.zip", true, {{"file1", 18}, {"file2", 18}}, {}, ""},
    {"test_read_format_zip_length_at_end.zip", true, {{"hello.txt", 6}}, {}, ""},
    {"derived_dd_no_signature.zip", true, {{"hello.txt", 6}}, {}, ""},
    {"test_compat_zip_2.zip", true, {{"file1", 0}, {"file2", 6}}, {}, ""},
    {"test_compat_zip_4.zip", true, {{"foo", 4}, {"bar", 4}, {"baz", 4}}, {}, ""},
    {"test_read_format_zip_sfx",
     true,
     {{"file0", 0}, {"build.sh", 23}},
     {LI_WrongZipStruct},
     "This is a sample file for issue 257."},
    {"test_read_format_zip_padded2.zip", true, {{"file0", 6}, {"file1", 6}}, {LI_GarbageAtEOF}, ""},
    {"test_read_format_zip_comment_stored_1.zip",
     true,
     {{"file0", 0}, {"build.sh", 23}},
     {},
     "This is a sample file for issue 271."},
    {"derived_truncated_comment_stored_1.zip", false, {}, {DS_NoValidZip}, ""},
    {"test_read_format_zip_traditional_encryption_data.zip",
     true,
     {{"bar.txt", 495}, {"foo.txt", 495}},
     {},
     ""},
    {"test_read_format_zip_winzip_aes128.zip", true, {{"README", 6818}}, {}, ""},
    {"test_read_format_zip_encryption_data.zip", true, {{"bar.txt", 20}, {"foo.txt", 20}}, {}, ""},
    {"test_read_format_zip_bzip2.zipx", true, {{"vimrc", 912}}, {}, ""},
    {"test_read_format_zip_lzma.zipx", true, {{"vimrc", 912}}, {}, ""},
    {"test_read_format_zip_filename_utf8_jp.zip",
     true,
     {{"表だよ/一覧表.txt", 5}, {"表だよ/漢字.txt", 5}},
     {},
     ""},
    // Legacy names that no rule of ours maps to their real code page: listed, names decoded somehow.
    {"test_read_format_zip_filename_cp932.zip", true, {{"", 5}, {"", 5}}, {}, ""},
    {"test_read_format_zip_filename_cp866.zip", true, {{"", 6}, {"", 6}}, {}, ""},
    {"test_read_format_zip_7075_utf8_paths.zip",
     true,
     {{"File 1.txt", 9}, {"File 2 - ö.txt", 9}, {"File 3 - ä.txt", 9}, {"File 4 - å.txt", 9}},
     {},
     ""},
    {"test_read_format_zip_msdos.zip", true, {{"abc", 0}, {"def", 0}, {"def/foo", 0}, {"jkl", 0}}, {}, ""},
    {"test_compat_zip_8.zip", true, {{"arc/test", 14}}, {}, ""},
    {"test_read_format_zip_malformed1.zip", false, {}, {DS_NoValidZip}, ""},
    {"test_read_format_zip_extra_padding.zip", false, {}, {DS_NoValidZip}, ""},
    {"test_read_format_zip_size_exceeds_declared_stored.zip", true, {{"first", 10}, {"second", 11}}, {}, ""},
    {"derived_overlapping_entries.zip", true, {{"a.txt", 41}, {"b.txt", 6}}, {}, ""},
    {"test_read_format_zip_nested.zip", true, {{"small.zip", 211}, {"file.txt", 53}}, {}, ""},
    {"test_symlink_1.zip",
     true,
     {{"dlink", 3}, {"file.txt", 0}, {"flink", 8}, {"insecure.link", 10}},
     {},
     ""},
    {"test_symlink_dotdot.zip", true, {{"dotdot", 2}, {"traildot", 6}, {"safe.txt", 3}}, {}, ""},
    // ZIP64 archives of libarchive's tests: the values of the ZIP64 fields are listed.
    {"test_read_format_zip_zip64a.zip", true, {{"-", 6}}, {}, ""},
    {"test_read_format_zip_uncompressed_size_off_by_4gib.zip", true, {{"hello.txt", 4294967301u}}, {}, ""},
    {"test_read_format_zip_with_invalid_traditional_eocd.zip",
     true,
     {{"test1.txt", 0}, {"test2.txt", 0}},
     {},
     ""},
};

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'. For example "test_compat_zip_8.zip" becomes "test_compat_zip_8_zip". The unsigned
// char cast keeps bytes above 127 valid input for isalnum.
std::string FixtureTestName(const testing::TestParamInfo<FixtureCase>& info) {
    std::string name;
    for (const char* p = info.param.file; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ZipPeers, PeerFixtures, testing::ValuesIn(kFixtureCases), FixtureTestName);

// Every file in the fixtures directory except README.md must have a table row, so a fixture cannot
// be added without being listed and checked.
TEST(PeerFixtures, EveryZipFixtureHasARow) {
    std::set<std::string> rows;
    for (const FixtureCase& c : kFixtureCases)
        rows.insert(c.file);
    for (const auto& item : std::filesystem::directory_iterator(testenv::FixturesDir() / "zip-peers")) {
        const std::string name = item.path().filename().string();
        if (name != "README.md") {
            EXPECT_TRUE(rows.count(name)) << name;
        }
    }
}

} // namespace
