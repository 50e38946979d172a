// A file whose content must not be seen under any name before it is complete: the new archive of an
// update, a repaired archive. It is created without a name (O_TMPFILE) where the file system allows
// that, so that neither a failure, a cancel, a signal nor a kill of the process leaves anything
// behind, and with a fresh temporary name elsewhere. It gets its final name in one step when complete.
#pragma once

#include "LibNote.h"
#include <sys/types.h>

#include <string>

namespace ziplib {

struct WriteFailure {
    LibNote note;
};

// Throws the WriteFailure of `what` (a wording of kvZipLibNotes.h) on `file`, with errno's reason.
[[noreturn]] void FailWrite(uint32_t what, const std::string& file);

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

// Gives the unnamed (O_TMPFILE) file `fd` the name `name` in the folder `dirFd` (AT_FDCWD: relative to
// the current folder). False with errno set; EEXIST when the name is taken.
bool LinkUnnamedFile(int fd, int dirFd, const std::string& name);

// Puts the entries of `folder` (a new or renamed name in it) on the disk; false when that failed.
bool SyncFolder(const std::string& folder);

// A fresh name created as an empty file in `folder` (mkstemp), with the given prefix; throws WriteFailure.
std::string MakeTempFile(const std::string& folder, const std::string& prefix, int& fd);

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

} // namespace ziplib
