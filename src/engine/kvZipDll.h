// The compressor's command block. TZipDllCommand fills a KvzZipCmd (kvZipLibApi.h) from the worker's
// copies of the properties for one add: every switch, the archive to write, the store-only suffixes,
// one file-spec record per FSpecArgs line and the exclusion texts. It owns every text and array the
// block points to, so all of them are freed together when the command goes, also after an exception.
//
// When the caller asks for it (FSpecMarkers), a FSpecArgs line may carry its own switches: a first ">"
// makes its specification recurse, a first "|" keeps it from recursing; "<" followed by a password
// gives the specification its own password, and a "<" followed by a space or standing last turns
// encryption off for it. Otherwise, and for a line that names an existing file or folder, the line is
// a path or pattern as it stands: Linux file names may hold each of these characters.
#pragma once

#include "kvZipLibApi.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TkvZipWorker;

// One FSpecArgs line taken apart.
struct TZipSpecLine {
    std::string Spec; // trimmed; empty gives no text
    bool HasPassword = false;
    std::string Password; // when HasPassword
    int32_t Encrypt = 0;  // KVZ_SPEC_OWN_PASSWORD, 0, or the block's flag
    uint16_t Recurse = 0; // KVZ_TRUE16 or 0
};

// Takes a line apart; the defaults are the block's recursion and encryption flags and the password.
TZipSpecLine ParseZipSpecLine(const std::string& line, uint16_t defaultRecurse, int32_t defaultEncrypt,
                              const std::string& password);

// A line taken as it stands, with the block's recursion, encryption and password.
TZipSpecLine LiteralZipSpecLine(const std::string& line, uint16_t defaultRecurse, int32_t defaultEncrypt,
                                const std::string& password);

// ".gif:.png:..." for the members of `suffixes` up to assEXE, then `extSuffixes` (the converted
// ExtAddStoreSuffixes, ending in ":") when assEXT is present; without the final ":". Empty for none.
std::string StoreSuffixList(AddStoreExts suffixes, const std::string& extSuffixes);

// The 8 characters "mm dd yy" of a date given in days since 1899-12-30.
std::string FormatFromDate(double days);

class TZipDllCommand {
public:
    // The block for adding to `archiveName` (the target: a temporary name for a multi-volume set).
    TZipDllCommand(TkvZipWorker& worker, const std::string& archiveName);
    TZipDllCommand(const TZipDllCommand&) = delete;
    TZipDllCommand& operator=(const TZipDllCommand&) = delete;

    // Adds one file-spec record per line of `specs` and the exclusion texts of `excludes`.
    void SetFileSpecs(const std::vector<std::string>& specs, const std::vector<std::string>& excludes);

    KvzZipCmd* Block() { return &FBlock; }

private:
    // Whether the markers of `line` are read: only when asked for, and never in a line that names an
    // existing file or folder.
    bool ReadsMarkers(const std::string& line) const;
    // A copy of `text` that lives as long as the command; its address for the block.
    const char* Keep(const std::string& text);
    const char* KeepOrNull(const std::string& text) { return text.empty() ? nullptr : Keep(text); }

    TkvZipWorker& FWorker;
    KvzZipCmd FBlock{};
    std::deque<std::string> FTexts; // a deque never moves its elements, so the addresses stay valid
    std::vector<KvzZipFileSpec> FSpecs;
    std::vector<const char*> FExcludes;
};
