// Decoding one entry: reading its data from the archive, decrypting it (traditional PKWARE or WinZip
// AES), inflating it and checking its CRC and size. Output goes to a sink piece by piece; nothing is
// ever allocated from a declared size beyond the whole-buffer limit, and output past the declared size
// is an error. Safe to run on several threads at once, one entry per call.
#pragma once

#include "UnzArchive.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace unz {

class Sink {
public:
    virtual ~Sink() = default;
    // False when the data cannot be stored; errno tells why.
    virtual bool Write(const uint8_t* data, size_t length) = 0;
};

enum class DecodeStatus {
    Ok,
    CrcMismatch, // decoded completely, CRC differs
    Damaged,     // data cannot be decoded, or its size differs from the declared one
    BadPassword, // the password does not open the entry
    Unsupported, // compression method or encryption not handled
    WriteFailed, // the sink refused the data
    Cancelled,
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    uint32_t crc = 0;  // CRC of the decoded data
    uint64_t size = 0; // bytes decoded
    std::string detail;
    int error = 0; // errno of a write failure
};

// Whether the entry's method (and encryption) can be decoded at all.
bool IsSupportedMethod(const ZipEntry& entry);

// For an encrypted entry: whether the password passes the check stored in front of the data (one byte
// for the traditional encryption, so a pass is not proof; two for WinZip AES).
bool PasswordPassesCheck(const ZipArchive& archive, const ZipEntry& entry, const std::string& password);

struct DecodeLimits {
    // Entries whose packed and unpacked sizes are at most this are inflated in one piece with libdeflate;
    // larger ones are streamed through ISA-L.
    size_t wholeBufferLimit = 8u << 20;
};

DecodeResult DecodeEntry(const ZipArchive& archive, const ZipEntry& entry, const std::string& password,
                         Sink& sink, std::atomic<uint64_t>& progress, const std::atomic<bool>& cancel,
                         const DecodeLimits& limits);

} // namespace unz
