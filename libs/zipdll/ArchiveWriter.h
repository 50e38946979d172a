// The new archive on disk: a temporary file created beside the target (or in the temporary folder),
// written in order through a buffer, and put in the target's place by a rename only when everything
// is written. Destroying an uncommitted writer removes the temporary file, so a failure or a cancel
// leaves the old archive as it was and nothing behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zipdll {

struct WriteFailure {
    std::string text;
};

class ArchiveWriter {
public:
    ArchiveWriter() = default;
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Creates the temporary file for `target` in `tempDir`, or beside the target when that is empty.
    void Create(const std::string& target, const std::string& tempDir);

    void Write(const void* data, size_t length);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Overwrites bytes already written (a local header once its sizes are known).
    void Patch(uint64_t offset, const std::string& bytes);
    // Drops everything from `offset` on (an entry that failed half way).
    void TruncateTo(uint64_t offset);
    // Running size of the archive; the callbacks report it.
    const uint64_t& Offset() const { return offset_; }

    // Flushes, gives the file `mode`, makes it durable when it replaces an archive, and renames it over
    // the target (copying first when the temporary folder is on another file system).
    void Commit(mode_t mode, bool replacing);

private:
    void Flush();
    void WriteRaw(const void* data, size_t length);
    void MoveAcrossFileSystems(const std::string& target);

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    uint64_t offset_ = 0;
    std::string buffer_;
    bool committed_ = false;
};

// A fresh name created as an empty file in `folder` (mkstemp), with the given prefix; throws WriteFailure.
std::string MakeTempFile(const std::string& folder, const std::string& prefix, int& fd);

} // namespace zipdll
