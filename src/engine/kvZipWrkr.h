// TkvZipWorker: the engine's working object. The component (kvZipMstr) copies its properties and
// event handlers into the worker at the start of each operation, and the operations then run on
// those copies: add, extract and test, library loading, directory reading, multi-volume copying and
// self-extractor conversion, each in its own unit. This unit holds the copies, the worker's part of
// the life cycle (activity with the pending directory read, cancel) and the operations' entry points.
#pragma once

#include "kvZipBase.h"
#include "kvZipLdr.h"
#include "kvZipStructs.h"
#include "kvZipTypes.h"

#include "ZipDirectory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class TCustomKvZipSFX;

class TkvZipWorker : public TkvZipBase {
public:
    TkvZipWorker();
    ~TkvZipWorker() override;

    // The fourteen further event slots.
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

    // Turning active runs a directory read that was asked for while inactive.
    void SetActive(bool value) override;
    // Stores the flag only when it changes.
    void SetCancel(bool value) override;

    // ---- Operation entry points. Each returns the operation's result as the component passes it on.

    // Add of FSpecArgs to ZipFileName; the resulting ErrCode (0 when nothing was reported).
    int Add();
    // Extract (or, with ExtrTest, test) of FSpecArgs from ZipFileName; the resulting ErrCode.
    int Extract();
    // Loads a library for explicit use; its version, or 0 after reporting why it failed.
    int LoadZipLibrary();
    int LoadUnzipLibrary();
    // Drops the explicit hold on a library.
    void UnloadZipLibrary();
    void UnloadUnzipLibrary();
    // ZipFileName to the same name with ".exe" / ".zip"; 0, or -9 after reporting the failure.
    int ConvertToSfx();
    int ConvertToZip();

    // ---- Copies of the component's properties

    const std::string& ZipFileName() const { return FZipFileName; }
    void SetZipFileName(const std::string& name) { FZipFileName = name; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& password) { FPassword = password; }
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
    bool ConfirmErase() const { return FConfirmErase; }
    void SetConfirmErase(bool value) { FConfirmErase = value; }
    int AddCompLevel() const { return FAddCompLevel; }
    void SetAddCompLevel(int level) { FAddCompLevel = level; }
    double AddFrom() const { return FAddFrom; }
    void SetAddFrom(double days) { FAddFrom = days; }
    AddOpts AddOptions() const { return FAddOptions; }
    void SetAddOptions(AddOpts options) { FAddOptions = options; }
    AddStoreExts AddStoreSuffixes() const { return FAddStoreSuffixes; }
    void SetAddStoreSuffixes(AddStoreExts suffixes) { FAddStoreSuffixes = suffixes; }
    // Converts the extra store-only extensions ("TAR;tgz" -> ".tar:.tgz:") and sets assEXT in the
    // suffix copy when there are any, clears it when not.
    void SetExtAddStoreSuffixes(const std::string& text);
    const std::string& ExtAddStoreSuffixes() const { return FExtAddStoreSuffixes; }
    CodePageOpts CodePage() const { return FCodePage; }
    void SetCodePage(CodePageOpts codePage) { FCodePage = codePage; }
    uint16_t OemCodePage() const { return FOemCodePage; }
    void SetOemCodePage(uint16_t number) { FOemCodePage = number; }
    const std::string& ExtrBaseDir() const { return FExtrBaseDir; }
    void SetExtrBaseDir(const std::string& dir) { FExtrBaseDir = dir; }
    ExtrOpts ExtrOptions() const { return FExtrOptions; }
    void SetExtrOptions(ExtrOpts options) { FExtrOptions = options; }
    std::vector<std::string>& FSpecArgs() { return FFSpecArgs; }
    void SetFSpecArgs(const std::vector<std::string>& specs) { FFSpecArgs = specs; }
    std::vector<std::string>& FSpecArgsExcl() { return FFSpecArgsExcl; }
    void SetFSpecArgsExcl(const std::vector<std::string>& specs) { FFSpecArgsExcl = specs; }
    DeleteOpts HowToDelete() const { return FHowToDelete; }
    void SetHowToDelete(DeleteOpts how) { FHowToDelete = how; }
    unsigned PasswordReqCount() const { return FPasswordReqCount; }
    // Values above 15 are stored as 15.
    void SetPasswordReqCount(unsigned count);
    const std::string& RootDir() const { return FRootDir; }
    void SetRootDir(const std::string& dir) { FRootDir = dir; }
    bool UseDirOnlyEntries() const { return FUseDirOnlyEntries; }
    void SetUseDirOnlyEntries(bool value) { FUseDirOnlyEntries = value; }
    bool StoreSymLinks() const { return FStoreSymLinks; }
    void SetStoreSymLinks(bool value) { FStoreSymLinks = value; }
    bool AesEncryption() const { return FAesEncryption; }
    void SetAesEncryption(bool value) { FAesEncryption = value; }
    bool FSpecMarkers() const { return FFSpecMarkers; }
    void SetFSpecMarkers(bool value) { FFSpecMarkers = value; }

