// The directory reader: List reads the central directory of ZipFileName into the worker's list of
// ZipDirEntry records, announcing each kept entry through OnNewName and the end through OnDirUpdate.
// It also holds what every operation uses to open an archive: OpenEndOfCentral (find the end record,
// tolerating a stub in front and padding behind) and FindLastVolume (resolve a multi-volume set to the
// file that holds its end record; on a fixed drive also name001.zip, name002.zip, ...).
//
// The end record is found and the directory walked by the reader the libraries share (ZipDirectory.h),
// so the list, the viewer, test and extract, update, split and join see one archive: every record the
// directory holds, whatever count the end record gives (a count that disagrees is warned about).
// Nothing read from the file is trusted for an allocation: the tail window is at most 64 KiB + 22,
// and the directory is read only when it lies in front of the end record (or, in a set, as far as
// the volumes really hold it).
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "CodePage.h"
#include "Drives.h"
#include "OemNames.h"
#include "PathUtils.h"
#include "ZipDirectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int64_t kEndRecordSize = ziplib::kEndRecordSize;
// Bytes behind the archive comment that are taken for padding rather than damage.
constexpr int64_t kToleratedPadding = 512;
constexpr unsigned char kPaddingBelow = 0x2F;
constexpr uint16_t kUnicodePathExtraId = 0x7075;
constexpr uint16_t kUnicodeCommentExtraId = 0x6375;
constexpr const char* kVolumeLabelPrefix = "PKBACK# ";
// The number the last volume of a compatible set (name.zip beside name.z01 ...) counts as.
constexpr int kCompatLastNumber = 99999;

uint32_t Le32At(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint16_t Le16At(const unsigned char* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The number a text of decimal digits forms; 0 for anything else (also an empty text).
int NumberOf(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(text);
}

std::string ThreeDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return digits;
}

// Text up to its first NUL, as the C strings of the original tools ended it.
std::string UpToNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

// UTF-8 text with any malformed sequence replaced, so that no consumer meets invalid UTF-8.
std::string WellFormedUtf8(const std::string& text) {
    if (IsAscii(text) || platform::IsValidUtf8(text))
        return text;
    return platform::ConvertCodePage(text, "UTF-8", "UTF-8").value_or(std::string());
}

// The text of an Info-ZIP Unicode Path (0x7075) or Unicode Comment (0x6375) extra field `id`, when
// one is present, its CRC matches the stored name or comment and its text is valid UTF-8.
std::optional<std::string> UnicodeExtraText(const std::string& extra, uint16_t wantedId,
                                            const std::string& storedText) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    size_t pos = 0;
    while (extra.size() - pos >= 4) {
        uint16_t id = Le16At(p + pos);
        size_t size = Le16At(p + pos + 2);
        pos += 4;
        if (size > extra.size() - pos)
            return std::nullopt;
        if (id == wantedId && size >= 5 && p[pos] == 1) {
            uint32_t crc = Le32At(p + pos + 1);
            uint32_t storedCrc = static_cast<uint32_t>(crc32(
                0L, reinterpret_cast<const Bytef*>(storedText.data()), static_cast<uInt>(storedText.size())));
            std::string text = UpToNul(extra.substr(pos + 5, size - 5));
            if (crc == storedCrc && platform::IsValidUtf8(text))
                return text;
        }
        pos += size;
    }
    return std::nullopt;
}

} // namespace

// ---- The code-page rule

void TkvZipWorker::NoteHost(uint8_t hostSystem, uint8_t versionMadeBy) {
    FHostNum = hostSystem;
    FHostVer = versionMadeBy;
}

std::string TkvZipWorker::ConvertName(const std::string& text, bool toOem) const {
    const bool oem = (CodePage() == CodePageOpts::cpAuto && FHostNum == HostFat) || FHostNum == HostHpfs ||
                     (FHostNum == HostNtfs && FHostVer == 50) || CodePage() == CodePageOpts::cpOEM;
    std::string name = UpToNul(text);
    if (IsAscii(name))
        return name;
    if (toOem)
        return oem ? platform::FromUtf8(name, ziplib::OemCodePageName(OemCodePage())) : name;
    if (oem)
        return platform::ToUtf8(name, ziplib::OemCodePageName(OemCodePage()));
    return platform::FromAnsiOrUtf8(name);
}

