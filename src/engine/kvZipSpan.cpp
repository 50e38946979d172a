// Multi-volume sets. The libraries only know ordinary archives: the add has the compressor build one
// in a temporary file and WriteSpan then copies it volume by volume (asking for disks, checking the
// free space, wiping and labelling removable disks, rewriting the disk numbers and offsets of the
// central directory); the extract first has ReadSpan join the volumes of a set into one ordinary
// archive that the decompressor reads. Volumes on a fixed drive are named arch001.zip, arch002.zip ...
// or, with spCompatName, arch.z01, arch.z02 ... arch.zip as Info-ZIP names them; each volume of a set
// on removable disks keeps the archive's own name and the disk carries the label "PKBACK# 001" ...
//
// A local header, a central header and the end record with the archive comment never straddle two
// volumes; entry data is copied in large blocks and may. The joiner trusts nothing it reads: entries
// are matched by the volume and offset their central header names, every length is bounded by what
// the volumes hold, and a joined archive that would outgrow the 32-bit offsets is refused.
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipUi.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "Drives.h"
#include "PathUtils.h"
#include "SimulatedDrive.h"
#include "TempName.h"
#include "Trash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kEngineError = -7;
constexpr int kOutOfMemory = -8;
constexpr int kOtherError = -9;

// Entry data moves in blocks this large: few system calls for large archives.
constexpr size_t kCopyBlockSize = size_t{1} << 20;
constexpr int64_t kLargestWrite = 0x7FFFFFFF;
constexpr const char* kVolumeLabelPrefix = "PKBACK# ";
constexpr size_t kLabelLength = 11;

// OnStatusDisk answers as the byte a handler stored; any value above the named ones goes on.
constexpr int kActionYesToAll = static_cast<int>(TZipDiskAction::zdaYesToAll);
constexpr int kActionGoOn = static_cast<int>(TZipDiskAction::zdaOk);
constexpr int kActionReject = static_cast<int>(TZipDiskAction::zdaReject);
constexpr int kActionCancel = static_cast<int>(TZipDiskAction::zdaCancel);
// The "wipe first" answer that lets a later disk be wiped again.
constexpr int kActionWipe = static_cast<int>(TZipDiskAction::zdaErase);

// A wipe of more files than this, or of a medium larger than this, needs the medium's name typed.
constexpr int64_t kWipeFilesWithoutTyping = 300;
constexpr int64_t kWipeSizeWithoutTyping = int64_t{64} << 30;

constexpr int kFormatFailed = -1;
constexpr int kFormatCancelled = -2;
constexpr int kCannotFormat = -3;

std::string ThreeDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return digits;
}

std::string VolumeLabelFor(int disk) {
    return kVolumeLabelPrefix + ThreeDigits(disk + 1);
}

int64_t ModificationTime(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Modification time of a file in nanoseconds; -1 when it cannot be read.
int64_t FileTime(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? ModificationTime(st) : -1;
}

int64_t FileTime(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? ModificationTime(st) : -1;
}

int64_t FileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Gives a file the date stamp of its set and closes it; false when the close reports a lost write.
bool StampAndClose(int fd, int64_t stamp) {
    if (stamp >= 0) {
        const timespec times[2] = {{stamp / 1000000000, stamp % 1000000000},
                                   {stamp / 1000000000, stamp % 1000000000}};
        ::futimens(fd, times);
    }
    return ::close(fd) == 0;
}

// What wiping a folder would delete: the files below it (links and special files included) and the
// bytes of the regular ones. Links are not followed and other file systems mounted below are not
// entered, as the wipe does not enter them either.
struct TWipeSurvey {
    int64_t Files = 0;
    int64_t Bytes = 0;
};

// The names in `folder` but "." and ".."; none when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void SurveyFolder(const std::string& folder, dev_t device, TWipeSurvey& survey) {
    for (const std::string& name : FolderNames(folder)) {
        const std::string path = platform::PathJoin(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == device)
                SurveyFolder(path, device, survey);
            continue;
        }
        ++survey.Files;
        if (S_ISREG(st.st_mode))
            survey.Bytes += st.st_size;
    }
}

