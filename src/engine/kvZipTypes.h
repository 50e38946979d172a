// Types shared by every engine unit and by the engine's callers: the option sets, the dialog button
// set, the progress kinds and the event signatures of the ZIP engine component.
//
// A set type is a bit set over its enumeration: member n is bit n, exactly as the engine stores and
// passes these sets to the libraries, so `Bits()` is the stored form.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>

template <typename E> class TSet {
public:
    using Storage = uint32_t;
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members) {
        for (E m : members)
            bits_ |= Bit(m);
    }
    static constexpr TSet FromBits(Storage bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr Storage Bits() const { return bits_; }
    constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E m) {
        bits_ |= Bit(m);
        return *this;
    }
    constexpr TSet& Exclude(E m) {
        bits_ &= ~Bit(m);
        return *this;
    }
    constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr Storage Bit(E m) { return Storage{1} << static_cast<unsigned>(m); }
    Storage bits_ = 0;
};

enum class AddOptsEnum {
    AddDirNames,
    AddRecurseDirs,
    AddMove,
    AddFreshen,
    AddUpdate,
    AddZipTime,
    AddForceDOS,
    AddHiddenFiles,
    AddArchiveOnly,
    AddResetArchive,
    AddEncrypt,
    AddSeparateDirs,
    AddVolume,
    AddFromDate,
    AddSafe,
    AddForceDest,
    AddDiskSpan,
    AddDiskSpanErase
};
using AddOpts = TSet<AddOptsEnum>;

enum class AddStoreSuffixEnum {
    assGIF,
    assPNG,
    assZ,
    assZIP,
    assZOO,
    assARC,
    assLZH,
    assARJ,
    assTAZ,
    assTGZ,
    assLHA,
    assRAR,
    assACE,
    assCAB,
    assGZ,
    assGZIP,
    assJAR,
    assEXE,
    assEXT
};
using AddStoreExts = TSet<AddStoreSuffixEnum>;

enum class CodePageOpts { cpAuto, cpNone, cpOEM };

enum class ExtrOptsEnum { ExtrDirNames, ExtrOverWrite, ExtrFreshen, ExtrUpdate, ExtrTest, ExtrForceDirs };
using ExtrOpts = TSet<ExtrOptsEnum>;

enum class DeleteOpts { htdFinal, htdAllowUndo };

enum class SpanOptsEnum { spNoVolumeName, spCompatName, spWipeFiles, spTryFormat };
using SpanOpts = TSet<SpanOptsEnum>;

enum class SFXOptsEnum {
    SFXAskCmdLine,
    SFXAskFiles,
    SFXAutoRun,
    SFXHideOverWriteBox,
    SFXCheckSize,
    SFXNoSuccessMsg
};
using SFXOpts = TSet<SFXOptsEnum>;

enum class OvrOpts { OvrConfirm, OvrAlways, OvrNever };

enum ProgressType {
    ptItemStart = 0,
    ptItemBytes = 1,
    ptBatchEnd = 2,
    ptTotalCount = 3,
    ptTotalSize = 4,
    ptExtraStart = 5,
    ptExtraBytes = 6
};

// Message-dialog buttons by position; a button set is a bit set over these positions.
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results of a dialog.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

// Why the decompressor skipped an entry (the callback passes the ordinal).
enum class UnZipSkipTypes {
    stOnFreshen,
    stNoOverwrite,
    stFileExists,
    stBadPassword,
    stNoEncryptionDLL,
    stCompressionUnknown,
    stUnknownZipHost,
    stZipFileFormatWrong,
    stGeneralExtractError,
    stUnsafePath
};

// Disk state offered to OnStatusDisk, a set passed as one byte.
enum TZipDiskStatusEnum : uint8_t {
    zdsEmpty = 1,
    zdsHasFiles = 2,
    zdsPreviousDisk = 4,
    zdsSameFileName = 8,
    zdsNotEnoughSpace = 16
};
using TZipDiskStatus = uint8_t;
// Answer of OnStatusDisk, one byte: go on for every later disk too, go on, go on after wiping the disk,
// refuse this disk, cancel. A handler may store any byte; values above 4 go on.
enum class TZipDiskAction : uint8_t { zdaYesToAll, zdaOk, zdaErase, zdaReject, zdaCancel };

