// Compression of one file's data. Files up to kWholeBufferLimit are read whole and deflated in one
// libdeflate call on a worker thread (EntryCoder::Code); larger ones are read piece by piece on the
// writing thread, each piece deflated on its own by the workers (EntryCoder::CodeChunk) and the pieces
// written in order as one deflate stream (StreamCode), so every core works and memory stays bounded.
// Either way the result is the entry's data as stored: deflated or stored, then encrypted when a
// password is given, the traditional way or with WinZip AES-256.
#pragma once

#include "LibNote.h"
#include "PkCrypt.h"
#include "WinZipAes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace zipdll {

constexpr uint64_t kWholeBufferLimit = 32ull << 20;

// The encryption of one entry's stored data: the traditional PKWARE encryption, or WinZip AES-256 in
// its AE-2 form. Header() goes in front of the data, the data is encrypted piece by piece, and
// Trailer() (AES's authentication code) closes it.
class EntryCipher {
public:
    static constexpr size_t kMaxHeaderLength = 16 + ziplib::WinZipAesCipher::kVerifierLength;
    static constexpr size_t kMaxTrailerLength = ziplib::WinZipAesCipher::kAuthCodeLength;

    // `crc` gives the traditional header its check byte; AES needs none. False when the crypto
    // library fails.
    bool Start(const std::string& password, bool aes, uint32_t crc);
    const std::string& Header() const { return header_; }
    void Encrypt(uint8_t* data, size_t length);
    // After the last piece; empty for the traditional encryption.
    std::string Trailer();

private:
    std::optional<ziplib::PkCrypt> traditional_;
    std::unique_ptr<ziplib::WinZipAesEncryptor> aes_;
    std::string header_;
};

// Bytes with room in front for the encryption header and behind for its trailer, so they never need
// a copy.
class EntryBuffer {
public:
    EntryBuffer() = default;
    explicit EntryBuffer(size_t capacity);
    uint8_t* Data() { return mem_.get() + offset_; }
    const uint8_t* Data() const { return mem_.get() + offset_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    void SetSize(size_t size) { size_ = size; }
    // Moves the start of the data back over the header room (at most EntryCipher::kMaxHeaderLength).
    void Prepend(const uint8_t* bytes, size_t length);
    // Adds bytes after the data, in the trailer room (at most EntryCipher::kMaxTrailerLength).
    void Append(const uint8_t* bytes, size_t length);
    // Empty again, with all its room, for the next use.
    void Reset();

private:
    std::unique_ptr<uint8_t[]> mem_;
    size_t offset_ = 0;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Large buffers that have been written out, kept for the next entries. Memory a process touches for the
// first time costs a page fault per page, dearer than deflating it on some virtual machines, and the C
// library hands large blocks back to the system when they are freed; a job that moved hundreds of
// megabytes through fresh blocks would pay that for every page. Capacities are rounded up to powers of
// two so that a buffer serves many sizes (pages a use does not touch cost nothing). Small buffers are
// left to the C library, which reuses them well. What the stock keeps is bounded; it is freed with the
// stock. Thread-safe.
class BufferStock {
public:
    // A buffer with room for at least `capacity` bytes: from the stock when one fits, else new.
    EntryBuffer Take(size_t capacity);
    // Keeps `buffer` for a later Take, or frees it when it is small or the stock is full.
    void Give(EntryBuffer buffer);

private:
    static constexpr int kSmallestClass = 18; // 256 KiB
    static constexpr int kClasses = 40;
    static constexpr size_t kMaxKeptBytes = 64ull << 20;
    static int ClassOf(size_t capacity);

    std::mutex mutex_;
    std::array<std::vector<EntryBuffer>, kClasses> kept_; // by class: capacity 2^(kSmallestClass + i)
    size_t keptBytes_ = 0;
};

struct CodeRequest {
    std::string diskPath;
    bool link = false; // code the path a symbolic link holds, not the file it leads to
    uint64_t expectedSize = 0;
    int level = 6;        // 0 stores
    std::string password; // empty: not encrypted
    bool aes = false;     // with a password: WinZip AES-256 instead of the traditional encryption
};

struct CodedEntry {
    int32_t errorCode = 0; // 0 on success, else a ZipErrorCode with its message
    ziplib::LibNote error;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t unpackedSize = 0;
    EntryBuffer data; // as stored in the archive, encryption header and trailer included
};

// The libdeflate level used for a zip level. libdeflate's level N packs tighter than zip -N at every
// level (1.5 to 6 % smaller on a corpus of headers, icons and binaries at 1, 3, 6 and 9) in about
// half the time, so the numbers map one to one up to 8. Level 9 uses libdeflate's level 10, its first
// near-optimal one: 2.5 % smaller than its level 9 on that corpus at about three times the time, which
// still packs faster than zip -9; levels 11 and 12 gain 0.2 % more for far more time.
int LibdeflateLevel(int zipLevel);

// Whole-buffer coder; one per worker thread. It keeps a libdeflate compressor per level and one input
// buffer that every file is read into; its output buffers come from `stock`.
class EntryCoder {
public:
    explicit EntryCoder(BufferStock& stock);
    ~EntryCoder();
    EntryCoder(const EntryCoder&) = delete;
    EntryCoder& operator=(const EntryCoder&) = delete;

    CodedEntry Code(const CodeRequest& request);
    // Deflates one piece of a large file as a part of a longer stream: its last block is not marked as
    // the last and it ends on a byte boundary, so the next piece's output can follow it directly.
    // The piece goes back to the stock.
    CodedEntry CodeChunk(EntryBuffer input, int level);

private:
    libdeflate_compressor* Compressor(int level);
    BufferStock& stock_;
    EntryBuffer input_;
    libdeflate_compressor* compressors_[13] = {};
};

class CompressPool;

// Streams a large file: stored as it is for level 0, else deflated in pieces on the pool's workers.
// The output is the same whatever the number of workers. The caller writes the header first (for the
// traditional encryption it needs the CRC beforehand: FileCrc) and the cipher's trailer last, and gets
// every piece of output through `write`; `progress` is told the input bytes behind each piece, and
// `tick` is called while the writing thread waits. Returns the stored result without data, or an
// error.
struct StreamResult {
    int32_t errorCode = 0;
    ziplib::LibNote error; // a failed piece's message
    int readError = 0;     // the file could not be read: the system's error number
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t unpackedSize = 0;
    uint64_t packedSize = 0; // neither the cipher's header nor its trailer included
};
StreamResult StreamCode(int fd, int level, CompressPool& pool, EntryCipher* cipher,
                        const std::function<void(const uint8_t*, size_t)>& write,
                        const std::function<void(uint64_t)>& progress, const std::function<void()>& tick);

// The CRC-32 of a whole file (for the encryption header of a streamed entry); nullopt on a read error.
std::optional<uint32_t> FileCrc(int fd, const std::function<void()>& tick);

} // namespace zipdll
