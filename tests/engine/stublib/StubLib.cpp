// A stand-in for the compressor and decompressor libraries, built once under each library's name. It
// records every command block it receives (the raw bytes, and a copy of every text and record the
// block points to, since the engine frees them after the call) and replays a script of callback
// records through the engine's callback, keeping each answered record and callback result. The
// tests steer and read it through the Stub... functions, reached with dlopen on the same file the
// engine loads (one copy of the library in the process, so both see the same state).
#include "StubLib.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct StubState {
    int32_t version = KVZ_LIB_VERSION;
    int32_t privVersion = KVZ_LIB_PRIV_VERSION;
    int32_t result = 1;
    std::vector<KvzCallbackRec> script;
    std::vector<KvzCallbackRec> answers;
    std::vector<int32_t> results;
    int32_t calls = 0;
    int32_t aborts = 0;
    std::vector<uint8_t> block;
    std::vector<std::vector<uint8_t>> specs;
    std::map<std::string, std::string> texts; // absent: the field held no address
    std::string archiveBytes;
    bool writeArchive = false;
};

StubState& State() {
    static StubState state;
    return state;
}

template <typename T> std::vector<uint8_t> BytesOf(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof value);
}

#ifndef STUB_NO_EXEC
void KeepText(const std::string& key, const char* text) {
    if (text != nullptr)
        State().texts[key] = text;
}

// Runs the script; the library's result: the configured one, or the error a stop asks for.
int32_t Replay(void* caller, KvzCallbackProc callback) {
    StubState& s = State();
    for (KvzCallbackRec record : s.script) {
        record.Caller.Ptr = caller;
        const int32_t answer = callback(&record);
        s.answers.push_back(record);
        s.results.push_back(answer);
        if (answer == KVZ_CB_HANDLER_FAILED)
            return KVZ_ERR_HANDLER;
        if (answer != KVZ_CB_CONTINUE)
            return KVZ_ERR_CANCELLED;
    }
    return s.result;
}

void BeginCall() {
    StubState& s = State();
    ++s.calls;
    s.answers.clear();
    s.results.clear();
    s.specs.clear();
    s.texts.clear();
}

void WriteArchive(const char* name) {
    StubState& s = State();
    if (!s.writeArchive || name == nullptr)
        return;
    if (FILE* f = std::fopen(name, "wb")) {
        std::fwrite(s.archiveBytes.data(), 1, s.archiveBytes.size(), f);
        std::fclose(f);
    }
}
#endif

} // namespace

#ifndef STUB_NO_EXEC
extern "C" int32_t ZipDllExec(KvzZipCmd* cmd) {
    StubState& s = State();
    if (cmd == nullptr) {
        ++s.aborts;
        return 0;
    }
    BeginCall();
    s.block = BytesOf(*cmd);
    KeepText("Password", cmd->Password);
    KeepText("StoreSuffixes", cmd->StoreSuffixes);
    KeepText("ArchiveName", cmd->ArchiveName);
    KeepText("TempDir", cmd->TempDir);
    KeepText("ArchiveComment", cmd->ArchiveComment);
    KeepText("RootDir", cmd->RootDir);
    for (int32_t i = 0; i < cmd->FileSpecCount; ++i) {
        s.specs.push_back(BytesOf(cmd->FileSpecs[i]));
        KeepText("Spec" + std::to_string(i) + ".FileSpec", cmd->FileSpecs[i].FileSpec);
        KeepText("Spec" + std::to_string(i) + ".Password", cmd->FileSpecs[i].Password);
    }
    for (int32_t i = 0; i < cmd->ExcludeCount; ++i)
        KeepText("Exclude" + std::to_string(i), cmd->Excludes[i]);
    const int32_t result = Replay(cmd->Caller, cmd->Callback);
    if (result >= 0)
        WriteArchive(cmd->ArchiveName);
    return result;
}

extern "C" int32_t UnzDllExec(KvzUnzCmd* cmd) {
    StubState& s = State();
    if (cmd == nullptr) {
        ++s.aborts;
        return 0;
    }
    BeginCall();
    s.block = BytesOf(*cmd);
    KeepText("Password", cmd->Password);
    KeepText("ArchiveName", cmd->ArchiveName);
    KeepText("BaseDir", cmd->BaseDir);
    for (int32_t i = 0; i < cmd->FileSpecCount; ++i) {
        s.specs.push_back(BytesOf(cmd->FileSpecs[i]));
        KeepText("Spec" + std::to_string(i) + ".FileSpec", cmd->FileSpecs[i].FileSpec);
    }
    return Replay(cmd->Caller, cmd->Callback);
}
#endif

extern "C" int32_t GetZipDllVersion(void) {
    return State().version;
}
extern "C" int32_t GetZipDllPrivVersion(void) {
    return State().privVersion;
}
extern "C" int32_t GetUnzDllVersion(void) {
    return State().version;
}
extern "C" int32_t GetUnzDllPrivVersion(void) {
    return State().privVersion;
}

STUB_API void StubReset(void) {
    State() = StubState();
}

STUB_API void StubSetVersions(int32_t version, int32_t privVersion) {
    State().version = version;
    State().privVersion = privVersion;
}

STUB_API void StubSetResult(int32_t result) {
    State().result = result;
}

STUB_API void StubWriteArchive(const char* bytes, size_t size) {
    State().writeArchive = true;
    State().archiveBytes.assign(bytes, size);
}

STUB_API void StubAddRecord(const KvzCallbackRec* record) {
    State().script.push_back(*record);
}

STUB_API int32_t StubCallCount(void) {
    return State().calls;
}

STUB_API int32_t StubAbortCount(void) {
    return State().aborts;
}

STUB_API int32_t StubAnswerCount(void) {
    return static_cast<int32_t>(State().answers.size());
}

STUB_API int32_t StubAnswer(int32_t index, KvzCallbackRec* out) {
    *out = State().answers.at(static_cast<size_t>(index));
    return State().results.at(static_cast<size_t>(index));
}

STUB_API size_t StubBlock(const uint8_t** bytes) {
    *bytes = State().block.data();
    return State().block.size();
}

STUB_API size_t StubSpec(int32_t index, const uint8_t** bytes) {
    const std::vector<uint8_t>& spec = State().specs.at(static_cast<size_t>(index));
    *bytes = spec.data();
    return spec.size();
}

STUB_API int32_t StubSpecCount(void) {
    return static_cast<int32_t>(State().specs.size());
}

STUB_API const char* StubText(const char* key) {
    const auto found = State().texts.find(key);
    return found == State().texts.end() ? nullptr : found->second.c_str();
}
