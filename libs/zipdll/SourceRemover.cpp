#include "SourceRemover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zipdll {
namespace {

std::string HomeTrash() {
    if (const char* data = getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/Trash";
    const char* home = getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/Trash" : std::string();
}

// Percent-encoding of a path for the Path= line of a .trashinfo file.
std::string EncodePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-_.~", c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Creates a folder with its missing parents, private to the user as the trash must be.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves `path` into the home trash; false when that trash is missing or on another file system.
bool MoveToTrash(const std::string& path) {
    std::string trash = HomeTrash();
    if (trash.empty())
        return false;
    if (!MakeFolders(trash + "/files") || !MakeFolders(trash + "/info"))
        return false;
    std::string base = BaseName(path);
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string info = trash + "/info/" + name + ".trashinfo";
        int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        char date[32];
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        std::string text = "[Trash Info]\nPath=" + EncodePath(path) + "\nDeletionDate=" + date + "\n";
        bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (written && rename(path.c_str(), (trash + "/files/" + name).c_str()) == 0)
            return true;
        unlink(info.c_str());
        return false;
    }
    return false;
}

} // namespace

bool RemoveSource(const std::string& path, bool toTrash, std::string& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // Only emptied folders go; one still holding files that were not added stays silently.
        if (rmdir(path.c_str()) == 0 || errno == ENOTEMPTY || errno == EEXIST)
            return true;
        error = path + ": " + strerror(errno);
        return false;
    }
    if (toTrash) {
        // A file the user wants to be able to restore is never deleted outright.
        if (MoveToTrash(path))
            return true;
        error = path + ": cannot move it to the trash";
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

} // namespace zipdll