// A size for people: bytes up to 1 KiB, then KiB, MiB, GiB or TiB with one decimal; "?" when unknown.
std::string SizeText(int64_t bytes) {
    if (bytes < 0)
        return "?";
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

int64_t CurrentPosition(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

// Reads a set's volumes one after the other through one large buffer, so that the many small
// records of a set cost few system calls. It keeps the volume and offset of the next byte, which is
// what the central directory names. A volume is opened only when a read needs its bytes, as reading
// straight from the volumes did: on removable disks each opening may ask for a disk.
class TVolumeReader {
public:
    // Opens volume `disk` of the set and returns its handle.
    using Opener = std::function<int(int disk)>;

    // Starts on the open volume `disk` at its current position.
    TVolumeReader(Opener open, int fd, int disk, int lastDisk)
        : open_(std::move(open)), reader_(kCopyBlockSize), lastDisk_(lastDisk) {
        Attach(fd, disk, CurrentPosition(fd));
    }
    int Disk() const { return disk_; }
    int64_t Offset() const { return offset_; }
    int64_t VolumeSize() const { return volumeSize_; }

    // Opens volume `disk`, even when it is the current one, and starts at its beginning.
    void Open(int disk) { Attach(open_(disk), disk, 0); }
    // Goes to `offset` in volume `disk`, opening it unless it is the current one.
    void Seek(int disk, int64_t offset) {
        const int fd = disk == disk_ ? fd_ : open_(disk);
        if (::lseek(fd, offset, SEEK_SET) < 0)
            throw EZipMaster(DS_FailedSeek);
        Attach(fd, disk, offset);
    }
    // Moves on to the next volume when the current one has been read to its end, so that a record
    // read next starts where it really lies.
    void SkipFinishedVolume() {
        while (disk_ < lastDisk_ && offset_ >= volumeSize_)
            Open(disk_ + 1);
    }
    // Copies up to `length` bytes, going on to the next volume when one ends; fewer only at the end
    // of the last volume.
    size_t Read(void* buffer, size_t length) {
        char* bytes = static_cast<char*>(buffer);
        size_t done = 0;
        while (done < length) {
            const size_t got = reader_.Read(bytes + done, length - done);
            done += got;
            offset_ += static_cast<int64_t>(got);
            if (done == length || disk_ >= lastDisk_)
                break;
            Open(disk_ + 1);
        }
        return done;
    }
    void ReadExact(void* buffer, size_t length, int errorId) {
        if (Read(buffer, length) != length)
            throw EZipMaster(errorId);
    }

private:
    void Attach(int fd, int disk, int64_t offset) {
        fd_ = fd;
        disk_ = disk;
        offset_ = offset;
        // The volumes do not change while they are joined, so each size is asked once.
        volumeSize_ = FileSize(fd);
        reader_.Reset(fd);
    }

    Opener open_;
    TZipBufferedReader reader_;
    int lastDisk_;
    int fd_ = -1;
    int disk_ = 0;
    int64_t offset_ = 0;
    int64_t volumeSize_ = 0;
};

} // namespace

// ---- Disk checks and prompts

void TkvZipWorker::GetDiskSpace() {
    const platform::DiskSpace space = platform::GetDiskSpace(FDriveRoot);
    FDiskFreeSize = space.FreeBytes;
    FDiskTotalSize = space.TotalBytes;
}

std::string TkvZipWorker::DiskPrompt(bool writing) {
    if (FCurrentDisk < 0)
        return GetMsg(DS_InsertDisk) + GetMsgFmt(DS_InDrive, FDriveRoot);
    std::string prompt;
    if (writing) {
        GetDiskSpace();
        int64_t usable = FDiskTotalSize - KeepFreeOnAllDisks();
        if (MaxVolumeSize() != 0 && MaxVolumeSize() < FDiskTotalSize)
            usable = MaxVolumeSize();
        FLastDisk = FCurrentDisk;
        if (usable > 0) {
            const int64_t estimate = (FSpanSourceSize + 4 + KeepFreeOnDisk1()) / usable;
            if (estimate > FLastDisk)
                FLastDisk = static_cast<int>(std::min<int64_t>(estimate, 0xFFFF));
            prompt = GetMsgFmt(DS_InsertVolume, FCurrentDisk + 1, FLastDisk + 1);
        } else {
            prompt = GetMsgFmt(DS_InsertAVolume, FCurrentDisk + 1);
        }
    } else {
        prompt = GetMsgFmt(DS_InsertVolume, FCurrentDisk + 1, FLastDisk + 1);
    }
    return prompt + GetMsgFmt(DS_InDrive, FDriveRoot);
}

bool TkvZipWorker::UsesCompatVolumeNames(const std::string& name) const {
    std::string ext = platform::ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool setExtension = ext == ".zip" || (ext.size() >= 4 && ext.compare(0, 2, ".z") == 0 &&
                                                std::all_of(ext.begin() + 2, ext.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; }));
    return setExtension &&
           platform::FileExists(platform::SpellingOnDisk(platform::ChangeFileExt(name, ".z01")));
}

// ---- Preparing removable disks

bool TkvZipWorker::MediumStillThere() const {
    return FDriveFixed || (FMediumDevice && platform::MediumAt(FDriveRoot) == FMediumDevice);
}

bool TkvZipWorker::OnTheMedium(int fd) const {
    struct stat st {};
    return FDriveFixed || (::fstat(fd, &st) == 0 && FMediumDevice && st.st_dev == *FMediumDevice);
}

int TkvZipWorker::FormatDisk(const std::string& root) {
    if (FDriveFixed)
        return kCannotFormat;
    // Real media are never formatted from here: only the simulated drive offers it.
    const std::optional<platform::SimulatedDrive> simulated = platform::ActiveSimulatedDrive();
    if (!simulated || !simulated->Contains(root))
        return kCannotFormat;
    return platform::FormatDisk(root, FLabelText.substr(0, kLabelLength)) ? 0 : kFormatFailed;
}

void TkvZipWorker::WipeDirectory(const std::string& folder) {
    for (const std::string& name : FolderNames(folder)) {
        const std::string path = platform::PathJoin(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            WipeDirectory(path);
            if (Trace())
                Report(zrMessage, 0, 0, GetMsgFmt(TM_Erasing, path));
            else
                Report(zrTick, 0, 0, "");
            ::rmdir(path.c_str());
        } else {
            if (Trace())
                Report(zrMessage, 0, 0, GetMsgFmt(TM_Deleting, path));
            ::unlink(path.c_str());
        }
    }
}

// External disks count as removable too, so a wipe is never a matter of one click: the question says
// what would go and defaults to No, and a large or full medium must also have its name typed. Without
// anyone to answer (no user interface), nothing is wiped.
bool TkvZipWorker::WipeConfirmed() {
    TWipeSurvey survey;
    struct stat root {};
    if (::stat(FDriveRoot.c_str(), &root) == 0)
        SurveyFolder(FDriveRoot, root.st_dev, survey);
    const int64_t size = platform::GetDiskSpace(FDriveRoot).TotalBytes;
    const std::string folder = platform::ExcludeTrailingSeparator(FDriveRoot);
    if (ConfirmErase()) {
        const std::string label = platform::ReadVolumeLabel(FDriveRoot).Label;
        std::string question = GetMsgFmt(ER_EraseDetails, folder, label.empty() ? "-" : label, SizeText(size),
                                         survey.Files, SizeText(survey.Bytes));
        if (ZipMessageDlg(GetMsg(ER_Confirm), question, TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                          DHC_FormErase) != mrYes)
            return false;
    }
    if (survey.Files <= kWipeFilesWithoutTyping && size <= kWipeSizeWithoutTyping)
        return true;
    const std::string name = platform::ExtractFileName(folder);
    std::string typed =
        GetMsgFmt(ER_EraseTyped, folder, SizeText(size), survey.Files, name.empty() ? folder : name);
    return ZipMessageDlg(GetMsg(ER_Confirm), typed, TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel},
                         DHC_FormEraseTyped) == mrOk &&
           typed == (name.empty() ? folder : name);
}

int TkvZipWorker::ClearDisk() {
    int result = kCannotFormat;
    if (SpanOptions().Contains(SpanOptsEnum::spTryFormat) && !FDriveFixed)
        result = FormatDisk(FDriveRoot);
    if (result == kCannotFormat) {
        // Never the root of the file system, whatever the drive layer reported, and never a folder
        // whose medium has gone: what is left there belongs to the file system above.
        if (platform::ExcludeTrailingSeparator(FDriveRoot).empty() || FDriveRoot == "/" ||
            !MediumStillThere())
            return kCannotFormat;
        if (!WipeConfirmed())
            return kCannotFormat;
        WipeDirectory(FDriveRoot);
        result = 0;
    }
    if (result == 0 && !SpanOptions().Contains(SpanOptsEnum::spNoVolumeName))
        platform::WriteVolumeLabel(FDriveRoot, FLabelText.substr(0, kLabelLength));
    return result;
}

