/*
 * Converts between a ZIP archive and a self-extracting program in both directions. Writing a
 * program puts stub bytes, a settings header with its trailer, an optional name record, and then
 * the archive with its offsets moved into an unnamed file that is committed under the target name.
 * Reading a program finds where the archive begins, copies it out with its offsets moved back, and
 * then recovers the settings from the header in front of it, in the new layout or the old one.
 * TZipArchiveStream reads the source through a read-ahead window and parses its directory once.
 * The icon of a Windows program is patched in place after commit, and the worker entry points wrap
 * a conversion and report its failure.
 */
#include "kvZipSFX.h"

#include "CodePage.h"
#include "PathUtils.h"
#include "ProgramInfo.h"
#include "ScratchFile.h"
#include "Trash.h"
#include "kvZCallBck.h"
#include "kvZipMsg.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is both the copy block and the target's buffer limit: a write that would push the buffer
// past it flushes first, and a piece at least this large skips the buffer.
constexpr size_t kCopyBlock = 1 << 20;
// This is the size of the read window; reads shorter than a quarter of it (65536 bytes) go through
// the window, and longer ones go straight to pread.
constexpr size_t kReadAhead = 256 * 1024;
// Each text length is stored in one byte of the header, so no text may be longer than this.
constexpr size_t kMaxText = 255;
// The stub program built with Tobolar and copied beside it.
constexpr const char* kBuiltStubName = "Dremlox.exe";
// This is how far before the archive's start ReadOldHeader looks for its marker.
constexpr uint64_t kOldHeaderWindow = 1032;
// ReadSFX looks for settings only when the archive starts beyond this position.
constexpr uint64_t kMinHeaderPosition = 26;
constexpr const char* kConvertOnly = "Can only convert ZIP to EXE or EXE to ZIP";

// These read little-endian fields, as ZIP and PE store them; p must have 2 or 4 readable bytes.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string UpperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string SystemMessage(int error) {
    return std::strerror(error);
}

// The umask can only be read by setting it, so the old mask is put back at once.
mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The target under construction: an unnamed file in the target's folder (a temporary name where the
// file system cannot hold unnamed files), written through a buffer (write failures raise the id of the
// piece being written) and given the final name by Commit. An interrupted conversion leaves nothing.
class TTargetFile {
public:
    // The scratch file is opened in the final name's folder, or in "." when the name has none, so
    // that PutAt can give it the final name. Notes of a write failure become engine exceptions.
    explicit TTargetFile(const std::string& finalName) : FFinalName(finalName) {
        try {
            FFile.Open(platform::ExtractFilePath(finalName).empty() ? "."
                                                                    : platform::ExtractFileDir(finalName));
        } catch (const ziplib::WriteFailure& failure) {
            throw EZipMaster(WordedNote(failure.note), true);
        }
    }
    TTargetFile(const TTargetFile&) = delete;
    TTargetFile& operator=(const TTargetFile&) = delete;

    // The size counts bytes still in the buffer, so CopyArchive's t is the target's logical
    // length.
    uint64_t Size() const { return FWritten + FBuffer.size(); }

    // If the buffer holds 900 KiB and 200 KiB arrive, 1100 > 1024 KiB, so the buffer is flushed
    // first and the 200 KiB are appended. A 2 MiB piece flushes the buffer and is then written
    // directly.
    void Write(const void* data, size_t length, int errorId) {
        if (FBuffer.size() + length > kCopyBlock)
            Flush(errorId);
        if (length >= kCopyBlock) {
            WriteExact(FFile.Fd(), data, length, errorId);
            FWritten += length;
            return;
        }
        FBuffer.append(static_cast<const char*>(data), length);
    }
    void Write(const std::string& bytes, int errorId) { Write(bytes.data(), bytes.size(), errorId); }

    void Flush(int errorId) {
        WriteExact(FFile.Fd(), FBuffer.data(), FBuffer.size(), errorId);
        FWritten += FBuffer.size();
        FBuffer.clear();
    }

    // Gives the file `mode` (less the umask) and puts it in place of the final name, whose old file
    // goes to the trash or is deleted as `toTrash` says.
    void Commit(mode_t mode, bool toTrash, int errorId) {
        // Flushing before erasing means that a failed write leaves any old file at the final name
        // untouched.
        Flush(errorId);
        EraseExisting(toTrash);
        try {
            // Masking with the umask gives what open would give; for example, 0777 with umask 022
            // becomes 0755. A false result is reported with the cross-device error text.
            if (!FFile.PutAt(FFinalName, mode & ~CurrentUmask(), false))
                throw EZipMaster(SystemMessage(EXDEV), true);
        } catch (const ziplib::WriteFailure& failure) {
            throw EZipMaster(WordedNote(failure.note), true);
        }
    }

private:
    void EraseExisting(bool toTrash) {
        struct stat st {};
        // lstat makes a symbolic link at the final name count as existing, and the link itself is
        // what gets removed. When nothing exists there, nothing is erased.
        if (lstat(FFinalName.c_str(), &st) != 0)
            return;
        std::string error;
        if (toTrash) {
            // An empty error from the trash is reported with the EIO text.
            if (!platform::MoveToTrash(FFinalName, &error))
                throw EZipMaster(error.empty() ? SystemMessage(EIO) : error, true);
        } else if (::unlink(FFinalName.c_str()) != 0) {
            throw EZipMaster(SystemMessage(errno), true);
        }
    }

