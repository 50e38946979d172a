/*
 * Drives one open archive for the handle API. ReadHeader either walks headers directly when only
 * listing, or takes entries from the plain form, which a libarchive reader consumes through the
 * read and skip callbacks. ProcessFile checks the keys, moves the reader to the current entry,
 * then tests or extracts through Decode, which checks every block's offset, the total size and the
 * CRC-32. A reader that fails is dropped, and a new one starts after the failed entry, except in a
 * solid archive, where every later header read fails instead. A file is written to a temporary
 * file in the destination folder and committed under its name only after a good decode.
 */
#include "RarSession.h"

#include "RarReasons.h"

#include "UnzNames.h"
#include "ZipCrc.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rar {

namespace {

// The session whose volume callback is asked: callbacks of the classic interface carry no user data,
// and one thread drives one handle at a time.
ssize_t ReadCallback(archive*, void* client, const void** buffer) {
    // client is the Session given to archive_read_open2 in EnsureReader, so each libarchive reader
    // pulls from this session's plain form.
    return static_cast<Session*>(client)->Plain().Read(buffer);
}

// The plain form reports how many of the requested bytes it passed over, which libarchive uses to
// skip the data of entries it does not read.
la_int64_t SkipCallback(archive*, void* client, la_int64_t request) {
    return static_cast<Session*>(client)->Plain().Skip(request);
}

// Both RAR 4 and RAR 5 support are enabled, since the plain form is built in the archive's own
// format; null is returned as it is when libarchive cannot allocate.
archive* NewReader() {
    archive* reader = archive_read_new();
    if (reader) {
        archive_read_support_format_rar(reader);
        archive_read_support_format_rar5(reader);
    }
    return reader;
}

void CopyName(char (&target)[260], const std::string& name) {
    // At most 259 bytes are kept so the terminator fits. For example, a 300-byte name is cut to
    // 259 bytes and then shortened further while the byte at the cut is a UTF-8 continuation byte
    // (10xxxxxx).
    size_t length = std::min<size_t>(name.size(), sizeof target - 1);
    // Never cut a UTF-8 sequence in two.
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(target, name.data(), length);
    target[length] = '\0';
}

// Counts what a sink receives and checks it against the entry: size and CRC-32.
class CheckingSink : public unz::Sink {
public:
    // next may be null: bytes are then only counted and hashed, as a test needs.
    explicit CheckingSink(unz::Sink* next) : next_(next) {}
    bool Write(const uint8_t* data, size_t length) override {
        // The CRC is carried across calls, so the final value covers the whole stream however
        // libarchive splits it into blocks.
        crc_ = ziplib::Crc32(crc_, data, length);
        bytes_ += length;
        return !next_ || next_->Write(data, length);
    }
    uint32_t Crc() const { return crc_; }
    uint64_t Bytes() const { return bytes_; }

private:
    unz::Sink* next_;
    uint32_t crc_ = 0;
    uint64_t bytes_ = 0;
};

// Permission bits of a created file: the Unix mode of a Unix host without the special bits, read-only
// for a DOS read-only attribute; the umask applies.
unsigned PermissionsOf(const Entry& entry) {
    // For example, Unix attributes 0100755 give 0755; any other host gets 0666, or 0444 when bit
    // 0x01 is set.
    if (entry.hostOS == RAR_HOST_UNIX)
        return entry.attributes & 0777;
    return (entry.attributes & 0x01) ? 0444 : 0666;
}

// Only success or failure is kept; a path that already exists is not an error for
// create_directories.
bool MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return !error;
}

} // namespace

