/*
 * Derives RAR 5 and RAR 3/4 keys from a password and salt, and decrypts AES-CBC data, all through
 * OpenSSL. The RAR 5 path runs every HMAC-SHA256 through Hmac256, which keys itself once and
 * copies that keyed state for each message, so the long PBKDF2 loop never re-keys. The RAR 3/4
 * path converts the password to UTF-16LE with Utf16Le and feeds it, with the salt and a round
 * counter, into one running SHA-1. CbcDecryptor needs Start before Decrypt, and its cipher context
 * keeps the chaining state between Decrypt calls. Intermediate secrets are erased with Wipe before
 * the functions return.
 */
#include "RarCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>

namespace rar {

namespace {

using Digest = std::array<uint8_t, 32>;

class Hmac256 {
public:
    explicit Hmac256(const std::string& key) {
        mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        base_ = EVP_MAC_CTX_new(mac_);
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA256"), 0),
                               OSSL_PARAM_construct_end()};
        EVP_MAC_init(base_, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params);
        // work_ starts as an empty context so that the first call to Of can free it like any later
        // one.
        work_ = EVP_MAC_CTX_new(mac_);
    }
    ~Hmac256() {
        EVP_MAC_CTX_free(work_);
        EVP_MAC_CTX_free(base_);
        EVP_MAC_free(mac_);
    }
    Hmac256(const Hmac256&) = delete;
    Hmac256& operator=(const Hmac256&) = delete;

