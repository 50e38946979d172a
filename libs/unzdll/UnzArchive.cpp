// Reading the end record, the central directory and the local headers.
#include "UnzArchive.h"

#include "UnzNames.h"
#include "ZipRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unz {
namespace {

using ziplib::kCentralHeaderSize;
using ziplib::kEndRecordSize;
using ziplib::kLocalHeaderSize;
constexpr uint16_t kAesTag = 0x9901;

uint16_t Le16(const uint8_t* p) {
    return ziplib::GetLE16(p);
}
uint32_t Le32(const uint8_t* p) {
    return ziplib::GetLE32(p);
}

void ReadExtraFields(ZipEntry& entry) {
    const auto* extra = reinterpret_cast<const uint8_t*>(entry.centralExtra.data());
    const size_t size = entry.centralExtra.size();
    size_t pos = 0;
    while (pos + 4 <= size) {
        const uint16_t tag = Le16(extra + pos);
        const uint16_t length = Le16(extra + pos + 2);
        if (pos + 4 + length > size)
            break;
        const uint8_t* field = extra + pos + 4;
        if (tag == kAesTag && length >= 7) {
            entry.aesVersion = Le16(field);
            entry.aesStrength = field[4];
            entry.aesMethod = Le16(field + 5);
            if (field[2] != 'A' || field[3] != 'E')
                entry.aesVersion = 0;
        } else if (tag == ziplib::kExtendedTimestampTag && length >= 5 && (field[0] & 1)) {
            entry.unixMTime = static_cast<int32_t>(Le32(field + 1));
        }
        pos += 4 + length;
    }
}

} // namespace

bool ZipEntry::IsFolder() const {
    constexpr uint32_t kDosFolderAttribute = 0x10;
    return (!name.empty() && (name.back() == '/' || name.back() == '\\')) ||
           ((externalAttributes & kDosFolderAttribute) && unpackedSize == 0 && !IsSymlink());
}

bool ZipEntry::IsSymlink() const {
    return hostSystem == 3 && ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

unsigned ZipEntry::UnixPermissions() const {
    if (hostSystem != 3)
        return 0;
    return (externalAttributes >> 16) & 0777;
}

ZipArchive::~ZipArchive() {
    if (fd_ >= 0)
        close(fd_);
}

bool ZipArchive::ReadAt(uint64_t pos, void* buffer, size_t length) const {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd_, out, length, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        pos += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool ZipArchive::Open(const std::string& path, std::string& error) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open the archive: " + std::string(strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the archive is not a regular file";
        return false;
    }
    fileSize_ = static_cast<uint64_t>(st.st_size);
    if (!FindEndRecord(error) || !ReadCentralDirectory(error))
        return false;
    const std::vector<ZipEntry*> byPosition = EntriesByHeaderPosition();
    ReadLocalHeaders(byPosition);
    MarkOverlaps(byPosition);
    return true;
}

// Looks backwards over the last 64 KiB for an end record whose comment ends at the end of the file and
// whose central directory lies in front of it; a candidate that fits only with bytes behind the comment
// is taken when no exact one exists.
bool ZipArchive::FindEndRecord(std::string& error) {
    if (fileSize_ < kEndRecordSize) {
        error = "the file is too short to be a ZIP archive";
        return false;
    }
    const size_t tailSize =
        static_cast<size_t>(std::min<uint64_t>(fileSize_, kEndRecordSize + ziplib::kMaxCommentLength));
    const uint64_t tailPos = fileSize_ - tailSize;
    std::vector<uint8_t> tail(tailSize);
    if (!ReadAt(tailPos, tail.data(), tailSize)) {
        error = "cannot read the end of the archive";
        return false;
    }
    int64_t looseMatch = -1;
    for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
        const uint8_t* rec = tail.data() + i;
        if (Le32(rec) != ziplib::kEndRecordSignature)
            continue;
        const uint64_t endPos = tailPos + i;
        const uint32_t cdSize = Le32(rec + 12);
        const uint32_t cdOffset = Le32(rec + 16);
        const uint16_t commentLength = Le16(rec + 20);
        if (cdSize > endPos || static_cast<uint64_t>(cdOffset) > endPos - cdSize)
            continue;
        const bool exact = endPos + kEndRecordSize + commentLength == fileSize_;
        if (!exact && endPos + kEndRecordSize + commentLength > fileSize_)
            continue;
        if (!exact) {
            if (looseMatch < 0)
                looseMatch = static_cast<int64_t>(i);
            continue;
        }
        looseMatch = static_cast<int64_t>(i);
        break;
    }
    if (looseMatch < 0) {
        error = "no end of central directory record: not a ZIP archive or damaged";
        return false;
    }
    const uint8_t* rec = tail.data() + looseMatch;
    const uint64_t endPos = tailPos + static_cast<uint64_t>(looseMatch);
    if (Le16(rec + 4) != 0 || Le16(rec + 6) != 0) {
        error = "the archive is part of a multi-volume set";
        return false;
    }
    entryCount_ = Le16(rec + 10);
    cdSize_ = Le32(rec + 12);
    cdOffsetField_ = Le32(rec + 16);
    cdPos_ = endPos - cdSize_;
    base_ = cdPos_ - cdOffsetField_;
    return true;
}

