/*
 * Writes the new archive into a scratch file through a 1 MiB buffer, then puts that file at the
 * target. Write appends to the buffer and flushes it when it would overflow, while offset_ counts
 * every byte given, buffered or not. Patch, TruncateTo and Commit all flush first, so they act on
 * a file holding every byte written so far. Commit falls back to copying into the target's folder
 * when the scratch file cannot be put there directly.
 */
#include "ArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zipdll {

using ziplib::FailWrite;
using ziplib::FolderOf;

namespace {

constexpr size_t kBufferSize = 1 << 20;

// write may take fewer bytes than asked, so this loops until all are written; EINTR retries, and
// an error or a zero-byte write goes to FailWrite with the path.
void WriteAll(int fd, const void* data, size_t length, const std::string& path) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t done = write(fd, p, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            FailWrite(KVZ_NOTE_CANNOT_WRITE, path);
        p += done;
        length -= static_cast<size_t>(done);
    }
}

} // namespace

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
    // With 1,048,576 bytes as the limit: 900 KiB buffered plus a 200 KiB write overflows, so the
    // buffer is flushed and the 200 KiB starts a new one; a 2 MiB write is flushed past and
    // written directly.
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
    // pwrite does not move the file position, so later appends still go to the end.
    Flush();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            pwrite(file_.Fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            FailWrite(KVZ_NOTE_CANNOT_WRITE, file_.Label());
        done += static_cast<size_t>(n);
    }
}

void ArchiveWriter::TruncateTo(uint64_t offset) {
    Flush();
    // The seek is needed because later writes go to the current position, which could otherwise
    // lie past the new end and leave a hole.
    if (ftruncate(file_.Fd(), static_cast<off_t>(offset)) != 0 ||
        lseek(file_.Fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
        FailWrite(KVZ_NOTE_CANNOT_TRUNCATE, file_.Label());
    offset_ = offset;
}

void ArchiveWriter::CopyBesideTarget(mode_t mode) {
    ScratchFile beside;
    beside.Open(FolderOf(target_));
    std::vector<char> block(kBufferSize);
    // The copy reads from the start, so the whole archive is copied, not just what lies after the
    // last write position.
    if (lseek(file_.Fd(), 0, SEEK_SET) < 0)
        FailWrite(KVZ_NOTE_CANNOT_READ, file_.Label());
    for (;;) {
        ssize_t got = read(file_.Fd(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailWrite(KVZ_NOTE_CANNOT_READ, file_.Label());
        if (got == 0)
            break;
        WriteAll(beside.Fd(), block.data(), static_cast<size_t>(got), beside.Label());
    }
    if (!beside.PutAt(target_, mode, true))
        FailWrite(KVZ_NOTE_CANNOT_REPLACE, target_);
    file_.Discard();
}

void ArchiveWriter::Commit(mode_t mode, bool durable) {
    Flush();
    // When PutAt fails, the bytes are copied into a new scratch file in the target's folder, and
    // that file is put at the target instead.
    if (!file_.PutAt(target_, mode, durable))
        CopyBesideTarget(mode);
}

} // namespace zipdll
