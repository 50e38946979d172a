/*
 * Builds the list of disk items to archive from the settings' specifications. Collect expands each
 * specification in turn: a wildcard leaf makes WalkFolder list the parent folder, while a plain
 * path is examined alone through Inspect. Folders are entered through EnterFolder, which checks
 * walkPath_ (device and inode of each folder on the current descent) to refuse a loop. Every
 * candidate passes the hidden, exclusion, skip-file and date filters, gets its archive name from
 * ArchiveName, and only the first item for a name is kept. walkedFolders_ collects the folders
 * entered outside any link and is sorted deepest first at the end.
 */
#include "FileCollector.h"

#include "ZipCallbacks.h"

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zipdll {
namespace {

// Doubles the buffer for as long as getcwd reports ERANGE; any other failure gives "/". Returning
// c_str() drops the unused trailing NULs.
std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

// Adds a slash only when one is missing: ("/", "a") gives "/a", ("/x", "a") gives "/x/a", and an
// empty folder gives the bare name.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a" gives ".", "/a" gives "/", "/x/a" gives "/x".
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// Names of a folder's entries in byte order, so the archive does not depend on the file system's order.
std::optional<std::vector<std::string>> ListFolder(const std::string& folder) {
    // The deleter closes the stream on every return; a failed opendir yields nullopt, and
    // WalkFolder then reports it with errno.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir.get())) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Splits at the last dot unless that dot is the first character, so ".bashrc" is all stem and
// becomes "_BASHRC". "report.final.txt" has stem "report.final", cleaned to "REPORT_F", and gives
// "REPORT_F.TXT".
std::string DosComponent(const std::string& component) {
    auto clean = [](std::string part, size_t limit) {
        std::string out;
        for (char c : part) {
            if (out.size() == limit)
                break;
            unsigned char u = static_cast<unsigned char>(c);
            // The limit counts output characters. Unlisted ASCII characters and each UTF-8 lead
            // byte (11xxxxxx) become "_". Continuation bytes (10xxxxxx) add nothing.
            if (u < 0x80 && (std::isalnum(u) || strchr("!#$%&'()-@^_`{}~", c)))
                out.push_back(static_cast<char>(std::toupper(u)));
            else if (u < 0x80 || (u & 0xC0) == 0xC0)
                out.push_back('_'); // one "_" per character, not per byte
        }
        return out;
    };
    size_t dot = component.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? component : component.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : component.substr(dot + 1);
    std::string out = clean(stem, 8);
    // A stem that cleans to nothing, such as an empty component, still yields one "_".
    if (out.empty())
        out.push_back('_');
    std::string dosExt = clean(ext, 3);
    return dosExt.empty() ? out : out + "." + dosExt;
}

} // namespace

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?[") != std::string::npos;
}

bool MatchWild(const std::string& pattern, const std::string& name) {
    // Without this shortcut fnmatch would make "*.*" demand a dot, so "README" would not match.
    if (pattern == "*.*" || pattern == "*")
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// Splits on "/" up to and including the last component. ".." at the root is dropped, and the
// result always starts with "/", even for relative input: "a/./b/../c" gives "/a/c" and "" gives
// "/".
std::string NormalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Converts each component and keeps its slash. The loop ends once start reaches the end, so a
// trailing "/" adds no empty component: "docs/Read me.txt" gives "DOCS/READ_ME.TXT".
std::string DosName(const std::string& name) {
    std::string out;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        bool folder = end != std::string::npos;
        if (!folder)
            end = name.size();
        out += DosComponent(name.substr(start, end - start));
        if (folder)
            out += "/";
        start = end + 1;
    }
    return out;
}

FileCollector::FileCollector(const ZipSettings& settings, dev_t skipDevice, ino_t skipInode, Notify notify,
                             Tick tick, Listed listed)
    : settings_(settings), skipDevice_(skipDevice), skipInode_(skipInode), notify_(std::move(notify)),
      tick_(std::move(tick)), listed_(std::move(listed)) {
    base_ = settings.rootDir.empty() ? CurrentFolder() : NormalizePath(settings.rootDir);
}

std::vector<DiskItem> FileCollector::Collect() {
    for (const SpecLine& spec : settings_.specs)
        ExpandSpec(spec);
    // Longer paths first puts a folder before its parents. The stable sort keeps walk order among
    // paths of equal length.
    std::stable_sort(walkedFolders_.begin(), walkedFolders_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return std::move(items_);
}

void FileCollector::Pulse() {
    // Long walks keep the caller's window alive and let it cancel.
    if (++pulse_ % 256 == 0 && tick_)
        tick_();
}

// Archive names come from the base name alone, from the path below base_, or else from the
// absolute path without its "/". With base "/home/u", "/home/u/a/b.txt" gives "a/b.txt". The slash
// check keeps "/home/user2" from counting as under "/home/u".
std::string FileCollector::ArchiveName(const std::string& diskPath, bool isFolder) const {
    std::string name;
    if (settings_.junkDirNames) {
        name = BaseName(diskPath);
    } else if (base_ != "/" && diskPath.size() > base_.size() &&
               diskPath.compare(0, base_.size(), base_) == 0 && diskPath[base_.size()] == '/') {
        name = diskPath.substr(base_.size() + 1);
    } else {
        name = diskPath.substr(1); // absolute path without its leading "/"
    }
    if (settings_.forceDos)
        name = DosName(name);
    // An empty name (the path "/") stays empty, and AddItem drops it.
    if (isFolder && !name.empty())
        name += "/";
    return name;
}

// A pattern is tried on the leaf, the name without its trailing slash, the name as given and the
// full disk path; any match excludes. So "*.o" excludes by leaf, and "build/" matches a folder's
// name.
bool FileCollector::IsExcluded(const std::string& diskPath, const std::string& name) const {
    std::string bare = name;
    if (!bare.empty() && bare.back() == '/')
        bare.pop_back();
    std::string leaf = BaseName(bare);
    for (const std::string& pattern : settings_.excludes) {
        if (MatchWild(pattern, leaf) || MatchWild(pattern, bare) || MatchWild(pattern, name) ||
            MatchWild(pattern, diskPath))
            return true;
    }
    return false;
}

void FileCollector::Note(const ziplib::LibNote& note) {
    if (notify_)
        notify_(kNote, note);
}

// The archive file and the date filter are checked only for non-folders. For a name seen before,
// the first item stays; a later file is reported and a later folder is dropped quietly. The
// listener gets the item's index in items_.
void FileCollector::AddItem(const std::string& diskPath, const struct stat& info, const SpecLine& spec,
                            bool behindLink) {
    Pulse();
    bool folder = S_ISDIR(info.st_mode);
    if (!folder) {
        if (info.st_dev == skipDevice_ && info.st_ino == skipInode_)
            return;
        if (settings_.fromDate && info.st_mtime < *settings_.fromDate)
            return;
    }
    std::string name = ArchiveName(diskPath, folder);
    if (name.empty())
        return;
    if (!seenNames_.insert(name).second) {
        if (!folder)
            Note(ziplib::Note(KVZ_NOTE_DUPLICATE_NAME, diskPath, name));
        return;
    }
    items_.push_back(DiskItem{diskPath, name, info, &spec, behindLink});
    if (listed_)
        listed_(items_.back(), items_.size() - 1);
}

// lstat comes first, so a link is kept as itself when links are stored. Otherwise stat follows it,
// and a dangling link gives nullopt. With reportProblems false, failures pass without a note.
std::optional<FileCollector::Found> FileCollector::Inspect(const std::string& path, bool reportProblems) {
    Found found;
    if (lstat(path.c_str(), &found.info) != 0) {
        if (reportProblems)
            Note(ziplib::Note(KVZ_NOTE_NAME_NOT_MATCHED, path));
        return std::nullopt;
    }
    if (!S_ISLNK(found.info.st_mode) || settings_.storeLinks)
        return found;
    // Followed, as Info-ZIP does: the archive holds what the link leads to, under the link's name.
    found.link = true;
    if (stat(path.c_str(), &found.info) != 0) {
        if (reportProblems)
            Note(ziplib::Note(KVZ_NOTE_LINK_LEADS_NOWHERE, path));
        return std::nullopt;
    }
    return found;
}

// The folder's id is pushed before the walk and popped after, so walkPath_ holds only the current
// chain of folders. Everything beneath a link inherits behindLink.
void FileCollector::EnterFolder(const std::string& folder, const struct stat& info, bool link,
                                const std::string& pattern, const SpecLine& spec, bool behindLink) {
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (std::find(walkPath_.begin(), walkPath_.end(), id) != walkPath_.end()) {
        Note(ziplib::Note(KVZ_NOTE_LINK_LOOP, folder));
        return;
    }
    if (!link && !behindLink)
        walkedFolders_.push_back(folder);
    walkPath_.push_back(id);
    WalkFolder(folder, pattern, true, spec, behindLink || link);
    walkPath_.pop_back();
}

void FileCollector::ExpandSpec(const SpecLine& spec) {
    // Relative patterns start from base_.
    std::string path = spec.pattern[0] == '/' ? spec.pattern : Join(base_, spec.pattern);
    std::string leaf = BaseName(path);
    walkPath_.clear();
    if (HasWildcard(leaf)) {
        // Seeding walkPath_ with the parent folder lets a link back to it be caught as a loop.
        const std::string folder = NormalizePath(ParentOf(path));
        struct stat info {};
        if (stat(folder.c_str(), &info) == 0)
            walkPath_.emplace_back(info.st_dev, info.st_ino);
        WalkFolder(folder, leaf, spec.recurse, spec, false);
        return;
    }
    path = NormalizePath(path);
    std::optional<Found> found = Inspect(path, true);
    if (!found)
        return;
    const struct stat& info = found->info;
    // An excluded folder drops its whole subtree. The folder gets an entry of its own only with
    // folderEntries, and recursion into it uses "*".
    if (S_ISDIR(info.st_mode)) {
        if (IsExcluded(path, ArchiveName(path, true)))
            return;
        if (settings_.folderEntries)
            AddItem(path, info, spec, false);
        if (spec.recurse)
            EnterFolder(path, info, found->link, "*", spec, false);
    } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
        if (!IsExcluded(path, ArchiveName(path, false)))
            AddItem(path, info, spec, false);
    } else {
        Note(ziplib::Note(KVZ_NOTE_NOT_REGULAR_FILE, spec.pattern));
    }
}

void FileCollector::WalkFolder(const std::string& folder, const std::string& pattern, bool recurse,
                               const SpecLine& spec, bool behindLink) {
    auto names = ListFolder(folder);
    // An unreadable folder is reported with kErrOpen, and the caller's walk goes on with its
    // siblings.
    if (!names) {
        if (notify_)
            notify_(kErrOpen, ziplib::Note(KVZ_NOTE_CANNOT_READ_FOLDER, folder, strerror(errno)));
        return;
    }
    for (const std::string& entry : *names) {
        Pulse();
        if (IsHidden(entry) && !settings_.addHidden)
            continue;
        std::string path = Join(folder, entry);
        // Matching is decided before Inspect, so entries the pattern does not name fail silently.
        const bool matches = MatchWild(pattern, entry);
        std::optional<Found> found = Inspect(path, matches);
        if (!found)
            continue;
        const struct stat& info = found->info;
        if (S_ISDIR(info.st_mode)) {
            // Subfolders are entered whether or not they match, so "*.txt" with recursion finds
            // text files at every depth, but a folder entry is added only for a matching name.
            if (!recurse || IsExcluded(path, ArchiveName(path, true)))
                continue;
            if (settings_.folderEntries && matches)
                AddItem(path, info, spec, behindLink);
            EnterFolder(path, info, found->link, pattern, spec, behindLink);
        } else if (!matches || IsExcluded(path, ArchiveName(path, false))) {
            continue;
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            AddItem(path, info, spec, behindLink);
        } else {
            Note(ziplib::Note(KVZ_NOTE_NOT_REGULAR_FILE, path));
        }
    }
}

} // namespace zipdll