    // The self-extractor component of the engine (owned by the component, not by the worker).
    TCustomKvZipSFX* SFX() const { return FSFX; }
    void SetSFX(TCustomKvZipSFX* sfx) { FSFX = sfx; }

    // ---- Library call state

    bool ZipBusy() const { return FZipBusy; }
    void SetZipBusy(bool value) { FZipBusy = value; }
    bool UnzBusy() const { return FUnzBusy; }
    void SetUnzBusy(bool value) { FUnzBusy = value; }
    // Result count of the last library call.
    int SuccessCount() const { return FSuccessCount; }
    void SetSuccessCount(int count) { FSuccessCount = count; }

    // ---- The libraries (kvZipLdr) and what the library callback keeps for them (kvZCallBck)
    TZipDll& ZipDll() { return FZipDll; }
    TUnzDll& UnzDll() { return FUnzDll; }
    // Extra data handed to and from OnFileExtra; lives until the add ends.
    std::string& ExtraData() { return FExtraData; }
    // Memory a library may ask for (callback action 13).
    std::vector<uint8_t>& ZipStream() { return FZipStream; }

    // ---- Steps of other units that the add and the extract call
    // Writes a self-extracting program holding an empty archive to `exeName`; raises EZipMaster.
    void WriteEmptySfx(const std::string& exeName);
    // Copies the archive `source` as a multi-volume set named `output`; 0, or non-zero after reporting.
    int WriteSpan(const std::string& source, const std::string& output, bool enclosed);
    // Joins the set `source` into one archive named `joined` (a folder alone: a new temporary name in
    // it); 0, or non-zero after reporting, with the joined file deleted and the name emptied.
    int ReadSpan(const std::string& source, std::string& joined, bool enclosed);
    // The add's multi-volume step: writes the set from the temporary archive the compressor made, once,
    // and returns its result (0 when written) on every later call. A move's sources may go only after
    // it, so the compressor's question about them (callback action 18) runs it before the library
    // returns; otherwise the add runs it after the library call.
    int WritePendingSpan();

    static constexpr const char* kVersionText = "1.78";
    static constexpr int kVersion = 178;
    const std::string& VersionInfo() const { return FVersionInfo; }
    int Version() const { return kVersion; }

    // A directory read asked for while inactive; run when the worker turns active.
    bool ListPending() const { return FListPending; }
    void SetListPending(bool value) { FListPending = value; }

    // ---- Directory reading (members of the directory reader go in this block)
    // Reads the central directory of ZipFileName into the directory list; while inactive it only marks
    // the read as pending (SetListPending(true)). Returns ErrCode, or 0 when nothing was read.
    int List();
    // Opens the archive name and finds its end record (with its offset, the raw archive comment and the
    // file size cut to the archive's own end). False on failure with the file closed; with
    // `raiseErrors` the failure is raised instead. On success the file stays open.
    bool OpenEndOfCentral(ZipEndOfCentral& endRecord, bool raiseErrors);
    // Resolves `name` to the file that holds the end record of its (possibly multi-volume) archive:
    // 0 found (file open, archive name set), 1 nothing to read (no archive yet, or aborted by
    // OnGetNextDisk), -1 after an error (reported unless quiet, but a file that is no ZIP archive is
    // always reported; the archive name cleared, the file closed).
    int FindLastVolume(const std::string& name, ZipEndOfCentral& endRecord, bool quiet);
    // The code-page rule for a name or comment of an entry made by the host system and version noted
    // last (NoteHost): decoded to UTF-8 when reading, encoded for the archive when `toOem`.
    std::string ConvertName(const std::string& text, bool toOem) const;
    // Notes the host system and version made by that ConvertName's rule looks at.
    void NoteHost(uint8_t hostSystem, uint8_t versionMadeBy);
    // Frees every directory entry, last to first.
    void ClearDirList();
    // The directory list as the other operations see it: empty whenever ZipFileName is empty.
    int DirCount() const;
    ZipDirEntry& DirEntry(int index);
    // Offset in the file of the first local header (the size of a stub in front); 0 when there is
    // none or the listing failed.
    int64_t FirstLocalHeaderOffset() const { return FFirstLocalHeaderOffset; }
    // The archive comment as read (raw) and decoded by the code-page rule.
    const std::string& RawArchiveComment() const { return FRawArchiveComment; }
    const std::string& ArchiveComment() const { return FArchiveComment; }
    // The file being read: ZipFileName, or the last volume of its set once found.
    const std::string& ArchiveName() const { return FArchiveName; }
    void SetArchiveName(const std::string& name) { FArchiveName = name; }
    bool MultiVolume() const { return FMultiVolume; }
    int CurrentDisk() const { return FCurrentDisk; }
    int LastDisk() const { return FLastDisk; }
    const std::string& DriveRoot() const { return FDriveRoot; }
    bool DriveFixed() const { return FDriveFixed; }

