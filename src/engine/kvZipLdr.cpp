/*
 * Finds, loads, version-checks and unloads the compressor or decompressor shared library, and runs
 * commands through it. Attach adds a hold bit to FLoadFlags. When nothing is loaded, it takes a
 * path from ChoosePath and loads it through LoadFile, which resolves the entry points via Load and
 * accepts only a version in the allowed range. It falls back to an embedded copy when the loaded
 * build is older than the embedded one. Detach clears a hold bit and unloads once no bit remains,
 * while Run wraps each command in a kHoldCall hold and turns a negative result into an exception
 * through RaiseResult.
 */
#include "kvZipLdr.h"

#include "kvZipBase.h"
#include "kvZipLibApi.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "Module.h"
#include "PathUtils.h"
#include "ProgramInfo.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

struct LibNames {
    const char* FileName;
    const char* Exec;
    const char* Version;
    const char* PrivVersion;
    int VersionStringId; // text of the embedded copy's build version
};

constexpr LibNames kUnzNames{"UNZDLL.DLL", KVZ_UNZDLL_EXEC, KVZ_UNZDLL_VERSION, KVZ_UNZDLL_PRIV_VERSION,
                             11608};
constexpr LibNames kZipNames{"ZIPDLL.DLL", KVZ_ZIPDLL_EXEC, KVZ_ZIPDLL_VERSION, KVZ_ZIPDLL_PRIV_VERSION,
                             11607};

// Any kind other than kCompressor gets the decompressor's names.
const LibNames& NamesOf(uint8_t kind) {
    return kind == TZipLibLoader::kCompressor ? kZipNames : kUnzNames;
}

// Settings written on Windows may use "\" in DLLDirectory.
std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

TZipLibLoader::TZipLibLoader(TkvZipBase* owner, uint8_t kind)
    : FOwner(owner), FLibKind(kind), FLibPath(NamesOf(kind).FileName) {}

TZipLibLoader::~TZipLibLoader() {
    AbortRunning();
    Unload();
    if (!FTempLibPath.empty())
        unlink(FTempLibPath.c_str());
}

const char* TZipLibLoader::DefaultFileName() const {
    return NamesOf(FLibKind).FileName;
}
const char* TZipLibLoader::ExecName() const {
    return NamesOf(FLibKind).Exec;
}
const char* TZipLibLoader::VersionName() const {
    return NamesOf(FLibKind).Version;
}
const char* TZipLibLoader::PrivVersionName() const {
    return NamesOf(FLibKind).PrivVersion;
}

void TZipLibLoader::ClearEntryPoints() {
    FLibHandle = nullptr;
    FZipExecProc = nullptr;
    FUnzExecProc = nullptr;
    FVersionProc = nullptr;
    FPrivVersionProc = nullptr;
    FVersion = 0;
    FPrivVersion = 0;
}

// FLoadFlags is left as it is; only the handle, entry points and versions are cleared, so later
// checks of FLibHandle and FVersion see nothing loaded.
void TZipLibLoader::Unload() {
    if (FLibHandle != nullptr)
        platform::FreeModule(FLibHandle);
    ClearEntryPoints();
}

// Missing symbols come back null and are judged by LoadFile; FLibPath takes the module's real path
// only after a successful load.
void TZipLibLoader::Load(const std::string& path) {
    Unload();
    FLibHandle = platform::LoadModule(path);
    if (FLibHandle == nullptr)
        return;
    void* exec = platform::GetModuleSymbol(FLibHandle, ExecName());
    if (FLibKind == kCompressor)
        FZipExecProc = reinterpret_cast<KvzZipExecProc>(exec);
    else
        FUnzExecProc = reinterpret_cast<KvzUnzExecProc>(exec);
    FVersionProc = reinterpret_cast<TVersionProc>(platform::GetModuleSymbol(FLibHandle, VersionName()));
    FPrivVersionProc =
        reinterpret_cast<TVersionProc>(platform::GetModuleSymbol(FLibHandle, PrivVersionName()));
    FLibPath = platform::ModulePath(FLibHandle);
}

