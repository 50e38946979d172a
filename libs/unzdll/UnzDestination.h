// The destination folder. Every path below it is walked one component at a time from an open folder
// handle without following symbolic links, so nothing can be written outside it. Files are written
// under a temporary name in their folder and renamed into place only when they are complete.
#pragma once

#include "UnzDecoder.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace unz {

// An open folder below (or at) the destination.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};
using FolderPtr = std::shared_ptr<Folder>;

enum class FolderStatus {
    Ok,
    Missing, // does not exist and was not to be created
    Unsafe,  // a component is a symbolic link or not a folder
    Failed,  // the system refused (errno given)
};

class Destination {
public:
    // Opens the destination itself; an empty path means the current folder.
    bool Open(const std::string& path, int& error);

    // The bytes free on the destination's file system for this user; nothing when unknown.
    std::optional<uint64_t> FreeBytes() const;

    // Opens the folder chain below the destination, creating missing folders when asked.
    FolderPtr OpenFolder(const std::vector<std::string>& folders, bool create, FolderStatus& status,
                         int& error);

private:
    FolderPtr root_;
    // Folders opened recently, so that entries of one folder share a handle; cleared when it grows, as
    // open handles are a limited resource (jobs in flight keep theirs alive).
    std::unordered_map<std::string, FolderPtr> cache_;
};

// A file written without a name in its folder (O_TMPFILE; under a temporary name where the file system
// cannot do that): created by Open and filled on the thread that decodes it, stamped (and a named one
// closed) by Close, then named by Commit. Neither a failure nor a signal or a kill of the process
// leaves an unnamed file behind. Removed on destruction unless committed.
class TempFile : public Sink {
public:
    TempFile(FolderPtr folder, unsigned permissions);
    ~TempFile() override;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the file. False with errno set.
    bool Open();
    bool Write(const uint8_t* data, size_t length) override;
    // Stamps the modification time and closes the file. False with errno set.
    bool Close(const timespec& mtime);
    // Gives the file the name `name`, replacing what is there. False with errno set; the file is then
    // removed.
    bool Commit(const std::string& name);
    void Discard();

private:
    bool LinkUnnamed(const std::string& name);
    bool LinkUnnamedUnderTemporaryName();
    // Removes the file, keeping errno; false.
    bool Failed();

    FolderPtr folder_;
    mode_t mode_;
    std::string tempName_; // empty while the file has no name
    int fd_ = -1;
};

// Creates a symbolic link through a temporary name. False with errno set.
bool CreateSymlink(const Folder& folder, const std::string& name, const std::string& target);

// What is at `name` in `folder`, without following a link. False when nothing is there.
bool ExistingItem(const Folder& folder, const std::string& name, struct stat& st);

// Whether a link placed at the given folder depth below the destination with this target stays inside.
bool SymlinkTargetStaysInside(size_t folderDepth, const std::string& target);

} // namespace unz
