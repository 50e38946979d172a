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
    SetCancel(false);
    SetUnzBusy(true);
    std::string joined;
    bool libraryStep = false;
    TryFinally(
        [&] {
            if (askNoPassword) {
                SetPasswordReqCount(0);
                ShowZipMessage(EX_UnAttPassword, std::string());
            }
            std::string archive = ZipFileName();
            if (MultiVolume()) {
                joined = TempDir().empty() ? platform::SystemTempFolder()
                                           : platform::IncludeTrailingSeparator(TempDir());
                if (ReadSpan(ZipFileName(), joined, false) != 0)
                    return;
                archive = joined;
            }
            int version = 0;
            try {
                version = UnzDll().RequireVersion(TZipLibLoader::kRequiredVersion, false);
            } catch (const EZipMaster& e) {
                ShowExceptionError(e);
            }
            if (version == 0)
                return;
            libraryStep = true;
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
                SetSuccessCount(0);
                if (!EventError().empty())
                    e.SetMessage(e.Message() + EventError());
                ShowExceptionError(e);
            } catch (...) {
                SetSuccessCount(0);
                ShowZipMessage(EX_FatalUnZip, std::string());
            }
        },
        [&] {
            if (!joined.empty())
                unlink(joined.c_str());
            if (askNoPassword)
                SetPasswordReqCount(passwordReqCount);
            if (libraryStep) {
                FSpecArgs().clear();
                SetCancel(false);
            }
            SetUnzBusy(false);
            if (libraryStep)
                UnzDll().Detach(TZipLibLoader::kHoldOperation);
        });
    return ErrCode();
}
