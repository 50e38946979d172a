// One add operation from start to end: reads the archive being updated, lists the files to add, asks
// the engine about names and passwords, writes the new archive (untouched entries copied byte for
// byte, new ones coded on worker threads and written in order by this thread), puts it in place and
// finally removes the sources of a move. Every callback is made on the calling thread.
#pragma once

#include "ExistingArchive.h"
#include "FileCollector.h"
#include "OemNames.h"
#include "ZipCallbacks.h"
#include "ZipRecords.h"
#include "ZipSettings.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zipdll {

// A failure that ends the operation; reported through action 4 before the call returns.
struct JobFailure {
    int32_t code;
    ziplib::LibNote note;
};

class ArchiveWriter;
class CompressPool;
struct CodeTask;

class ZipJob {
public:
    ZipJob(const ZipSettings& settings, ZipCallbacks& callbacks, const std::atomic<bool>& abortRequested);
    ~ZipJob();

    // The number of entries added or replaced. Throws StopRequested, JobFailure or WriteFailure.
    int32_t Run();

private:
    // A disk item that is to become an entry.
    struct NewEntry {
        DiskItem item;
        std::string displayName; // UTF-8
        std::string storedName;  // as written: UTF-8, or the OEM code page for OEM names
        std::string password;    // empty: not encrypted
        bool aes = false;        // with a password: WinZip AES-256 instead of the traditional encryption
        int existingIndex = -1;  // the entry it replaces
        bool written = false;
        std::shared_ptr<CodeTask> task; // coded while the files were still being listed
    };
    // One entry of the new archive, in order: a copy of an existing entry or a new one.
    struct PlanStep {
        int existingIndex = -1; // copy when >= 0
        NewEntry* entry = nullptr;
        std::shared_ptr<CodeTask> task;
    };

    void CodeEarly(const DiskItem& item, size_t index);
    std::vector<NewEntry> SelectEntries(std::vector<DiskItem> items);
    std::string NameFromEngine(const DiskItem& item);
    bool ResolvePassword(NewEntry& entry);
    std::vector<PlanStep> MakePlan();
    void WriteArchive(std::vector<PlanStep>& plan);
    void SubmitAhead(std::vector<PlanStep>& plan, size_t& next);
    bool HasRoomFor(uint64_t size) const;
    std::shared_ptr<CodeTask> Submit(const DiskItem& item, const std::string& password, bool aes);
    // The worker threads, started on first use.
    CompressPool& Pool();
    void CopyEntry(const ExistingEntry& existing);
    void WriteNewEntry(PlanStep& step);
    bool WriteWholeEntry(NewEntry& entry, CodeTask& task, ziplib::LocalHeader& local);
    bool WriteStreamedEntry(NewEntry& entry, ziplib::LocalHeader& local);
    static void SetStoredForm(ziplib::LocalHeader& local, const NewEntry& entry, uint16_t method,
                              uint32_t crc);
    void WriteCentralDirectory();
    void SetArchiveTime();
    void RemoveSources(const std::vector<std::string>& walkedFolders);
    std::string Encode(const std::string& utf8);

    const ZipSettings& settings_;
    ZipCallbacks& callbacks_;
    const std::atomic<bool>& abortRequested_;
    ExistingArchive existing_;
    std::vector<NewEntry> newEntries_;
    std::vector<ziplib::CentralHeader> central_;
    std::unique_ptr<ArchiveWriter> writer_;
    std::unique_ptr<CompressPool> pool_;
    uint64_t inFlightBytes_ = 0;
    size_t inFlightTasks_ = 0;
    bool codingEarly_ = false;
    std::vector<std::shared_ptr<CodeTask>> earlyTasks_; // by place in the list of disk items
    std::optional<ziplib::OemEncoder> oemEncoder_;
    std::optional<std::string> askedPassword_;
    bool passwordAsked_ = false;
    int32_t added_ = 0;
};

} // namespace zipdll
