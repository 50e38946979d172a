// Entry points of the compressor library. A call runs one add operation described by a command block
// (kvZipLibApi.h); the library makes its callbacks on the calling thread only and never lets an
// exception out: every failure becomes a message callback and a negative result.
#include "ArchiveWriter.h"
#include "ZipCallbacks.h"
#include "ZipJob.h"
#include "ZipSettings.h"
#include "kvZipLibApi.h"

#include <atomic>
#include <new>

namespace {

std::atomic<bool> g_running{false};
std::atomic<bool> g_abortRequested{false};

// Reports a failure; a callback that refuses the message changes nothing more.
template <typename Message>
void ReportFailure(zipdll::ZipCallbacks& callbacks, int32_t code, const Message& message) {
    try {
        callbacks.Message(code, message);
    } catch (...) {
    }
}

int32_t StopResult(const zipdll::StopRequested& stop) {
    return stop.callbackResult == KVZ_CB_HANDLER_FAILED ? KVZ_ERR_HANDLER : KVZ_ERR_CANCELLED;
}

int32_t RunOperation(KvzZipCmd& cmd) {
    zipdll::ZipCallbacks callbacks(cmd.Callback, cmd.Caller, g_abortRequested);
    try {
        std::optional<zipdll::ZipSettings> settings = zipdll::ReadSettings(cmd);
        if (!settings)
            return KVZ_ERR_BAD_STRUCTURE;
        zipdll::ZipJob job(*settings, callbacks, g_abortRequested);
        return job.Run();
    } catch (const zipdll::StopRequested& stop) {
        return StopResult(stop);
    } catch (const zipdll::JobFailure& failure) {
        ReportFailure(callbacks, failure.code, failure.note);
        return KVZ_ERR_ABORT;
    } catch (const zipdll::WriteFailure& failure) {
        ReportFailure(callbacks, zipdll::kErrWrite, failure.note);
        return KVZ_ERR_ABORT;
    } catch (const std::bad_alloc&) {
        ReportFailure(callbacks, zipdll::kErrMemory, ziplib::Note(KVZ_NOTE_OUT_OF_MEMORY));
        return KVZ_ERR_NO_MEMORY;
    } catch (...) {
        ReportFailure(callbacks, zipdll::kErrWrite, ziplib::Note(KVZ_NOTE_UNEXPECTED_FAILURE));
        return KVZ_ERR_OTHER;
    }
}

} // namespace

extern "C" {

KVZ_EXPORT int32_t GetZipDllVersion(void) {
    return KVZ_LIB_VERSION;
}
KVZ_EXPORT int32_t GetZipDllPrivVersion(void) {
    return KVZ_LIB_PRIV_VERSION;
}

KVZ_EXPORT int32_t ZipDllExec(KvzZipCmd* cmd) {
    if (!cmd) {
        // AbortRunning: only a call in progress is asked to stop.
        if (g_running.load())
            g_abortRequested.store(true);
        return 0;
    }
    bool idle = false;
    if (!g_running.compare_exchange_strong(idle, true))
        return KVZ_ERR_BUSY;
    g_abortRequested.store(false);
    int32_t result = RunOperation(*cmd);
    g_abortRequested.store(false);
    g_running.store(false);
    return result;
}

} // extern "C"
