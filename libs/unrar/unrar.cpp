// The exported entry points of libunrar.so. Each turns a handle into its session and keeps every
// exception inside the library: a failure becomes a result code.
#include "RarReasons.h"
#include "RarSession.h"
#include "UnrarApi.h"

#include <new>

// C linkage and default visibility keep these names exported whatever the library's default
// visibility is.
#define RAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The opaque pointer that callers hold is a Handle, which owns its session.
struct Handle {
    std::unique_ptr<rar::Session> session;
};

rar::Session* SessionOf(void* handle) {
    return handle ? static_cast<Handle*>(handle)->session.get() : nullptr;
}

// The reason of a failed open, kept until the next open (the handle does not exist then).
thread_local std::string openReason;

} // namespace

RAR_EXPORT void* RAROpenArchive(RAROpenArchiveData* data) {
    if (!data)
        return nullptr;
    try {
        openReason.clear();
        auto handle = std::make_unique<Handle>();
        handle->session = rar::Session::Open(*data, openReason);
        // The handle goes to the caller only when the session opened; otherwise it is freed here,
        // and openReason keeps the reason.
        return handle->session ? handle.release() : nullptr;
    } catch (const std::bad_alloc&) {
        // Exceptions from an open are reported through OpenResult.
        data->OpenResult = RAR_E_NO_MEMORY;
    } catch (...) {
        data->OpenResult = RAR_E_UNKNOWN;
    }
    return nullptr;
}

RAR_EXPORT int RARCloseArchive(void* handle) {
    // Deleting the Handle destroys its session; a null handle is a no-op that still returns
    // success.
    delete static_cast<Handle*>(handle);
    return RAR_SUCCESS;
}

RAR_EXPORT int RARReadHeader(void* handle, RARHeaderData* header) {
    rar::Session* session = SessionOf(handle);
    if (!session || !header)
        return RAR_E_UNKNOWN;
    try {
        return session->ReadHeader(*header);
    } catch (const std::bad_alloc&) {
        return RAR_E_NO_MEMORY;
    } catch (...) {
        return RAR_E_UNKNOWN;
    }
}

RAR_EXPORT int RARProcessFile(void* handle, int operation, char* destPath, char* destName) {
    rar::Session* session = SessionOf(handle);
    if (!session)
        return RAR_E_UNKNOWN;
    try {
        return session->ProcessFile(operation, destPath, destName);
    } catch (const std::bad_alloc&) {
        return RAR_E_NO_MEMORY;
    } catch (...) {
        return RAR_E_UNKNOWN;
    }
}

RAR_EXPORT void RARSetChangeVolProc(void* handle, RARChangeVolProc proc) {
    if (rar::Session* session = SessionOf(handle))
        session->SetVolumeProc(proc);
}

RAR_EXPORT void RARSetProcessDataProc(void* handle, RARProcessDataProc proc) {
    if (rar::Session* session = SessionOf(handle))
        session->SetDataProc(proc);
}

RAR_EXPORT void RARSetPassword(void* handle, char* password) {
    if (rar::Session* session = SessionOf(handle))
        session->SetPassword(password);
}

RAR_EXPORT void RARSetEnglishReasons(int english) {
    // The setting is process-wide and applies to all sessions.
    rar::SetEnglishReasons(english != 0);
}

RAR_EXPORT const char* RARGetReason(void* handle) {
    rar::Session* session = SessionOf(handle);
    // With a null handle, the reason of this thread's last failed open is returned.
    return session ? session->Reason() : openReason.c_str();
}
