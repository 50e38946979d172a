// The plain form of an archive that libarchive decodes: one volume, no encryption. It is made while
// libarchive reads it, entry by entry, from the header walker: a file's parts from all volumes become
// one data area, encrypted headers and data are decrypted, and each header is written again without
// the volume and encryption fields. libarchive thus never sees a volume boundary or a cipher, and a
// missing volume is asked for when the walker reaches it.
#pragma once

#include "RarHeaders.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rar {

// The header of `entry` as a plain single-volume archive has it, with `dataSize` bytes of data.
std::vector<uint8_t> PlainFileHeader(const Entry& entry, uint64_t dataSize);
// Signature and archive header; end-of-archive block.
std::vector<uint8_t> PlainPrologue(Format format, bool solid);
std::vector<uint8_t> PlainEpilogue(Format format);
// How many bytes of an entry's data the plain form holds: the unpacked size for a stored encrypted
// file (whose encrypted data is padded to whole blocks), else all packed bytes.
uint64_t PlainDataSize(const Entry& entry);

// The keys that decrypt an entry's data, or a problem (no password; wrong password by the RAR 5 check
// value).
struct EntryKeys {
    std::vector<uint8_t> key;
    Block iv{};
    Key256 hashKey{};
};
Problem KeysForEntry(HeaderWalker& walker, const Entry& entry, bool passwordGiven, EntryKeys& keys);

class PlainArchive {
public:
    PlainArchive(HeaderWalker& walker, const std::string& password) : walker_(walker), password_(password) {}

    // libarchive's read callback: the next piece, 0 at the end, -1 on failure (see LastProblem).
    ssize_t Read(const void** buffer);
    // libarchive's skip callback: how many of `request` bytes were passed over.
    int64_t Skip(int64_t request);

    // The next entry for the caller, read by the header walker now or already when libarchive asked
    // for a header beyond the caller's entries. Entries are numbered from 0 in archive order.
    Problem Take(const Entry*& entry, bool& end);
    // The number of the last entry taken by the caller (-1 before the first).
    int64_t TakenIndex() const { return taken_; }
    const Problem& LastProblem() const { return problem_; }
    // For a new reader after a failed one: the signature and archive header come again, then the
    // entries after `lastRead`, the number of the entry the failed reader was at.
    void Restart(int64_t lastRead);

private:
    enum class State { Prologue, NextEntry, Header, Data, Epilogue, Finished };
    ssize_t Fail(Problem problem);
    bool StartData(const Entry& entry);
    Problem Pull();
    ssize_t ReadData(const void** buffer);
    bool FillRaw(uint8_t* out, size_t length);
    bool ReadRawAt(const Entry& entry, uint64_t offset, uint8_t* out, size_t length);
    uint64_t ExactCompressedSize(const Entry& entry, const EntryKeys& keys);

    HeaderWalker& walker_;
    const std::string& password_;
    State state_ = State::Prologue;
    std::vector<uint8_t> pending_;
    size_t pendingPosition_ = 0;
    std::deque<Entry> entries_; // the entry given last (if any) and those added after it
    int64_t firstIndex_ = 0;    // the number of entries_.front()
    int64_t given_ = -1;
    int64_t taken_ = -1;
    bool walkerDone_ = false;
    Problem problem_;
    Problem deferred_; // met while libarchive read ahead; given to the caller's next Take

    // The data of the current entry: where it is read, how much of it the plain form holds, and the
    // decryption when it is encrypted.
    struct DataState {
        const Entry* entry = nullptr;
        size_t part = 0;
        uint64_t offsetInPart = 0;
        uint64_t rawRemaining = 0;  // bytes of the stored data not yet read
        uint64_t emitRemaining = 0; // bytes still to give
        bool encrypted = false;
        bool keysReady = false;
        EntryKeys keys;
        std::unique_ptr<CbcDecryptor> cipher;
    } data_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(256 * 1024);
};

} // namespace rar