    std::string FFinalName;
    ziplib::ScratchFile FFile;
    // These are the bytes already written to the file; the buffer holds those that are still
    // waiting.
    uint64_t FWritten = 0;
    std::string FBuffer;
};

// Copies `length` bytes from the source's position to the target in large blocks.
void CopyBytes(TZipArchiveStream& source, TTargetFile& target, uint64_t length, int readError,
               int writeError) {
    // The block is sized to the copy, so a short copy does not allocate 1 MiB; a length of 0
    // copies nothing.
    std::string block(static_cast<size_t>(std::min<uint64_t>(length, kCopyBlock)), '\0');
    while (length > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(length, block.size()));
        // A short read raises readError, so a truncated source never yields a partial copy.
        source.ReadExact(block.data(), step, readError);
        target.Write(block.data(), step, writeError);
        length -= step;
    }
}

// Adds `shift` to an offset; an offset moved in front of the file's start cannot be written.
uint64_t Shifted(uint64_t offset, int64_t shift, int errorId) {
    // For example, offset 100 with shift -150 throws, while offset 200 with shift -150 gives 50.
    if (shift < 0 && offset < static_cast<uint64_t>(-shift))
        throw EZipMaster(errorId);
    return offset + static_cast<uint64_t>(shift);
}

// Copies the archive from `zipStart` with every offset moved so that it counts from the start of the
// target; `t` is the target's size before the copy.
void CopyArchive(TZipArchiveStream& source, TTargetFile& target, uint64_t zipStart) {
    // This is the stub plus the header, plus the name record if there is one, when writing a
    // program; it is 0 when extracting.
    const uint64_t t = target.Size();
    // A stream with no file stands for an empty archive: only an end record is written, and its
    // directory offset points just past what is already in the target.
    if (source.InMemory()) {
        ZipEndOfCentral end;
        end.CentralOffset = t;
        target.Write(EndOfCentralBytes(end, ""), DS_EOCBadWrite);
        return;
    }
    const ziplib::ArchiveDirectory& directory = source.Directory();
    const ZipEndOfCentral found = source.EndRecord();
    const uint64_t centralStart = directory.DirectoryStart();
    // Archive data cannot start past the central directory.
    if (zipStart > centralStart)
        throw EZipMaster(DS_CEHBadRead);
    int64_t shift = 0;
    // The shift is t - zipStart plus the directory's own shift, the same one FindZipStart adds to
    // recorded offsets. For example, with a 40000-byte stub and header and zipStart 0, every
    // offset grows by 40000; extracting with zipStart 40000 into an empty target moves every
    // offset back by 40000.
    if (__builtin_add_overflow(static_cast<int64_t>(t) - static_cast<int64_t>(zipStart), directory.Shift(),
                               &shift))
        throw EZipMaster(DS_CEHBadRead);
    source.Seek(zipStart);
    // Local headers and file data are copied byte for byte; only the central directory is rebuilt.
    CopyBytes(source, target, centralStart - zipStart, DS_ZipData, DS_NoWrite);

    // A moved offset may come to need the ZIP64 form, or no longer need it: the directory is written
    // anew and its size counted as written.
    uint64_t centralSize = 0;
    for (const ziplib::CentralRecord& record : directory.Records()) {
        ziplib::CentralHeader header = record.Header();
        // Only entries on this end record's disk have their offsets moved.
        if (header.diskStart == found.ThisDiskNo)
            header.localHeaderOffset = Shifted(header.localHeaderOffset, shift, DS_CEHBadRead);
        std::string bytes;
        header.AppendTo(bytes);
        target.Write(bytes, DS_CEHBadWrite);
        centralSize += bytes.size();
    }
    // The end record keeps its counts and disk fields, and only its offset and size change. Its
    // comment is taken from the parsed directory.
    ZipEndOfCentral end = found;
    end.CentralOffset = Shifted(end.CentralOffset, shift, DS_EOCBadRead);
    end.CentralSize = centralSize;
    target.Write(EndOfCentralBytes(end, directory.End().record.comment), DS_EOCBadWrite);
}

// The end record of a name list: no comment, and 0xFFFF as its disk number, which marks the list.
std::string NameListEnd(const ZipEndOfCentral& end) {
    std::string bytes = EndOfCentralBytes(end, "");
    // The end record is the last kEndRecordSize bytes, and its disk number follows the 4-byte
    // signature, so counting from the end finds it even if other records come before it.
    const size_t diskField = bytes.size() - ziplib::kEndRecordSize + 4;
    bytes[diskField] = bytes[diskField + 1] = '\xFF';
    return bytes;
}

