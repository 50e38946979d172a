// The ZIP64 forms of the shared records: written only where a value needs them, read back through the
// one directory reader whether the values sit in the extra field or the ZIP64 end record.
#include "ZipDirectory.h"
#include "ZipRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ziplib;

constexpr uint64_t kFiveGiB = 5ull << 30;

ReadAtFunction ReaderOf(const std::string& file) {
    return [&file](uint64_t offset, void* buffer, size_t length) {
        if (offset > file.size() || file.size() - offset < length)
            return false;
        std::memcpy(buffer, file.data() + offset, length);
        return true;
    };
}

// One stored entry "a.txt" whose header is written with `zip64` sizes and offset, behind `prefix`
// bytes the offsets do not count, and an end record forced into its ZIP64 form when asked.
std::string Archive(bool zip64Entry, bool zip64End, const std::string& prefix = {}) {
    LocalHeader local;
    local.name = "a.txt";
    local.crc = 0x3610A686; // "hello"
    local.packedSize = local.unpackedSize = 5;
    local.reserveZip64 = zip64Entry;
    std::string file = prefix;
    local.AppendTo(file);
    file += "hello";
    CentralHeader central;
    central.name = local.name;
    central.crc = local.crc;
    central.packedSize = central.unpackedSize = 5;
    const uint64_t centralOffset = file.size() - prefix.size();
    central.AppendTo(file);
    if (zip64Entry) {
        // Every value in the extra field, the classic fields holding markers.
        const size_t at = file.size() - central.Size();
        std::string values;
        PutLE64(values, 5);
        PutLE64(values, 5);
        PutLE64(values, 0);
        std::string field;
        PutLE16(field, kZip64ExtraTag);
        PutLE16(field, static_cast<uint16_t>(values.size()));
        file.insert(at + kCentralHeaderSize + central.name.size(), field + values);
        for (size_t offset : {20u, 24u, 42u})
            std::memset(file.data() + at + offset, 0xFF, 4);
        file[at + 30] = static_cast<char>(field.size() + values.size());
    }
    EndRecord end;
    end.entriesOnDisk = end.totalEntries = 1;
    end.centralOffset = centralOffset;
    end.centralSize = file.size() - prefix.size() - centralOffset;
    std::string records;
    end.AppendTo(records);
    if (zip64End) {
        // What a writer that always uses ZIP64 puts there: a count that forces the ZIP64 records, and
        // markers in the classic record; the ZIP64 record's counts are then set back to the truth.
        EndRecord forced = end;
        forced.totalEntries = forced.entriesOnDisk = kZip64Marker16;
        records.clear();
        forced.AppendTo(records);
        std::string one;
        PutLE64(one, 1);
        records.replace(24, 8, one); // entries on this disk
        records.replace(32, 8, one); // entries in all
    }
    return file + records;
}

TEST(Zip64Records, ValuesThatFitKeepTheClassicBytes) {
    CentralHeader header;
    header.name = "x";
    header.packedSize = header.unpackedSize = header.localHeaderOffset = kZip64Marker32 - 1;
    header.diskStart = kZip64Marker16 - 1;
    std::string bytes;
    header.AppendTo(bytes);
    EXPECT_EQ(bytes.size(), kCentralHeaderSize + 1);
    EXPECT_EQ(header.Zip64Extra(), "");

    EndRecord end;
    end.totalEntries = end.entriesOnDisk = 0xFFFE;
    end.centralSize = end.centralOffset = kZip64Marker32 - 1;
    EXPECT_FALSE(end.NeedsZip64());
    std::string record;
    end.AppendTo(record);
    EXPECT_EQ(record.size(), kEndRecordSize);
}

