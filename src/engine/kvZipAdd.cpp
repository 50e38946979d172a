// The add: packs the files named by FSpecArgs into ZipFileName with the compressor library. The
// worker checks the request, prepares the target (a temporary archive when a multi-volume set is to
// be written, a self-extractor stub when a new ".exe" archive is to be made), fills the compressor's
// command block, calls the library once, hands a temporary archive to the multi-volume writer, cleans
// up and reads the new directory.
//
// The library itself writes a new archive beside the old one and renames it into place only after
// success, so a failed, cancelled or interrupted add leaves the old archive as it was.
#include "kvZipDll.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "CodePage.h"
#include "Drives.h"
#include "PathUtils.h"
#include "TempName.h"

#include <strings.h>
#include <unistd.h>

namespace {

bool HasExeExtension(const std::string& name) {
    return strcasecmp(platform::ExtractFileExt(name).c_str(), ".exe") == 0;
}

// The folder of the archive; a bare name lives in the current folder.
std::string ArchiveFolder(const std::string& zipFileName) {
    const std::string dir = platform::ExtractFileDir(zipFileName);
    return dir.empty() ? std::string(".") : dir;
}

} // namespace

int TkvZipWorker::Add() {
    SetSuccessCount(0);
    AddOpts options = AddOptions();
    if (FSpecArgs().empty()) {
        if (!options.Contains(AddOptsEnum::AddFreshen) && !options.Contains(AddOptsEnum::AddUpdate)) {
            ShowZipMessage(AD_NothingToZip, std::string());
            return ErrCode();
        }
        // Nothing named: freshen everything in the archive, in subfolders too.
        options.Exclude(AddOptsEnum::AddUpdate)
            .Include(AddOptsEnum::AddFreshen)
            .Include(AddOptsEnum::AddRecurseDirs);
        FSpecArgs().push_back("*.*");
    }
    if (options.Contains(AddOptsEnum::AddDiskSpanErase)) {
        options.Include(AddOptsEnum::AddDiskSpan);
        SetSpanOptions(SpanOptions() + SpanOpts{SpanOptsEnum::spWipeFiles});
    }
    SetAddOptions(options);
    const bool diskSpan = options.Contains(AddOptsEnum::AddDiskSpan);

    if (ZipFileName().empty()) {
        ShowZipMessage(GE_NoZipSpecified, std::string());
        return ErrCode();
    }
    if (Unattended() && options.Contains(AddOptsEnum::AddEncrypt) && Password().empty()) {
        ShowZipMessage(AD_UnattPassword, std::string());
        return ErrCode();
    }
    // The compressor takes the password whole or not at all: cut, it would open nothing.
    if (platform::Utf8Length(Password()) > KVZ_PASSWORD_MAX) {
        ShowZipMessage(PW_TooLong, "");
        return ErrCode();
    }
    std::string target = ZipFileName();
    if (diskSpan) {
        if (options.Contains(AddOptsEnum::AddFreshen) || options.Contains(AddOptsEnum::AddUpdate)) {
            ShowZipMessage(AD_NoFreshenUpdate, std::string());
            return ErrCode();
        }
        if (HasExeExtension(ZipFileName())) {
            ShowZipMessage(DS_NoSFXSpan, std::string());
            return ErrCode();
        }
        // No volume could be written: said now, not as a full disk once the files are packed.
        if (MaxVolumeSize() > 0 && MaxVolumeSize() < MinFreeVolumeSize()) {
            ShowExceptionError(EZipMaster::Fmt(DS_VolumeTooSmall, MaxVolumeSize(), MinFreeVolumeSize()));
            return ErrCode();
        }
        target = platform::MakeTempName(TempDir());
        if (target.empty()) {
            ShowZipMessage(DS_NoTempFile, std::string());
            return ErrCode();
        }
        // Only the name was wanted: the compressor makes the archive itself.
        unlink(target.c_str());
        if (Verbose() && OnMessage)
            OnMessage(Sender(), 0, GetMsgFmt(GE_TempZip, target));
    }
    if (ZipBusy())
        return ErrCode();

    if (HasExeExtension(ZipFileName()) && FirstLocalHeaderOffset() == 0 &&
        !platform::FileExists(ZipFileName())) {
        try {
            WriteEmptySfx(ZipFileName());
        } catch (const EZipMaster& e) {
            ShowExceptionError(e);
            return ErrCode();
        }
    }

    int version = 0;
    try {
        version = ZipDll().RequireVersion(TZipLibLoader::kRequiredVersion, false);
    } catch (const EZipMaster& e) {
        ShowExceptionError(e);
        return ErrCode();
    }
    if (version == 0)
        return ErrCode();

    SetZipBusy(true);
    SetCancel(false);
    StartWaitCursor();
    FPendingSpanSource = diskSpan ? target : std::string();
    FPendingSpanResult = 0;
    TryFinally(
        [&] {
            try {
                TZipDllCommand command(*this, target);
                const bool removableTarget =
                    diskSpan && !platform::IsFixedDrive(ArchiveFolder(ZipFileName()));
                if (!removableTarget) {
                    const std::string folder = ArchiveFolder(ZipFileName());
                    if (options.Contains(AddOptsEnum::AddForceDest))
                        platform::ForceDirectories(folder);
                    if (!platform::DirExists(folder))
                        throw EZipMaster::Drive(AD_DestDirMissing, folder);
                }
                command.SetFileSpecs(FSpecArgs(), FSpecArgsExcl());
                SetEventError(std::string());
                SetSuccessCount(ZipDll().Execute(command.Block()));
                if (diskSpan && SuccessCount() > 0 && WritePendingSpan() != 0)
                    SetSuccessCount(0);
            } catch (EZipMaster& e) {
                if (!EventError().empty())
                    e.SetMessage(e.Message() + EventError());
                ShowExceptionError(e);
            } catch (...) {
                ShowZipMessage(GE_FatalZip, std::string());
            }
        },
        [&] {
            FPendingSpanSource.clear();
            if (diskSpan)
                unlink(target.c_str());
            FSpecArgs().clear();
            FSpecArgsExcl().clear();
            StopWaitCursor();
            ExtraData().clear();
            SetCancel(false);
            SetZipBusy(false);
            ZipDll().Detach(TZipLibLoader::kHoldOperation);
        });
    if (SuccessCount() > 0)
        List();
    return ErrCode();
}

int TkvZipWorker::WritePendingSpan() {
    if (!FPendingSpanSource.empty()) {
        const std::string source = FPendingSpanSource;
        FPendingSpanSource.clear();
        FPendingSpanResult = WriteSpan(source, ZipFileName(), false);
    }
    return FPendingSpanResult;
}