// A refused volume and a failed open share RAR_E_OPEN; a value outside the listed cases falls
// through to RAR_E_UNKNOWN.
int CodeOf(Failure failure) {
    switch (failure) {
    case Failure::None:
        return RAR_SUCCESS;
    case Failure::NotRar:
        return RAR_E_BAD_ARCHIVE;
    case Failure::Damaged:
        return RAR_E_BAD_DATA;
    case Failure::Unsupported:
        return RAR_E_UNKNOWN_FORMAT;
    case Failure::MissingPassword:
        return RAR_E_MISSING_PASSWORD;
    case Failure::BadPassword:
        return RAR_E_BAD_PASSWORD;
    case Failure::VolumeRefused:
    case Failure::OpenFailed:
        return RAR_E_OPEN;
    case Failure::ReadFailed:
        return RAR_E_READ;
    }
    return RAR_E_UNKNOWN;
}

Session::Session(const std::string& name, int mode)
    : mode_(mode), volumes_(name), walker_(volumes_, PasswordSource{&password_}), plain_(walker_, password_) {
    // The callback gets a writable copy of the name, never the stored one. Without a callback, a
    // notice is accepted (1) and a request for a missing volume is refused (0).
    volumes_.SetQuestion([this](const std::string& volume, int volumeMode) {
        if (!volumeProc_)
            return volumeMode == RAR_VOL_NOTIFY ? 1 : 0;
        std::string copy = volume;
        return volumeProc_(copy.data(), volumeMode);
    });
}

Session::~Session() {
    // The reader is freed first, while plain_, which its callbacks reach, is still whole.
    DropReader();
    Wipe(password_);
}

std::unique_ptr<Session> Session::Open(RAROpenArchiveData& data, std::string& reason) {
    // The comment fields are reset first, so every failed open leaves them at zero.
    data.CmtSize = 0;
    data.CmtState = 0;
    // A null name fails with RAR_E_OPEN and no reason.
    if (!data.ArcName) {
        data.OpenResult = RAR_E_OPEN;
        return nullptr;
    }
    std::unique_ptr<Session> session(new Session(data.ArcName, static_cast<int>(data.OpenMode)));
    // The walker reads the archive's headers here; its failure gives both the result code and the
    // reason that RARGetReason shows.
    if (Problem problem = session->walker_.Open()) {
        data.OpenResult = static_cast<unsigned>(CodeOf(problem.failure));
        reason = problem.reason;
        return nullptr;
    }
    session->ReadComment(data);
    data.OpenResult = RAR_SUCCESS;
    return session;
}

