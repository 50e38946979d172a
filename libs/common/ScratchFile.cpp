#include "ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace ziplib {
namespace {

constexpr const char* kTempPrefix = ".tobolar-zip-";
constexpr int kNameAttempts = 100;

std::string RandomSuffix(std::random_device& random) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

// File systems without Unix modes refuse to set one: FAT through FUSE with ENOSYS, the kernel's FAT
// with EPERM for a mode it cannot show, some network shares with EOPNOTSUPP. The archive then keeps the
// mode the file system gives every file.
bool ModesUnsupported(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

} // namespace

void FailWrite(uint32_t what, const std::string& file) {
    throw WriteFailure{Note(what, file, strerror(errno))};
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::string MakeTempFile(const std::string& folder, const std::string& prefix, int& fd) {
    std::string pattern = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        FailWrite(KVZ_NOTE_CANNOT_CREATE_TEMP_IN, folder);
    return name.data();
}

void ScratchFile::Open(const std::string& folder) {
    folder_ = folder;
    fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        return;
    // File systems that cannot hold unnamed files refuse O_TMPFILE with EOPNOTSUPP, kernels that do
    // not know it with EISDIR or EINVAL. There the file is named from the start, as before unnamed
    // files existed, and a crash of the process can leave it behind.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        FailWrite(KVZ_NOTE_CANNOT_CREATE_TEMP_IN, folder);
    path_ = MakeTempFile(folder, kTempPrefix, fd_);
}

std::string ScratchFile::Label() const {
    return path_.empty() ? folder_ : path_;
}

bool LinkUnnamedFile(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc the descriptor is linked directly, which older kernels allow only to privileged
    // processes.
    if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
        return linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
    return false;
}

bool ScratchFile::LinkAs(const std::string& name) {
    return LinkUnnamedFile(fd_, AT_FDCWD, name);
}

bool ScratchFile::LinkBeside(const std::string& target) {
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = FolderOf(target) + "/" + kTempPrefix + RandomSuffix(random);
        if (LinkAs(name)) {
            path_ = std::move(name);
            return true;
        }
        if (errno == EXDEV)
            return false;
        if (errno != EEXIST)
            break;
    }
    FailWrite(KVZ_NOTE_CANNOT_CREATE_TEMP_BESIDE, target);
}

bool ScratchFile::PutAt(const std::string& target, mode_t mode, bool durable) {
    if (fchmod(fd_, mode) != 0 && !ModesUnsupported(errno))
        FailWrite(KVZ_NOTE_CANNOT_SET_MODE, Label());
    // Synced before it gets a name, so that the moment in which a named temporary file exists stays
    // as short as the two calls that name it and move it.
    if (durable && fsync(fd_) != 0)
        FailWrite(KVZ_NOTE_CANNOT_WRITE, Label());
    if (path_.empty()) {
        // A free target name is taken in one step, with no temporary name at all.
        if (LinkAs(target))
            return Named(target, durable);
        if (errno == EXDEV)
            return false;
        if (errno != EEXIST)
            FailWrite(KVZ_NOTE_CANNOT_CREATE, target);
        if (!LinkBeside(target))
            return false;
    }
    if (rename(path_.c_str(), target.c_str()) != 0) {
        if (errno == EXDEV)
            return false;
        FailWrite(KVZ_NOTE_CANNOT_REPLACE, target);
    }
    path_.clear();
    return Named(target, durable);
}

bool ScratchFile::Named(const std::string& target, bool durable) {
    // The new name lives in the folder: until the folder is on disk too, a power cut may lose it.
    if (durable && !SyncFolder(FolderOf(target)))
        FailWrite(KVZ_NOTE_CANNOT_WRITE_FOLDER_OF, target);
    return true;
}

void ScratchFile::Discard() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!path_.empty())
        unlink(path_.c_str());
    path_.clear();
}

} // namespace ziplib
