// The extract and the test: the decompressor library unpacks (or, with ExtrTest, only checks) the
// entries of ZipFileName named by FSpecArgs. The worker makes sure the directory has been read, joins
// a multi-volume set into one temporary archive first, fills the decompressor's command block, calls
// the library once and cleans up. The library writes every file under a temporary name and renames it
// into place only when it is complete, and refuses entries that would land outside the destination.
#include "kvUnzDll.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "PathUtils.h"
#include "TempName.h"

#include <unistd.h>

int TkvZipWorker::Extract() {
    SetSuccessCount(0);
    SetErrCode(0);
    SetErrMessage(std::string());
    const unsigned passwordReqCount = PasswordReqCount();

    if (ZipFileName().empty()) {
        ShowZipMessage(GE_NoZipSpecified, std::string());
        return ErrCode();
    }
    if (DirCount() == 0) {
        List();
        if (DirCount() == 0) {
            if (ErrCode() == 0)
                ShowZipMessage(DS_FileOpen, std::string());
            return ErrCode();
        }
    }
    if (UnzBusy())
        return ErrCode();

    // Nobody could answer a password question: tell the library never to ask.
    const bool askNoPassword = Unattended() && Password().empty() && !OnPasswordError;
    if (askNoPassword) {
        SetPasswordReqCount(0);
        ShowZipMessage(EX_UnAttPassword, std::string());
    }

    SetCancel(false);
    SetUnzBusy(true);
    std::string archive = ZipFileName();
    std::string joined;
    if (MultiVolume()) {
        joined =
            TempDir().empty() ? platform::SystemTempFolder() : platform::IncludeTrailingSeparator(TempDir());
        if (ReadSpan(ZipFileName(), joined, false) != 0) {
            SetUnzBusy(false);
            return ErrCode();
        }
        archive = joined;
    }
    auto removeJoined = [&joined] {
        if (!joined.empty())
            unlink(joined.c_str());
    };

    int version = 0;
    try {
        version = UnzDll().RequireVersion(TZipLibLoader::kRequiredVersion, false);
    } catch (const EZipMaster& e) {
        ShowExceptionError(e);
    }
    if (version == 0) {
        removeJoined();
        SetUnzBusy(false);
        return ErrCode();
    }

    try {
        TUnzDllCommand command(*this, archive, version);
        if (!ExtrBaseDir().empty() && !ExtrOptions().Contains(ExtrOptsEnum::ExtrTest)) {
            if (ExtrOptions().Contains(ExtrOptsEnum::ExtrForceDirs))
                platform::ForceDirectories(ExtrBaseDir());
            if (!platform::DirExists(ExtrBaseDir()))
                throw EZipMaster::Drive(EX_NoExtrDir, ExtrBaseDir());
            command.SetBaseDir(ExtrBaseDir());
        }
        command.SetFileSpecs(FSpecArgs());
        SetEventError(std::string());
        SetSuccessCount(UnzDll().Execute(command.Block()));
    } catch (EZipMaster& e) {
        if (!EventError().empty())
            e.SetMessage(e.Message() + EventError());
        ShowExceptionError(e);
        SetSuccessCount(0);
    } catch (...) {
        ShowZipMessage(EX_FatalUnZip, std::string());
        SetSuccessCount(0);
    }

    FSpecArgs().clear();
    removeJoined();
    if (askNoPassword)
        SetPasswordReqCount(passwordReqCount);
    UnzDll().Detach(TZipLibLoader::kHoldOperation);
    SetCancel(false);
    SetUnzBusy(false);
    return ErrCode();
}