// The comment is stored or compressed like a file; a compressed one is decoded by libarchive as the
// one entry of a small archive in memory.
void Session::ReadComment(RAROpenArchiveData& data) {
    const std::optional<StoredComment>& stored = walker_.Comment();
    // Nothing is copied when there is no comment or the caller gave no buffer.
    if (!stored || !data.CmtBuf || data.CmtBufSize == 0)
        return;
    std::string text;
    // Method 0x30 is taken as the text itself; any other method goes through libarchive.
    if (stored->entry.method == 0x30) {
        text.assign(stored->data.begin(), stored->data.end());
    } else {
        // The image is a non-solid prologue, one file header sized to the comment data, the data
        // itself and the end block.
        std::vector<uint8_t> image = PlainPrologue(walker_.format(), false);
        const std::vector<uint8_t> header = PlainFileHeader(stored->entry, stored->data.size());
        image.insert(image.end(), header.begin(), header.end());
        image.insert(image.end(), stored->data.begin(), stored->data.end());
        const std::vector<uint8_t> end = PlainEpilogue(walker_.format());
        image.insert(image.end(), end.begin(), end.end());
        archive* reader = NewReader();
        archive_entry* entry = nullptr;
        bool decoded = reader && archive_read_open_memory(reader, image.data(), image.size()) == ARCHIVE_OK &&
                       archive_read_next_header(reader, &entry) == ARCHIVE_OK;
        char buffer[4096];
        // Reading stops once the text reaches 1 MiB (1u << 20); the last block may carry it
        // somewhat past that.
        while (decoded && text.size() < (1u << 20)) {
            const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
            // A negative count is a failure; zero is the end of the data.
            if (got < 0)
                decoded = false;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        if (reader)
            archive_read_free(reader);
        if (!decoded) {
            // The caller sees RAR_E_UNKNOWN_FORMAT with CmtSize still 0.
            data.CmtState = RAR_E_UNKNOWN_FORMAT;
            return;
        }
    }
    if (walker_.format() == Format::Rar4)
        text = DecodeLegacyText(text, stored->entry.hostOS != RAR_HOST_UNIX);
    const size_t room = data.CmtBufSize;
    // With a 100-byte buffer and 150 bytes of text, 100 bytes are copied with no terminator and
    // the state is RAR_E_SMALL_BUF. With 40 bytes of text, 40 bytes and a '\0' are copied and the
    // state is 1.
    const size_t copied = std::min(text.size(), room);
    std::memcpy(data.CmtBuf, text.data(), copied);
    if (copied < room)
        data.CmtBuf[copied] = '\0';
    data.CmtSize = static_cast<unsigned>(copied);
    data.CmtState = copied < text.size() ? RAR_E_SMALL_BUF : 1;
}

int Session::Fail(int code, std::string reason) {
    // The reason stays for RARGetReason until the next call clears it; the code is passed through
    // so callers can return Fail(...) directly.
    reason_ = std::move(reason);
    return code;
}

int Session::FailWith(const Problem& problem) {
    return Fail(CodeOf(problem.failure), problem.reason);
}

void Session::SetPassword(const char* password) {
    Wipe(password_);
    if (password)
        password_ = password;
    // Keys derived from the old password are dropped, so the walker derives them again from the
    // new one.
    walker_.ForgetKeys();
}

bool Session::EnsureReader() {
    // A reader lives until a failure drops it.
    if (reader_)
        return true;
    reader_ = NewReader();
    if (!reader_)
        return false;
    // The plain form restarts with the signature and archive header, then the entries after
    // readerIndex_, so the new reader's numbering goes on from there.
    plain_.Restart(readerIndex_);
    if (archive_read_open2(reader_, this, nullptr, ReadCallback, SkipCallback, nullptr) != ARCHIVE_OK) {
        DropReader();
        return false;
    }
    return true;
}

void Session::DropReader() {
    if (reader_)
        archive_read_free(reader_);
    reader_ = nullptr;
    readerEntry_ = nullptr;
}

int Session::ReadHeader(RARHeaderData& header) {
    reason_.clear();
    // After an unrecoverable failure every later call returns the same code without reading.
    if (brokenCode_)
        return brokenCode_;
    const Entry* entry = &listed_;
    bool end = false;
    Problem problem;
    if (mode_ == RAR_OM_LIST)
        problem = walker_.Next(listed_, end);
    else
        problem = plain_.Take(entry, end);
    if (problem) {
        // A missing or wrong password can be given again and the read tried again.
        if (problem.failure != Failure::MissingPassword && problem.failure != Failure::BadPassword)
            brokenCode_ = CodeOf(problem.failure);
        return FailWith(problem);
    }
    if (end)
        return RAR_E_END_ARCHIVE;
    current_ = entry;
    processed_ = false;
    // Only the fields before CmtBuf are zeroed, so the caller's comment buffer pointer and size
    // survive.
    std::memset(&header, 0, offsetof(RARHeaderData, CmtBuf));
    // The archive name is that of the volume holding the first part, or volume 0 for an entry with
    // no parts.
    CopyName(header.ArcName, volumes_.Name(entry->parts.empty() ? 0 : entry->parts.front().volume));
    CopyName(header.FileName, entry->name);
    header.Flags = (entry->encrypted ? RAR_HF_ENCRYPTED : 0) | (entry->solid ? RAR_HF_SOLID : 0) |
                   (entry->directory ? RAR_HF_DIRECTORY : 0);
    // The casts keep only the low 32 bits; for example, a 5 GiB size gives 1 GiB.
    header.PackSize = static_cast<unsigned>(entry->packedSize);
    header.UnpSize = static_cast<unsigned>(entry->unpackedSize);
    header.HostOS = entry->hostOS;
    header.FileCRC = entry->crc;
    header.FileTime = entry->dosTime;
    header.UnpVer = entry->unpackVersion;
    header.Method = entry->method;
    header.FileAttr = entry->attributes;
    header.CmtSize = 0;
    header.CmtState = 0;
    return RAR_SUCCESS;
}

// Decodes the current entry into `sink` (null: only check), calling the data callback with every
// block. The result says whether all of it came out right.
int Session::Decode(const Entry& entry, unz::Sink* sink) {
    EntryKeys keys;
    // The keys are derived before any data is read, both to fail early on a missing or wrong
    // password and for the CRC key used below.
    if (entry.encrypted) {
        if (Problem problem = KeysForEntry(walker_, entry, !password_.empty(), keys))
            return FailWith(problem);
    }
    CheckingSink checking(sink);
    const void* block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_data_block(reader_, &block, &length, &offset)) == ARCHIVE_OK) {
        // Each block must start where the last one ended and must not go past the unpacked size.
        // For an encrypted entry, such a mismatch is reported as a bad password, because a wrong
        // key yields wrong output.
        if (static_cast<uint64_t>(offset) != checking.Bytes() ||
            (!entry.sizeUnknown && checking.Bytes() + length > entry.unpackedSize))
            return Fail(entry.encrypted ? RAR_E_BAD_PASSWORD : RAR_E_BAD_DATA);
        if (!checking.Write(static_cast<const uint8_t*>(block), length))
            return Fail(RAR_E_WRITE, std::strerror(errno));
        // A callback result of zero or less stops the extraction.
        if (dataProc_ && length > 0 &&
            dataProc_(static_cast<unsigned char*>(const_cast<void*>(block)), static_cast<int>(length)) <= 0)
            return Fail(RAR_E_UNKNOWN, Said("Przerwano rozpakowywanie", "Extraction stopped"));
    }
    if (status != ARCHIVE_EOF) {
        const Problem problem = plain_.LastProblem();
        // After a failure libarchive cannot go on: a new reader starts at the next entry, unless the
        // archive is solid and every later entry depends on this one.
        DropReader();
        // In a solid archive every later header read fails from now on.
        if (walker_.Solid())
            brokenCode_ = RAR_E_END_ARCHIVE;
        if (problem)
            return FailWith(problem);
        return Fail(entry.encrypted ? RAR_E_BAD_PASSWORD : RAR_E_BAD_DATA);
    }
    // A known size must be met exactly; entries of unknown size skip this check.
    if (!entry.sizeUnknown && checking.Bytes() != entry.unpackedSize)
        return Fail(entry.encrypted ? RAR_E_BAD_PASSWORD : RAR_E_BAD_DATA);
    if (entry.hasCrc) {
        // With tweaked checksums, the computed CRC goes through Rar5TweakedCrc with the entry's
        // hash key before it is compared with the stored one.
        const bool keyed = entry.encrypted && entry.crypto.tweakedChecksums;
        const uint32_t stored = keyed ? Rar5TweakedCrc(keys.hashKey, checking.Crc()) : checking.Crc();
        if (stored != entry.crc)
            return Fail(entry.encrypted ? RAR_E_BAD_PASSWORD : RAR_E_BAD_DATA);
    }
    return RAR_SUCCESS;
}

