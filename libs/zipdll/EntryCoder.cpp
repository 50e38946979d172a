#include "EntryCoder.h"

#include "ZipCallbacks.h"
#include "ZipCrc.h"
#include "ZipRecords.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zipdll {
namespace {

constexpr size_t kHeaderRoom = EntryCipher::kMaxHeaderLength;
constexpr size_t kTrailerRoom = EntryCipher::kMaxTrailerLength;
constexpr size_t kStreamBlock = 1 << 20;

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

// Reads up to `length` bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadFull(int fd, uint8_t* buffer, size_t length) {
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
    }
    return static_cast<ssize_t>(done);
}

CodedEntry Failure(int32_t code, std::string text) {
    CodedEntry entry;
    entry.errorCode = code;
    entry.errorText = std::move(text);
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

int LibdeflateLevel(int zipLevel) {
    return std::clamp(zipLevel, 0, 9);
}

EntryCoder::EntryCoder() = default;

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
    size_t capacity = static_cast<size_t>(std::min(request.expectedSize, kWholeBufferLimit)) + 1;
    EntryBuffer input(capacity);
    ssize_t got;
    if (request.link) {
        // A link stored as a link: its data is the path it points to.
        got = readlink(request.diskPath.c_str(), reinterpret_cast<char*>(input.Data()), capacity);
    } else {
        FileHandle file(request.diskPath);
        if (file.Get() < 0)
            return Failure(kErrOpen, "cannot open " + request.diskPath + ": " + strerror(errno));
        got = ReadFull(file.Get(), input.Data(), capacity);
    }
    if (got < 0)
        return Failure(kErrOpen, "cannot read " + request.diskPath + ": " + strerror(errno));
    if (static_cast<size_t>(got) == capacity)
        return Failure(kErrOpen, request.diskPath + " changed while it was read");
    input.SetSize(static_cast<size_t>(got));

    CodedEntry entry;
    entry.unpackedSize = input.Size();
    entry.crc = ziplib::Crc32(0, input.Data(), input.Size());
    entry.method = ziplib::kMethodStored;
    if (request.level > 0 && input.Size() > 0) {
        libdeflate_compressor* compressor = Compressor(request.level);
        if (!compressor)
            return Failure(kErrMemory, "out of memory");
        EntryBuffer output(libdeflate_deflate_compress_bound(compressor, input.Size()));
        size_t packed = libdeflate_deflate_compress(compressor, input.Data(), input.Size(), output.Data(),
                                                    output.Capacity());
        // Data that does not shrink is stored as it is.
        if (packed > 0 && packed < input.Size()) {
            output.SetSize(packed);
            entry.method = ziplib::kMethodDeflated;
            entry.data = std::move(output);
        }
    }
    if (entry.method == ziplib::kMethodStored)
        entry.data = std::move(input);
    if (!request.password.empty() && !Encrypt(entry.data, request, entry.crc))
        return Failure(kErrMemory, "the encryption of " + request.diskPath + " could not start");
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

StreamResult StreamCode(int fd, int level, EntryCipher* cipher,
                        const std::function<void(const uint8_t*, size_t)>& write,
                        const std::function<void(uint64_t)>& progress) {
    StreamResult result;
    z_stream zs{};
    bool deflating = level > 0;
    if (deflating && deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        result.errorCode = kErrMemory;
        result.errorText = "out of memory";
        return result;
    }
    struct ZlibEnd {
        z_stream* zs;
        bool active;
        ~ZlibEnd() {
            if (active)
                deflateEnd(zs);
        }
    } zlibEnd{&zs, deflating};

    result.method = deflating ? ziplib::kMethodDeflated : ziplib::kMethodStored;
    std::vector<uint8_t> in(kStreamBlock);
    std::vector<uint8_t> out(kStreamBlock + 64);
    auto emit = [&](uint8_t* data, size_t length) {
        if (length == 0)
            return;
        if (cipher)
            cipher->Encrypt(data, length);
        write(data, length);
        result.packedSize += length;
    };
    bool finished = false;
    while (!finished) {
        ssize_t got = ReadFull(fd, in.data(), in.size());
        if (got < 0) {
            result.errorCode = kErrOpen;
            result.errorText = strerror(errno);
            return result;
        }
        finished = static_cast<size_t>(got) < in.size();
        result.crc = ziplib::Crc32(result.crc, in.data(), static_cast<size_t>(got));
        result.unpackedSize += static_cast<uint64_t>(got);
        if (!deflating) {
            emit(in.data(), static_cast<size_t>(got));
        } else {
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
            int flush = finished ? Z_FINISH : Z_NO_FLUSH;
            int rc;
            do {
                zs.next_out = out.data();
                zs.avail_out = static_cast<uInt>(out.size());
                rc = deflate(&zs, flush);
                emit(out.data(), out.size() - zs.avail_out);
            } while (rc != Z_STREAM_ERROR &&
                     (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
        }
        progress(static_cast<uint64_t>(got));
    }
    return result;
}

} // namespace zipdll
