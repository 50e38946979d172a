/*
 * Implements the traditional PKWARE stream cipher: three keys start from fixed constants and
 * absorb the password byte by byte. Each data byte is then XORed with a byte derived from key2,
 * and the plain byte advances all three keys. Encrypt, Decrypt and the header calls share that one
 * key state, so they must see the header first and then the data, in order.
 */
#include "PkCrypt.h"

#include <sys/random.h>

#include <random>

namespace ziplib {
namespace {

// The keys are advanced with single bytes of the CRC-32 polynomial, one table lookup each.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t CrcByte(uint32_t crc, uint8_t byte) {
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The header's random bytes come from the kernel; the weak fallback only runs if getrandom fails.
void FillRandom(uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = getrandom(data + done, length - done, 0);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // getrandom returned an error or zero bytes; the rest comes from random_device.
    if (done < length) {
        std::random_device device;
        for (; done < length; ++done)
            data[done] = static_cast<uint8_t>(device());
    }
}

} // namespace

PkCrypt::PkCrypt(std::string_view password) {
    for (char c : password)
        UpdateKeys(static_cast<uint8_t>(c));
}

uint8_t PkCrypt::KeyStreamByte() const {
    // Only the low 16 bits of key2 count; the product is taken in 32 bits, and its bits 8 to 15
    // give the byte.
    uint32_t temp = (key2_ | 2) & 0xFFFF;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void PkCrypt::UpdateKeys(uint8_t plain) {
    key0_ = CrcByte(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = CrcByte(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void PkCrypt::Encrypt(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t plain = data[i];
        data[i] = plain ^ KeyStreamByte();
        // The key update uses the plain byte, so both directions advance the keys identically.
        UpdateKeys(plain);
    }
}

void PkCrypt::Decrypt(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t plain = data[i] ^ KeyStreamByte();
        data[i] = plain;
        UpdateKeys(plain);
    }
}

PkCrypt::Header PkCrypt::MakeHeader(uint8_t checkByte) {
    Header header;
    FillRandom(header.data(), kHeaderLength - 1);
    header[kHeaderLength - 1] = checkByte;
    Encrypt(header.data(), kHeaderLength);
    return header;
}

uint8_t PkCrypt::ReadHeader(Header header) {
    Decrypt(header.data(), kHeaderLength);
    return header[kHeaderLength - 1];
}

} // namespace ziplib
