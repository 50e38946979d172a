// Writing below the destination with openat/mkdirat and O_NOFOLLOW.
#include "UnzDestination.h"

#include "ScratchFile.h"
#include "UnzNames.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace unz {
namespace {

constexpr size_t kFolderCacheLimit = 64;

std::string NextTempName() {
    static const std::string prefix = ".unz" + std::to_string(getpid()) + "-";
    static std::atomic<unsigned> counter{0};
    return prefix + std::to_string(counter.fetch_add(1)) + ".tmp";
}

} // namespace

Folder::~Folder() {
    if (fd_ >= 0)
        close(fd_);
}

bool Destination::Open(const std::string& path, int& error) {
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    root_ = std::make_shared<Folder>(fd);
    return true;
}

std::optional<uint64_t> Destination::FreeBytes() const {
    struct statvfs space {};
    if (!root_ || fstatvfs(root_->Fd(), &space) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

FolderPtr Destination::OpenFolder(const std::vector<std::string>& folders, bool create, FolderStatus& status,
                                  int& error) {
    status = FolderStatus::Ok;
    FolderPtr current = root_;
    std::string key;
    for (const std::string& part : folders) {
        key += part;
        key += '/';
        if (auto hit = cache_.find(key); hit != cache_.end()) {
            current = hit->second;
            continue;
        }
        int fd = openat(current->Fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (mkdirat(current->Fd(), part.c_str(), 0777) != 0 && errno != EEXIST) {
                status = FolderStatus::Failed;
                error = errno;
                return nullptr;
            }
            fd = openat(current->Fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            error = errno;
            status = (errno == ELOOP || errno == ENOTDIR) ? FolderStatus::Unsafe
                     : errno == ENOENT                    ? FolderStatus::Missing
                                                          : FolderStatus::Failed;
            return nullptr;
        }
        if (cache_.size() >= kFolderCacheLimit)
            cache_.clear();
        current = std::make_shared<Folder>(fd);
        cache_.emplace(key, current);
    }
    return current;
}

// The mode is masked by the user's umask; special bits are never set.
TempFile::TempFile(FolderPtr folder, unsigned permissions)
    : folder_(std::move(folder)), mode_(static_cast<mode_t>(permissions ? (permissions & 0777) : 0666)) {}

TempFile::~TempFile() {
    Discard();
}

bool TempFile::Open() {
    fd_ = openat(folder_->Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
    if (fd_ >= 0)
        return true;
    // File systems that cannot hold unnamed files refuse O_TMPFILE with EOPNOTSUPP, kernels that do not
    // know it with EISDIR or EINVAL. There the file is named from the start, and a kill of the process
    // can leave it behind.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        tempName_ = NextTempName();
        fd_ = openat(folder_->Fd(), tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     mode_);
        if (fd_ >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    tempName_.clear();
    return false;
}

bool TempFile::Write(const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd_, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool TempFile::Close(const timespec& mtime) {
    const timespec times[2] = {{0, UTIME_OMIT}, mtime};
    futimens(fd_, times);
    // An unnamed file exists only while it is open: it stays open until Commit names it.
    if (tempName_.empty())
        return true;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
}

bool TempFile::Commit(const std::string& name) {
    if (tempName_.empty()) {
        // A free name is taken in one step, without any temporary name.
        if (LinkUnnamed(name))
            return true;
        // Over an existing item the file gets a temporary name first and is renamed over it, so that
        // the old one stays until the new one replaces it.
        if (errno != EEXIST || !LinkUnnamedUnderTemporaryName())
            return Failed();
    }
    if (renameat(folder_->Fd(), tempName_.c_str(), folder_->Fd(), name.c_str()) != 0)
        return Failed();
    tempName_.clear();
    return true;
}

bool TempFile::LinkUnnamedUnderTemporaryName() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = NextTempName();
        if (LinkUnnamed(temp)) {
            tempName_ = temp;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool TempFile::LinkUnnamed(const std::string& name) {
    if (!ziplib::LinkUnnamedFile(fd_, folder_->Fd(), name))
        return false;
    close(fd_);
    fd_ = -1;
    return true;
}

bool TempFile::Failed() {
    const int saved = errno;
    Discard();
    errno = saved;
    return false;
}

void TempFile::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        unlinkat(folder_->Fd(), tempName_.c_str(), 0);
        tempName_.clear();
    }
}

bool CreateSymlink(const Folder& folder, const std::string& name, const std::string& target) {
    std::string temp;
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = NextTempName();
        if (symlinkat(target.c_str(), folder.Fd(), temp.c_str()) == 0)
            break;
        if (errno != EEXIST)
            return false;
        temp.clear();
    }
    if (temp.empty())
        return false;
    if (renameat(folder.Fd(), temp.c_str(), folder.Fd(), name.c_str()) != 0) {
        const int saved = errno;
        unlinkat(folder.Fd(), temp.c_str(), 0);
        errno = saved;
        return false;
    }
    return true;
}

bool ExistingItem(const Folder& folder, const std::string& name, struct stat& st) {
    return fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SymlinkTargetStaysInside(size_t folderDepth, const std::string& target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos)
        return false;
    // ".." is allowed only at the start: after a named component it could climb out of a folder that is
    // itself a link, which a count of components cannot see.
    long depth = static_cast<long>(folderDepth);
    bool named = false;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string_view part(target.data() + start, end - start);
        if (part == "..") {
            if (named || --depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            named = true;
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

} // namespace unz
