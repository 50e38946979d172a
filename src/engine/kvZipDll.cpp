/*
 * Builds the compressor's add command. The constructor copies the worker's options into a
 * KvzZipCmd, turning set members into the library's true and false flags. SetFileSpecs then
 * attaches one record per specification line, plus the exclusions. Each line is read with its
 * markers or as it stands, chosen by ReadsMarkers from FSpecMarkers and from whether the line
 * names an existing path. Every string the block points at is copied through Keep, so those
 * pointers live as long as the command. The spec and exclusion counts stay zero from
 * value-initialization until SetFileSpecs runs.
 */
#include "kvZipDll.h"

#include "kvZCallBck.h"
#include "kvZipWrkr.h"

#include "PathUtils.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

int32_t Flag(bool value) {
    return value ? KVZ_TRUE : KVZ_FALSE;
}

// Without leading and trailing spaces and control characters.
std::string Trimmed(const std::string& text) {
    // Any byte up to 32 counts as blank, so tabs and newlines go too; the unsigned cast keeps
    // bytes above 127. An all-blank line gives an empty string.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// Extensions of assGIF .. assEXE in enumeration order.
constexpr const char* kStoreSuffixes[] = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh",  "arj", "taz",
                                          "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar", "exe"};

} // namespace

TZipSpecLine ParseZipSpecLine(const std::string& line, uint16_t defaultRecurse, int32_t defaultEncrypt,
                              const std::string& password) {
    TZipSpecLine out;
    // Defaults come first, so a line without markers keeps the block's flags and password.
    out.Recurse = defaultRecurse;
    out.Encrypt = defaultEncrypt;
    std::string rest = line;
    // Only the first character is checked: ">*.txt" forces recursion and "|*.txt" turns it off,
    // with the sign removed.
    if (!rest.empty() && (rest[0] == '>' || rest[0] == '|')) {
        out.Recurse = rest[0] == '>' ? KVZ_TRUE16 : 0;
        rest.erase(0, 1);
    }
    const size_t marker = rest.find('<');
    // Without a marker the line takes the block's password; HasPassword is set only when that
    // password is non-empty.
    if (marker == std::string::npos) {
        out.HasPassword = !password.empty();
        out.Password = password;
    } else if (marker + 1 < rest.size() && rest[marker + 1] != ' ') {
        out.HasPassword = true;
        out.Password = rest.substr(marker + 1);
        out.Encrypt = KVZ_SPEC_OWN_PASSWORD;
        rest.erase(marker);
    } else {
        // Encryption off; the marker is taken off the end of the line where it stands there.
        out.Encrypt = KVZ_SPEC_ENCRYPT_OFF;
        // "*.doc< " drops 2 characters and "*.doc<" drops 1; both leave "*.doc". The min keeps a
        // line shorter than drop from underflowing.
        const size_t drop = marker + 1 < rest.size() ? 2 : 1;
        rest.erase(rest.size() - std::min(drop, rest.size()));
    }
    out.Spec = Trimmed(rest);
    return out;
}

TZipSpecLine LiteralZipSpecLine(const std::string& line, uint16_t defaultRecurse, int32_t defaultEncrypt,
                                const std::string& password) {
    TZipSpecLine out;
    // The line is not trimmed, so spaces and marker characters stay part of the spec.
    out.Spec = line;
    out.Recurse = defaultRecurse;
    out.Encrypt = defaultEncrypt;
    out.HasPassword = !password.empty();
    out.Password = password;
    return out;
}

// The loop index is the enumeration's ordinal, so the table must follow that order. {assGIF,
// assZIP} gives ".gif:.zip", and {assPNG, assEXT} with ".abc:" gives ".png:.abc".
std::string StoreSuffixList(AddStoreExts suffixes, const std::string& extSuffixes) {
    std::string list;
    for (size_t i = 0; i < std::size(kStoreSuffixes); ++i)
        if (suffixes.Contains(static_cast<AddStoreSuffixEnum>(i)))
            list += std::string(".") + kStoreSuffixes[i] + ":";
    if (suffixes.Contains(AddStoreSuffixEnum::assEXT))
        list += extSuffixes;
    if (!list.empty())
        list.pop_back();
    return list;
}

std::string FormatFromDate(double days) {
    // Days since 1899-12-30 to a civil date (proleptic Gregorian), counted from 1970-01-01.
    const int64_t z = static_cast<int64_t>(std::floor(days)) - 25569 + 719468;
    // Subtracting 146096 first makes the division round down for negative day counts, keeping doe
    // within 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[16];
    // The text is always 8 characters: month and day have at most two digits, and the year is
    // reduced to 0..99, also for negative years.
    std::snprintf(text, sizeof text, "%02d %02d %02d", static_cast<int>(month), static_cast<int>(day),
                  static_cast<int>(((year % 100) + 100) % 100));
    return text;
}

