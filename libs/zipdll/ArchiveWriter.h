// The new archive on disk: a file created in the temporary folder (or beside the target when there is
// none), written in order through a buffer, and put in the target's place only when everything is
// written. Where the file system allows it, that file has no name while it is written, so neither a
// failure, a cancel nor a crash or kill of the process leaves anything behind; it gets a name in the
// target's folder at commit and is renamed over the target at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zipdll {

struct WriteFailure {
    std::string text;
};

// A file whose content must not be seen under any name before it is complete. It is opened without a
// name (O_TMPFILE) where the file system allows that, and with a fresh temporary name elsewhere.
// Destroying it removes the file unless it has been put in place.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile() { Discard(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Creates the file in `folder`; throws WriteFailure.
    void Open(const std::string& folder);
    int Fd() const { return fd_; }
    // What messages call the file: its name, or its folder while it has none.
    std::string Label() const;
    // Gives the file `mode`, puts it on the disk first when `durable`, and moves it to `target`,
    // replacing what is there. Returns false when `target` is on another file system (the file is then
    // still open where it was); throws WriteFailure on any other failure.
    bool PutAt(const std::string& target, mode_t mode, bool durable);
    // Closes the file and removes it unless it has been put in place.
    void Discard();

private:
    bool LinkAs(const std::string& name);
    // The file now has the name `target`; with `durable`, the folder holding the name is synced.
    bool Named(const std::string& target, bool durable);
    bool LinkBeside(const std::string& target);

    int fd_ = -1;
    std::string folder_;
    std::string path_; // empty while the file has no name, and once it is in place
};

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

// Puts the entries of `folder` (a new or renamed name in it) on the disk; false when that failed.
bool SyncFolder(const std::string& folder);

// A fresh name created as an empty file in `folder` (mkstemp), with the given prefix; throws WriteFailure.
std::string MakeTempFile(const std::string& folder, const std::string& prefix, int& fd);

} // namespace zipdll
