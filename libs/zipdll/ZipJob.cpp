#include "ZipJob.h"

#include "ArchiveWriter.h"
#include "CompressPool.h"
#include "SourceRemover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace zipdll {
namespace {

using namespace std::chrono_literals;

// Bounds on what the workers may hold at once: coded entries waiting for their turn to be written.
constexpr uint64_t kMaxInFlightBytes = 128ull << 20;
constexpr size_t kMaxInFlightTasks = 512;
// Data is written, and progress reported, in pieces of this size.
constexpr size_t kWriteChunk = 1 << 20;
constexpr auto kTickInterval = 100ms;

constexpr uint8_t kVersionMadeBy = 30;
constexpr uint16_t kVersionStored = 10;
constexpr uint16_t kVersionDeflated = 20;
constexpr uint16_t kVersionAes = 51;
// A file streamed from this size on gets room for the ZIP64 sizes in its local header, written before
// the sizes are known: with deflate's worst-case growth and the encryption header its data may pass
// 4 GiB. Smaller files keep the classic header they always had.
constexpr uint64_t kReserveZip64From = 0xFFFFFFFFull - (0xFFFFFFFFull >> 8);
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosReadOnly = 0x01;

bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// A name the engine handed back: both separators accepted; no absolute path, "." or "..".
std::string CleanName(const std::string& name, bool folder) {
    std::string out;
    size_t start = 0;
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    if (folder && !out.empty())
        out += "/";
    return out;
}

uint32_t ExternalAttributes(const struct stat& info) {
    uint32_t attributes = static_cast<uint32_t>(info.st_mode & 0xFFFF) << 16;
    if (S_ISDIR(info.st_mode))
        attributes |= kDosDirectory;
    if (!(info.st_mode & S_IWUSR))
        attributes |= kDosReadOnly;
    return attributes;
}

// The mode a new file gets from open(): 0666 less the umask. The umask is read from /proc, because
// setting and restoring it would briefly change it for every thread of the host program.
mode_t NewFileMode() {
    mode_t mask = 022;
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (fgets(line, sizeof line, status))
            if (sscanf(line, "Umask: %o", &value) == 1)
                mask = static_cast<mode_t>(value);
        fclose(status);
    }
    return 0666 & ~mask;
}

int Percent(uint64_t packed, uint64_t unpacked) {
    if (unpacked == 0)
        return 0;
    return static_cast<int>(100 - std::min<uint64_t>(100, packed * 100 / unpacked));
}

} // namespace

ZipJob::ZipJob(const ZipSettings& settings, ZipCallbacks& callbacks, const std::atomic<bool>& abortRequested)
    : settings_(settings), callbacks_(callbacks), abortRequested_(abortRequested) {}

ZipJob::~ZipJob() {
    callbacks_.SetBytesWritten(nullptr);
}

std::string ZipJob::Encode(const std::string& utf8) {
    if (!settings_.oemNames)
        return utf8;
    if (!oemEncoder_)
        oemEncoder_.emplace(settings_.oemCodePage);
    return oemEncoder_->Encode(utf8);
}

int32_t ZipJob::Run() {
    ziplib::LibNote error;
    if (!existing_.Load(settings_.archivePath, EndsWithIgnoreCase(settings_.archivePath, ".exe"), error))
        throw JobFailure{kErrFormat, error};
    struct stat archiveInfo {};
    bool haveArchive =
        existing_.FileDescriptor() >= 0 && fstat(existing_.FileDescriptor(), &archiveInfo) == 0;

    // A new archive's entries are written in the order the files are listed, so the workers can start
    // on the first files while the rest are listed.
    codingEarly_ = existing_.Entries().empty() && !settings_.freshen;
    FileCollector collector(
        settings_, haveArchive ? archiveInfo.st_dev : 0, haveArchive ? archiveInfo.st_ino : 0,
        [this](int32_t code, const ziplib::LibNote& note) { callbacks_.Message(code, note); },
        [this] { callbacks_.Tick(); },
        [this](const DiskItem& item, size_t index) { CodeEarly(item, index); });
    newEntries_ = SelectEntries(collector.Collect());
    if (newEntries_.empty()) {
        callbacks_.Message(kErrNothing, ziplib::Note(KVZ_NOTE_NOTHING_TO_DO));
        return 0;
    }
    std::vector<PlanStep> plan = MakePlan();
    WriteArchive(plan);
    SetArchiveTime();
    // The engine may still have work that the sources must outlive, such as writing the volumes of
    // a set from this archive.
    if (settings_.move && added_ > 0 && callbacks_.SourcesMayGo())
        RemoveSources(collector.WalkedFolders());
    return added_;
}