bool ZipArchive::ReadCentralDirectory(std::string& error) {
    // The size is bounded by the file: the end record check above placed the directory inside it.
    std::vector<uint8_t> cd(static_cast<size_t>(cdSize_));
    if (!ReadAt(cdPos_, cd.data(), cd.size())) {
        error = "cannot read the central directory";
        return false;
    }
    NameDecoder decoder;
    size_t pos = 0;
    while (pos + kCentralHeaderSize <= cd.size()) {
        const uint8_t* h = cd.data() + pos;
        uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
        const auto header = ziplib::CentralHeader::Parse(h, nameLength, extraLength, commentLength);
        if (!header)
            break;
        if (pos + kCentralHeaderSize + nameLength + extraLength + commentLength > cd.size())
            break;
        ZipEntry entry;
        entry.index = static_cast<uint32_t>(entries_.size());
        entry.versionMadeBy = header->versionMadeBy;
        entry.hostSystem = header->hostSystem;
        entry.flags = header->flags;
        entry.method = header->method;
        entry.dosDateTime = header->dosDateTime;
        entry.crc = header->crc;
        entry.packedSize = header->packedSize;
        entry.unpackedSize = header->unpackedSize;
        entry.externalAttributes = header->externalAttributes;
        entry.headerPos = base_ + header->localHeaderOffset;
        const char* name = reinterpret_cast<const char*>(h + kCentralHeaderSize);
        entry.centralExtra.assign(name + nameLength, extraLength);
        auto decoded = decoder.DecodeName(std::string_view(name, nameLength), entry.centralExtra, entry.flags,
                                          entry.versionMadeBy, entry.hostSystem);
        if (decoded)
            entry.name = std::move(*decoded);
        else {
            entry.name.assign(name, nameLength);
            entry.problem = EntryProblem::BadName;
        }
        ReadExtraFields(entry);
        entries_.push_back(std::move(entry));
        pos += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    if (entries_.empty() && entryCount_ != 0) {
        error = "the central directory is damaged";
        return false;
    }
    return true;
}

std::vector<ZipEntry*> ZipArchive::EntriesByHeaderPosition() {
    std::vector<ZipEntry*> order;
    for (ZipEntry& entry : entries_)
        if (entry.problem == EntryProblem::None)
            order.push_back(&entry);
    std::sort(order.begin(), order.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->headerPos < b->headerPos; });
    return order;
}

// Reads the local headers in file order through one window, so that an archive of many small entries
// costs one read per window instead of one per entry.
void ZipArchive::ReadLocalHeaders(const std::vector<ZipEntry*>& byPosition) {
    constexpr size_t kWindowSize = 32u << 10;
    std::vector<uint8_t> window(kWindowSize);
    uint64_t windowPos = 0;
    size_t windowLength = 0;
    for (ZipEntry* entry : byPosition) {
        if (entry->headerPos + kLocalHeaderSize > cdPos_) {
            entry->problem = EntryProblem::LocalHeaderMissing;
            continue;
        }
        if (entry->headerPos < windowPos || entry->headerPos + kLocalHeaderSize > windowPos + windowLength) {
            windowPos = entry->headerPos;
            windowLength = static_cast<size_t>(std::min<uint64_t>(kWindowSize, cdPos_ - windowPos));
            if (!ReadAt(windowPos, window.data(), windowLength)) {
                windowLength = 0;
                entry->problem = EntryProblem::LocalHeaderMissing;
                continue;
            }
        }
        const uint8_t* h = window.data() + (entry->headerPos - windowPos);
        if (Le32(h) != ziplib::kLocalHeaderSignature) {
            entry->problem = EntryProblem::LocalHeaderMissing;
            continue;
        }
        entry->dataPos = entry->headerPos + kLocalHeaderSize + Le16(h + 26) + Le16(h + 28);
        if (entry->dataPos + entry->packedSize > cdPos_)
            entry->problem = EntryProblem::DataOutsideArchive;
    }
}

// The spans [local header, end of data) in order of their start show every overlap in one pass.
void ZipArchive::MarkOverlaps(const std::vector<ZipEntry*>& byPosition) {
    std::vector<ZipEntry*> spans;
    for (ZipEntry* entry : byPosition)
        if (entry->problem == EntryProblem::None)
            spans.push_back(entry);
    ZipEntry* furthest = nullptr;
    for (ZipEntry* entry : spans) {
        const uint64_t end = entry->dataPos + entry->packedSize;
        if (furthest && entry->headerPos < furthest->dataPos + furthest->packedSize) {
            entry->problem = EntryProblem::Overlapping;
            furthest->problem = EntryProblem::Overlapping;
        }
        if (!furthest || end > furthest->dataPos + furthest->packedSize)
            furthest = entry;
    }
}

} // namespace unz