// Each value past its classic field goes into the extra field in the fixed order, and comes back
// from it; the field is left out of the extra field the reader hands on.
TEST(Zip64Records, CentralHeaderCarriesLargeValuesInItsExtraField) {
    struct Case {
        uint64_t unpacked, packed, offset;
        uint32_t disk;
        size_t fieldLength;
    };
    for (const Case& c :
         {Case{kFiveGiB, 100, 7, 0, 8}, Case{kFiveGiB, kFiveGiB - 1, 7, 0, 16}, Case{10, 10, kFiveGiB, 0, 8},
          Case{kZip64Marker32, 1, 2, 0x10000, 12}, Case{kFiveGiB, kFiveGiB, kFiveGiB, 0x10000, 28}}) {
        CentralHeader header;
        header.versionNeeded = 20;
        header.name = "big.bin";
        header.extra = MakeExtendedTimestamp(1000);
        header.unpackedSize = c.unpacked;
        header.packedSize = c.packed;
        header.localHeaderOffset = c.offset;
        header.diskStart = c.disk;
        std::string bytes;
        header.AppendTo(bytes);
        ASSERT_EQ(bytes.size(), header.Size());
        EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 6), kVersionZip64);
        EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 30), 4 + c.fieldLength + 9);

        const DirectoryWalk walk = WalkDirectory(bytes);
        ASSERT_EQ(walk.records.size(), 1u);
        const CentralHeader back = walk.records[0].Header();
        EXPECT_EQ(back.unpackedSize, c.unpacked);
        EXPECT_EQ(back.packedSize, c.packed);
        EXPECT_EQ(back.localHeaderOffset, c.offset);
        EXPECT_EQ(back.diskStart, c.disk);
        EXPECT_EQ(back.extra, header.extra);
    }
}

TEST(Zip64Records, LocalHeaderHoldsBothSizesWhenEitherNeedsIt) {
    LocalHeader local;
    local.name = "big.bin";
    local.unpackedSize = kFiveGiB;
    local.packedSize = 1000;
    std::string bytes;
    local.AppendTo(bytes);
    ASSERT_EQ(bytes.size(), local.Size());
    uint16_t nameLength = 0, extraLength = 0;
    LocalHeader back =
        *LocalHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), nameLength, extraLength);
    EXPECT_EQ(back.versionNeeded, kVersionZip64);
    EXPECT_EQ(back.packedSize, kZip64Marker32);
    EXPECT_EQ(extraLength, 20);
    back.ApplyZip64(std::string_view(bytes).substr(kLocalHeaderSize + nameLength, extraLength));
    EXPECT_EQ(back.unpackedSize, kFiveGiB);
    EXPECT_EQ(back.packedSize, 1000u);
}

TEST(Zip64Records, AFieldTooShortLeavesTheMarker) {
    std::string field;
    PutLE16(field, kZip64ExtraTag);
    PutLE16(field, 4);
    PutLE32(field, 123);
    uint64_t unpacked = kZip64Marker32, packed = kZip64Marker32;
    EXPECT_EQ(ApplyZip64Extra(field, &unpacked, &packed, nullptr, nullptr), "");
    EXPECT_EQ(unpacked, kZip64Marker32);
    EXPECT_EQ(packed, kZip64Marker32);
}

// Only the first whole ZIP64 field counts and only it leaves the extra field; a field that runs past
// the end hides whatever follows it. A record's Fields() gives the same values as its Header().
TEST(Zip64Records, OnlyTheFirstWholeZip64FieldIsTakenAndLeftOut) {
    auto field = [](uint16_t tag, uint64_t value) {
        std::string bytes;
        PutLE16(bytes, tag);
        PutLE16(bytes, 8);
        PutLE64(bytes, value);
        return bytes;
    };
    const std::string other = field(0x5455, 1);
    const std::string first = field(kZip64ExtraTag, kFiveGiB);
    const std::string second = field(kZip64ExtraTag, 7);
    const std::string cut = std::string("\x0A\x00\x20\x00", 4) + "abc"; // claims 32 bytes, has 3
    struct Case {
        const char* what;
        std::string extra;
        uint64_t unpacked;
        std::string rest;
    };
    for (const Case& c : {Case{"after another field", other + first + "xy", kFiveGiB, other + "xy"},
                          Case{"the second one stays", first + second, kFiveGiB, second},
                          Case{"behind a cut field", cut + first, kZip64Marker32, cut + first},
                          Case{"none", other, kZip64Marker32, other}}) {
        SCOPED_TRACE(c.what);
        uint64_t unpacked = kZip64Marker32;
        EXPECT_EQ(ApplyZip64Extra(c.extra, &unpacked, nullptr, nullptr, nullptr), c.rest);
        EXPECT_EQ(unpacked, c.unpacked);

        CentralHeader header;
        header.name = "big.bin";
        std::string bytes;
        header.AppendTo(bytes);
        std::memset(bytes.data() + 24, 0xFF, 4); // the uncompressed size holds the marker
        bytes[30] = static_cast<char>(c.extra.size());
        bytes += c.extra;
        const DirectoryWalk walk = WalkDirectory(bytes);
        ASSERT_EQ(walk.records.size(), 1u);
        EXPECT_EQ(walk.records[0].Fields().unpackedSize, c.unpacked);
        EXPECT_EQ(walk.records[0].Header().unpackedSize, c.unpacked);
        EXPECT_EQ(walk.records[0].Header().extra, c.rest);
        EXPECT_TRUE(walk.records[0].Fields().extra.empty());
    }
}

