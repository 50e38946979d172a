/*
 * Writes the fixed ZIP records in their exact little-endian byte form and parses them back. Each
 * writer keeps a value in its classic field when it fits. A value that does not fit gets the
 * all-ones marker in the classic field, and the real value goes into a ZIP64 extra field or a
 * ZIP64 end record. Parsing returns the stored fields, markers included. ApplyZip64Values then
 * lays the real values over the markers, reading them in the same order Zip64Extra writes them.
 * The file also converts MS-DOS date-times, makes names fit for a terminal and builds two extra
 * fields.
 */
#include "ZipRecords.h"

#include <algorithm>

namespace ziplib {

// Low byte first: 0x1234 is written as 0x34 then 0x12. PutLE32 and PutLE64 build on this, the low
// half first.
void PutLE16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutLE32(std::string& out, uint32_t value) {
    PutLE16(out, static_cast<uint16_t>(value & 0xFFFF));
    PutLE16(out, static_cast<uint16_t>(value >> 16));
}

void PutLE64(std::string& out, uint64_t value) {
    PutLE32(out, static_cast<uint32_t>(value & 0xFFFFFFFF));
    PutLE32(out, static_cast<uint32_t>(value >> 32));
}

namespace {

// A value equal to the marker becomes the marker as well. For example, 0xFFFFFFFF is stored as the
// marker with its real value in ZIP64, while 0xFFFFFFFE is stored as it is.
uint32_t Classic32(uint64_t value) {
    return value >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(value);
}

uint16_t Classic16(uint64_t value) {
    return value >= kZip64Marker16 ? kZip64Marker16 : static_cast<uint16_t>(value);
}

// The head is the tag and the length of the values. The length is cast to 16 bits, and the callers
// pass at most 28 bytes.
std::string Zip64Field(const std::string& values) {
    std::string field;
    PutLE16(field, kZip64ExtraTag);
    PutLE16(field, static_cast<uint16_t>(values.size()));
    return field + values;
}

// Where the first whole ZIP64 field of `extra` starts and how long it is, its 4-byte head included;
// nothing when there is none before the end or before a field that runs past the end.
struct FieldSpan {
    size_t pos;
    size_t length;
};
// Steps field by field using each 4-byte head. It stops at the first field whose declared data
// runs past the end, so no ZIP64 field at or after that point is found. For example, a 9-byte
// extra whose first head declares 8 data bytes needs 12 bytes and gives nothing.
std::optional<FieldSpan> FirstZip64Field(std::string_view extra) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(extra.data());
    size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const size_t length = 4 + size_t{GetLE16(bytes + pos + 2)};
        if (pos + length > extra.size())
            break;
        if (GetLE16(bytes + pos) == kZip64ExtraTag)
            return FieldSpan{pos, length};
        pos += length;
    }
    return std::nullopt;
}

} // namespace

void ApplyZip64Values(std::string_view extra, uint64_t* unpackedSize, uint64_t* packedSize,
                      uint64_t* localHeaderOffset, uint32_t* diskStart) {
    const std::optional<FieldSpan> field = FirstZip64Field(extra);
    if (!field)
        return;
    // `value` points just past the 4-byte head, and `left` counts the data bytes still unread.
    const auto* value = reinterpret_cast<const uint8_t*>(extra.data()) + field->pos + 4;
    size_t left = field->length - 4;
    // Only a value that holds its marker takes the next 8 bytes. If only packedSize holds the
    // marker, the first 8 data bytes go to it, not to unpackedSize. A null target or a value that
    // fits consumes nothing.
    for (uint64_t* target : {unpackedSize, packedSize, localHeaderOffset}) {
        if (!target || *target != kZip64Marker32 || left < 8)
            continue;
        *target = GetLE64(value);
        value += 8;
        left -= 8;
    }
    // The first disk is the last item and is 4 bytes wide, so it is read only after the 64-bit
    // values that were taken.
    if (diskStart && *diskStart == kZip64Marker16 && left >= 4)
        *diskStart = GetLE32(value);
}

// Removes only the same field that ApplyZip64Values reads. Any later ZIP64 field, or one after a
// field that runs past the end, stays in the result.
std::string WithoutZip64Field(std::string_view extra) {
    const std::optional<FieldSpan> field = FirstZip64Field(extra);
    if (!field)
        return std::string(extra);
    std::string rest(extra.substr(0, field->pos));
    rest.append(extra.substr(field->pos + field->length));
    return rest;
}

