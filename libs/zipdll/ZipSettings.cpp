/*
 * Turns the engine's command record into ZipSettings. It checks the record's pointers and counts,
 * reads null strings as empty and turns backslashes into slashes in the root folder, the patterns
 * and the excludes. It clamps the level and parses the store-suffix list and the from-date. Each
 * encrypting spec without a password of its own takes the command's password.
 */
#include "ZipSettings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zipdll {
namespace {

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

std::string WithSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool Flag(int32_t value) {
    return value != 0;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

SpecLine ReadSpec(const KvzZipFileSpec& record, const std::string& defaultPassword) {
    SpecLine line;
    line.pattern = WithSlashes(Text(record.FileSpec));
    line.recurse = record.Recurse != 0;
    line.encrypt = record.Encrypt != KVZ_SPEC_ENCRYPT_OFF;
    if (line.encrypt)
        line.password = record.Password ? Text(record.Password) : defaultPassword;
    return line;
}

} // namespace

// Accepts only "MM DD YY", with spaces at places 2 and 5, in local time. Years below 80 count as
// 20xx: "03 15 24" gives tm_year 124 (2024), while "03 15 95" gives 1995. Any day up to 31 passes
// for every month, and mktime rolls it over, so "02 31 24" becomes 2 March 2024.
std::optional<time_t> ParseFromDate(const char (&date)[8]) {
    auto digit = [&](int i) { return std::isdigit(static_cast<unsigned char>(date[i])) != 0; };
    if (!digit(0) || !digit(1) || date[2] != ' ' || !digit(3) || !digit(4) || date[5] != ' ' || !digit(6) ||
        !digit(7))
        return std::nullopt;
    auto number = [&](int i) { return (date[i] - '0') * 10 + (date[i + 1] - '0'); };
    struct tm day {};
    day.tm_mon = number(0) - 1;
    day.tm_mday = number(3);
    int year = number(6);
    day.tm_year = year < 80 ? year + 100 : year;
    day.tm_isdst = -1;
    if (day.tm_mon < 0 || day.tm_mon > 11 || day.tm_mday < 1 || day.tm_mday > 31)
        return std::nullopt;
    time_t t = mktime(&day);
    if (t == static_cast<time_t>(-1))
        return std::nullopt;
    return t;
}

// Reads a colon-separated list, lowercased so that suffix matching ignores case. For example
// ".GZ::.zip:." gives ".gz" and ".zip", because empty pieces and "." are dropped.
std::vector<std::string> ParseSuffixList(const char* list) {
    std::vector<std::string> suffixes;
    std::string all = Lower(Text(list));
    size_t start = 0;
    // Runs while start <= size so the piece after the last colon is read; start then ends at size
    // + 1.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(start, end - start);
        if (!item.empty() && item != ".")
            suffixes.push_back(item);
        start = end + 1;
    }
    return suffixes;
}

std::optional<ZipSettings> ReadSettings(const KvzZipCmd& cmd) {
    // A missing or empty archive name, a negative count, or a positive count with no array rejects
    // the whole command.
    if (!cmd.ArchiveName || !*cmd.ArchiveName || cmd.FileSpecCount < 0 || cmd.ExcludeCount < 0 ||
        (cmd.FileSpecCount > 0 && !cmd.FileSpecs) || (cmd.ExcludeCount > 0 && !cmd.Excludes))
        return std::nullopt;
    ZipSettings s;
    s.archivePath = Text(cmd.ArchiveName);
    s.tempDir = Text(cmd.TempDir);
    s.rootDir = WithSlashes(Text(cmd.RootDir));
    s.archiveComment = Text(cmd.ArchiveComment);
    s.password = Text(cmd.Password);
    s.aes = Flag(cmd.Aes);
    s.level = std::clamp(cmd.Level, 0, 9);
    s.storeSuffixes = ParseSuffixList(cmd.StoreSuffixes);
    s.addHidden = Flag(cmd.AddHiddenFiles);
    s.junkDirNames = Flag(cmd.JunkDirNames);
    // Without folder names there are no folders to list, so junking names also drops folder
    // entries.
    s.folderEntries = !Flag(cmd.NoSeparateDirs) && !s.junkDirNames;
    if (Flag(cmd.FromDate))
        s.fromDate = ParseFromDate(cmd.Date);
    s.move = Flag(cmd.Move);
    s.storeLinks = Flag(cmd.StoreLinks);
    s.update = Flag(cmd.Update);
    // When both are set, update wins.
    s.freshen = Flag(cmd.Freshen) && !s.update;
    s.zipTime = Flag(cmd.ZipTime);
    s.forceDos = Flag(cmd.ForceDOS);
    s.oemNames = cmd.CodePage == KVZ_CODEPAGE_OEM;
    s.oemCodePage = cmd.OemCodePage;
    s.allowUndo = Flag(cmd.AllowUndo);
    s.verbose = Flag(cmd.Verbose) || Flag(cmd.Trace);
    for (int32_t i = 0; i < cmd.FileSpecCount; ++i) {
        SpecLine line = ReadSpec(cmd.FileSpecs[i], s.password);
        if (!line.pattern.empty())
            s.specs.push_back(std::move(line));
    }
    for (int32_t i = 0; i < cmd.ExcludeCount; ++i) {
        std::string exclude = WithSlashes(Text(cmd.Excludes[i]));
        if (!exclude.empty())
            s.excludes.push_back(std::move(exclude));
    }
    return s;
}

} // namespace zipdll
