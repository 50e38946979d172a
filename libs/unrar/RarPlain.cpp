/*
 * Rebuilds an archive in plain form: a signature and main header, then for each entry a rewritten
 * file header followed by its data (decrypted, gathered from all parts), then an end header.
 * PlainArchive is a state machine (Prologue, Header, Data, NextEntry, Epilogue, Finished) driven
 * by Read and Skip. Entries come from the HeaderWalker through Pull into the `entries_` queue,
 * whose front has index `firstIndex_`. Two cursors share that queue: `taken_`, moved by Take for
 * the caller, and `given_`, moved by Read as headers are emitted. An entry is dropped only once
 * both have passed it. Encryption keys come from the walker's per-archive cache.
 */
#include "RarPlain.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace rar {

namespace {

// RAR 5 variable-length integer: 7 bits per byte, lowest group first, high bit set while more
// follow. 300 gives 0xAC 0x02. Because of the do-while, zero still writes one 0x00 byte.
void PutVint(std::vector<uint8_t>& out, uint64_t value) {
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

// Little-endian; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The standard CRC-32 used by both formats, started from zero.
uint32_t Crc32Of(const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

// A RAR 5 header around its fields (type onwards): CRC-32 and size in front.
std::vector<uint8_t> Rar5Header(const std::vector<uint8_t>& fields) {
    // The size vint counts only the fields after it, and the CRC covers the size vint and the
    // fields but not itself.
    std::vector<uint8_t> sized;
    PutVint(sized, fields.size());
    sized.insert(sized.end(), fields.begin(), fields.end());
    std::vector<uint8_t> out;
    Put32(out, Crc32Of(sized.data(), sized.size()));
    out.insert(out.end(), sized.begin(), sized.end());
    return out;
}

// A RAR 4 header: `bytes` holds it whole with room for the CRC; size and CRC are filled in.
std::vector<uint8_t> Rar4Header(std::vector<uint8_t> bytes) {
    // `bytes` must hold at least 7 bytes. The size at offsets 5-6 counts the whole header, CRC
    // included. The CRC runs from the type byte (offset 2) to the end and keeps only its low 16
    // bits.
    bytes[5] = static_cast<uint8_t>(bytes.size());
    bytes[6] = static_cast<uint8_t>(bytes.size() >> 8);
    const uint32_t crc = Crc32Of(bytes.data() + 2, bytes.size() - 2) & 0xFFFF;
    bytes[0] = static_cast<uint8_t>(crc);
    bytes[1] = static_cast<uint8_t>(crc >> 8);
    return bytes;
}

// Stops after a byte without the high bit, at `end`, or after ten bytes. `position` is left past
// what was consumed, and a value cut short at `end` returns the bits read so far.
uint64_t ReadVint(const std::vector<uint8_t>& bytes, size_t& position, size_t end) {
    uint64_t value = 0;
    for (unsigned shift = 0; position < end && shift < 64; shift += 7) {
        const uint8_t byte = bytes[position++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

// Copies the stored file header field by field but writes the header flags, data size, unpacked
// size, CRC and extra area anew. Because the header flags are built from scratch, no split flags
// survive, and the gathered parts appear as one data area of `dataSize` bytes.
std::vector<uint8_t> PlainRar5FileHeader(const Entry& entry, uint64_t dataSize) {
    const std::vector<uint8_t>& h = entry.header;
    // The stored fields up to the extra area are kept but for the flags and the CRC.
    size_t position = 4;
    ReadVint(h, position, h.size()); // header size
    ReadVint(h, position, h.size()); // type
    const uint64_t headerFlags = ReadVint(h, position, h.size());
    // Header flag 0x0001 marks an extra-area size and 0x0002 a data size. Both are only skipped
    // here because they are rewritten below.
    if (headerFlags & 0x0001)
        ReadVint(h, position, h.size());
    if (headerFlags & 0x0002)
        ReadVint(h, position, h.size());
    const size_t extraStart = static_cast<size_t>(entry.rar5ExtraOffset);
    const uint64_t fileFlags = ReadVint(h, position, extraStart);
    ReadVint(h, position, extraStart); // unpacked size, written from the entry
    const size_t attributesStart = position;
    ReadVint(h, position, extraStart);
    const size_t attributesEnd = position;
    uint32_t mtime = 0;
    // File flag 0x0002: a 4-byte Unix mtime follows. Flag 0x0004: a stored CRC follows, which is
    // skipped and replaced from the entry.
    if (fileFlags & 0x0002) {
        mtime = h[position] | h[position + 1] << 8 | h[position + 2] << 16 |
                static_cast<uint32_t>(h[position + 3]) << 24;
        position += 4;
    }
    if (fileFlags & 0x0004)
        position += 4;
    const size_t restStart = position; // compression, host, name

    const bool keyedChecksums = entry.encrypted && entry.crypto.tweakedChecksums;
    const bool keepCrc = entry.hasCrc && !keyedChecksums;
    std::vector<uint8_t> extra;
    size_t at = extraStart;
    // Each extra record is a size vint, then a type vint and body, with the size counting from the
    // type onwards. `at` is clamped to the header end, so a size that overruns ends the loop.
    // Types 1 (encryption) and 2 (hash) are left out; every other record is copied unchanged.
    while (at < h.size()) {
        const size_t recordStart = at;
        const uint64_t size = ReadVint(h, at, h.size());
        const size_t bodyStart = at;
        size_t typeAt = at;
        const uint64_t type = ReadVint(h, typeAt, h.size());
        at = bodyStart + static_cast<size_t>(std::min<uint64_t>(size, h.size() - bodyStart));
        if (type == 0x01 || type == 0x02)
            continue;
        extra.insert(extra.end(), h.begin() + static_cast<std::ptrdiff_t>(recordStart),
                     h.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The hash record is rebuilt from the entry: type 2, hash kind 0, then 32 bytes, so 34 behind
    // its size vint. Checksums keyed with the password are left out altogether, because they would
    // not match a plain checksum of the data.
    if (entry.hasBlake2 && !keyedChecksums) {
        std::vector<uint8_t> record;
        PutVint(record, 0x02);
        PutVint(record, 0);
        record.insert(record.end(), entry.blake2.begin(), entry.blake2.end());
        PutVint(extra, record.size());
        extra.insert(extra.end(), record.begin(), record.end());
    }

    std::vector<uint8_t> fields;
    PutVint(fields, 2); // file header
    // Data size is always present (0x0002). The extra size is written only when there is an extra
    // area, and it precedes the data size.
    PutVint(fields, 0x0002 | (extra.empty() ? 0 : 0x0001));
    if (!extra.empty())
        PutVint(fields, extra.size());
    PutVint(fields, dataSize);
    // Keeps the other file flags but sets the CRC bit only when a plain CRC is written.
    PutVint(fields, (fileFlags & ~uint64_t{0x0004}) | (keepCrc ? 0x0004 : 0));
    PutVint(fields, entry.unpackedSize);
    fields.insert(fields.end(), h.begin() + static_cast<std::ptrdiff_t>(attributesStart),
                  h.begin() + static_cast<std::ptrdiff_t>(attributesEnd));
    if (fileFlags & 0x0002)
        Put32(fields, mtime);
    if (keepCrc)
        Put32(fields, entry.crc);
    fields.insert(fields.end(), h.begin() + static_cast<std::ptrdiff_t>(restStart),
                  h.begin() + static_cast<std::ptrdiff_t>(extraStart));
    fields.insert(fields.end(), extra.begin(), extra.end());
    return Rar5Header(fields);
}

// Rewrites a RAR 4 file header. Fixed offsets: 3-4 flags, 15 host, 20-27 time, versions, method
// and name size, 28-31 attributes. With flag 0x0100, 8 high-size bytes precede the name at 40.
// With 0x0400, an 8-byte salt follows the name. The new header drops the salt and the split,
// encryption and size bits, and writes 64-bit sizes only when needed. For example, a 5 GiB data
// size sets 0x0100, writing 0x40000000 as the low word and 1 as the high word.
std::vector<uint8_t> PlainRar4FileHeader(const Entry& entry, uint64_t dataSize) {
    const std::vector<uint8_t>& h = entry.header;
    const uint16_t flags = static_cast<uint16_t>(h[3] | h[4] << 8);
    const size_t nameStart = (flags & 0x0100) ? 40 : 32;
    const size_t nameSize = h[26] | h[27] << 8;
    size_t tailStart = nameStart + nameSize + ((flags & 0x0400) ? 8 : 0);
    tailStart = std::min(tailStart, h.size());
    const bool large = dataSize > 0xFFFFFFFFu || entry.unpackedSize > 0xFFFFFFFFu;
    const uint16_t newFlags = static_cast<uint16_t>(
        (flags & ~(0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0100 | 0x0400)) | 0x8000 | (large ? 0x0100 : 0));
    // CRC bytes, type 0x74 (file), then flags and a zero size that Rar4Header fills in.
    std::vector<uint8_t> out = {0, 0, 0x74};
    Put16(out, newFlags);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(dataSize));
    Put32(out, static_cast<uint32_t>(entry.unpackedSize));
    out.push_back(h[15]);
    Put32(out, entry.crc);
    out.insert(out.end(), h.begin() + 20, h.begin() + 28); // time, versions, method, name size
    out.insert(out.end(), h.begin() + 28, h.begin() + 32); // attributes
    if (large) {
        Put32(out, static_cast<uint32_t>(dataSize >> 32));
        Put32(out, static_cast<uint32_t>(entry.unpackedSize >> 32));
    }
    out.insert(out.end(), h.begin() + static_cast<std::ptrdiff_t>(nameStart),
               h.begin() + static_cast<std::ptrdiff_t>(nameStart + nameSize));
    // Whatever follows the name (and the skipped salt) is kept as stored.
    out.insert(out.end(), h.begin() + static_cast<std::ptrdiff_t>(tailStart), h.end());
    return Rar4Header(std::move(out));
}

} // namespace

std::vector<uint8_t> PlainFileHeader(const Entry& entry, uint64_t dataSize) {
    return entry.format == Format::Rar5 ? PlainRar5FileHeader(entry, dataSize)
                                        : PlainRar4FileHeader(entry, dataSize);
}

// Signature followed by a minimal main header carrying only the solid bit. For RAR 5 that is type
// 1, no header flags, archive flag 0x04. For RAR 4 it is type 0x73, flag 0x08 and six zero bytes,
// 13 bytes in all.
std::vector<uint8_t> PlainPrologue(Format format, bool solid) {
    if (format == Format::Rar5) {
        std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
        const std::vector<uint8_t> header = Rar5Header({1, 0, static_cast<uint8_t>(solid ? 0x04 : 0)});
        out.insert(out.end(), header.begin(), header.end());
        return out;
    }
    std::vector<uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const std::vector<uint8_t> header =
        Rar4Header({0, 0, 0x73, static_cast<uint8_t>(solid ? 0x08 : 0), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

// End-of-archive header. RAR 5: type 5, no flags. RAR 4: type 0x7B, flags 0x4000, 7 bytes.
std::vector<uint8_t> PlainEpilogue(Format format) {
    if (format == Format::Rar5)
        return Rar5Header({5, 0, 0});
    return Rar4Header({0, 0, 0x7B, 0x00, 0x40, 0, 0});
}

// Encrypted stored data is padded to 16-byte cipher blocks, so its content is cut to the unpacked
// size. For example, unpacked 100 and packed 112 gives 100. Compressed data keeps the packed size
// here.
uint64_t PlainDataSize(const Entry& entry) {
    if (entry.encrypted && entry.method == 0x30)
        return std::min(entry.unpackedSize, entry.packedSize);
    return entry.packedSize;
}

// Fails with MissingPassword before any derivation. A RAR 5 password is refused only when the
// entry carries a check value, so without one a wrong password is not caught here. RAR 4 has no
// check and uses only the first 8 salt bytes, and its IV comes from the derivation rather than the
// entry.
Problem KeysForEntry(HeaderWalker& walker, const Entry& entry, bool passwordGiven, EntryKeys& keys) {
    if (!passwordGiven)
        return {Failure::MissingPassword, {}};
    if (entry.format == Format::Rar5) {
        const Rar5Keys& derived = walker.KeysFor(entry.crypto.salt, entry.crypto.log2Rounds);
        if (entry.crypto.hasCheck &&
            !std::equal(derived.check.begin(), derived.check.end(), entry.crypto.check.begin()))
            return {Failure::BadPassword, {}};
        keys.key.assign(derived.key.begin(), derived.key.end());
        keys.iv = entry.crypto.iv;
        keys.hashKey = derived.hashKey;
        return {};
    }
    std::array<uint8_t, 8> salt{};
    std::copy(entry.crypto.salt.begin(), entry.crypto.salt.begin() + 8, salt.begin());
    const Rar3Keys& derived = walker.KeysFor(salt);
    keys.key.assign(derived.key.begin(), derived.key.end());
    keys.iv = derived.iv;
    return {};
}

// Once Finished, every later Read returns -1 because `problem_` is set.
ssize_t PlainArchive::Fail(Problem problem) {
    problem_ = std::move(problem);
    state_ = State::Finished;
    return -1;
}

// Reads one more entry from the walker into the list.
Problem PlainArchive::Pull() {
    Entry entry;
    bool end = false;
    if (Problem problem = walker_.Next(entry, end))
        return problem;
    if (end)
        walkerDone_ = true;
    else
        entries_.push_back(std::move(entry));
    return {};
}

// `taken_` is the index of the last entry handed out, and `entries_[0]` has index `firstIndex_`.
// For example, with `firstIndex_` 3 and two entries queued, lastIndex is 4, and `taken_` 4 makes
// it pull one more. A problem deferred by Read is returned on this and every later call.
Problem PlainArchive::Take(const Entry*& entry, bool& end) {
    end = false;
    if (deferred_)
        return deferred_;
    const int64_t lastIndex = firstIndex_ + static_cast<int64_t>(entries_.size()) - 1;
    if (taken_ >= lastIndex) {
        if (walkerDone_) {
            end = true;
            return {};
        }
        if (Problem problem = Pull())
            return problem;
        if (walkerDone_) {
            end = true;
            return {};
        }
    }
    ++taken_;
    entry = &entries_[static_cast<size_t>(taken_ - firstIndex_)];
    return {};
}

// Read starts over with a new prologue and resumes at the entry after `lastRead`. Queued entries
// and `taken_` are kept.
void PlainArchive::Restart(int64_t lastRead) {
    given_ = lastRead;
    problem_ = {};
    pending_.clear();
    pendingPosition_ = 0;
    state_ = State::Prologue;
    data_ = DataState{};
}

// CBC data must be whole 16-byte blocks, so any other packed size of an encrypted entry is
// reported as damaged.
bool PlainArchive::StartData(const Entry& entry) {
    data_ = DataState{};
    data_.entry = &entry;
    data_.rawRemaining = entry.packedSize;
    data_.encrypted = entry.encrypted;
    if (data_.encrypted && entry.packedSize % 16 != 0) {
        problem_ = {Failure::Damaged, {}};
        return false;
    }
    return true;
}

// Reads `length` stored bytes at `offset` of an entry's data, crossing parts.
bool PlainArchive::ReadRawAt(const Entry& entry, uint64_t offset, uint8_t* out, size_t length) {
    // `offset` counts from the start of the entry's data. Whole parts before it are subtracted
    // away, and a read past the last part returns false.
    for (const DataPart& part : entry.parts) {
        if (length == 0)
            break;
        if (offset >= part.size) {
            offset -= part.size;
            continue;
        }
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, part.size - offset));
        if (!walker_.ReadAt(part.volume, part.offset + offset, out, chunk))
            return false;
        out += chunk;
        length -= chunk;
        offset = 0;
    }
    return length == 0;
}

// Walks the block headers of RAR 5 compressed data (flags, checksum, 1-3 size bytes, then the block),
// decrypting only the cipher blocks that hold them, up to the block flagged as the file's last. Falls
// back to the whole data area when the walk does not end inside it.
uint64_t PlainArchive::ExactCompressedSize(const Entry& entry, const EntryKeys& keys) {
    // Decrypts just the 16-byte-aligned span covering the request, using the previous ciphertext
    // block as the CBC IV (or the entry IV for the first block). For example, offset 30 and length
    // 5 decrypt 16..48 with bytes 0..15 as the IV. The span is limited to 64 bytes, and a span cut
    // short by `packedSize` fails.
    const auto plainAt = [&](uint64_t offset, uint8_t* out, size_t length) {
        const uint64_t start = offset & ~uint64_t{15};
        const uint64_t end = std::min<uint64_t>((offset + length + 15) & ~uint64_t{15}, entry.packedSize);
        if (end <= start || end - start > 64)
            return false;
        uint8_t cipher[80];
        Block iv = keys.iv;
        if (start >= 16 && !ReadRawAt(entry, start - 16, iv.data(), 16))
            return false;
        if (!ReadRawAt(entry, start, cipher, end - start))
            return false;
        CbcDecryptor decryptor;
        if (!decryptor.Start(keys.key.data(), keys.key.size(), iv) || !decryptor.Decrypt(cipher, end - start))
            return false;
        if (offset + length > end)
            return false;
        std::memcpy(out, cipher + (offset - start), length);
        return true;
    };
    uint64_t position = 0;
    while (position + 3 <= entry.packedSize) {
        uint8_t head[5] = {};
        const size_t available = static_cast<size_t>(std::min<uint64_t>(5, entry.packedSize - position));
        if (!plainAt(position, head, available))
            break;
        // `head[0]` holds the flags: bits 3-4 give the size-byte count less one, and 0x40 marks
        // the last block. `head[1]` is skipped, and the size is little-endian. For example, flags
        // 0x48 with size bytes 0x10 0x00 give 2 size bytes and a 16-byte block, so position moves
        // by 20, and 0x40 ends the walk at 20.
        const unsigned sizeBytes = ((head[0] >> 3) & 3) + 1;
        if (sizeBytes == 4 || 2 + sizeBytes > available)
            break;
        uint64_t blockSize = 0;
        for (unsigned i = 0; i < sizeBytes; ++i)
            blockSize |= static_cast<uint64_t>(head[2 + i]) << (8 * i);
        position += 2 + sizeBytes + blockSize;
        if (head[0] & 0x40)
            return std::min(position, entry.packedSize);
    }
    return entry.packedSize;
}

// Reads `length` stored bytes of the current entry, crossing parts.
bool PlainArchive::FillRaw(uint8_t* out, size_t length) {
    // A sequential form of ReadRawAt. The position lives in `data_.part` and `data_.offsetInPart`,
    // so successive calls continue where the last one stopped, and empty parts are passed over.
    const Entry& entry = *data_.entry;
    while (length > 0) {
        if (data_.part >= entry.parts.size())
            return false;
        const DataPart& part = entry.parts[data_.part];
        if (data_.offsetInPart >= part.size) {
            ++data_.part;
            data_.offsetInPart = 0;
            continue;
        }
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, part.size - data_.offsetInPart));
        if (!walker_.ReadAt(part.volume, part.offset + data_.offsetInPart, out, chunk))
            return false;
        data_.offsetInPart += chunk;
        out += chunk;
        length -= chunk;
    }
    return true;
}

ssize_t PlainArchive::ReadData(const void** buffer) {
    // Keys are derived at the first read of the entry. The decryptor is kept in `data_`, so CBC
    // chaining carries across calls.
    if (data_.encrypted && !data_.keysReady) {
        Problem problem = KeysForEntry(walker_, *data_.entry, !password_.empty(), data_.keys);
        if (problem)
            return Fail(std::move(problem));
        data_.cipher = std::make_unique<CbcDecryptor>();
        if (!data_.cipher->Start(data_.keys.key.data(), data_.keys.key.size(), data_.keys.iv))
            return Fail({Failure::Damaged, {}});
        data_.keysReady = true;
    }
    size_t length = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), data_.rawRemaining));
    // Raw data is used up while bytes are still owed, so the sizes disagree.
    if (length == 0)
        return Fail({Failure::Damaged, {}});
    if (!FillRaw(buffer_.data(), length))
        return Fail({Failure::ReadFailed, {}});
    data_.rawRemaining -= length;
    if (data_.encrypted) {
        if (!data_.cipher->Decrypt(buffer_.data(), length))
            return Fail({Failure::Damaged, {}});
    }
    // Decrypted padding beyond what is owed is dropped. For example, owing 100 with 112 raw gives
    // 112 bytes read and 100 emitted, after which the next entry follows.
    length = static_cast<size_t>(std::min<uint64_t>(length, data_.emitRemaining));
    data_.emitRemaining -= length;
    *buffer = buffer_.data();
    if (data_.emitRemaining == 0)
        state_ = State::NextEntry;
    return static_cast<ssize_t>(length);
}

// Loops through states that emit nothing until one has bytes to give. The returned pointer refers
// to `pending_` or `buffer_`, which later calls overwrite.
ssize_t PlainArchive::Read(const void** buffer) {
    for (;;) {
        switch (state_) {
        case State::Prologue:
            pending_ = PlainPrologue(walker_.format(), walker_.Solid());
            pendingPosition_ = 0;
            state_ = State::Header;
            break;
        case State::NextEntry: {
            // `given_ + 1 - firstIndex_` is the queue position of the next entry to emit.
            if (given_ + 1 - firstIndex_ >= static_cast<int64_t>(entries_.size()) && !walkerDone_) {
                // libarchive looks beyond the caller's entries: read the next one now. When that
                // fails (a volume refused, say), the entry being read is not at fault: libarchive sees
                // the end here, and the caller learns of the problem with the next header.
                if (Problem problem = Pull()) {
                    deferred_ = std::move(problem);
                    state_ = State::Finished;
                    return 0;
                }
            }
            if (given_ + 1 - firstIndex_ >= static_cast<int64_t>(entries_.size())) {
                pending_ = PlainEpilogue(walker_.format());
                pendingPosition_ = 0;
                state_ = State::Epilogue;
                break;
            }
            ++given_;
            // Of the entries given only the one being read is kept, and none the caller has not taken.
            while (firstIndex_ < given_ && firstIndex_ < taken_) {
                entries_.pop_front();
                ++firstIndex_;
            }
            // Entries before `given_` are dropped only once both cursors have passed them.
            const Entry& entry = entries_[static_cast<size_t>(given_ - firstIndex_)];
            // Volumes before this entry's first part are done with.
            if (!entry.parts.empty())
                walker_.Volumes().CloseBefore(entry.parts.front().volume);
            // When keys cannot be had, the packed size stays as it is, and ReadData reports the
            // key problem when the data is read.
            uint64_t dataSize = PlainDataSize(entry);
            EntryKeys keys;
            // libarchive reads RAR 5 compressed data to the end of the data area, so the padding of
            // encrypted data must not be part of it: its real end is found from the block headers.
            if (entry.format == Format::Rar5 && entry.encrypted && entry.method != 0x30 &&
                !KeysForEntry(walker_, entry, !password_.empty(), keys))
                dataSize = ExactCompressedSize(entry, keys);
            pending_ = PlainFileHeader(entry, dataSize);
            pendingPosition_ = 0;
            // Sets `data_` and so resets the part cursor. StartData has already filled `problem_`
            // for Fail.
            if (!StartData(entry))
                return Fail(problem_);
            data_.emitRemaining = dataSize;
            state_ = State::Header;
            break;
        }
        case State::Header:
        case State::Epilogue: {
            // The state moves on as soon as the last header byte is given: a skip that comes next
            // already concerns the data.
            *buffer = pending_.data() + pendingPosition_;
            const size_t length = pending_.size() - pendingPosition_;
            pendingPosition_ = pending_.size();
            if (state_ == State::Epilogue)
                state_ = State::Finished;
            else
                state_ = data_.entry ? State::Data : State::NextEntry;
            if (length > 0)
                return static_cast<ssize_t>(length);
            break;
        }
        case State::Data:
            // An entry with nothing to emit moves on without reading.
            if (data_.emitRemaining > 0)
                return ReadData(buffer);
            state_ = State::NextEntry;
            break;
        case State::Finished:
            // A deferred walker problem leaves `problem_` empty, so the stream ends with 0.
            return problem_ ? -1 : 0;
        }
    }
}

int64_t PlainArchive::Skip(int64_t request) {
    // Returning 0 tells the caller nothing was skipped, so it reads instead.
    if (state_ != State::Data || request <= 0)
        return 0;
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(request), data_.emitRemaining);
    // Encrypted data is passed over only to its end: decryption would otherwise have to go on from
    // the middle; libarchive reads what is not skipped.
    if (data_.encrypted && length != data_.emitRemaining)
        return 0;
    uint64_t left = length;
    // The cursor advances without reading. A part is left only when more remains to skip, so the
    // cursor may rest at a part's end, where FillRaw moves on.
    while (left > 0 && data_.part < data_.entry->parts.size()) {
        const DataPart& part = data_.entry->parts[data_.part];
        const uint64_t step = std::min(left, part.size - data_.offsetInPart);
        data_.offsetInPart += step;
        left -= step;
        if (data_.offsetInPart >= part.size && left > 0) {
            ++data_.part;
            data_.offsetInPart = 0;
        }
    }
    // When encrypted data is skipped to its end, `rawRemaining` may keep the padding, but the
    // state moves on and that padding is never read.
    data_.rawRemaining -= length;
    data_.emitRemaining -= length;
    if (data_.emitRemaining == 0)
        state_ = State::NextEntry;
    return static_cast<int64_t>(length);
}

} // namespace rar
