// Turns the file specifications into the list of disk items to add: expands wildcards, walks
// subfolders, applies the hidden-file, date and exclusion filters, and gives every item the name it
// will have in the archive. Knows nothing of the archive's current entries.
#pragma once

#include "LibNote.h"
#include "ZipSettings.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zipdll {

struct DiskItem {
    std::string diskPath; // full path of the file, folder or link
    std::string name;     // name in the archive, "/" separated; folders end with "/"
    struct stat info {};  // of what the name leads to; of the link itself when links are stored as links
    const SpecLine* spec = nullptr;
    // Reached through a symbolic link to a folder: the file belongs to that folder, not to the tree
    // being packed, and a move leaves it where it is.
    bool behindLink = false;
    bool IsFolder() const { return S_ISDIR(info.st_mode); }
    bool IsLink() const { return S_ISLNK(info.st_mode); }
};

class FileCollector {
public:
    using Notify = std::function<void(int32_t code, const ziplib::LibNote& note)>;
    using Tick = std::function<void()>;
    // Told of each item as it joins the list, with its place in it, so that work on it can start
    // while the walk goes on.
    using Listed = std::function<void(const DiskItem& item, size_t index)>;

    // `skip` is the device and inode of a file never to add (the archive itself), or zero.
    FileCollector(const ZipSettings& settings, dev_t skipDevice, ino_t skipInode, Notify notify, Tick tick,
                  Listed listed = nullptr);

    std::vector<DiskItem> Collect();

    // Folders the walk went into below a specification's base, deepest first: candidates for removal
    // after a move. Folders reached through a symbolic link are not among them.
    const std::vector<std::string>& WalkedFolders() const { return walkedFolders_; }

private:
    // What a name on the disk leads to: how the walk treats a symbolic link.
    struct Found {
        struct stat info {};
        bool link = false; // the name is a symbolic link that is followed
    };
    std::optional<Found> Inspect(const std::string& path, bool reportProblems);
    void ExpandSpec(const SpecLine& spec);
    void WalkFolder(const std::string& folder, const std::string& pattern, bool recurse, const SpecLine& spec,
                    bool behindLink);
    // Enters `folder` (reached through a link when `link`) unless that would lead the walk in a loop.
    void EnterFolder(const std::string& folder, const struct stat& info, bool link,
                     const std::string& pattern, const SpecLine& spec, bool behindLink);
    void AddItem(const std::string& diskPath, const struct stat& info, const SpecLine& spec, bool behindLink);
    bool IsExcluded(const std::string& diskPath, const std::string& name) const;
    std::string ArchiveName(const std::string& diskPath, bool isFolder) const;
    void Note(const ziplib::LibNote& note);
    void Pulse();

    const ZipSettings& settings_;
    dev_t skipDevice_;
    ino_t skipInode_;
    Notify notify_;
    Tick tick_;
    Listed listed_;
    std::string base_; // folder that relative specifications start from
    std::vector<DiskItem> items_;
    std::vector<std::string> walkedFolders_;
    // The folders from the one a walk started in down to the one it is in: a link to any of them
    // would lead round in a loop.
    std::vector<std::pair<dev_t, ino_t>> walkPath_;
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