TEST(Zip64Records, EndRecordsPastTheLimitsComeBackThroughTheLocator) {
    EndRecord end;
    end.totalEntries = end.entriesOnDisk = 70000;
    end.centralSize = 46;
    end.centralOffset = kFiveGiB;
    std::string records;
    end.AppendTo(records);
    ASSERT_EQ(records.size(), end.Size());
    ASSERT_EQ(records.size(), kZip64EndRecordSize + kZip64LocatorSize + kEndRecordSize);
    const std::string file = std::string(46, 'd') + records;
    const auto found = LocateEndRecord(ReaderOf(file), file.size());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->zip64);
    EXPECT_EQ(found->zip64Position, 46u);
    EXPECT_EQ(found->record.totalEntries, 70000u);
    EXPECT_EQ(found->record.centralOffset, kFiveGiB);
    EXPECT_EQ(found->DirectoryStart(), 0u);
}

// The reader finds the same one entry whichever parts use the ZIP64 form, and with a stub in front.
TEST(Zip64Records, TheDirectoryReaderAppliesEveryZip64Form) {
    for (bool zip64Entry : {false, true}) {
        for (bool zip64End : {false, true}) {
            for (const std::string& prefix : {std::string(), std::string(1000, 's')}) {
                SCOPED_TRACE(testing::Message()
                             << "entry " << zip64Entry << " end " << zip64End << " prefix " << prefix.size());
                const std::string file = Archive(zip64Entry, zip64End, prefix);
                ArchiveDirectory directory;
                ASSERT_EQ(directory.Read(ReaderOf(file), file.size()), ArchiveDirectory::Status::Ok);
                EXPECT_EQ(directory.End().zip64, zip64End);
                EXPECT_TRUE(directory.CountAgrees());
                EXPECT_EQ(directory.Shift(), static_cast<int64_t>(prefix.size()));
                ASSERT_EQ(directory.Records().size(), 1u);
                const CentralHeader header = directory.Records()[0].Header();
                EXPECT_EQ(header.localHeaderOffset, 0u);
                EXPECT_EQ(header.packedSize, 5u);
                EXPECT_EQ(header.unpackedSize, 5u);
            }
        }
    }
}

// A ZIP64 end record may give any 64-bit offset; one past what any file can hold is damage (and the
// distance to it cannot be counted), however near it the directory lies.
TEST(Zip64Records, ACentralOffsetPastAnyFileIsOutsideTheFile) {
    for (uint64_t offset : {uint64_t{1} << 63, ~uint64_t{0}}) {
        std::string file = Archive(false, true);
        std::string value;
        PutLE64(value, offset);
        const size_t zip64End = file.size() - kEndRecordSize - kZip64LocatorSize - kZip64EndRecordSize;
        file.replace(zip64End + 48, 8, value);
        ArchiveDirectory directory;
        EXPECT_EQ(directory.Read(ReaderOf(file), file.size()), ArchiveDirectory::Status::OutsideTheFile)
            << offset;
    }
}

} // namespace
