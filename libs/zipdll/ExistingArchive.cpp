#include "ExistingArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zipdll {
namespace {

constexpr uint64_t kMaxArchiveSize = 0xFFFFFFFFull;
constexpr size_t kDataDescriptorSize = 16;

} // namespace

ExistingArchive::~ExistingArchive() {
    if (fd_ >= 0)
        close(fd_);
}

bool ExistingArchive::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t got = pread(fd_, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool ExistingArchive::Load(const std::string& path, bool stubAllowed, std::string& error) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENOENT)
            return true;
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    exists_ = true;
    mode_ = info.st_mode & 07777;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size == 0)
        return true;
    if (size > kMaxArchiveSize) {
        error = path + " is 4 GiB or larger (ZIP64 is not supported)";
        return false;
    }
    if (ReadDirectory(size, error))
        return true;
    if (!error.empty())
        return false;
    // No end record at all: a self-extractor stub that the archive is to follow, or not an archive.
    if (stubAllowed)
        return true;
    error = path + " is not a ZIP archive";
    return false;
}

bool ExistingArchive::ReadDirectory(uint64_t fileSize, std::string& error) {
    size_t tailLength =
        static_cast<size_t>(std::min<uint64_t>(fileSize, ziplib::kEndRecordSize + ziplib::kMaxCommentLength));
    std::string tail(tailLength, '\0');
    if (!ReadAt(fileSize - tailLength, tail.data(), tailLength)) {
        error = "cannot read the archive";
        return false;
    }
    auto endPos = ziplib::FindEndRecord(tail);
    if (!endPos) {
        // No end record: the whole file is a stub the archive is appended to, when that is allowed.
        prefixLength_ = fileSize;
        return false;
    }
    uint16_t commentLength = 0;
    auto end =
        ziplib::EndRecord::Parse(reinterpret_cast<const uint8_t*>(tail.data()) + *endPos, commentLength);
    uint64_t endOffset = fileSize - tailLength + *endPos;
    comment_ = tail.substr(*endPos + ziplib::kEndRecordSize, commentLength);
    if (end->diskNumber != 0 || end->centralDisk != 0 || end->entriesOnDisk != end->totalEntries) {
        error = "the archive is part of a multi-volume set";
        return false;
    }
    if (end->totalEntries == 0xFFFF || end->centralSize == 0xFFFFFFFF || end->centralOffset == 0xFFFFFFFF ||
        end->centralSize > endOffset) {
        error = "the archive's end record is damaged or needs ZIP64";
        return false;
    }
    uint64_t centralStart = endOffset - end->centralSize;
    // Data in front of the archive whose offsets do not count it moves every offset by this much.
    if (centralStart < end->centralOffset) {
        error = "the archive's central directory is out of place";
        return false;
    }
    uint64_t shift = centralStart - end->centralOffset;
    std::string central(end->centralSize, '\0');
    if (!ReadAt(centralStart, central.data(), central.size())) {
        error = "cannot read the central directory";
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(central.data());
    size_t pos = 0;
    prefixLength_ = centralStart;
    entries_.reserve(end->totalEntries);
    for (unsigned i = 0; i < end->totalEntries; ++i) {
        uint16_t nameLength = 0, extraLength = 0, entryCommentLength = 0;
        if (central.size() - pos < ziplib::kCentralHeaderSize) {
            error = "the central directory is truncated";
            return false;
        }
        auto header = ziplib::CentralHeader::Parse(bytes + pos, nameLength, extraLength, entryCommentLength);
        size_t varLength = size_t{nameLength} + extraLength + entryCommentLength;
        if (!header || central.size() - pos - ziplib::kCentralHeaderSize < varLength) {
            error = "the central directory is damaged";
            return false;
        }
        const char* var = central.data() + pos + ziplib::kCentralHeaderSize;
        header->name.assign(var, nameLength);
        header->extra.assign(var + nameLength, extraLength);
        header->comment.assign(var + nameLength + extraLength, entryCommentLength);
        pos += ziplib::kCentralHeaderSize + varLength;

        ExistingEntry entry;
        entry.spanStart = header->localHeaderOffset + shift;
        uint8_t local[ziplib::kLocalHeaderSize];
        uint16_t localName = 0, localExtra = 0;
        if (entry.spanStart + sizeof local > centralStart || !ReadAt(entry.spanStart, local, sizeof local) ||
            !ziplib::LocalHeader::Parse(local, localName, localExtra)) {
            error = "the local header of " + header->name + " is missing";
            return false;
        }
        uint64_t length = ziplib::kLocalHeaderSize + localName + localExtra + header->packedSize;
        if (header->flags & ziplib::kFlagDataDescriptor) {
            // The descriptor's signature is optional: look whether it is there.
            uint8_t signature[4] = {};
            bool hasSignature = entry.spanStart + length + 4 <= centralStart &&
                                ReadAt(entry.spanStart + length, signature, 4) &&
                                ziplib::GetLE32(signature) == ziplib::kDataDescriptorSignature;
            length += hasSignature ? kDataDescriptorSize : kDataDescriptorSize - 4;
        }
        if (entry.spanStart + length > centralStart) {
            error = "the data of " + header->name + " runs past its place";
            return false;
        }
        entry.spanLength = length;
        entry.central = std::move(*header);
        prefixLength_ = std::min(prefixLength_, entry.spanStart);
        entries_.push_back(std::move(entry));
    }
    // Entries sharing bytes cannot be copied faithfully (and are the mark of a zip bomb).
    std::vector<const ExistingEntry*> byPosition;
    for (const ExistingEntry& e : entries_)
        byPosition.push_back(&e);
    std::sort(byPosition.begin(), byPosition.end(),
              [](const ExistingEntry* a, const ExistingEntry* b) { return a->spanStart < b->spanStart; });
    for (size_t i = 1; i < byPosition.size(); ++i) {
        if (byPosition[i - 1]->spanStart + byPosition[i - 1]->spanLength > byPosition[i]->spanStart) {
            error = "entries of the archive overlap";
            return false;
        }
    }
    return true;
}

} // namespace zipdll
