// Decryption of WinZip AES entries (AE-1 and AE-2): keys from PBKDF2-HMAC-SHA1 with 1000 iterations,
// AES in counter mode with a little-endian block counter starting at 1, and an HMAC-SHA1 over the
// encrypted data whose first 10 bytes close the entry. Uses OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ziplib {

class WinZipAesDecryptor {
public:
    static constexpr size_t kVerifierLength = 2;
    static constexpr size_t kAuthCodeLength = 10;

    // Salt length for a key strength of 1, 2 or 3 (AES-128, -192, -256); 0 for any other value.
    static size_t SaltLength(uint8_t strength);

    WinZipAesDecryptor();
    ~WinZipAesDecryptor();
    WinZipAesDecryptor(const WinZipAesDecryptor&) = delete;
    WinZipAesDecryptor& operator=(const WinZipAesDecryptor&) = delete;

    // Derives the keys from the password and the salt that opens the entry's data. False when the
    // strength is invalid, the crypto library fails, or the password verifier differs (wrong password).
    bool Init(std::string_view password, uint8_t strength, const uint8_t* salt, const uint8_t* verifier);

    // Authenticates and decrypts the next piece of the encrypted data in place.
    void Decrypt(uint8_t* data, size_t length);

    // Whether the stored authentication code matches everything passed through Decrypt.
    bool CheckAuthCode(const uint8_t* storedCode);

private:
    void RefillKeystream();

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ziplib
