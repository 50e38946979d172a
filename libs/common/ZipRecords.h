// The fixed ZIP records (local header, central header, end of central directory, data descriptor)
// as plain structs, with their exact little-endian byte forms, plus MS-DOS date-time conversion.
//
// Sizes, offsets and counts are held at their full width. A record is written in its classic form
// whenever its values fit that form, byte for byte as before ZIP64 existed; only a value that does not
// fit is replaced by its all-ones marker and carried by the ZIP64 extended information field (entries)
// or the ZIP64 end record and its locator (the directory). Parsing gives the fixed fields as they are
// stored, markers included; the ZIP64 values are applied from the extra field or end record on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ziplib {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentLength = 0xFFFF;
constexpr size_t kZip64EndRecordSize = 56; // without extensible data
constexpr size_t kZip64LocatorSize = 20;

// The values a classic field cannot hold: the field then holds this marker and the ZIP64 record the
// value. A value equal to the marker needs ZIP64 as well.
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;
// Extra field tag of the ZIP64 extended information, and the version needed to read it.
constexpr uint16_t kZip64ExtraTag = 0x0001;
constexpr uint16_t kVersionZip64 = 45;

// General purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// WinZip AES: the real method sits in the 0x9901 extra field.
constexpr uint16_t kMethodAes = 99;

// Host systems of "version made by" (high byte).
constexpr uint8_t kHostMsDos = 0;
constexpr uint8_t kHostUnix = 3;

// Extra field tag of the extended timestamp (modification time in seconds since 1970, UTC).
constexpr uint16_t kExtendedTimestampTag = 0x5455;
// Extra field tag of WinZip AES encryption.
constexpr uint16_t kWinZipAesTag = 0x9901;

inline uint16_t GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetLE64(const uint8_t* p) {
    return static_cast<uint64_t>(GetLE32(p)) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32);
}
void PutLE16(std::string& out, uint16_t value);
void PutLE32(std::string& out, uint32_t value);
void PutLE64(std::string& out, uint64_t value);

// Replaces each value whose classic field holds its marker with the next value of the ZIP64 extended
// information field in `extra` (order: uncompressed size, compressed size, local header offset, first
// disk; a null pointer is a value the record does not have). A value the field is too short for keeps
// its marker. Only the first whole ZIP64 field counts.
void ApplyZip64Values(std::string_view extra, uint64_t* unpackedSize, uint64_t* packedSize,
                      uint64_t* localHeaderOffset, uint32_t* diskStart);
// `extra` without that ZIP64 field, which a writer makes anew when it is needed.
std::string WithoutZip64Field(std::string_view extra);
// Both: applies the values and returns the rest.
std::string ApplyZip64Extra(std::string_view extra, uint64_t* unpackedSize, uint64_t* packedSize,
                            uint64_t* localHeaderOffset, uint32_t* diskStart);

// Whether `extra` holds a ZIP64 extended information field. An entry whose local header has one keeps
// 8-byte sizes in its data descriptor.
bool HasZip64Extra(std::string_view extra);
// Bytes of a data descriptor: CRC and two sizes of 4 (or, ZIP64, 8) bytes, after its optional signature.
constexpr size_t DataDescriptorLength(bool zip64, bool withSignature) {
    return (zip64 ? 20 : 12) + (withSignature ? 4 : 0);
}

struct LocalHeader {
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0; // time in the low half, date in the high half
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    std::string name;
    std::string extra;
    // Carry the ZIP64 field even when the sizes fit: a header written before its sizes are known keeps
    // the room they may need, so that it can be rewritten in place.
    bool reserveZip64 = false;

    bool NeedsZip64() const {
        return reserveZip64 || packedSize >= kZip64Marker32 || unpackedSize >= kZip64Marker32;
    }
    // Appends the 30-byte header, the name and the extra field (the ZIP64 field first, when needed,
    // holding both sizes as a local header must).
    void AppendTo(std::string& out) const;
    size_t Size() const { return kLocalHeaderSize + name.size() + extra.size() + (NeedsZip64() ? 20 : 0); }
    // Applies the ZIP64 field of `localExtra` to sizes that hold the marker.
    void ApplyZip64(std::string_view localExtra);
    // Parses the fixed 30 bytes (name and extra are left empty); nullopt on a wrong signature.
    // The name and extra lengths are returned through the out parameters.
    static std::optional<LocalHeader> Parse(const uint8_t* bytes, uint16_t& nameLength,
                                            uint16_t& extraLength);
};

