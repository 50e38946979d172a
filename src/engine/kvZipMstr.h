// The ZIP engine component. TCustomKvZipMaster holds the published state, owns one worker and the
// self-extractor component, and implements the public operations as thin wrappers around the
// worker: each checks that it may run (active, not loading, no other operation running), copies the
// properties and handlers into the worker, lets the worker do the work and takes back what the
// worker changed. TkvZipMaster adds the properties whose accessors reach into the worker and the
// self-extractor component.
//
// Operations run synchronously on the calling thread; a call made while another one runs (from an
// event handler, or from user input handled while progress reports pump the message queue) is
// refused with -255, never queued.
#pragma once

#include "kvZipLibApi.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TkvZipWorker;
class TCustomKvZipSFX;

class TCustomKvZipMaster : public TObject {
public:
    TCustomKvZipMaster();
    ~TCustomKvZipMaster() override;
    TCustomKvZipMaster(const TCustomKvZipMaster&) = delete;
    TCustomKvZipMaster& operator=(const TCustomKvZipMaster&) = delete;

    // ---- Events (Sender is this component, except for OnZipStr)
    TCheckTerminateEvent OnCheckTerminate;
    TItemProgressEvent OnItemProgress;
    TMessageEvent OnMessage;
    TProgressEvent OnProgress;
    TProgressDetailsEvent OnProgressDetails;
    TTickEvent OnTick;
    TTotalProgressEvent OnTotalProgress;
    TZipDialogEvent OnZipDialog;
    TZipStrEvent OnZipStr;
    TCopyZipOverwriteEvent OnCopyZipOverwrite;
    TCRC32ErrorEvent OnCRC32Error;
    TNotifyEvent OnDirUpdate;
    TExtractOverwriteEvent OnExtractOverwrite;
    // When assigned, answers the existing-file question instead of OnExtractOverwrite, with keeping
    // both files as a third answer. Choice comes in as the library proposes (replace or keep).
    TExtractOverwriteChoiceEvent OnExtractOverwriteChoice;
    TExtractSkippedEvent OnExtractSkipped;
    TFileCommentEvent OnFileComment;
    TFileExtraEvent OnFileExtra;
    TNewNameEvent OnNewName;
    TPasswordErrorEvent OnPasswordError;
    TSetAddNameEvent OnSetAddName;
    TSetExtNameEvent OnSetExtName;
    TSetNewNameEvent OnSetNewName;
    TGetNextDiskEvent OnGetNextDisk;
    TStatusDiskEvent OnStatusDisk;

    // ---- Operations; -255 when the component may not run one now.

    // Adds the files of FSpecArgs to ZipFileName; the resulting ErrCode.
    int AddFiles();
    // Extracts (with ExtrTest: tests) the entries named by FSpecArgs; the resulting ErrCode.
    int ExtractFiles();
    // For an OnExtractOverwriteChoice handler: the size and modification time of the existing file
    // (ForFile under ExtrBaseDir, without its folders unless ExtrDirNames) and of the entry ForFile
    // names (DirIndex counts the folder-only entries the directory list may leave out).
    TOverwriteSides OverwriteSides(const std::string& ForFile, int DirIndex);
    // Loads the compressor / decompressor for explicit use; its version, or 0 after reporting why not.
    int LoadZipLibrary();
    int LoadUnzipLibrary();
    void UnloadZipLibrary();
    void UnloadUnzipLibrary();
    // ZipFileName to a self-extracting program of the same name with ".exe", and back to ".zip";
    // 0, or -9 after reporting the failure.
    int ConvertToSfx();
    int ConvertToZip();
    bool ZipLibraryBusy() const;
    bool UnzipLibraryBusy() const;
    // Asks the running operation to stop; allowed at any time.
    void RequestCancel(bool value);

    // ---- Loading of design-time settings: between BeginLoading and Loaded the component runs no
    // operation and the worker stays inactive.
    void BeginLoading();
    void Loaded();
    bool Loading() const { return FLoading; }