// A name is taken from a matching Unicode Path extra field first; a name flagged as UTF-8 is never
// converted (only a malformed sequence in it is replaced); any other follows the code-page rule.
std::string TkvZipWorker::DecodeEntryName(uint16_t flags, const std::string& rawName,
                                          const std::string& extra) const {
    if (std::optional<std::string> unicodeName = UnicodeExtraText(extra, kUnicodePathExtraId, rawName))
        return *unicodeName;
    if (flags & ZipFlagUtf8)
        return WellFormedUtf8(UpToNul(rawName));
    return ConvertName(rawName, false);
}

std::string TkvZipWorker::DecodeEntryComment(uint16_t flags, const std::string& rawComment) const {
    if (flags & ZipFlagUtf8)
        return WellFormedUtf8(UpToNul(rawComment));
    return ConvertName(rawComment, false);
}

// ---- The directory list

void TkvZipWorker::ClearDirList() {
    while (!FZipContents.empty())
        FZipContents.pop_back();
}

int TkvZipWorker::DirCount() const {
    return ZipFileName().empty() ? 0 : static_cast<int>(FZipContents.size());
}

ZipDirEntry& TkvZipWorker::DirEntry(int index) {
    if (index < 0 || index >= DirCount())
        throw EZipMaster::Fmt(GE_RangeError, index, DirCount() - 1);
    return *FZipContents[static_cast<size_t>(index)];
}

void TkvZipWorker::CloseInput() {
    if (FInFileHandle >= 0)
        ::close(FInFileHandle);
    FInFileHandle = -1;
}

// ---- Finding the end record

bool TkvZipWorker::OpenEndOfCentral(ZipEndOfCentral& endRecord, bool raiseErrors) {
    FRawArchiveComment.clear();
    FArchiveComment.clear();
    CloseInput();
    FInFileHandle = ziplib::OpenRegularFile(FArchiveName);
    if (FInFileHandle < 0) {
        ShowZipMessage(DS_FileOpen, "");
        if (raiseErrors)
            throw EZipMaster(DS_NoInFile);
        return false;
    }
    uint32_t signatures[2] = {};
    FMultiVolume = false;
    if (ReadFully(FInFileHandle, signatures, 4) == 4 && signatures[0] == ExtLocalSig &&
        ReadFully(FInFileHandle, &signatures[1], 4) == 4 && signatures[1] == LocalFileHeaderSig)
        FMultiVolume = true;

    off_t size = ::lseek(FInFileHandle, 0, SEEK_END);
    if (size < kEndRecordSize) {
        CloseInput();
        if (Verbose())
            Report(zrMessage, 0, 0,
                   "Opening EOC seek/size error " + std::to_string(std::max<off_t>(size, 0) / (1024 * 1024)) +
                       "Mb");
        if (raiseErrors)
            throw EZipMaster(DS_NoValidZip);
        return false;
    }
    FFileSize = size;

    try {
        if (FindEndRecordInTail(endRecord))
            return true;
    } catch (const EZipMaster&) {
        CloseInput();
        if (raiseErrors)
            throw;
        return false;
    }
    CloseInput();
    if (raiseErrors)
        RaiseNoEndRecord();
    return false;
}