// On success the build version FPrivVersion is returned, not FVersion. For example, a library
// answering 178 passes the 153..300 check, while one answering 0 or 301 is unloaded and rejected.
int TZipLibLoader::LoadFile(const std::string& path, bool raise) {
    Load(path);
    if (FLibHandle == nullptr) {
        FLoadFlags = 0;
        if (raise)
            throw EZipMaster::Drive(LD_LoadErr, platform::ModuleFileName(path));
        return 0;
    }
    // Without a command entry point or a version entry point, FVersion stays 0 and the range check
    // below rejects the library.
    if ((FZipExecProc != nullptr || FUnzExecProc != nullptr) && FVersionProc != nullptr)
        FVersion = FVersionProc();
    if (FPrivVersionProc != nullptr)
        FPrivVersion = FPrivVersionProc();
    if (FVersion >= kLowestVersion && FVersion <= kHighestVersion)
        return FPrivVersion;
    Unload();
    FLoadFlags = 0;
    if (raise)
        throw EZipMaster::Drive(LD_BadDll, FLibPath);
    return 0;
}

// A DllDirectory such as "./lib" gives "./lib/UNZDLL.DLL" prefixed with ProgramFolder(). When that
// file does not exist, the bare name is returned and left to the platform loader's search.
std::string TZipLibLoader::ChoosePath() const {
    if (!FTempLibPath.empty())
        return FTempLibPath;
    const std::string& dir = FOwner->DllDirectory();
    if (!dir.empty()) {
        std::string path = WithSlashes(dir) + '/' + DefaultFileName();
        if (dir[0] == '.')
            path = platform::ProgramFolder() + path;
        if (platform::FileExists(platform::ModuleFileName(path)))
            return path;
    }
    return DefaultFileName();
}

// The first five characters of the message text are parsed with atoi, so text that does not start
// with digits gives 0, meaning no embedded copy.
int TZipLibLoader::EmbeddedVersion() const {
    const std::string text = GetMsg(NamesOf(FLibKind).VersionStringId).substr(0, 5);
    return std::atoi(text.c_str());
}

// The flag is added before the early return, so an already loaded library gains this holder too.
int TZipLibLoader::Attach(int flag) {
    FLoadFlags = (FLoadFlags | flag) & kHoldAll;
    if (FLibHandle != nullptr)
        return FVersion;

    struct WaitCursor {
        TkvZipBase* owner;
        explicit WaitCursor(TkvZipBase* o) : owner(o) { owner->StartWaitCursor(); }
        ~WaitCursor() { owner->StopWaitCursor(); }
    } cursor(FOwner);

    FVersion = 0;
    const int holders = FLoadFlags;
    const std::string path = ChoosePath();
    const int embedded = EmbeddedVersion();
    // The load raises only when no embedded copy is worth loading (below kLowestPrivVersion,
    // including 0). Otherwise a failure returns 0 and the embedded copy is tried. With an embedded
    // version of 0, no loaded result is below it, so no fallback happens.
    const int loaded = LoadFile(path, embedded < kLowestPrivVersion);
    if (loaded < embedded) {
        const std::string copy = ExtractEmbedded();
        // When the copy's build is below kLowestPrivVersion, the chosen path is loaded again with
        // raise, so the failure is reported against it.
        if (LoadFile(copy, false) < kLowestPrivVersion)
            LoadFile(path, true);
    }
    if (FLibHandle == nullptr)
        return 0;
    // A failed attempt on the way cleared the holders; the library that did load keeps them.
    FLoadFlags = holders;
    if (FOwner->Verbose())
        FOwner->Report(zrMessage, 0, 0, GetMsgDef(LD_DllLoaded, "loaded ") + FLibPath);
    return FVersion;
}

// For example, flags 6 (operation and explicit) with Detach(2) leave 4, and the library stays
// loaded. Masking with kHoldAll drops any bits outside the three holders.
int TZipLibLoader::Detach(int flag) {
    FLoadFlags = FLoadFlags & ~flag & kHoldAll;
    if (FLoadFlags == 0 && FLibHandle != nullptr) {
        if (FOwner->Verbose())
            FOwner->Report(zrMessage, 0, 0, GetMsgDef(LD_DllUnloaded, "unloaded ") + FLibPath);
        Unload();
    }
    if (FLibHandle == nullptr) {
        ClearEntryPoints();
        FLoadFlags = 0;
    }
    return FVersion;
}

