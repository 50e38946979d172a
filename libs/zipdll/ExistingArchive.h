// The archive being updated, as far as the compressor needs it: the bytes in front of the first entry
// (a self-extractor stub), each entry's central header and the exact span of its local record and data,
// so untouched entries can be copied byte for byte. Every offset is checked against the file first;
// an archive that does not hold together is refused rather than half copied.
#pragma once

#include "LibNote.h"
#include "ZipRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zipdll {

struct ExistingEntry {
    ziplib::CentralHeader central; // as stored; localHeaderOffset is corrected below
    uint64_t spanStart = 0;        // real position of the local header in the file
    uint64_t spanLength = 0;       // local header, name, extra, data and data descriptor
};

class ExistingArchive {
public:
    // Reads the archive at `path`. A missing or empty file is a new archive. A file without an end
    // record is refused unless `stubAllowed` (a self-extractor name), when all of it is the stub.
    // False with a reason in `error` when the file cannot be used.
    bool Load(const std::string& path, bool stubAllowed, ziplib::LibNote& error);

    bool Exists() const { return exists_; }
    uint64_t PrefixLength() const { return prefixLength_; }
    const std::vector<ExistingEntry>& Entries() const { return entries_; }
    int FileDescriptor() const { return fd_; }
    mode_t Mode() const { return mode_; }
    // The archive comment as stored.
    const std::string& Comment() const { return comment_; }

    ExistingArchive() = default;
    ~ExistingArchive();
    ExistingArchive(const ExistingArchive&) = delete;
    ExistingArchive& operator=(const ExistingArchive&) = delete;

private:
    bool ReadDirectory(uint64_t fileSize, ziplib::LibNote& error);
    bool ReadAt(uint64_t offset, void* buffer, size_t length) const;

    int fd_ = -1;
    bool exists_ = false;
    mode_t mode_ = 0;
    uint64_t prefixLength_ = 0;
    std::vector<ExistingEntry> entries_;
    std::string comment_;
};

} // namespace zipdll
