// Loaders of the two compression libraries. The engine compresses nothing itself: packing is done by
// the compressor library (ZIPDLL.DLL, libzipdll.so here) and unpacking and testing by the decompressor
// (UNZDLL.DLL, libunzdll.so). A loader finds its library (in DLLDirectory, else by name), loads it,
// checks its version, resolves the three entry points, counts who holds it (the hold flags), runs one
// command through it and turns a negative result into an engine exception, and unloads the library
// once nobody holds it any more.
//
// The worker owns one loader of each kind. An add or extract holds its library with kHoldOperation
// for its whole run and kHoldCall while the command entry point runs; LoadZipLibrary and
// LoadUnzipLibrary hold it with kHoldExplicit until the matching Unload... call, which is how the
// main window keeps both loaded from start-up to exit.
#pragma once

#include "kvZipTypes.h"

#include "kvZipLibApi.h"

#include <cstdint>
#include <string>

class TkvZipBase;

class TZipLibLoader : public TObject {
public:
    // Who holds the library (LoadFlags bits).
    static constexpr int kHoldCall = 1;      // the command entry point is running
    static constexpr int kHoldOperation = 2; // an add or extract is running
    static constexpr int kHoldExplicit = 4;  // LoadZipLibrary / LoadUnzipLibrary
    static constexpr int kHoldAll = 7;

    // Kinds.
    static constexpr uint8_t kDecompressor = 0;
    static constexpr uint8_t kCompressor = 1;

    // The oldest release the engine works with, and the range a library may answer at all.
    static constexpr int kRequiredVersion = 178;
    static constexpr int kLowestVersion = 153;
    static constexpr int kHighestVersion = 300;
    // Build version below which an embedded copy is not worth loading.
    static constexpr int kLowestPrivVersion = 17300;

    // `owner` gives the folders, the verbose flag, the wait cursor and the reports.
    TZipLibLoader(TkvZipBase* owner, uint8_t kind);
    // Asks a running call to stop, unloads the library and deletes an embedded copy.
    ~TZipLibLoader() override;
    TZipLibLoader(const TZipLibLoader&) = delete;
    TZipLibLoader& operator=(const TZipLibLoader&) = delete;

    // Loads the library at `path` (a module name the platform maps, e.g. "/opt/t/ZIPDLL.DLL"),
    // replacing a loaded one. Returns the build version when the library has both required entry
    // points and answers a version of 153..300; otherwise everything is cleared and, with `raise`,
    // EZipMaster 10650 (not loadable) or 10651 (old or incomplete) is raised, else 0 is returned.
    int LoadFile(const std::string& path, bool raise);
    // Adds `flag` to the holders and loads the library when it is not loaded (raises as LoadFile).
    // Returns Version, 0 when nothing is loaded.
    int Attach(int flag);
    // Removes `flag`; unloads when no holder remains. Returns Version.
    int Detach(int flag);
    // Attach (kHoldExplicit when `explicitHold`, else kHoldOperation); a version below `minimum`
    // drops the library whoever holds it and raises EZipMaster 10651.
    int RequireVersion(int minimum, bool explicitHold);
    // Runs one command through the compressor or the decompressor (the block's type names the kind; a
    // loader of the other kind has no entry point for it). Returns the number of files processed; a
    // negative result raises the matching EZipMaster (10118..10124).
    int Execute(KvzZipCmd* block);
    int Execute(KvzUnzCmd* block);
    // Asks a call in progress to stop (the command entry point with no block).
    void AbortRunning();
    // Makes a loadable copy of a library carried inside the program; the copy's path, or empty. The
    // program carries none, so this is empty unless such a copy was linked in.
    std::string ExtractEmbedded();

    bool Loaded() const { return FLibHandle != nullptr; }
    uint8_t LibKind() const { return FLibKind; }
    const std::string& LibPath() const { return FLibPath; }
    int LoadFlags() const { return FLoadFlags; }
    int Version() const { return FVersion; }
    int PrivVersion() const { return FPrivVersion; }
    const std::string& TempLibPath() const { return FTempLibPath; }

    // The file name of the kind ("ZIPDLL.DLL" / "UNZDLL.DLL"), mapped by the platform to a shared
    // object, and the names of its entry points.
    const char* DefaultFileName() const;
    const char* ExecName() const;
    const char* VersionName() const;
    const char* PrivVersionName() const;

private:
    // Each entry point is called through its exact type, as the library defines it.
    using TVersionProc = KvzVersionProc;

    // The library the next load should use: DLLDirectory's copy when it exists, else the bare name.
    std::string ChoosePath() const;
    // The build version of an embedded copy (0: none).
    int EmbeddedVersion() const;
    void Load(const std::string& path);
    void Unload();
    void ClearEntryPoints();
    [[noreturn]] void RaiseResult(int result) const;
    // Holds the library for the call, runs it, and turns a negative result into an exception.
    template <typename Proc, typename Block> int Run(Proc proc, Block* block);

    TkvZipBase* FOwner;
    uint8_t FLibKind;
    void* FLibHandle = nullptr;
    KvzZipExecProc FZipExecProc = nullptr;
    KvzUnzExecProc FUnzExecProc = nullptr;
    TVersionProc FVersionProc = nullptr;
    TVersionProc FPrivVersionProc = nullptr;
    std::string FLibPath;
    int FLoadFlags = 0;
    int FVersion = 0;
    int FPrivVersion = 0;
    std::string FTempLibPath;
};

// The compressor's loader.
class TZipDll : public TZipLibLoader {
public:
    explicit TZipDll(TkvZipBase* owner) : TZipLibLoader(owner, kCompressor) {}
};

// The decompressor's loader.
class TUnzDll : public TZipLibLoader {
public:
    explicit TUnzDll(TkvZipBase* owner) : TZipLibLoader(owner, kDecompressor) {}
};
