// The one reader of an archive's central directory. The list, the viewer, test and extract, update,
// split, join and the self-extractor converter all find the end record and walk the directory through
// this code, so that they all see one and the same archive.
//
// An end record is believed only when its directory is where it says: a central header starts at the
// place the record gives and fits inside the directory. A signature that fails this is passed over and
// the search goes on, and a record lying inside the comment of an earlier record that checks out is
// taken for comment text. The directory is walked by its size, record after record, never by the
// count the end record gives: the count is compared with what the walk found, and it is the caller
// that decides what a disagreement means (readers warn and use every record; writers refuse).
//
// A ZIP64 end record is looked for through its locator, directly in front of the classic record; when
// found its values replace the classic ones (which then mostly hold markers), and the directory ends
// where the ZIP64 end record starts.
#pragma once

#include "ZipRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ziplib {

// Reads exactly `length` bytes at `offset` of the archive file; false when they are not all there.
using ReadAtFunction = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// Opens `path` for reading only when it is a regular file: a FIFO, a device or a folder is refused
// at once (errno ENODEV) instead of blocking the reader. Returns the descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path);

// An end of central directory record as found in a file.
struct EndRecordFound {
    EndRecord record;           // its comment holds as much of the declared comment as the file does
    uint16_t commentLength = 0; // as the record declares it
    uint64_t position = 0;      // of the classic record in the file
    // The ZIP64 end record was found (its values are in `record`) at this position in the file.
    bool zip64 = false;
    uint64_t zip64Position = 0;
    // The record's directory was found where it says. False for the signature nearest the end of a
    // file in which no record checks out: reading its directory then reports the damage.
    bool checked = false;

    bool IsPartOfSet() const { return record.diskNumber != 0 || record.centralDisk != 0; }
    // Where the directory ends in this file: where the ZIP64 end record or else the record starts.
    uint64_t DirectoryEnd() const { return zip64 ? zip64Position : position; }
    // Whether the directory lies in this file: it ends where the end records start.
    bool DirectoryInFile() const { return record.centralSize <= DirectoryEnd(); }
    // Where the directory starts in this file (when it lies in it).
    uint64_t DirectoryStart() const { return DirectoryEnd() - record.centralSize; }
    // Where the record and its declared comment end.
    uint64_t ArchiveEnd() const { return position + kEndRecordSize + commentLength; }
};

// Looks for the end record in the last 64 KiB + 22 bytes of a file of `fileSize` bytes, as described at
// the top. Nothing when the file holds no end record signature there (or cannot be read).
std::optional<EndRecordFound> LocateEndRecord(const ReadAtFunction& readAt, uint64_t fileSize);

// One record of a walked directory; its views point into the directory's bytes.
struct CentralRecord {
    const uint8_t* fixed = nullptr; // the 46 fixed bytes, signature first
    std::string_view name;
    std::string_view extra;
    std::string_view comment;
    uint64_t offset = 0; // of the record within the directory

    // The record's fixed fields, the values of its ZIP64 field applied; name, extra field and comment
    // left empty (they are the views above).
    CentralHeader Fields() const;
    // The record as a header with copies of its name, extra field and comment, the values of its ZIP64
    // field applied (and the field left out of the copied extra field).
    CentralHeader Header() const;
};

// Where a walk stopped before the end of the directory.
enum class DirectoryDamage {
    None,
    HeaderCut,      // fewer than 46 bytes left for a record
    WrongSignature, // the bytes where a record should start are not a central header
    NameCut,        // the name runs past the end of the directory
    ExtraCut,       // the extra field does
    CommentCut,     // the file comment does
};

struct DirectoryWalk {
    std::vector<CentralRecord> records; // every whole record in front of the damage
    DirectoryDamage damage = DirectoryDamage::None;
};

// Splits the directory's bytes into records from the first to the end of the bytes.
DirectoryWalk WalkDirectory(std::string_view directory);
// The same walk, handing each record to `visit` instead of keeping it; returns where it stopped.
DirectoryDamage VisitDirectory(std::string_view directory,
                               const std::function<void(const CentralRecord&)>& visit);

// The directory of an archive held in one file: its end record found, its bytes read and walked.
class ArchiveDirectory {
public:
    enum class Status {
        Ok,
        NoEndRecord,    // no end record signature in the tail
        PartOfSet,      // the end record belongs to a multi-volume set
        OutsideTheFile, // the directory the end record gives does not fit in front of it
        CannotRead,     // the file could not be read
        Damaged,        // the walk stopped before the directory's end (see Walk().damage)
    };

    Status Read(const ReadAtFunction& readAt, uint64_t fileSize);

    const EndRecordFound& End() const { return *end_; }
    bool HasEnd() const { return end_.has_value(); }
    const std::string& Bytes() const { return bytes_; }
    const DirectoryWalk& Walk() const { return walk_; }
    const std::vector<CentralRecord>& Records() const { return walk_.records; }
    uint64_t DirectoryStart() const { return end_->DirectoryStart(); }
    // The bytes in front of the archive that its offsets do not count (a stub simply prepended): a
    // recorded offset plus this is a position in the file. Negative when the directory lies in front
    // of the place the end record gives. Both values are below 2^63, as Read() sees to.
    int64_t Shift() const {
        return static_cast<int64_t>(DirectoryStart()) - static_cast<int64_t>(end_->record.centralOffset);
    }
    // The end record's count agrees with the records found.
    bool CountAgrees() const { return walk_.records.size() == end_->record.totalEntries; }

private:
    std::optional<EndRecordFound> end_;
    std::string bytes_;
    DirectoryWalk walk_;
};

} // namespace ziplib