// Finds the end record in the last 64 KiB + 22 bytes through the reader all operations share (the
// record whose directory is where it says), then takes its comment and cuts the file size to the
// archive's own end, warning about anything behind it that is not short padding, and about a comment
// that runs past the end.
bool TkvZipWorker::FindEndRecordInTail(ZipEndOfCentral& endRecord) {
    const std::optional<ziplib::EndRecordFound> found = ziplib::LocateEndRecord(
        [this](uint64_t offset, void* buffer, size_t length) {
            return ::pread(FInFileHandle, buffer, length, static_cast<off_t>(offset)) ==
                   static_cast<ssize_t>(length);
        },
        static_cast<uint64_t>(FFileSize));
    if (!found)
        return false;
    endRecord = EndOfCentralOf(*found);
    FDirectoryEnd = static_cast<int64_t>(found->DirectoryEnd());
    FRawArchiveComment = found->record.comment;
    const int64_t archiveEnd = static_cast<int64_t>(found->ArchiveEnd());
    if (archiveEnd != FFileSize) {
        const int64_t behind = FFileSize - archiveEnd;
        FFileSize = archiveEnd;
        std::string padding(static_cast<size_t>(std::clamp<int64_t>(behind, 0, kToleratedPadding)), '\0');
        const bool tolerated = behind > 0 && behind < kToleratedPadding &&
                               ::pread(FInFileHandle, padding.data(), padding.size(), archiveEnd) ==
                                   static_cast<ssize_t>(behind) &&
                               std::all_of(padding.begin(), padding.end(), [](char c) {
                                   return static_cast<unsigned char>(c) < kPaddingBelow;
                               });
        if (!tolerated)
            ShowZipMessage(LI_GarbageAtEOF, "");
    }
    return true;
}

// The number of the volume the file claims to be: from the disk label, from a ".z01"-style extension
// or from the three digits before the extension; 0 when none is a number.
int TkvZipWorker::VolumeNumberClaimed() const {
    if (FVolumeLabel.rfind(kVolumeLabelPrefix, 0) == 0)
        return NumberOf(FVolumeLabel.substr(8, 3));
    std::string ext = UpperAscii(platform::ExtractFileExt(FArchiveName));
    if (ext.rfind(".Z", 0) == 0)
        return NumberOf(ext.substr(2));
    std::string stem = platform::ChangeFileExt(FArchiveName, "");
    return NumberOf(stem.size() >= 3 ? stem.substr(stem.size() - 3) : std::string());
}

void TkvZipWorker::RaiseNoEndRecord() const {
    int volume = VolumeNumberClaimed();
    if (!FMultiVolume && volume > 0)
        throw EZipMaster::Fmt(DS_NotLastInSet, volume);
    if (!FMultiVolume)
        throw EZipMaster(DS_NoValidZip);
    throw EZipMaster(volume == 1 ? DS_FirstInSet : DS_FirstFileOnHD);
}

// ---- Finding the last volume

// Set file search in `folder` for `base` (the name without folder and extension): the numbered form
// base???.zip with a number above 0, or the compatible form base.z?? with a number above 0 or ".zip".
// Of several, the one with the highest number (".zip" counting highest): when a whole set lies in the
// folder, as on a memory stick, that is the last volume, and no disk needs to be asked for.
std::string TkvZipWorker::FindSetFile(const std::string& folder, const std::string& base,
                                      bool compatible) const {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    int highest = 0;
    while (dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
            continue;
        std::string rest = UpperAscii(name.substr(base.size()));
        int number = 0;
        if (compatible && rest.size() >= 4 && rest.rfind(".Z", 0) == 0)
            number = rest == ".ZIP" ? kCompatLastNumber : NumberOf(rest.substr(2));
        else if (!compatible && rest.size() == 7 && rest.compare(3, 4, ".ZIP") == 0)
            number = NumberOf(rest.substr(0, 3));
        if (number > highest) {
            highest = number;
            found = platform::PathJoin(folder, name);
        }
    }
    ::closedir(dir);
    return found;
}

// On a fixed drive a missing name.zip may be a numbered set name001.zip, name002.zip, ...: the set's
// last volume is the first one with an end record, and its disk number must match its place.
// Returns 0 with the archive name set to that volume, 1 when there is no set and `quiet`.
int TkvZipWorker::FindNumberedSet(const std::string& base, bool quiet) {
    std::string last;
    for (int i = 1; i <= 999; ++i) {
        std::string candidate = platform::SpellingOnDisk(base + ThreeDigits(i) + ".zip");
        if (!platform::FileExists(candidate))
            break;
        FArchiveName = candidate;
        ZipEndOfCentral endRecord{};
        if (OpenEndOfCentral(endRecord, false)) {
            CloseInput();
            if (static_cast<int>(endRecord.ThisDiskNo) == i - 1)
                last = candidate;
            break;
        }
    }
    if (last.empty()) {
        if (quiet)
            return 1;
        throw EZipMaster(DS_FileOpen);
    }
    if (platform::FileExists(platform::SpellingOnDisk(base + ".z01")))
        throw EZipMaster(DS_FileOpen);
    FArchiveName = last;
    return 0;
}