unz::FolderPtr Session::OpenDestinationFolder(const std::string& destination,
                                              const std::vector<std::string>& folders, int& code) {
    int error = 0;
    // The open destination is reused while the path stays the same; a new path replaces it.
    if (!destination_ || destinationPath_ != destination) {
        destination_ = std::make_unique<unz::Destination>();
        destinationPath_ = destination;
        // A destination folder that is not there yet is made, with its parents.
        bool opened = destination_->Open(destination, error);
        // On ENOENT the folders are created and the open is tried once more; any other error fails
        // at once.
        if (!opened && error == ENOENT && MakeFolders(destination))
            opened = destination_->Open(destination, error);
        if (!opened) {
            destination_.reset();
            code = Fail(RAR_E_CREATE, destination + ": " + std::strerror(error));
            return nullptr;
        }
    }
    unz::FolderStatus status = unz::FolderStatus::Ok;
    unz::FolderPtr folder = destination_->OpenFolder(folders, true, status, error);
    if (!folder) {
        // An Unsafe status gets its own reason; any other failure reports the errno text.
        code = Fail(RAR_E_CREATE, status == unz::FolderStatus::Unsafe
                                      ? Said("Folder w ścieżce jest dowiązaniem symbolicznym",
                                             "A folder in the path is a symbolic link")
                                      : std::string(std::strerror(error)));
    }
    return folder;
}