// The detached layout: only a name list, each central header without extra field and comment, and an
// end record marked 0xFFFF whose directory size and offset leave out what was dropped.
void WriteNameList(TZipArchiveStream& source, TTargetFile& target) {
    if (source.InMemory()) {
        target.Write(NameListEnd(ZipEndOfCentral{}), DS_EOCBadWrite);
        return;
    }
    const ziplib::ArchiveDirectory& directory = source.Directory();
    uint32_t dropped = 0;
    for (const ziplib::CentralRecord& record : directory.Records()) {
        ZipCentralHeader header = CentralHeaderOf(record);
        // Each header's extra and comment lengths are both 16-bit fields, so the sum fits one
        // entry at a time.
        dropped += header.ExtraLength + header.CommentLength;
        header.ExtraLength = 0;
        header.CommentLength = 0;
        target.Write(&header, sizeof header, DS_CEHBadWrite);
        target.Write(record.name.data(), record.name.size(), DS_CEHBadWrite);
    }
    ZipEndOfCentral end = source.EndRecord();
    // The min keeps each subtraction from wrapping below zero.
    end.CentralSize -= std::min<uint64_t>(end.CentralSize, dropped);
    end.CentralOffset -= std::min<uint64_t>(end.CentralOffset, dropped);
    target.Write(NameListEnd(end), DS_EOCBadWrite);
}

// The name record of the detached layout, from the archive's file name.
std::string NameRecord(const std::string& archiveName) {
    // For example, "/tmp/Data.zip" becomes "DATA.ZIP", with base "DATA" and extension "ZIP" once
    // the dot is removed, giving lengths 4 and 3. For "README", the extension is empty.
    const std::string file = UpperCase(platform::ExtractFileName(archiveName));
    std::string ext = platform::ExtractFileExt(file);
    const std::string base = file.substr(0, file.size() - ext.size());
    if (!ext.empty())
        ext.erase(0, 1);
    SfxNameHead head{SfxNameHeadSig, static_cast<uint32_t>(base.size()), static_cast<uint32_t>(ext.size())};
    // The tail repeats both lengths, so ReadHeader can find the record from its end and step back
    // over it.
    SfxNameTail tail{SfxNameTailSig, head.BaseLength, head.ExtLength};
    std::string record(reinterpret_cast<const char*>(&head), sizeof head);
    record += base + ext;
    record.append(reinterpret_cast<const char*>(&tail), sizeof tail);
    return record;
}

enum class FileKind { None, Archive, Program, Other };

FileKind KindOf(const std::string& name) {
    if (name.empty())
        return FileKind::None;
    // The extension is compared case-insensitively, so "a.Zip" is an archive, and a name without
    // an extension is Other.
    const std::string ext = UpperCase(platform::ExtractFileExt(name));
    if (ext == ".ZIP")
        return FileKind::Archive;
    if (ext == ".EXE")
        return FileKind::Program;
    return FileKind::Other;
}

bool IsFile(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks for `name` beside the program, in the current folder and along $PATH.
std::string SearchFile(const std::string& name) {
    // The search order is the program folder, then the current folder, then each $PATH entry in
    // order, and the first regular file wins.
    std::vector<std::string> folders{platform::ProgramFolder(), "."};
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        // Using <= lets the last entry after the final colon be read. Empty entries are skipped,
        // so "/bin::/usr/bin:" yields "/bin" and "/usr/bin".
        for (size_t from = 0; from <= list.size();) {
            size_t to = list.find(':', from);
            if (to == std::string::npos)
                to = list.size();
            if (to > from)
                folders.push_back(list.substr(from, to - from));
            from = to + 1;
        }
    }
    for (const std::string& folder : folders) {
        const std::string candidate = platform::PathJoin(folder, name);
        if (IsFile(candidate))
            return candidate;
    }
    return {};
}

std::string ReadWholeFile(const std::string& name) {
    TZipArchiveStream file(name);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    // A short read raises SF_NoStub, because this is used only to load the stub.
    file.ReadExact(bytes.data(), bytes.size(), SF_NoStub);
    return bytes;
}

} // namespace

// ---- TZipArchiveStream

TZipArchiveStream::TZipArchiveStream() : FSize(ziplib::kEndRecordSize) {}

TZipArchiveStream::TZipArchiveStream(const std::string& fileName) : FFileName(fileName) {
    FFd = ziplib::OpenRegularFile(fileName);
    struct stat st {};
    // A failed open or fstat closes any descriptor and reports that no archive was given.
    if (FFd < 0 || fstat(FFd, &st) != 0) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        throw EZipMaster(GE_NoZipSpecified);
    }
    FSize = static_cast<uint64_t>(st.st_size);
}

TZipArchiveStream::~TZipArchiveStream() {
    if (FFd >= 0)
        ::close(FFd);
}

void TZipArchiveStream::Seek(uint64_t position) {
    // Clamping means a read after a seek past the end returns 0 bytes.
    FPosition = std::min(position, FSize);
}

size_t TZipArchiveStream::Read(void* buffer, size_t length) {
    length = static_cast<size_t>(std::min<uint64_t>(length, FSize - FPosition));
    // A stream with no file serves the bytes of an empty end record, so its readers see an archive
    // with no entries.
    if (InMemory()) {
        const std::string empty = EndOfCentralBytes(ZipEndOfCentral{}, "");
        std::memcpy(buffer, empty.data() + FPosition, length);
        FPosition += length;
        return length;
    }
    char* out = static_cast<char*>(buffer);
    // With kReadAhead at 256 KiB, a 100-byte read goes through the window, while a 1 MiB read goes
    // straight to the file.
    return length < kReadAhead / 4 ? ReadThroughWindow(out, length) : ReadFile(out, length);
}