// Root of the objects passed as the Sender of an event.
class TObject {
public:
    virtual ~TObject() = default;
};

class TProgressDetails;
struct ZipDirEntry;

using TCheckTerminateEvent = std::function<void(TObject* Sender, bool& abort)>;
using TItemProgressEvent =
    std::function<void(TObject* Sender, const std::string& Item, int64_t TotalSize, int PerCent)>;
using TMessageEvent = std::function<void(TObject* Sender, int ErrCode, const std::string& Message)>;
using TProgressEvent = std::function<void(TObject* Sender, ProgressType ProgrType,
                                          const std::string& Filename, int64_t FileSize)>;
using TProgressDetailsEvent = std::function<void(TObject* Sender, TProgressDetails& details)>;
using TTickEvent = std::function<void(TObject* Sender)>;
using TTotalProgressEvent = std::function<void(TObject* Sender, int64_t TotalSize, int PerCent)>;
using TZipDialogEvent = std::function<void(TObject* Sender, const std::string& title, std::string& msg,
                                           int& Result, TMsgDlgButtons btns)>;
using TZipStrEvent = std::function<void(int Ident, std::string& DefStr)>;
using TCopyZipOverwriteEvent =
    std::function<void(TObject* Sender, const std::string& ForFile, bool& DoOverwrite)>;
using TCRC32ErrorEvent = std::function<void(TObject* Sender, const std::string& ForFile, uint32_t FoundCRC,
                                            uint32_t ExpectedCRC, bool& DoExtract)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TExtractOverwriteEvent = std::function<void(TObject* Sender, const std::string& ForFile, bool IsOlder,
                                                  bool& DoOverwrite, int DirIndex)>;
// The answers to an extracted file that meets an existing one: replace it, keep it, or keep both (the
// extracted file then gets the first free name "name (2).ext" beside the existing one).
enum class TOverwriteChoice { ocReplace, ocKeep, ocKeepBoth };
// The two files of that question: the one on disk and the entry that would replace it.
struct TOverwriteSides {
    bool ExistingKnown = false; // the file on disk could be examined
    uint64_t ExistingSize = 0;
    time_t ExistingTime = 0;
    bool EntryKnown = false; // the directory index names an entry of the directory list
    uint64_t EntrySize = 0;
    time_t EntryTime = 0;
};
using TExtractOverwriteChoiceEvent = std::function<void(
    TObject* Sender, const std::string& ForFile, bool IsOlder, int DirIndex, TOverwriteChoice& Choice)>;
using TExtractSkippedEvent =
    std::function<void(TObject* Sender, const std::string& ForFile, UnZipSkipTypes SkipType, int ExtError)>;
using TFileCommentEvent = std::function<void(TObject* Sender, const std::string& ForFile,
                                             std::string& FileComment, bool& IsChanged)>;
using TFileExtraEvent =
    std::function<void(TObject* Sender, const std::string& ForFile, std::string& Data, bool& IsChanged)>;
using TNewNameEvent = std::function<void(TObject* Sender, int SeqNo, ZipDirEntry& ZipEntry)>;
using TPasswordErrorEvent =
    std::function<void(TObject* Sender, bool IsZipAction, std::string& NewPassword,
                       const std::string& ForFile, unsigned& RepeatCount, TMsgDlgBtn& Action)>;
using TSetAddNameEvent =
    std::function<void(TObject* Sender, std::string& FileName, const std::string& ExtName, bool& IsChanged)>;
using TSetExtNameEvent = std::function<void(TObject* Sender, std::string& FileName, bool& IsChanged)>;
using TSetNewNameEvent = std::function<void(TObject* Sender, std::string& OldFileName, bool& IsChanged)>;
using TGetNextDiskEvent = std::function<void(TObject* Sender, int DiskSeqNo, int DiskTotal,
                                             const std::string& Drive, bool& AbortAction)>;
using TStatusDiskEvent =
    std::function<void(TObject* Sender, int PreviousDisk, const std::string& PreviousFile,
                       TZipDiskStatus Status, TZipDiskAction& Action)>;
