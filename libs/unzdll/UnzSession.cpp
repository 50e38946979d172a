// The extract and test run: selection, questions, the decoding pipeline and the in-order results.
#include "UnzSession.h"

#include "UnzArchive.h"
#include "UnzDecoder.h"
#include "UnzDestination.h"
#include "UnzNames.h"
#include "ZipDirectory.h"
#include "ZipRecords.h"
#include "kvZipLibApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace unz {
namespace {

constexpr int kMaxPasswordRequests = 15;
constexpr size_t kMaxSymlinkTarget = 4096;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Entries prepared ahead of the one being reported. Deep enough that neither the workers nor this
// thread wait on each other for every small file; a job's file is created only when a worker takes it.
constexpr size_t kMaxJobsInFlight = 64;

// The entry's name as a message shows it, printable (a NUL would end the text there) and, when the
// name is too long for `room` bytes, cut at a character boundary and marked, so that the cause written
// after it is not lost off the end of the text the caller reads.
std::string NameForMessage(const std::string& name, size_t room) {
    static constexpr std::string_view kCutMark = "...";
    std::string shown = ziplib::PrintableText(name);
    if (shown.size() <= room)
        return shown;
    size_t keep = room > kCutMark.size() ? room - kCutMark.size() : 0;
    while (keep > 0 && (static_cast<uint8_t>(shown[keep]) & 0xC0) == 0x80)
        --keep;
    shown.resize(keep);
    return shown.append(kCutMark);
}

class NullSink : public Sink {
public:
    bool Write(const uint8_t*, size_t) override { return true; }
};

// Holds a link target; a target longer than any path is refused as a write failure.
class MemorySink : public Sink {
public:
    bool Write(const uint8_t* data, size_t length) override {
        if (bytes.size() + length > kMaxSymlinkTarget) {
            errno = ENAMETOOLONG;
            return false;
        }
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    std::string bytes;
};

struct SkippedReport {
    SkipReason reason;
    int code;
    std::string detail;
};

struct Job {
    const ZipEntry* entry = nullptr;
    std::string name; // as reported to the caller
    std::string leaf;
    std::string claimKey;
    size_t depth = 0;
    FolderPtr folder;
    std::unique_ptr<Sink> sink;
    TempFile* file = nullptr; // the sink, when the entry goes to a file
    uint64_t room = 0;        // the space its file is expected to take, while it is in flight
    std::string password;
    std::atomic<uint64_t> progress{0};
    DecodeResult result;
    bool done = false; // guarded by the pool's mutex
    // Set when the entry is refused before decoding; reported when its turn comes.
    std::optional<SkippedReport> skip;
};

// Seconds since 1970 of the entry's modification time, and whether it has only DOS precision.
std::pair<time_t, bool> EntryTime(const ZipEntry& entry) {
    if (entry.unixMTime >= 0)
        return {static_cast<time_t>(entry.unixMTime), false};
    return {ziplib::UnixFromDosDateTime(entry.dosDateTime), true};
}

// Worker threads that decode queued jobs; the caller waits for each job in order.
class DecodePool {
public:
    DecodePool(const ZipArchive& archive, const std::atomic<bool>& cancel, size_t threads)
        : archive_(archive), cancel_(cancel) {
        for (size_t i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                if (threads_.empty())
                    throw;
                break; // work with the threads the system gave
            }
        }
    }

    ~DecodePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    size_t Threads() const { return threads_.size(); }

    void Submit(Job* job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        wake_.notify_one();
    }