size_t TZipArchiveStream::ReadThroughWindow(char* out, size_t length) {
    // The window is reloaded when the requested range is not wholly inside it. The new window
    // starts at the current position and holds up to 256 KiB; ReadFile moves the position, so it
    // is set back to the window's start.
    if (FPosition < FWindowStart || FPosition + length > FWindowStart + FWindow.size()) {
        FWindow.resize(static_cast<size_t>(std::min<uint64_t>(kReadAhead, FSize - FPosition)));
        const uint64_t start = FPosition;
        FWindow.resize(ReadFile(FWindow.data(), FWindow.size()));
        FWindowStart = start;
        FPosition = start;
    }
    const size_t available = static_cast<size_t>(FWindowStart + FWindow.size() - FPosition);
    // If the file turned out shorter than FSize, the window may hold fewer bytes than asked, and
    // the caller gets that shorter count.
    const size_t done = std::min(length, available);
    std::memcpy(out, FWindow.data() + (FPosition - FWindowStart), done);
    FPosition += done;
    return done;
}

size_t TZipArchiveStream::ReadFile(char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        // pread at FPosition never uses the descriptor's own offset. EINTR is retried, and end of
        // file or another error stops the loop with what was read.
        ssize_t n = ::pread(FFd, out + done, length - done, static_cast<off_t>(FPosition));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
        FPosition += static_cast<uint64_t>(n);
    }
    return done;
}

void TZipArchiveStream::ReadExact(void* buffer, size_t length, int errorId) {
    if (Read(buffer, length) != length)
        throw EZipMaster(errorId);
}

// The directory as every reader of the engine sees it. A conversion copies the directory on, so an end
// record whose count disagrees with it is refused, as are a damaged directory and a comment that runs
// past the end of the file.
const ziplib::ArchiveDirectory& TZipArchiveStream::Directory() {
    // The parse result is kept after the first success. A failed parse stores nothing, so the next
    // call parses again.
    if (FDirectory)
        return *FDirectory;
    auto directory = std::make_unique<ziplib::ArchiveDirectory>();
    const auto status = directory->Read(
        [this](uint64_t offset, void* buffer, size_t length) {
            // The position is restored so that parsing does not move the stream. ReadFile is used
            // directly, which leaves the read window as it was.
            const uint64_t saved = FPosition;
            Seek(offset);
            const bool complete = ReadFile(static_cast<char*>(buffer), length) == length;
            FPosition = saved;
            return complete;
        },
        FSize);
    switch (status) {
    case ziplib::ArchiveDirectory::Status::Ok:
        break;
    case ziplib::ArchiveDirectory::Status::Damaged:
        throw EZipMaster(DirectoryDamageError(directory->Walk().damage));
    default:
        throw EZipMaster(DS_EOCBadRead);
    }
    const ziplib::EndRecordFound& end = directory->End();
    if (end.record.comment.size() != end.commentLength)
        throw EZipMaster(DS_EOArchComLen);
    if (!directory->CountAgrees())
        throw EZipMaster(LI_CountRefused);
    // EndRecord is filled only here, so it is meaningful only after Directory has run; CopyArchive
    // and WriteNameList call Directory first.
    FEndRecord = EndOfCentralOf(end);
    FDirectory = std::move(directory);
    return *FDirectory;
}

uint64_t TZipArchiveStream::FindZipStart() {
    const ziplib::ArchiveDirectory& directory = Directory();
    // With no entries, the archive is taken to start at its end record.
    if (directory.Records().empty())
        return directory.End().position;
    int64_t start = -1;
    for (const ziplib::CentralRecord& record : directory.Records()) {
        // An offset of 2^63 or more, or one the shift moves out of range, is no entry's start.
        const uint64_t offset = record.Fields().localHeaderOffset;
        int64_t local = -1;
        if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
            __builtin_add_overflow(static_cast<int64_t>(offset), directory.Shift(), &local))
            continue;
        // The earliest valid local header wins; for example, offsets 52000 and 40000 with shift 0
        // give 40000.
        if (local >= 0 && (start < 0 || local < start))
            start = local;
    }
    // When no entry gives a usable offset, the archive is taken to start at its central directory.
    return static_cast<uint64_t>(start < 0 ? static_cast<int64_t>(directory.DirectoryStart()) : start);
}

// ---- TSFXBinStream

TSFXBinStream::TSFXBinStream(TCustomKvZipSFX& sfx) {
    // A Linux program carries no binary resources, so the stub is always a file.
    const std::string defaultName = "KVSFX" + sfx.Language() + ".BIN";
    // This is true only when Path is exactly the default file name, with no folder.
    const bool pathAsDesigned = sfx.Path() == defaultName;
    std::string name = sfx.Path();
    // An empty path or one ending in a separator names a folder; for example, "/opt/stubs/"
    // becomes "/opt/stubs/KVSFX" + Language() + ".BIN".
    if (name.empty() || name.back() == '/' || name.back() == '\\')
        name += defaultName;
    // A named stub that does not exist falls back to searching for the default name, then for
    // KVSFXpl.BIN.
    if (!IsFile(name)) {
        name = SearchFile(defaultName);
        if (name.empty())
            name = SearchFile("KVSFXpl.BIN");
    }
    // No stub of the design's name is built: while no other stub is named (as when files are packed
    // into a new .exe), the stub built with the program, beside it, is the default.
    const std::string builtStub = platform::ProgramFolder() + kBuiltStubName;
    if (name.empty() && pathAsDesigned && IsFile(builtStub))
        name = builtStub;
    if (name.empty())
        throw EZipMaster::Fmt(SF_NoStub, defaultName);
    FBytes = ReadWholeFile(name);
    // Path is set to the stub actually used.
    sfx.SetPath(name);
}

