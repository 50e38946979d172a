/*
 * Implements the engine component's operations as thin wrappers around the worker. A public
 * operation first asks Permitted, then runs inside WithStartEnd: StartStep copies every handler
 * and setting into the worker and sets the busy flag, the worker call runs inside Reporting, which
 * turns any exception into a report and a result code, and EndStep clears the busy flag and takes
 * back the file-spec lists. The busy, re-entry, loading and active flags are shared by all of
 * these and decide whether a call runs at all. TkvZipMaster's accessors forward to the worker and
 * the self-extractor component, translating the message style, option bits and overwrite mode on
 * the way.
 */
#include "kvZipMstr.h"

#include "kvZipBase.h"
#include "kvZipSFX.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "PathUtils.h"
#include "ZipRecords.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// Returned by every operation that Permitted refuses, before any work or reporting.
constexpr int kNotPermitted = -255;
// The cap SetPasswordReqCount applies: a request count of 20 is stored as 15.
constexpr unsigned kMaxPasswordReqCount = 15;

// Control characters that may lead SFXMessage, and the message-box styles they select.
constexpr char kMsgOkCancel = 1;
constexpr char kMsgYesNo = 2;
// The message style SetSFXMessage stores when the text's first character selects it. A text
// without such a character stores style 0.
constexpr int32_t kStyleOkCancelInfo = 0x41;
constexpr int32_t kStyleYesNoQuestion = 0x24;

// The self-extractor's option word keeps five of the options, in its own bit order.
struct SfxOptionBit {
    SFXOptsEnum option;
    uint16_t bit;
};
// One table serves both directions, so SFXOptions and SetSFXOptions cannot disagree. An option
// missing from it is dropped on set and never read back.
constexpr SfxOptionBit kSfxOptionBits[] = {
    {SFXOptsEnum::SFXAskCmdLine, sfxAskCmdLine},
    {SFXOptsEnum::SFXAskFiles, sfxAskFiles},
    {SFXOptsEnum::SFXHideOverWriteBox, sfxHideOverWriteBox},
    {SFXOptsEnum::SFXAutoRun, sfxAutoRun},
    {SFXOptsEnum::SFXNoSuccessMsg, sfxNoSuccessMsg},
};

// Drops one trailing slash or backslash but keeps a lone separator: "lib/" gives "lib", "/" stays
// "/". StartStep uses this so that "lib/" and "lib" count as the same DLL directory.
std::string WithoutTrailingSeparator(const std::string& dir) {
    if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        return dir.substr(0, dir.size() - 1);
    return dir;
}

} // namespace

// ---- TCustomKvZipMaster

TCustomKvZipMaster::TCustomKvZipMaster()
    : FWorker(std::make_unique<TkvZipWorker>()), FSFX(std::make_unique<TCustomKvZipSFX>(this)) {
    // The worker gets a raw pointer to the self-extractor; FSFX still owns it.
    FWorker->SetSFX(FSFX.get());
    FActive = true;
    FWorker->SetActive(true);
}

TCustomKvZipMaster::~TCustomKvZipMaster() {
    // Inactive first, so that nothing starts a directory read while the worker goes.
    FWorker->SetActive(false);
    // Resetting here destroys the worker while the self-extractor it points at still exists. Left
    // to member destruction in reverse declaration order, FSFX would go first.
    FWorker.reset();
}

// Loading or inactive refuses without marking re-entry. Only a busy component records the
// re-entry, in both the master and the worker.
bool TCustomKvZipMaster::Permitted() {
    if (FLoading || !FActive)
        return false;
    if (FBusy) {
        FReentry = true;
        FWorker->SetReentered(true);
        if (FVerbose)
            FWorker->Report(zrMessage, 0, 0, "Re-entry");
        return false;
    }
    return true;
}

