/*
 * Implements the engine's path helpers on "/"-separated strings, some purely textual and some
 * touching the file system. FileNameStart and ExtensionDot locate the file part and its extension,
 * and the Extract and Change functions build on them. PathJoin and the trailing-separator pair
 * normalize separators for ForceDirectories and ExpandFileName. The file-system calls (stat,
 * mkdir, opendir, fsync) report failure through their result rather than by throwing.
 */
#include "PathUtils.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Index just after the last separator, or 0 when there is none: "/a/b.zip" gives 3.
std::string::size_type FileNameStart(const std::string& path) {
    auto slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot in `path`, or npos when the file part has no dot.
std::string::size_type ExtensionDot(const std::string& path) {
    auto dot = path.rfind('.');
    // A dot in a folder name is no extension: for "/a.d/b" the dot at 2 lies before the file start
    // 5, so npos.
    if (dot == std::string::npos || dot < FileNameStart(path))
        return std::string::npos;
    return dot;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096
    // until the path fits; any other error falls back to "/".
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

bool SyncFolder(const std::string& folder) {
    // An empty folder means the current one.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool DirExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SpellingOnDisk(const std::string& path) {
    if (FileExists(path))
        return path;
    const std::string folder = ExtractFileDir(path);
    const std::string wanted = ExtractFileName(path);
    // Entries come in readdir order, so with several case variants of the name the first one
    // listed wins.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return path;
    std::string found = path;
    while (const dirent* item = ::readdir(dir)) {
        if (::strcasecmp(item->d_name, wanted.c_str()) == 0) {
            found = PathJoin(folder, item->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool ForceDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::string full = ExcludeTrailingSeparator(path);
    if (DirExists(full))
        return true;
    std::string parent = ExtractFileDir(full);
    // parent equals full only at "/" (its ExtractFileDir is itself), which ends the recursion;
    // parent is empty for a single relative component such as "x", which needs no parent.
    if (parent != full && !parent.empty() && !ForceDirectories(parent))
        return false;
    // Another process may create the folder between the checks; that is success too.
    return mkdir(full.c_str(), 0777) == 0 || (errno == EEXIST && DirExists(full));
}

std::string IncludeTrailingSeparator(const std::string& path) {
    if (path.empty() || path.back() == kPathSeparator)
        return path;
    return path + kPathSeparator;
}

std::string ExcludeTrailingSeparator(const std::string& path) {
    auto end = path.find_last_not_of(kPathSeparator);
    // Empty or all separators: an empty path stays empty and "///" becomes "/".
    if (end == std::string::npos)
        return path.empty() ? path : std::string(1, kPathSeparator);
    return path.substr(0, end + 1);
}

std::string PathJoin(const std::string& folder, const std::string& name) {
    // Leading separators of name are stripped, so joining "/etc" to "/tmp" gives "/tmp/etc" rather
    // than an absolute path.
    auto start = name.find_first_not_of(kPathSeparator);
    std::string tail = start == std::string::npos ? std::string() : name.substr(start);
    if (folder.empty())
        return tail;
    if (tail.empty())
        return folder;
    return IncludeTrailingSeparator(ExcludeTrailingSeparator(folder)) + tail;
}

std::string ExtractFilePath(const std::string& path) {
    return path.substr(0, FileNameStart(path));
}

std::string ExtractFileDir(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    // ExcludeTrailingSeparator keeps "/" as "/", so a file at the root has "/" as its folder
    // rather than "".
    return folder.empty() ? folder : ExcludeTrailingSeparator(folder);
}

std::string ExtractFileName(const std::string& path) {
    return path.substr(FileNameStart(path));
}

std::string ExtractFileExt(const std::string& path) {
    auto dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    auto dot = ExtensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string ExpandFileName(const std::string& path) {
    std::string absolute =
        !path.empty() && path.front() == kPathSeparator ? path : PathJoin(CurrentFolder(), path);
    std::vector<std::string> parts;
    std::string::size_type pos = 0;
    // The <= bound also reads the segment after the last separator; a trailing separator then
    // yields an empty part, which is skipped.
    while (pos <= absolute.size()) {
        auto next = absolute.find(kPathSeparator, pos);
        if (next == std::string::npos)
            next = absolute.size();
        std::string part = absolute.substr(pos, next - pos);
        if (part == "..") {
            // ".." at the top has nothing to pop and is dropped, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += kPathSeparator + part;
    if (result.empty())
        return std::string(1, kPathSeparator);
    // Trace: "/a/./b/../c/" yields parts a, c, so the result is "/a/c", and the trailing separator
    // restores "/a/c/".
    return absolute.back() == kPathSeparator ? IncludeTrailingSeparator(result) : result;
}

} // namespace platform