// ---- Writing a set

void TkvZipWorker::BeginSpanOperation() {
    SetErrCode(0);
    FYesToAll = false;
    FLastDiskAction = -1;
    FDiskStatus = 0;
    FSpanProgress = TSpanProgress::None;
    FReservesRounded = false;
    FBytesOnVolume = 0;
    FWritableSpace = 0;
    FDateStamp = -1;
    FLabelWarningShown = false;
}

bool TkvZipWorker::FlushOutputVolume() {
    if (FOutBuffer.empty())
        return true;
    size_t done = 0;
    while (done < FOutBuffer.size()) {
        const ssize_t put = ::write(FOutFileHandle, FOutBuffer.data() + done, FOutBuffer.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    const bool complete = done == FOutBuffer.size();
    FOutBuffer.clear();
    return complete;
}

// A closed volume is on the disk, name and all: the user may take the disk out next, and a move
// removes its sources once the last volume is closed.
bool TkvZipWorker::CloseOutputVolume() {
    if (FOutFileHandle < 0)
        return true;
    const bool flushed = FlushOutputVolume() && ::fsync(FOutFileHandle) == 0;
    const bool closed = StampAndClose(FOutFileHandle, FDateStamp);
    FOutFileHandle = -1;
    return flushed && closed && platform::SyncFolder(platform::ExtractFileDir(FOutVolumeName));
}

void TkvZipWorker::ReportSpanBytes(int64_t bytes) {
    if (FSpanProgress == TSpanProgress::Own)
        Report(zrItemBytes, 0, bytes, "");
    else if (FSpanProgress == TSpanProgress::Enclosed)
        Report(zrExtraBytes, 0, bytes, "");
}

int TkvZipWorker::SpanDiskSeqNo() const {
    if (FDriveFixed || SpanOptions().Contains(SpanOptsEnum::spNoVolumeName))
        return FCurrentDisk + 1;
    const std::string digits = FVolumeLabel.size() >= 11 ? FVolumeLabel.substr(8, 3) : std::string();
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 1;
    return std::stoi(digits);
}

// The disk status of the volume file about to be written, and the question that goes with it.
int TkvZipWorker::AskOverwriteVolume(const std::string& fileName, int seqNo) {
    FDiskStatus = 0;
    std::string question;
    if (platform::FileExists(fileName)) {
        if (FileTime(fileName) == FDateStamp && seqNo - 1 < FCurrentDisk) {
            FDiskStatus = zdsPreviousDisk;
            question = GetMsgFmt(DS_AskPrevFile, seqNo);
        } else {
            FDiskStatus = zdsSameFileName;
            question = GetMsgFmt(DS_AskDeleteFile, fileName);
        }
    } else if (!FDriveFixed) {
        GetDiskSpace();
        FDiskStatus = FDiskFreeSize == FDiskTotalSize ? zdsEmpty : zdsHasFiles;
    }

    if (OnStatusDisk && !FYesToAll) {
        auto action = static_cast<TZipDiskAction>(kActionGoOn);
        OnStatusDisk(Sender(), seqNo, fileName, FDiskStatus, action);
        FLastDiskAction = static_cast<int>(action);
        if (FLastDiskAction == kActionYesToAll)
            FYesToAll = true;
        if (FLastDiskAction == kActionReject)
            return mrNo;
        if (FLastDiskAction == kActionCancel)
            return mrCancel;
        return mrYes;
    }
    if (!OnStatusDisk && (FDiskStatus & (zdsPreviousDisk | zdsSameFileName)) && !FYesToAll) {
        const int answer = ZipMessageDlg(
            GetMsg(ER_Confirm), question,
            TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll},
            DHC_SpanNoOut);
        if (answer == mrYesToAll) {
            FYesToAll = true;
            return mrYes;
        }
        return answer;
    }
    return mrYes;
}

// The bytes that may go on the volume just created: the free space less the reserves, capped by
// MaxVolumeSize. The reserves are rounded up to whole sectors once, for the rest of the operation.
int64_t TkvZipWorker::WritableSpaceOnNewVolume() {
    GetDiskSpace();
    int64_t space = FDiskFreeSize - KeepFreeOnAllDisks();
    if (MaxVolumeSize() > 0 && MaxVolumeSize() < space)
        space = MaxVolumeSize();
    const bool reserveApplies = (FCurrentDisk == 0 && KeepFreeOnDisk1() > 0) || KeepFreeOnAllDisks() > 0;
    if (reserveApplies && !FReservesRounded) {
        const int64_t sector = platform::GetSectorSize(FDriveRoot);
        if (sector > 0) {
            auto roundUp = [sector](uint32_t bytes) {
                return static_cast<uint32_t>(
                    std::min<int64_t>((bytes + sector - 1) / sector * sector, 0xFFFFFFFF));
            };
            SetKeepFreeOnAllDisks(roundUp(KeepFreeOnAllDisks()));
            SetKeepFreeOnDisk1(roundUp(KeepFreeOnDisk1()));
            FReservesRounded = true;
        }
    }
    space -= KeepFreeOnAllDisks();
    if (FCurrentDisk == 0)
        space -= KeepFreeOnDisk1();
    return space;
}

// A volume with too little room: true asks for another disk, anything else raises.
bool TkvZipWorker::RefuseSmallVolume(const std::string& fileName, int seqNo) {
    if (OnStatusDisk) {
        auto action = static_cast<TZipDiskAction>(kActionGoOn);
        OnStatusDisk(Sender(), seqNo, fileName, zdsNotEnoughSpace, action);
        FLastDiskAction = static_cast<int>(action);
        if (FLastDiskAction == kActionCancel)
            throw EZipMaster(DS_Canceled, false);
    } else {
        AskRetryOrCancel(DS_NoDiskSpace, DHC_WrtSpnDel);
    }
    return AskForAnotherDisk();
}

void TkvZipWorker::AskRetryOrCancel(int messageId, int context) {
    std::string text = GetMsg(messageId);
    const int answer =
        ZipMessageDlg("", text, TMsgDlgButtons{TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel}, context);
    // Without an answer the run ends. Where nobody could be asked (an unattended run, or no user
    // interface at all) it ends with the cause itself; only a dialog that failed to appear is short
    // of memory.
    if (answer == 0)
        throw EZipMaster(Unattended() || ZipUiProvider() == nullptr ? messageId : DS_NoMem);
    if (answer != mrRetry)
        throw EZipMaster(DS_Canceled, false);
}

bool TkvZipWorker::AskForAnotherDisk() {
    FBytesOnVolume = 0;
    FNewDiskNeeded = true;
    return true;
}

// The drive stays the one the set started on (WriteSpan notes it): once a removable medium is taken
// out, its mount point looks like a folder of a fixed drive, and volumes must not go there.
bool TkvZipWorker::OpenNewVolume() {
    AskForDisk(true);
    const bool noLabels = SpanOptions().Contains(SpanOptsEnum::spNoVolumeName);
    std::string fileName = FOutputName;
    if (FDriveFixed || noLabels)
        MakeVolumeName(fileName, false);

    // A medium that already holds volumes of this set is never wiped.
    if (!FDriveFixed && !FContinuingOnMedium && SpanOptions().Contains(SpanOptsEnum::spWipeFiles) &&
        (!OnStatusDisk || FLastDiskAction == kActionWipe)) {
        FLabelText = noLabels ? std::string() : VolumeLabelFor(FCurrentDisk);
        const int cleared = ClearDisk();
        if (cleared == kFormatCancelled)
            throw EZipMaster(DS_Canceled, false);
        if (cleared == kFormatFailed)
            throw EZipMaster(DS_Canceled, true);
        CheckForDisk();
    }

    const int seqNo = SpanDiskSeqNo();
    const int answer = AskOverwriteVolume(fileName, seqNo);
    if (answer == mrCancel || answer == 0 || (answer == mrNo && FDriveFixed))
        throw EZipMaster(DS_Canceled, false);
    if (answer == mrNo)
        return AskForAnotherDisk();

    // Only onto the medium the user put in: one taken out meanwhile leaves a bare folder of the file
    // system above, and a volume there would be lost to the user.
    if (!MediumStillThere())
        return AskForAnotherDisk();
    bool created = true;
    FOutFileHandle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FOutFileHandle < 0 && errno == EEXIST) {
        created = false;
        FOutFileHandle = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (FOutFileHandle < 0) {
        AskRetryOrCancel(DS_NoOutFile, DHC_SpanSpace);
        return AskForAnotherDisk();
    }
    if (!OnTheMedium(FOutFileHandle)) {
        // The medium went between the check and the open.
        ::close(FOutFileHandle);
        FOutFileHandle = -1;
        if (created)
            ::unlink(fileName.c_str());
        return AskForAnotherDisk();
    }
    // The overwrite was agreed to above; only now, on the right medium, does the old content go.
    if (::ftruncate(FOutFileHandle, 0) != 0)
        throw EZipMaster(DS_NoWrite);
    FOutVolumeName = fileName;

    FWritableSpace = WritableSpaceOnNewVolume();
    if (MinFreeVolumeSize() > FWritableSpace) {
        ::close(FOutFileHandle);
        FOutFileHandle = -1;
        ::unlink(fileName.c_str());
        return RefuseSmallVolume(fileName, seqNo);
    }
    if (!FDriveFixed && !noLabels && !platform::WriteVolumeLabel(FDriveRoot, VolumeLabelFor(FCurrentDisk)))
        return !NumberUnlabelledVolume(seqNo);
    return false;
}

// Most media cannot be labelled by a user (a memory stick, or no labelling tool): the volume then
// carries its number in its name, as with spNoVolumeName, so that the order of the set stays clear.
// The volume is still empty. False when another disk is needed instead (the user would not have an
// existing file of that name overwritten).
bool TkvZipWorker::NumberUnlabelledVolume(int seqNo) {
    std::string numbered = FOutputName;
    MakeVolumeName(numbered, false);
    if (!FLabelWarningShown) {
        FLabelWarningShown = true;
        ShowZipMessage(DS_NoVolumeNumbered, platform::ExtractFileName(numbered));
    }
    if (numbered == FOutVolumeName)
        return true;
    auto dropEmptyVolume = [this] {
        ::close(FOutFileHandle);
        FOutFileHandle = -1;
        ::unlink(FOutVolumeName.c_str());
    };
    if (platform::FileExists(numbered)) {
        const int answer = AskOverwriteVolume(numbered, seqNo);
        if (answer == mrCancel || answer == 0) {
            dropEmptyVolume();
            throw EZipMaster(DS_Canceled, false);
        }
        if (answer == mrNo) {
            dropEmptyVolume();
            AskForAnotherDisk();
            return false;
        }
    }
    // rename replaces a file agreed to be overwritten in one step.
    if (::rename(FOutVolumeName.c_str(), numbered.c_str()) != 0) {
        dropEmptyVolume();
        throw EZipMaster(DS_NoOutFile);
    }
    FOutVolumeName = numbered;
    return true;
}

void TkvZipWorker::FinishOutputVolume() {
    if (!CloseOutputVolume())
        throw EZipMaster(DS_NoWrite);
    FBytesOnVolume = 0;
    FWritableSpace = 0;
    FNewDiskNeeded = true;
    ++FCurrentDisk;
}

void TkvZipWorker::WriteSplit(const void* buffer, int64_t length, int64_t minimumRoom) {
    Report(zrTick, 0, 0, "");
    if (Cancel())
        throw EZipMaster(DS_Canceled, false);
    const char* bytes = static_cast<const char*>(buffer);
    for (;;) {
        while (FOutFileHandle < 0) {
            while (OpenNewVolume()) {
            }
        }
        const bool freshVolume = FBytesOnVolume == 0;
        if ((minimumRoom > 0 && minimumRoom > FWritableSpace) || (FWritableSpace <= 0 && length > 0)) {
            // A block that does not fit even on an empty volume would be sent on for ever.
            if (freshVolume)
                throw EZipMaster(DS_NoDiskSpace);
            FinishOutputVolume();
            continue;
        }
        const int64_t count = std::min({length, FWritableSpace, kLargestWrite});
        if (FOutBuffer.size() + static_cast<size_t>(count) > kCopyBlockSize && !FlushOutputVolume())
            throw EZipMaster(DS_NoWrite);
        if (static_cast<size_t>(count) >= kCopyBlockSize)
            WriteExact(FOutFileHandle, bytes, static_cast<size_t>(count), DS_NoWrite);
        else
            FOutBuffer.insert(FOutBuffer.end(), bytes, bytes + count);
        ReportSpanBytes(count);
        FBytesOnVolume += count;
        FWritableSpace -= count;
        if (count == length)
            return;
        FinishOutputVolume();
        bytes += count;
        length -= count;
    }
}

// The last volume of a compatible set whose volumes are told apart by their names (on a fixed drive, or
// numbered for want of labels) takes the archive's own name (arch.zip).
void TkvZipWorker::RenameLastCompatVolume(std::string& lastVolume) {
    if ((!FDriveFixed && !FLabelWarningShown) || !SpanOptions().Contains(SpanOptsEnum::spCompatName) ||
        lastVolume == FOutputName)
        return;
    if (platform::FileExists(FOutputName)) {
        bool replace = FYesToAll;
        if (OnStatusDisk && !FYesToAll) {
            auto action = static_cast<TZipDiskAction>(kActionGoOn);
            OnStatusDisk(Sender(), FCurrentDisk, FOutputName, FDiskStatus | zdsSameFileName, action);
            FLastDiskAction = static_cast<int>(action);
            if (FLastDiskAction == kActionYesToAll)
                FYesToAll = true;
            replace = FLastDiskAction == kActionYesToAll || FLastDiskAction == kActionGoOn;
        } else if (!FYesToAll) {
            std::string question = GetMsgFmt(DS_AskDeleteFile, FOutputName);
            const int answer =
                ZipMessageDlg(GetMsg(ER_Confirm), question,
                              TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, DHC_SpanNxtW);
            if (answer == 0)
                ShowZipMessage(DS_NoMem, "");
            replace = answer == mrYes;
        }
        if (!replace) {
            Report(zrMessage, DS_LastPartLeft, 0, GetMsgFmt(DS_LastPartLeft, lastVolume));
            return;
        }
    }
    // rename replaces an existing file in one step: the old one stays until the new one is there.
    if (platform::FileExists(lastVolume) && ::rename(lastVolume.c_str(), FOutputName.c_str()) == 0) {
        lastVolume = FOutputName;
        platform::SyncFolder(platform::ExtractFileDir(FOutputName));
    }
}

// The directory of the archive being copied: every record the directory holds. A copy carries the
// directory on, so an end record whose count disagrees with it is refused rather than copied.
ziplib::DirectoryWalk TkvZipWorker::ReadSourceDirectory(const ZipEndOfCentral& endRecord,
                                                        std::string& directory) {
    int64_t centralStart = 0;
    directory = ReadDirectoryBytes(endRecord, centralStart);
    ziplib::DirectoryWalk walk = ziplib::WalkDirectory(directory);
    if (walk.damage != ziplib::DirectoryDamage::None)
        throw EZipMaster(DirectoryDamageError(walk.damage));
    if (walk.records.size() != endRecord.TotalEntries)
        throw EZipMaster(LI_CountRefused);
    return walk;
}

// Copies the entries, the central directory and the end record of the open source archive.
void TkvZipWorker::WriteSpanVolumes(int sourceFd, const ZipEndOfCentral& endRecord,
                                    const std::string& comment) {
    std::string directory;
    const ziplib::DirectoryWalk walk = ReadSourceDirectory(endRecord, directory);
    const int count = static_cast<int>(walk.records.size());

    // The compressed size of every entry by the offset of its local header (a header with a data
    // descriptor may not carry it) and which record it will fill.
    std::map<uint64_t, uint64_t> packedSizeAt;
    for (const ziplib::CentralRecord& record : walk.records) {
        const ziplib::CentralHeader header = record.Header();
        if (!packedSizeAt.emplace(header.localHeaderOffset, header.packedSize).second)
            throw EZipMaster(DS_EntryLost); // two entries claim one local header
    }
    if (::lseek(sourceFd, 0, SEEK_SET) < 0)
        throw EZipMaster(DS_FailedSeek);

    TMZipDataList list(count);
    std::map<uint64_t, int> recordAt;
    const uint32_t spanSignature = ExtLocalSig;
    WriteSplit(&spanSignature, sizeof spanSignature, 0);

    if (FSpanProgress == TSpanProgress::Enclosed) {
        Report(zrExtraStart, ST_SplittingZip - ST_Base, FSpanSourceSize, GetMsg(ST_SplittingZip));
    } else {
        Report(zrTotalCount, 0, count, "");
        Report(zrTotalSize, 0, FSpanSourceSize, "");
    }

    // The entries are read in file order through one large buffer instead of several small reads each.
    TZipBufferedReader source(kCopyBlockSize);
    source.Reset(sourceFd);
    int64_t nextOffset = 0;
    auto readSource = [&](void* buffer, size_t length, int errorId) {
        source.ReadExact(buffer, length, errorId);
        nextOffset += static_cast<int64_t>(length);
    };
    std::vector<char> block(kCopyBlockSize);
    for (int i = 0; i < count; ++i) {
        if (Cancel())
            throw EZipMaster(DS_Canceled, false);
        const int64_t sourceOffset = nextOffset;
        ZipLocalHeader header;
        readSource(&header, sizeof header, DS_LOHBadRead);
        CheckSignature(header.HeaderSig, LocalFileHeaderSig, DS_LOHWrongSig);
        std::string record(reinterpret_cast<const char*>(&header), sizeof header);
        record.resize(sizeof header + header.NameLength + header.ExtraLength);
        readSource(record.data() + sizeof header, header.NameLength + header.ExtraLength, DS_LOHBadRead);
        const std::string name = record.substr(sizeof header, header.NameLength);
        const bool zip64 =
            ziplib::HasZip64Extra(std::string_view(record).substr(sizeof header + header.NameLength));

        const auto packed = packedSizeAt.find(static_cast<uint64_t>(sourceOffset));
        if (packed == packedSizeAt.end())
            throw EZipMaster(DS_EntryLost);
        auto rest = static_cast<int64_t>(packed->second);
        auto descriptorLength = static_cast<int64_t>(
            (header.Flags & ZipFlagDataDescriptor) ? ziplib::DataDescriptorLength(zip64, true) : 0);
        const std::string displayName = ToDisplayName(name);
        Report(zrMessage, 0, 0, GetMsg(GE_CopyFile) + displayName);
        if (FSpanProgress == TSpanProgress::Own)
            Report(zrItemStart, 0, static_cast<int64_t>(record.size()) + rest + descriptorLength,
                   displayName);

        WriteSplit(record.data(), static_cast<int64_t>(record.size()), static_cast<int64_t>(record.size()));
        TMZipData& item = list.Items(i);
        item.DiskNumber = static_cast<uint32_t>(FCurrentDisk);
        item.HeaderOffset = FBytesOnVolume - static_cast<int64_t>(record.size());
        item.NameLength = header.NameLength;
        item.Name = name;
        item.PackedSize = packed->second;
        recordAt[static_cast<uint64_t>(sourceOffset)] = i;

        while (rest > 0) {
            const size_t chunk =
                static_cast<size_t>(std::min<int64_t>(rest, static_cast<int64_t>(block.size())));
            readSource(block.data(), chunk, DS_ZipData);
            WriteSplit(block.data(), static_cast<int64_t>(chunk), 0);
            rest -= static_cast<int64_t>(chunk);
        }
        if (descriptorLength > 0) {
            // A descriptor may be written without its signature.
            char descriptor[ziplib::DataDescriptorLength(true, true)];
            readSource(descriptor, sizeof(uint32_t), DS_DataDesc);
            uint32_t signature;
            std::memcpy(&signature, descriptor, sizeof signature);
            if (signature != ExtLocalSig)
                descriptorLength -= sizeof signature;
            readSource(descriptor + sizeof signature,
                       static_cast<size_t>(descriptorLength) - sizeof signature, DS_DataDesc);
            WriteSplit(descriptor, descriptorLength, 0);
        }
    }

    Report(zrMessage, 0, 0, GetMsg(GE_CopyFile) + GetMsg(DS_CopyCentral));
    if (FSpanProgress == TSpanProgress::Own)
        Report(zrItemStart, 0,
               static_cast<int64_t>(endRecord.CentralSize + EndOfCentralBytes(endRecord, comment).size()),
               GetMsg(DS_CopyCentral));

    int64_t centralOffset = FBytesOnVolume;
    int centralDisk = FCurrentDisk;
    // Headers are written anew, with a ZIP64 field only where a value needs one: the directory's size
    // is counted as written.
    uint64_t centralSize = 0;
    std::vector<int> centralHeaderDisks;
    centralHeaderDisks.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (Cancel())
            throw EZipMaster(DS_Canceled, false);
        ziplib::CentralHeader header = walk.records[static_cast<size_t>(i)].Header();
        const auto found = recordAt.find(header.localHeaderOffset);
        if (found == recordAt.end())
            throw EZipMaster(DS_EntryLost);
        const TMZipData& item = list.Items(found->second);
        header.diskStart = item.DiskNumber;
        header.localHeaderOffset = static_cast<uint64_t>(item.HeaderOffset);
        std::string record;
        header.AppendTo(record);
        // The last central header goes with the end record: Info-ZIP's joiner cannot read a set whose
        // last volume holds the end record alone.
        int64_t room = static_cast<int64_t>(record.size());
        const int64_t withEnd = room + static_cast<int64_t>(EndOfCentralBytes(endRecord, comment).size());
        if (i == count - 1 && (MaxVolumeSize() <= 0 || withEnd <= MaxVolumeSize()))
            room = withEnd;
        WriteSplit(record.data(), static_cast<int64_t>(record.size()), room);
        centralSize += record.size();
        if (i == 0) {
            centralOffset = FBytesOnVolume - static_cast<int64_t>(record.size());
            centralDisk = FCurrentDisk;
        }
        centralHeaderDisks.push_back(FCurrentDisk);
    }

    ZipEndOfCentral end = endRecord;
    end.CentralDiskNo = static_cast<uint32_t>(centralDisk);
    end.CentralOffset = static_cast<uint64_t>(centralOffset);
    end.CentralSize = centralSize;
    // The end records go with the comment on the volume after the last central header, if need be.
    if (FWritableSpace < static_cast<int64_t>(EndOfCentralBytes(end, comment).size()) && FBytesOnVolume > 0)
        FinishOutputVolume();
    if (FOutFileHandle < 0) {
        while (OpenNewVolume()) {
        }
    }
    end.ThisDiskNo = static_cast<uint32_t>(FCurrentDisk);
    // Readers of split sets (Info-ZIP among them) check this count against the last volume.
    end.CentralEntriesOnThisDisk =
        static_cast<uint64_t>(std::count(centralHeaderDisks.begin(), centralHeaderDisks.end(), FCurrentDisk));
    const std::string record = EndOfCentralBytes(end, comment, static_cast<uint64_t>(FBytesOnVolume));
    WriteSplit(record.data(), static_cast<int64_t>(record.size()), static_cast<int64_t>(record.size()));
}