int TZipLibLoader::RequireVersion(int minimum, bool explicitHold) {
    Attach(explicitHold ? kHoldExplicit : kHoldOperation);
    if (FVersion >= minimum)
        return FLibHandle != nullptr ? FVersion : 0;
    const std::string path = FLibPath;
    // kHoldAll removes every holder, so a library that is too old is unloaded even while other
    // holders still had it.
    Detach(kHoldAll);
    throw EZipMaster::Drive(LD_BadDll, path);
}

template <typename Proc, typename Block> int TZipLibLoader::Run(Proc proc, Block* block) {
    Attach(kHoldCall);
    if (proc == nullptr)
        throw EZipMaster::Drive(LD_LoadErr, platform::ModuleFileName(FLibPath));
    const int result = proc(block);
    Detach(kHoldCall);
    // kHoldCall is released before the exception, so the library can unload when no other holder
    // remains.
    if (result < 0)
        RaiseResult(result);
    return result;
}

int TZipLibLoader::Execute(KvzZipCmd* block) {
    return Run(FZipExecProc, block);
}

int TZipLibLoader::Execute(KvzUnzCmd* block) {
    return Run(FUnzExecProc, block);
}

void TZipLibLoader::RaiseResult(int result) const {
    switch (result) {
    case KVZ_ERR_ABORT:
    case KVZ_ERR_ABORT2:
        throw EZipMaster(GE_DLLAbort, true);
    case KVZ_ERR_BUSY:
        throw EZipMaster(GE_DLLBusy, true);
    case KVZ_ERR_CANCELLED:
        // The user stopped the call (the progress window's Cancel, or Abort in a question) and has
        // been told so there: the end is reported through OnMessage and ErrCode, without a dialog.
        throw EZipMaster(GE_DLLCancel, false);
    case KVZ_ERR_NO_MEMORY:
        throw EZipMaster(GE_DLLMem, true);
    case KVZ_ERR_BAD_STRUCTURE:
        throw EZipMaster(GE_DLLStruct, true);
    case KVZ_ERR_HANDLER:
        throw EZipMaster(GE_DLLEvent, true);
    // Unknown negative codes are formatted into GE_DLLCritical together with the number.
    default:
        throw EZipMaster::Fmt(GE_DLLCritical, result);
    }
}

// Calling a command entry point with no block asks a running call to stop. Both pointers are
// tried, since a loader resolves only the one of its kind.
void TZipLibLoader::AbortRunning() {
    if (FLibHandle == nullptr)
        return;
    if (FZipExecProc != nullptr)
        FZipExecProc(nullptr);
    if (FUnzExecProc != nullptr)
        FUnzExecProc(nullptr);
}

std::string TZipLibLoader::ExtractEmbedded() {
    // Only a program that links a library copy together with its build version text carries one;
    // this program links neither, so there is never a copy to make.
    FTempLibPath.clear();
    return FTempLibPath;
}

// ---- The worker's explicit hold on its libraries

namespace {

// Loads `loader`'s library for explicit use: its version, or 0 after reporting why not.
int LoadExplicitly(TkvZipWorker& worker, TZipLibLoader& loader) {
    // Any other exception is swallowed, and the result is 0 without a report.
    try {
        return loader.RequireVersion(TZipLibLoader::kRequiredVersion, true);
    } catch (const EZipMaster& e) {
        worker.ShowExceptionError(e);
    } catch (...) {
    }
    return 0;
}

} // namespace

int TkvZipWorker::LoadZipLibrary() {
    return LoadExplicitly(*this, ZipDll());
}

int TkvZipWorker::LoadUnzipLibrary() {
    return LoadExplicitly(*this, UnzDll());
}

// Only the explicit hold is dropped, so an add or extract that is still running keeps the library
// loaded until it detaches kHoldOperation.
void TkvZipWorker::UnloadZipLibrary() {
    ZipDll().Detach(TZipLibLoader::kHoldExplicit);
}

void TkvZipWorker::UnloadUnzipLibrary() {
    UnzDll().Detach(TZipLibLoader::kHoldExplicit);
}