// ---- TSFXHeaderStream

TSFXHeaderStream::TSFXHeaderStream(const TCustomKvZipSFX& sfx) {
    // Stored with one byte per Polish letter where possible (see ToAnsiOrUtf8), so the 255-byte limit
    // lets a Polish text have 255 characters.
    const std::string caption = platform::ToAnsiOrUtf8(sfx.Caption());
    const std::string defaultDir = platform::ToAnsiOrUtf8(sfx.DefaultDir());
    const std::string commandLine = platform::ToAnsiOrUtf8(sfx.CommandLine());
    const std::string fallbackPath = platform::ToAnsiOrUtf8(sfx.FallbackPath());
    const std::string message = platform::ToAnsiOrUtf8(sfx.Message());
    // The checks run in this order, so when several texts are too long, the first in this list
    // decides the error.
    const std::pair<const std::string*, int> checks[] = {{&message, SF_MsgTooLong},
                                                         {&defaultDir, SF_DefPathTooLong},
                                                         {&caption, SF_DlgTitleTooLong},
                                                         {&commandLine, SF_CmdLineTooLong},
                                                         {&fallbackPath, SF_FBkPathTooLong}};
    for (const auto& [text, id] : checks)
        if (text->size() > kMaxText)
            throw EZipMaster(id);
    // This storage order matches the length fields and the order ReadHeader reads them back.
    const std::string* texts[] = {&caption, &defaultDir, &commandLine, &fallbackPath, &message};
    uint8_t lengths[5];
    for (int i = 0; i < 5; ++i)
        lengths[i] = static_cast<uint8_t>(texts[i]->size());
    SfxHeader header{};
    header.Signature = SfxHeaderSig;
    header.Size = SfxHeaderSize(lengths);
    header.Options = sfx.Options();
    header.OverwriteMode = sfx.OverWriteMode();
    header.CaptionLength = lengths[0];
    header.DefaultDirLength = lengths[1];
    header.CommandLineLength = lengths[2];
    header.FallbackPathLength = lengths[3];
    header.MessageLength = lengths[4];
    header.MessageStyle = static_cast<uint32_t>(sfx.MessageStyle());
    FBytes.assign(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string* text : texts)
        FBytes += *text;
    // Resizing pads the texts with zeros up to header.Size, so the trailer's HeaderSize tells a
    // reader how far back the header begins.
    FBytes.resize(header.Size, '\0');
    SfxTrailer trailer{SfxTrailerSig, header.Size};
    FBytes.append(reinterpret_cast<const char*>(&trailer), sizeof trailer);
}

bool TSFXHeaderStream::ReadHeader(TZipArchiveStream& program, uint64_t zipStart, TCustomKvZipSFX& sfx) {
    const uint64_t saved = program.Position();
    // The guard puts the stream position back on every return and on a thrown read error.
    struct Restore {
        TZipArchiveStream& s;
        uint64_t at;
        ~Restore() { s.Seek(at); }
    } restore{program, saved};

    uint64_t pos = zipStart;
    // A name record is skipped from its tail; for example, base 4 and extension 3 step back 4 + 3
    // + 24 = 31 bytes.
    if (pos >= sizeof(SfxNameTail)) {
        SfxNameTail tail;
        program.Seek(pos - sizeof tail);
        if (program.Read(&tail, sizeof tail) == sizeof tail && tail.Signature == SfxNameTailSig) {
            const uint64_t record = uint64_t{tail.BaseLength} + tail.ExtLength + 24;
            if (record > pos)
                return false;
            pos -= record;
        }
    }
    SfxTrailer trailer;
    if (pos < sizeof trailer)
        return false;
    program.Seek(pos - sizeof trailer);
    if (program.Read(&trailer, sizeof trailer) != sizeof trailer || trailer.Signature != SfxTrailerSig)
        return false;
    // The header must fit in front of its trailer; otherwise there is no header.
    if (uint64_t{trailer.HeaderSize} + sizeof trailer > pos)
        return false;
    program.Seek(pos - sizeof trailer - trailer.HeaderSize);
    SfxHeader header;
    if (program.Read(&header, sizeof header) != sizeof header || header.Signature != SfxHeaderSig)
        return false;

    sfx.SetOverWriteMode(header.OverwriteMode);
    sfx.SetOptions(header.Options);
    sfx.SetMessageStyle(static_cast<int32_t>(header.MessageStyle));
    // The texts follow the fixed header in stored order. A short read here throws CZ_BrowseError
    // rather than returning false.
    auto text = [&](uint8_t length) {
        std::string value(length, '\0');
        program.ReadExact(value.data(), length, CZ_BrowseError);
        return platform::FromAnsiOrUtf8(value);
    };
    sfx.SetCaption(text(header.CaptionLength));
    sfx.SetDefaultDir(text(header.DefaultDirLength));
    sfx.SetCommandLine(text(header.CommandLineLength));
    sfx.SetFallbackPath(text(header.FallbackPathLength));
    sfx.SetMessage(text(header.MessageLength));
    return true;
}