int TkvZipWorker::WriteSpan(const std::string& source, const std::string& output, bool enclosed) {
    const bool wasBusy = ZipBusy();
    SetZipBusy(true);
    BeginSpanOperation();
    FCurrentDisk = 0;
    FNewDiskNeeded = true;
    FLastDisk = -1;
    FOutputName = output;
    SetDrive(output);
    StartWaitCursor();

    int result = 0;
    bool closed = true;
    TryFinally(
        [&] {
            try {
                if (!platform::FileExists(source))
                    throw EZipMaster(DS_NoInFile);
                if (platform::ExtractFileName(output).empty())
                    throw EZipMaster(DS_NoOutFile);
                FArchiveName = source;
                ZipEndOfCentral endRecord{};
                OpenEndOfCentral(endRecord, true);
                const std::string comment = FRawArchiveComment;
                FSpanSourceSize = FFileSize;
                FDateStamp = FileTime(FInFileHandle);
                FSpanProgress = enclosed ? TSpanProgress::Enclosed : TSpanProgress::Own;
                // The drive of the output, not of the source, decides about prompts and names.
                SetDrive(output);
                WriteSpanVolumes(FInFileHandle, endRecord, comment);
            } catch (const std::exception&) {
                result = ReportSpanFailure();
            }
            if (FSpanProgress == TSpanProgress::Own)
                Report(zrBatchEnd, 0, 0, "");
        },
        [&] {
            StopWaitCursor();
            closed = CloseOutputVolume();
            CloseInput();
            FSpanProgress = TSpanProgress::None;
            SetZipBusy(wasBusy);
        });
    if (!closed && result == 0) {
        ShowZipMessage(DS_NoWrite, "");
        result = kEngineError;
    }

    if (result == 0) {
        std::string lastVolume = FOutVolumeName;
        RenameLastCompatVolume(lastVolume);
    }
    FLastDisk = FCurrentDisk;
    return result;
}