std::string ZipJob::NameFromEngine(const DiskItem& item) {
    std::optional<std::string> changed = callbacks_.NewName(item.name, item.diskPath);
    if (!changed)
        return item.name;
    return CleanName(*changed, item.IsFolder());
}

bool ZipJob::ResolvePassword(NewEntry& entry) {
    const SpecLine& spec = *entry.item.spec;
    if (!spec.encrypt || entry.item.IsFolder())
        return true;
    entry.aes = settings_.aes;
    if (!spec.password.empty()) {
        entry.password = spec.password;
        return true;
    }
    // One question per call: the answer serves every file that has no password of its own.
    if (!passwordAsked_) {
        passwordAsked_ = true;
        bool askNoMore = false;
        askedPassword_ = callbacks_.AskPassword(entry.displayName, askNoMore);
    }
    if (!askedPassword_) {
        callbacks_.Message(kErrPassword, ziplib::Note(KVZ_NOTE_NO_PASSWORD, entry.displayName));
        return false;
    }
    entry.password = *askedPassword_;
    return true;
}

void ZipJob::CodeEarly(const DiskItem& item, size_t index) {
    if (!codingEarly_ || item.IsFolder() || static_cast<uint64_t>(item.info.st_size) > kWholeBufferLimit)
        return;
    // Only an unbroken run of the first files is coded early (folders and streamed files aside, which
    // have no task): whatever follows the run is then submitted in order behind it, as it would have
    // been without the head start. A file to encrypt ends the run, since its password may still have
    // to be asked for.
    if (item.spec->encrypt || !HasRoomFor(static_cast<uint64_t>(item.info.st_size))) {
        codingEarly_ = false;
        return;
    }
    earlyTasks_.resize(index + 1);
    earlyTasks_[index] = Submit(item, std::string(), false);
}

std::vector<ZipJob::NewEntry> ZipJob::SelectEntries(std::vector<DiskItem> items) {
    std::unordered_map<std::string, int> existingByName;
    for (size_t i = 0; i < existing_.Entries().size(); ++i)
        existingByName.emplace(existing_.Entries()[i].central.name, static_cast<int>(i));

    codingEarly_ = false;
    std::vector<NewEntry> selected;
    selected.reserve(items.size());
    std::unordered_set<std::string> taken;
    for (size_t index = 0; index < items.size(); ++index) {
        DiskItem& item = items[index];
        NewEntry entry;
        entry.displayName = NameFromEngine(item);
        if (entry.displayName.empty())
            continue;
        entry.storedName = Encode(entry.displayName);
        if (!taken.insert(entry.storedName).second)
            continue;
        auto found = existingByName.find(entry.storedName);
        if (found != existingByName.end()) {
            entry.existingIndex = found->second;
            uint32_t stored = existing_.Entries()[static_cast<size_t>(found->second)].central.dosDateTime;
            bool newer = ziplib::DosDateTimeFromUnix(item.info.st_mtime) > stored;
            if ((settings_.update || settings_.freshen) && !newer)
                continue;
        } else if (settings_.freshen) {
            continue;
        }
        entry.item = std::move(item);
        if (!ResolvePassword(entry))
            continue;
        if (index < earlyTasks_.size())
            entry.task = std::move(earlyTasks_[index]);
        selected.push_back(std::move(entry));
    }
    // Files coded early that are not to be added after all: their results are dropped unwritten.
    for (const std::shared_ptr<CodeTask>& task : earlyTasks_) {
        if (task) {
            inFlightBytes_ -= task->request.expectedSize;
            --inFlightTasks_;
        }
    }
    earlyTasks_.clear();
    return selected;
}