TZipDllCommand::TZipDllCommand(TkvZipWorker& worker, const std::string& archiveName) : FWorker(worker) {
    const AddOpts o = worker.AddOptions();
    auto has = [&](AddOptsEnum option) { return o.Contains(option); };
    KvzZipCmd& b = FBlock;
    b.Handle = nullptr; // the libraries open no windows of their own here
    b.Caller = static_cast<void*>(&worker);
    b.Version = KVZ_ENGINE_VERSION;
    b.Callback = ZipCallbackProc;
    b.Trace = Flag(worker.Trace());
    b.Password = KeepOrNull(worker.Password());
    b.StoreSuffixes = KeepOrNull(StoreSuffixList(worker.AddStoreSuffixes(), worker.ExtAddStoreSuffixes()));
    b.Encrypt = Flag(has(AddOptsEnum::AddEncrypt));
    b.Aes = Flag(worker.AesEncryption());
    b.AddHiddenFiles = Flag(has(AddOptsEnum::AddHiddenFiles));
    b.AddVolume = Flag(has(AddOptsEnum::AddVolume));
    // NoSeparateDirs, JunkDirNames and NoSafe are negated: the option turns on what the library
    // flag turns off.
    b.NoSeparateDirs = Flag(!has(AddOptsEnum::AddSeparateDirs));
    b.FromDate = Flag(has(AddOptsEnum::AddFromDate));
    // Trace also switches on the library's verbose output.
    b.Verbose = Flag(worker.Verbose() || worker.Trace());
    b.Reserved56 = KVZ_TRUE;
    b.Level = worker.AddCompLevel();
    b.JunkDirNames = Flag(!has(AddOptsEnum::AddDirNames));
    b.Recurse = has(AddOptsEnum::AddRecurseDirs) ? KVZ_TRUE16 : 0;
    b.NoSafe = Flag(!has(AddOptsEnum::AddSafe));
    b.ForceDOS = Flag(has(AddOptsEnum::AddForceDOS));
    b.Move = Flag(has(AddOptsEnum::AddMove));
    b.StoreLinks = Flag(worker.StoreSymLinks());
    b.Update = Flag(has(AddOptsEnum::AddUpdate));
    // With both Update and Freshen set, only Update reaches the library.
    b.Freshen = Flag(has(AddOptsEnum::AddFreshen) && !has(AddOptsEnum::AddUpdate));
    b.ZipTime = Flag(has(AddOptsEnum::AddZipTime));
    const std::string date = FormatFromDate(worker.AddFrom());
    std::copy_n(date.begin(), sizeof b.Date, b.Date);
    // Keep rather than KeepOrNull, so the archive name is never null, even when empty.
    b.ArchiveName = Keep(archiveName);
    b.TempDir = KeepOrNull(worker.TempDir());
    // The comment's bytes as they are stored: decoding it for display must not re-encode it.
    b.ArchiveComment = KeepOrNull(worker.RawArchiveComment());
    b.ArchiveOnly = has(AddOptsEnum::AddArchiveOnly) ? 1 : 0;
    b.ResetArchive = has(AddOptsEnum::AddResetArchive) ? 1 : 0;
    b.AllowUndo = Flag(worker.HowToDelete() == DeleteOpts::htdAllowUndo);
    b.CodePage = worker.CodePage() == CodePageOpts::cpOEM ? KVZ_CODEPAGE_OEM : 0;
    b.OemCodePage = worker.OemCodePage();
    b.Version2 = KVZ_ENGINE_VERSION;
    // A relative RootDir is expanded against the current folder when the command is built.
    b.RootDir = worker.RootDir().empty() ? nullptr : Keep(platform::ExpandFileName(worker.RootDir()));
    b.BlockTag = KVZ_BLOCK_TAG;
}

void TZipDllCommand::SetFileSpecs(const std::vector<std::string>& specs,
                                  const std::vector<std::string>& excludes) {
    // assign drops the records of an earlier call; texts kept by that call stay in FTexts until
    // the command goes.
    FSpecs.assign(specs.size(), KvzZipFileSpec{});
    for (size_t i = 0; i < specs.size(); ++i) {
        const TZipSpecLine line =
            ReadsMarkers(specs[i])
                ? ParseZipSpecLine(specs[i], FBlock.Recurse, FBlock.Encrypt, FWorker.Password())
                : LiteralZipSpecLine(specs[i], FBlock.Recurse, FBlock.Encrypt, FWorker.Password());
        KvzZipFileSpec& record = FSpecs[i];
        // An all-blank line, trimmed to nothing by the marker reader, gets a null FileSpec.
        record.FileSpec = KeepOrNull(line.Spec);
        // Both readers set HasPassword only with a non-empty password, so no empty password text
        // is stored.
        record.Password = line.HasPassword ? Keep(line.Password) : nullptr;
        record.Encrypt = line.Encrypt;
        record.Recurse = line.Recurse;
    }
    FExcludes.clear();
    for (const std::string& exclude : excludes)
        FExcludes.push_back(Keep(exclude));
    FBlock.FileSpecCount = static_cast<int32_t>(FSpecs.size());
    // The arrays are not resized after this point, so these pointers stay valid until the next
    // SetFileSpecs.
    FBlock.FileSpecs = FSpecs.empty() ? nullptr : FSpecs.data();
    FBlock.ExcludeCount = static_cast<int32_t>(FExcludes.size());
    FBlock.Excludes = FExcludes.empty() ? nullptr : FExcludes.data();
    FBlock.BlockTag = KVZ_BLOCK_TAG;
}

bool TZipDllCommand::ReadsMarkers(const std::string& line) const {
    if (!FWorker.FSpecMarkers())
        return false;
    // Relative lines name paths below RootDir, or below the current folder without one.
    const std::string path = FWorker.RootDir().empty() || (!line.empty() && line[0] == '/')
                                 ? line
                                 : platform::PathJoin(platform::ExpandFileName(FWorker.RootDir()), line);
    struct stat info {};
    // lstat counts a symbolic link as existing even when its target is missing. If a file named
    // ">notes" exists, the line ">notes" adds that file instead of recursing into "notes". An
    // empty path or any lstat failure means the markers are read.
    return path.empty() || ::lstat(path.c_str(), &info) != 0;
}

const char* TZipDllCommand::Keep(const std::string& text) {
    // Each call adds a new copy, even of an equal text; nothing is freed before the command is
    // destroyed.
    FTexts.push_back(text);
    return FTexts.back().c_str();
}
