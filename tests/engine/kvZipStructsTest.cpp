// The ZIP records and their helpers: record layouts against bytes written by the test builder, the
// position list, separator conversion, exact reads and the buffered reader at buffer boundaries.
#include "kvZipStructs.h"
#include "ZipBuilder.h"
#include "kvZipMsg.h"
#include "kvZipXcpt.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Returns the message id of an EZipMaster raised by the action, or 0 when the action returns
// normally; any other exception passes through, and an EZipMaster with id 0 cannot be told apart
// from no exception.
int RaisedId(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZipMaster& ex) {
        return ex.MessageId();
    }
    return 0;
}

// A file with `bytes`, opened for reading; closed and removed with the object.
class InputFile {
public:
    // The folder member is constructed before this body runs, so the file can be written into it;
    // a failed open leaves the descriptor at -1.
    explicit InputFile(const std::string& bytes) {
        testenv::WriteFile(dir_ / "in", bytes);
        fd_ = ::open((dir_ / "in").c_str(), O_RDONLY);
    }
    // Members are destroyed after this body, so the descriptor is closed before the folder and its
    // file are removed.
    ~InputFile() { ::close(fd_); }
    int Fd() const { return fd_; }

private:
    testenv::TempDir dir_;
    int fd_ = -1;
};

TEST(Records, CentralHeaderFieldsLandInTheDirectoryEntry) {
    testzip::ZipEntrySpec e;
    e.name = "dir/sub/file.txt";
    e.data = "content";
    // Bit 0 is the ZIP encryption flag that IsEncrypted reflects below; bit 3 goes with the data
    // descriptor the test reads after the entry's data.
    e.flags = 9;
    e.versionMadeBy = 45;
    e.hostSystem = 11;
    e.versionNeeded = 20;
    // Stored, so packed and unpacked sizes both equal the 7 data bytes.
    e.method = 0;
    // Even seconds, because the DOS time field keeps seconds in two-second steps and an odd value
    // would not round-trip.
    e.dosDateTime = testzip::DosDateTime(1999, 12, 31, 23, 59, 58);
    e.centralExtra = "EXTRA!";
    e.comment = "c";
    e.internalAttributes = 0x0102;
    e.externalAttributes = 0x20;
    testzip::ZipBuilder b;
    b.Add(e);
    const std::string zip = b.Build();
    // With no archive comment the end record is the last fixed-size block of the archive, so the
    // slice from the first central header up to it is exactly the central directory.
    const size_t at = zip.find("PK\x01\x02");
    const size_t endAt = zip.size() - ziplib::kEndRecordSize;
    const ziplib::DirectoryWalk walk = ziplib::WalkDirectory(std::string_view(zip).substr(at, endAt - at));
    ASSERT_EQ(walk.records.size(), 1u);

    ZipDirEntry entry;
    entry.SetFields(walk.records[0]);
    EXPECT_EQ(entry.VersionMadeBy, 45);
    EXPECT_EQ(entry.HostSystem, 11);
    EXPECT_EQ(entry.VersionNeeded, 20);
    EXPECT_EQ(entry.Flags, 9);
    EXPECT_EQ(entry.DosDateTime, e.dosDateTime);
    EXPECT_EQ(entry.Crc, testzip::Crc32("content"));
    EXPECT_EQ(entry.PackedSize, 7u);
    EXPECT_EQ(entry.UnpackedSize, 7u);
    EXPECT_EQ(entry.NameLength, 16);
    EXPECT_EQ(entry.ExtraLength, 6);
    EXPECT_EQ(entry.CommentLength, 1);
    EXPECT_EQ(entry.InternalAttributes, 0x0102);
    EXPECT_EQ(uint32_t{entry.ExternalAttributes}, 0x20u);
    // The only entry, so its local header starts at offset 0.
    EXPECT_EQ(entry.LocalHeaderOffset, 0u);
    EXPECT_TRUE(entry.IsEncrypted);

    uint16_t commentLength = 0;
    const auto end =
        ziplib::EndRecord::Parse(reinterpret_cast<const uint8_t*>(zip.data()) + endAt, commentLength);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->totalEntries, 1u);
    EXPECT_EQ(end->centralOffset, at);
    EXPECT_EQ(end->centralSize, endAt - at);

    ZipLocalHeader local;
    // The header is copied raw from byte 0, so these fields line up only if the struct matches the
    // on-disk layout byte for byte.
    std::memcpy(&local, zip.data(), sizeof local);
    EXPECT_EQ(local.HeaderSig, LocalFileHeaderSig);
    EXPECT_EQ(local.NameLength, 16);
    EXPECT_EQ(uint32_t{local.PackedSize}, 7u);
    ZipDataDescriptor descriptor;
    // The descriptor follows the header, the 16-byte name and the 7 data bytes; the extra field
    // was set for the central header only, so the local header adds no extra bytes here.
    std::memcpy(&descriptor, zip.data() + sizeof local + 16 + 7, sizeof descriptor);
    EXPECT_EQ(descriptor.DataDescSig, ExtLocalSig);
    EXPECT_EQ(descriptor.Crc, testzip::Crc32("content"));
}

