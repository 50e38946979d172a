// The ZIP records the engine reads and writes itself (local and central headers, data descriptor, end
// of central directory, the self-extractor's header and name records), the in-memory directory entry
// and position records built from them, separator conversion, and exact reads and writes that raise
// EZipMaster with the id of the record piece that failed.
//
// The packed structs below are the classic records byte for byte (sizes and offsets 32-bit, counts
// 16-bit, every field little-endian); the engine only builds for little-endian machines. What the
// engine keeps of a directory (ZipDirEntry, ZipEndOfCentral) holds the values at full width, with the
// ZIP64 extra field and end record applied, and is written back through the shared record writers,
// which use the ZIP64 forms only where a value needs them.
//
// Names: the display form of an entry name uses "/" (the platform's separator). Both "/" and "\"
// inside a stored name separate its parts (Windows tools write "\"), so both become "/" in the display
// form, and the stored form written by the engine uses "/".
#pragma once

#include "ZipDirectory.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "ZIP records are read as little-endian structs");

constexpr uint32_t LocalFileHeaderSig = 0x04034B50;
constexpr uint32_t CentralFileHeaderSig = 0x02014B50;
constexpr uint32_t EndCentralDirSig = 0x06054B50;
// The data descriptor's signature, which also opens the first volume of a spanned set.
constexpr uint32_t ExtLocalSig = 0x08074B50;

// General purpose flag bits used by the engine.
constexpr uint16_t ZipFlagEncrypted = 0x0001;
constexpr uint16_t ZipFlagDataDescriptor = 0x0008;
constexpr uint16_t ZipFlagUtf8 = 0x0800;

// Host systems (high byte of "version made by") that the code-page rule looks at.
constexpr uint8_t HostFat = 0;
constexpr uint8_t HostHpfs = 6;
constexpr uint8_t HostNtfs = 11;

// Longest archive comment, and so the longest tail that can hold the end record.
constexpr uint32_t MaxArchiveCommentLength = 0xFFFF;

#pragma pack(push, 1)

struct ZipLocalHeader {
    uint32_t HeaderSig;
    uint16_t VersionNeeded;
    uint16_t Flags;
    uint16_t Method;
    uint16_t ModifTime;
    uint16_t ModifDate;
    uint32_t Crc;
    uint32_t PackedSize;
    uint32_t UnpackedSize;
    uint16_t NameLength;
    uint16_t ExtraLength;
    // Followed by the name and the extra field.
};

// Written behind the compressed data when flag bit 3 is set. The engine copies it without reading it;
// a descriptor without signature (12 bytes) is not recognised.
struct ZipDataDescriptor {
    uint32_t DataDescSig;
    uint32_t Crc;
    uint32_t PackedSize;
    uint32_t UnpackedSize;
};

struct ZipCentralHeader {
    uint32_t HeaderSig;
    uint8_t VersionMadeBy;
    uint8_t HostSystem;
    uint16_t VersionNeeded;
    uint16_t Flags;
    uint16_t Method;
    uint16_t ModifTime;
    uint16_t ModifDate;
    uint32_t Crc;
    uint32_t PackedSize;
    uint32_t UnpackedSize;
    uint16_t NameLength;
    uint16_t ExtraLength;
    uint16_t CommentLength;
    uint16_t DiskStart;
    uint16_t InternalAttributes;
    uint32_t ExternalAttributes;
    uint32_t LocalHeaderOffset;
    // Followed by the name, the extra field and the file comment.
};

// The sixteen numeric fields of a directory entry: central header bytes 4 to 45, in order and width,
// so that one copy of those 42 bytes fills them all.
struct ZipDirEntryFields {
    uint8_t VersionMadeBy;
    uint8_t HostSystem;
    uint16_t VersionNeeded;
    uint16_t Flags;
    uint16_t Method;
    uint32_t DosDateTime; // time in the low half, date in the high half, as stored
    uint32_t Crc;
    uint32_t PackedSize;
    uint32_t UnpackedSize;
    uint16_t NameLength; // length of the name as stored
    uint16_t ExtraLength;
    uint16_t CommentLength;
    uint16_t DiskStart;
    uint16_t InternalAttributes;
    uint32_t ExternalAttributes;
    uint32_t LocalHeaderOffset; // as stored, not corrected for data in front of the archive
};