bool TSFXHeaderStream::ReadOldHeader(TZipArchiveStream& program, uint64_t zipStart, TCustomKvZipSFX& sfx) {
    const uint64_t saved = program.Position();
    // The window ends at zipStart; for example, zipStart 500 reads bytes 0 to 499.
    const uint64_t length = std::min(zipStart, kOldHeaderWindow);
    std::string window(static_cast<size_t>(length), '\0');
    program.Seek(zipStart - length);
    program.ReadExact(window.data(), window.size(), DS_NoValidZip);
    program.Seek(saved);

    size_t m = std::string::npos;
    // The first occurrence of either marker from the window's start is used.
    for (size_t i = 0; i + 3 <= window.size() && m == std::string::npos; ++i)
        if (window.compare(i, 3, "MPU") == 0 || window.compare(i, 3, "MPV") == 0)
            m = i;
    if (m == std::string::npos)
        return false;
    const bool mpv = window[m + 2] == 'V';
    size_t pos = m + 3;
    auto byte = [&]() -> uint8_t {
        if (pos >= window.size())
            throw EZipMaster(CZ_BrowseError);
        return static_cast<uint8_t>(window[pos++]);
    };
    auto text = [&](size_t n) {
        if (pos + n > window.size())
            throw EZipMaster(CZ_BrowseError);
        std::string value = window.substr(pos, n);
        pos += n;
        return value;
    };
    // The byte right after the marker holds the old flags.
    const uint8_t old = byte();
    std::string caption, defaultDir, commandLine, message;
    // In the MPV layout, each of four texts comes after its own length byte, starting at m + 8. In
    // the MPU layout, three lengths come first, then three texts, and there is no message.
    if (mpv) {
        pos = m + 8;
        caption = text(byte());
        defaultDir = text(byte());
        commandLine = text(byte());
        message = text(byte());
    } else {
        const uint8_t a = byte(), d = byte(), l = byte();
        caption = text(a);
        defaultDir = text(d);
        commandLine = text(l);
    }

    // Options start from 0x0100 and gain one bit for each old flag in the table that is set.
    uint16_t options = 0x0100;
    const std::pair<uint8_t, uint16_t> bits[] = {
        {0x01, sfxAskCmdLine}, {0x02, sfxAskFiles}, {0x04, sfxHideOverWriteBox}, {0x40, sfxAutoRun}};
    for (const auto& [oldBit, bit] : bits)
        if (old & oldBit)
            options |= bit;
    if (mpv && (old & 0x80))
        options |= sfxNoSuccessMsg;
    uint8_t overwrite = sfxOverwriteAsk;
    if (old & 0x08)
        overwrite = sfxOverwriteAlways;
    // This is checked after 0x08, so when both flags are set the mode is sfxOverwriteNever.
    if (old & 0x10)
        overwrite = sfxOverwriteNever;

    int32_t style = 0;
    // A leading byte of 1 or 2 selects a message style and is removed from the text; any other
    // message keeps style 0.
    if (!message.empty() && (message[0] == 1 || message[0] == 2)) {
        style = message[0] == 1 ? 0x41 : 0x24;
        message.erase(0, 1);
    }
    sfx.SetOptions(options);
    sfx.SetOverWriteMode(overwrite);
    sfx.SetCaption(platform::FromAnsiOrUtf8(caption));
    sfx.SetDefaultDir(platform::FromAnsiOrUtf8(defaultDir));
    sfx.SetCommandLine(platform::FromAnsiOrUtf8(commandLine));
    sfx.SetMessage(platform::FromAnsiOrUtf8(message));
    sfx.SetMessageStyle(style);
    // The old layout has no fallback path, so any earlier value is cleared.
    sfx.SetFallbackPath("");
    return true;
}

// ---- TCustomKvZipSFX

TCustomKvZipSFX::TCustomKvZipSFX(TObject* owner) : FOwner(owner) {}

void TCustomKvZipSFX::Convert() {
    const FileKind source = KindOf(FSourceFile);
    const FileKind target = KindOf(FTargetFile);
    // Both names must end in .zip or .exe; for example, a.zip to a.exe writes a program, while
    // a.exe to a.exe is refused with kConvertOnly.
    for (FileKind kind : {source, target})
        if (kind == FileKind::None || kind == FileKind::Other)
            throw EZipMaster(GE_NoZipSpecified);
    if (source == FileKind::Archive && target == FileKind::Program)
        WriteSFX(false);
    else if (source == FileKind::Program && target == FileKind::Archive)
        ReadSFX();
    else
        throw EZipMaster(kConvertOnly, true);
}

void TCustomKvZipSFX::CreateEmptySFX(const std::string& exeName) {
    // Source and target are the same name, and WriteSFX(true) reads the source only in the
    // detached layout.
    FSourceFile = exeName;
    FTargetFile = exeName;
    WriteSFX(true);
}

