// WinZip AES encryption and decryption on top of libcrypto.
#include "WinZipAes.h"

#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace ziplib {
namespace {

constexpr int kIterations = 1000;
constexpr size_t kBlock = 16;
// The keystream is made 256 blocks (4096 bytes) at a time, so one ECB call covers many counter
// blocks.
constexpr size_t kKeystreamBlocks = 256;
// Largest salt, for strength 3; it sizes the encryptor's salt-plus-verifier buffer.
constexpr size_t kMaxSaltLength = 16;

} // namespace

struct WinZipAesCipher::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* macAlgorithm = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    uint64_t counter = 0; // last block number used; the first block is number 1
    uint8_t keystream[kBlock * kKeystreamBlocks];
    // Starts as fully used, so the first XorKeystream call refills before reading.
    size_t keystreamUsed = sizeof keystream;

    ~State() {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macAlgorithm);
        OPENSSL_cleanse(keystream, sizeof keystream);
    }
};

size_t WinZipAesCipher::SaltLength(uint8_t strength) {
    switch (strength) {
    case 1:
        return 8;
    case 2:
        return 12;
    case 3:
        return 16;
    default:
        return 0;
    }
}

WinZipAesCipher::WinZipAesCipher() = default;
WinZipAesCipher::~WinZipAesCipher() = default;

bool WinZipAesCipher::DeriveKeys(std::string_view password, uint8_t strength, const uint8_t* salt,
                                 uint8_t* verifier) {
    // Drops any earlier keys first, so a failure below leaves the cipher not Ready.
    state_.reset();
    const size_t saltLength = SaltLength(strength);
    if (saltLength == 0)
        return false;
    // Example: strength 3 gives a 16-byte salt, two 32-byte keys, and 32+32+2 = 66 derived bytes.
    const size_t keyLength = saltLength * 2; // 16, 24 or 32 bytes
    uint8_t derived[32 + 32 + kVerifierLength];
    const size_t derivedLength = keyLength * 2 + kVerifierLength;
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                               static_cast<int>(saltLength), kIterations, static_cast<int>(derivedLength),
                               derived) != 1)
        return false;
    // Wipes the derived bytes on every return path, the failures below included.
    struct Cleanse {
        uint8_t* p;
        size_t n;
        ~Cleanse() { OPENSSL_cleanse(p, n); }
    } cleanse{derived, sizeof derived};
    // The derived bytes are laid out as encryption key, HMAC key, verifier.
    std::memcpy(verifier, derived + keyLength * 2, kVerifierLength);

    auto state = std::make_unique<State>();
    // ECB encrypts counter blocks built in RefillKeystream, giving counter mode with the
    // little-endian counter layout.
    const EVP_CIPHER* ecb = keyLength == 16   ? EVP_aes_128_ecb()
                            : keyLength == 24 ? EVP_aes_192_ecb()
                                              : EVP_aes_256_ecb();
    state->cipher = EVP_CIPHER_CTX_new();
    if (!state->cipher || EVP_EncryptInit_ex(state->cipher, ecb, nullptr, derived, nullptr) != 1)
        return false;
    // Padding is off: input is always whole 16-byte blocks and no final call is made.
    EVP_CIPHER_CTX_set_padding(state->cipher, 0);
    state->macAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    state->mac = state->macAlgorithm ? EVP_MAC_CTX_new(state->macAlgorithm) : nullptr;
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // HMAC-SHA1 is keyed with the second keyLength bytes of the derived output.
    if (!state->mac || EVP_MAC_init(state->mac, derived + keyLength, keyLength, params) != 1)
        return false;
    // state_ is set only when every step succeeded; the early returns free the partial state.
    state_ = std::move(state);
    return true;
}

void WinZipAesCipher::RefillKeystream() {
    uint8_t counters[sizeof state_->keystream];
    for (size_t block = 0; block < kKeystreamBlocks; ++block) {
        // The first refill uses counters 1 to 256, the next 257 to 512.
        uint64_t value = ++state_->counter;
        uint8_t* c = counters + block * kBlock;
        std::memset(c, 0, kBlock);
        // The counter goes little-endian into bytes 0 to 7, and bytes 8 to 15 stay zero. Example:
        // counter 258 gives the bytes 02 01 followed by zeros.
        for (size_t i = 0; i < 8; ++i, value >>= 8)
            c[i] = static_cast<uint8_t>(value);
    }
    int produced = 0;
    EVP_EncryptUpdate(state_->cipher, state_->keystream, &produced, counters, sizeof counters);
    state_->keystreamUsed = 0;
}

void WinZipAesCipher::XorKeystream(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Refills only when a byte is needed, so an unused remainder of the buffer carries over
        // between calls.
        if (state_->keystreamUsed == sizeof state_->keystream)
            RefillKeystream();
        data[i] ^= state_->keystream[state_->keystreamUsed++];
    }
}

void WinZipAesCipher::Authenticate(const uint8_t* data, size_t length) {
    EVP_MAC_update(state_->mac, data, length);
}

bool WinZipAesCipher::FinishAuthCode(uint8_t* code) {
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t fullLength = 0;
    // Fails when no keys were derived; of the 20-byte SHA-1 result, the first 10 bytes are kept.
    if (!state_ || EVP_MAC_final(state_->mac, full, &fullLength, sizeof full) != 1 ||
        fullLength < kAuthCodeLength)
        return false;
    std::memcpy(code, full, kAuthCodeLength);
    return true;
}

bool WinZipAesDecryptor::Init(std::string_view password, uint8_t strength, const uint8_t* salt,
                              const uint8_t* verifier) {
    uint8_t derivedVerifier[kVerifierLength];
    // On a verifier mismatch the keys stay derived and Ready() is true, although Init returns
    // false.
    return DeriveKeys(password, strength, salt, derivedVerifier) &&
           std::memcmp(derivedVerifier, verifier, kVerifierLength) == 0;
}

void WinZipAesDecryptor::Decrypt(uint8_t* data, size_t length) {
    if (!Ready())
        return;
    // The HMAC covers the encrypted bytes, so it must see them before they are decrypted in place.
    Authenticate(data, length);
    XorKeystream(data, length);
}

bool WinZipAesDecryptor::CheckAuthCode(const uint8_t* storedCode) {
    uint8_t code[kAuthCodeLength];
    return Ready() && FinishAuthCode(code) && CRYPTO_memcmp(code, storedCode, kAuthCodeLength) == 0;
}

bool WinZipAesEncryptor::Init(std::string_view password, uint8_t strength, std::string& header) {
    const size_t saltLength = SaltLength(strength);
    // Salt and verifier share one buffer: DeriveKeys writes the verifier right after the salt, so
    // the header is copied in one piece.
    uint8_t salt[kMaxSaltLength + kVerifierLength];
    if (saltLength == 0 || RAND_bytes(salt, static_cast<int>(saltLength)) != 1 ||
        !DeriveKeys(password, strength, salt, salt + saltLength))
        return false;
    header.assign(reinterpret_cast<const char*>(salt), saltLength + kVerifierLength);
    return true;
}

void WinZipAesEncryptor::Encrypt(uint8_t* data, size_t length) {
    if (!Ready())
        return;
    XorKeystream(data, length);
    // Authenticates after encrypting, so the HMAC covers the ciphertext as the decryptor expects.
    Authenticate(data, length);
}

std::string WinZipAesEncryptor::AuthCode() {
    uint8_t code[kAuthCodeLength];
    if (!Ready() || !FinishAuthCode(code))
        return std::string();
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

} // namespace ziplib
