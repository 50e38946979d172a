// One open archive behind a handle of the library: the volumes, the header walker, and libarchive
// reading the plain form of the archive; extraction into the destination with the checks that decide
// whether a file is kept.
#pragma once

#include "RarHeaders.h"
#include "RarPlain.h"
#include "UnrarApi.h"
#include "UnzDestination.h"
#include "UnzNames.h"

#include <memory>
#include <string>

struct archive;
struct archive_entry;

namespace rar {

class Session {
public:
    // Opens the archive; null with `result` set on failure.
    static std::unique_ptr<Session> Open(RAROpenArchiveData& data, std::string& reason);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int ReadHeader(RARHeaderData& header);
    int ProcessFile(int operation, const char* destPath, const char* destName);
    void SetPassword(const char* password);
    void SetVolumeProc(RARChangeVolProc proc) { volumeProc_ = proc; }
    void SetDataProc(RARProcessDataProc proc) { dataProc_ = proc; }
    const char* Reason() const { return reason_.c_str(); }

    // libarchive's callbacks reach the plain form through these.
    PlainArchive& Plain() { return plain_; }

private:
    Session(const std::string& name, int mode);
    int Fail(int code, std::string reason = {});
    int FailWith(const Problem& problem);
    void ReadComment(RAROpenArchiveData& data);
    bool EnsureReader();
    int ReachCurrent();
    void DropReader();
    int Decode(const Entry& entry, unz::Sink* sink);
    int ExtractEntry(const Entry& entry, const std::string& destination);
    int ExtractLink(const Entry& entry, const unz::SafePath& path);
    unz::FolderPtr OpenDestinationFolder(const std::string& destination,
                                         const std::vector<std::string>& folders, int& code);

    int mode_;
    std::string password_;
    VolumeSet volumes_;
    HeaderWalker walker_;
    PlainArchive plain_;
    archive* reader_ = nullptr;
    archive_entry* readerEntry_ = nullptr;
    const Entry* current_ = nullptr;
    int64_t readerIndex_ = -1; // the number of the entry libarchive gave last
    Entry listed_;             // the current entry when only listing
    bool processed_ = true;    // the current entry was processed or skipped
    int brokenCode_ = 0;       // every later header read fails with this code
    std::string reason_;
    RARChangeVolProc volumeProc_ = nullptr;
    RARProcessDataProc dataProc_ = nullptr;
    std::string destinationPath_;
    std::unique_ptr<unz::Destination> destination_;
};

// The library's result code for a problem of the walker.
int CodeOf(Failure failure);

} // namespace rar
