// Traditional PKWARE encryption ("ZipCrypto"): three 32-bit keys initialised from the password and
// updated with every plain byte, a 12-byte header in front of the data whose last byte checks the
// password. Weak by today's standards; kept because every ZIP tool reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ziplib {

class PkCrypt {
public:
    static constexpr size_t kHeaderLength = 12;
    using Header = std::array<uint8_t, kHeaderLength>;

    explicit PkCrypt(std::string_view password);

    void Encrypt(uint8_t* data, size_t length);
    void Decrypt(uint8_t* data, size_t length);

    // Makes and encrypts the header of an entry: 11 random bytes and `checkByte` (the high byte of
    // the entry's CRC, or of its DOS time when a data descriptor follows the data). Must be the first
    // bytes passed through these keys.
    Header MakeHeader(uint8_t checkByte);

    // Decrypts a header read from an archive; returns its check byte (its last plain byte).
    uint8_t ReadHeader(Header header);

private:
    uint8_t KeyStreamByte() const;
    void UpdateKeys(uint8_t plain);

    uint32_t key0_ = 0x12345678;
    uint32_t key1_ = 0x23456789;
    uint32_t key2_ = 0x34567890;
};

} // namespace ziplib