struct CentralHeader {
    uint8_t versionMadeBy = 30;
    uint8_t hostSystem = kHostUnix;
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint32_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localHeaderOffset = 0;
    std::string name;
    std::string extra; // without a ZIP64 field: AppendTo writes one when a value needs it
    std::string comment;

    // The ZIP64 extended information field this header needs; empty when every value fits.
    std::string Zip64Extra() const;
    // Appends the 46 bytes, the name, the extra field (the ZIP64 field first, when needed, with version
    // needed raised to 4.5) and the comment.
    void AppendTo(std::string& out) const;
    size_t Size() const {
        return kCentralHeaderSize + name.size() + Zip64Extra().size() + extra.size() + comment.size();
    }
    // Parses the fixed 46 bytes; the three variable lengths come back through the out parameters.
    static std::optional<CentralHeader> Parse(const uint8_t* bytes, uint16_t& nameLength,
                                              uint16_t& extraLength, uint16_t& commentLength);
};

// The end of the central directory: the classic record, with the ZIP64 end record and its locator in
// front of it when a value does not fit the classic one.
struct EndRecord {
    uint32_t diskNumber = 0;
    uint32_t centralDisk = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t totalEntries = 0;
    uint64_t centralSize = 0;
    uint64_t centralOffset = 0;
    std::string comment;
    // Where the ZIP64 end record goes, in the same terms as centralOffset (its disk: diskNumber). When
    // not given it is taken to follow the directory: centralOffset + centralSize.
    std::optional<uint64_t> zip64Offset;

    bool NeedsZip64() const;
    // Appends the ZIP64 end record and locator when needed, then the classic record and the comment.
    void AppendTo(std::string& out) const;
    // Bytes AppendTo writes.
    size_t Size() const {
        return (NeedsZip64() ? kZip64EndRecordSize + kZip64LocatorSize : 0) + kEndRecordSize + comment.size();
    }
    // Parses the fixed 22 bytes as stored, markers included; the comment length comes back through the
    // out parameter.
    static std::optional<EndRecord> Parse(const uint8_t* bytes, uint16_t& commentLength);
    // Takes the values of a ZIP64 end record (its 56 fixed bytes); false on a wrong signature.
    bool ApplyZip64EndRecord(const uint8_t* bytes);
};

// The ZIP64 end record locator: which disk holds the ZIP64 end record, and where.
struct Zip64Locator {
    uint32_t disk = 0;
    uint64_t offset = 0;
    uint32_t totalDisks = 1;

    static std::optional<Zip64Locator> Parse(const uint8_t* bytes);
};

// Finds the end record in `tail`, the last bytes of a file: the signature nearest to the end whose
// record and comment fit inside `tail`. Returns its offset within `tail`.
std::optional<size_t> FindEndRecord(std::string_view tail);

// `text` (UTF-8) as it may be shown on a terminal: every control character (C0, DEL and the C1 range
// U+0080..U+009F) becomes "?", so that a name cannot carry escape sequences to the user's screen.
std::string PrintableText(std::string_view text);

// MS-DOS date-time in local time: time in the low 16 bits, date in the high 16 bits. Times before
// 1980 become 1980-01-01 00:00; seconds are rounded up to an even number as zip does.
uint32_t DosDateTimeFromUnix(time_t t);
// The reverse, in local time; 0 for a field combination that names no real date.
time_t UnixFromDosDateTime(uint32_t dosDateTime);

// The extended timestamp extra field carrying only the modification time.
std::string MakeExtendedTimestamp(time_t mtime);

// The WinZip AES extra field of an AE-2 entry (no CRC stored) with AES-256 over data of `method`.
std::string MakeWinZipAe2Extra(uint16_t method);

} // namespace ziplib
