// The compressor's view of a command block: every switch, name and list copied out of the caller's
// memory into plain C++ values, so the rest of the library never touches the block.
#pragma once

#include "kvZipLibApi.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zipdll {

// One file specification: a path or wildcard pattern with its own recursion and encryption.
struct SpecLine {
    std::string pattern;  // as given, with "\" turned into "/"
    bool recurse = false; // walk into subfolders
    bool encrypt = false;
    std::string password; // empty: the block's password, or ask for one
};

struct ZipSettings {
    std::string archivePath;
    std::string tempDir;                    // empty: beside the archive
    std::string rootDir;                    // empty: the current folder
    std::string archiveComment;             // kept in the new archive
    std::string password;                   // default password of encrypted specifications
    bool aes = false;                       // encrypt with WinZip AES-256, not the traditional way
    int level = 6;                          // 0 stores, 1..9 deflate
    std::vector<std::string> storeSuffixes; // lower case, each with its dot
    bool addHidden = false;
    bool junkDirNames = false;      // store bare file names
    bool folderEntries = false;     // folders get entries of their own
    std::optional<time_t> fromDate; // add only files modified at or after this time
    bool move = false;
    bool storeLinks = false; // symbolic links become link entries instead of what they lead to
    bool update = false;
    bool freshen = false;
    bool zipTime = false;
    bool forceDos = false;
    bool oemNames = false;
    uint32_t oemCodePage = 0; // of OEM names; 0: the default
    bool allowUndo = false;
    bool verbose = false;
    std::vector<SpecLine> specs;
    std::vector<std::string> excludes; // "\" turned into "/"
};

// Copies the block; nullopt when it cannot describe an operation (no archive name, negative counts,
// a count without its array).
std::optional<ZipSettings> ReadSettings(const KvzZipCmd& cmd);

// "mm dd yy" as local midnight of that day; nullopt for anything else. Years below 80 are 20yy.
std::optional<time_t> ParseFromDate(const char (&date)[8]);

// ".zip:.rar:.gz" as lower-case suffixes; empty items are dropped.
std::vector<std::string> ParseSuffixList(const char* list);

} // namespace zipdll
