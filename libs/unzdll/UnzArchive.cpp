// Reading the end record, the central directory and the local headers.
#include "UnzArchive.h"

#include "UnzNames.h"
#include "ZipDirectory.h"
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
        // A field whose declared length runs past the block ends the walk, so a truncated last
        // field is ignored rather than read out of bounds.
        if (pos + 4 + length > size)
            break;
        const uint8_t* field = extra + pos + 4;
        // The AES payload holds the version at byte 0, two vendor bytes at 2 and 3, the strength
        // at 4 and the method at 5 and 6, hence at least 7 bytes. Other vendor bytes reset
        // aesVersion to 0, which IsSupportedMethod refuses.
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
    // The folder attribute alone is not enough: the entry must also be empty and not a symlink.
    return (!name.empty() && (name.back() == '/' || name.back() == '\\')) ||
           ((externalAttributes & kDosFolderAttribute) && unpackedSize == 0 && !IsSymlink());
}

bool ZipEntry::IsSymlink() const {
    // Host system 3 is Unix; such writers keep the st_mode in the high 16 bits of the external
    // attributes.
    return hostSystem == 3 && ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

unsigned ZipEntry::UnixPermissions() const {
    if (hostSystem != 3)
        return 0;
    // The 0777 mask drops setuid, setgid, sticky and the file type bits.
    return (externalAttributes >> 16) & 0777;
}

ZipArchive::~ZipArchive() {
    if (fd_ >= 0)
        close(fd_);
}

// pread leaves the shared file offset alone, so concurrent calls do not disturb one another. The
// loop retries on EINTR and continues after partial reads. A zero return (end of file) or any
// other error gives false, so callers never see a partly filled buffer as success.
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

// The order matters. The central directory supplies the entries and cdPos_. The local header pass
// sets dataPos. MarkOverlaps needs that dataPos. Entries found faulty keep their EntryProblem and
// stay in entries_; only directory-level failures make Open return false.
bool ZipArchive::Open(const std::string& path, uint32_t oemCodePage, ziplib::LibNote& error) {
    fd_ = ziplib::OpenRegularFile(path);
    if (fd_ < 0) {
        // These two errno values are reported as a path that is not a regular file; any other
        // failure is reported with the system message.
        error = errno == ENODEV || errno == EISDIR
                    ? ziplib::Note(KVZ_NOTE_ARCHIVE_NOT_REGULAR, path)
                    : ziplib::Note(KVZ_NOTE_CANNOT_OPEN_ARCHIVE, path, strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        error = ziplib::Note(KVZ_NOTE_CANNOT_OPEN_ARCHIVE, path, strerror(errno));
        return false;
    }
    fileSize_ = static_cast<uint64_t>(st.st_size);
    if (!ReadCentralDirectory(path, oemCodePage, error))
        return false;
    const std::vector<ZipEntry*> byPosition = EntriesByHeaderPosition();
    ReadLocalHeaders(byPosition);
    MarkOverlaps(byPosition);
    return true;
}

// The directory as every reader of the engine sees it. A count in the end record that disagrees with
// the directory is reported by the caller; every record the directory holds is used.
bool ZipArchive::ReadCentralDirectory(const std::string& path, uint32_t oemCodePage, ziplib::LibNote& error) {
    ziplib::ArchiveDirectory directory;
    switch (directory.Read(
        [this](uint64_t pos, void* buffer, size_t length) { return ReadAt(pos, buffer, length); },
        fileSize_)) {
    case ziplib::ArchiveDirectory::Status::Ok:
        break;
    case ziplib::ArchiveDirectory::Status::NoEndRecord:
        error = ziplib::Note(KVZ_NOTE_NO_END_RECORD, path);
        return false;
    case ziplib::ArchiveDirectory::Status::PartOfSet:
        error = ziplib::Note(KVZ_NOTE_PART_OF_SET, path);
        return false;
    case ziplib::ArchiveDirectory::Status::CannotRead:
        error = ziplib::Note(KVZ_NOTE_CANNOT_READ_DIRECTORY, path);
        return false;
    case ziplib::ArchiveDirectory::Status::OutsideTheFile:
    case ziplib::ArchiveDirectory::Status::Damaged:
        error = ziplib::Note(KVZ_NOTE_DIRECTORY_DAMAGED, path);
        return false;
    }
    // A negative shift is reported as a damaged directory. Otherwise it becomes base_, which is
    // added to every local header offset so archives with bytes in front still resolve.
    if (directory.Shift() < 0) {
        error = ziplib::Note(KVZ_NOTE_DIRECTORY_DAMAGED, path);
        return false;
    }
    cdPos_ = directory.DirectoryStart();
    base_ = static_cast<uint64_t>(directory.Shift());
    declaredCount_ = directory.End().record.totalEntries;
    NameDecoder decoder(oemCodePage);
    entries_.reserve(directory.Records().size());
    for (const ziplib::CentralRecord& record : directory.Records()) {
        const ziplib::CentralHeader header = record.Header();
        ZipEntry entry;
        // The index equals the record's position, because entries_ grows by exactly one per
        // record.
        entry.index = static_cast<uint32_t>(entries_.size());
        entry.versionMadeBy = header.versionMadeBy;
        entry.hostSystem = header.hostSystem;
        entry.flags = header.flags;
        entry.method = header.method;
        entry.dosDateTime = header.dosDateTime;
        entry.crc = header.crc;
        entry.packedSize = header.packedSize;
        entry.unpackedSize = header.unpackedSize;
        entry.externalAttributes = header.externalAttributes;
        entry.headerPos = base_ + header.localHeaderOffset;
        entry.centralExtra = header.extra;
        entry.storedName = header.name;
        auto decoded = decoder.DecodeName(header.name, entry.centralExtra, entry.flags, entry.versionMadeBy,
                                          entry.hostSystem);
        // An undecodable name keeps its raw bytes and flags the entry BadName.
        // EntriesByHeaderPosition then leaves it out, so it gets no local header or overlap check.
        if (decoded)
            entry.name = std::move(*decoded);
        else {
            entry.name = header.name;
            entry.problem = EntryProblem::BadName;
        }
        ReadExtraFields(entry);
        entries_.push_back(std::move(entry));
    }
    return true;
}

// std::sort is not stable, so entries sharing a header position land next to each other in any
// order. MarkOverlaps then marks them overlapping, because each span is at least a local header
// long.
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
// costs one read per window instead of one per entry. The local name is kept where it differs from
// the central one.
void ZipArchive::ReadLocalHeaders(const std::vector<ZipEntry*>& byPosition) {
    constexpr size_t kWindowSize = 32u << 10;
    std::vector<uint8_t> window(kWindowSize);
    uint64_t windowPos = 0;
    size_t windowLength = 0;
    // Makes [pos, pos + length) readable in the window; false when the file does not hold it.
    auto view = [&](uint64_t pos, size_t length) -> const uint8_t* {
        // Nothing may reach into the central directory. This one test bounds every local header,
        // name and window read.
        if (pos + length > cdPos_)
            return nullptr;
        // The window is reloaded only when the requested range is not wholly inside it. It then
        // starts at pos and spans at least the requested length, normally 32 KiB, capped at
        // cdPos_. Example: a header at 1000 with cdPos_ 5000 loads [1000, 5000), 4000 bytes. A
        // name longer than the window grows the buffer.
        if (pos < windowPos || pos + length > windowPos + windowLength) {
            windowPos = pos;
            windowLength =
                static_cast<size_t>(std::min<uint64_t>(std::max(kWindowSize, length), cdPos_ - pos));
            window.resize(std::max(window.size(), windowLength));
            if (!ReadAt(windowPos, window.data(), windowLength)) {
                // Clearing the length keeps a failed read's bytes from being served on a later
                // call.
                windowLength = 0;
                return nullptr;
            }
        }
        return window.data() + (pos - windowPos);
    };
    for (ZipEntry* entry : byPosition) {
        const uint8_t* h = view(entry->headerPos, kLocalHeaderSize);
        if (!h || Le32(h) != ziplib::kLocalHeaderSignature) {
            entry->problem = EntryProblem::LocalHeaderMissing;
            continue;
        }
        // Bytes 26 and 28 of the local header give the name and extra lengths. The local extra
        // length can differ from the central one, so dataPos must come from here.
        const uint16_t nameLength = Le16(h + 26);
        entry->dataPos = entry->headerPos + kLocalHeaderSize + nameLength + Le16(h + 28);
        // The check uses the central packedSize, since the local header's sizes are not read.
        if (entry->dataPos + entry->packedSize > cdPos_) {
            entry->problem = EntryProblem::DataOutsideArchive;
            continue;
        }
        // If the name cannot be read, the comparison is skipped and the entry keeps no local name;
        // it is not flagged.
        const uint8_t* name = view(entry->headerPos + kLocalHeaderSize, nameLength);
        if (name && std::string_view(reinterpret_cast<const char*>(name), nameLength) != entry->storedName)
            entry->localName.emplace(reinterpret_cast<const char*>(name), nameLength);
    }
}

// The spans [local header, end of data) in order of their start show every overlap in one pass.
void ZipArchive::MarkOverlaps(const std::vector<ZipEntry*>& byPosition) {
    std::vector<ZipEntry*> spans;
    for (ZipEntry* entry : byPosition)
        if (entry->problem == EntryProblem::None)
            spans.push_back(entry);
    // furthest is the span with the largest end seen so far. Any later span starting before that
    // end overlaps it, and both are marked.
    ZipEntry* furthest = nullptr;
    for (ZipEntry* entry : spans) {
        const uint64_t end = entry->dataPos + entry->packedSize;
        // Example: A [0,100), B [50,80), C [90,120). B is marked with A, and furthest stays A
        // because 80 < 100. C is then also marked with A. A span starting exactly at the previous
        // end does not overlap.
        if (furthest && entry->headerPos < furthest->dataPos + furthest->packedSize) {
            entry->problem = EntryProblem::Overlapping;
            furthest->problem = EntryProblem::Overlapping;
        }
        if (!furthest || end > furthest->dataPos + furthest->packedSize)
            furthest = entry;
    }
}

} // namespace unz
