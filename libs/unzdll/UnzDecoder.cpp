// Entry decoding: payload reading with decryption, then store, whole-buffer inflate (libdeflate) or
// streaming inflate (ISA-L).
#include "UnzDecoder.h"

#include "PkCrypt.h"
#include "WinZipAes.h"
#include "ZipCrc.h"
#include "ZipRecords.h"

#include <algorithm>
#include <cerrno>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>
#include <optional>

namespace unz {
namespace {

using ziplib::kFlagDataDescriptor;
using ziplib::kMethodDeflated;
using ziplib::kMethodStored;
constexpr size_t kChunk = 256u << 10;
// Deflate cannot expand data by more than about 1032:1; a larger declared size is not believed, and
// such an entry is streamed instead of getting a buffer of the size it claims.
constexpr uint64_t kMaxDeflateRatio = 1032;

bool IsAes(const ZipEntry& entry) {
    return entry.method == ziplib::kMethodAes;
}

// The byte the traditional encryption header ends with: the high byte of the CRC, or of the DOS time
// when a data descriptor follows (the CRC was not known when the header was written).
bool CheckByteMatches(const ZipEntry& entry, uint8_t check) {
    if (check == static_cast<uint8_t>(entry.crc >> 24))
        return true;
    return (entry.flags & kFlagDataDescriptor) && check == static_cast<uint8_t>(entry.dosDateTime >> 8);
}

// Reads an entry's compressed data in pieces and removes its encryption on the way.
class PayloadReader {
public:
    PayloadReader(const ZipArchive& archive, const ZipEntry& entry) : archive_(archive), entry_(entry) {}

    // Reads what precedes the data (encryption header or salt); not Ok when the entry cannot be opened.
    DecodeStatus Start(const std::string& password, std::string& detail) {
        pos_ = entry_.dataPos;
        left_ = entry_.packedSize;
        if (!entry_.IsEncrypted())
            return DecodeStatus::Ok;
        if (IsAes(entry_))
            return StartAes(password, detail);
        ziplib::PkCrypt::Header header;
        if (left_ < header.size() || !archive_.ReadAt(pos_, header.data(), header.size())) {
            detail = "the encryption header is missing";
            return DecodeStatus::Damaged;
        }
        pkCrypt_.emplace(password);
        pos_ += header.size();
        left_ -= header.size();
        if (!CheckByteMatches(entry_, pkCrypt_->ReadHeader(header))) {
            detail = "wrong password";
            return DecodeStatus::BadPassword;
        }
        return DecodeStatus::Ok;
    }

    uint64_t PayloadSize() const { return left_; }

    // Next piece into `buffer`; 0 at the end. False when the archive cannot be read.
    bool Read(uint8_t* buffer, size_t capacity, size_t& got) {
        got = static_cast<size_t>(std::min<uint64_t>(capacity, left_));
        if (got == 0)
            return true;
        if (!archive_.ReadAt(pos_, buffer, got))
            return false;
        pos_ += got;
        left_ -= got;
        if (pkCrypt_)
            pkCrypt_->Decrypt(buffer, got);
        else if (aes_)
            aes_->Decrypt(buffer, got);
        return true;
    }

    // After the whole payload: whether the WinZip AES authentication code matches.
    bool Authentic() {
        if (!aes_)
            return true;
        uint8_t code[ziplib::WinZipAesDecryptor::kAuthCodeLength];
        return archive_.ReadAt(pos_, code, sizeof code) && aes_->CheckAuthCode(code);
    }