    // ---- Published state
    int AddCompLevel() const { return FAddCompLevel; }
    void SetAddCompLevel(int level) { FAddCompLevel = level; }
    double AddFrom() const { return FAddFrom; }
    void SetAddFrom(double days) { FAddFrom = days; }
    AddOpts AddOptions() const { return FAddOptions; }
    void SetAddOptions(AddOpts options) { FAddOptions = options; }
    AddStoreExts AddStoreSuffixes() const { return FAddStoreSuffixes; }
    void SetAddStoreSuffixes(AddStoreExts suffixes) { FAddStoreSuffixes = suffixes; }
    CodePageOpts CodePage() const { return FCodePage; }
    void SetCodePage(CodePageOpts codePage) { FCodePage = codePage; }
    // The OEM code page by number (852, 437, ...) of names and comments the code-page rule converts.
    uint16_t OemCodePage() const { return FOemCodePage; }
    void SetOemCodePage(uint16_t number) { FOemCodePage = number; }
    const std::string& DLLDirectory() const { return FDLLDirectory; }
    void SetDLLDirectory(const std::string& dir) { FDLLDirectory = dir; }
    const std::string& ExtAddStoreSuffixes() const { return FExtAddStoreSuffixes; }
    void SetExtAddStoreSuffixes(const std::string& text) { FExtAddStoreSuffixes = text; }
    const std::string& ExtrBaseDir() const { return FExtrBaseDir; }
    void SetExtrBaseDir(const std::string& dir) { FExtrBaseDir = dir; }
    ExtrOpts ExtrOptions() const { return FExtrOptions; }
    void SetExtrOptions(ExtrOpts options) { FExtrOptions = options; }
    // The file specifications of the next add or extract. Emptied by an add or extract that reached
    // its library call: fill it anew before each call.
    const std::vector<std::string>& FSpecArgs() const { return FFSpecArgs; }
    std::vector<std::string>& FSpecArgs() { return FFSpecArgs; }
    void SetFSpecArgs(const std::vector<std::string>& specs) { FFSpecArgs = specs; }
    const std::vector<std::string>& FSpecArgsExcl() const { return FFSpecArgsExcl; }
    std::vector<std::string>& FSpecArgsExcl() { return FFSpecArgsExcl; }
    void SetFSpecArgsExcl(const std::vector<std::string>& specs) { FFSpecArgsExcl = specs; }
    // Whether the lines of FSpecArgs may carry the recursion (">", "|") and password ("<") markers.
    // Off by default: a line is then a path or pattern as it stands, and "<", ">" and "|" are
    // characters of a file name like any other. Even when on, a line that names an existing file or
    // folder is taken as it stands.
    bool FSpecMarkers() const { return FFSpecMarkers; }
    void SetFSpecMarkers(bool value) { FFSpecMarkers = value; }
    DeleteOpts HowToDelete() const { return FHowToDelete; }
    void SetHowToDelete(DeleteOpts how) { FHowToDelete = how; }
    unsigned PasswordReqCount() const { return FPasswordReqCount; }
    // Values above 15 are stored as 15.
    void SetPasswordReqCount(unsigned count);
    const std::string& RootDir() const { return FRootDir; }
    void SetRootDir(const std::string& dir) { FRootDir = dir; }
    const std::string& TempDir() const { return FTempDir; }
    void SetTempDir(const std::string& dir) { FTempDir = dir; }
    bool Trace() const { return FTrace; }
    void SetTrace(bool value) { FTrace = value; }
    bool Unattended() const { return FUnattended; }
    void SetUnattended(bool value) { FUnattended = value; }
    // Symbolic links are added as links (mode S_IFLNK, the path they hold as data) instead of what
    // they lead to. Off by default, as Info-ZIP without -y.
    bool StoreSymLinks() const { return FStoreSymLinks; }
    void SetStoreSymLinks(bool value) { FStoreSymLinks = value; }
    // Encrypted files are added with WinZip AES-256 (AE-2) instead of the traditional PKWARE
    // encryption, which is broken in minutes. Off by default: some older tools cannot open such
    // archives.
    bool AesEncryption() const { return FAesEncryption; }
    void SetAesEncryption(bool value) { FAesEncryption = value; }
    bool UseDirOnlyEntries() const { return FUseDirOnlyEntries; }
    void SetUseDirOnlyEntries(bool value) { FUseDirOnlyEntries = value; }
    bool Verbose() const { return FVerbose; }
    void SetVerbose(bool value) { FVerbose = value; }
    // Always "1.78"; writing has no effect.
    std::string VersionInfo() const;
    void SetVersionInfo(const std::string&) {}
    bool ConfirmErase() const { return FConfirmErase; }
    void SetConfirmErase(bool value) { FConfirmErase = value; }
    uint32_t KeepFreeOnAllDisks() const { return FKeepFreeOnAllDisks; }
    void SetKeepFreeOnAllDisks(uint32_t bytes) { FKeepFreeOnAllDisks = bytes; }
    uint32_t KeepFreeOnDisk1() const { return FKeepFreeOnDisk1; }
    void SetKeepFreeOnDisk1(uint32_t bytes) { FKeepFreeOnDisk1 = bytes; }
    int MaxVolumeSize() const { return FMaxVolumeSize; }
    void SetMaxVolumeSize(int bytes) { FMaxVolumeSize = bytes; }
    int MinFreeVolumeSize() const { return FMinFreeVolumeSize; }
    void SetMinFreeVolumeSize(int bytes) { FMinFreeVolumeSize = bytes; }
    SpanOpts SpanOptions() const { return FSpanOptions; }
    void SetSpanOptions(SpanOpts options) { FSpanOptions = options; }