    // Waits up to `timeout` for the job; true when it is done.
    bool WaitFor(Job* job, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return finished_.wait_for(lock, timeout, [job] { return job->done; });
    }

private:
    // Creates the entry's file, decodes into it, then stamps and closes it, so that the thread that
    // reports results only has to rename it.
    DecodeResult RunJob(Job& job) {
        DecodeResult result;
        if (cancel_.load(std::memory_order_relaxed)) {
            result.status = DecodeStatus::Cancelled;
            return result;
        }
        if (job.file && !job.file->Open()) {
            result.status = DecodeStatus::WriteFailed;
            result.error = errno;
            result.detail = "cannot create the file";
            return result;
        }
        result =
            DecodeEntry(archive_, *job.entry, job.password, *job.sink, job.progress, cancel_, DecodeLimits{});
        const bool decoded = result.status == DecodeStatus::Ok || result.status == DecodeStatus::CrcMismatch;
        if (job.file && decoded && !job.file->Close(timespec{EntryTime(*job.entry).first, 0})) {
            result.status = DecodeStatus::WriteFailed;
            result.error = errno;
            result.detail = "cannot write the file";
        }
        return result;
    }

    void Work() {
        for (;;) {
            Job* job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                job = queue_.front();
                queue_.pop_front();
            }
            DecodeResult result;
            try {
                result = RunJob(*job);
            } catch (const std::bad_alloc&) {
                result.status = DecodeStatus::Damaged;
                result.detail = "out of memory";
            } catch (...) {
                result.status = DecodeStatus::Damaged;
                result.detail = "internal error while decoding";
            }
            {
                std::lock_guard lock(mutex_);
                job->result = std::move(result);
                job->done = true;
            }
            finished_.notify_all();
        }
    }

    const ZipArchive& archive_;
    const std::atomic<bool>& cancel_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

size_t WorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores, 1, 8);
}

int ErrorCodeForErrno(int error) {
    return error == ENOSPC || error == EDQUOT ? kErrDiskFull : kErrGeneric;
}

class Session {
public:
    Session(const RunOptions& options, CallbackPort& port, const std::atomic<bool>& abortRequested)
        : options_(options), port_(port), abortRequested_(abortRequested), password_(options.password),
          promptsLeft_(std::clamp(options.passwordRequests, 0, kMaxPasswordRequests)) {}

    // Also on an exception: workers are stopped before the jobs they use go away.
    ~Session() {
        cancel_ = true;
        pool_.reset();
    }

    long Run();

private:
    // Callbacks; each returns false once the run is to stop.
    bool Notify(const CallbackRequest& request, CallbackAnswer* answer = nullptr);
    bool Message(int code, const std::string& text);
    bool Message(int code, const ziplib::LibNote& note);
    bool Skip(const std::string& name, SkipReason reason, int code, const std::string& detail = {});
    // Queues the entry's refusal so that it is reported in entry order.
    void Refuse(std::unique_ptr<Job> job, SkipReason reason, int code, const std::string& detail = {});
    void DrainIfClaimed(const std::vector<std::string>& folders, const std::string& leaf);
    bool Stopped() const { return stopResult_ != 0 || abortRequested_.load(); }

    void Prepare(const ZipEntry& entry);
    bool ChooseName(const ZipEntry& entry, std::string& name);
    // Whether the target may be written; otherwise `refusal` says why (empty when the run stopped).
    // When the caller chose to keep both files, `leaf` becomes a free name beside the existing one.
    bool MayReplace(const ZipEntry& entry, const Folder& folder, const std::string& claimPrefix,
                    std::string& leaf, std::optional<SkippedReport>& refusal);
    std::optional<std::string> FreeName(const Folder& folder, const std::string& claimPrefix,
                                        const std::string& leaf) const;
    std::optional<std::string> ObtainPassword(const ZipEntry& entry);
    void Enqueue(std::unique_ptr<Job> job);
    void WaitForRoom(uint64_t size);
    void FinishOldest();
    void Drain();
    void Conclude(Job& job);
    void ReportFailure(Job& job);
    bool StoreLink(Job& job);