void TCustomKvZipSFX::WriteSFX(bool empty) {
    const bool detached = (FOptions & SfxOptDetached) != 0;
    // An empty, non-detached program needs no source file.
    if ((!empty || detached) && !IsFile(FSourceFile))
        throw EZipMaster(GE_NoZipSpecified);
    // The stub and header are built before the target is opened, so a missing stub or a text that
    // is too long fails before any file is created.
    TSFXBinStream stub(*this);
    TSFXHeaderStream header(*this);

    TTargetFile target(FTargetFile);
    target.Write(stub.Bytes(), DS_NoWrite);
    target.Write(header.Bytes(), DS_NoWrite);
    if (detached)
        target.Write(NameRecord(FSourceFile), DS_NoWrite);
    if (empty && !detached) {
        TZipArchiveStream archive;
        CopyArchive(archive, target, 0);
    } else {
        TZipArchiveStream archive(FSourceFile);
        if (detached)
            WriteNameList(archive, target);
        else
            CopyArchive(archive, target, 0);
    }
    // Taking 0777 less the umask makes the program executable.
    target.Commit(0777, FEraseToRecycle, DS_NoWrite);
    // Only a Windows program has an icon resource to replace; a program made with the Linux stub shows
    // none, so the icon is left aside rather than reported as missing.
    if (!FIcon.empty() && stub.Bytes().compare(0, 2, "MZ") == 0)
        ReplaceIcon(FTargetFile);
}

void TCustomKvZipSFX::ReadSFX() {
    if (!IsFile(FSourceFile))
        throw EZipMaster(GE_NoZipSpecified);
    TZipArchiveStream program(FSourceFile);
    // Directory errors are raised here, before any target file is created.
    const uint64_t zipStart = program.FindZipStart();
    {
        // The scope commits and closes the target before the settings are read.
        TTargetFile target(FTargetFile);
        CopyArchive(program, target, zipStart);
        target.Commit(0666, FEraseToRecycle, DS_NoWrite);
    }
    // The settings come back after the archive is complete. An ELF program holds no icon, so the
    // icon is left as it was.
    if (zipStart > kMinHeaderPosition && !TSFXHeaderStream::ReadHeader(program, zipStart, *this))
        TSFXHeaderStream::ReadOldHeader(program, zipStart, *this);
}

// ---- Icon replacement in a 32-bit Windows program

namespace {

struct IconResource {
    uint64_t fileOffset = 0;
    uint32_t size = 0;
};

std::string ReadAt(int fd, uint64_t offset, size_t length) {
    std::string bytes(length, '\0');
    ssize_t n = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    // A short or failed read shrinks the result, and each caller checks the size.
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// Finds the first icon image resource: type 3, then a name whose low 16 bits are 1, then any language.
IconResource FindIconResource(int fd) {
    // Offset 60 of the 64-byte DOS header holds the PE header's position. The 248 bytes read there
    // are the PE signature, the file header and a PE32 optional header, whose resource directory
    // RVA and size lie at 136 and 140.
    const std::string dos = ReadAt(fd, 0, 64);
    if (dos.size() < 64 || dos.compare(0, 2, "MZ") != 0)
        throw EZipMaster(CZ_NoExeSpecified);
    const uint32_t peAt = Get32(reinterpret_cast<const uint8_t*>(dos.data()) + 60);
    const std::string pe = ReadAt(fd, peAt, 248);
    if (pe.size() < 248 || pe.compare(0, 4, std::string("PE\0\0", 4)) != 0)
        throw EZipMaster(CZ_NoExeSpecified);
    const auto* p = reinterpret_cast<const uint8_t*>(pe.data());
    const uint32_t resourceRva = Get32(p + 136);
    const uint32_t resourceSize = Get32(p + 140);
    const uint16_t sections = Get16(p + 6);
    if (resourceRva == 0 || resourceSize == 0)
        throw EZipMaster("No resources found in executable.", true);
    uint32_t sectionRaw = 0;
    bool found = false;
    for (uint16_t i = 0; i < sections && !found; ++i) {
        // Section headers follow at peAt + 248, 40 bytes each, with the virtual address at 12 and
        // the raw data pointer at 20.
        const std::string section = ReadAt(fd, uint64_t{peAt} + 248 + uint64_t{i} * 40, 40);
        if (section.size() < 40)
            throw EZipMaster("Error while reading executable sections.", true);
        const auto* s = reinterpret_cast<const uint8_t*>(section.data());
        // Only a section that starts exactly at the resource RVA is taken.
        if (Get32(s + 12) == resourceRva) {
            sectionRaw = Get32(s + 20);
            found = true;
        }
    }
    if (!found)
        throw EZipMaster("No resources found in executable.", true);

    // Each directory: 16 bytes, then (named + id) entries of 8 bytes: identifier, offset (high bit:
    // a subdirectory), offsets counting from the section's start.
    auto entryOffset = [&](uint32_t directory, auto matches) -> int64_t {
        const std::string head = ReadAt(fd, uint64_t{sectionRaw} + directory, 16);
        if (head.size() < 16)
            throw EZipMaster("Error while browsing resources.", true);
        const auto* h = reinterpret_cast<const uint8_t*>(head.data());
        // The entry count is the sum of the named and id entry counts. The lambda returns the
        // first matching entry's offset field, high bit included, or -1 when none matches.
        const uint32_t count = uint32_t{Get16(h + 12)} + Get16(h + 14);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string entry = ReadAt(fd, uint64_t{sectionRaw} + directory + 16 + i * 8, 8);
            if (entry.size() < 8)
                throw EZipMaster("Error while browsing resources.", true);
            const auto* e = reinterpret_cast<const uint8_t*>(entry.data());
            if (matches(Get32(e)))
                return Get32(e + 4);
        }
        return -1;
    };
    const int64_t types = entryOffset(0, [](uint32_t id) { return id == 3; });
    // The type entry must lead to a subdirectory, as must the name entry below it.
    if (types < 0 || !(types & 0x80000000))
        throw EZipMaster("No icon resources found in executable.", true);
    const int64_t names = entryOffset(types & 0x7FFFFFFF, [](uint32_t id) { return (id & 0xFFFF) == 1; });
    if (names < 0 || !(names & 0x80000000))
        throw EZipMaster("No icon resources found in executable.", true);
    const int64_t data = entryOffset(names & 0x7FFFFFFF, [](uint32_t) { return true; });
    // The language entry must be a leaf that points to a data entry.
    if (data < 0 || (data & 0x80000000))
        throw EZipMaster("No icon resources found in executable.", true);
    const std::string dataEntry = ReadAt(fd, uint64_t{sectionRaw} + static_cast<uint64_t>(data), 8);
    if (dataEntry.size() < 8)
        throw EZipMaster("Error while browsing resources.", true);
    const auto* d = reinterpret_cast<const uint8_t*>(dataEntry.data());
    IconResource icon;
    icon.size = Get32(d + 4);
    // The data entry holds an RVA, which becomes a file offset inside the section; for example,
    // sectionRaw 30720, resourceRva 40960 and RVA 41200 give offset 30960.
    icon.fileOffset = uint64_t{sectionRaw} + Get32(d) - resourceRva;
    return icon;
}

} // namespace

