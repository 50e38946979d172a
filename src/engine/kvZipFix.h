// TkvZipFix: rebuilds a damaged ZIP archive. It scans the raw bytes for local file headers, keeps
// every entry whose header, name and data hang together, copies those entries byte for byte into a
// new archive and writes a fresh central directory and end record behind them. It never decompresses
// and never checks a CRC: it repairs the container, not the data. A lost or damaged central
// directory, garbage between entries, a truncated tail and a self-extractor stub in front are all
// handled by the same scan.
//
// The caller gives the whole damaged file as one memory block (TReadOnlyMapping maps a file) and an
// empty output stream; OnFileFound reports every candidate header the scan examines.
#pragma once

#include "kvZipStructs.h"
#include "kvZipTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Raised for every candidate local header, in input order: FileInfoIsOK tells whether it was kept.
// Filename is empty for a rejected candidate whose name length was out of range or whose name held a
// control byte.
using TOnFileFoundEvent =
    std::function<void(TObject* Sender, const std::string& Filename, bool FileInfoIsOK)>;

// The damaged archive: a memory block that Fix only reads.
struct TFixInput {
    const uint8_t* Memory = nullptr;
    uint64_t Size = 0;
};

// Where Fix writes; every offset in the new directory is Position() at the moment of writing.
class TFixOutputStream {
public:
    virtual ~TFixOutputStream() = default;
    // Writes all bytes or throws.
    virtual void Write(const void* data, size_t length) = 0;
    virtual uint64_t Position() const = 0;
};

// Output into memory.
class TFixMemoryStream : public TFixOutputStream {
public:
    void Write(const void* data, size_t length) override;
    uint64_t Position() const override { return FData.size(); }
    const std::string& Data() const { return FData; }

private:
    std::string FData;
};

// Output into an open file descriptor, buffered; a failed write throws std::system_error.
class TFixFileStream : public TFixOutputStream {
public:
    explicit TFixFileStream(int fd) : FFd(fd) {}
    ~TFixFileStream() override;
    void Write(const void* data, size_t length) override;
    uint64_t Position() const override { return FWritten + FBuffer.size(); }
    // Writes what is buffered; throws on failure.
    void Flush();

private:
    int FFd;
    uint64_t FWritten = 0;
    std::string FBuffer;
};

// A whole file mapped read-only, as the input of Fix.
class TReadOnlyMapping {
public:
    // Throws std::system_error when the file cannot be opened or mapped.
    explicit TReadOnlyMapping(const std::string& path);
    ~TReadOnlyMapping();
    TReadOnlyMapping(const TReadOnlyMapping&) = delete;
    TReadOnlyMapping& operator=(const TReadOnlyMapping&) = delete;
    TFixInput Input() const { return {static_cast<const uint8_t*>(FData), FSize}; }

private:
    void* FData = nullptr;
    uint64_t FSize = 0;
};

// One found entry: its central header as it will be written (sizes from the local header, its ZIP64
// field or the data descriptor), and where its bytes lie in the input.
struct TFileInfo {
    ziplib::CentralHeader Header;
    std::string Name;
    uint64_t From = 0;   // the local header
    uint64_t Length = 0; // header, data and descriptor
};

class TkvZipFix : public TObject {
public:
    TOnFileFoundEvent OnFileFound;

    // Rebuilds `Input` into `Output` (empty, at position 0). Throws std::runtime_error("No input or no
    // output stream has been defined") when either is missing; a write error of the output propagates.
    // An input without a single acceptable entry leaves the output empty.
    void Fix(const TFixInput* Input, TFixOutputStream* Output);

private:
    using SkipTable = int32_t[256];

    void FillSkipTables();
    // First position q at or after p - 3 where `signature` starts, q + room <= input size and q + 3 is
    // before `limit`; -1 if none.
    int64_t Search(int64_t p, uint32_t signature, const SkipTable& skip, int64_t room, int64_t limit) const;
    // The data descriptor a header whose data starts at `d` ends with: Search from d, answered once
    // for every stretch of the input (see FDescriptorAnswers).
    int64_t FindDescriptor(int64_t d);
    // The descriptor without signature that ends the data starting at `d`, or -1 (see
    // FUnsignedDescriptors).
    int64_t FindUnsignedDescriptor(int64_t d);
    void Scan(std::vector<std::unique_ptr<TFileInfo>>& entries);
    // Checks the candidate at `h`; returns where the entry ends, or -1 to reject it.
    int64_t Examine(int64_t h, TFileInfo& info);
    void Write(std::vector<std::unique_ptr<TFileInfo>>& entries);

    const uint8_t* FInput = nullptr;
    int64_t FInputSize = 0;
    TFixOutputStream* FOutput = nullptr;
    int32_t FLocalSkip[256] = {};
    int32_t FDescriptorSkip[256] = {};
    // Descriptor searches of this Fix: start -> the descriptor found (-1 when none).
    std::map<int64_t, int64_t> FDescriptorAnswers;
    // Descriptors written without their signature (CRC, compressed and uncompressed size) end where the
    // next record or the input ends, and their compressed size leads back to the start of their data:
    // data start -> the first such descriptor. Gathered by one pass when the first entry needs it.
    std::optional<std::map<int64_t, int64_t>> FUnsignedDescriptors;
};