std::string ApplyZip64Extra(std::string_view extra, uint64_t* unpackedSize, uint64_t* packedSize,
                            uint64_t* localHeaderOffset, uint32_t* diskStart) {
    ApplyZip64Values(extra, unpackedSize, packedSize, localHeaderOffset, diskStart);
    return WithoutZip64Field(extra);
}

// Unlike FirstZip64Field, this does not require the field's data to fit. A head with the tag
// counts as soon as its 4 bytes are inside `extra`.
bool HasZip64Extra(std::string_view extra) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(extra.data());
    for (size_t pos = 0; pos + 4 <= extra.size(); pos += 4 + GetLE16(bytes + pos + 2))
        if (GetLE16(bytes + pos) == kZip64ExtraTag)
            return true;
    return false;
}

void LocalHeader::AppendTo(std::string& out) const {
    const bool zip64 = NeedsZip64();
    PutLE32(out, kLocalHeaderSignature);
    // With ZIP64, the version needed is raised to at least 4.5, but a higher version is kept.
    PutLE16(out, zip64 ? std::max(versionNeeded, kVersionZip64) : versionNeeded);
    PutLE16(out, flags);
    PutLE16(out, method);
    PutLE32(out, dosDateTime);
    PutLE32(out, crc);
    // With ZIP64, both sizes become markers and both go into the field, the uncompressed size
    // first. The field is then 4 + 16 = 20 bytes, the 20 that Size() adds.
    PutLE32(out, zip64 ? kZip64Marker32 : static_cast<uint32_t>(packedSize));
    PutLE32(out, zip64 ? kZip64Marker32 : static_cast<uint32_t>(unpackedSize));
    std::string zip64Field;
    if (zip64) {
        std::string values;
        PutLE64(values, unpackedSize);
        PutLE64(values, packedSize);
        zip64Field = Zip64Field(values);
    }
    PutLE16(out, static_cast<uint16_t>(name.size()));
    // The ZIP64 field is counted in the extra length because it is written in front of the
    // caller's extra bytes.
    PutLE16(out, static_cast<uint16_t>(zip64Field.size() + extra.size()));
    out += name;
    out += zip64Field;
    out += extra;
}

void LocalHeader::ApplyZip64(std::string_view localExtra) {
    // A local header has no offset or disk fields, so those targets are null.
    ApplyZip64Values(localExtra, &unpackedSize, &packedSize, nullptr, nullptr);
}

// The sizes are read as their 32-bit stored values and may be markers until ApplyZip64 is called
// with the local extra field.
std::optional<LocalHeader> LocalHeader::Parse(const uint8_t* b, uint16_t& nameLength, uint16_t& extraLength) {
    if (GetLE32(b) != kLocalHeaderSignature)
        return std::nullopt;
    LocalHeader h;
    h.versionNeeded = GetLE16(b + 4);
    h.flags = GetLE16(b + 6);
    h.method = GetLE16(b + 8);
    h.dosDateTime = GetLE32(b + 10);
    h.crc = GetLE32(b + 14);
    h.packedSize = GetLE32(b + 18);
    h.unpackedSize = GetLE32(b + 22);
    nameLength = GetLE16(b + 26);
    extraLength = GetLE16(b + 28);
    return h;
}

// Only the values that do not fit are written, in the order ApplyZip64Values reads them. For
// example, a 5 GiB packed size with everything else small gives 8 data bytes and a 12-byte field.
std::string CentralHeader::Zip64Extra() const {
    std::string values;
    for (uint64_t value : {unpackedSize, packedSize, localHeaderOffset})
        if (value >= kZip64Marker32)
            PutLE64(values, value);
    if (diskStart >= kZip64Marker16)
        PutLE32(values, diskStart);
    return values.empty() ? values : Zip64Field(values);
}