int TkvZipWorker::FindLastVolume(const std::string& name, ZipEndOfCentral& endRecord, bool quiet) {
    FArchiveName = name;
    FLastVolumeName.clear();
    try {
        SetDrive(name);
        CheckForDisk();
        const std::string base = platform::ChangeFileExt(name, "");
        const std::string folder = platform::ExtractFileDir(name);
        const std::string baseName = platform::ExtractFileName(base);
        bool derived = false;
        bool numbered = false;
        if (!platform::FileExists(name)) {
            if (FDriveFixed) {
                if (UpperAscii(platform::ExtractFileExt(name)) != ".ZIP") {
                    if (quiet)
                        return 1;
                    throw EZipMaster(DS_FileOpen);
                }
                if (FindNumberedSet(base, quiet) != 0)
                    return 1;
                numbered = true;
            } else {
                std::string setFile = FindSetFile(folder, baseName, false);
                numbered = !setFile.empty();
                if (setFile.empty())
                    setFile = FindSetFile(folder, baseName, true);
                if (setFile.empty()) {
                    if (quiet)
                        return 1;
                    throw EZipMaster(DS_FileOpen);
                }
                FArchiveName = setFile;
            }
            derived = true;
        }
        for (;;) {
            if (OpenEndOfCentral(endRecord, false)) {
                if (derived) {
                    if (numbered && !FMultiVolume && endRecord.ThisDiskNo == 0)
                        throw EZipMaster(DS_FileOpen);
                    if (FDriveFixed && numbered &&
                        static_cast<int>(endRecord.ThisDiskNo) !=
                            NumberOf(platform::ChangeFileExt(FArchiveName, "").substr(base.size())) - 1)
                        throw EZipMaster(DS_NoValidZip);
                }
                FLastVolumeName = FArchiveName;
                return 0;
            }
            CloseInput();
            FCurrentDisk = -1;
            AskForDisk(false);
            if (FDriveFixed)
                throw EZipMaster(derived ? DS_FileOpen : DS_NoValidZip);
            if (OnGetNextDisk) {
                bool abort = false;
                OnGetNextDisk(Sender(), 0, 0, FDriveRoot, abort);
                if (abort) {
                    CloseInput();
                    return 1;
                }
                CheckForDisk();
            } else {
                FNewDiskNeeded = true;
                AskForDisk(false);
            }
            if (derived) {
                std::string setFile =
                    FindSetFile(folder, baseName, SpanOptions().Contains(SpanOptsEnum::spCompatName));
                if (setFile.empty()) {
                    ShowZipMessage(DS_FileOpen, "");
                    FArchiveName.clear();
                    return -1;
                }
                FArchiveName = setFile;
            }
        }
    } catch (const EZipMaster& ex) {
        if (!quiet || ex.MessageId() == DS_NoValidZip)
            ShowExceptionError(ex);
        FArchiveName.clear();
        CloseInput();
        return -1;
    }
}

// ---- Listing

int TkvZipWorker::List() {
    ClearDirList();
    FFirstLocalHeaderOffset = 0;
    FArchiveComment.clear();
    FMultiVolume = false;
    SetErrCode(0);
    if (!Active()) {
        SetListPending(true);
        return 0;
    }
    // FindLastVolume notes the drive and checks the disk first.
    FArchiveName = ZipFileName();
    ZipEndOfCentral endRecord{};
    const int found = FindLastVolume(FArchiveName, endRecord, true);
    if (found < 0)
        return 0;
    if (found > 0) {
        if (OnDirUpdate)
            OnDirUpdate(Sender());
        return 0;
    }

    StartWaitCursor();
    try {
        try {
            ReadCentralDirectory(endRecord);
        } catch (...) {
            // Entries read so far stay in the list, which an emptied ZipFileName hides.
            SetZipFileName("");
            FFirstLocalHeaderOffset = 0;
            throw;
        }
    } catch (const EZipMaster& ex) {
        ShowExceptionError(ex);
    } catch (const std::bad_alloc&) {
        ShowZipMessage(GE_NoMem, "");
    } catch (const std::exception& ex) {
        ShowZipMessage(LI_ErrorUnknown, ex.what());
    }
    Report(zrBatchEnd, 0, 0, "");
    StopWaitCursor();
    CloseInput();
    if (OnDirUpdate)
        OnDirUpdate(Sender());
    return ErrCode();
}