    const RunOptions& options_;
    CallbackPort& port_;
    const std::atomic<bool>& abortRequested_;
    ZipArchive archive_;
    Destination destination_;
    std::unique_ptr<DecodePool> pool_;
    std::atomic<bool> cancel_{false};
    std::deque<std::unique_ptr<Job>> inFlight_;
    uint64_t roomInFlight_ = 0;     // the room of the files in flight
    std::set<std::string> claimed_; // targets of jobs in flight
    std::string password_;
    int promptsLeft_;
    bool promptsAllowed_ = true;
    long successes_ = 0;
    long stopResult_ = 0;
};

bool Session::Notify(const CallbackRequest& request, CallbackAnswer* answer) {
    if (Stopped())
        return false;
    CallbackAnswer local = port_.Call(request);
    if (local.result != 0)
        stopResult_ = local.result == 10106 ? kResultHandlerFailed : kResultCancelled;
    if (answer)
        *answer = std::move(local);
    return !Stopped();
}

bool Session::Message(int code, const std::string& text) {
    CallbackRequest request;
    request.action = kActionMessage;
    request.a1 = code;
    request.text = text;
    return Notify(request);
}

bool Session::Message(int code, const ziplib::LibNote& note) {
    CallbackRequest request;
    request.action = kActionMessage;
    request.a1 = code;
    request.text = note.Text();
    request.note = &note;
    return Notify(request);
}

// The cause goes first, as a message of its own: the skip record has room for the name alone.
bool Session::Skip(const std::string& name, SkipReason reason, int code, const std::string& detail) {
    static constexpr std::string_view kSeparator = ": ";
    const size_t room = KVZ_TEXT_MAX - std::min<size_t>(KVZ_TEXT_MAX, detail.size() + kSeparator.size());
    if (!detail.empty() && !Message(0, NameForMessage(name, room).append(kSeparator).append(detail)))
        return false;
    CallbackRequest request;
    request.action = kActionSkipped;
    request.a1 = code;
    request.a2 = static_cast<int32_t>(reason) + 1;
    request.text = name;
    return Notify(request);
}

long Session::Run() {
    ziplib::LibNote error;
    if (!archive_.Open(options_.archive, options_.oemCodePage, error)) {
        Message(kErrFormat, error);
        return stopResult_ ? stopResult_ : kResultAborted;
    }
    // The caller's own listing has warned about this already; every entry is used.
    if (options_.verbose && archive_.Entries().size() != archive_.DeclaredCount() &&
        !Message(0, ziplib::Note(KVZ_NOTE_COUNT_MISMATCH, options_.archive,
                                 std::to_string(archive_.DeclaredCount()),
                                 std::to_string(archive_.Entries().size()))))
        return stopResult_;
    if (!options_.test) {
        int err = 0;
        if (!destination_.Open(options_.destination, err)) {
            Message(kErrGeneric, options_.destination + ": " + strerror(err));
            return stopResult_ ? stopResult_ : kResultAborted;
        }
    }
    std::vector<const ZipEntry*> selected;
    uint64_t totalBytes = 0;
    for (const ZipEntry& entry : archive_.Entries())
        if (MatchesAnyPattern(options_.patterns, entry.name)) {
            selected.push_back(&entry);
            totalBytes += entry.unpackedSize;
        }
    CallbackRequest count{kActionItemCount, 0, static_cast<int32_t>(selected.size()), {}, 0};
    CallbackRequest bytes{kActionTotalBytes,
                          static_cast<int32_t>(totalBytes >> 32),
                          static_cast<int32_t>(totalBytes & 0xFFFFFFFF),
                          {},
                          0};
    if (Notify(count) && Notify(bytes)) {
        pool_ = std::make_unique<DecodePool>(archive_, cancel_, WorkerCount());
        for (const ZipEntry* entry : selected) {
            if (Stopped())
                break;
            Prepare(*entry);
            while (inFlight_.size() >= kMaxJobsInFlight && !Stopped())
                FinishOldest();
        }
        Drain();
        pool_.reset();
    }
    if (abortRequested_.load() && stopResult_ == 0)
        stopResult_ = kResultCancelled;
    if (stopResult_ != 0)
        return stopResult_;
    Notify(CallbackRequest{kActionEndOfBatch, 0, 0, {}, 0});
    return stopResult_ != 0 ? stopResult_ : successes_;
}