std::vector<ZipJob::PlanStep> ZipJob::MakePlan() {
    // Replaced entries keep their place; new ones follow the existing entries in listing order.
    std::vector<NewEntry*> replacing(existing_.Entries().size(), nullptr);
    std::vector<PlanStep> plan;
    for (NewEntry& entry : newEntries_)
        if (entry.existingIndex >= 0)
            replacing[static_cast<size_t>(entry.existingIndex)] = &entry;
    for (size_t i = 0; i < replacing.size(); ++i) {
        PlanStep step;
        if (replacing[i]) {
            step.entry = replacing[i];
            step.task = std::move(replacing[i]->task);
        } else {
            step.existingIndex = static_cast<int>(i);
        }
        plan.push_back(std::move(step));
    }
    for (NewEntry& entry : newEntries_)
        if (entry.existingIndex < 0)
            plan.push_back(PlanStep{-1, &entry, std::move(entry.task)});
    return plan;
}

void ZipJob::SubmitAhead(std::vector<PlanStep>& plan, size_t& next) {
    for (; next < plan.size(); ++next) {
        PlanStep& step = plan[next];
        if (!step.entry || step.entry->item.IsFolder() || step.task)
            continue;
        uint64_t size = static_cast<uint64_t>(step.entry->item.info.st_size);
        if (size > kWholeBufferLimit)
            continue;
        if (!HasRoomFor(size))
            return;
        step.task = Submit(step.entry->item, step.entry->password, step.entry->aes);
    }
}

bool ZipJob::HasRoomFor(uint64_t size) const {
    return inFlightTasks_ == 0 ||
           (inFlightBytes_ + size <= kMaxInFlightBytes && inFlightTasks_ < kMaxInFlightTasks);
}

std::shared_ptr<CodeTask> ZipJob::Submit(const DiskItem& item, const std::string& password, bool aes) {
    const uint64_t size = static_cast<uint64_t>(item.info.st_size);
    auto task = std::make_shared<CodeTask>();
    task->request = CodeRequest{item.diskPath, item.IsLink(), size, settings_.level, password, aes};
    for (const std::string& suffix : settings_.storeSuffixes)
        if (EndsWithIgnoreCase(item.diskPath, suffix))
            task->request.level = 0;
    Pool().Submit(task);
    inFlightBytes_ += size;
    ++inFlightTasks_;
    return task;
}

CompressPool& ZipJob::Pool() {
    if (!pool_)
        pool_ = std::make_unique<CompressPool>(0, abortRequested_);
    return *pool_;
}

void ZipJob::WriteArchive(std::vector<PlanStep>& plan) {
    uint64_t totalSize = 0;
    uint64_t copySize = 0;
    for (const NewEntry& entry : newEntries_)
        if (!entry.item.IsFolder())
            totalSize += static_cast<uint64_t>(entry.item.info.st_size);
    for (const PlanStep& step : plan)
        if (step.existingIndex >= 0)
            copySize += existing_.Entries()[static_cast<size_t>(step.existingIndex)].spanLength;
    callbacks_.ItemCount(static_cast<uint32_t>(newEntries_.size()));
    callbacks_.TotalSize(totalSize);

    writer_ = std::make_unique<ArchiveWriter>();
    writer_->Create(settings_.archivePath, settings_.tempDir);
    callbacks_.SetBytesWritten(&writer_->Offset());
    // A self-extractor stub in front of the archive stays in front of it.
    if (existing_.PrefixLength() > 0) {
        ExistingEntry prefix;
        prefix.spanLength = existing_.PrefixLength();
        CopyEntry(prefix);
    }
    if (copySize > 0)
        callbacks_.StepStart(kStepCopyingArchive, copySize);

    size_t next = 0;
    for (PlanStep& step : plan) {
        SubmitAhead(plan, next);
        if (step.existingIndex >= 0) {
            const ExistingEntry& existing = existing_.Entries()[static_cast<size_t>(step.existingIndex)];
            ziplib::CentralHeader header = existing.central;
            header.localHeaderOffset = writer_->Offset();
            CopyEntry(existing);
            central_.push_back(std::move(header));
            callbacks_.StepBytes(existing.spanLength);
        } else {
            WriteNewEntry(step);
        }
    }
    pool_.reset();
    if (added_ == 0)
        return; // nothing new got in: the archive stays as it was
    WriteCentralDirectory();
    callbacks_.BatchEnd();
    // On disk before anything depends on it: the old archive it replaces, or the sources of a move.
    writer_->Commit(existing_.Exists() ? existing_.Mode() : NewFileMode(),
                    existing_.Exists() || settings_.move);
}