    // ---- Disk checks of the directory reader. On a fixed drive they do nothing; the prompts for
    // removable disks belong with the multi-volume copier.
    // Notes the drive root of `path` and whether it is fixed.
    void SetDrive(const std::string& path);
    // Reads the label and space of the disk in the drive; true when a disk is there.
    bool CheckForDisk();
    // Waits for the disk the reader needs (current disk, or the last one when it is -1).
    void AskForDisk(bool writing);
    // Closes the input and opens volume `disk` of the set.
    void OpenVolume(int disk);
    // The name of the current volume: ".z01".."z99"/".zip" with spCompatName, else the three-digit
    // number before the extension (replacing the one there with `replaceNumber`).
    void MakeVolumeName(std::string& name, bool replaceNumber) const;
    bool IsRightDisk();

private:
    std::string CurrentVolumeFile() const;
    bool VolumeAtHand();
    void ReadCentralDirectory(const ZipEndOfCentral& endRecord);
    std::string ReadDirectoryBytes(const ZipEndOfCentral& endRecord, int64_t& centralStart);
    std::unique_ptr<ZipDirEntry> MakeDirEntry(const ziplib::CentralRecord& record);
    std::string DecodeEntryName(uint16_t flags, const std::string& rawName, const std::string& extra) const;
    std::string DecodeEntryComment(uint16_t flags, const std::string& rawComment) const;
    bool FindEndRecordInTail(ZipEndOfCentral& endRecord);
    [[noreturn]] void RaiseNoEndRecord() const;
    int FindNumberedSet(const std::string& base, bool quiet);
    std::string FindSetFile(const std::string& folder, const std::string& base, bool compatible) const;
    int VolumeNumberClaimed() const;
    void CloseInput();

    std::string FArchiveName;
    std::string FLastVolumeName; // the file FindLastVolume found the end record in
    int FInFileHandle = -1;
    int64_t FFileSize = 0;
    ZipEndOfCentral FEndOfCentral{};
    int64_t FDirectoryEnd = 0; // where the end records start: the directory ends there
    std::string FRawArchiveComment;
    std::string FArchiveComment;
    bool FMultiVolume = false;
    int FCurrentDisk = 0;
    int FLastDisk = 0;
    std::string FDriveRoot;
    bool FDriveFixed = true;
    std::string FVolumeLabel;
    std::optional<dev_t> FMediumDevice; // the medium found at the drive root of a removable drive
    bool FNewDiskNeeded = false;
    int64_t FFirstLocalHeaderOffset = 0;
    uint8_t FHostNum = 0;
    uint8_t FHostVer = 0;
    std::vector<std::unique_ptr<ZipDirEntry>> FZipContents;

public:
    // ---- end of directory reading

