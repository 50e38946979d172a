// RAR 5 blocks: CRC-32 (4 bytes) over what follows, header size (variable-length integer), type, flags,
// optional extra-area and data sizes, the type's fields, the extra area; the data area follows the
// header. With encrypted headers each header is preceded by a 16-byte IV and padded to whole AES
// blocks. RAR 4 blocks: CRC-16 (the low half of a CRC-32), type, flags, size, and a 32-bit data size
// when flag 0x8000 is set; with encrypted headers each header is preceded by an 8-byte salt.
#include "RarHeaders.h"
#include "RarReasons.h"

#include "UnrarApi.h"
#include "UnzNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <unistd.h>
#include <zlib.h>

namespace rar {

namespace {

// The two signatures share their first six bytes and differ at the seventh, so at most one of them
// can match at a given offset.
constexpr uint8_t kRar4Signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5Signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// A self-extracting program's code is searched this far for the archive.
constexpr uint64_t kSfxSearchLimit = 16u << 20;
// RAR 5 headers are at most 2 MiB; a RAR 4 header at most 64 KiB by its 16-bit size.
constexpr uint64_t kRar5MaxHeader = 2u << 20;
// A comment larger than this is not read.
constexpr uint64_t kMaxCommentBytes = 1u << 20;

// RAR 4 block types are compared with header byte 2. Main opens a volume, file and service headers
// go through ParseFile, and end closes a volume.
constexpr unsigned kMain4 = 0x73, kFile4 = 0x74, kService4 = 0x7A, kEnd4 = 0x7B;
// RAR 5 block types are the second variable-length integer of a header. A kCrypt5 block may come
// before the main header, and then the rest of the volume's headers are encrypted.
constexpr unsigned kMain5 = 1, kFile5 = 2, kService5 = 3, kCrypt5 = 4, kEnd5 = 5;

// The little-endian readers do no bounds checks. Each caller first makes sure the bytes exist, by
// a size test or through FieldReader::Take.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// For example, the bytes 78 56 34 12 give 0x12345678.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The low 32-bit word comes first, so eight bytes make one 64-bit value.
uint64_t Le64(const uint8_t* p) {
    return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// zlib's crc32 starts from 0. RAR 5 compares the whole value, while RAR 4 compares only its low 16
// bits.
uint32_t Crc32Of(const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

// Reads fields of a header one after the other; any read past the end marks the reader as failed.
class FieldReader {
public:
    // The end is clamped to the vector's size, so a header size taken from damaged input cannot
    // make later reads leave the vector. The reader keeps a reference, so the vector must outlive
    // it.
    FieldReader(const std::vector<uint8_t>& bytes, size_t position, size_t end)
        : bytes_(bytes), position_(position), end_(std::min(end, bytes.size())) {}
    // Each byte carries 7 bits, low group first, and a set high bit means another byte follows.
    // For example, 0x85 0x01 gives 5 | 1<<7 = 133.
    uint64_t Vint() {
        uint64_t value = 0;
        // The loop runs for shifts 0, 7, …, 63, which is at most ten bytes. At shift 63 only the
        // lowest data bit still fits into the 64-bit value.
        for (unsigned shift = 0; shift < 70; shift += 7) {
            if (position_ >= end_) {
                ok_ = false;
                return 0;
            }
            const uint8_t byte = bytes_[position_++];
            if (shift < 64)
                value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        // Ten bytes that all carry the continuation bit count as malformed: the reader fails and
        // yields 0.
        ok_ = false;
        return 0;
    }
    // Returns a pointer into the vector that stays valid while the vector is not resized. The
    // length is compared with the remaining room rather than added to the position, so a huge
    // length from Vint cannot wrap around. After any failure every later Take also fails, so one
    // Ok() check can cover a chain of reads.
    const uint8_t* Take(size_t length) {
        if (!ok_ || length > end_ - position_) {
            ok_ = false;
            // Jumping to the end makes Remaining() 0, which also ends the extra-record loop in
            // ParseRar5File.
            position_ = end_;
            return nullptr;
        }
        const uint8_t* at = bytes_.data() + position_;
        position_ += length;
        return at;
    }
    // U32, U64 and U8 return 0 when the bytes are not there, and the failure shows only through
    // Ok().
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? Le32(p) : 0;
    }
    uint64_t U64() {
        const uint8_t* p = Take(8);
        return p ? Le64(p) : 0;
    }
    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? *p : 0;
    }
    bool Ok() const { return ok_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return end_ - position_; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t position_;
    size_t end_;
    bool ok_ = true;
};

// The length of the variable-length integer at the start of `bytes`, 0 when it does not end in time.
size_t VintLength(const uint8_t* bytes, size_t available) {
    // Counts the bytes of a variable-length integer, up to ten, without decoding it. For example,
    // 0xAC 0x02 gives 2. Block readers need this count because a RAR 5 header spans 4 CRC bytes,
    // then this many size bytes, then the size itself.
    for (size_t i = 0; i < available && i < 10; ++i) {
        if (!(bytes[i] & 0x80))
            return i + 1;
    }
    return 0;
}

Problem Damaged(const std::string& reason = {}) {
    // The reason is optional, and an empty one leaves the caller's problem without text.
    return {Failure::Damaged, reason};
}

std::string UnsupportedVariant(const std::string& what) {
    return Said("Nieobsługiwany wariant RAR: ", "Unsupported RAR variant: ") + what;
}

Problem Unsupported(const std::string& what) {
    return {Failure::Unsupported, UnsupportedVariant(what)};
}

// Rounds up to whole 16-byte AES blocks. For example, 33 becomes 48 and 48 stays 48.
uint64_t RoundUp16(uint64_t value) {
    return (value + 15) & ~uint64_t{15};
}

// Picks one to four UTF-8 bytes by the code's range. For example, 0xE9 falls below 0x800 and
// becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Unpaired surrogates are encoded as they stand.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// A RAR 4 name with the Unicode flag: the OEM name, a zero byte, then the Unicode form packed against
// the OEM name (each pair of flag bits says how the next characters are made). Without the zero byte
// the name is UTF-8.
std::string DecodeRar4UnicodeName(const uint8_t* name, size_t length) {
    // The bytes before the first zero form the OEM name, and the packed Unicode stream follows the
    // zero.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(name, 0, length));
    if (!zero)
        return std::string(reinterpret_cast<const char*>(name), length);
    const size_t oemLength = static_cast<size_t>(zero - name);
    const uint8_t* packed = zero + 1;
    const size_t packedLength = length - oemLength - 1;
    std::vector<uint16_t> out;
    size_t position = 0;
    // When the zero byte is the last byte there is no packed data, so the OEM bytes are returned
    // unchanged.
    if (packedLength == 0)
        return std::string(reinterpret_cast<const char*>(name), oemLength);
    // The first packed byte is the high byte shared by kind-1 characters and by corrected runs.
    const uint16_t highByte = static_cast<uint16_t>(packed[position++] << 8);
    unsigned flags = 0;
    int flagBits = 0;
    const auto next = [&]() -> int { return position < packedLength ? packed[position++] : -1; };
    // The output is capped at the OEM length plus 1024 units, so a malformed stream cannot grow
    // the name without bound.
    while (position < packedLength && out.size() < oemLength + 1024) {
        // A flag byte is read once every four characters, and its pairs are used from the top
        // down. For example, 0b10010011 gives kinds 2, 1, 0 and then 3.
        if (flagBits == 0) {
            flags = static_cast<unsigned>(next());
            flagBits = 8;
        }
        flagBits -= 2;
        const unsigned kind = (flags >> flagBits) & 3;
        // Kind 0 takes one byte with a zero high byte. Kind 1 takes one byte combined with the
        // shared high byte.
        if (kind == 0 || kind == 1) {
            const int low = next();
            if (low < 0)
                break;
            out.push_back(static_cast<uint16_t>(low | (kind == 1 ? highByte : 0)));
        } else if (kind == 2) {
            const int low = next();
            const int high = next();
            if (high < 0)
                break;
            out.push_back(static_cast<uint16_t>(low | high << 8));
        } else {
            int count = next();
            if (count < 0)
                break;
            if (count & 0x80) {
                const int correction = next();
                if (correction < 0)
                    break;
                for (count = (count & 0x7F) + 2; count > 0 && out.size() < oemLength; --count) {
                    const uint8_t oem = name[out.size()];
                    out.push_back(static_cast<uint16_t>(((oem + correction) & 0xFF) | highByte));
                }
            } else {
                for (count += 2; count > 0 && out.size() < oemLength; --count)
                    out.push_back(name[out.size()]);
            }
        }
    }
    return Utf16ToUtf8(out);
}

// Converts to UTF-8 through iconv. When the converter cannot be opened, the input is returned
// unchanged. Four output bytes per input byte, plus four, leaves room for every single-byte code
// page.
std::string Convert(const char* fromCode, const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", fromCode);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return bytes;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // On an invalid or incomplete sequence, one input byte is replaced by '?' and conversion
    // resumes. Any other error stops the loop and keeps the text converted so far.
    while (inLeft > 0 && iconv(converter, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        ++in;
        --inLeft;
        *outPtr++ = '?';
        --outLeft;
    }
    iconv_close(converter);
    // Cuts the buffer back to the bytes actually written.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

// Names without the Unicode flag are in the OEM code page on MS-DOS and Windows hosts; on others a
// name that is valid UTF-8 stays, any other is read as Windows-1250.
std::string DecodeLegacyText(const std::string& bytes, bool oemHost) {
    // Pure ASCII passes unchanged on any host. On an OEM host, a name with any byte at or above
    // 0x80 goes through CP852 even when it would also be valid UTF-8.
    if (unz::IsValidUtf8(bytes) && (!oemHost || std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })))
        return bytes;
    return Convert(oemHost ? "CP852" : "WINDOWS-1250", bytes);
}

namespace {

// Packs local time as an MS-DOS value. Years since 1980 go in bits 25–31, then month, day, hour
// and minute, with seconds halved in bits 0–4, so 13:45:31 stores 15 in that field. Times before
// 1980, or ones localtime_r cannot convert, become year offset 0, month 1, day 1.
uint32_t DosTimeOf(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local) || local.tm_year < 80)
        return (1u << 21) | (1u << 16);
    return static_cast<uint32_t>((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 |
                                 local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// The reverse of DosTimeOf, through mktime in local time. tm_isdst set to -1 lets the library
// decide daylight saving. Out-of-range fields, such as month 0, are normalized by mktime rather
// than rejected, and seconds always come out even.
int64_t UnixTimeOfDos(uint32_t dos) {
    struct tm local {};
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// Host bytes 0 and 1 map to MS-DOS, 2 to Windows, and any other to Unix. The result decides the
// legacy name decoding (OEM for anything not Unix) and the symlink test in ParseRar4File.
uint8_t LibraryHostOfRar4(uint8_t host) {
    switch (host) {
    case 0:
    case 1:
        return RAR_HOST_MSDOS;
    case 2:
        return RAR_HOST_WIN32;
    default:
        return RAR_HOST_UNIX;
    }
}

} // namespace

// Each signature is compared only when enough bytes remain for it, so a short tail at the end of a
// window never matches.
std::optional<Format> SignatureAt(const uint8_t* bytes, size_t length) {
    if (length >= sizeof kRar5Signature && std::memcmp(bytes, kRar5Signature, sizeof kRar5Signature) == 0)
        return Format::Rar5;
    if (length >= sizeof kRar4Signature && std::memcmp(bytes, kRar4Signature, sizeof kRar4Signature) == 0)
        return Format::Rar4;
    return std::nullopt;
}

// Reads exactly length bytes or fails. The range is checked against the volume size first, in a
// form that cannot overflow. pread is retried on EINTR and continued after short reads, and a
// return of 0 (end of file) fails the read.
bool HeaderWalker::ReadAt(uint32_t volume, uint64_t offset, void* buffer, size_t length) {
    if (!volumes_.IsOpen(volume) || offset > volumes_.Size(volume) || length > volumes_.Size(volume) - offset)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(volumes_.Fd(volume), out, length, static_cast<off_t>(offset));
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

// Derived keys are cached per salt and round count, so each derivation runs once per pair. This
// dereferences password_.password, so callers check that a password was given first.
const Rar5Keys& HeaderWalker::KeysFor(const std::array<uint8_t, 16>& salt, unsigned log2Rounds) {
    const auto key = std::make_pair(salt, log2Rounds);
    auto found = keys5_.find(key);
    if (found == keys5_.end())
        found = keys5_.emplace(key, DeriveRar5Keys(*password_.password, salt.data(), log2Rounds)).first;
    return found->second;
}

const Rar3Keys& HeaderWalker::KeysFor(const std::array<uint8_t, 8>& salt) {
    auto found = keys3_.find(salt);
    if (found == keys3_.end())
        found = keys3_.emplace(salt, DeriveRar3Keys(*password_.password, salt.data())).first;
    return found->second;
}

// Every key set is wiped before the maps are cleared, so derived key bytes are not left in
// released memory.
void HeaderWalker::ForgetKeys() {
    for (auto& [salt, keys] : keys5_)
        Wipe(&keys, sizeof keys);
    for (auto& [salt, keys] : keys3_)
        Wipe(&keys, sizeof keys);
    keys5_.clear();
    keys3_.clear();
}

HeaderWalker::~HeaderWalker() {
    ForgetKeys();
    // headerKeys5_ holds its own copy of a key set, so it is wiped separately from the caches.
    Wipe(&headerKeys5_, sizeof headerKeys5_);
}

// ---- blocks

HeaderWalker::Read HeaderWalker::ReadBlock(Cursor& cursor, RawBlock& block, Problem& problem) {
    // Each block reader fills block.header with the whole header, checksum included, and moves the
    // cursor past the header and its data area. EndOfVolume is returned only when the cursor is at
    // or past the volume's size.
    return format_ == Format::Rar5 ? ReadRar5Block(cursor, block, problem)
                                   : ReadRar4Block(cursor, block, problem);
}

HeaderWalker::Read HeaderWalker::ReadRar5Block(Cursor& cursor, RawBlock& block, Problem& problem) {
    const uint64_t size = volumes_.Size(cursor.volume);
    if (cursor.offset >= size)
        return Read::EndOfVolume;
    uint64_t consumed = 0;
    std::vector<uint8_t>& header = block.header;
    uint64_t total = 0;
    // The first 16 ciphertext bytes are decrypted only to learn the header size. The whole header
    // is then decrypted again from the IV by a fresh decryptor, because the first one has already
    // moved past block 1.
    if (encryptedHeaders_) {
        Block iv{};
        uint8_t first[16];
        if (!ReadAt(cursor.volume, cursor.offset, iv.data(), 16) ||
            !ReadAt(cursor.volume, cursor.offset + 16, first, 16)) {
            problem = Damaged();
            return Read::Failed;
        }
        CbcDecryptor peek;
        if (!peek.Start(headerKeys5_.key.data(), 32, iv) || !peek.Decrypt(first, 16)) {
            problem = Damaged();
            return Read::Failed;
        }
        // For example, a header size of 300 is stored in 2 bytes (0xAC 0x02). That gives total
        // 4+2+300 = 306, 320 encrypted bytes, and 336 consumed including the IV.
        const size_t sizeLength = VintLength(first + 4, 12);
        std::vector<uint8_t> probe(first, first + 16);
        FieldReader sizeReader(probe, 4, 16);
        const uint64_t headerSize = sizeReader.Vint();
        if (!sizeLength || headerSize > kRar5MaxHeader) {
            problem = Damaged();
            return Read::Failed;
        }
        total = 4 + sizeLength + headerSize;
        const uint64_t encrypted = RoundUp16(total);
        header.resize(encrypted);
        CbcDecryptor all;
        if (!ReadAt(cursor.volume, cursor.offset + 16, header.data(), encrypted) ||
            !all.Start(headerKeys5_.key.data(), 32, iv) || !all.Decrypt(header.data(), encrypted)) {
            problem = Damaged();
            return Read::Failed;
        }
        // The AES padding is dropped so the CRC and the field readers see the exact header.
        header.resize(total);
        consumed = 16 + encrypted;
    } else {
        // Fourteen bytes (4 CRC + up to 10 size bytes) are enough to decode the size. Near the end
        // of a volume fewer are read, but at least 5 are required.
        uint8_t start[14];
        const size_t available = static_cast<size_t>(std::min<uint64_t>(sizeof start, size - cursor.offset));
        if (!ReadAt(cursor.volume, cursor.offset, start, available) || available < 5) {
            problem = Damaged();
            return Read::Failed;
        }
        const size_t sizeLength = VintLength(start + 4, available - 4);
        std::vector<uint8_t> probe(start, start + available);
        FieldReader sizeReader(probe, 4, available);
        const uint64_t headerSize = sizeReader.Vint();
        // A zero size is rejected here because a plain header must at least hold its type.
        if (!sizeLength || headerSize > kRar5MaxHeader || headerSize == 0) {
            problem = Damaged();
            return Read::Failed;
        }
        total = 4 + sizeLength + headerSize;
        header.resize(total);
        if (!ReadAt(cursor.volume, cursor.offset, header.data(), total)) {
            problem = Damaged();
            return Read::Failed;
        }
        consumed = total;
    }
    // The CRC covers everything after its own four bytes. With encrypted headers, a wrong key
    // normally ends here as Damaged.
    if (Crc32Of(header.data() + 4, header.size() - 4) != Le32(header.data())) {
        problem = Damaged();
        return Read::Failed;
    }
    FieldReader fields(header, 4, header.size());
    fields.Vint(); // the header size, known already
    block.type = static_cast<unsigned>(fields.Vint());
    block.flags = fields.Vint();
    // Flag 0x0001 announces an extra area, which occupies the last extraSize bytes of the header.
    // Flag 0x0002 announces a data area after the header.
    block.extraSize = (block.flags & 0x0001) ? fields.Vint() : 0;
    const uint64_t dataSize = (block.flags & 0x0002) ? fields.Vint() : 0;
    // bodyOffset marks where the fields specific to the block's type begin. Those fields run up to
    // the extra area.
    block.bodyOffset = fields.Position();
    // The extra area must fit after the common fields, so header.size() - extraSize never falls
    // below bodyOffset in later readers.
    if (!fields.Ok() || block.extraSize > header.size() - block.bodyOffset) {
        problem = Damaged();
        return Read::Failed;
    }
    // The data area starts right after the header, including the IV and padding when headers are
    // encrypted, in the same volume.
    block.data = {cursor.volume, cursor.offset + consumed, dataSize};
    // The min keeps the subtraction from wrapping when the data offset already lies past the end
    // of the volume.
    if (dataSize > size - std::min(size, block.data.offset)) {
        problem = Damaged();
        return Read::Failed;
    }
    // Moving the cursor past the data lets the next call read the following header.
    cursor.offset = block.data.offset + dataSize;
    return Read::Block;
}

// An encrypted RAR 4 header is an 8-byte salt followed by the AES ciphertext, and the key and IV
// are derived from that salt. Without a password, no header can be read at all.
HeaderWalker::Read HeaderWalker::ReadRar4Block(Cursor& cursor, RawBlock& block, Problem& problem) {
    const uint64_t size = volumes_.Size(cursor.volume);
    if (cursor.offset >= size)
        return Read::EndOfVolume;
    std::vector<uint8_t>& header = block.header;
    uint64_t consumed = 0;
    if (encryptedHeaders_) {
        if (!password_.Given()) {
            problem = {Failure::MissingPassword, {}};
            return Read::Failed;
        }
        std::array<uint8_t, 8> salt{};
        uint8_t first[16];
        if (!ReadAt(cursor.volume, cursor.offset, salt.data(), 8) ||
            !ReadAt(cursor.volume, cursor.offset + 8, first, 16)) {
            problem = Damaged();
            return Read::Failed;
        }
        const Rar3Keys& keys = KeysFor(salt);
        CbcDecryptor peek;
        if (!peek.Start(keys.key.data(), 16, keys.iv) || !peek.Decrypt(first, 16)) {
            problem = {Failure::BadPassword, {}};
            return Read::Failed;
        }
        // The header size sits at bytes 5–6, after the CRC, type and flags. Below 7 it cannot hold
        // even those fields, which after decryption points to a wrong password.
        const uint16_t headSize = Le16(first + 5);
        if (headSize < 7) {
            problem = {Failure::BadPassword, {}};
            return Read::Failed;
        }
        // For example, a 45-byte header occupies 48 encrypted bytes, so 56 are consumed with the
        // salt.
        const uint64_t encrypted = RoundUp16(headSize);
        header.resize(encrypted);
        CbcDecryptor all;
        if (!ReadAt(cursor.volume, cursor.offset + 8, header.data(), encrypted) ||
            !all.Start(keys.key.data(), 16, keys.iv) || !all.Decrypt(header.data(), encrypted)) {
            problem = {Failure::BadPassword, {}};
            return Read::Failed;
        }
        header.resize(headSize);
        consumed = 8 + encrypted;
    } else {
        uint8_t start[7];
        if (!ReadAt(cursor.volume, cursor.offset, start, sizeof start)) {
            problem = Damaged();
            return Read::Failed;
        }
        const uint16_t headSize = Le16(start + 5);
        if (headSize < 7) {
            problem = Damaged();
            return Read::Failed;
        }
        header.resize(headSize);
        if (!ReadAt(cursor.volume, cursor.offset, header.data(), headSize)) {
            problem = Damaged();
            return Read::Failed;
        }
        consumed = headSize;
    }
    // A CRC mismatch under encryption is reported as a bad password, since wrong keys yield
    // garbage that fails here.
    if ((Crc32Of(header.data() + 2, header.size() - 2) & 0xFFFF) != Le16(header.data())) {
        problem = encryptedHeaders_ ? Problem{Failure::BadPassword, {}} : Damaged();
        return Read::Failed;
    }
    block.type = header[2];
    block.flags = Le16(header.data() + 3);
    uint64_t dataSize = 0;
    // Flag 0x8000 adds the 32-bit data size at offset 7, which needs 11 header bytes.
    if ((block.flags & 0x8000) && header.size() >= 11)
        dataSize = Le32(header.data() + 7);
    // File and service headers with flag 0x0100 keep the high half of the packed size at offset
    // 32. The 40-byte minimum matches the length ParseRar4File requires for that layout.
    if ((block.type == kFile4 || block.type == kService4) && (block.flags & 0x0100) && header.size() >= 40)
        dataSize |= static_cast<uint64_t>(Le32(header.data() + 32)) << 32;
    block.data = {cursor.volume, cursor.offset + consumed, dataSize};
    if (dataSize > size - std::min(size, block.data.offset)) {
        problem = Damaged();
        return Read::Failed;
    }
    cursor.offset = block.data.offset + dataSize;
    return Read::Block;
}

bool HeaderWalker::IsFileBlock(const RawBlock& block) const {
    return block.type == (format_ == Format::Rar5 ? kFile5 : kFile4);
}

bool HeaderWalker::IsEndBlock(const RawBlock& block) const {
    return block.type == (format_ == Format::Rar5 ? kEnd5 : kEnd4);
}

// RAR 5 marks a part continued from the previous volume with 0x0008, and RAR 4 with 0x0001. Next
// skips such parts, because GatherParts collects them for the file they continue.
bool HeaderWalker::SplitBefore(const RawBlock& block) const {
    return format_ == Format::Rar5 ? (block.flags & 0x0008) != 0 : (block.flags & 0x0001) != 0;
}

// RAR 5 uses 0x0010 for "continues in the next volume", and RAR 4 uses 0x0002.
bool HeaderWalker::SplitAfter(const RawBlock& block) const {
    return format_ == Format::Rar5 ? (block.flags & 0x0010) != 0 : (block.flags & 0x0002) != 0;
}

// In RAR 4 the end block's own flag 0x0001 answers this. In RAR 5 the answer is bit 0 of the first
// integer of the end block's body.
bool HeaderWalker::MoreVolumesAfterEnd(const RawBlock& block) const {
    if (format_ == Format::Rar4)
        return (block.flags & 0x0001) != 0;
    FieldReader fields(block.header, block.bodyOffset, block.header.size() - block.extraSize);
    return (fields.Vint() & 0x0001) != 0;
}

// ---- volumes and the archive header

Problem HeaderWalker::OpenVolume(uint32_t volume, Cursor& cursor) {
    // Opens the volume, finds its signature, and reads its main header, passing through a RAR 5
    // encryption header first when there is one. Volume 0 fixes the format, and every later volume
    // must match it.
    switch (volumes_.Open(volume)) {
    case VolumeSet::Status::Ok:
        break;
    case VolumeSet::Status::Missing:
        return {Failure::OpenFailed, {}};
    case VolumeSet::Status::Refused:
        return {Failure::VolumeRefused, "Brak woluminu " + volumes_.Name(volume)};
    }
    // Find the signature: at the start, or after a self-extracting program's code.
    const uint64_t size = volumes_.Size(volume);
    // The search covers at most 16 MiB, or the whole file when it is smaller.
    const uint64_t limit = std::min(size, kSfxSearchLimit);
    // The window holds 64 KiB plus 8 bytes, so a signature that starts just before a 64 KiB step
    // is still complete. Only starts below 64 KiB are accepted, so each offset is tried once; a
    // signature at 65534 is found in the first step.
    std::vector<uint8_t> window(64 * 1024 + 8);
    std::optional<Format> found;
    uint64_t at = 0;
    for (uint64_t start = 0; start < limit && !found; start += 64 * 1024) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(window.size(), size - start));
        if (!ReadAt(volume, start, window.data(), length))
            return {Failure::ReadFailed, {}};
        // At least seven bytes must remain for a RAR 4 signature, and SignatureAt itself asks for
        // eight before it accepts RAR 5.
        for (size_t i = 0; i + 7 <= length && i < 64 * 1024; ++i) {
            if (window[i] == 'R' && (found = SignatureAt(window.data() + i, length - i))) {
                at = start + i;
                break;
            }
        }
    }
    // A missing signature in the first volume means the file is not RAR at all. In a later volume
    // it counts as damage and names the volume.
    if (!found)
        return volume == 0 ? Problem{Failure::NotRar, {}}
                           : Damaged("Wolumin " + volumes_.Name(volume) + " nie jest archiwum RAR");
    if (volume == 0)
        format_ = *found;
    else if (*found != format_)
        return Damaged();
    // The cursor starts right after the signature that was found.
    cursor = {volume, at + (*found == Format::Rar5 ? sizeof kRar5Signature : sizeof kRar4Signature)};

    // The flag is reset because the previous volume may have set it. In RAR 5 the encryption
    // header itself is stored plainly before the main header.
    encryptedHeaders_ = false; // the first headers of a volume are plain
    RawBlock block;
    Problem problem;
    if (ReadBlock(cursor, block, problem) != Read::Block)
        return problem ? problem : Damaged();
    // The encryption block is kept. When there is no password, the cursor after it is kept too, so
    // ResumeAfterPassword can continue from there.
    if (format_ == Format::Rar5 && block.type == kCrypt5) {
        pendingEncryption_ = block;
        encryptedHeaders_ = true;
        if (!password_.Given()) {
            pendingCursor_ = cursor;
            return {Failure::MissingPassword, {}};
        }
        if (Problem p = ParseRar5Encryption(block))
            return p;
        if (ReadBlock(cursor, block, problem) != Read::Block)
            return problem ? problem : Damaged();
    }
    const bool isMain = block.type == (format_ == Format::Rar5 ? kMain5 : kMain4);
    if (!isMain)
        return Damaged();
    // For RAR 5, archive flag 0x0001 marks a volume set and 0x0004 a solid archive. Both are taken
    // from volume 0 only, and RAR 5 always uses new volume naming.
    if (format_ == Format::Rar5) {
        FieldReader fields(block.header, block.bodyOffset, block.header.size() - block.extraSize);
        const uint64_t archiveFlags = fields.Vint();
        if (volume == 0) {
            isVolume_ = archiveFlags & 0x0001;
            solid_ = archiveFlags & 0x0004;
            volumes_.SetNewNaming(true);
        }
    } else {
        // The RAR 4 main header flags are 0x0001 volume, 0x0008 solid, 0x0010 new naming and
        // 0x0080 encrypted headers. The last of these is re-read for every volume and governs
        // every later block read in it.
        if (volume == 0) {
            isVolume_ = block.flags & 0x0001;
            solid_ = block.flags & 0x0008;
            volumes_.SetNewNaming(block.flags & 0x0010);
        }
        encryptedHeaders_ = block.flags & 0x0080;
        // Solid RAR 4 archives are refused when the archive is opened, with a message that says
        // whether their headers are encrypted.
        if (volume == 0 && solid_)
            return Unsupported(encryptedHeaders_
                                   ? Said("archiwum ciągłe (solid) RAR 4 z zaszyfrowanymi nagłówkami",
                                          "solid RAR 4 archive with encrypted headers")
                                   : Said("archiwum ciągłe (solid) RAR 4", "solid RAR 4 archive"));
    }
    return {};
}

// The body holds a version, flags, a log2 round count, a 16-byte salt, and a 12-byte check when
// flag 0x0001 is set. The check is compared only when Rar5CheckRecordIntact accepts it; otherwise
// a wrong password shows up later as a header CRC mismatch.
Problem HeaderWalker::ParseRar5Encryption(const RawBlock& block) {
    FieldReader fields(block.header, block.bodyOffset, block.header.size() - block.extraSize);
    const uint64_t version = fields.Vint();
    const uint64_t flags = fields.Vint();
    const unsigned log2Rounds = fields.U8();
    const uint8_t* salt = fields.Take(16);
    const uint8_t* check = (flags & 0x0001) ? fields.Take(12) : nullptr;
    if (!fields.Ok())
        return Damaged();
    if (version != 0)
        return Unsupported("nieznana wersja szyfrowania");
    // Values up to 24 are accepted, which is up to 2^24 rounds.
    if (log2Rounds > 24)
        return Unsupported("zbyt wiele rund wyprowadzania klucza");
    if (!password_.Given())
        return {Failure::MissingPassword, {}};
    std::array<uint8_t, 16> saltBytes{};
    std::copy(salt, salt + 16, saltBytes.begin());
    const Rar5Keys& keys = KeysFor(saltBytes, log2Rounds);
    if (check && Rar5CheckRecordIntact(check) && !std::equal(keys.check.begin(), keys.check.end(), check))
        return {Failure::BadPassword, {}};
    // headerKeys5_ keeps its own copy of the keys, so ForgetKeys can wipe the cache without losing
    // the header keys.
    headerKeys5_ = keys;
    encryptedHeaders_ = true;
    return {};
}

// Open leaves cursor_ at the first block that Next must read. When a password is missing, it
// instead leaves the walk waiting for ResumeAfterPassword.
Problem HeaderWalker::Open() {
    Cursor cursor;
    if (Problem problem = OpenVolume(0, cursor)) {
        // Encrypted headers need the password, which is given after opening: the walk waits for it.
        if (problem.failure == Failure::MissingPassword) {
            // pendingCursor_ points just past the encryption block, where the main header begins.
            cursor_ = pendingCursor_;
            awaitingPassword_ = true;
            return {};
        }
        return problem;
    }
    cursor_ = cursor;
    // With plain headers, read what comes before the first file: the comment is among it.
    while (!encryptedHeaders_) {
        Cursor next = cursor_;
        RawBlock block;
        Problem problem;
        if (ReadBlock(next, block, problem) != Read::Block || IsFileBlock(block) || IsEndBlock(block))
            break;
        TakeComment(block);
        cursor_ = next;
    }
    return {};
}

// Only the first service block named CMT is kept, and only when it is not encrypted and holds at
// most 1 MiB. Its packed bytes are stored raw together with the parsed entry.
void HeaderWalker::TakeComment(const RawBlock& block) {
    if (block.type != (format_ == Format::Rar5 ? kService5 : kService4) || comment_)
        return;
    Entry entry;
    // ParseFile's Problem converts to true on failure, so a damaged service header is ignored
    // rather than reported.
    if (ParseFile(block, entry) || entry.name != "CMT" || entry.encrypted ||
        entry.packedSize > kMaxCommentBytes)
        return;
    StoredComment comment;
    comment.data.resize(entry.packedSize);
    if (!ReadAt(block.data.volume, block.data.offset, comment.data.data(), comment.data.size()))
        return;
    comment.entry = std::move(entry);
    comment_ = std::move(comment);
}

// ---- files

Problem HeaderWalker::ParseFile(const RawBlock& block, Entry& entry) {
    // The part list starts with this block's data area, and the header is copied into the entry.
    // The entry inherits the format that the walker settled on volume 0.
    entry.format = format_;
    entry.parts = {block.data};
    entry.packedSize = block.data.size;
    entry.header = block.header;
    return format_ == Format::Rar5 ? ParseRar5File(block, entry) : ParseRar4File(block, entry);
}

// RAR 4 file header offsets: 11 unpacked size, 15 host, 16 CRC, 20 DOS time, 24 version, 25
// method, 26 name size, 28 attributes. The name starts at 32, or at 40 when flag 0x0100 adds the
// high halves of both sizes at 32 and 36.
Problem HeaderWalker::ParseRar4File(const RawBlock& block, Entry& entry) {
    const std::vector<uint8_t>& h = block.header;
    if (h.size() < 32)
        return Damaged();
    const uint64_t flags = block.flags;
    uint64_t unpacked = Le32(h.data() + 11);
    size_t position = 32;
    if (flags & 0x0100) {
        if (h.size() < 40)
            return Damaged();
        unpacked |= static_cast<uint64_t>(Le32(h.data() + 36)) << 32;
        position = 40;
    }
    const uint16_t nameSize = Le16(h.data() + 26);
    if (nameSize > h.size() - position)
        return Damaged();
    const uint8_t* name = h.data() + position;
    position += nameSize;
    // Flag 0x0400 puts an 8-byte salt right after the name.
    if (flags & 0x0400) {
        if (h.size() - position < 8)
            return Damaged();
        std::copy(h.data() + position, h.data() + position + 8, entry.crypto.salt.begin());
    }
    const uint8_t host = h[15];
    entry.unpackedSize = unpacked;
    entry.hostOS = LibraryHostOfRar4(host);
    entry.hasCrc = true;
    entry.crc = Le32(h.data() + 16);
    entry.dosTime = Le32(h.data() + 20);
    entry.mtime = UnixTimeOfDos(entry.dosTime);
    entry.unpackVersion = h[24];
    entry.method = h[25];
    entry.attributes = Le32(h.data() + 28);
    // A directory has all three bits of 0x00E0 set.
    entry.directory = (flags & 0x00E0) == 0x00E0;
    entry.encrypted = flags & 0x0004;
    entry.solid = flags & 0x0010;
    // A Unix host whose mode type bits equal 0xA000 marks a symbolic link.
    entry.rar4Symlink = entry.hostOS == RAR_HOST_UNIX && (entry.attributes & 0xF000) == 0xA000;
    std::string decoded = (flags & 0x0200)
                              ? DecodeRar4UnicodeName(name, nameSize)
                              : DecodeLegacyText(std::string(reinterpret_cast<const char*>(name), nameSize),
                                                 entry.hostOS != RAR_HOST_UNIX);
    // Backslash separators become slashes, so names look the same from every host.
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    entry.name = std::move(decoded);
    // Only one reason is kept, checked in this order: encryption without a salt, then old
    // compression on a packed non-directory, then a method outside 0x30–0x35. The entry is still
    // returned, and the caller decides what to do with it.
    if (entry.encrypted && !(flags & 0x0400))
        entry.unsupported = UnsupportedVariant(Said("szyfrowanie RAR 2.x", "RAR 2.x encryption"));
    else if (entry.method != 0x30 && !entry.directory && entry.unpackVersion < 29)
        entry.unsupported = UnsupportedVariant(Said("kompresja RAR 1.5/2.x", "RAR 1.5/2.x compression"));
    else if (entry.method < 0x30 || entry.method > 0x35)
        entry.unsupported =
            UnsupportedVariant(Said("nieznana metoda kompresji", "unknown compression method"));
    return {};
}

// Fields come in order: flags, unpacked size, attributes, a 32-bit Unix mtime with 0x0002, a CRC
// with 0x0004, compression info, host, then the name length and the name. The name is taken as
// stored, without conversion.
Problem HeaderWalker::ParseRar5File(const RawBlock& block, Entry& entry) {
    const std::vector<uint8_t>& h = block.header;
    const size_t extraStart = h.size() - block.extraSize;
    FieldReader fields(h, block.bodyOffset, extraStart);
    const uint64_t fileFlags = fields.Vint();
    entry.unpackedSize = fields.Vint();
    entry.attributes = static_cast<uint32_t>(fields.Vint());
    if (fileFlags & 0x0002)
        entry.mtime = fields.U32();
    if (fileFlags & 0x0004) {
        entry.hasCrc = true;
        entry.crc = fields.U32();
    }
    const uint64_t compression = fields.Vint();
    const uint64_t host = fields.Vint();
    const uint64_t nameLength = fields.Vint();
    const uint8_t* name = fields.Take(nameLength);
    if (!fields.Ok())
        return Damaged();
    entry.name.assign(reinterpret_cast<const char*>(name), nameLength);
    entry.directory = fileFlags & 0x0001;
    entry.sizeUnknown = fileFlags & 0x0008;
    entry.solid = compression & 0x0040;
    // Bits 7–9 give a method from 0 to 5, mapped onto the RAR 4 codes '0'–'5' so later code treats
    // both formats alike. For example, compression 0x0180 gives method 3, which becomes 0x33. Bits
    // 0–5 are the version, and any nonzero version is unsupported.
    entry.method = static_cast<uint8_t>(0x30 + ((compression >> 7) & 7));
    entry.unpackVersion = 50;
    // Host 0 is Windows, and any other value is treated as Unix.
    entry.hostOS = host == 0 ? RAR_HOST_WIN32 : RAR_HOST_UNIX;
    entry.rar5ExtraOffset = extraStart;
    entry.rar5ExtraSize = block.extraSize;
    if ((compression & 0x3F) != 0)
        entry.unsupported =
            UnsupportedVariant(Said("nowsza wersja kompresji RAR 5", "newer RAR 5 compression version"));

    // Each extra record is a size followed by that many bytes, starting with the record type. A
    // zero size, or a size that runs past the header, makes the entry damaged. Unknown types are
    // skipped.
    FieldReader extra(h, extraStart, h.size());
    while (extra.Remaining() > 0) {
        const uint64_t recordSize = extra.Vint();
        const size_t recordStart = extra.Position();
        if (!extra.Ok() || recordSize == 0 || recordSize > extra.Remaining())
            return Damaged();
        FieldReader record(h, recordStart, recordStart + recordSize);
        const uint64_t type = record.Vint();
        // Type 1 holds the file's encryption: version, flags, round count, salt, IV and an
        // optional check. The check is copied even when it is not intact, but hasCheck then stays
        // false.
        if (type == 0x01) {
            const uint64_t version = record.Vint();
            const uint64_t flags = record.Vint();
            entry.crypto.log2Rounds = record.U8();
            const uint8_t* salt = record.Take(16);
            const uint8_t* iv = record.Take(16);
            const uint8_t* check = (flags & 0x0001) ? record.Take(12) : nullptr;
            if (!record.Ok())
                return Damaged();
            entry.encrypted = true;
            std::copy(salt, salt + 16, entry.crypto.salt.begin());
            std::copy(iv, iv + 16, entry.crypto.iv.begin());
            if (check) {
                entry.crypto.hasCheck = Rar5CheckRecordIntact(check);
                std::copy(check, check + 12, entry.crypto.check.begin());
            }
            // Flag 0x0002 is kept in tweakedChecksums for the code that verifies the entry's
            // checksums.
            entry.crypto.tweakedChecksums = flags & 0x0002;
            if (version != 0)
                entry.unsupported =
                    UnsupportedVariant(Said("nieznana wersja szyfrowania", "unknown encryption version"));
            else if (entry.crypto.log2Rounds > 24)
                entry.unsupported = UnsupportedVariant(
                    Said("zbyt wiele rund wyprowadzania klucza", "too many key derivation rounds"));
        } else if (type == 0x02) {
            // Type 2 is a hash record. Only hash type 0 with a 32-byte digest is kept, and a
            // shorter record leaves hasBlake2 unset.
            if (record.Vint() == 0) {
                const uint8_t* digest = record.Take(32);
                if (digest) {
                    entry.hasBlake2 = true;
                    std::copy(digest, digest + 32, entry.blake2.begin());
                }
            }
        } else if (type == 0x03) {
            // Type 3 holds times, and flag 0x0002 marks an mtime. With 0x0001 it is 32-bit Unix
            // seconds; otherwise it is 100 ns ticks since 1601, less the 11644473600 seconds
            // between 1601 and 1970. For example, 116444736000000005 ticks gives 0 s and 500 ns.
            const uint64_t flags = record.Vint();
            if (flags & 0x0002) {
                if (flags & 0x0001) {
                    entry.mtime = record.U32();
                } else {
                    const uint64_t fileTime = record.U64();
                    entry.mtime = static_cast<int64_t>(fileTime / 10000000) - 11644473600LL;
                    entry.mtimeNanoseconds = static_cast<uint32_t>(fileTime % 10000000) * 100;
                }
            }
        } else if (type == 0x05) {
            // Type 5 holds a redirection: its kind, flags, then the target's length and bytes. A
            // target that does not fit is left empty.
            entry.redirection = static_cast<unsigned>(record.Vint());
            record.Vint(); // flags: whether the target is a folder
            const uint64_t targetLength = record.Vint();
            const uint8_t* target = record.Take(targetLength);
            if (target)
                entry.linkTarget.assign(reinterpret_cast<const char*>(target), targetLength);
        }
        // The outer reader always skips exactly recordSize bytes, however much of the record was
        // read.
        extra.Take(recordSize);
    }
    // The DOS time is recomputed from the final mtime in local time, so it follows a time record's
    // override.
    entry.dosTime = DosTimeOf(entry.mtime);
    return {};
}

// Follows a split file volume by volume. Each continuation must be the first file block in the
// next volume and must carry the split-before flag. Checksums come from the last part, while the
// other metadata stays from the first. cursor_ ends after the last part, so Next resumes there.
Problem HeaderWalker::GatherParts(Entry& entry, bool splitAfter) {
    Cursor cursor = cursor_;
    while (splitAfter) {
        // The next volume is the one after the latest part's volume.
        const uint32_t volume = entry.parts.back().volume + 1;
        if (Problem problem = OpenVolume(volume, cursor))
            return problem;
        RawBlock block;
        Problem problem;
        for (;;) {
            const Read read = ReadBlock(cursor, block, problem);
            if (read == Read::Failed)
                return problem;
            // Reaching the end of the volume or an end block before any file block means the
            // continuation is missing.
            if (read == Read::EndOfVolume || IsEndBlock(block))
                return Damaged(Said("Brak dalszej części pliku ", "Missing the next part of ") + entry.name);
            if (IsFileBlock(block))
                break;
        }
        if (!SplitBefore(block))
            return Damaged(Said("Brak dalszej części pliku ", "Missing the next part of ") + entry.name);
        Entry part;
        if (Problem p = ParseFile(block, part))
            return p;
        entry.parts.push_back(block.data);
        entry.packedSize += block.data.size;
        splitAfter = SplitAfter(block);
        if (!splitAfter) {
            entry.hasCrc = part.hasCrc;
            entry.crc = part.crc;
            entry.hasBlake2 = part.hasBlake2;
            entry.blake2 = part.blake2;
        }
    }
    cursor_ = cursor;
    return {};
}

// Continues after a password arrives: it checks the kept encryption block, then reads the main
// header from the kept cursor. Only a RAR 5 main header is accepted there.
Problem HeaderWalker::ResumeAfterPassword() {
    if (!password_.Given())
        return {Failure::MissingPassword, {}};
    if (Problem problem = ParseRar5Encryption(pendingEncryption_))
        return problem;
    Cursor cursor = pendingCursor_;
    RawBlock block;
    Problem problem;
    if (ReadBlock(cursor, block, problem) != Read::Block)
        return problem ? problem : Damaged();
    if (block.type != kMain5)
        return Damaged();
    FieldReader fields(block.header, block.bodyOffset, block.header.size() - block.extraSize);
    const uint64_t archiveFlags = fields.Vint();
    // The volume and solid flags are set only for volume 0, as in OpenVolume.
    if (cursor.volume == 0) {
        isVolume_ = archiveFlags & 0x0001;
        solid_ = archiveFlags & 0x0004;
    }
    cursor_ = cursor;
    awaitingPassword_ = false;
    return {};
}

// Returns the next file entry, or sets end once no more remain. Non-file blocks and continuation
// parts are skipped. Once finished_ is set, every later call reports end straight away.
Problem HeaderWalker::Next(Entry& entry, bool& end) {
    end = false;
    if (awaitingPassword_) {
        if (Problem problem = ResumeAfterPassword())
            return problem;
    }
    while (!finished_) {
        Cursor cursor = cursor_;
        RawBlock block;
        Problem problem;
        const Read read = ReadBlock(cursor, block, problem);
        if (read == Read::Failed)
            return problem;
        if (read == Read::EndOfVolume) {
            // A volume without an end block: the set goes on when the next volume is there.
            const uint32_t next = cursor.volume + 1;
            // The next volume is probed by its name, and a missing file ends the set quietly
            // instead of failing.
            if (!isVolume_ || access(volumes_.Name(next).c_str(), F_OK) != 0)
                break;
            if (Problem p = OpenVolume(next, cursor))
                return p;
            cursor_ = cursor;
            continue;
        }
        if (IsEndBlock(block)) {
            // An end block without the more-volumes flag ends the walk, and otherwise the next
            // volume is opened.
            if (!MoreVolumesAfterEnd(block))
                break;
            if (Problem p = OpenVolume(cursor.volume + 1, cursor))
                return p;
            cursor_ = cursor;
            continue;
        }
        // cursor_ advances before the file check, so skipped blocks are not read again.
        cursor_ = cursor;
        if (!IsFileBlock(block) || SplitBefore(block))
            continue;
        entry = Entry{};
        if (Problem p = ParseFile(block, entry))
            return p;
        if (Problem p = GatherParts(entry, SplitAfter(block)))
            return p;
        return {};
    }
    // finished_ stays set, so any later call returns end at once.
    finished_ = true;
    end = true;
    return {};
}

} // namespace rar