TEST(Records, SelfExtractorHeaderSizeIsRoundedToFourBytes) {
    // Across the four cases the size is 18 plus the sum of the five values, rounded up to a
    // multiple of 4: 18 gives 20, 18 + 2 is already 20, and 18 + 1275 = 1293 gives 1296.
    EXPECT_EQ(SfxHeaderSize({3, 0, 0, 0, 5}), 28); // 18 + 8 = 26, rounded up
    EXPECT_EQ(SfxHeaderSize({0, 0, 0, 0, 0}), 20);
    EXPECT_EQ(SfxHeaderSize({2, 0, 0, 0, 0}), 20);
    EXPECT_EQ(SfxHeaderSize({255, 255, 255, 255, 255}), 1296);
}

TEST(TMZipDataList, CreatesItsRecordsAtOnceWithEmptyNames) {
    TMZipDataList list(3);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list.Items(i).Name.empty());
}

TEST(TMZipDataList, IndexOutsideTheRangeRaises10110WithTheRange) {
    TMZipDataList list(2);
    try {
        // One past the last index of a two-record list.
        list.Items(2);
        FAIL() << "no exception";
    } catch (const EZipMaster& ex) {
        EXPECT_EQ(ex.MessageId(), GE_RangeError);
        EXPECT_EQ(ex.Message(), "Indeks (2) poza zakresem 1..1");
    }
    // A negative index raises the same id.
    EXPECT_EQ(RaisedId([&] { list.Items(-1); }), GE_RangeError);
}

TEST(TMZipDataList, LookupIgnoresTheCaseOfAsciiLettersOnly) {
    TMZipDataList list(3);
    list.Items(0).Name = "other";
    list.Items(1).Name = "README.txt";
    list.Items(2).Name = "\xC4\x84.txt"; // "Ą"
    // A match returns the record's index; a name with no match raises DS_EntryLost instead of
    // returning a sentinel.
    EXPECT_EQ(list.IndexOf("readme.TXT"), 1);
    // The non-ASCII bytes must match exactly while the ASCII letters after them may differ in
    // case.
    EXPECT_EQ(list.IndexOf("\xC4\x84.TXT"), 2);
    EXPECT_EQ(RaisedId([&] { list.IndexOf("\xC4\x85.txt"); }), DS_EntryLost); // "ą" is another byte
    EXPECT_EQ(RaisedId([&] { list.IndexOf("missing"); }), DS_EntryLost);
}