int Session::ExtractLink(const Entry& entry, const unz::SafePath& path) {
    // For a RAR 4 symlink the target libarchive read is preferred when it has one; otherwise the
    // walker's linkTarget is used.
    std::string target = entry.rar4Symlink && readerEntry_ && archive_entry_symlink(readerEntry_)
                             ? archive_entry_symlink(readerEntry_)
                             : entry.linkTarget;
    std::replace(target.begin(), target.end(), '\\', '/');
    int code = 0;
    // destinationPath_ was set by ExtractEntry before it called this.
    unz::FolderPtr folder = OpenDestinationFolder(destinationPath_, path.folders, code);
    if (!folder)
        return code;
    if (entry.redirection == 4 || entry.redirection == 5) {
        // A hard link or a copy of a file extracted before: both become a hard link to it.
        const std::optional<unz::SafePath> source = unz::MakeSafePath(target);
        if (!source || source->leaf.empty())
            return Fail(RAR_E_REFERENCE, Said("Niebezpieczne odwołanie: ", "Unsafe reference: ") + target);
        unz::FolderPtr sourceFolder = OpenDestinationFolder(destinationPath_, source->folders, code);
        struct stat st {};
        // The source must already exist as a regular file inside the destination.
        if (!sourceFolder || !unz::ExistingItem(*sourceFolder, source->leaf, st) || !S_ISREG(st.st_mode))
            return Fail(RAR_E_REFERENCE, Said("Brak pliku ", "Missing file ") + target);
        // Whatever is at the link's name is removed first, so linkat does not meet an existing
        // file.
        unlinkat(folder->Fd(), path.leaf.c_str(), 0);
        if (linkat(sourceFolder->Fd(), source->leaf.c_str(), folder->Fd(), path.leaf.c_str(), 0) != 0)
            return Fail(RAR_E_CREATE, std::strerror(errno));
        return RAR_SUCCESS;
    }
    // An empty or absolute target is refused, and so is any target that SymlinkTargetStaysInside
    // rejects for a link at this folder depth.
    if (target.empty() || target.front() == '/' ||
        !unz::SymlinkTargetStaysInside(path.folders.size(), target))
        return Fail(RAR_E_CREATE, Said("Dowiązanie prowadzi poza folder docelowy: ",
                                       "The link leads outside the destination: ") +
                                      entry.name);
    if (!unz::CreateSymlink(*folder, path.leaf, target))
        return Fail(RAR_E_CREATE, std::strerror(errno));
    return RAR_SUCCESS;
}