// Action 17: the caller may give the item another name.
bool Session::ChooseName(const ZipEntry&, std::string& name) {
    CallbackRequest request;
    request.action = kActionExtractName;
    request.text = name;
    CallbackAnswer answer;
    if (!Notify(request, &answer))
        return false;
    if (answer.a1 == 1 && !answer.text.empty() && EndsWithSeparator(answer.text) == EndsWithSeparator(name))
        name = answer.text;
    return true;
}

void Session::Prepare(const ZipEntry& entry) {
    auto job = std::make_unique<Job>();
    job->entry = &entry;
    job->name = entry.name;
    if (entry.problem == EntryProblem::BadName)
        return Refuse(std::move(job), SkipReason::FormatWrong, kErrFormat, "the name is not valid UTF-8");
    if (entry.IsFolder() && (options_.test || !options_.folderNames))
        return; // nothing to test, and a flat extract makes no folders
    std::string name = entry.name;
    if (!options_.test && !ChooseName(entry, name))
        return;
    std::string refusal = "the name leads outside the destination";
    const auto safe = MakeSafePath(name, &refusal);
    if (!safe || (safe->folders.empty() && safe->leaf.empty()))
        return Refuse(std::move(job), SkipReason::UnsafePath, kErrWarning, refusal);
    std::vector<std::string> folders = options_.folderNames ? safe->folders : std::vector<std::string>{};
    if (entry.IsFolder() && !safe->leaf.empty())
        folders.push_back(safe->leaf); // a folder known by its attribute only
    if (!entry.IsFolder() && safe->leaf.empty())
        return Refuse(std::move(job), SkipReason::UnsafePath, kErrWarning, "the name has no file name");
    if (!options_.test) {
        DrainIfClaimed(folders, entry.IsFolder() ? std::string() : safe->leaf);
        FolderStatus status;
        int err = 0;
        job->folder = destination_.OpenFolder(folders, true, status, err);
        if (!job->folder) {
            if (status == FolderStatus::Unsafe)
                return Refuse(std::move(job), SkipReason::UnsafePath, kErrWarning,
                              "a symbolic link is in the path");
            return Refuse(std::move(job), SkipReason::GeneralError, ErrorCodeForErrno(err), strerror(err));
        }
    }
    if (entry.IsFolder())
        return;
    if (entry.localName && !Message(0, ziplib::Note(KVZ_NOTE_LOCAL_NAME_DIFFERS, entry.name,
                                                    ziplib::PrintableText(*entry.localName))))
        return;
    switch (entry.problem) {
    case EntryProblem::None:
    case EntryProblem::BadName:
        break;
    case EntryProblem::Overlapping:
        return Refuse(std::move(job), SkipReason::FormatWrong, kErrFormat,
                      "the data overlaps another entry (possible zip bomb)");
    case EntryProblem::LocalHeaderMissing:
    case EntryProblem::DataOutsideArchive:
        return Refuse(std::move(job), SkipReason::FormatWrong, kErrFormat,
                      "the entry's local header or data is damaged");
    }
    if (!IsSupportedMethod(entry))
        return Refuse(std::move(job), SkipReason::CompressionUnknown, kErrUnsupported,
                      "compression method " + std::to_string(entry.EffectiveMethod()) + " is not supported");
    if (!options_.test) {
        job->leaf = safe->leaf;
        job->depth = folders.size();
        std::string claimPrefix;
        for (const std::string& folder : folders)
            claimPrefix += folder + "/";
        std::optional<SkippedReport> refusal;
        if (!MayReplace(entry, *job->folder, claimPrefix, job->leaf, refusal)) {
            if (refusal)
                Refuse(std::move(job), refusal->reason, refusal->code, refusal->detail);
            return;
        }
        job->claimKey = claimPrefix + job->leaf;
    }
    if (entry.IsEncrypted()) {
        auto password = ObtainPassword(entry);
        if (!password) {
            if (!Stopped())
                Refuse(std::move(job), SkipReason::BadPassword, kErrBadPassword, "wrong password");
            return;
        }
        job->password = std::move(*password);
    }
    if (options_.test) {
        job->sink = std::make_unique<NullSink>();
    } else if (entry.IsSymlink()) {
        job->sink = std::make_unique<MemorySink>();
    } else {
        auto file = std::make_unique<TempFile>(job->folder, entry.UnixPermissions());
        job->file = file.get();
        job->sink = std::move(file);
    }
    Enqueue(std::move(job));
}

