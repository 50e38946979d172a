// A small ZIP archive builder for tests. It writes stored entries with any name bytes, flags, extra
// fields, comments and version bytes, a stub in front (with or without offsets counted from the start
// of the file), garbage behind, and cuts the result into volumes at given points with the disk numbers
// and offsets of a spanned set. CRCs come from zlib, independently of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

// MS-DOS date and time as stored: time in the low half, date in the high half.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);

uint32_t Crc32(const std::string& bytes);

// Little-endian field writers for hand-made records.
std::string Le16(uint16_t value);
std::string Le32(uint32_t value);
std::string Le64(uint64_t value);

// An Info-ZIP Unicode Path extra field (0x7075) for `storedName` giving `utf8Name`; `crc` defaults to
// the CRC of the stored name, as a correct writer sets it.
std::string UnicodePathExtra(const std::string& storedName, const std::string& utf8Name);
std::string UnicodePathExtra(const std::string& utf8Name, uint32_t crc);

struct ZipEntrySpec {
    std::string name; // raw stored bytes
    std::string data; // stored without compression
    uint16_t flags = 0;
    uint8_t versionMadeBy = 20;
    uint8_t hostSystem = 0;
    uint16_t versionNeeded = 10;
    uint16_t method = 0;
    uint32_t dosDateTime = DosDateTime(2020, 1, 2, 3, 4, 6);
    std::string localExtra;
    std::string centralExtra;
    std::string comment;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // Bit 3 of `flags` appends a data descriptor behind the data: 16 bytes with its signature, or the
    // 12 bytes without it that the format also allows. A streaming writer leaves the local header's
    // CRC and sizes 0 then.
    bool descriptorSignature = true;
    bool localSizes = true;
};

class ZipBuilder {
public:
    ZipBuilder& Add(ZipEntrySpec entry);
    // Adds a stored entry with default fields.
    ZipBuilder& Add(const std::string& name, const std::string& data);
    ZipBuilder& Comment(std::string comment);
    // Bytes in front of the archive. With `correctOffsets` the recorded offsets count from the start of
    // the file (a well-made self-extractor); without, from the start of the ZIP data (a stub simply
    // prepended).
    ZipBuilder& Stub(std::string stub, bool correctOffsets);
    // Bytes behind the end record and its comment.
    ZipBuilder& Trailer(std::string trailer);
    // Overrides the end record's comment length (for a comment that claims to run past the end).
    ZipBuilder& CommentLengthField(uint16_t length);
    // Overrides both entry counts of the end record (a count that disagrees with the directory).
    ZipBuilder& EntryCountField(uint16_t count);

    // The whole archive as one file.
    std::string Build() const;
    // The archive as a spanned set: it starts with the spanning signature and is cut before each of the
    // given offsets (ascending, counted in the single-file form); local header offsets, disk numbers and
    // the end record count within each volume.
    std::vector<std::string> BuildVolumes(const std::vector<uint32_t>& cuts) const;

private:
    std::vector<std::string> Layout(bool spanned, const std::vector<uint32_t>& cuts) const;

    std::vector<ZipEntrySpec> entries_;
    std::string comment_;
    std::string stub_;
    bool correctOffsets_ = true;
    std::string trailer_;
    bool commentLengthSet_ = false;
    uint16_t commentLength_ = 0;
    bool entryCountSet_ = false;
    uint16_t entryCount_ = 0;
};

} // namespace testzip