// ---- Joining a set

// The joined archive's writer: small records are gathered into large writes.
class TkvZipWorker::TSpanOutput {
public:
    explicit TSpanOutput(int fd) : fd_(fd) { buffer_.reserve(kCopyBlockSize); }
    void Write(const void* data, size_t length, int errorId) {
        if (buffer_.size() + length > kCopyBlockSize)
            Flush(errorId);
        if (length >= kCopyBlockSize) {
            WriteExact(fd_, data, length, errorId);
            written_ += static_cast<int64_t>(length);
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + length);
    }
    void Flush(int errorId) {
        if (buffer_.empty())
            return;
        WriteExact(fd_, buffer_.data(), buffer_.size(), errorId);
        written_ += static_cast<int64_t>(buffer_.size());
        buffer_.clear();
    }
    int64_t Size() const { return written_ + static_cast<int64_t>(buffer_.size()); }

private:
    int fd_;
    std::vector<char> buffer_;
    int64_t written_ = 0;
};

std::string TkvZipWorker::ReadSetDirectory(const ZipEndOfCentral& endRecord) {
    TVolumeReader volumes(
        [this](int disk) {
            OpenVolume(disk);
            return FInFileHandle;
        },
        FInFileHandle, FCurrentDisk, FLastDisk);
    volumes.Seek(endRecord.CentralDiskNo, endRecord.CentralOffset);
    // Grown by what the volumes really hold, never reserved from the size the end record declares.
    std::string directory;
    for (size_t left = endRecord.CentralSize; left > 0;) {
        const size_t step = std::min(left, kCopyBlockSize);
        const size_t at = directory.size();
        directory.resize(at + step);
        if (volumes.Read(directory.data() + at, step) != step)
            throw EZipMaster(DS_CEHBadRead);
        left -= step;
    }
    return directory;
}

