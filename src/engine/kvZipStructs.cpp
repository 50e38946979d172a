/*
 * Converts between the shared ziplib records and the engine's own ZIP structs, sizes the
 * self-extractor header, finds position records by name, and does exact reads and writes that
 * raise EZipMaster with an error id chosen by the caller. A walked directory reaches the engine
 * through CentralHeaderOf or ZipDirEntry::SetFields, and end records go in through EndOfCentralOf
 * and out through EndOfCentralBytes. TZipBufferedReader needs Reset with a descriptor before Read;
 * until then its descriptor is -1 and every read yields 0 bytes.
 */
#include "kvZipStructs.h"

#include "kvZipMsg.h"
#include "kvZipXcpt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// Adds the five text lengths to the 18-byte fixed part and rounds up to a multiple of 4. For
// example, lengths 7,0,0,0,0 give 25, which rounds to 28. The largest result is 18 + 5*255 = 1293,
// rounded to 1296, so the uint16_t cast cannot overflow.
uint16_t SfxHeaderSize(const uint8_t (&textLengths)[5]) {
    unsigned size = sizeof(SfxHeader);
    for (uint8_t length : textLengths)
        size += length;
    return static_cast<uint16_t>((size + 3) & ~3u);
}

ZipCentralHeader CentralHeaderOf(const ziplib::CentralRecord& record) {
    ZipCentralHeader header;
    // A plain byte copy works because ZipCentralHeader is packed to exactly 46 bytes and the build
    // is little-endian only; the signature is copied along with the rest.
    std::memcpy(&header, record.fixed, sizeof header);
    return header;
}

int DirectoryDamageError(ziplib::DirectoryDamage damage) {
    // None, and any value not listed, falls through to 0, meaning no error. ExtraCut has no id of
    // its own and reports the general LI_ReadZipError.
    switch (damage) {
    case ziplib::DirectoryDamage::None:
        break;
    case ziplib::DirectoryDamage::HeaderCut:
        return DS_CEHBadRead;
    case ziplib::DirectoryDamage::WrongSignature:
        return DS_CEHWrongSig;
    case ziplib::DirectoryDamage::NameCut:
        return DS_CENameLen;
    case ziplib::DirectoryDamage::ExtraCut:
        return LI_ReadZipError;
    case ziplib::DirectoryDamage::CommentCut:
        return DS_CECommentLen;
    }
    return 0;
}

void ZipDirEntry::SetFields(const ziplib::CentralRecord& record) {
    const ziplib::CentralHeader header = record.Fields();
    VersionMadeBy = header.versionMadeBy;
    HostSystem = header.hostSystem;
    VersionNeeded = header.versionNeeded;
    Flags = header.flags;
    Method = header.method;
    DosDateTime = header.dosDateTime;
    Crc = header.crc;
    PackedSize = header.packedSize;
    UnpackedSize = header.unpackedSize;
    // The lengths come from the strings actually read, not from the stored length fields.
    NameLength = static_cast<uint16_t>(record.name.size());
    ExtraLength = static_cast<uint16_t>(record.extra.size());
    CommentLength = static_cast<uint16_t>(record.comment.size());
    DiskStart = header.diskStart;
    InternalAttributes = header.internalAttributes;
    ExternalAttributes = header.externalAttributes;
    LocalHeaderOffset = header.localHeaderOffset;
    // Derived last, from the Flags value set just above.
    IsEncrypted = (Flags & ZipFlagEncrypted) != 0;
}

ZipEndOfCentral EndOfCentralOf(const ziplib::EndRecordFound& found) {
    const ziplib::EndRecord& r = found.record;
    ZipEndOfCentral end;
    end.ThisDiskNo = r.diskNumber;
    end.CentralDiskNo = r.centralDisk;
    end.CentralEntriesOnThisDisk = r.entriesOnDisk;
    end.TotalEntries = r.totalEntries;
    end.CentralSize = r.centralSize;
    end.CentralOffset = r.centralOffset;
    // Taken from `found`, not from its record.
    end.CommentLength = found.commentLength;
    return end;
}

std::string EndOfCentralBytes(const ZipEndOfCentral& end, const std::string& comment,
                              std::optional<uint64_t> zip64Offset) {
    ziplib::EndRecord record;
    record.diskNumber = end.ThisDiskNo;
    record.centralDisk = end.CentralDiskNo;
    record.entriesOnDisk = end.CentralEntriesOnThisDisk;
    record.totalEntries = end.TotalEntries;
    record.centralSize = end.CentralSize;
    record.centralOffset = end.CentralOffset;
    record.comment = comment;
    record.zip64Offset = zip64Offset;
    std::string bytes;
    record.AppendTo(bytes);
    return bytes;
}

