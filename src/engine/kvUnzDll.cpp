/*
 * Builds the decompressor's command block from the worker's settings and owns every text and spec
 * array it points to, so the block stays valid only while this object lives. Call SetBaseDir and
 * SetFileSpecs before passing Block() to the library.
 */
#include "kvUnzDll.h"

#include "kvZCallBck.h"
#include "kvZipWrkr.h"

namespace {

int32_t Flag(bool value) {
    return value ? KVZ_TRUE : KVZ_FALSE;
}

} // namespace

TUnzDllCommand::TUnzDllCommand(TkvZipWorker& worker, const std::string& archiveName, int version) {
    const ExtrOpts o = worker.ExtrOptions();
    auto has = [&](ExtrOptsEnum option) { return o.Contains(option); };
    KvzUnzCmd& b = FBlock;
    b.Handle = nullptr; // the libraries open no windows of their own here
    // ZipCallbackProc casts this back to the worker to route every callback.
    b.Caller = static_cast<void*>(&worker);
    b.Version = version;
    b.Callback = ZipCallbackProc;
    b.Trace = Flag(worker.Trace());
    b.OemCodePage = worker.OemCodePage();
    b.Password = Keep(worker.Password());
    b.Test = Flag(has(ExtrOptsEnum::ExtrTest));
    b.Reserved40 = KVZ_TRUE;
    // Tracing implies verbose output.
    b.Verbose = Flag(worker.Verbose() || worker.Trace());
    b.Update = Flag(has(ExtrOptsEnum::ExtrUpdate));
    // With both switches set, only Update reaches the library.
    b.Freshen = Flag(has(ExtrOptsEnum::ExtrFreshen) && !has(ExtrOptsEnum::ExtrUpdate));
    b.DirNames = Flag(has(ExtrOptsEnum::ExtrDirNames));
    b.Overwrite = Flag(has(ExtrOptsEnum::ExtrOverWrite));
    b.ArchiveName = Keep(archiveName);
    b.PasswordReqCount = static_cast<int32_t>(worker.PasswordReqCount());
    b.BlockTag = KVZ_BLOCK_TAG;
}

void TUnzDllCommand::SetBaseDir(const std::string& dir) {
    // An empty folder becomes a null pointer, not an empty text.
    FBlock.BaseDir = dir.empty() ? nullptr : Keep(dir);
}

void TUnzDllCommand::SetFileSpecs(const std::vector<std::string>& specs) {
    FSpecs.clear();
    // A first line of "*.*" means the whole archive; any later lines are then ignored.
    if (!specs.empty() && specs.front() != "*.*") {
        FSpecs.assign(specs.size(), KvzUnzFileSpec{});
        for (size_t i = 0; i < specs.size(); ++i)
            FSpecs[i].FileSpec = Keep(specs[i]);
    }
    // Count and pointer are rewritten on every call because assign may move the array.
    FBlock.FileSpecCount = static_cast<int32_t>(FSpecs.size());
    FBlock.FileSpecs = FSpecs.empty() ? nullptr : FSpecs.data();
    FBlock.BlockTag = KVZ_BLOCK_TAG;
}

const char* TUnzDllCommand::Keep(const std::string& text) {
    // A deque keeps earlier elements in place on push_back, so pointers already handed out stay
    // valid.
    FTexts.push_back(text);
    return FTexts.back().c_str();
}
