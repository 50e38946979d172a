// The decompressor library's entry points: the command block of kvZipLibApi.h is turned into run
// options, callbacks into records, and every failure into a result code. Nothing escapes a call.
#include "kvZipLibApi.h"

#include "UnzSession.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// One call runs at a time; a second one is refused as busy. The abort flag is AbortRunning's request.
std::atomic<bool> g_running{false};
std::atomic<bool> g_abortRequested{false};

// Makes the engine's callback from a request and reads its answer back.
class RecordPort : public unz::CallbackPort {
public:
    explicit RecordPort(const KvzUnzCmd& cmd) : cmd_(cmd) {}

    unz::CallbackAnswer Call(const unz::CallbackRequest& request) override {
        KvzCallbackRec record;
        std::memset(&record, 0, sizeof record);
        record.Caller.Ptr = cmd_.Caller;
        record.IsZip = 0;
        record.ActionWord = static_cast<uint32_t>(request.action) & KVZ_ACTION_MASK;
        record.Arg1 = request.a1;
        record.Arg2 = request.a2;
        record.Arg2High = request.a2High;
        const bool countsBytes = request.action >= KVZ_ACT_ITEM_START && request.action <= KVZ_ACT_END_BATCH;
        const size_t inlineLimit = countsBytes || request.note ? KVZ_TEXT_WITH_AUX_MAX : KVZ_TEXT_MAX;
        // Zero lead bytes send the reader to the address instead: used for long names, and for an
        // empty one so that the address is never null.
        if (!request.text.empty() && request.text.size() <= inlineLimit)
            std::memcpy(record.Area.Text, request.text.data(), request.text.size());
        else
            record.Area.NameRef.Address.Text = request.text.c_str();
        if (countsBytes)
            record.Area.Tail.Aux.Value32 = request.bytesWritten;
        KvzNoteArgs noteArgs{};
        if (request.note) {
            record.ActionWord |= KVZ_ACTION_NOTE_ARGS;
            noteArgs = request.note->WireArgs();
            record.Area.Tail.Aux.Ptr = &noteArgs;
        }

        unz::CallbackAnswer answer;
        answer.result = cmd_.Callback(&record);
        answer.actionWord = record.ActionWord;
        answer.a1 = record.Arg1;
        answer.a2 = record.Arg2;
        answer.text.assign(record.Area.Text, strnlen(record.Area.Text, sizeof record.Area.Text));
        return answer;
    }

private:
    const KvzUnzCmd& cmd_;
};

bool Flag(int32_t value) {
    return value != 0;
}

// Whether the block can be used at all: an archive, a callback and a readable spec array.
bool IsUsable(const KvzUnzCmd& cmd) {
    return cmd.ArchiveName && cmd.Callback && cmd.FileSpecCount >= 0 &&
           (cmd.FileSpecCount == 0 || cmd.FileSpecs);
}

unz::RunOptions OptionsFrom(const KvzUnzCmd& cmd) {
    unz::RunOptions options;
    options.archive = cmd.ArchiveName;
    options.test = Flag(cmd.Test);
    if (cmd.BaseDir && !options.test)
        options.destination = cmd.BaseDir;
    if (cmd.Password)
        options.password = cmd.Password;
    options.update = Flag(cmd.Update);
    options.freshen = Flag(cmd.Freshen) && !options.update;
    options.folderNames = Flag(cmd.DirNames);
    options.overwrite = Flag(cmd.Overwrite);
    options.verbose = Flag(cmd.Verbose) || Flag(cmd.Trace);
    options.passwordRequests = cmd.PasswordReqCount;
    options.oemCodePage = cmd.OemCodePage > 0 ? static_cast<uint32_t>(cmd.OemCodePage) : 0;
    for (int32_t i = 0; i < cmd.FileSpecCount; ++i)
        if (const char* spec = cmd.FileSpecs[i].FileSpec; spec && *spec)
            options.patterns.emplace_back(spec);
    return options;
}

int32_t Execute(const KvzUnzCmd& cmd) {
    try {
        if (!IsUsable(cmd))
            return KVZ_ERR_BAD_STRUCTURE;
        RecordPort port(cmd);
        const long result = unz::RunExtract(OptionsFrom(cmd), port, g_abortRequested);
        return static_cast<int32_t>(result);
    } catch (const std::bad_alloc&) {
        return KVZ_ERR_NO_MEMORY;
    } catch (...) {
        return KVZ_ERR_OTHER;
    }
}

} // namespace

extern "C" {

KVZ_EXPORT int32_t GetUnzDllVersion(void) {
    return KVZ_LIB_VERSION;
}

KVZ_EXPORT int32_t GetUnzDllPrivVersion(void) {
    return KVZ_LIB_PRIV_VERSION;
}

KVZ_EXPORT int32_t UnzDllExec(KvzUnzCmd* cmd) {
    if (!cmd) {
        if (g_running.load())
            g_abortRequested = true;
        return 0;
    }
    bool expected = false;
    if (!g_running.compare_exchange_strong(expected, true))
        return KVZ_ERR_BUSY;
    g_abortRequested = false;
    const int32_t result = Execute(*cmd);
    g_running = false;
    return result;
}

} // extern "C"