void CentralHeader::AppendTo(std::string& out) const {
    const std::string zip64Field = Zip64Extra();
    PutLE32(out, kCentralHeaderSignature);
    // "Version made by" is stored as two single bytes: the version first, then the host system.
    out.push_back(static_cast<char>(versionMadeBy));
    out.push_back(static_cast<char>(hostSystem));
    // The version is raised only when a ZIP64 field is actually written.
    PutLE16(out, zip64Field.empty() ? versionNeeded : std::max(versionNeeded, kVersionZip64));
    PutLE16(out, flags);
    PutLE16(out, method);
    PutLE32(out, dosDateTime);
    PutLE32(out, crc);
    PutLE32(out, Classic32(packedSize));
    PutLE32(out, Classic32(unpackedSize));
    PutLE16(out, static_cast<uint16_t>(name.size()));
    PutLE16(out, static_cast<uint16_t>(zip64Field.size() + extra.size()));
    PutLE16(out, static_cast<uint16_t>(comment.size()));
    PutLE16(out, Classic16(diskStart));
    PutLE16(out, internalAttributes);
    PutLE32(out, externalAttributes);
    PutLE32(out, Classic32(localHeaderOffset));
    out += name;
    out += zip64Field;
    out += extra;
    out += comment;
}

std::optional<CentralHeader> CentralHeader::Parse(const uint8_t* b, uint16_t& nameLength,
                                                  uint16_t& extraLength, uint16_t& commentLength) {
    if (GetLE32(b) != kCentralHeaderSignature)
        return std::nullopt;
    CentralHeader h;
    h.versionMadeBy = b[4];
    h.hostSystem = b[5];
    h.versionNeeded = GetLE16(b + 6);
    h.flags = GetLE16(b + 8);
    h.method = GetLE16(b + 10);
    h.dosDateTime = GetLE32(b + 12);
    h.crc = GetLE32(b + 16);
    h.packedSize = GetLE32(b + 20);
    h.unpackedSize = GetLE32(b + 24);
    nameLength = GetLE16(b + 28);
    extraLength = GetLE16(b + 30);
    commentLength = GetLE16(b + 32);
    h.diskStart = GetLE16(b + 34);
    h.internalAttributes = GetLE16(b + 36);
    h.externalAttributes = GetLE32(b + 38);
    h.localHeaderOffset = GetLE32(b + 42);
    return h;
}

bool EndRecord::NeedsZip64() const {
    // Each field is compared with the marker of its classic width, so reaching the marker counts
    // as not fitting.
    return diskNumber >= kZip64Marker16 || centralDisk >= kZip64Marker16 || entriesOnDisk >= kZip64Marker16 ||
           totalEntries >= kZip64Marker16 || centralSize >= kZip64Marker32 || centralOffset >= kZip64Marker32;
}

void EndRecord::AppendTo(std::string& out) const {
    if (NeedsZip64()) {
        PutLE32(out, kZip64EndRecordSignature);
        // 56 - 12 = 44: the size field does not count the signature or itself.
        PutLE64(out, kZip64EndRecordSize - 12); // the size of what follows this field
        PutLE16(out, (kHostUnix << 8) | kVersionZip64);
        PutLE16(out, kVersionZip64);
        PutLE32(out, diskNumber);
        PutLE32(out, centralDisk);
        PutLE64(out, entriesOnDisk);
        PutLE64(out, totalEntries);
        PutLE64(out, centralSize);
        PutLE64(out, centralOffset);
        PutLE32(out, kZip64LocatorSignature);
        PutLE32(out, diskNumber);
        // When no place is given, the ZIP64 end record is assumed to follow the directory
        // directly.
        PutLE64(out, zip64Offset.value_or(centralOffset + centralSize));
        // The total number of disks is one more than the number of this last disk.
        PutLE32(out, diskNumber + 1);
    }
    PutLE32(out, kEndRecordSignature);
    PutLE16(out, Classic16(diskNumber));
    PutLE16(out, Classic16(centralDisk));
    PutLE16(out, Classic16(entriesOnDisk));
    PutLE16(out, Classic16(totalEntries));
    PutLE32(out, Classic32(centralSize));
    PutLE32(out, Classic32(centralOffset));
    PutLE16(out, static_cast<uint16_t>(comment.size()));
    out += comment;
}

// Bytes 4 to 15 (the record's size and versions) are skipped. All six values are replaced, not
// only the ones holding markers.
bool EndRecord::ApplyZip64EndRecord(const uint8_t* b) {
    if (GetLE32(b) != kZip64EndRecordSignature)
        return false;
    diskNumber = GetLE32(b + 16);
    centralDisk = GetLE32(b + 20);
    entriesOnDisk = GetLE64(b + 24);
    totalEntries = GetLE64(b + 32);
    centralSize = GetLE64(b + 40);
    centralOffset = GetLE64(b + 48);
    return true;
}

