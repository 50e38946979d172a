// Turns the file specifications into the list of disk items to add: expands wildcards, walks
// subfolders, applies the hidden-file, date and exclusion filters, and gives every item the name it
// will have in the archive. Knows nothing of the archive's current entries.
#pragma once

#include "ZipSettings.h"

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zipdll {

struct DiskItem {
    std::string diskPath; // full path of the file or folder
    std::string name;     // name in the archive, "/" separated; folders end with "/"
    struct stat info {};  // of the file itself (symbolic links followed)
    const SpecLine* spec = nullptr;
    bool IsFolder() const { return S_ISDIR(info.st_mode); }
};

class FileCollector {
public:
    using Notify = std::function<void(int32_t code, const std::string& text)>;
    using Tick = std::function<void()>;

    // `skip` is the device and inode of a file never to add (the archive itself), or zero.
    FileCollector(const ZipSettings& settings, dev_t skipDevice, ino_t skipInode, Notify notify, Tick tick);

    std::vector<DiskItem> Collect();

    // Folders the walk went into below a specification's base, deepest first: candidates for removal
    // after a move.
    const std::vector<std::string>& WalkedFolders() const { return walkedFolders_; }

private:
    void ExpandSpec(const SpecLine& spec);
    void WalkFolder(const std::string& folder, const std::string& pattern, bool recurse,
                    const SpecLine& spec);
    void AddItem(const std::string& diskPath, const struct stat& info, const SpecLine& spec);
    bool IsExcluded(const std::string& diskPath, const std::string& name) const;
    std::string ArchiveName(const std::string& diskPath, bool isFolder) const;
    void Pulse();

    const ZipSettings& settings_;
    dev_t skipDevice_;
    ino_t skipInode_;
    Notify notify_;
    Tick tick_;
    std::string base_; // folder that relative specifications start from
    std::vector<DiskItem> items_;
    std::vector<std::string> walkedFolders_;
    std::set<std::pair<dev_t, ino_t>> seenFiles_;
    std::unordered_set<std::string> seenNames_;
    unsigned pulse_ = 0;
};

// Helpers with no state, shared with the tests.
bool HasWildcard(const std::string& text);
// Windows-style match of one name: "*.*" matches every name; otherwise fnmatch without flags.
bool MatchWild(const std::string& pattern, const std::string& name);
// Lexically normalised absolute path: "." and empty components dropped, ".." applied.
std::string NormalizePath(const std::string& path);
// An MS-DOS 8.3 form of each component of a "/" separated name, in upper case.
std::string DosName(const std::string& name);

} // namespace zipdll