    // The MAC of the given pieces; the keyed state is set up once and copied for each message.
    Digest Of(const uint8_t* a, size_t aLength, const uint8_t* b = nullptr, size_t bLength = 0) {
        // Freeing the previous message's context and duplicating base_ gives each call a fresh
        // copy of the keyed state. base_ itself is never finalized, so it stays usable for later
        // calls.
        EVP_MAC_CTX_free(work_);
        work_ = EVP_MAC_CTX_dup(base_);
        EVP_MAC_update(work_, a, aLength);
        // The second piece is fed only when bLength is nonzero, so the one-piece form hashes just
        // a.
        if (bLength)
            EVP_MAC_update(work_, b, bLength);
        Digest out{};
        size_t outLength = 0;
        EVP_MAC_final(work_, out.data(), &outLength, out.size());
        return out;
    }

private:
    EVP_MAC* mac_ = nullptr;
    EVP_MAC_CTX* base_ = nullptr;
    EVP_MAC_CTX* work_ = nullptr;
};

void XorInto(Digest& target, const Digest& value) {
    for (size_t i = 0; i < target.size(); ++i)
        target[i] ^= value[i];
}

// UTF-8 to UTF-16LE; a malformed byte stands for itself, as a Latin-1 character would.
std::string Utf16Le(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        uint32_t code = byte;
        size_t length = 1;
        // A lead byte is decoded only if enough bytes follow it. Otherwise the shorter forms are
        // tried, and at worst it is taken as one byte. Example: C3 A9 gives (3 << 6) | 0x29 =
        // 0xE9, written as E9 00.
        if (byte >= 0xF0 && i + 3 < text.size()) {
            code = ((byte & 7u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                   (text[i + 3] & 0x3Fu);
            length = 4;
        } else if (byte >= 0xE0 && i + 2 < text.size()) {
            code = ((byte & 15u) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (byte >= 0xC0 && i + 1 < text.size()) {
            code = ((byte & 31u) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        i += length;
        const auto put = [&out](uint32_t unit) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>(unit >> 8));
        };
        // Code points above 16 bits become a surrogate pair. U+1F600 leaves 0xF600, giving 0xD800
        // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

} // namespace

Rar5Keys DeriveRar5Keys(const std::string& password, const uint8_t salt[16], unsigned log2Rounds) {
    Hmac256 hmac(password);
    // This is the first PBKDF2 block. U1 is the HMAC of the salt followed by the big-endian block
    // number 1, and each later U is the HMAC of the previous U, XORed into the running value.
    const uint8_t blockIndex[4] = {0, 0, 0, 1};
    Digest u = hmac.Of(salt, 16, blockIndex, 4);
    Digest value = u;
    // A log2Rounds of 15, for example, gives 32768 rounds, the first round included.
    const uint64_t rounds = uint64_t{1} << log2Rounds;
    for (uint64_t i = 1; i < rounds; ++i) {
        u = hmac.Of(u.data(), u.size());
        XorInto(value, u);
    }
    Rar5Keys keys;
    keys.key = value;
    // The hash key, and then the check value, come from continuing the same chain for 16 rounds
    // each, so both depend on the full derivation.
    for (int i = 0; i < 16; ++i) {
        u = hmac.Of(u.data(), u.size());
        XorInto(value, u);
    }
    keys.hashKey = value;
    for (int i = 0; i < 16; ++i) {
        u = hmac.Of(u.data(), u.size());
        XorInto(value, u);
    }
    // This folds 32 bytes to 8: check[j] is the XOR of value[j], value[j+8], value[j+16] and
    // value[j+24].
    for (size_t i = 0; i < value.size(); ++i)
        keys.check[i % 8] ^= value[i];
    Wipe(u.data(), u.size());
    Wipe(value.data(), value.size());
    return keys;
}

bool Rar5CheckRecordIntact(const uint8_t record[12]) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    // Only the first 4 bytes of the SHA-256 over the 8 check bytes are stored and compared.
    SHA256(record, 8, digest);
    return std::memcmp(digest, record + 8, 4) == 0;
}

uint32_t Rar5TweakedCrc(const Key256& hashKey, uint32_t crc) {
    // The CRC is hashed as its 4 little-endian bytes.
    const uint8_t raw[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                            static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
    Hmac256 hmac(std::string(reinterpret_cast<const char*>(hashKey.data()), hashKey.size()));
    const Digest digest = hmac.Of(raw, sizeof raw);
    uint32_t result = 0;
    // The digest is read as eight little-endian 4-byte groups, which are XORed together, so digest
    // bytes 0, 4, …, 28 land in the low byte of the result.
    for (size_t i = 0; i < digest.size(); ++i)
        result ^= static_cast<uint32_t>(digest[i]) << ((i & 3) * 8);
    return result;
}

Rar3Keys DeriveRar3Keys(const std::string& password, const uint8_t salt[8]) {
    // 0x40000 is 2^18 rounds. One IV byte is taken every 0x4000 rounds, which gives 16 bytes.
    constexpr uint32_t kRounds = 0x40000;
    std::string seed = Utf16Le(password);
    seed.append(reinterpret_cast<const char*>(salt), 8);
    Rar3Keys keys;
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_MD_CTX* snapshot = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha1(), nullptr);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    for (uint32_t i = 0; i < kRounds; ++i) {
        EVP_DigestUpdate(sha, seed.data(), seed.size());
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                    static_cast<uint8_t>(i >> 16)};
        EVP_DigestUpdate(sha, counter, sizeof counter);
        // Finishing a copy yields the current digest without ending sha. The IV byte is the last
        // of the 20 SHA-1 bytes, taken after rounds 0, 16384, …, 245760.
        if (i % (kRounds / 16) == 0) {
            EVP_MD_CTX_copy_ex(snapshot, sha);
            EVP_DigestFinal_ex(snapshot, digest, &digestLength);
            keys.iv[i / (kRounds / 16)] = digest[19];
        }
    }
    EVP_DigestFinal_ex(sha, digest, &digestLength);
    // The key is the first 16 digest bytes with each 4-byte word reversed, so key[0..3] is
    // digest[3], digest[2], digest[1], digest[0].
    for (int word = 0; word < 4; ++word) {
        for (int byte = 0; byte < 4; ++byte)
            keys.key[word * 4 + byte] = digest[word * 4 + 3 - byte];
    }
    EVP_MD_CTX_free(snapshot);
    EVP_MD_CTX_free(sha);
    Wipe(seed);
    Wipe(digest, sizeof digest);
    return keys;
}

// Keeps the OpenSSL cipher context out of the header, and it lives exactly as long as the
// decryptor.
struct CbcDecryptor::Context {
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(cipher); }
};

CbcDecryptor::CbcDecryptor() : context_(std::make_unique<Context>()) {}
CbcDecryptor::~CbcDecryptor() = default;

bool CbcDecryptor::Start(const uint8_t* key, size_t keyLength, const Block& iv) {
    // Any key length other than 32 selects AES-128, which reads 16 bytes of key.
    const EVP_CIPHER* cipher = keyLength == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    if (EVP_DecryptInit_ex(context_->cipher, cipher, nullptr, key, iv.data()) != 1)
        return false;
    // Padding is turned off so that OpenSSL holds back no final block. Otherwise produced in
    // Decrypt would fall one block short and the call would fail.
    return EVP_CIPHER_CTX_set_padding(context_->cipher, 0) == 1;
}

bool CbcDecryptor::Decrypt(uint8_t* data, size_t length) {
    if (length % 16 != 0)
        return false;
    while (length > 0) {
        // Chunks are capped at 2^30 bytes because EVP_DecryptUpdate takes an int length. The
        // context carries the CBC chain across chunks and across calls.
        const int chunk = static_cast<int>(length > (1u << 30) ? (1u << 30) : length);
        int produced = 0;
        if (EVP_DecryptUpdate(context_->cipher, data, &produced, data, chunk) != 1 || produced != chunk)
            return false;
        data += chunk;
        length -= static_cast<size_t>(chunk);
    }
    return true;
}

void Wipe(void* data, size_t length) {
    OPENSSL_cleanse(data, length);
}

void Wipe(std::string& text) {
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    // Clearing after erasing leaves the string empty, and the empty check skips the erase when
    // there are no characters.
    text.clear();
}

} // namespace rar
