// The archive as the decompressor reads it: the end record, the central directory and each entry's
// local header, with every offset checked against the file before it is used. Entries whose data
// overlap another entry's (a trick of non-recursive zip bombs) are marked and never decoded.
#pragma once

#include "LibNote.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unz {

enum class EntryProblem {
    None,
    LocalHeaderMissing, // bad signature or header outside the file
    DataOutsideArchive, // data runs into the central directory or past the end of the file
    Overlapping,        // data shares bytes with another entry
    BadName,            // name not decodable (invalid UTF-8 under flag bit 11)
};

struct ZipEntry {
    uint32_t index = 0; // position in the central directory
    uint8_t versionMadeBy = 0;
    uint8_t hostSystem = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint32_t externalAttributes = 0;
    std::string name;       // UTF-8, separators as stored
    std::string storedName; // the name's bytes as the central header holds them
    std::string centralExtra;
    uint64_t headerPos = 0; // real position of the local header in the file
    uint64_t dataPos = 0;   // real position of the (possibly encrypted) data
    EntryProblem problem = EntryProblem::None;
    // The local header holds another name than the central header (whose name is used).
    std::optional<std::string> localName;

    // WinZip AES (method 99): the extra field 0x9901.
    uint16_t aesVersion = 0; // 1 (AE-1) or 2 (AE-2); 0 when absent
    uint8_t aesStrength = 0; // 1, 2, 3 for 128, 192, 256-bit keys
    uint16_t aesMethod = 0;  // the real compression method
    // Modification time from the extended timestamp field 0x5455, seconds since 1970 UTC; -1 when absent.
    int64_t unixMTime = -1;

    bool IsEncrypted() const { return flags & 1; }
    // A trailing separator, or the MS-DOS folder attribute that some writers set without one.
    bool IsFolder() const;
    bool IsSymlink() const;
    // Permission bits stored by a Unix host, without setuid, setgid and sticky; 0 when none.
    unsigned UnixPermissions() const;
    uint16_t EffectiveMethod() const { return method == 99 ? aesMethod : method; }
};

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens and indexes the archive, decoding OEM names from `oemCodePage` (see NameDecoder). On
    // failure returns false with the message, naming the archive, in `error`.
    bool Open(const std::string& path, uint32_t oemCodePage, ziplib::LibNote& error);

    const std::vector<ZipEntry>& Entries() const { return entries_; }
    // The entry count the end record gives; the entries are those the directory holds.
    uint64_t DeclaredCount() const { return declaredCount_; }

    // Reads exactly `length` bytes at `pos`; false on a short read. Safe from any thread.
    bool ReadAt(uint64_t pos, void* buffer, size_t length) const;

private:
    bool ReadCentralDirectory(const std::string& path, uint32_t oemCodePage, ziplib::LibNote& error);
    // The entries without a problem so far, in the order of their local headers.
    std::vector<ZipEntry*> EntriesByHeaderPosition();
    void ReadLocalHeaders(const std::vector<ZipEntry*>& byPosition);
    void MarkOverlaps(const std::vector<ZipEntry*>& byPosition);

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    uint64_t cdPos_ = 0; // real position of the central directory
    uint64_t base_ = 0;  // bytes in front of the archive not counted by its offsets
    uint64_t declaredCount_ = 0;
    std::vector<ZipEntry> entries_;
};

} // namespace unz