void Session::Refuse(std::unique_ptr<Job> job, SkipReason reason, int code, const std::string& detail) {
    job->skip = SkippedReport{reason, code, detail};
    job->claimKey.clear();
    Enqueue(std::move(job));
}

// An entry of this run still in flight writes this target or a folder on its path: let it land first,
// so that the checks below see the item it makes.
void Session::DrainIfClaimed(const std::vector<std::string>& folders, const std::string& leaf) {
    if (claimed_.empty())
        return;
    std::string key;
    for (const std::string& folder : folders) {
        key += folder;
        if (claimed_.count(key))
            return Drain();
        key += '/';
    }
    if (!leaf.empty() && claimed_.count(key + leaf))
        Drain();
}

// Freshen, update and overwrite rules for an existing target; action 10 asks when the rules leave it open.
bool Session::MayReplace(const ZipEntry& entry, const Folder& folder, const std::string& claimPrefix,
                         std::string& leaf, std::optional<SkippedReport>& refusal) {
    struct stat st {};
    const bool exists = ExistingItem(folder, leaf, st);
    if (!exists) {
        if (options_.freshen && !options_.update) {
            refusal = SkippedReport{SkipReason::OnFreshen, kErrNone, "not extracted when freshening"};
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        refusal = SkippedReport{SkipReason::FileExists, kErrGeneric, "a folder of that name exists"};
        return false;
    }
    const auto [entryTime, dosOnly] = EntryTime(entry);
    const bool older = st.st_mtime + (dosOnly ? 1 : 0) < entryTime;
    if ((options_.update || options_.freshen) && !older) {
        refusal = SkippedReport{SkipReason::FileExists, kErrNone, "the existing file is not older"};
        return false;
    }
    if (options_.overwrite)
        return true;
    // The files before this one land first: an answer that stops the run then stops only what comes
    // after, and every file answered before is on disk as answered.
    Drain();
    CallbackRequest request;
    request.action = kActionOverwrite;
    request.a1 = static_cast<int32_t>((entry.index & 0xFFFF) | (older ? 0x10000u : 0u));
    request.a2 = (options_.update || options_.freshen) ? 1 : 0;
    request.text = entry.name;
    CallbackAnswer answer;
    if (!Notify(request, &answer))
        return false;
    switch (answer.a2 & 0xFF) {
    case kOverwriteKeep:
        refusal = SkippedReport{SkipReason::NoOverwrite, kErrNone, "the existing file is kept"};
        return false;
    case kOverwriteKeepBoth:
        if (const auto free = FreeName(folder, claimPrefix, leaf)) {
            leaf = *free;
            return Message(0, ziplib::Note(KVZ_NOTE_KEPT_BOTH, entry.name, leaf));
        }
        refusal = SkippedReport{SkipReason::FileExists, kErrGeneric, "no free name beside the existing file"};
        return false;
    default:
        return true;
    }
}

// "name (2).ext", "name (3).ext", ...: the first that names nothing on disk and nothing this run is
// writing. A leading dot starts no extension.
std::optional<std::string> Session::FreeName(const Folder& folder, const std::string& claimPrefix,
                                             const std::string& leaf) const {
    constexpr int kMaxNumber = 9999;
    const size_t dot = leaf.rfind('.');
    const size_t split = dot == std::string::npos || dot == 0 ? leaf.size() : dot;
    for (int number = 2; number <= kMaxNumber; ++number) {
        const std::string candidate =
            leaf.substr(0, split) + " (" + std::to_string(number) + ")" + leaf.substr(split);
        struct stat st {};
        if (!ExistingItem(folder, candidate, st) && !claimed_.count(claimPrefix + candidate))
            return candidate;
    }
    return std::nullopt;
}

// The password that opens the entry: the current one, else as many as the caller may give (action 8).
std::optional<std::string> Session::ObtainPassword(const ZipEntry& entry) {
    if (PasswordPassesCheck(archive_, entry, password_))
        return password_;
    int remaining = promptsLeft_;
    while (promptsAllowed_ && remaining > 0) {
        CallbackRequest request;
        request.action = kActionPassword;
        request.a1 = 0; // for extracting
        request.a2 = remaining;
        request.text = entry.name;
        CallbackAnswer answer;
        if (!Notify(request, &answer))
            return std::nullopt;
        if ((answer.actionWord & 0x3F) == 0)
            promptsAllowed_ = false; // "no to all": ask no more in this run
        if (answer.a1 != 1)
            return std::nullopt;
        const std::string candidate = answer.text.substr(0, 80);
        remaining = std::min(answer.a2, kMaxPasswordRequests) - 1;
        if (PasswordPassesCheck(archive_, entry, candidate)) {
            password_ = candidate;
            return candidate;
        }
    }
    return std::nullopt;
}

void Session::Enqueue(std::unique_ptr<Job> job) {
    Job* raw = job.get();
    if (raw->skip) {
        raw->done = true; // nothing to decode; no worker sees it
        inFlight_.push_back(std::move(job));
        return;
    }
    if (raw->file) {
        WaitForRoom(raw->entry->unpackedSize);
        raw->room = raw->entry->unpackedSize;
        roomInFlight_ += raw->room;
    }
    if (!raw->claimKey.empty())
        claimed_.insert(raw->claimKey);
    inFlight_.push_back(std::move(job));
    pool_->Submit(raw);
}

void Session::Drain() {
    while (!inFlight_.empty())
        FinishOldest();
}

// Files decode side by side, each into its own unnamed file until it is complete. When the files in
// flight and the next one would need more than the destination has free, those in flight land first
// and the next one goes alone: the files that fit are written instead of all of them failing together
// on a full disk. The sizes are the declared ones, used for this choice only.
void Session::WaitForRoom(uint64_t size) {
    if (roomInFlight_ == 0)
        return;
    const std::optional<uint64_t> free = destination_.FreeBytes();
    if (free && roomInFlight_ + size > *free)
        Drain();
}

// Reports the oldest job from its start to its result, then lets it go.
void Session::FinishOldest() {
    std::unique_ptr<Job> job = std::move(inFlight_.front());
    inFlight_.pop_front();
    roomInFlight_ -= job->room;
    if (Stopped()) {
        cancel_ = true;
        while (!pool_->WaitFor(job.get(), kProgressInterval)) {
        }
        claimed_.erase(job->claimKey);
        return; // the job's temporary file goes with it
    }
    if (job->skip) {
        Skip(job->name, job->skip->reason, job->skip->code, job->skip->detail);
        return;
    }
    const uint64_t size = job->entry->unpackedSize;
    CallbackRequest start{kActionItemStart, 0, static_cast<int32_t>(static_cast<uint32_t>(size)),
                          job->name,        0, static_cast<uint32_t>(size >> 32)};
    Notify(start);
    uint64_t reported = 0;
    auto reportProgress = [&] {
        const uint64_t now = job->progress.load(std::memory_order_relaxed);
        while (reported < now && !Stopped()) {
            const auto step = static_cast<uint32_t>(std::min<uint64_t>(now - reported, 0x7FFFFFFF));
            // Bytes written go with the progress only when something is written.
            Notify(CallbackRequest{kActionBytes, 0, static_cast<int32_t>(step), job->name,
                                   options_.test ? 0 : step});
            reported += step;
        }
    };
    for (;;) {
        if (Stopped())
            cancel_ = true;
        if (pool_->WaitFor(job.get(), kProgressInterval))
            break;
        reportProgress();
    }
    claimed_.erase(job->claimKey);
    if (Stopped())
        return;
    reportProgress();
    Conclude(*job);
}

void Session::Conclude(Job& job) {
    if (job.result.status != DecodeStatus::Ok) {
        ReportFailure(job);
        return;
    }
    if (options_.test) {
        ++successes_;
        return;
    }
    if (job.entry->IsSymlink()) {
        if (StoreLink(job))
            ++successes_;
        return;
    }
    if (!job.file->Commit(job.leaf)) {
        const int err = errno;
        Skip(job.name, SkipReason::GeneralError, ErrorCodeForErrno(err), strerror(err));
        return;
    }
    ++successes_;
}

bool Session::StoreLink(Job& job) {
    const std::string& target = static_cast<MemorySink&>(*job.sink).bytes;
    if (!SymlinkTargetStaysInside(job.depth, target)) {
        Skip(job.name, SkipReason::UnsafePath, kErrWarning, "the link points outside the destination");
        return false;
    }
    if (!CreateSymlink(*job.folder, job.leaf, target)) {
        const int err = errno;
        Skip(job.name, SkipReason::GeneralError, ErrorCodeForErrno(err), strerror(err));
        return false;
    }
    return true;
}

void Session::ReportFailure(Job& job) {
    const DecodeResult& r = job.result;
    switch (r.status) {
    case DecodeStatus::Ok:
    case DecodeStatus::Cancelled:
        return;
    case DecodeStatus::CrcMismatch: {
        CallbackRequest request;
        request.action = kActionCrcError;
        request.a1 = static_cast<int32_t>(r.crc);
        request.a2 = static_cast<int32_t>(job.entry->crc);
        request.text = job.name;
        CallbackAnswer answer;
        if (!Notify(request, &answer))
            return;
        // The caller's explicit choice keeps the damaged data, never under the entry's own name.
        if (answer.a1 == 1 && !options_.test && !job.entry->IsSymlink()) {
            const std::string kept = job.leaf + ".damaged";
            if (job.file->Commit(kept))
                Message(0, ziplib::Note(KVZ_NOTE_DAMAGED_DATA_KEPT, job.name, kept));
        }
        Skip(job.name, SkipReason::GeneralError, kErrFormat, "CRC error");
        return;
    }
    case DecodeStatus::BadPassword:
        Skip(job.name, SkipReason::BadPassword, kErrBadPassword, r.detail);
        return;
    case DecodeStatus::Unsupported:
        Skip(job.name, SkipReason::CompressionUnknown, kErrUnsupported, r.detail);
        return;
    case DecodeStatus::WriteFailed:
        Skip(job.name, SkipReason::GeneralError, ErrorCodeForErrno(r.error),
             r.detail + ": " + strerror(r.error));
        return;
    case DecodeStatus::Damaged:
        Skip(job.name, SkipReason::FormatWrong, kErrFormat,
             job.entry->IsEncrypted() ? r.detail + " (wrong password or damaged data)" : r.detail);
        return;
    }
}

} // namespace

long RunExtract(const RunOptions& options, CallbackPort& port, const std::atomic<bool>& abortRequested) {
    Session session(options, port, abortRequested);
    return session.Run();
}

} // namespace unz
