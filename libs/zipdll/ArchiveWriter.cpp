#include "ArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace zipdll {
namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr const char* kTempPrefix = ".tobolar-zip-";
constexpr int kNameAttempts = 100;

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& what) {
    throw WriteFailure{what + ": " + strerror(errno)};
}

void WriteAll(int fd, const void* data, size_t length, const std::string& path) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t done = write(fd, p, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            Fail("cannot write " + path);
        p += done;
        length -= static_cast<size_t>(done);
    }
}

std::string RandomSuffix(std::random_device& random) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

} // namespace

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
        Fail("cannot create a temporary file in " + folder);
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
        Fail("cannot create a temporary file in " + folder);
    path_ = MakeTempFile(folder, kTempPrefix, fd_);
}

std::string ScratchFile::Label() const {
    return path_.empty() ? "the temporary file in " + folder_ : path_;
}

bool ScratchFile::LinkAs(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc the descriptor is linked directly, which older kernels allow only to privileged
    // processes.
    if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
        return linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
    return false;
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
    Fail("cannot create a temporary file beside " + target);
}

bool ScratchFile::PutAt(const std::string& target, mode_t mode, bool durable) {
    if (fchmod(fd_, mode) != 0)
        Fail("cannot set the mode of " + Label());
    // Synced before it gets a name, so that the moment in which a named temporary file exists stays
    // as short as the two calls that name it and move it.
    if (durable && fsync(fd_) != 0)
        Fail("cannot write " + Label());
    if (path_.empty()) {
        // A free target name is taken in one step, with no temporary name at all.
        if (LinkAs(target))
            return Named(target, durable);
        if (errno == EXDEV)
            return false;
        if (errno != EEXIST)
            Fail("cannot create " + target);
        if (!LinkBeside(target))
            return false;
    }
    if (rename(path_.c_str(), target.c_str()) != 0) {
        if (errno == EXDEV)
            return false;
        Fail("cannot replace " + target);
    }
    path_.clear();
    return Named(target, durable);
}

bool ScratchFile::Named(const std::string& target, bool durable) {
    // The new name lives in the folder: until the folder is on disk too, a power cut may lose it.
    if (durable && !SyncFolder(FolderOf(target)))
        Fail("cannot write the folder of " + target);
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

void ArchiveWriter::Create(const std::string& target, const std::string& tempDir) {
    target_ = target;
    file_.Open(tempDir.empty() ? FolderOf(target) : tempDir);
    buffer_.reserve(kBufferSize);
}

void ArchiveWriter::WriteRaw(const void* data, size_t length) {
    WriteAll(file_.Fd(), data, length, file_.Label());
}

void ArchiveWriter::Flush() {
    if (!buffer_.empty()) {
        WriteRaw(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void ArchiveWriter::Write(const void* data, size_t length) {
    if (buffer_.size() + length > kBufferSize) {
        Flush();
        if (length >= kBufferSize) {
            WriteRaw(data, length);
            offset_ += length;
            return;
        }
    }
    buffer_.append(static_cast<const char*>(data), length);
    offset_ += length;
}

void ArchiveWriter::Patch(uint64_t offset, const std::string& bytes) {
    Flush();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            pwrite(file_.Fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write " + file_.Label());
        done += static_cast<size_t>(n);
    }
}

void ArchiveWriter::TruncateTo(uint64_t offset) {
    Flush();
    if (ftruncate(file_.Fd(), static_cast<off_t>(offset)) != 0 ||
        lseek(file_.Fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail("cannot truncate " + file_.Label());
    offset_ = offset;
}

void ArchiveWriter::CopyBesideTarget(mode_t mode) {
    ScratchFile beside;
    beside.Open(FolderOf(target_));
    std::vector<char> block(kBufferSize);
    if (lseek(file_.Fd(), 0, SEEK_SET) < 0)
        Fail("cannot read " + file_.Label());
    for (;;) {
        ssize_t got = read(file_.Fd(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("cannot read " + file_.Label());
        if (got == 0)
            break;
        WriteAll(beside.Fd(), block.data(), static_cast<size_t>(got), beside.Label());
    }
    if (!beside.PutAt(target_, mode, true))
        Fail("cannot replace " + target_);
    file_.Discard();
}

void ArchiveWriter::Commit(mode_t mode, bool durable) {
    Flush();
    if (!file_.PutAt(target_, mode, durable))
        CopyBesideTarget(mode);
}

} // namespace zipdll
