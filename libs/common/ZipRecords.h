// The fixed ZIP records (local header, central header, end of central directory, data descriptor)
// as plain structs, with their exact little-endian byte forms, plus MS-DOS date-time conversion.
// No ZIP64: sizes and offsets are 32-bit, counts 16-bit.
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

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentLength = 0xFFFF;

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
void PutLE16(std::string& out, uint16_t value);
void PutLE32(std::string& out, uint32_t value);

struct LocalHeader {
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0; // time in the low half, date in the high half
    uint32_t crc = 0;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    std::string name;
    std::string extra;

    // Appends the 30-byte header, the name and the extra field.
    void AppendTo(std::string& out) const;
    size_t Size() const { return kLocalHeaderSize + name.size() + extra.size(); }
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
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    uint16_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string name;
    std::string extra;
    std::string comment;

    void AppendTo(std::string& out) const;
    size_t Size() const { return kCentralHeaderSize + name.size() + extra.size() + comment.size(); }
    // Parses the fixed 46 bytes; the three variable lengths come back through the out parameters.
    static std::optional<CentralHeader> Parse(const uint8_t* bytes, uint16_t& nameLength,
                                              uint16_t& extraLength, uint16_t& commentLength);
};

struct EndRecord {
    uint16_t diskNumber = 0;
    uint16_t centralDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t totalEntries = 0;
    uint32_t centralSize = 0;
    uint32_t centralOffset = 0;
    std::string comment;

    void AppendTo(std::string& out) const;
    // Parses the fixed 22 bytes; the comment length comes back through the out parameter.
    static std::optional<EndRecord> Parse(const uint8_t* bytes, uint16_t& commentLength);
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
