// TRAR: extracts a RAR archive through the RAR library ("UnRAR.dll", libunrar.so here), which does the
// decompression, the volume handling, the checksums and the file creation. The component loads the
// library when it is created, opens the archive named by ArchiveName, walks its file headers, extracts
// each file (or those named in FilesToExtract) below TargetDir and reports through its events: the
// archive comment, each file before and after extraction, password questions, the unpacked data, the
// volumes the library needs, and failures as numeric codes (GetErrorText gives their texts).
// It never throws.
//
// The library's callbacks carry no user data, so they reach the component whose extraction runs
// through one reference shared by all instances: one extraction runs at a time in the process, and a
// second Extract (or List) started while one runs is refused (returns false, raises nothing).
//
// No Qt here: the command-line tool uses the component as the program does.
#pragma once

#include "UnrarApi.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The archive comment as the component hands it over: its length in bytes as the library returned it
// and the buffer the library wrote it into (UTF-8, not necessarily zero-terminated).
struct TComment {
    static constexpr uint32_t BufferSize = 65536;
    uint32_t Length = 0;
    char Buffer[BufferSize] = {};
};

using TProcessDataProcN =
    std::function<int32_t(TObject* Sender, unsigned char* Addr, int32_t BlockSize, int32_t Position)>;
using TChangeVolProcN = std::function<int32_t(TObject* Sender, char* ArcName, int32_t Mode)>;
using TErrorProc = std::function<void(TObject* Sender, int32_t Error)>;
using TCommentProc = std::function<void(TObject* Sender, const TComment& Comment)>;
using TListFileProc = std::function<void(TObject* Sender, const RARHeaderData& ListedFile)>;
using TFileBeingExtracted = std::function<void(TObject* Sender, const RARHeaderData& eFile)>;
using TFileExtracted = std::function<void(TObject* Sender, const RARHeaderData& eFile, bool Result)>;
using TFileBeingTested = std::function<void(TObject* Sender, const RARHeaderData& eFile)>;
using TFileTested = std::function<void(TObject* Sender, const RARHeaderData& eFile, bool Result)>;
using TReqPassword = std::function<void(TObject* Sender, const RARHeaderData& eFile, std::string& Password)>;

class TRAR : public TObject {
public:
    // The component's own code for a library that could not be loaded or lacks an entry point.
    static constexpr int32_t ErrDllNotFound = 50;

    // Loads the library by `LibraryName` (the program folder first, then the system's search); a
    // missing library is no error here: LoadedDLL is then false and every Extract reports code 50.
    explicit TRAR(const std::string& LibraryName = "UnRAR.dll");
    ~TRAR() override;
    TRAR(const TRAR&) = delete;
    TRAR& operator=(const TRAR&) = delete;

    // Full path of the archive; of a volume set, its first volume.
    const std::string& ArchiveName() const { return FArchiveName; }
    void SetArchiveName(const std::string& Value) { FArchiveName = Value; }
    // Names (paths inside the archive) to extract, kept sorted without regard to case; empty: all.
    const std::vector<std::string>& FilesToExtract() const { return FFilesToExtract; }
    void SetFilesToExtract(const std::vector<std::string>& Value);
    // Kept like FilesToExtract; no operation uses it.
    const std::vector<std::string>& FilesToTest() const { return FFilesToTest; }
    void SetFilesToTest(const std::vector<std::string>& Value);
    // Folder the files go to; empty: the library's default, the process's current folder.
    const std::string& TargetDir() const { return FTargetDir; }
    void SetTargetDir(const std::string& Value) { FTargetDir = Value; }
    // Set by the component's user to end an extraction after the current file; set back to false
    // when it has ended one.
    bool Stop() const { return FStop; }
    void SetStop(bool Value) { FStop = Value; }
    // The library was loaded and has every entry point the component calls.
    bool LoadedDLL() const { return FLoadedDLL; }

    TProcessDataProcN OnProcessData;
    TChangeVolProcN OnVolumeChange;
    TErrorProc OnError;
    TCommentProc OnComment;
    TListFileProc OnListFile;
    TFileBeingExtracted OnExtracting;
    TFileExtracted OnExtract;
    TFileBeingTested OnTesting;
    TFileTested OnTested;
    // Asked for each encrypted file, and before the first header when the headers are encrypted (then
    // with a header that names the archive). Password holds the previous answer of this run; an empty
    // answer leaves the library's password as it was.
    TReqPassword OnReqPassword;

    // Extracts ArchiveName into TargetDir. False when the library is missing, ArchiveName is empty,
    // the archive cannot be opened, a header cannot be read (a damaged header, a volume not given, no
    // or a wrong password for encrypted headers), or a file could not be skipped or extracted; true
    // otherwise. Every failure is raised through OnError.
    // After a file's CRC error (12), create error (16), missing (22) or wrong (24) password the run goes
    // on with the next file; after any other failure it ends.
    bool Extract();
    // Reads every header without extracting anything and raises OnListFile for each (OnComment first);
    // the result and the errors as for Extract.
    bool List();

    // The text of a result code from the engine's message tables: Polish, or English where the message
    // hook asks for the built-in texts (kvZipStrs.h).
    static std::string GetErrorText(int32_t Error);
    // The file is a RAR archive: it starts with a RAR signature, or it is a program (a self-extracting
    // archive) in which a RAR signature comes before any ZIP local header.
    static bool IsRarArchive(const std::string& path);
    // What the library said about the failure just raised through OnError (valid inside the handler;
    // empty when it said nothing more than the code).
    const std::string& ErrorReason() const { return FErrorReason; }
    // The library's reasons in English instead of Polish, for the whole process (when the library can).
    void SetEnglishReasons(bool English);

    // The component whose run the library's callbacks reach now; null when none runs.
    static TRAR* Running();

private:
    struct TEntryPoints;
    class TRunScope;

    bool Run(unsigned OpenMode);
    void* OpenArchive(unsigned OpenMode);
    int ReadHeaderAskingPassword(void* Handle, RARHeaderData& Header, std::string& Password);
    bool ExtractFile(void* Handle, RARHeaderData& Header, std::string& Password, bool& GoOn);
    void RaiseError(int32_t Error, void* Handle, bool FromLibrary = true);
    bool Wanted(const std::string& Name) const;

    static int ChangeVolCallback(char* ArcName, int Mode);
    static int ProcessDataCallback(unsigned char* Addr, int Size);

    std::string FArchiveName;
    std::vector<std::string> FFilesToExtract;
    std::vector<std::string> FFoldedToExtract; // FilesToExtract's keys, in the same order
    std::vector<std::string> FFilesToTest;
    std::string FTargetDir;
    bool FStop = false;
    bool FLoadedDLL = false;
    void* FModule = nullptr;
    std::unique_ptr<TEntryPoints> FApi;
    uint32_t FUnpackedBytes = 0;
    TComment FComment;
    std::string FErrorReason;
};

// The key by which FilesToExtract is sorted and searched: the name with every letter in lower case
// (Unicode letters too).
std::string FoldedName(const std::string& Name);
