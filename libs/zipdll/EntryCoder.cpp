#include "EntryCoder.h"

#include "CompressPool.h"
#include "ZipCallbacks.h"
#include "ZipCrc.h"
#include "ZipRecords.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

namespace zipdll {
namespace {

constexpr size_t kHeaderRoom = EntryCipher::kMaxHeaderLength;
constexpr size_t kTrailerRoom = EntryCipher::kMaxTrailerLength;
constexpr size_t kStreamBlock = 1 << 20;
// A large file is deflated in pieces of this size. Each piece starts without the previous one's
// last 32 KiB to refer to; at this size that costs under 0.1 % of the output (0.16 % at 1 MiB).
constexpr size_t kChunkSize = 4 << 20;
// Pieces read ahead per worker, and at most in all: enough to keep every worker busy while the
// writing thread waits for the oldest.
constexpr size_t kChunksPerWorker = 2;
constexpr size_t kMaxChunksInFlight = 16;
// An empty stored block, not the last: what a sync flush writes to bring a stream to a byte boundary.
constexpr uint8_t kSyncMarker[] = {0x00, 0x00, 0xFF, 0xFF};
// An empty fixed-code block marked as the last: it ends a stream that is on a byte boundary.
constexpr uint8_t kFinalEmptyBlock[] = {0x03, 0x00};

class FileHandle {
public:
    // Non-blocking so that a file swapped for a FIFO since it was listed cannot hang the open.
    explicit FileHandle(const std::string& path)
        : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~FileHandle() {
        if (fd_ >= 0)
            close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `length` bytes; fewer only at the end of the file. -1 on error. A read of a regular file
// returns less than asked only at its end, so once a short read has brought `expected` bytes the end is
// taken as reached, without one more call to see it.
ssize_t ReadFull(int fd, uint8_t* buffer, size_t length, size_t expected = SIZE_MAX) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = read(fd, buffer + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
        if (done >= expected && done < length)
            break;
    }
    return static_cast<ssize_t>(done);
}

CodedEntry Failure(int32_t code, ziplib::LibNote note) {
    CodedEntry entry;
    entry.errorCode = code;
    entry.error = std::move(note);
    return entry;
}

const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

bool Encrypt(EntryBuffer& data, const CodeRequest& request, uint32_t crc) {
    EntryCipher cipher;
    if (!cipher.Start(request.password, request.aes, crc))
        return false;
    cipher.Encrypt(data.Data(), data.Size());
    const std::string trailer = cipher.Trailer();
    data.Prepend(Bytes(cipher.Header()), cipher.Header().size());
    data.Append(Bytes(trailer), trailer.size());
    return true;
}

// Makes a complete raw deflate stream continuable: the last block's final mark is cleared and a sync
// marker appended, so the stream ends on a byte boundary with no last block yet. libdeflate has no
// flush of its own, so the stream is walked block by block with zlib's inflate (Z_BLOCK) to find
// where its last block starts and how many padding bits end it. `stream` needs room for 5 more bytes.
bool EndWithoutFinal(EntryBuffer& stream) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<uint8_t> scratch(64 << 10);
    zs.next_in = stream.Data();
    zs.avail_in = static_cast<uInt>(stream.Size());
    size_t headerByte = 0; // where the block being decoded starts: byte and bit
    int headerBit = 0;
    int paddingBits = -1;
    while (paddingBits < 0) {
        zs.next_out = scratch.data();
        zs.avail_out = static_cast<uInt>(scratch.size());
        int rc = inflate(&zs, Z_BLOCK);
        bool progress = zs.avail_out < scratch.size();
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        // At a block boundary, data_type holds the unused bits of the last byte read, and 64 when the
        // block just ended was the last.
        if (zs.data_type & 128) {
            int unused = zs.data_type & 7;
            if (zs.data_type & 64) {
                paddingBits = unused;
                break;
            }
            size_t consumed = static_cast<size_t>(zs.next_in - stream.Data());
            headerByte = unused ? consumed - 1 : consumed;
            headerBit = unused ? 8 - unused : 0;
        } else if (rc == Z_BUF_ERROR && !progress) {
            break;
        }
    }
    inflateEnd(&zs);
    if (paddingBits < 0)
        return false;
    stream.Data()[headerByte] &= static_cast<uint8_t>(~(1u << headerBit));
    // The stored block's three header bits go into the padding when they fit, else into one more byte.
    size_t size = stream.Size();
    if (paddingBits < 3)
        stream.Data()[size++] = 0;
    memcpy(stream.Data() + size, kSyncMarker, sizeof kSyncMarker);
    stream.SetSize(size + sizeof kSyncMarker);
    return true;
}

} // namespace

bool EntryCipher::Start(const std::string& password, bool aes, uint32_t crc) {
    if (aes) {
        aes_ = std::make_unique<ziplib::WinZipAesEncryptor>();
        return aes_->Init(password, ziplib::WinZipAesCipher::kStrength256, header_);
    }
    traditional_.emplace(password);
    const ziplib::PkCrypt::Header header = traditional_->MakeHeader(static_cast<uint8_t>(crc >> 24));
    header_.assign(header.begin(), header.end());
    return true;
}

void EntryCipher::Encrypt(uint8_t* data, size_t length) {
    if (aes_)
        aes_->Encrypt(data, length);
    else if (traditional_)
        traditional_->Encrypt(data, length);
}

std::string EntryCipher::Trailer() {
    return aes_ ? aes_->AuthCode() : std::string();
}

EntryBuffer::EntryBuffer(size_t capacity)
    : mem_(new uint8_t[kHeaderRoom + capacity + kTrailerRoom]), offset_(kHeaderRoom), capacity_(capacity) {}

void EntryBuffer::Prepend(const uint8_t* bytes, size_t length) {
    offset_ -= length;
    size_ += length;
    memcpy(mem_.get() + offset_, bytes, length);
}

void EntryBuffer::Append(const uint8_t* bytes, size_t length) {
    memcpy(Data() + size_, bytes, length);
    size_ += length;
}

void EntryBuffer::Reset() {
    offset_ = kHeaderRoom;
    size_ = 0;
}

int BufferStock::ClassOf(size_t capacity) {
    int log2 = kSmallestClass;
    while (log2 < kSmallestClass + kClasses - 1 && (size_t{1} << log2) < capacity)
        ++log2;
    return log2 - kSmallestClass;
}

EntryBuffer BufferStock::Take(size_t capacity) {
    if (capacity < (size_t{1} << kSmallestClass))
        return EntryBuffer(capacity);
    const int wanted = ClassOf(capacity);
    {
        std::lock_guard lock(mutex_);
        for (int c = wanted; c < kClasses; ++c) {
            if (kept_[c].empty() || kept_[c].back().Capacity() < capacity)
                continue;
            EntryBuffer buffer = std::move(kept_[c].back());
            kept_[c].pop_back();
            keptBytes_ -= buffer.Capacity();
            return buffer;
        }
    }
    return EntryBuffer(std::max(capacity, size_t{1} << (kSmallestClass + wanted)));
}

void BufferStock::Give(EntryBuffer buffer) {
    if (buffer.Capacity() < (size_t{1} << kSmallestClass))
        return;
    buffer.Reset();
    std::lock_guard lock(mutex_);
    if (keptBytes_ + buffer.Capacity() > kMaxKeptBytes)
        return;
    keptBytes_ += buffer.Capacity();
    kept_[ClassOf(buffer.Capacity())].push_back(std::move(buffer));
}

int LibdeflateLevel(int zipLevel) {
    constexpr int kNearOptimal = 10;
    return zipLevel >= 9 ? kNearOptimal : std::max(zipLevel, 0);
}

EntryCoder::EntryCoder(BufferStock& stock) : stock_(stock) {}

EntryCoder::~EntryCoder() {
    for (libdeflate_compressor* c : compressors_)
        if (c)
            libdeflate_free_compressor(c);
}

libdeflate_compressor* EntryCoder::Compressor(int level) {
    int mapped = LibdeflateLevel(level);
    if (!compressors_[mapped])
        compressors_[mapped] = libdeflate_alloc_compressor(mapped);
    return compressors_[mapped];
}

CodedEntry EntryCoder::Code(const CodeRequest& request) {
    // One byte more than expected shows a file (or link) that grew since it was listed.
    const size_t expected = static_cast<size_t>(std::min(request.expectedSize, kWholeBufferLimit));
    const size_t capacity = expected + 1;
    if (input_.Capacity() < capacity) {
        stock_.Give(std::move(input_));
        input_ = stock_.Take(capacity);
    }
    EntryBuffer& input = input_;
    ssize_t got;
    if (request.link) {
        // A link stored as a link: its data is the path it points to.
        got = readlink(request.diskPath.c_str(), reinterpret_cast<char*>(input.Data()), capacity);
    } else {
        FileHandle file(request.diskPath);
        if (file.Get() < 0)
            return Failure(kErrOpen, ziplib::Note(KVZ_NOTE_CANNOT_OPEN, request.diskPath, strerror(errno)));
        got = ReadFull(file.Get(), input.Data(), capacity, expected);
    }
    if (got < 0)
        return Failure(kErrOpen, ziplib::Note(KVZ_NOTE_CANNOT_READ, request.diskPath, strerror(errno)));
    if (static_cast<size_t>(got) == capacity)
        return Failure(kErrOpen, ziplib::Note(KVZ_NOTE_CHANGED_WHILE_READ, request.diskPath));
    input.SetSize(static_cast<size_t>(got));

    CodedEntry entry;
    entry.unpackedSize = input.Size();
    entry.crc = ziplib::Crc32(0, input.Data(), input.Size());
    entry.method = ziplib::kMethodStored;
    if (request.level > 0 && input.Size() > 0) {
        libdeflate_compressor* compressor = Compressor(request.level);
        if (!compressor)
            return Failure(kErrMemory, ziplib::Note(KVZ_NOTE_OUT_OF_MEMORY));
        EntryBuffer output = stock_.Take(libdeflate_deflate_compress_bound(compressor, input.Size()));
        size_t packed = libdeflate_deflate_compress(compressor, input.Data(), input.Size(), output.Data(),
                                                    output.Capacity());
        // Data that does not shrink is stored as it is.
        if (packed > 0 && packed < input.Size()) {
            output.SetSize(packed);
            entry.method = ziplib::kMethodDeflated;
            entry.data = std::move(output);
        } else {
            stock_.Give(std::move(output));
        }
    }
    if (entry.method == ziplib::kMethodStored) {
        entry.data = stock_.Take(input.Size());
        memcpy(entry.data.Data(), input.Data(), input.Size());
        entry.data.SetSize(input.Size());
    }
    if (!request.password.empty() && !Encrypt(entry.data, request, entry.crc))
        return Failure(kErrMemory, ziplib::Note(KVZ_NOTE_NO_ENCRYPTION, request.diskPath));
    return entry;
}

CodedEntry EntryCoder::CodeChunk(EntryBuffer input, int level) {
    CodedEntry entry;
    entry.method = ziplib::kMethodDeflated;
    entry.unpackedSize = input.Size();
    entry.crc = ziplib::Crc32(0, input.Data(), input.Size());
    libdeflate_compressor* compressor = Compressor(level);
    if (!compressor)
        return Failure(kErrMemory, ziplib::Note(KVZ_NOTE_OUT_OF_MEMORY));
    constexpr size_t kEndRoom = 1 + sizeof kSyncMarker;
    EntryBuffer output = stock_.Take(libdeflate_deflate_compress_bound(compressor, input.Size()) + kEndRoom);
    size_t packed = libdeflate_deflate_compress(compressor, input.Data(), input.Size(), output.Data(),
                                                output.Capacity() - kEndRoom);
    stock_.Give(std::move(input));
    output.SetSize(packed);
    if (packed == 0 || !EndWithoutFinal(output))
        return Failure(kErrMemory, ziplib::Note(KVZ_NOTE_OUT_OF_MEMORY));
    entry.data = std::move(output);
    return entry;
}

std::optional<uint32_t> FileCrc(int fd, const std::function<void()>& tick) {
    std::vector<uint8_t> block(kStreamBlock);
    uint32_t crc = 0;
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return crc;
        crc = ziplib::Crc32(crc, block.data(), static_cast<size_t>(got));
        offset += got;
        if (tick)
            tick();
    }
}