    // ---- State of the last operation (the worker's)
    int ErrCode() const;
    const std::string& ErrMessage() const;
    int FullErrCode() const;
    int SuccessCount() const;
    // A call was refused because another operation was running.
    bool Reentry() const { return FReentry; }
    bool Busy() const { return FBusy; }

    // The worker and the self-extractor component, for the engine's own units and tests.
    TkvZipWorker& Worker() { return *FWorker; }
    const TkvZipWorker& Worker() const { return *FWorker; }
    TCustomKvZipSFX& SFX() { return *FSFX; }
    const TCustomKvZipSFX& SFX() const { return *FSFX; }

protected:
    // True when an operation may run now; when one is running, marks the re-entry (and reports it
    // when Verbose) and returns false.
    bool Permitted();
    // Copies the state and handlers into the worker and marks the operation as running.
    void StartStep();
    // Marks the operation as ended and takes back the worker's file-spec lists.
    void EndStep();
    // Runs `work` between the start and the end step.
    template <typename Work> auto WithStartEnd(Work work);
    // Runs a worker operation; an engine exception that escapes it is reported (OnMessage and, unless
    // Unattended, the error dialog) and gives `failResult`, or ErrCode when there is none.
    template <typename Op> int Reporting(Op op, std::optional<int> failResult);
    // Sets the worker's activity from Active, or inactive while loading.
    void UpdateWorkerActivity();

    bool FActive = true;
    std::string FPassword;

private:
    std::unique_ptr<TkvZipWorker> FWorker;
    std::unique_ptr<TCustomKvZipSFX> FSFX;
    bool FLoading = false;
    bool FBusy = false;
    bool FReentry = false;

    int FAddCompLevel = 9;
    double FAddFrom = 0;
    AddOpts FAddOptions;
    AddStoreExts FAddStoreSuffixes = AddStoreExts::FromBits((1u << 17) - 1); // assGIF .. assJAR
    CodePageOpts FCodePage = CodePageOpts::cpAuto;
    uint16_t FOemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    std::string FDLLDirectory;
    std::string FExtAddStoreSuffixes;
    std::string FExtrBaseDir;
    ExtrOpts FExtrOptions;
    std::vector<std::string> FFSpecArgs;
    std::vector<std::string> FFSpecArgsExcl;
    DeleteOpts FHowToDelete = DeleteOpts::htdAllowUndo;
    unsigned FPasswordReqCount = 1;
    std::string FRootDir;
    std::string FTempDir;
    bool FTrace = false;
    bool FUnattended = false;
    bool FUseDirOnlyEntries = false;
    bool FStoreSymLinks = false;
    bool FAesEncryption = false;
    bool FFSpecMarkers = false;
    bool FVerbose = false;
    bool FConfirmErase = true;
    uint32_t FKeepFreeOnAllDisks = 0;
    uint32_t FKeepFreeOnDisk1 = 0;
    int FMaxVolumeSize = 0;
    int FMinFreeVolumeSize = 65536;
    SpanOpts FSpanOptions;
};

class TkvZipMaster : public TCustomKvZipMaster {
public:
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Setting the name reads the archive's directory (later, while the component is inactive).
    const std::string& ZipFileName() const;
    void SetZipFileName(const std::string& name);
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& password);

    // ---- Self-extractor settings, kept by the self-extractor component.
    std::string SFXCaption() const;
    void SetSFXCaption(const std::string& text);
    std::string SFXCommandLine() const;
    void SetSFXCommandLine(const std::string& text);
    std::string SFXDefaultDir() const;
    void SetSFXDefaultDir(const std::string& text);
    // A leading character 1 asks for OK/Cancel buttons with the information icon, 2 for Yes/No with
    // the question icon; it is removed from the stored text.
    std::string SFXMessage() const;
    void SetSFXMessage(const std::string& text);
    std::string SFXPath() const;
    void SetSFXPath(const std::string& path);
    std::vector<uint8_t> SFXIcon() const;
    void SetSFXIcon(const std::vector<uint8_t>& icon);
    // SFXCheckSize is not kept and always reads back as absent.
    SFXOpts SFXOptions() const;
    void SetSFXOptions(SFXOpts options);
    OvrOpts SFXOverWriteMode() const;
    void SetSFXOverWriteMode(OvrOpts mode);
};
