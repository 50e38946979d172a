// Decryption of RAR archives with OpenSSL. RAR 5 derives an AES-256 key with PBKDF2-HMAC-SHA256 and
// offers a password check value and keyed ("tweaked") checksums; RAR 3/4 derives an AES-128 key and
// its IV from 2^18 SHA-1 rounds over the UTF-16LE password and an 8-byte salt. Both encrypt in CBC mode
// without padding: data and headers are whole 16-byte blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rar {

using Key256 = std::array<uint8_t, 32>;
using Block = std::array<uint8_t, 16>;

// What a RAR 5 password gives for one salt and round count.
struct Rar5Keys {
    Key256 key{};
    Key256 hashKey{};               // keys the checksums of files whose checksums are tweaked
    std::array<uint8_t, 8> check{}; // compared with the stored password check value
};

// PBKDF2-HMAC-SHA256 over the UTF-8 password with 2^log2Rounds rounds, continued for the hash key
// (16 more rounds) and the check value (16 more, folded to 8 bytes).
Rar5Keys DeriveRar5Keys(const std::string& password, const uint8_t salt[16], unsigned log2Rounds);

// Whether a stored RAR 5 check record (8 bytes of check value and 4 of SHA-256 over them) is intact,
// so that comparing the check value says something about the password.
bool Rar5CheckRecordIntact(const uint8_t record[12]);

// The stored form of a CRC-32 of a file with tweaked checksums.
uint32_t Rar5TweakedCrc(const Key256& hashKey, uint32_t crc);

struct Rar3Keys {
    Block key{};
    Block iv{};
};

// The RAR 3/4 key and IV for a UTF-8 password and an 8-byte salt.
Rar3Keys DeriveRar3Keys(const std::string& password, const uint8_t salt[8]);

// AES-CBC decryption of whole blocks, continued across calls.
class CbcDecryptor {
public:
    CbcDecryptor();
    ~CbcDecryptor();
    CbcDecryptor(const CbcDecryptor&) = delete;
    CbcDecryptor& operator=(const CbcDecryptor&) = delete;

    // AES-256 with a 32-byte key, or AES-128 with a 16-byte key.
    bool Start(const uint8_t* key, size_t keyLength, const Block& iv);
    // Decrypts `length` bytes (a multiple of 16) in place.
    bool Decrypt(uint8_t* data, size_t length);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Overwrites a secret before its memory is released.
void Wipe(void* data, size_t length);
void Wipe(std::string& text);

} // namespace rar