std::optional<Zip64Locator> Zip64Locator::Parse(const uint8_t* b) {
    if (GetLE32(b) != kZip64LocatorSignature)
        return std::nullopt;
    // The fields are the disk at offset 4, the position at offset 8 and the total disks at offset
    // 16.
    return Zip64Locator{GetLE32(b + 4), GetLE64(b + 8), GetLE32(b + 16)};
}

std::optional<EndRecord> EndRecord::Parse(const uint8_t* b, uint16_t& commentLength) {
    if (GetLE32(b) != kEndRecordSignature)
        return std::nullopt;
    EndRecord r;
    r.diskNumber = GetLE16(b + 4);
    r.centralDisk = GetLE16(b + 6);
    r.entriesOnDisk = GetLE16(b + 8);
    r.totalEntries = GetLE16(b + 10);
    r.centralSize = GetLE32(b + 12);
    r.centralOffset = GetLE32(b + 16);
    commentLength = GetLE16(b + 20);
    return r;
}

// Scanning starts at the last place a whole 22-byte record can begin and moves toward the start.
// For example, a 100-byte tail is tried from offset 78 down to 0. A signature whose declared
// comment runs past the tail is passed over.
std::optional<size_t> FindEndRecord(std::string_view tail) {
    if (tail.size() < kEndRecordSize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());
    for (size_t pos = tail.size() - kEndRecordSize + 1; pos-- > 0;) {
        if (GetLE32(bytes + pos) != kEndRecordSignature)
            continue;
        size_t commentLength = GetLE16(bytes + pos + 20);
        if (pos + kEndRecordSize + commentLength <= tail.size())
            return pos;
    }
    return std::nullopt;
}

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // A C1 control character is encoded in UTF-8 as 0xC2 followed by 0x80 to 0x9F. The pair
        // becomes a single "?", and the second byte is skipped. Every other byte is copied as it
        // is.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                        static_cast<uint8_t>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            shown += '?';
            i += c1 ? 1 : 0;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

uint32_t DosDateTimeFromUnix(time_t t) {
    // Round odd seconds up so the stored time is never older than the file.
    t += t & 1;
    struct tm local {};
    if (!localtime_r(&t, &local) || local.tm_year < 80)
        return (1u << 16) | (1u << 21); // 1980-01-01 00:00:00
    if (local.tm_year > 207)
        return 0xFF9FBF7Du; // 2107-12-31 23:59:58, the last time the format holds
    uint32_t date =
        static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return (date << 16) | time;
}

time_t UnixFromDosDateTime(uint32_t dosDateTime) {
    uint32_t date = dosDateTime >> 16;
    uint32_t time = dosDateTime & 0xFFFF;
    struct tm local {};
    local.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>(time >> 11);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    // A tm_isdst of -1 lets mktime decide whether daylight saving time applies to that local time.
    local.tm_isdst = -1;
    // Month 0, day 0 and out-of-range hours, minutes or seconds are rejected. A day past the end
    // of its month is left for mktime to carry into the next month.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59)
        return 0;
    return mktime(&local);
}

std::string MakeExtendedTimestamp(time_t mtime) {
    std::string field;
    PutLE16(field, kExtendedTimestampTag);
    // The length is 5: a flags byte with bit 0 set for the modification time, then 4 bytes of
    // time.
    PutLE16(field, 5);
    field.push_back(1); // modification time present
    // The time is cut to its low 32 bits.
    PutLE32(field, static_cast<uint32_t>(static_cast<int64_t>(mtime)));
    return field;
}

std::string MakeWinZipAe2Extra(uint16_t method) {
    std::string field;
    PutLE16(field, kWinZipAesTag);
    // The 7 data bytes are the vendor version, the two-letter vendor id, the strength byte and the
    // real method.
    PutLE16(field, 7);
    PutLE16(field, 2); // AE-2: the CRC field is 0, the authentication code guards the data
    field += "AE";
    field.push_back(3); // AES-256
    PutLE16(field, method);
    return field;
}

} // namespace ziplib