void TkvZipWorker::JoinVolumes(TSpanOutput& out, const ZipEndOfCentral& endRecord,
                               const std::string& comment) {
    FLastDisk = endRecord.ThisDiskNo;
    FCurrentDisk = endRecord.ThisDiskNo;
    const std::string directory = ReadSetDirectory(endRecord);
    // Every record the directory holds is joined; the joined archive counts them truly.
    const ziplib::DirectoryWalk walk = ziplib::WalkDirectory(directory);
    if (walk.damage != ziplib::DirectoryDamage::None)
        throw EZipMaster(DirectoryDamageError(walk.damage));
    const int count = static_cast<int>(walk.records.size());
    // Inside an extract the listing has warned already.
    if (walk.records.size() != endRecord.TotalEntries && FSpanProgress != TSpanProgress::Enclosed)
        ShowZipMessage(LI_CountMismatch, std::to_string(count));

    TVolumeReader volumes(
        [this](int disk) {
            OpenVolume(disk);
            return FInFileHandle;
        },
        FInFileHandle, FCurrentDisk, FLastDisk);
    std::vector<char> buffer(kCopyBlockSize);
    auto copy = [&](int64_t length, int errorId) {
        while (length > 0) {
            const size_t chunk =
                static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(buffer.size())));
            volumes.ReadExact(buffer.data(), chunk, errorId);
            out.Write(buffer.data(), chunk, errorId);
            if (FSpanProgress == TSpanProgress::Own)
                Report(zrItemBytes, 0, static_cast<int64_t>(chunk), "");
            else if (FSpanProgress == TSpanProgress::Enclosed)
                Report(zrExtraBytes, 0, static_cast<int64_t>(chunk), "");
            length -= static_cast<int64_t>(chunk);
        }
    };

    // Which local header belongs to which record, and how much there is to copy.
    TMZipDataList list(count);
    std::map<std::pair<uint32_t, uint64_t>, int> recordAt;
    auto totalSize =
        static_cast<int64_t>(endRecord.CentralSize + EndOfCentralBytes(endRecord, comment).size());
    for (int i = 0; i < count; ++i) {
        const ziplib::CentralRecord& record = walk.records[static_cast<size_t>(i)];
        const ziplib::CentralHeader header = record.Header();
        TMZipData& item = list.Items(i);
        item.Name = record.name;
        item.NameLength = static_cast<uint16_t>(record.name.size());
        item.PackedSize = header.packedSize;
        if (!recordAt.emplace(std::make_pair(header.diskStart, header.localHeaderOffset), i).second)
            throw EZipMaster(DS_EntryLost); // two entries claim one local header
        totalSize += static_cast<int64_t>(
            sizeof(ZipLocalHeader) + record.name.size() + record.extra.size() + header.packedSize +
            ((header.flags & ZipFlagDataDescriptor)
                 ? ziplib::DataDescriptorLength(ziplib::HasZip64Extra(record.extra), true)
                 : 0));
    }

    volumes.Open(0);
    if (FSpanProgress == TSpanProgress::Enclosed) {
        Report(zrExtraStart, ST_JoiningSplit - ST_Base, totalSize, GetMsg(ST_JoiningSplit));
    } else {
        Report(zrTotalCount, 0, count + 1, "");
        Report(zrTotalSize, 0, totalSize, "");
    }
    uint32_t signature = 0;
    if (volumes.Read(&signature, sizeof signature) != sizeof signature || signature != ExtLocalSig)
        throw EZipMaster(DS_ExtWrongSig);

    int64_t joinedSize = 0;
    for (int i = 0; i < count; ++i) {
        if (Cancel())
            throw EZipMaster(DS_Canceled, false);
        const int diskBefore = volumes.Disk();
        const int64_t sizeBefore = volumes.VolumeSize();
        volumes.SkipFinishedVolume();
        const int disk = volumes.Disk();
        const int64_t offset = volumes.Offset();
        ZipLocalHeader header;
        volumes.ReadExact(&header, sizeof header, DS_LOHBadRead);
        CheckSignature(header.HeaderSig, LocalFileHeaderSig, DS_LOHWrongSig);
        std::string name(header.NameLength, '\0');
        volumes.ReadExact(name.data(), name.size(), DS_LONameLen);
        std::string extra(header.ExtraLength, '\0');
        volumes.ReadExact(extra.data(), extra.size(), DS_LOExtraLen);
        auto found =
            recordAt.find(std::make_pair(static_cast<uint32_t>(disk), static_cast<uint64_t>(offset)));
        // Info-ZIP may record a header that starts a volume as lying at the end of the one before.
        if (found == recordAt.end() && offset == 0 && disk == diskBefore + 1)
            found = recordAt.find(
                std::make_pair(static_cast<uint32_t>(diskBefore), static_cast<uint64_t>(sizeBefore)));
        if (found == recordAt.end())
            throw EZipMaster(DS_EntryLost);
        TMZipData& item = list.Items(found->second);
        item.DiskNumber = 0;
        item.HeaderOffset = joinedSize;

        // A local header that holds no size (data descriptor) or the ZIP64 marker defers to the
        // central header's.
        const bool zip64 = ziplib::HasZip64Extra(extra);
        const auto packed = static_cast<int64_t>(
            header.PackedSize != 0 && header.PackedSize != ziplib::kZip64Marker32 ? header.PackedSize
                                                                                  : item.PackedSize);
        const auto descriptor = static_cast<int64_t>(
            (header.Flags & ZipFlagDataDescriptor) ? ziplib::DataDescriptorLength(zip64, true) : 0);
        const int64_t entryLength =
            int64_t{sizeof header} + header.NameLength + header.ExtraLength + packed + descriptor;
        const std::string displayName = ToDisplayName(name);
        Report(zrMessage, 0, 0, GetMsg(GE_CopyFile) + displayName);
        if (FSpanProgress == TSpanProgress::Own)
            Report(zrItemStart, 0, entryLength, displayName);

        out.Write(&header, sizeof header, DS_LOHBadWrite);
        out.Write(name.data(), name.size(), DS_LOHBadWrite);
        out.Write(extra.data(), extra.size(), DS_LOHBadWrite);
        ReportSpanBytes(static_cast<int64_t>(extra.size()));
        copy(packed, DS_ZipData);
        joinedSize += entryLength - descriptor;
        if (descriptor > 0) {
            // A descriptor may be written without its signature.
            uint32_t first = 0;
            volumes.ReadExact(&first, sizeof first, DS_DataDesc);
            out.Write(&first, sizeof first, DS_DataDesc);
            const int64_t length = first == ExtLocalSig ? descriptor : descriptor - int64_t{sizeof first};
            copy(length - int64_t{sizeof first}, DS_DataDesc);
            joinedSize += length;
        }
    }

    if (FSpanProgress == TSpanProgress::Own)
        Report(zrItemStart, 0, endRecord.CentralSize, GetMsg(ST_CentralDirectory));
    const int64_t centralOffset = joinedSize;
    for (int i = 0; i < count; ++i) {
        ziplib::CentralHeader header = walk.records[static_cast<size_t>(i)].Header();
        header.diskStart = 0;
        header.localHeaderOffset = static_cast<uint64_t>(list.Items(i).HeaderOffset);
        std::string record;
        header.AppendTo(record);
        out.Write(record.data(), record.size(), DS_CEHBadWrite);
    }
    const int64_t centralSize = out.Size() - centralOffset;

    ZipEndOfCentral end = endRecord;
    end.ThisDiskNo = 0;
    end.CentralDiskNo = 0;
    // One volume now holds every entry.
    end.CentralEntriesOnThisDisk = walk.records.size();
    end.TotalEntries = walk.records.size();
    end.CentralOffset = static_cast<uint64_t>(centralOffset);
    end.CentralSize = static_cast<uint64_t>(centralSize);
    const std::string records = EndOfCentralBytes(end, comment);
    out.Write(records.data(), records.size(), DS_EOCBadWrite);
    out.Flush(DS_EOCBadWrite);
}