// The directory's bytes: in front of the end record in this file, or, when it starts on an earlier
// volume of a set, read across the volumes from there.
std::string TkvZipWorker::ReadDirectoryBytes(const ZipEndOfCentral& endRecord, int64_t& centralStart) {
    if (endRecord.CentralDiskNo != endRecord.ThisDiskNo) {
        centralStart = endRecord.CentralOffset;
        return ReadSetDirectory(endRecord);
    }
    // A stub in front of an archive whose offsets were not corrected shows here: the directory lies
    // just before the end record, not where the end record says.
    centralStart = FDirectoryEnd - static_cast<int64_t>(endRecord.CentralSize);
    if (centralStart != static_cast<int64_t>(endRecord.CentralOffset))
        ShowZipMessage(LI_WrongZipStruct, "");
    if (centralStart < 0)
        throw EZipMaster(LI_ReadZipError);
    std::string bytes(static_cast<size_t>(endRecord.CentralSize), '\0');
    if (::pread(FInFileHandle, bytes.data(), bytes.size(), centralStart) !=
        static_cast<ssize_t>(bytes.size()))
        throw EZipMaster(DS_CEHBadRead);
    return bytes;
}

void TkvZipWorker::ReadCentralDirectory(const ZipEndOfCentral& endRecord) {
    FLastDisk = endRecord.ThisDiskNo;
    FCurrentDisk = endRecord.ThisDiskNo;
    if (FLastDisk > 0)
        FMultiVolume = true;

    int64_t centralStart = 0;
    const std::string directory = ReadDirectoryBytes(endRecord, centralStart);
    // Every record the directory holds is listed, whatever count the end record gives. The records are
    // counted first (a walk that copies nothing) and then made into entries one by one, so that no list
    // of them is held beside the directory's bytes and the entries.
    size_t recordCount = 0;
    ziplib::VisitDirectory(directory, [&recordCount](const ziplib::CentralRecord&) { ++recordCount; });
    FFirstLocalHeaderOffset = FFileSize == kEndRecordSize ? 0 : FFileSize;
    Report(zrExtraStart, ST_LoadingDirectory - ST_Base, static_cast<int64_t>(recordCount),
           GetMsg(ST_LoadingDirectory));
    FZipContents.reserve(recordCount);
    uint8_t commentHost = HostFat;
    uint8_t commentVersion = 20;
    int seqNo = 0;
    const ziplib::DirectoryDamage damage =
        ziplib::VisitDirectory(directory, [&](const ziplib::CentralRecord& record) {
            ++seqNo;
            std::unique_ptr<ZipDirEntry> entry = MakeDirEntry(record);
            if (entry->HostSystem != HostFat) {
                commentHost = entry->HostSystem;
                commentVersion = entry->VersionMadeBy;
            }
            if (static_cast<int64_t>(entry->LocalHeaderOffset) < FFirstLocalHeaderOffset)
                FFirstLocalHeaderOffset = static_cast<int64_t>(entry->LocalHeaderOffset);
            if (UseDirOnlyEntries() || !entry->IsDirOnly()) {
                FZipContents.push_back(std::move(entry));
                if (OnNewName)
                    OnNewName(Sender(), seqNo, *FZipContents.back());
            }
            Report(zrExtraBytes, 0, 1, "");
            if (Cancel())
                throw EZipMaster(DS_Canceled);
        });
    if (damage != ziplib::DirectoryDamage::None)
        throw EZipMaster(DirectoryDamageError(damage));
    if (recordCount != endRecord.TotalEntries)
        ShowZipMessage(LI_CountMismatch, std::to_string(recordCount));
    FLastDisk = endRecord.ThisDiskNo;
    FFirstLocalHeaderOffset += centralStart - static_cast<int64_t>(endRecord.CentralOffset);
    NoteHost(commentHost, commentVersion);
    FArchiveComment = ConvertName(FRawArchiveComment, false);
}

