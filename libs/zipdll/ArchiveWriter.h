// The new archive on disk: a file created in the temporary folder (or beside the target when there is
// none), written in order through a buffer, and put in the target's place only when everything is
// written. Where the file system allows it, that file has no name while it is written, so neither a
// failure, a cancel nor a crash or kill of the process leaves anything behind; it gets a name in the
// target's folder at commit and is renamed over the target at once.
#pragma once

#include "ScratchFile.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zipdll {

using ziplib::ScratchFile;
using ziplib::WriteFailure;

class ArchiveWriter {
public:
    ArchiveWriter() = default;
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Creates the file for `target` in `tempDir`, or beside the target when that is empty.
    void Create(const std::string& target, const std::string& tempDir);

    void Write(const void* data, size_t length);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Overwrites bytes already written (a local header once its sizes are known).
    void Patch(uint64_t offset, const std::string& bytes);
    // Drops everything from `offset` on (an entry that failed half way).
    void TruncateTo(uint64_t offset);
    // Running size of the archive; the callbacks report it.
    const uint64_t& Offset() const { return offset_; }

    // Flushes, gives the file `mode`, and puts it at the target (copying it first when the temporary
    // folder is on another file system). With `durable` the file and its new name are on the disk
    // when this returns: an old archive it replaces, or the sources of a move, may then go.
    void Commit(mode_t mode, bool durable);

private:
    void Flush();
    void WriteRaw(const void* data, size_t length);
    void CopyBesideTarget(mode_t mode);

    std::string target_;
    ScratchFile file_;
    uint64_t offset_ = 0;
    std::string buffer_;
};

} // namespace zipdll
