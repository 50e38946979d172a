// WinZip AES encryption (AE-1 and AE-2): keys from PBKDF2-HMAC-SHA1 with 1000 iterations, AES in
// counter mode with a little-endian block counter starting at 1, and an HMAC-SHA1 over the encrypted
// data whose first 10 bytes close the entry. The entry's data is: salt, 2-byte password verifier,
// encrypted data, authentication code. Uses OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ziplib {

// Keys and running state shared by both directions: key derivation, keystream and authentication.
class WinZipAesCipher {
public:
    static constexpr size_t kVerifierLength = 2;
    static constexpr size_t kAuthCodeLength = 10;
    static constexpr uint8_t kStrength256 = 3;

    // Salt length for a key strength of 1, 2 or 3 (AES-128, -192, -256); 0 for any other value.
    static size_t SaltLength(uint8_t strength);

    WinZipAesCipher(const WinZipAesCipher&) = delete;
    WinZipAesCipher& operator=(const WinZipAesCipher&) = delete;

protected:
    WinZipAesCipher();
    ~WinZipAesCipher();

    // Derives the keys from the password and the salt and puts the password verifier they give into
    // `verifier`. False when the strength is invalid or the crypto library fails.
    bool DeriveKeys(std::string_view password, uint8_t strength, const uint8_t* salt, uint8_t* verifier);
    void XorKeystream(uint8_t* data, size_t length);
    void Authenticate(const uint8_t* data, size_t length);
    // The first kAuthCodeLength bytes of the HMAC over everything authenticated; false on failure.
    bool FinishAuthCode(uint8_t* code);
    bool Ready() const { return state_ != nullptr; }

private:
    void RefillKeystream();

    struct State;
    std::unique_ptr<State> state_;
};

class WinZipAesDecryptor : public WinZipAesCipher {
public:
    // Derives the keys from the password and the salt that opens the entry's data. False when the
    // strength is invalid, the crypto library fails, or the password verifier differs (wrong password).
    bool Init(std::string_view password, uint8_t strength, const uint8_t* salt, const uint8_t* verifier);

    // Authenticates and decrypts the next piece of the encrypted data in place.
    void Decrypt(uint8_t* data, size_t length);

    // Whether the stored authentication code matches everything passed through Decrypt.
    bool CheckAuthCode(const uint8_t* storedCode);
};

class WinZipAesEncryptor : public WinZipAesCipher {
public:
    // Draws a fresh random salt and derives the keys from it and the password. `header` receives what
    // goes in front of the encrypted data: the salt and the password verifier. False when the strength
    // is invalid or the crypto library (or its random source) fails.
    bool Init(std::string_view password, uint8_t strength, std::string& header);

    // Encrypts the next piece of the data in place and authenticates it.
    void Encrypt(uint8_t* data, size_t length);

    // The authentication code that goes after the encrypted data; empty when the crypto library fails.
    std::string AuthCode();
};

} // namespace ziplib