void ZipJob::CopyEntry(const ExistingEntry& existing) {
    std::vector<char> block(std::min<uint64_t>(existing.spanLength, kWriteChunk));
    uint64_t done = 0;
    while (done < existing.spanLength) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(block.size(), existing.spanLength - done));
        ssize_t got = pread(existing_.FileDescriptor(), block.data(), length,
                            static_cast<off_t>(existing.spanStart + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw JobFailure{kErrFormat, ziplib::Note(KVZ_NOTE_CANNOT_READ_UPDATED)};
        writer_->Write(block.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
}

void ZipJob::WriteNewEntry(PlanStep& step) {
    NewEntry& entry = *step.entry;
    const struct stat& info = entry.item.info;
    bool folder = entry.item.IsFolder();
    uint64_t size = folder ? 0 : static_cast<uint64_t>(info.st_size);
    callbacks_.ItemStart(entry.displayName, size);

    std::string comment;
    if (entry.existingIndex >= 0)
        comment = existing_.Entries()[static_cast<size_t>(entry.existingIndex)].central.comment;
    if (auto changed = callbacks_.FileComment(entry.displayName, comment))
        comment = Encode(*changed);
    std::string extra = ziplib::MakeExtendedTimestamp(info.st_mtime);
    if (auto changed = callbacks_.FileExtra(entry.displayName, extra))
        extra = *changed;

    uint64_t headerOffset = writer_->Offset();
    ziplib::LocalHeader local;
    local.dosDateTime = ziplib::DosDateTimeFromUnix(info.st_mtime);
    local.name = entry.storedName;
    local.extra = extra;
    bool nonAscii = !ziplib::IsPlainAscii(entry.storedName) || !ziplib::IsPlainAscii(comment);
    if (!settings_.oemNames && nonAscii)
        local.flags |= ziplib::kFlagUtf8;
    if (!entry.password.empty())
        local.flags |= ziplib::kFlagEncrypted;
    // The AES field is there from the first write, so the header keeps its length when it is patched.
    if (entry.aes && !folder)
        local.extra += ziplib::MakeWinZipAe2Extra(ziplib::kMethodStored);

    bool ok;
    if (folder) {
        local.versionNeeded = kVersionDeflated;
        writer_->Write([&] {
            std::string bytes;
            local.AppendTo(bytes);
            return bytes;
        }());
        ok = true;
    } else if (step.task) {
        ok = WriteWholeEntry(entry, *step.task, local);
        inFlightBytes_ -= size;
        --inFlightTasks_;
        step.task.reset();
    } else {
        ok = WriteStreamedEntry(entry, local);
    }
    if (!ok)
        return;

    ziplib::CentralHeader header;
    header.versionMadeBy = kVersionMadeBy;
    header.hostSystem = ziplib::kHostUnix;
    header.versionNeeded = local.NeedsZip64() ? ziplib::kVersionZip64 : local.versionNeeded;
    header.flags = local.flags;
    header.method = local.method;
    header.dosDateTime = local.dosDateTime;
    header.crc = local.crc;
    header.packedSize = local.packedSize;
    header.unpackedSize = local.unpackedSize;
    header.externalAttributes = ExternalAttributes(info);
    header.localHeaderOffset = headerOffset;
    header.name = local.name;
    header.extra = local.extra;
    header.comment = comment.substr(0, ziplib::kMaxCommentLength);
    central_.push_back(std::move(header));
    entry.written = true;
    ++added_;
    if (settings_.verbose) {
        const uint32_t how =
            local.method == ziplib::kMethodDeflated ? KVZ_NOTE_ADDED_DEFLATED : KVZ_NOTE_ADDED_STORED;
        callbacks_.Message(kNote,
                           ziplib::Note(how, entry.displayName,
                                        std::to_string(Percent(local.packedSize, local.unpackedSize))));
    }
}

bool ZipJob::WriteWholeEntry(NewEntry& entry, CodeTask& task, ziplib::LocalHeader& local) {
    while (!pool_->WaitFor(task, kTickInterval))
        callbacks_.Tick();
    CodedEntry& coded = task.result;
    if (coded.errorCode != 0) {
        callbacks_.Message(coded.errorCode, coded.error);
        return false;
    }
    SetStoredForm(local, entry, coded.method, coded.crc);
    local.packedSize = coded.data.Size();
    local.unpackedSize = coded.unpackedSize;
    std::string header;
    local.AppendTo(header);
    writer_->Write(header);
    // Progress per piece of output, counted in input bytes as the engine expects.
    size_t packed = coded.data.Size();
    if (packed == 0)
        callbacks_.ItemBytes(coded.unpackedSize);
    uint64_t reported = 0;
    for (size_t done = 0; done < packed;) {
        size_t length = std::min(kWriteChunk, packed - done);
        writer_->Write(coded.data.Data() + done, length);
        done += length;
        uint64_t input = coded.unpackedSize * done / packed;
        callbacks_.ItemBytes(input - reported);
        reported = input;
    }
    Pool().Stock().Give(std::move(coded.data));
    return true;
}

bool ZipJob::WriteStreamedEntry(NewEntry& entry, ziplib::LocalHeader& local) {
    int fd = open(entry.item.diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        callbacks_.Message(kErrOpen,
                           ziplib::Note(KVZ_NOTE_CANNOT_OPEN, entry.item.diskPath, strerror(errno)));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    int level = settings_.level;
    for (const std::string& suffix : settings_.storeSuffixes)
        if (EndsWithIgnoreCase(entry.item.diskPath, suffix))
            level = 0;
    std::optional<EntryCipher> cipher;
    std::optional<uint32_t> crcBefore;
    if (!entry.password.empty()) {
        // The traditional encryption header checks the CRC, which a stream only knows at its end:
        // read it first.
        if (!entry.aes) {
            crcBefore = FileCrc(fd, [this] { callbacks_.Tick(); });
            if (!crcBefore) {
                callbacks_.Message(kErrOpen,
                                   ziplib::Note(KVZ_NOTE_CANNOT_READ, entry.item.diskPath, strerror(errno)));
                return false;
            }
        }
        cipher.emplace();
        if (!cipher->Start(entry.password, entry.aes, crcBefore.value_or(0))) {
            callbacks_.Message(kErrMemory, ziplib::Note(KVZ_NOTE_NO_ENCRYPTION, entry.item.diskPath));
            return false;
        }
    }
    uint64_t start = writer_->Offset();
    local.reserveZip64 = static_cast<uint64_t>(entry.item.info.st_size) >= kReserveZip64From;
    std::string header;
    local.AppendTo(header);
    writer_->Write(header);
    if (cipher)
        writer_->Write(cipher->Header());
    StreamResult result = StreamCode(
        fd, level, Pool(), cipher ? &*cipher : nullptr,
        [this](const uint8_t* data, size_t length) { writer_->Write(data, length); },
        [this](uint64_t bytes) { callbacks_.ItemBytes(bytes); }, [this] { callbacks_.Tick(); });
    if (result.errorCode == 0 && crcBefore && result.crc != *crcBefore) {
        result.errorCode = kErrOpen;
        result.error = ziplib::Note(KVZ_NOTE_CHANGED_WHILE_READ, entry.item.diskPath);
    }
    uint64_t packed = result.packedSize;
    if (cipher && result.errorCode == 0) {
        const std::string trailer = cipher->Trailer();
        writer_->Write(trailer);
        packed += cipher->Header().size() + trailer.size();
    }
    if (result.errorCode == 0 && !local.reserveZip64 &&
        (packed >= ziplib::kZip64Marker32 || result.unpackedSize >= ziplib::kZip64Marker32)) {
        // The header written in front of the data has no room for the sizes.
        result.errorCode = kErrTooBig;
        result.error = ziplib::Note(KVZ_NOTE_GREW_WHILE_READ, entry.item.diskPath);
    }
    if (result.readError != 0)
        result.error = ziplib::Note(KVZ_NOTE_CANNOT_READ, entry.item.diskPath, strerror(result.readError));
    if (result.errorCode != 0) {
        writer_->TruncateTo(start);
        callbacks_.Message(result.errorCode, result.error);
        return false;
    }
    SetStoredForm(local, entry, result.method, result.crc);
    local.packedSize = packed;
    local.unpackedSize = result.unpackedSize;
    std::string finalHeader;
    local.AppendTo(finalHeader);
    writer_->Patch(start, finalHeader);
    return true;
}

// The header fields that follow from how the data was stored and encrypted. An AES entry names its
// real method in the AES field, and as AE-2 stores no CRC: the authentication code guards the data.
void ZipJob::SetStoredForm(ziplib::LocalHeader& local, const NewEntry& entry, uint16_t method, uint32_t crc) {
    local.method = method;
    local.crc = crc;
    local.versionNeeded =
        method == ziplib::kMethodStored && entry.password.empty() ? kVersionStored : kVersionDeflated;
    if (!entry.aes)
        return;
    const std::string field = ziplib::MakeWinZipAe2Extra(method);
    local.extra.replace(local.extra.size() - field.size(), field.size(), field);
    local.method = ziplib::kMethodAes;
    local.crc = 0;
    local.versionNeeded = kVersionAes;
}

void ZipJob::WriteCentralDirectory() {
    uint64_t start = writer_->Offset();
    std::string bytes;
    for (const ziplib::CentralHeader& header : central_) {
        header.AppendTo(bytes);
        if (bytes.size() >= kWriteChunk) {
            writer_->Write(bytes);
            bytes.clear();
        }
    }
    writer_->Write(bytes);
    ziplib::EndRecord end;
    end.entriesOnDisk = end.totalEntries = central_.size();
    end.centralSize = writer_->Offset() - start;
    end.centralOffset = start;
    // The engine hands back the comment as it was stored, in whatever code page that was; without one,
    // the stored comment stays as it is. Either way the bytes are kept.
    end.comment = settings_.archiveComment.empty() ? existing_.Comment() : settings_.archiveComment;
    end.comment.resize(std::min(end.comment.size(), ziplib::kMaxCommentLength));
    std::string record;
    end.AppendTo(record);
    writer_->Write(record);
}

void ZipJob::SetArchiveTime() {
    if (!settings_.zipTime || added_ == 0 || central_.empty())
        return;
    uint32_t newest = 0;
    for (const ziplib::CentralHeader& header : central_)
        newest = std::max(newest, header.dosDateTime);
    time_t when = ziplib::UnixFromDosDateTime(newest);
    if (when <= 0)
        return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, settings_.archivePath.c_str(), times, 0);
}

void ZipJob::RemoveSources(const std::vector<std::string>& walkedFolders) {
    // Folders go only when they are in the archive or held files that are: an empty folder that never
    // made it into the archive is not the move's to delete.
    std::unordered_set<std::string> emptiedFolders;
    ziplib::LibNote error;
    for (const NewEntry& entry : newEntries_) {
        // What lies behind a link to a folder is not part of the tree being moved.
        if (!entry.written || entry.item.behindLink)
            continue;
        const std::string& path = entry.item.diskPath;
        if (entry.item.IsFolder())
            emptiedFolders.insert(path);
        for (size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
             slash = path.find_last_of('/', slash - 1))
            if (!emptiedFolders.insert(path.substr(0, slash)).second)
                break;
        if (!entry.item.IsFolder() && !RemoveSource(path, settings_.allowUndo, error))
            callbacks_.Message(kErrDelete, error);
    }
    for (const std::string& folder : walkedFolders) {
        if (emptiedFolders.count(folder) && !RemoveSource(folder, settings_.allowUndo, error))
            callbacks_.Message(kErrDelete, error);
    }
}

} // namespace zipdll