    // ---- Multi-volume copying (kvZipSpan.cpp): writing a set volume by volume and joining one
    // Reads the free and total space of the drive (-1 when unknown).
    void GetDiskSpace();
    // Opens the next output volume: asks for the disk, confirms overwriting, wipes and labels it and
    // works out how much may be written on it. True when the caller must try again with another disk.
    bool OpenNewVolume();
    // Writes `length` bytes to the output volumes, going on to the next volume when one is full; a
    // block with `minimumRoom` equal to its length is never cut across volumes.
    void WriteSplit(const void* buffer, int64_t length, int64_t minimumRoom);
    // Empties the disk in the drive (formatting it first with spTryFormat): 0 done, -1 format failed,
    // -2 format cancelled, -3 left as it was.
    int ClearDisk();
    // Deletes everything in `folder`, sub-folders included; failures are ignored.
    void WipeDirectory(const std::string& folder);
    // Asks before a wipe of the disk in the drive (what would go, default No; a large or full medium
    // also needs its name typed); true when the user agreed.
    bool WipeConfirmed();
    // The medium CheckForDisk found at the drive root is still there (always true on a fixed drive).
    bool MediumStillThere() const;
    // The open file `fd` lies on that medium (always true on a fixed drive).
    bool OnTheMedium(int fd) const;
    // Formats the disk in the drive at `root`: -3 when the drive cannot be formatted here, -1 when
    // formatting failed, else 0.
    int FormatDisk(const std::string& root);
    // The prompt for the disk AskForDisk waits for (writing: also estimates the last disk).
    std::string DiskPrompt(bool writing);
    // True while the answer "Yes to all" holds for the rest of the operation.
    bool YesToAll() const { return FYesToAll; }

private:
    enum class TSpanProgress { None, Own, Enclosed };
    void BeginSpanOperation();
    bool FlushOutputVolume();
    bool CloseOutputVolume();
    void FinishOutputVolume();
    void ReportSpanBytes(int64_t bytes);
    int SpanDiskSeqNo() const;
    int AskOverwriteVolume(const std::string& fileName, int seqNo);
    int64_t WritableSpaceOnNewVolume();
    bool RefuseSmallVolume(const std::string& fileName, int seqNo);
    // Shows the message with Retry and Cancel; returns only on Retry, raises otherwise.
    void AskRetryOrCancel(int messageId, int context);
    // Leaves the current volume empty and marks that the next write needs another disk; true.
    bool AskForAnotherDisk();
    void RenameLastCompatVolume(std::string& lastVolume);
    // The central directory of the set whose end record is open, read across the volumes from the
    // volume and offset where it starts; exactly its size, or DS_CEHBadRead when the volumes end first.
    std::string ReadSetDirectory(const ZipEndOfCentral& endRecord);
    ziplib::DirectoryWalk ReadSourceDirectory(const ZipEndOfCentral& endRecord, std::string& directory);
    void WriteSpanVolumes(int sourceFd, const ZipEndOfCentral& endRecord, const std::string& comment);
    class TSpanOutput;
    void JoinVolumes(TSpanOutput& out, const ZipEndOfCentral& endRecord, const std::string& comment);
    bool UsesCompatVolumeNames(const std::string& name) const;
    bool NumberUnlabelledVolume(int seqNo);
    // The medium in the drive has room for one more volume beyond the reserves.
    bool RoomForAnotherVolume();
    // Called inside a catch block: reports the exception being handled and returns the span result for it.
    int ReportSpanFailure();

    int FOutFileHandle = -1;
    std::vector<char> FOutBuffer; // written to the open volume in large blocks
    std::string FOutputName;
    std::string FOutVolumeName;
    int64_t FDiskFreeSize = -1;
    int64_t FDiskTotalSize = -1;
    int64_t FWritableSpace = 0;
    int64_t FBytesOnVolume = 0;
    int64_t FSpanSourceSize = 0;
    int64_t FDateStamp = 0; // nanoseconds since the epoch
    bool FYesToAll = false;
    int FLastDiskAction = -1;
    uint8_t FDiskStatus = 0;
    TSpanProgress FSpanProgress = TSpanProgress::None;
    std::string FLabelText;
    bool FReservesRounded = false;
    bool FLabelWarningShown = false;  // the volumes of this set are numbered: no label could be written
    bool FContinuingOnMedium = false; // the next volume goes on the medium that holds the last one

public:
    // ---- end of multi-volume copying

private:
    std::string FZipFileName;
    std::string FPassword;
    uint32_t FKeepFreeOnAllDisks = 0;
    uint32_t FKeepFreeOnDisk1 = 0;
    int FMaxVolumeSize = 0;
    int FMinFreeVolumeSize = 65536;
    SpanOpts FSpanOptions;
    bool FConfirmErase = true;
    int FAddCompLevel = 9;
    double FAddFrom = 0;
    AddOpts FAddOptions;
    AddStoreExts FAddStoreSuffixes = AddStoreExts::FromBits((1u << 17) - 1); // assGIF .. assJAR
    std::string FExtAddStoreSuffixes;
    CodePageOpts FCodePage = CodePageOpts::cpAuto;
    uint16_t FOemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    std::string FExtrBaseDir;
    ExtrOpts FExtrOptions;
    std::vector<std::string> FFSpecArgs;
    std::vector<std::string> FFSpecArgsExcl;
    DeleteOpts FHowToDelete = DeleteOpts::htdAllowUndo;
    unsigned FPasswordReqCount = 1;
    std::string FRootDir;
    bool FUseDirOnlyEntries = false;
    bool FStoreSymLinks = false;
    bool FAesEncryption = false;
    bool FFSpecMarkers = false;
    TCustomKvZipSFX* FSFX = nullptr;
    bool FZipBusy = false;
    bool FUnzBusy = false;
    int FSuccessCount = 0;
    std::string FVersionInfo = kVersionText;
    bool FListPending = false;
    TZipDll FZipDll{this};
    TUnzDll FUnzDll{this};
    std::string FExtraData;
    std::vector<uint8_t> FZipStream;
    std::string FPendingSpanSource; // the temporary archive of a set not written yet
    int FPendingSpanResult = 0;
};
