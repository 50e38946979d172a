// Test support for the decompressor library: loading it, a command block with owned texts, a
// callback that records every record and answers from a script, and a small archive builder that
// writes stored, deflated and traditionally encrypted entries with any field overridden.
#pragma once

#include "kvZipLibApi.h"
#include "kvZipLibNotes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace unztest {

// The library loaded with dlopen from the build's bin folder, with its three entry points.
struct UnzLibrary {
    UnzLibrary();
    ~UnzLibrary();
    void* handle = nullptr;
    KvzUnzExecProc exec = nullptr;
    KvzVersionProc version = nullptr;
    KvzVersionProc privVersion = nullptr;
};
UnzLibrary& Library();

struct Callback {
    uint32_t action = 0;
    int32_t a1 = 0;
    int32_t a2 = 0;
    std::string text;
    uint32_t aux = 0; // offset 532 for actions 1 to 3
    // Action 4 with KVZ_ACTION_NOTE_ARGS: the message's wording and its arguments.
    uint32_t wording = 0;
    std::vector<std::string> wordingArgs;
};

// Answers one record: may change A1, A2, the action word and the text; returns the callback result.
using Answerer = std::function<int32_t(KvzCallbackRec& record, const Callback& seen)>;

// One run of UnzDllExec with its switches, texts and the callbacks it made.
class UnzRun {
public:
    std::string archive;
    std::string baseDir;
    std::string password;
    std::vector<std::string> specs;
    bool test = false, update = false, freshen = false, dirNames = true, overwrite = false, verbose = false;
    int passwordReqCount = 0;
    int32_t oemCodePage = 0;
    Answerer answer; // unset: every record is left as filled and the result is 0

    int32_t Execute();

    std::vector<Callback> calls;
    std::vector<Callback> Of(uint32_t action) const;
    // Names of skipped entries with the reason (A2 - 1).
    std::vector<std::pair<std::string, int>> Skipped() const;

private:
    static int32_t Trampoline(KvzCallbackRec* record);
};

// Entry fields of the builder; sizes and CRC are computed unless overridden.
struct Entry {
    std::string name;
    std::string data;
    uint16_t method = 8; // 0 stored, 8 deflated
    uint16_t flags = 0;
    uint8_t hostSystem = 3;
    uint8_t versionMadeBy = 30;
    uint32_t externalAttributes = 0100644u << 16;
    uint32_t dosDateTime = (uint32_t(40) << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5);
    std::string centralExtra;
    std::string password;                 // non-empty: traditional encryption
    std::optional<uint32_t> crc;          // stored CRC instead of the real one
    std::optional<uint32_t> unpackedSize; // stored size instead of the real one
    std::optional<std::string> rawPacked; // packed bytes instead of compressing `data`
};

std::string Deflate(const std::string& data);
uint32_t Crc(const std::string& data);

class ZipWriter {
public:
    ZipWriter& Add(Entry entry);
    ZipWriter& Add(const std::string& name, const std::string& data, uint16_t method = 8);
    // Makes entry `index` point at the local header of entry `target` (an overlap).
    ZipWriter& PointAt(size_t index, size_t target);
    std::string Build() const;

private:
    std::vector<Entry> entries_;
    std::vector<std::pair<size_t, size_t>> redirects_;
};

std::filesystem::path WriteArchive(const std::filesystem::path& folder, const std::string& bytes,
                                   const std::string& name = "test.zip");

// Every path below `root`, relative, sorted; folders end with "/".
std::vector<std::string> ListTree(const std::filesystem::path& root);

} // namespace unztest