// A negative count gives an empty list instead of converting to a huge size_t.
TMZipDataList::TMZipDataList(int count) : items_(static_cast<size_t>(std::max(count, 0))) {}

TMZipData& TMZipDataList::Items(int index) {
    // The error carries the index and the last valid index, which is -1 for an empty list.
    if (index < 0 || index >= Count())
        throw EZipMaster::Fmt(GE_RangeError, index, Count() - 1);
    return items_[static_cast<size_t>(index)];
}

namespace {

constexpr size_t MaxLookupNameLength = 255;

char AsciiLower(char c) {
    // Only 'A' to 'Z' are folded, so UTF-8 multi-byte bytes compare exactly and the locale has no
    // effect.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameAsciiNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

int TMZipDataList::IndexOf(const std::string& name) const {
    // A lookup name longer than 255 bytes skips the loop and fails. A stored name is cut to 255
    // bytes before comparing, so a 300-byte stored name matches a lookup of its first 255 bytes.
    if (name.size() <= MaxLookupNameLength) {
        for (size_t i = 0; i < items_.size(); ++i) {
            const std::string& stored = items_[i].Name;
            if (SameNameAsciiNoCase(name, stored.substr(0, MaxLookupNameLength)))
                return static_cast<int>(i);
        }
    }
    // Reached both when nothing matches and when the name is too long.
    throw EZipMaster(DS_EntryLost);
}

std::string ToDisplayName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The stored form the engine writes also separates with "/", so both directions are one conversion.
std::string ToStoredName(std::string name) {
    return ToDisplayName(std::move(name));
}

// Loops because read may return fewer bytes than asked. It stops at end of file (0) or at any
// error other than EINTR, and returns the count read so far.
size_t ReadFully(int fd, void* buffer, size_t length) {
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::read(fd, out + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void ReadExact(int fd, void* buffer, size_t length, int errorId) {
    if (ReadFully(fd, buffer, length) != length)
        throw EZipMaster(errorId);
}

// Unlike ReadFully, a zero-byte or failed write other than EINTR throws at once; a partial write
// resumes where it stopped.
void WriteExact(int fd, const void* buffer, size_t length, int errorId) {
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t put = ::write(fd, in + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EZipMaster(errorId);
        done += static_cast<size_t>(put);
    }
}

void CheckSignature(uint32_t signature, uint32_t expected, int errorId) {
    if (signature != expected)
        throw EZipMaster(errorId);
}

TZipBufferedReader::TZipBufferedReader(size_t bufferSize)
    : buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)), size_(bufferSize) {}

void TZipBufferedReader::Reset(int fd) {
    fd_ = fd;
    // Discards any buffered bytes, so nothing read from the previous descriptor is returned.
    pos_ = end_ = 0;
}

// Refills the whole buffer from its start. Returns false at end of file or with no descriptor,
// leaving pos_ == end_ == 0.
bool TZipBufferedReader::Fill() {
    pos_ = 0;
    end_ = fd_ < 0 ? 0 : ReadFully(fd_, buffer_.get(), size_);
    return end_ > 0;
}

size_t TZipBufferedReader::Read(void* buffer, size_t length) {
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // This path runs only when the buffer is empty, so buffered bytes still come out first and
        // order is kept. With the default 256 KiB buffer, a 1 MiB request is one direct ReadFully,
        // while a 100-byte request fills the buffer and copies 100 bytes.
        if (pos_ == end_ && length - done >= size_) {
            // A read of a buffer's size or more goes straight to the caller's memory.
            const size_t got = fd_ < 0 ? 0 : ReadFully(fd_, out + done, length - done);
            done += got;
            // ReadFully has already read all it could, so a short count here means end of file.
            break;
        }
        if (pos_ == end_ && !Fill())
            break;
        size_t take = std::min(length - done, end_ - pos_);
        std::memcpy(out + done, buffer_.get() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

void TZipBufferedReader::ReadExact(void* buffer, size_t length, int errorId) {
    if (Read(buffer, length) != length)
        throw EZipMaster(errorId);
}

void TZipBufferedReader::ReadString(std::string& out, size_t length, int errorId) {
    out.resize(length);
    ReadExact(out.data(), length, errorId);
}