// Handlers and settings are copied again at each start, so a property changed between operations
// takes effect at the next one.
void TCustomKvZipMaster::StartStep() {
    FBusy = true;
    FReentry = false;
    TkvZipWorker& w = *FWorker;
    w.SetSender(this);

    w.OnCheckTerminate = OnCheckTerminate;
    w.OnItemProgress = OnItemProgress;
    w.OnMessage = OnMessage;
    w.OnProgress = OnProgress;
    w.OnProgressDetails = OnProgressDetails;
    w.OnTick = OnTick;
    w.OnTotalProgress = OnTotalProgress;
    w.OnZipDialog = OnZipDialog;
    w.OnCopyZipOverwrite = OnCopyZipOverwrite;
    w.OnCRC32Error = OnCRC32Error;
    w.OnDirUpdate = OnDirUpdate;
    w.OnExtractOverwrite = OnExtractOverwrite;
    w.OnExtractOverwriteChoice = OnExtractOverwriteChoice;
    w.OnExtractSkipped = OnExtractSkipped;
    w.OnFileComment = OnFileComment;
    w.OnFileExtra = OnFileExtra;
    w.OnNewName = OnNewName;
    w.OnPasswordError = OnPasswordError;
    w.OnSetAddName = OnSetAddName;
    w.OnSetExtName = OnSetExtName;
    w.OnSetNewName = OnSetNewName;
    w.OnGetNextDisk = OnGetNextDisk;
    w.OnStatusDisk = OnStatusDisk;
    // OnZipStr is not given to the worker but installed through a separate string hook.
    SetZipStrHook(OnZipStr);

    w.SetKeepFreeOnAllDisks(FKeepFreeOnAllDisks);
    w.SetKeepFreeOnDisk1(FKeepFreeOnDisk1);
    w.SetMaxVolumeSize(FMaxVolumeSize);
    w.SetMinFreeVolumeSize(FMinFreeVolumeSize);
    w.SetSpanOptions(FSpanOptions);
    w.SetConfirmErase(FConfirmErase);
    w.SetAddCompLevel(FAddCompLevel);
    w.SetAddFrom(FAddFrom);
    w.SetAddOptions(FAddOptions);
    w.SetAddStoreSuffixes(FAddStoreSuffixes);
    w.SetExtAddStoreSuffixes(FExtAddStoreSuffixes);
    w.SetCodePage(FCodePage);
    w.SetOemCodePage(FOemCodePage);
    w.SetExtrBaseDir(FExtrBaseDir);
    w.SetExtrOptions(FExtrOptions);
    w.SetUnattended(FUnattended);
    w.SetVerbose(FVerbose);
    w.SetTrace(FTrace);
    const std::string dllDir = WithoutTrailingSeparator(FDLLDirectory);
    // The worker is only told when the directory actually changes. With "x/" set and the worker
    // holding "x", no call is made.
    if (dllDir != w.DllDirectory())
        w.SetDllDirectory(dllDir);
    w.SetTempDir(FTempDir);
    w.SetFSpecArgs(FFSpecArgs);
    w.SetFSpecArgsExcl(FFSpecArgsExcl);
    w.SetHowToDelete(FHowToDelete);
    w.SetPassword(FPassword);
    w.SetPasswordReqCount(FPasswordReqCount);
    w.SetRootDir(FRootDir);
    w.SetUseDirOnlyEntries(FUseDirOnlyEntries);
    w.SetStoreSymLinks(FStoreSymLinks);
    w.SetAesEncryption(FAesEncryption);
    w.SetFSpecMarkers(FFSpecMarkers);
    // Called last, so the worker starts with every setting already in place.
    w.Start();
}

void TCustomKvZipMaster::EndStep() {
    FWorker->Done();
    FBusy = false;
    // A refusal the worker saw during the operation is folded into Reentry, so the caller still
    // sees it afterwards.
    if (FWorker->Reentered())
        FReentry = true;
    // The worker may have changed the spec lists (an add or extract empties them), so the master's
    // copies follow it.
    FFSpecArgs = FWorker->FSpecArgs();
    FFSpecArgsExcl = FWorker->FSpecArgsExcl();
}

// The guard is built after StartStep, so EndStep runs even when the work throws and Busy cannot
// stay true. If StartStep itself throws, EndStep does not run.
template <typename Work> auto TCustomKvZipMaster::WithStartEnd(Work work) {
    // The end step runs however the work ends.
    struct EndGuard {
        TCustomKvZipMaster* master;
        ~EndGuard() { master->EndStep(); }
    };
    StartStep();
    EndGuard guard{this};
    return work();
}

void TCustomKvZipMaster::UpdateWorkerActivity() {
    FWorker->SetActive(FLoading ? false : FActive);
}

template <typename Op> int TCustomKvZipMaster::Reporting(Op op, std::optional<int> failResult) {
    // An operation never raises to its caller: an engine exception is reported, and so is anything
    // an event handler threw past the operation's own reporting.
    try {
        // The outer try also encloses the inner handler, so an exception thrown while showing the
        // engine error, for example by an OnMessage handler, is caught there as a handler failure.
        try {
            return op();
        } catch (const EZipMaster& ex) {
            FWorker->ShowExceptionError(ex);
        }
    } catch (const std::exception& ex) {
        FWorker->ReportHandlerFailure(ex.what());
    } catch (...) {
        FWorker->ReportHandlerFailure(std::string());
    }
    // Library loads pass 0, so a failed load returns 0. Add and extract pass none and return the
    // worker's ErrCode.
    return failResult ? *failResult : FWorker->ErrCode();
}

