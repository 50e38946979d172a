#include "ZipDirectory.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ziplib {
namespace {

constexpr size_t kTailWindow = kEndRecordSize + kMaxCommentLength;

// The ZIP64 end record of the classic record `found`: through the locator right in front of the
// record, directly in front of the locator (where every writer puts it, and where it still is when a
// stub was prepended without correcting offsets), else where the locator says.
void ApplyZip64EndRecord(const ReadAtFunction& readAt, EndRecordFound& found) {
    uint8_t locatorBytes[kZip64LocatorSize];
    if (found.position < kZip64LocatorSize ||
        !readAt(found.position - kZip64LocatorSize, locatorBytes, sizeof locatorBytes))
        return;
    const std::optional<Zip64Locator> locator = Zip64Locator::Parse(locatorBytes);
    if (!locator)
        return;
    const uint64_t locatorPosition = found.position - kZip64LocatorSize;
    std::vector<uint64_t> places;
    if (locatorPosition >= kZip64EndRecordSize)
        places.push_back(locatorPosition - kZip64EndRecordSize);
    if (locator->offset + kZip64EndRecordSize <= locatorPosition)
        places.push_back(locator->offset);
    for (uint64_t place : places) {
        uint8_t bytes[kZip64EndRecordSize];
        if (readAt(place, bytes, sizeof bytes) && found.record.ApplyZip64EndRecord(bytes)) {
            found.zip64 = true;
            found.zip64Position = place;
            return;
        }
    }
}

EndRecordFound Candidate(const ReadAtFunction& readAt, const uint8_t* tail, size_t tailLength, size_t at,
                         uint64_t tailStart) {
    EndRecordFound found;
    found.record = *EndRecord::Parse(tail + at, found.commentLength);
    found.position = tailStart + at;
    const size_t commentStart = at + kEndRecordSize;
    found.record.comment.assign(reinterpret_cast<const char*>(tail) + commentStart,
                                std::min<size_t>(found.commentLength, tailLength - commentStart));
    ApplyZip64EndRecord(readAt, found);
    return found;
}

// A record is believed when a central header starts where its directory starts and fits in the
// directory, or when it is an empty archive's record. A record of a set whose directory starts on an
// earlier volume cannot be checked from this file and is taken as it is.
bool DirectoryIsWhereItSays(const ReadAtFunction& readAt, const EndRecordFound& found) {
    const EndRecord& r = found.record;
    if (r.centralDisk > r.diskNumber)
        return false;
    if (r.centralDisk != r.diskNumber)
        return true;
    if (!found.DirectoryInFile() || r.centralOffset > found.DirectoryStart())
        return false;
    if (r.centralSize == 0)
        return r.totalEntries == 0;
    uint8_t header[kCentralHeaderSize];
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
    return r.centralSize >= kCentralHeaderSize && readAt(found.DirectoryStart(), header, sizeof header) &&
           CentralHeader::Parse(header, nameLength, extraLength, commentLength) &&
           kCentralHeaderSize + nameLength + extraLength + commentLength <= r.centralSize;
}

bool InsideComment(const EndRecordFound& outer, const EndRecordFound& inner) {
    return inner.position >= outer.position + kEndRecordSize && inner.position < outer.ArchiveEnd();
}

} // namespace

int OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = st.st_mode == 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        close(fd);
        errno = error;
        return -1;
    }
    // Reads of a regular file never block; the flag only mattered for the open itself.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<EndRecordFound> LocateEndRecord(const ReadAtFunction& readAt, uint64_t fileSize) {
    if (fileSize < kEndRecordSize)
        return std::nullopt;
    const size_t tailLength = static_cast<size_t>(std::min<uint64_t>(fileSize, kTailWindow));
    const uint64_t tailStart = fileSize - tailLength;
    std::string tail(tailLength, '\0');
    if (!readAt(tailStart, tail.data(), tailLength))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());

    std::optional<EndRecordFound> nearest;
    std::optional<EndRecordFound> believed;
    for (size_t at = tailLength - kEndRecordSize + 1; at-- > 0;) {
        if (GetLE32(bytes + at) != kEndRecordSignature)
            continue;
        EndRecordFound candidate = Candidate(readAt, bytes, tailLength, at, tailStart);
        if (!nearest)
            nearest = candidate;
        if ((believed && !InsideComment(candidate, *believed)) || !DirectoryIsWhereItSays(readAt, candidate))
            continue;
        candidate.checked = true;
        believed = std::move(candidate);
    }
    return believed ? believed : nearest;
}

CentralHeader CentralRecord::Fields() const {
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
    CentralHeader header = *CentralHeader::Parse(fixed, nameLength, extraLength, commentLength);
    ApplyZip64Values(extra, &header.unpackedSize, &header.packedSize, &header.localHeaderOffset,
                     &header.diskStart);
    return header;
}

CentralHeader CentralRecord::Header() const {
    CentralHeader header = Fields();
    header.name = name;
    header.extra = WithoutZip64Field(extra);
    header.comment = comment;
    return header;
}

DirectoryWalk WalkDirectory(std::string_view directory) {
    DirectoryWalk walk;
    walk.damage =
        VisitDirectory(directory, [&walk](const CentralRecord& record) { walk.records.push_back(record); });
    return walk;
}

DirectoryDamage VisitDirectory(std::string_view directory,
                               const std::function<void(const CentralRecord&)>& visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(directory.data());
    const size_t size = directory.size();
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < kCentralHeaderSize)
            return DirectoryDamage::HeaderCut;
        uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
        if (!CentralHeader::Parse(bytes + pos, nameLength, extraLength, commentLength))
            return DirectoryDamage::WrongSignature;
        size_t left = size - pos - kCentralHeaderSize;
        if (nameLength > left || extraLength > left - nameLength ||
            commentLength > left - nameLength - extraLength)
            return nameLength > left                 ? DirectoryDamage::NameCut
                   : extraLength > left - nameLength ? DirectoryDamage::ExtraCut
                                                     : DirectoryDamage::CommentCut;
        CentralRecord record;
        record.fixed = bytes + pos;
        record.offset = pos;
        record.name = directory.substr(pos + kCentralHeaderSize, nameLength);
        record.extra = directory.substr(pos + kCentralHeaderSize + nameLength, extraLength);
        record.comment = directory.substr(pos + kCentralHeaderSize + nameLength + extraLength, commentLength);
        visit(record);
        pos += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return DirectoryDamage::None;
}

ArchiveDirectory::Status ArchiveDirectory::Read(const ReadAtFunction& readAt, uint64_t fileSize) {
    end_ = LocateEndRecord(readAt, fileSize);
    if (!end_)
        return Status::NoEndRecord;
    if (end_->IsPartOfSet())
        return Status::PartOfSet;
    if (!end_->DirectoryInFile())
        return Status::OutsideTheFile;
    // No file reaches 2^63 bytes: a central offset that far is damage, and the shift from it could not
    // be counted.
    if (end_->record.centralOffset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Status::OutsideTheFile;
    // The directory lies in front of the record, so its size is bounded by the file's.
    bytes_.assign(static_cast<size_t>(end_->record.centralSize), '\0');
    if (!readAt(DirectoryStart(), bytes_.data(), bytes_.size()))
        return Status::CannotRead;
    walk_ = WalkDirectory(bytes_);
    return walk_.damage == DirectoryDamage::None ? Status::Ok : Status::Damaged;
}

} // namespace ziplib
