#include "SourceRemover.h"

#include "Trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zipdll {

bool RemoveSource(const std::string& path, bool toTrash, ziplib::LibNote& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        error = ziplib::Note(KVZ_NOTE_CANNOT_REMOVE, path, strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // Only emptied folders go; one still holding files that were not added stays silently.
        if (rmdir(path.c_str()) == 0 || errno == ENOTEMPTY || errno == EEXIST)
            return true;
        error = ziplib::Note(KVZ_NOTE_CANNOT_REMOVE, path, strerror(errno));
        return false;
    }
    if (toTrash) {
        // A file the user wants to be able to restore is never deleted outright: one the trash of its
        // volume cannot take stays where it is.
        std::string reason;
        if (platform::MoveToTrash(path, &reason))
            return true;
        error = ziplib::Note(KVZ_NOTE_CANNOT_TRASH, path, reason);
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        error = ziplib::Note(KVZ_NOTE_CANNOT_REMOVE, path, strerror(errno));
        return false;
    }
    return true;
}

} // namespace zipdll