int TCustomKvZipMaster::AddFiles() {
    if (!Permitted())
        return kNotPermitted;
    return WithStartEnd([this] { return Reporting([this] { return FWorker->Add(); }, std::nullopt); });
}

int TCustomKvZipMaster::ExtractFiles() {
    if (!Permitted())
        return kNotPermitted;
    return WithStartEnd([this] { return Reporting([this] { return FWorker->Extract(); }, std::nullopt); });
}

TOverwriteSides TCustomKvZipMaster::OverwriteSides(const std::string& ForFile, int DirIndex) {
    TOverwriteSides sides;
    const std::string target =
        FExtrOptions.Contains(ExtrOptsEnum::ExtrDirNames) ? ForFile : platform::ExtractFileName(ForFile);
    // A failed stat leaves ExistingKnown false and the existing side empty.
    struct stat st {};
    if (stat(platform::PathJoin(FExtrBaseDir, target).c_str(), &st) == 0) {
        sides.ExistingKnown = true;
        sides.ExistingSize = static_cast<uint64_t>(st.st_size);
        sides.ExistingTime = st.st_mtime;
    }
    // The library counts every entry of the central directory, the list leaves folder-only ones out
    // unless asked to keep them: the index is a hint, the name decides.
    const ZipDirEntry* entry = nullptr;
    // The index is tried first and the name scan follows. If DirIndex 3 names another entry
    // because the list left out a folder-only entry, the scan finds the right one by name. An
    // unknown name leaves EntryKnown false.
    if (DirIndex >= 0 && DirIndex < FWorker->DirCount() && FWorker->DirEntry(DirIndex).EntryName == ForFile)
        entry = &FWorker->DirEntry(DirIndex);
    for (int i = 0; !entry && i < FWorker->DirCount(); ++i) {
        if (FWorker->DirEntry(i).EntryName == ForFile)
            entry = &FWorker->DirEntry(i);
    }
    if (entry) {
        sides.EntryKnown = true;
        sides.EntrySize = entry->UnpackedSize;
        // The entry's DOS date-time is converted so both sides carry the same kind of time.
        sides.EntryTime = ziplib::UnixFromDosDateTime(entry->DosDateTime);
    }
    return sides;
}

int TCustomKvZipMaster::LoadZipLibrary() {
    if (!Permitted())
        return kNotPermitted;
    return WithStartEnd([this] { return Reporting([this] { return FWorker->LoadZipLibrary(); }, 0); });
}

int TCustomKvZipMaster::LoadUnzipLibrary() {
    if (!Permitted())
        return kNotPermitted;
    return WithStartEnd([this] { return Reporting([this] { return FWorker->LoadUnzipLibrary(); }, 0); });
}

// Not wrapped in a start/end step: no busy flag, no settings copied, and a refusal returns
// nothing.
void TCustomKvZipMaster::UnloadZipLibrary() {
    if (Permitted())
        FWorker->UnloadZipLibrary();
}

void TCustomKvZipMaster::UnloadUnzipLibrary() {
    if (Permitted())
        FWorker->UnloadUnzipLibrary();
}

// No StartStep or Reporting here, so the worker runs with the settings and handlers copied at the
// last start step.
int TCustomKvZipMaster::ConvertToSfx() {
    if (!Permitted())
        return kNotPermitted;
    return FWorker->ConvertToSfx();
}

int TCustomKvZipMaster::ConvertToZip() {
    if (!Permitted())
        return kNotPermitted;
    return FWorker->ConvertToZip();
}

bool TCustomKvZipMaster::ZipLibraryBusy() const {
    return FWorker->ZipBusy();
}

bool TCustomKvZipMaster::UnzipLibraryBusy() const {
    return FWorker->UnzBusy();
}

// No Permitted check, so this works while an operation runs, for example from a progress handler.
void TCustomKvZipMaster::RequestCancel(bool value) {
    FWorker->SetCancel(value);
}

void TCustomKvZipMaster::BeginLoading() {
    // The loading flag makes Permitted refuse and keeps the worker inactive until Loaded.
    FLoading = true;
    UpdateWorkerActivity();
}

void TCustomKvZipMaster::Loaded() {
    FLoading = false;
    UpdateWorkerActivity();
}

void TCustomKvZipMaster::SetPasswordReqCount(unsigned count) {
    FPasswordReqCount = std::min(count, kMaxPasswordReqCount);
}

std::string TCustomKvZipMaster::VersionInfo() const {
    return FWorker->VersionInfo();
}