    bool IsAe2() const { return aes_ && entry_.aesVersion == 2; }

private:
    DecodeStatus StartAes(const std::string& password, std::string& detail) {
        const size_t saltLength = ziplib::WinZipAesDecryptor::SaltLength(entry_.aesStrength);
        const size_t overhead = saltLength + ziplib::WinZipAesDecryptor::kVerifierLength +
                                ziplib::WinZipAesDecryptor::kAuthCodeLength;
        if (saltLength == 0 || entry_.aesVersion == 0) {
            detail = "unknown AES encryption";
            return DecodeStatus::Unsupported;
        }
        uint8_t head[16 + ziplib::WinZipAesDecryptor::kVerifierLength];
        if (left_ < overhead || !archive_.ReadAt(pos_, head, saltLength + 2)) {
            detail = "the AES header is missing";
            return DecodeStatus::Damaged;
        }
        aes_ = std::make_unique<ziplib::WinZipAesDecryptor>();
        if (!aes_->Init(password, entry_.aesStrength, head, head + saltLength)) {
            aes_.reset();
            detail = "wrong password";
            return DecodeStatus::BadPassword;
        }
        pos_ += saltLength + 2;
        left_ -= overhead;
        return DecodeStatus::Ok;
    }

    const ZipArchive& archive_;
    const ZipEntry& entry_;
    uint64_t pos_ = 0;
    uint64_t left_ = 0;
    std::optional<ziplib::PkCrypt> pkCrypt_;
    std::unique_ptr<ziplib::WinZipAesDecryptor> aes_;
};

// Counts, checks and forwards decoded bytes.
class Output {
public:
    Output(Sink& sink, uint64_t declared, std::atomic<uint64_t>& progress)
        : sink_(sink), declared_(declared), progress_(progress) {}

    // False on a write failure or on more bytes than declared; `result` then says which.
    bool Put(const uint8_t* data, size_t length, DecodeResult& result) {
        if (result.size + length > declared_) {
            result.status = DecodeStatus::Damaged;
            result.detail = "more data than the declared size";
            return false;
        }
        crc_ = ziplib::Crc32(crc_, data, length);
        result.size += length;
        if (!sink_.Write(data, length)) {
            result.status = DecodeStatus::WriteFailed;
            result.error = errno;
            result.detail = "cannot write the file";
            return false;
        }
        progress_.fetch_add(length, std::memory_order_relaxed);
        return true;
    }

    uint32_t Crc() const { return crc_; }

private:
    Sink& sink_;
    uint64_t declared_;
    std::atomic<uint64_t>& progress_;
    uint32_t crc_ = 0;
};

bool ReadFailed(DecodeResult& result) {
    result.status = DecodeStatus::Damaged;
    result.detail = "the archive ends inside the entry";
    return false;
}

bool CopyStored(PayloadReader& reader, Output& out, const std::atomic<bool>& cancel, DecodeResult& result) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kChunk, reader.PayloadSize()));
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.status = DecodeStatus::Cancelled;
            return false;
        }
        size_t got = 0;
        if (!reader.Read(buffer.get(), size, got))
            return ReadFailed(result);
        if (got == 0)
            return true;
        if (!out.Put(buffer.get(), got, result))
            return false;
    }
}

libdeflate_decompressor* ThreadDecompressor() {
    struct Holder {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Holder() { libdeflate_free_decompressor(d); }
    };
    thread_local Holder holder;
    return holder.d;
}

bool InflateWhole(PayloadReader& reader, Output& out, uint32_t declared, DecodeResult& result) {
    const size_t packedSize = static_cast<size_t>(reader.PayloadSize());
    auto packed = std::make_unique_for_overwrite<uint8_t[]>(packedSize);
    size_t got = 0;
    if (!reader.Read(packed.get(), packedSize, got) || got != packedSize)
        return ReadFailed(result);
    // One spare byte lets a stream that is longer than declared show itself.
    const size_t plainSize = static_cast<size_t>(declared) + 1;
    auto plain = std::make_unique_for_overwrite<uint8_t[]>(plainSize);
    libdeflate_decompressor* d = ThreadDecompressor();
    size_t produced = 0;
    const libdeflate_result r =
        d ? libdeflate_deflate_decompress(d, packed.get(), packedSize, plain.get(), plainSize, &produced)
          : LIBDEFLATE_BAD_DATA;
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE || (r == LIBDEFLATE_SUCCESS && produced > declared)) {
        result.status = DecodeStatus::Damaged;
        result.detail = "more data than the declared size";
        return false;
    }
    if (r != LIBDEFLATE_SUCCESS) {
        result.status = DecodeStatus::Damaged;
        result.detail = "invalid compressed data";
        return false;
    }
    return out.Put(plain.get(), produced, result);
}