int Session::ExtractEntry(const Entry& entry, const std::string& destination) {
    const std::optional<unz::SafePath> path = unz::MakeSafePath(entry.name);
    if (!path)
        return Fail(RAR_E_CREATE, Said("Niebezpieczna nazwa: ", "Unsafe name: ") + entry.name);
    int code = 0;
    if (entry.directory) {
        // A directory entry's leaf is one more folder to create.
        std::vector<std::string> folders = path->folders;
        if (!path->leaf.empty())
            folders.push_back(path->leaf);
        return OpenDestinationFolder(destination, folders, code) ? RAR_SUCCESS : code;
    }
    if (path->leaf.empty())
        return Fail(RAR_E_CREATE, Said("Niebezpieczna nazwa: ", "Unsafe name: ") + entry.name);
    // This is set before the link branch, since ExtractLink reads destinationPath_.
    destinationPath_ = destination;
    if (entry.rar4Symlink || (entry.redirection >= 1 && entry.redirection <= 5)) {
        if (!destination_ || destinationPath_ != destination)
            OpenDestinationFolder(destination, {}, code);
        return ExtractLink(entry, *path);
    }
    unz::FolderPtr folder = OpenDestinationFolder(destination, path->folders, code);
    if (!folder)
        return code;
    // The data goes to a temporary file with the entry's permissions, so the final name is never
    // seen half written.
    unz::TempFile file(folder, PermissionsOf(entry));
    if (!file.Open())
        return Fail(RAR_E_CREATE, std::strerror(errno));
    const int result = Decode(entry, &file);
    if (result != RAR_SUCCESS) {
        // On any decode failure the temporary file is discarded and no file appears under the
        // entry's name.
        file.Discard();
        return result;
    }
    // The modification time is applied on close; only then is the file given its name.
    timespec mtime{static_cast<time_t>(entry.mtime), static_cast<long>(entry.mtimeNanoseconds)};
    if (!file.Close(mtime))
        return Fail(RAR_E_CLOSE, std::strerror(errno));
    if (!file.Commit(path->leaf))
        return Fail(RAR_E_CREATE, std::strerror(errno));
    return RAR_SUCCESS;
}

// Moves libarchive to the current entry, passing over those skipped since the last one it read.
int Session::ReachCurrent() {
    // For example, with readerIndex_ 2 and TakenIndex 5, three headers are read to reach entry 5,
    // and libarchive passes over the data of entries 3 and 4.
    if (!EnsureReader())
        return Fail(RAR_E_NO_MEMORY);
    while (readerIndex_ < plain_.TakenIndex()) {
        const int result = archive_read_next_header(reader_, &readerEntry_);
        // A warning still counts as reaching the entry.
        if (result >= ARCHIVE_WARN && result != ARCHIVE_EOF)
            ++readerIndex_;
        if (result < ARCHIVE_WARN || result == ARCHIVE_EOF) {
            const Problem problem = plain_.LastProblem();
            DropReader();
            ++readerIndex_; // the next reader starts after the entry that failed
            if (walker_.Solid())
                brokenCode_ = RAR_E_END_ARCHIVE;
            return problem ? FailWith(problem) : Fail(RAR_E_BAD_DATA);
        }
    }
    return RAR_SUCCESS;
}

int Session::ProcessFile(int operation, const char* destPath, const char* destName) {
    reason_.clear();
    // Each header may be processed once; a second call, or a call before any header, fails.
    if (!current_ || processed_)
        return Fail(RAR_E_UNKNOWN);
    processed_ = true;
    const Entry& entry = *current_;
    // A skip does not touch the reader; ReachCurrent passes over the entry later.
    if (operation == RAR_SKIP)
        return RAR_SUCCESS;
    // In list mode there is no reader, so only skipping works.
    if (mode_ == RAR_OM_LIST)
        return Fail(RAR_E_UNKNOWN);
    if (!entry.unsupported.empty())
        return Fail(RAR_E_UNKNOWN_FORMAT, entry.unsupported);
    // The password is checked before libarchive is moved.
    if (entry.encrypted && !entry.directory) {
        EntryKeys keys;
        if (Problem problem = KeysForEntry(walker_, entry, !password_.empty(), keys))
            return FailWith(problem);
    }
    if (const int code = ReachCurrent())
        return code;
    if (operation == RAR_TEST) {
        // Directories and links have no data to check.
        if (entry.directory || entry.redirection || entry.rar4Symlink)
            return RAR_SUCCESS;
        return Decode(entry, nullptr);
    }
    // Only RAR_EXTRACT into destPath is handled; a destName or any other operation gives
    // RAR_E_CREATE.
    if (operation != RAR_EXTRACT || destName)
        return Fail(RAR_E_CREATE);
    return ExtractEntry(entry, destPath ? destPath : "");
}

} // namespace rar