std::unique_ptr<ZipDirEntry> TkvZipWorker::MakeDirEntry(const ziplib::CentralRecord& record) {
    auto entry = std::make_unique<ZipDirEntry>();
    entry->SetFields(record);
    entry->ExtraBytes = record.extra;
    const std::string rawName(record.name);
    NoteHost(entry->HostSystem, entry->VersionMadeBy);
    entry->EntryName = ToDisplayName(DecodeEntryName(entry->Flags, rawName, entry->ExtraBytes));
    // A comment is taken from a matching Unicode Comment extra field first, as a name from its field.
    const std::string rawComment(record.comment);
    const std::optional<std::string> unicodeComment =
        UnicodeExtraText(entry->ExtraBytes, kUnicodeCommentExtraId, rawComment);
    entry->EntryComment = unicodeComment ? *unicodeComment : DecodeEntryComment(entry->Flags, rawComment);
    return entry;
}

// ---- Disk checks. A drive is fixed when the system reports it as fixed, remote or RAM disk.

void TkvZipWorker::SetDrive(const std::string& path) {
    const std::string expanded = platform::ExpandFileName(path.empty() ? std::string(".") : path);
    FDriveRoot = platform::DriveRoot(expanded);
    FDriveFixed = platform::IsFixedDrive(expanded);
}

bool TkvZipWorker::CheckForDisk() {
    FVolumeLabel.clear();
    if (FDriveFixed)
        return true;
    // A medium taken out leaves its mount point behind as a bare folder of the file system above:
    // the drive is empty then, whatever that folder holds.
    FMediumDevice = platform::MediumAt(FDriveRoot);
    if (!FMediumDevice)
        return false;
    platform::VolumeInfo volume = platform::ReadVolumeLabel(FDriveRoot);
    if (volume.State == platform::VolumeState::NoDisk)
        return false;
    if (volume.State == platform::VolumeState::Unformatted)
        return AddOptions().Contains(AddOptsEnum::AddDiskSpanErase);
    FVolumeLabel = volume.Label;
    return platform::GetDiskSpace(FDriveRoot).TotalBytes >= 0;
}

void TkvZipWorker::AskForDisk(bool writing) {
    if (FDriveFixed) {
        FNewDiskNeeded = false;
        if (Cancel())
            throw EZipMaster(DS_Canceled, false);
        return;
    }
    Report(zrTick, 0, 0, "");
    FContinuingOnMedium = false;
    int answer = mrOk;
    while (FNewDiskNeeded || (answer == mrOk && !CheckForDisk())) {
        std::string prompt = DiskPrompt(writing);
        if (writing && FCurrentDisk == 0 && CheckForDisk()) {
            // The first disk of a new set is whatever is in the drive.
        } else if (writing && FLabelWarningShown && CheckForDisk() && RoomForAnotherVolume()) {
            // Volumes numbered in their names need no disk of their own: they fill the medium in the
            // drive (a memory stick) before another is asked for.
            FContinuingOnMedium = true;
        } else if (OnGetNextDisk) {
            bool abort = false;
            OnGetNextDisk(Sender(), FCurrentDisk + 1, FLastDisk + 1, FDriveRoot, abort);
            answer = abort ? mrCancel : mrOk;
        } else {
            // Only a question nobody could answer stops an unattended run.
            if (Unattended())
                throw EZipMaster(DS_NoUnattSpan);
            answer = ZipMessageDlg("", prompt, TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                                   FCurrentDisk < 0 ? DHC_SpanNxtE : DHC_SpanOvr);
        }
        FNewDiskNeeded = false;
        if (answer != mrOk)
            break;
    }
    if (answer != mrOk)
        throw EZipMaster(DS_Canceled, false);
}

bool TkvZipWorker::RoomForAnotherVolume() {
    GetDiskSpace();
    return FDiskFreeSize - int64_t{KeepFreeOnAllDisks()} > std::max<int64_t>(MinFreeVolumeSize(), 0);
}