// Self-extractor records, written behind the stub program. All their signatures start with "DZ".
constexpr uint32_t SfxHeaderSig = 0x01005A44;
constexpr uint32_t SfxTrailerSig = 0x010A5A44;
constexpr uint32_t SfxNameHeadSig = 0x01145A44;
constexpr uint32_t SfxNameTailSig = 0x02145A44;

// Option word of the self-extractor header.
constexpr uint16_t SfxOptAskCmdLine = 0x0001;
constexpr uint16_t SfxOptAskFiles = 0x0002;
constexpr uint16_t SfxOptHideOverwriteBox = 0x0004;
constexpr uint16_t SfxOptAutoRun = 0x0008;
constexpr uint16_t SfxOptNoSuccessMsg = 0x0010;
constexpr uint16_t SfxOptFromOldHeader = 0x0100;
constexpr uint16_t SfxOptDetached = 0x0400;

// Fixed part of the self-extractor header; the five texts follow, then zero padding up to Size, then
// the trailer.
struct SfxHeader {
    uint32_t Signature;
    uint16_t Size; // N: 18 + the five text lengths, rounded up to a multiple of 4
    uint16_t Options;
    uint8_t OverwriteMode; // 0 always, 1 never, 2 ask
    uint8_t CaptionLength;
    uint8_t DefaultDirLength;
    uint8_t CommandLineLength;
    uint8_t FallbackPathLength;
    uint8_t MessageLength;
    uint32_t MessageStyle; // 0 plain, 0x41 OK/Cancel with information icon, 0x24 Yes/No with question icon
};

// Closes the header: a reader standing just behind it finds the size here and the header Size + 8
// bytes back.
struct SfxTrailer {
    uint32_t Signature;
    uint32_t HeaderSize;
};

// Detached layout: the name record between the header and the archive. The head is followed by the
// base name and the extension, then the tail.
struct SfxNameHead {
    uint32_t Signature;
    uint32_t BaseLength;
    uint32_t ExtLength;
};
struct SfxNameTail {
    uint32_t Signature;
    uint32_t BaseLength;
    uint32_t ExtLength;
};

#pragma pack(pop)

static_assert(sizeof(ZipLocalHeader) == 30);
static_assert(sizeof(ZipDataDescriptor) == 16);
static_assert(sizeof(ZipCentralHeader) == 46);
static_assert(sizeof(ZipDirEntryFields) == 42);
static_assert(offsetof(ZipCentralHeader, VersionMadeBy) == 4);
static_assert(offsetof(ZipCentralHeader, LocalHeaderOffset) == 42);
static_assert(sizeof(SfxHeader) == 18);
static_assert(sizeof(SfxTrailer) == 8);
static_assert(sizeof(SfxNameHead) == 12 && sizeof(SfxNameTail) == 12);

// The end of a central directory: the classic record's fields at full width, the values of a ZIP64
// end record applied.
struct ZipEndOfCentral {
    uint32_t HeaderSig = EndCentralDirSig;
    uint32_t ThisDiskNo = 0;
    uint32_t CentralDiskNo = 0;
    uint64_t CentralEntriesOnThisDisk = 0;
    uint64_t TotalEntries = 0;
    uint64_t CentralSize = 0;
    uint64_t CentralOffset = 0;
    uint16_t CommentLength = 0;
};

// The values of an end record found by the shared reader.
ZipEndOfCentral EndOfCentralOf(const ziplib::EndRecordFound& found);
// The records that end a directory, in their byte form, with `comment`: the classic record, and the
// ZIP64 end record and locator in front of it when a value needs them. `zip64Offset` is where the
// ZIP64 end record lands on its volume; 0 when it follows the directory.
std::string EndOfCentralBytes(const ZipEndOfCentral& end, const std::string& comment,
                              std::optional<uint64_t> zip64Offset = std::nullopt);

// Total size N of a self-extractor header with texts of these lengths (the trailer not included).
uint16_t SfxHeaderSize(const uint8_t (&textLengths)[5]);