int TCustomKvZipMaster::ErrCode() const {
    return FWorker->ErrCode();
}

const std::string& TCustomKvZipMaster::ErrMessage() const {
    return FWorker->ErrMessage();
}

int TCustomKvZipMaster::FullErrCode() const {
    return FWorker->FullErrCode();
}

int TCustomKvZipMaster::SuccessCount() const {
    return FWorker->SuccessCount();
}

// ---- TkvZipMaster

void TkvZipMaster::SetActive(bool value) {
    FActive = value;
    // The worker follows Active at once, unless loading holds it inactive.
    UpdateWorkerActivity();
}

const std::string& TkvZipMaster::ZipFileName() const {
    return Worker().ZipFileName();
}

void TkvZipMaster::SetZipFileName(const std::string& name) {
    // While loading, the worker is made inactive before the name is set.
    if (Loading())
        Worker().SetActive(false);
    // While busy, the new name is dropped silently; Reentry is not set because Permitted is not
    // used.
    if (Busy())
        return;
    WithStartEnd([this, &name] {
        Worker().SetZipFileName(name);
        // The directory is read right away; its result code is not returned to the caller.
        return Reporting([this] { return Worker().List(); }, std::nullopt);
    });
}

void TkvZipMaster::SetPassword(const std::string& password) {
    FPassword = password;
    // Also set on the worker at once, so the password is current even before the next StartStep.
    Worker().SetPassword(password);
}

std::string TkvZipMaster::SFXCaption() const {
    return SFX().Caption();
}
void TkvZipMaster::SetSFXCaption(const std::string& text) {
    SFX().SetCaption(text);
}
std::string TkvZipMaster::SFXCommandLine() const {
    return SFX().CommandLine();
}
void TkvZipMaster::SetSFXCommandLine(const std::string& text) {
    SFX().SetCommandLine(text);
}
std::string TkvZipMaster::SFXDefaultDir() const {
    return SFX().DefaultDir();
}
void TkvZipMaster::SetSFXDefaultDir(const std::string& text) {
    SFX().SetDefaultDir(text);
}
std::string TkvZipMaster::SFXPath() const {
    return SFX().Path();
}
void TkvZipMaster::SetSFXPath(const std::string& path) {
    SFX().SetPath(path);
}
std::vector<uint8_t> TkvZipMaster::SFXIcon() const {
    return SFX().Icon();
}
void TkvZipMaster::SetSFXIcon(const std::vector<uint8_t>& icon) {
    SFX().SetIcon(icon);
}

std::string TkvZipMaster::SFXMessage() const {
    return SFX().Message();
}

void TkvZipMaster::SetSFXMessage(const std::string& text) {
    int32_t style = 0;
    std::string message = text;
    // Only the first character is examined: "\x02Continue?" is stored as "Continue?" with the
    // Yes/No style.
    if (!message.empty() && message[0] == kMsgOkCancel)
        style = kStyleOkCancelInfo;
    else if (!message.empty() && message[0] == kMsgYesNo)
        style = kStyleYesNoQuestion;
    if (style != 0)
        message.erase(0, 1);
    SFX().SetMessageStyle(style);
    SFX().SetMessage(message);
}

SFXOpts TkvZipMaster::SFXOptions() const {
    SFXOpts options;
    // Bits of the stored word that are not in the table are ignored.
    for (const SfxOptionBit& b : kSfxOptionBits)
        if (SFX().Options() & b.bit)
            options.Include(b.option);
    return options;
}

void TkvZipMaster::SetSFXOptions(SFXOpts options) {
    uint16_t word = 0;
    for (const SfxOptionBit& b : kSfxOptionBits)
        if (options.Contains(b.option))
            word |= b.bit;
    SFX().SetOptions(word);
}

OvrOpts TkvZipMaster::SFXOverWriteMode() const {
    switch (SFX().OverWriteMode()) {
    case sfxOverwriteAlways:
        return OvrOpts::OvrAlways;
    case sfxOverwriteNever:
        return OvrOpts::OvrNever;
    // Any mode other than always or never reads back as confirm.
    default:
        return OvrOpts::OvrConfirm;
    }
}

void TkvZipMaster::SetSFXOverWriteMode(OvrOpts mode) {
    switch (mode) {
    case OvrOpts::OvrAlways:
        SFX().SetOverWriteMode(sfxOverwriteAlways);
        break;
    case OvrOpts::OvrNever:
        SFX().SetOverWriteMode(sfxOverwriteNever);
        break;
    // OvrConfirm and any other mode become the ask setting.
    default:
        SFX().SetOverWriteMode(sfxOverwriteAsk);
        break;
    }
}
