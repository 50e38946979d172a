#include "ArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zipdll {
namespace {

constexpr size_t kBufferSize = 1 << 20;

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

} // namespace

std::string MakeTempFile(const std::string& folder, const std::string& prefix, int& fd) {
    std::string pattern = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("cannot create a temporary file in " + folder);
    return name.data();
}

ArchiveWriter::~ArchiveWriter() {
    if (fd_ >= 0)
        close(fd_);
    if (!committed_ && !tempPath_.empty())
        unlink(tempPath_.c_str());
}

void ArchiveWriter::Create(const std::string& target, const std::string& tempDir) {
    target_ = target;
    tempPath_ = MakeTempFile(tempDir.empty() ? FolderOf(target) : tempDir, ".tobolar-zip-", fd_);
    buffer_.reserve(kBufferSize);
}

void ArchiveWriter::WriteRaw(const void* data, size_t length) {
    WriteAll(fd_, data, length, tempPath_);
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
        ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write " + tempPath_);
        done += static_cast<size_t>(n);
    }
}

void ArchiveWriter::TruncateTo(uint64_t offset) {
    Flush();
    if (ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
        lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail("cannot truncate " + tempPath_);
    offset_ = offset;
}

void ArchiveWriter::MoveAcrossFileSystems(const std::string& target) {
    int out = -1;
    std::string beside = MakeTempFile(FolderOf(target), ".tobolar-zip-", out);
    struct Cleanup {
        std::string path;
        int fd;
        bool keep = false;
        ~Cleanup() {
            close(fd);
            if (!keep)
                unlink(path.c_str());
        }
    } cleanup{beside, out};
    std::vector<char> block(kBufferSize);
    if (lseek(fd_, 0, SEEK_SET) < 0)
        Fail("cannot read " + tempPath_);
    for (;;) {
        ssize_t got = read(fd_, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("cannot read " + tempPath_);
        if (got == 0)
            break;
        WriteAll(out, block.data(), static_cast<size_t>(got), beside);
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || fchmod(out, info.st_mode & 07777) != 0 || fsync(out) != 0)
        Fail("cannot write " + beside);
    if (rename(beside.c_str(), target.c_str()) != 0)
        Fail("cannot replace " + target);
    cleanup.keep = true;
    unlink(tempPath_.c_str());
}

void ArchiveWriter::Commit(mode_t mode, bool replacing) {
    Flush();
    if (fchmod(fd_, mode) != 0)
        Fail("cannot set the mode of " + tempPath_);
    // An archive that replaces another must be on disk before the old one goes.
    if (replacing && fsync(fd_) != 0)
        Fail("cannot write " + tempPath_);
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
        if (errno != EXDEV)
            Fail("cannot replace " + target_);
        MoveAcrossFileSystems(target_);
    }
    committed_ = true;
}

} // namespace zipdll