// ISA-L's inflater streams at two to three times zlib's speed, in a window of the usual 32 KiB.
bool InflateStreaming(PayloadReader& reader, Output& out, const std::atomic<bool>& cancel,
                      DecodeResult& result) {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    auto in = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
    auto plain = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
    bool inputEnded = false;
    while (state->block_state != ISAL_BLOCK_FINISH) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.status = DecodeStatus::Cancelled;
            return false;
        }
        if (state->avail_in == 0 && !inputEnded) {
            size_t got = 0;
            if (!reader.Read(in.get(), kChunk, got))
                return ReadFailed(result);
            inputEnded = got == 0;
            state->next_in = in.get();
            state->avail_in = static_cast<uint32_t>(got);
        }
        state->next_out = plain.get();
        state->avail_out = static_cast<uint32_t>(kChunk);
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
            result.status = DecodeStatus::Damaged;
            result.detail = "invalid compressed data";
            return false;
        }
        const size_t produced = kChunk - state->avail_out;
        // Without input the inflater may still hand out what it holds; once it has nothing, the
        // stream is cut short.
        if (inputEnded && produced == 0 && state->block_state != ISAL_BLOCK_FINISH) {
            result.status = DecodeStatus::Damaged;
            result.detail = "the compressed data ends too early";
            return false;
        }
        if (!out.Put(plain.get(), produced, result))
            return false;
    }
    return true;
}

} // namespace

bool IsSupportedMethod(const ZipEntry& entry) {
    // PKWARE's strong encryption is not the traditional cipher; decrypting it as such gives garbage.
    constexpr uint16_t kStrongEncryptionFlag = 0x0040;
    if (entry.IsEncrypted() && (entry.flags & kStrongEncryptionFlag))
        return false;
    if (IsAes(entry) && (!entry.IsEncrypted() || entry.aesVersion == 0))
        return false;
    const uint16_t method = entry.EffectiveMethod();
    return method == kMethodStored || method == kMethodDeflated;
}

bool PasswordPassesCheck(const ZipArchive& archive, const ZipEntry& entry, const std::string& password) {
    if (!entry.IsEncrypted())
        return true;
    PayloadReader reader(archive, entry);
    std::string detail;
    return reader.Start(password, detail) == DecodeStatus::Ok;
}

DecodeResult DecodeEntry(const ZipArchive& archive, const ZipEntry& entry, const std::string& password,
                         Sink& sink, std::atomic<uint64_t>& progress, const std::atomic<bool>& cancel,
                         const DecodeLimits& limits) {
    DecodeResult result;
    if (!IsSupportedMethod(entry)) {
        result.status = DecodeStatus::Unsupported;
        result.detail = "unsupported compression method " + std::to_string(entry.EffectiveMethod());
        return result;
    }
    PayloadReader reader(archive, entry);
    result.status = reader.Start(password, result.detail);
    if (result.status != DecodeStatus::Ok)
        return result;
    Output out(sink, entry.unpackedSize, progress);
    bool ok;
    if (entry.EffectiveMethod() == kMethodStored)
        ok = CopyStored(reader, out, cancel, result);
    else if (reader.PayloadSize() <= limits.wholeBufferLimit &&
             entry.unpackedSize <= limits.wholeBufferLimit &&
             entry.unpackedSize <= (reader.PayloadSize() + 1) * kMaxDeflateRatio)
        ok = InflateWhole(reader, out, entry.unpackedSize, result);
    else
        ok = InflateStreaming(reader, out, cancel, result);
    if (!ok)
        return result;
    result.crc = out.Crc();
    if (result.size != entry.unpackedSize) {
        result.status = DecodeStatus::Damaged;
        result.detail = "the data is shorter than the declared size";
    } else if (!reader.Authentic()) {
        result.status = DecodeStatus::Damaged;
        result.detail = "the authentication code does not match (wrong password or damaged data)";
    } else if (!reader.IsAe2() && result.crc != entry.crc) {
        result.status = DecodeStatus::CrcMismatch;
        result.detail = "CRC error";
    }
    return result;
}

} // namespace unz