// One central directory entry as the directory reader keeps it; owned by the reader's list. The
// numeric fields are those of the central header, with the values of its ZIP64 field applied.
struct ZipDirEntry {
    uint8_t VersionMadeBy = 0;
    uint8_t HostSystem = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0; // time in the low half, date in the high half, as stored
    uint32_t Crc = 0;
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    uint16_t NameLength = 0; // length of the name as stored
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint32_t DiskStart = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint64_t LocalHeaderOffset = 0; // as stored, not corrected for data in front of the archive
    std::string EntryName;          // the stored name decoded to UTF-8, in display form ("/" separators)
    std::string EntryComment;       // the file comment decoded to UTF-8; empty when there is none
    bool IsEncrypted = false;       // bit 0 of Flags
    std::string ExtraBytes;         // the central extra field, raw

    // Fills the numeric fields from a record of a walked directory.
    void SetFields(const ziplib::CentralRecord& record);
    // A folder-only entry: its name has no file part.
    bool IsDirOnly() const { return !EntryName.empty() && EntryName.back() == '/'; }
};

// Where an entry's local header lies in a spanned set; used by the volume copiers.
struct TMZipData {
    uint32_t DiskNumber = 0;  // zero-based volume holding the local header
    int64_t HeaderOffset = 0; // offset of the local header within its volume or the joined file
    uint16_t NameLength = 0;  //
    std::string Name;         // the stored name bytes (at most 255 take part in a lookup)
    uint64_t PackedSize = 0;  // the central header's compressed size
};

// A fixed number of position records, in file order, created at once with empty names.
class TMZipDataList {
public:
    explicit TMZipDataList(int count);
    int Count() const { return static_cast<int>(items_.size()); }
    // The record at `index`; an index outside 0 .. Count() - 1 raises GE_RangeError.
    TMZipData& Items(int index);
    // Index of the first record whose Name equals `name`, ASCII letters compared without case; no
    // match raises DS_EntryLost. Only the first 255 bytes of a record's name take part, so a name longer
    // than 255 bytes never matches.
    int IndexOf(const std::string& name) const;

private:
    std::vector<TMZipData> items_;
};

// The fixed 46 bytes of a record of a walked central directory as the engine's record.
ZipCentralHeader CentralHeaderOf(const ziplib::CentralRecord& record);
// The error a walk of a damaged directory ends with: the id of the piece that was cut or wrong.
int DirectoryDamageError(ziplib::DirectoryDamage damage);

// Separator conversion between the stored form of a name and its display form. The names are UTF-8
// here, where no byte of a multi-byte character can be a "/" or "\", so every such byte is a separator.
std::string ToDisplayName(std::string name);
std::string ToStoredName(std::string name);

// Exact reads and writes on a file descriptor. A short read or write raises EZipMaster(errorId); EINTR
// is retried. Reads return only after `length` bytes or at the end of the file.
void ReadExact(int fd, void* buffer, size_t length, int errorId);
void WriteExact(int fd, const void* buffer, size_t length, int errorId);
// Reads as much of `length` as the file holds; returns the count.
size_t ReadFully(int fd, void* buffer, size_t length);
// Raises EZipMaster(errorId) unless `signature` is `expected`.
void CheckSignature(uint32_t signature, uint32_t expected, int errorId);

// Sequential reader with a large buffer, so that reading many small records costs few system calls.
// Its buffer never grows beyond its fixed size whatever the records claim.
class TZipBufferedReader {
public:
    explicit TZipBufferedReader(size_t bufferSize = 256 * 1024);
    // Starts reading `fd` at its current position.
    void Reset(int fd);
    // Copies up to `length` bytes; returns fewer only at the end of the file.
    size_t Read(void* buffer, size_t length);
    // Reads exactly `length` bytes or raises EZipMaster(errorId).
    void ReadExact(void* buffer, size_t length, int errorId);
    // Reads exactly `length` bytes into `out` (replacing its content) or raises EZipMaster(errorId).
    void ReadString(std::string& out, size_t length, int errorId);

private:
    bool Fill();

    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    size_t size_;
    size_t pos_ = 0;
    size_t end_ = 0;
};