void TCustomKvZipSFX::ReplaceIcon(const std::string& target) {
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw EZipMaster(CZ_NoExeSpecified);
    struct Closer {
        int fd;
        // The descriptor is closed on every exit, including a throw.
        ~Closer() { ::close(fd); }
    } closer{fd};
    const IconResource resource = FindIconResource(fd);

    // The icon file: reserved 0, type 1, a count, then 16-byte directory entries.
    const std::vector<uint8_t>& ico = FIcon;
    // The icon file must have the reserved value 0, type 1 and at least one image.
    if (ico.size() < 6 || Get16(ico.data()) != 0 || Get16(ico.data() + 2) != 1 || Get16(ico.data() + 4) == 0)
        throw EZipMaster("No icon found.", true);
    const uint16_t images = Get16(ico.data() + 4);
    for (uint16_t i = 0; i < images; ++i) {
        const size_t at = 6 + size_t{i} * 16;
        // A directory cut short stops the search, which ends in "No matching icon found".
        if (at + 16 > ico.size())
            break;
        const uint8_t* entry = ico.data() + at;
        const uint32_t size = Get32(entry + 8);
        const uint32_t offset = Get32(entry + 12);
        // The image is written in place without resizing, so only an image of exactly the
        // resource's size qualifies. A nonzero byte 3 in its entry rules it out.
        if (size != resource.size || entry[3] != 0)
            continue;
        if (uint64_t{offset} + size > ico.size())
            throw EZipMaster("Cannot copy icon.", true);
        if (::pwrite(fd, ico.data() + offset, size, static_cast<off_t>(resource.fileOffset)) !=
            static_cast<ssize_t>(size))
            throw EZipMaster("Cannot copy icon.", true);
        return;
    }
    throw EZipMaster("No matching icon found.", true);
}

// ---- The worker's conversion operations

namespace {

// Runs a conversion of ZipFileName to the same name with `extension` and reports a failure in the way
// both conversions share: the error dialog with `context` unless Unattended, then OnMessage.
int RunConversion(TkvZipWorker& worker, const char* extension, int context) {
    worker.SetErrCode(0);
    // The success count starts at 1 and is set to 0 on failure; the function returns 0 on success
    // and -9 on failure.
    worker.SetSuccessCount(1);
    int code = 0;
    std::string text;
    try {
        TCustomKvZipSFX& sfx = *worker.SFX();
        sfx.SetSourceFile(worker.ZipFileName());
        sfx.SetTargetFile(platform::ChangeFileExt(worker.ZipFileName(), extension));
        sfx.Convert();
        return 0;
    } catch (const EZipMaster& ex) {
        code = ex.MessageId();
        text = ex.Message();
        worker.SetErrCode(code);
    } catch (const std::exception& ex) {
        text = ex.what();
    }
    worker.SetErrMessage(text);
    // The dialog appears only when not Unattended, and OnMessage fires only when set and events
    // are not suppressed.
    if (!worker.Unattended()) {
        std::string shown = text;
        worker.ZipMessageDlg(shown, context);
    }
    if (worker.OnMessage && !worker.NoEvents())
        worker.OnMessage(worker.Sender(), code, text);
    worker.SetSuccessCount(0);
    return -9;
}

} // namespace

int TkvZipWorker::ConvertToSfx() {
    // The target keeps the archive's name with its extension changed; for example, "/data/a.zip"
    // becomes "/data/a.exe".
    return RunConversion(*this, ".exe", DHC_ConvertToSfx);
}

int TkvZipWorker::ConvertToZip() {
    return RunConversion(*this, ".zip", DHC_ConvertToZip);
}

void TkvZipWorker::WriteEmptySfx(const std::string& exeName) {
    // Unlike the two conversions, nothing is caught here, so errors reach the caller as
    // exceptions.
    SFX()->CreateEmptySFX(exeName);
}