namespace {

StreamResult StreamFailure(int32_t code, ziplib::LibNote note) {
    StreamResult result;
    result.errorCode = code;
    result.error = std::move(note);
    return result;
}

StreamResult ReadFailure(int error) {
    StreamResult result;
    result.errorCode = kErrOpen;
    result.readError = error;
    return result;
}

using WriteFunction = std::function<void(const uint8_t*, size_t)>;

StreamResult StreamStored(int fd, EntryCipher* cipher, const WriteFunction& write,
                          const std::function<void(uint64_t)>& progress) {
    StreamResult result;
    result.method = ziplib::kMethodStored;
    std::vector<uint8_t> in(kStreamBlock);
    for (;;) {
        ssize_t got = ReadFull(fd, in.data(), in.size());
        if (got < 0)
            return ReadFailure(errno);
        if (got == 0)
            return result;
        size_t length = static_cast<size_t>(got);
        result.crc = ziplib::Crc32(result.crc, in.data(), length);
        result.unpackedSize += length;
        if (cipher)
            cipher->Encrypt(in.data(), length);
        write(in.data(), length);
        result.packedSize += length;
        progress(length);
    }
}

StreamResult StreamDeflated(int fd, int level, CompressPool& pool, EntryCipher* cipher,
                            const WriteFunction& write, const std::function<void(uint64_t)>& progress,
                            const std::function<void()>& tick) {
    using namespace std::chrono_literals;
    StreamResult result;
    result.method = ziplib::kMethodDeflated;
    auto emit = [&](uint8_t* data, size_t length) {
        if (cipher)
            cipher->Encrypt(data, length);
        write(data, length);
        result.packedSize += length;
    };
    const size_t window = std::min(kMaxChunksInFlight, kChunksPerWorker * pool.Threads());
    std::deque<std::shared_ptr<CodeTask>> inFlight;
    bool readAll = false;
    for (;;) {
        while (!readAll && inFlight.size() < window) {
            auto task = std::make_shared<CodeTask>();
            task->request.level = level;
            EntryBuffer& chunk = task->chunk.emplace(pool.Stock().Take(kChunkSize));
            ssize_t got = ReadFull(fd, chunk.Data(), kChunkSize);
            if (got < 0)
                return ReadFailure(errno);
            readAll = static_cast<size_t>(got) < kChunkSize;
            if (got == 0)
                break;
            chunk.SetSize(static_cast<size_t>(got));
            pool.Submit(task);
            inFlight.push_back(std::move(task));
        }
        if (inFlight.empty())
            break;
        std::shared_ptr<CodeTask> task = std::move(inFlight.front());
        inFlight.pop_front();
        while (!pool.WaitFor(*task, 100ms))
            tick();
        CodedEntry& coded = task->result;
        if (coded.errorCode != 0)
            return StreamFailure(coded.errorCode, coded.error);
        result.crc = static_cast<uint32_t>(
            crc32_combine(result.crc, coded.crc, static_cast<z_off_t>(coded.unpackedSize)));
        result.unpackedSize += coded.unpackedSize;
        // Progress per piece of output, counted in input bytes.
        const size_t packed = coded.data.Size();
        uint64_t reported = 0;
        for (size_t done = 0; done < packed;) {
            size_t length = std::min(kStreamBlock, packed - done);
            emit(coded.data.Data() + done, length);
            done += length;
            uint64_t input = coded.unpackedSize * done / packed;
            progress(input - reported);
            reported = input;
        }
        pool.Stock().Give(std::move(coded.data));
    }
    uint8_t end[sizeof kFinalEmptyBlock];
    memcpy(end, kFinalEmptyBlock, sizeof end);
    emit(end, sizeof end);
    return result;
}

} // namespace

StreamResult StreamCode(int fd, int level, CompressPool& pool, EntryCipher* cipher,
                        const WriteFunction& write, const std::function<void(uint64_t)>& progress,
                        const std::function<void()>& tick) {
    if (level <= 0)
        return StreamStored(fd, cipher, write, progress);
    return StreamDeflated(fd, level, pool, cipher, write, progress, tick);
}

} // namespace zipdll
