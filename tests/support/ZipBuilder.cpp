/*
 * Builds ZIP bytes for tests: free helpers encode DOS timestamps, zlib CRCs and little-endian
 * fields, and ZipBuilder gathers entries and end-record overrides through chained setters. Build
 * and BuildVolumes both go through Layout, which writes local headers with their data and optional
 * descriptors, then the central directory, then the end record, all as one single-file image.
 * Offsets are measured in that image and turned into a volume number and an in-volume offset only
 * when written. Spanning therefore changes only the numbers inside the bytes and where the image
 * is cut, not the byte sequence.
 */
#include "ZipBuilder.h"

#include <stdexcept>
#include <zlib.h>

namespace testzip {

// The year counts from 1980 and seconds are kept in 2-second steps. For the default 2020-01-02
// 03:04:06 this gives date (40<<9)|(1<<5)|2 = 20514 and time (3<<11)|(4<<5)|3 = 6275, and an odd
// second loses its last bit.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

uint32_t Crc32(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value) {
    return Le16(static_cast<uint16_t>(value)) + Le16(static_cast<uint16_t>(value >> 16));
}

std::string Le64(uint64_t value) {
    return Le32(static_cast<uint32_t>(value)) + Le32(static_cast<uint32_t>(value >> 32));
}

// Layout is tag 0x7075, the body length, a version byte of 1, the CRC, then the UTF-8 name, so a
// 3-byte name gives a body of 8 bytes.
std::string UnicodePathExtra(const std::string& utf8Name, uint32_t crc) {
    std::string body = std::string(1, '\x01') + Le32(crc) + utf8Name;
    return Le16(0x7075) + Le16(static_cast<uint16_t>(body.size())) + body;
}

std::string UnicodePathExtra(const std::string& storedName, const std::string& utf8Name) {
    return UnicodePathExtra(utf8Name, Crc32(storedName));
}

ZipBuilder& ZipBuilder::Add(ZipEntrySpec entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

ZipBuilder& ZipBuilder::Add(const std::string& name, const std::string& data) {
    ZipEntrySpec entry;
    entry.name = name;
    entry.data = data;
    return Add(std::move(entry));
}

ZipBuilder& ZipBuilder::Comment(std::string comment) {
    comment_ = std::move(comment);
    return *this;
}

ZipBuilder& ZipBuilder::Stub(std::string stub, bool correctOffsets) {
    stub_ = std::move(stub);
    correctOffsets_ = correctOffsets;
    return *this;
}

ZipBuilder& ZipBuilder::Trailer(std::string trailer) {
    trailer_ = std::move(trailer);
    return *this;
}

ZipBuilder& ZipBuilder::CommentLengthField(uint16_t length) {
    commentLengthSet_ = true;
    commentLength_ = length;
    return *this;
}

ZipBuilder& ZipBuilder::EntryCountField(uint16_t count) {
    entryCountSet_ = true;
    entryCount_ = count;
    return *this;
}

std::string ZipBuilder::Build() const {
    return Layout(false, {}).front();
}

std::vector<std::string> ZipBuilder::BuildVolumes(const std::vector<uint32_t>& cuts) const {
    return Layout(true, cuts);
}

std::vector<std::string> ZipBuilder::Layout(bool spanned, const std::vector<uint32_t>& cuts) const {
    // Where an offset of the single-file form lands: the volume and the offset within it.
    auto disk = [&](uint32_t offset) {
        // Counts the cuts at or below the offset. With cuts {100, 200}, offset 100 is on volume 1
        // and offset 250 is on volume 2, and with no cuts every offset is on volume 0.
        uint16_t d = 0;
        while (d < cuts.size() && cuts[d] <= offset)
            ++d;
        return d;
    };
    // Only the single-file form with correctOffsets shifts recorded offsets by the stub length,
    // since spanned volumes never contain the stub.
    uint32_t base = (!spanned && correctOffsets_) ? static_cast<uint32_t>(stub_.size()) : 0;
    auto relative = [&](uint32_t offset) {
        uint16_t d = disk(offset);
        // With cuts {100, 200}, offset 250 is recorded as 50 on volume 2.
        return (d == 0 ? offset : offset - cuts[d - 1]) + base;
    };

    // The spanning signature is part of the image, so cut points are counted with its 4 bytes
    // included.
    std::string zip = spanned ? Le32(0x08074B50) : std::string();
    std::vector<uint32_t> localOffsets;
    for (const ZipEntrySpec& e : entries_) {
        localOffsets.push_back(static_cast<uint32_t>(zip.size()));
        uint32_t crc = Crc32(e.data);
        uint32_t size = static_cast<uint32_t>(e.data.size());
        // Without localSizes the local header holds zero CRC and sizes, leaving the real values to
        // the descriptor and the central directory.
        const uint32_t localCrc = e.localSizes ? crc : 0;
        const uint32_t localSize = e.localSizes ? size : 0;
        zip += Le32(0x04034B50) + Le16(e.versionNeeded) + Le16(e.flags) + Le16(e.method) +
               Le32(e.dosDateTime) + Le32(localCrc) + Le32(localSize) + Le32(localSize) +
               Le16(static_cast<uint16_t>(e.name.size())) + Le16(static_cast<uint16_t>(e.localExtra.size())) +
               e.name + e.localExtra + e.data;
        // The descriptor always carries the true CRC and sizes, whatever localSizes says.
        if (e.flags & 8)
            zip += (e.descriptorSignature ? Le32(0x08074B50) : std::string()) + Le32(crc) + Le32(size) +
                   Le32(size);
    }
    uint32_t cdStart = static_cast<uint32_t>(zip.size());
    uint16_t onLastDisk = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntrySpec& e = entries_[i];
        uint32_t size = static_cast<uint32_t>(e.data.size());
        // Counts directory records that start in the last volume, which is the per-volume count a
        // spanned end record reports.
        if (disk(static_cast<uint32_t>(zip.size())) == cuts.size())
            ++onLastDisk;
        zip += Le32(0x02014B50) + std::string(1, static_cast<char>(e.versionMadeBy)) +
               std::string(1, static_cast<char>(e.hostSystem)) + Le16(e.versionNeeded) + Le16(e.flags) +
               Le16(e.method) + Le32(e.dosDateTime) + Le32(Crc32(e.data)) + Le32(size) + Le32(size) +
               Le16(static_cast<uint16_t>(e.name.size())) +
               Le16(static_cast<uint16_t>(e.centralExtra.size())) +
               Le16(static_cast<uint16_t>(e.comment.size())) + Le16(disk(localOffsets[i])) +
               Le16(e.internalAttributes) + Le32(e.externalAttributes) + Le32(relative(localOffsets[i])) +
               e.name + e.centralExtra + e.comment;
    }
    uint32_t cdSize = static_cast<uint32_t>(zip.size()) - cdStart;
    uint16_t lastDisk = static_cast<uint16_t>(cuts.size());
    // A cut at or beyond the image's end would put the end record outside the last volume. For
    // example, a cut at 1000 on a 900-byte image throws.
    if (disk(static_cast<uint32_t>(zip.size())) != lastDisk)
        throw std::logic_error("the end record must lie in the last volume");
    uint16_t commentLength = commentLengthSet_ ? commentLength_ : static_cast<uint16_t>(comment_.size());
    // The override replaces both counts in the single-file form, while a spanned set still reports
    // onLastDisk as its per-volume count.
    const auto count = entryCountSet_ ? entryCount_ : static_cast<uint16_t>(entries_.size());
    // Fields in order are: signature, this disk, the disk where the directory starts, entries on
    // this disk, total entries, directory size, directory offset, comment length.
    zip += Le32(0x06054B50) + Le16(lastDisk) + Le16(disk(cdStart)) + Le16(spanned ? onLastDisk : count) +
           Le16(count) + Le32(cdSize) + Le32(relative(cdStart)) + Le16(commentLength) + comment_;

    if (!spanned)
        return {stub_ + zip + trailer_};
    std::vector<std::string> volumes;
    uint32_t from = 0;
    for (uint32_t cut : cuts) {
        // Each volume runs from the previous cut up to the next one, so cuts {100, 200} give
        // volumes of 100 bytes, 100 bytes and the rest.
        volumes.push_back(zip.substr(from, cut - from));
        from = cut;
    }
    // Only the last volume receives the trailer.
    volumes.push_back(zip.substr(from) + trailer_);
    return volumes;
}

} // namespace testzip