int TkvZipWorker::ReportSpanFailure() {
    try {
        throw;
    } catch (const EZipMaster& ex) {
        ShowExceptionError(ex);
        return kEngineError;
    } catch (const std::bad_alloc&) {
        ShowZipMessage(GE_NoMem, "");
        return kOutOfMemory;
    } catch (const std::exception& ex) {
        ShowZipMessage(DS_ErrorUnknown, ex.what());
        return kOtherError;
    }
}

int TkvZipWorker::ReadSpan(const std::string& source, std::string& joined, bool enclosed) {
    const bool wasBusy = UnzBusy();
    SetUnzBusy(true);
    BeginSpanOperation();
    SetDrive(source);
    FCurrentDisk = -1;
    FNewDiskNeeded = false;
    StartWaitCursor();

    // The joined archive is written under a temporary name and takes its own name only when complete.
    std::string target;
    const bool named = !platform::ExtractFileName(joined).empty();
    int outFd = -1;
    int result = 0;
    bool closed = true;
    bool finished = false;
    TryFinally(
        [&] {
            try {
                if (named) {
                    joined = platform::ChangeFileExt(joined, ".zip");
                    const std::string folder = platform::ExtractFileDir(platform::ExpandFileName(joined));
                    target = platform::MakeTempName(folder, "tbj", ".tmp");
                } else {
                    target = platform::MakeTempName(joined.empty() ? TempDir() : joined);
                }
                if (target.empty())
                    throw EZipMaster(DS_NoTempFile);

                ZipEndOfCentral endRecord{};
                const int found = FindLastVolume(source, endRecord, false);
                if (found < 0) {
                    result = kOtherError;
                } else {
                    if (found > 0)
                        throw EZipMaster(DS_Canceled, true);
                    const std::string comment = FRawArchiveComment;
                    outFd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    if (outFd < 0)
                        throw EZipMaster(DS_NoOutFile);
                    FDateStamp = FileTime(FInFileHandle);
                    FSpanProgress = enclosed ? TSpanProgress::Enclosed : TSpanProgress::Own;
                    TSpanOutput out(outFd);
                    JoinVolumes(out, endRecord, comment);
                }
            } catch (const std::exception&) {
                result = ReportSpanFailure();
            }
            if (FSpanProgress == TSpanProgress::Own)
                Report(zrBatchEnd, 0, 0, "");
            finished = true;
        },
        [&] {
            FSpanProgress = TSpanProgress::None;
            CloseInput();
            if (outFd >= 0)
                closed = StampAndClose(outFd, FDateStamp);
            if (!finished && !target.empty())
                ::unlink(target.c_str());
            SetUnzBusy(wasBusy);
            StopWaitCursor();
        });
    if (!closed && result == 0) {
        ShowZipMessage(DS_EOCBadWrite, "");
        result = kEngineError;
    }
    if (result == 0 && named) {
        if (platform::FileExists(joined) && HowToDelete() == DeleteOpts::htdAllowUndo)
            platform::MoveToTrash(joined);
        if (::rename(target.c_str(), joined.c_str()) != 0) {
            ShowZipMessage(DS_NoOutFile, "");
            result = kEngineError;
        }
    } else if (result == 0) {
        joined = target;
    }
    if (result != 0) {
        if (!target.empty())
            ::unlink(target.c_str());
        joined.clear();
    }
    return result;
}
