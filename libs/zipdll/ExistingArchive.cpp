#include "ExistingArchive.h"

#include "ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zipdll {
namespace {} // namespace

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

bool ExistingArchive::Load(const std::string& path, bool stubAllowed, ziplib::LibNote& error) {
    fd_ = ziplib::OpenRegularFile(path);
    if (fd_ < 0) {
        if (errno == ENOENT)
            return true;
        error = errno == ENODEV || errno == EISDIR
                    ? ziplib::Note(KVZ_NOTE_NOT_REGULAR_ARCHIVE, path)
                    : ziplib::Note(KVZ_NOTE_CANNOT_OPEN, path, strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        error = ziplib::Note(KVZ_NOTE_CANNOT_OPEN, path, strerror(errno));
        return false;
    }
    exists_ = true;
    mode_ = info.st_mode & 07777;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size == 0)
        return true;
    if (ReadDirectory(size, error))
        return true;
    if (error.id != 0)
        return false;
    // No end record at all: a self-extractor stub that the archive is to follow, or not an archive.
    if (stubAllowed)
        return true;
    error = ziplib::Note(KVZ_NOTE_NOT_A_ZIP_ARCHIVE, path);
    return false;
}

// The directory as every reader of the engine sees it. An update rewrites the whole directory, so an
// end record whose count disagrees with it is refused: writing either number would lose entries or
// pass the damage on.
bool ExistingArchive::ReadDirectory(uint64_t fileSize, ziplib::LibNote& error) {
    ziplib::ArchiveDirectory directory;
    const auto status = directory.Read(
        [this](uint64_t offset, void* buffer, size_t length) { return ReadAt(offset, buffer, length); },
        fileSize);
    switch (status) {
    case ziplib::ArchiveDirectory::Status::Ok:
        break;
    case ziplib::ArchiveDirectory::Status::NoEndRecord:
        // The whole file is a stub the archive is appended to, when that is allowed.
        prefixLength_ = fileSize;
        return false;
    case ziplib::ArchiveDirectory::Status::PartOfSet:
        error = ziplib::Note(KVZ_NOTE_UPDATE_PART_OF_SET);
        return false;
    case ziplib::ArchiveDirectory::Status::CannotRead:
        error = ziplib::Note(KVZ_NOTE_UPDATE_CANNOT_READ_DIRECTORY);
        return false;
    case ziplib::ArchiveDirectory::Status::OutsideTheFile:
    case ziplib::ArchiveDirectory::Status::Damaged:
        error = ziplib::Note(KVZ_NOTE_UPDATE_DIRECTORY_DAMAGED);
        return false;
    }
    const ziplib::EndRecord& end = directory.End().record;
    comment_ = end.comment;
    if (end.entriesOnDisk != end.totalEntries) {
        error = ziplib::Note(KVZ_NOTE_UPDATE_PART_OF_SET);
        return false;
    }
    if (!directory.CountAgrees()) {
        error = ziplib::Note(KVZ_NOTE_UPDATE_COUNT_MISMATCH, std::to_string(end.totalEntries),
                             std::to_string(directory.Records().size()));
        return false;
    }
    if (directory.Shift() < 0) {
        error = ziplib::Note(KVZ_NOTE_DIRECTORY_OUT_OF_PLACE);
        return false;
    }
    const uint64_t centralStart = directory.DirectoryStart();
    // Data in front of the archive whose offsets do not count it moves every offset by this much.
    const auto shift = static_cast<uint64_t>(directory.Shift());
    prefixLength_ = centralStart;
    entries_.reserve(directory.Records().size());
    for (const ziplib::CentralRecord& record : directory.Records()) {
        ziplib::CentralHeader header = record.Header();
        ExistingEntry entry;
        entry.spanStart = header.localHeaderOffset + shift;
        uint8_t local[ziplib::kLocalHeaderSize];
        uint16_t localName = 0, localExtra = 0;
        if (entry.spanStart + sizeof local > centralStart || !ReadAt(entry.spanStart, local, sizeof local) ||
            !ziplib::LocalHeader::Parse(local, localName, localExtra)) {
            error = ziplib::Note(KVZ_NOTE_LOCAL_HEADER_MISSING, ziplib::PrintableText(header.name));
            return false;
        }
        uint64_t length = ziplib::kLocalHeaderSize + localName + localExtra + header.packedSize;
        if (header.flags & ziplib::kFlagDataDescriptor) {
            // The descriptor's signature is optional: look whether it is there. Its sizes are 8 bytes
            // each when the local header has a ZIP64 field.
            std::string extra(localExtra, '\0');
            uint8_t signature[4] = {};
            const bool zip64 =
                ReadAt(entry.spanStart + ziplib::kLocalHeaderSize + localName, extra.data(), extra.size()) &&
                ziplib::HasZip64Extra(extra);
            bool hasSignature = entry.spanStart + length + 4 <= centralStart &&
                                ReadAt(entry.spanStart + length, signature, 4) &&
                                ziplib::GetLE32(signature) == ziplib::kDataDescriptorSignature;
            length += ziplib::DataDescriptorLength(zip64, hasSignature);
        }
        if (entry.spanStart + length > centralStart) {
            error = ziplib::Note(KVZ_NOTE_DATA_RUNS_PAST, ziplib::PrintableText(header.name));
            return false;
        }
        entry.spanLength = length;
        entry.central = std::move(header);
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
            error = ziplib::Note(KVZ_NOTE_ENTRIES_OVERLAP);
            return false;
        }
    }
    return true;
}

} // namespace zipdll