void TkvZipWorker::MakeVolumeName(std::string& name, bool replaceNumber) const {
    const std::string ext = platform::ExtractFileExt(name);
    std::string stem = platform::ChangeFileExt(name, "");
    // A set read from disk keeps the names it was written with (Info-ZIP writes .z01 ... .zip).
    if (SpanOptions().Contains(SpanOptsEnum::spCompatName) ||
        (replaceNumber && UsesCompatVolumeNames(name))) {
        std::string number =
            FCurrentDisk + 1 < 10 ? "0" + std::to_string(FCurrentDisk + 1) : std::to_string(FCurrentDisk + 1);
        name = stem + (FCurrentDisk == FLastDisk ? std::string(".zip") : ".z" + number);
        return;
    }
    if (replaceNumber && stem.size() >= 3 && NumberOf(stem.substr(stem.size() - 3)) > 0)
        stem.resize(stem.size() - 3);
    name = stem + ThreeDigits(FCurrentDisk + 1) + ext;
}

namespace {

// `archiveName` turned into the name of the worker's current volume by its number, spelled as on disk.
std::string NumberedVolumeFile(const TkvZipWorker& worker, const std::string& archiveName) {
    std::string name = archiveName;
    worker.MakeVolumeName(name, true);
    return platform::SpellingOnDisk(name);
}

} // namespace

// The file of the current volume in the folder of the archive name: the file the end record was found
// in for the last volume (a set of one volume is often named like an ordinary archive), else the name
// with the volume's number.
std::string TkvZipWorker::CurrentVolumeFile() const {
    if (FCurrentDisk == FLastDisk && !FLastVolumeName.empty())
        return FLastVolumeName;
    return NumberedVolumeFile(*this, FArchiveName);
}

bool TkvZipWorker::IsRightDisk() {
    if (FDriveFixed) {
        FArchiveName = CurrentVolumeFile();
        return true;
    }
    if (FVolumeLabel == kVolumeLabelPrefix + ThreeDigits(FCurrentDisk + 1) &&
        platform::FileExists(FArchiveName))
        return true;
    // A disk without the matching label (a set written with spNoVolumeName or where no label could be
    // written, or a whole set on one memory stick) is told apart by the volume's name; the name changes
    // only when that file is there, so a wrong disk does not spoil it. Every disk of a labelled set
    // holds the set's own name, so a disk labelled for another place in a set is not taken by it.
    const bool otherDiskOfASet = FVolumeLabel.rfind(kVolumeLabelPrefix, 0) == 0;
    const std::string volumeName =
        otherDiskOfASet ? NumberedVolumeFile(*this, FArchiveName) : CurrentVolumeFile();
    if (!platform::FileExists(volumeName))
        return false;
    FArchiveName = volumeName;
    return true;
}

// The volume the reader needs is at hand without asking: on a fixed drive always (a missing file fails
// when it is opened), on a removable one when its disk is in the drive. All volumes of a set on one
// memory stick are read without a single prompt.
bool TkvZipWorker::VolumeAtHand() {
    if (FDriveFixed)
        return IsRightDisk();
    return CheckForDisk() && IsRightDisk();
}

void TkvZipWorker::OpenVolume(int disk) {
    CloseInput();
    FCurrentDisk = disk;
    bool ask = false;
    for (;;) {
        if (ask || !VolumeAtHand()) {
            do {
                FNewDiskNeeded = true;
                AskForDisk(false);
            } while (!IsRightDisk());
        }
        if (Verbose())
            Report(zrMessage, 0, 0, GetMsgFmt(TM_GetNewDisk, FArchiveName));
        FInFileHandle = ziplib::OpenRegularFile(FArchiveName);
        if (FInFileHandle >= 0)
            break;
        if (FDriveFixed)
            throw EZipMaster(DS_NoInFile);
        ShowZipMessage(DS_NoInFile, "");
        ask = true;
    }
    struct stat st {};
    if (::fstat(FInFileHandle, &st) == 0)
        FFileSize = st.st_size;
}