TEST(TMZipDataList, NamesLongerThan255BytesNeverMatch) {
    TMZipDataList list(2);
    const std::string longName(300, 'n');
    list.Items(0).Name = longName;
    list.Items(1).Name = std::string(255, 'm');
    // A query longer than 255 bytes finds nothing, even when the stored name is identical.
    EXPECT_EQ(RaisedId([&] { list.IndexOf(longName); }), DS_EntryLost);
    EXPECT_EQ(list.IndexOf(std::string(255, 'M')), 1);
    EXPECT_EQ(list.IndexOf(std::string(255, 'n')), 0); // the stored name takes part up to 255 bytes
}

TEST(Separators, BothSeparatorsBecomeSlashes) {
    EXPECT_EQ(ToDisplayName("dir/sub\\file.txt"), "dir/sub/file.txt");
    EXPECT_EQ(ToStoredName("dir\\sub/file.txt"), "dir/sub/file.txt");
    // No byte of a multi-byte UTF-8 character is changed.
    const std::string polish = "\xC5\xBC\xC3\xB3\xC5\x82w/\xC4\x85";
    EXPECT_EQ(ToDisplayName(polish), polish);
}

TEST(ExactReads, ShortReadRaisesTheGivenId) {
    InputFile file("12345");
    char buffer[8];
    ReadExact(file.Fd(), buffer, 3, DS_LOHBadRead);
    EXPECT_EQ(std::string(buffer, 3), "123");
    // Only two bytes remain after the first read, so this 3-byte read comes up short and raises
    // the id passed in.
    EXPECT_EQ(RaisedId([&] { ReadExact(file.Fd(), buffer, 3, DS_LOHBadRead); }), DS_LOHBadRead);
}

TEST(ExactWrites, FailedWriteRaisesTheGivenId) {
    InputFile file("read only");
    // The descriptor was opened read-only, so the write fails.
    EXPECT_EQ(RaisedId([&] { WriteExact(file.Fd(), "x", 1, DS_CEHBadWrite); }), DS_CEHBadWrite);
}

TEST(Signatures, AWrongSignatureRaisesTheGivenId) {
    // Any value other than the expected signature raises the id passed in; a matching one raises
    // nothing, which RaisedId reports as 0.
    EXPECT_EQ(RaisedId([] { CheckSignature(0x03014B50, CentralFileHeaderSig, DS_CEHWrongSig); }),
              DS_CEHWrongSig);
    EXPECT_EQ(RaisedId([] { CheckSignature(CentralFileHeaderSig, CentralFileHeaderSig, DS_CEHWrongSig); }),
              0);
}

// Records read through buffers of 1 and 7 bytes come out as through a large one.
class BufferedReader : public testing::TestWithParam<size_t> {};

TEST_P(BufferedReader, ReadsAcrossBufferBoundaries) {
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 7);
    InputFile file(bytes);
    TZipBufferedReader reader(GetParam());
    reader.Reset(file.Fd());
    char head[46];
    // With 1- and 7-byte buffers these 46 bytes span many refills (7 × 6 = 42 leaves a partial
    // buffer), so the reader must continue a record across buffer boundaries.
    reader.ReadExact(head, sizeof head, DS_CEHBadRead);
    EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, 46));
    std::string name;
    reader.ReadString(name, 200, DS_CENameLen);
    EXPECT_EQ(name, bytes.substr(46, 200));
    std::string rest;
    // Only 54 bytes remain (300 − 46 − 200), one short of 55, so the string read raises the id
    // passed in.
    EXPECT_EQ(RaisedId([&] { reader.ReadString(rest, 55, DS_CECommentLen); }), DS_CECommentLen);
    // After the failed read nothing is left to read, so Read returns 0.
    EXPECT_EQ(reader.Read(head, 1), 0u);
}

// 64 KiB is larger than the 300-byte file, giving the single-fill case the small buffers are
// compared against.
INSTANTIATE_TEST_SUITE_P(Sizes, BufferedReader, testing::Values(1, 7, 64 * 1024));

} // namespace
