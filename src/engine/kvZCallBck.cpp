#include "kvZCallBck.h"

#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "kvZipXcpt.h"

#include "CodePage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace {

// An argument of a worded message is a path at most.
constexpr size_t kMaxNoteArgument = 4096;

// Reads a NUL-terminated text of at most `max` bytes.
std::string ReadText(const char* text, size_t max) {
    if (text == nullptr)
        return std::string();
    return std::string(text, strnlen(text, max));
}

// Writes `text` into the record's text area: at most `max` bytes and a NUL.
void PutText(KvzCallbackRec& record, const std::string& text, size_t max) {
    const size_t length = std::min(text.size(), max);
    std::memcpy(record.Area.Text, text.data(), length);
    record.Area.Text[length] = '\0';
}

std::string RawItemName(const KvzCallbackRec& record) {
    static const uint8_t kZeroLead[4] = {0, 0, 0, 0};
    if (std::memcmp(record.Area.NameRef.Lead, kZeroLead, sizeof kZeroLead) == 0)
        return ReadText(record.Area.NameRef.Address.Text, KVZ_TEXT_MAX);
    return ReadText(record.Area.Text, KVZ_TEXT_MAX);
}

// The wording a library named for its message, or null.
const KvzNoteArgs* WordedMessage(const KvzCallbackRec& record) {
    if (KvzActionCode(record.ActionWord) != KVZ_ACT_MESSAGE ||
        (record.ActionWord & KVZ_ACTION_NOTE_ARGS) == 0)
        return nullptr;
    return static_cast<const KvzNoteArgs*>(record.Area.Tail.Aux.Ptr);
}

std::vector<std::string> NoteArguments(const KvzNoteArgs& note) {
    std::vector<std::string> args;
    for (uint32_t i = 0; i < std::min<uint32_t>(note.ArgCount, KVZ_NOTE_ARGS_MAX); ++i)
        args.push_back(ReadText(note.Args[i], kMaxNoteArgument));
    return args;
}

bool EndsWithSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Everything an action handler needs.
struct CallbackContext {
    TkvZipWorker& worker;
    KvzCallbackRec& record;
    std::string name;
};

// Action 7: the name of a file to add, offered to OnSetNewName and then to OnSetAddName.
void HandleNewName(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    // The outside name sits at offset 532, which a long answer overwrites: take it first.
    const std::string extName = r.Arg2 == 0 ? ReadText(r.Area.Tail.Aux.Text, KVZ_TEXT_MAX) : std::string();
    bool renamed = false;
    if (w.OnSetNewName) {
        std::string name = c.name;
        bool changed = false;
        w.OnSetNewName(w.Sender(), name, changed);
        renamed = changed;
        if (changed)
            PutText(r, name, KVZ_TEXT_MAX);
        r.Arg1 = changed ? 1 : 0;
    }
    if (r.Arg2 == 0 && w.OnSetAddName) {
        std::string name = CallbackItemName(r);
        bool changed = false;
        w.OnSetAddName(w.Sender(), name, extName, changed);
        if (changed)
            PutText(r, name, KVZ_TEXT_MAX);
        // A name changed by OnSetNewName stays changed when OnSetAddName keeps it.
        r.Arg1 = changed || renamed ? 1 : 0;
    }
}

// Action 8: a password request.
void HandlePassword(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    unsigned repeatCount = static_cast<unsigned>(r.Arg2);
    TMsgDlgBtn action = TMsgDlgBtn::mbOK;
    std::string password;
    if (w.OnPasswordError) {
        w.OnPasswordError(w.Sender(), r.IsZip != 0, password, c.name, repeatCount, action);
        if (action != TMsgDlgBtn::mbOK)
            password.clear();
    } else if (r.Arg1 & 1) {
        password = w.GetAddPassword(action);
    } else {
        password = w.GetExtractPassword(action);
    }
    // A password is never cut (it would not open the archive for anyone): a longer one is refused.
    if (platform::Utf8Length(password) > KVZ_PASSWORD_MAX) {
        w.ShowZipMessage(PW_TooLong, "");
        password.clear();
    }
    if (!password.empty()) {
        PutText(r, password, KVZ_PASSWORD_BYTES_MAX);
        r.Arg1 = 1;
    } else {
        r.Arg1 = 0;
        repeatCount = 0;
    }
    r.Arg2 = static_cast<int32_t>(std::min(repeatCount, 15u));
    if (action == TMsgDlgBtn::mbNoToAll)
        r.ActionWord = 0;
    if (action == TMsgDlgBtn::mbAbort)
        w.SetCancel(true);
}

// Action 9: a CRC mismatch; without a handler the library decides (2).
void HandleCrcError(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    if (!w.OnCRC32Error) {
        r.Arg1 = 2;
        return;
    }
    bool doExtract = true;
    w.OnCRC32Error(w.Sender(), c.name, static_cast<uint32_t>(r.Arg1), static_cast<uint32_t>(r.Arg2),
                   doExtract);
    r.Arg1 = doExtract ? 1 : 0;
}

int32_t OverwriteAnswer(TOverwriteChoice choice) {
    switch (choice) {
    case TOverwriteChoice::ocReplace:
        return KVZ_OVERWRITE_REPLACE;
    case TOverwriteChoice::ocKeepBoth:
        return KVZ_OVERWRITE_KEEP_BOTH;
    case TOverwriteChoice::ocKeep:
        break;
    }
    return KVZ_OVERWRITE_KEEP;
}

// Action 10: the destination file exists.
void HandleOverwrite(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    const uint32_t a1 = static_cast<uint32_t>(r.Arg1);
    const bool isOlder = (a1 & 0x10000) != 0;
    const int dirIndex = static_cast<int>(a1 & 0xFFFF);
    const bool proposed = (r.Arg2 & 0xFF) != 0;
    if (w.OnExtractOverwriteChoice) {
        TOverwriteChoice choice = proposed ? TOverwriteChoice::ocReplace : TOverwriteChoice::ocKeep;
        w.OnExtractOverwriteChoice(w.Sender(), c.name, isOlder, dirIndex, choice);
        r.Arg2 = OverwriteAnswer(choice);
        return;
    }
    if (!w.OnExtractOverwrite)
        return;
    bool doOverwrite = proposed;
    w.OnExtractOverwrite(w.Sender(), c.name, isOlder, doOverwrite, dirIndex);
    r.Arg2 = doOverwrite ? KVZ_OVERWRITE_REPLACE : KVZ_OVERWRITE_KEEP;
}

// Action 11: an entry was skipped.
void HandleSkipped(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    if (r.Arg1 != 0) {
        w.SetErrCode(r.Arg1 & 0xFF);
        w.SetFullErrCode(r.Arg1);
    }
    const int skipType = (r.Arg2 & 0xFF) - 1;
    if (w.OnExtractSkipped)
        w.OnExtractSkipped(w.Sender(), c.name, static_cast<UnZipSkipTypes>(skipType), r.Arg1);
    else if (w.OnMessage)
        w.OnMessage(
            w.Sender(), GE_Unknown,
            GetMsgFmt(GE_Skipped, c.name, SkipReasonText(static_cast<UnZipSkipTypes>(skipType), r.Arg1)));
}

// Action 12: the file comment.
void HandleFileComment(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    if (!w.OnFileComment)
        return;
    std::string comment = ReadText(r.Area.Tail.Comment, KVZ_COMMENT_IN_MAX);
    bool changed = false;
    w.OnFileComment(w.Sender(), c.name, comment, changed);
    if (changed)
        PutText(r, comment, KVZ_COMMENT_OUT_MAX);
    r.Arg1 = changed ? 1 : 0;
    r.Arg2 = static_cast<int32_t>(std::min<size_t>(comment.size(), KVZ_COMMENT_OUT_MAX));
}

// Action 13: memory for the library.
void HandleMemory(CallbackContext& c) {
    KvzCallbackRec& r = c.record;
    std::vector<uint8_t>& buffer = c.worker.ZipStream();
    try {
        buffer.resize(static_cast<uint32_t>(r.Arg2));
    } catch (const std::bad_alloc&) {
        r.Arg1 = 1;
        r.Arg2 = 0;
    } catch (const std::length_error&) {
        r.Arg1 = 1;
        r.Arg2 = 0;
    }
    if (r.Arg1 != 1)
        r.Arg2 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
}

// Action 14: the extra data of an entry.
void HandleFileExtra(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    std::string& data = w.ExtraData();
    const auto* bytes = static_cast<const char*>(r.Area.Tail.Aux.Ptr);
    if (r.Arg2 > 0 && bytes != nullptr)
        data.assign(bytes, static_cast<size_t>(r.Arg2));
    else
        data.clear();
    if (!w.OnFileExtra)
        return;
    bool changed = false;
    w.OnFileExtra(w.Sender(), c.name, data, changed);
    if (!changed)
        return;
    if (data.size() > KVZ_EXTRA_INLINE_MAX)
        r.Area.Tail.Aux.Ptr = data.data(); // lives in the worker until the operation ends
    else if (!data.empty())
        std::memcpy(r.Area.Text, data.data(), data.size());
    r.Arg2 = static_cast<int32_t>(data.size());
    r.Arg1 = -1;
}

// Action 17: the name of an entry to extract. A new name is taken only when it is a real change
// that keeps a folder a folder and a file a file.
void HandleExtractName(CallbackContext& c) {
    TkvZipWorker& w = c.worker;
    KvzCallbackRec& r = c.record;
    if (!w.OnSetExtName)
        return;
    std::string name = c.name;
    bool changed = false;
    w.OnSetExtName(w.Sender(), name, changed);
    if (changed && name != c.name && EndsWithSeparator(name) == EndsWithSeparator(c.name)) {
        PutText(r, name, KVZ_TEXT_MAX);
        r.Arg1 = 1;
    } else {
        r.Arg1 = 0;
    }
}

// Action 18: the compressor is about to remove the sources of a move. They stay unless everything the
// add still has to write from the archive, the volumes of a set, is written.
void HandleRemoveSources(CallbackContext& c) {
    c.record.Arg1 = c.worker.WritePendingSpan() == 0 ? 1 : 0;
}

void ReportProgress(CallbackContext& c, uint32_t action) {
    KvzCallbackRec& r = c.record;
    TkvZipWorker& w = c.worker;
    if (action >= KVZ_ACT_ITEM_START && action <= KVZ_ACT_END_BATCH)
        w.Details().AddBytesWritten(r.Area.Tail.Aux.Value32);
    const uint32_t low = static_cast<uint32_t>(r.Arg2);
    if (action == KVZ_ACT_TOTAL_SIZE) {
        const uint64_t size = (static_cast<uint64_t>(static_cast<uint32_t>(r.Arg1)) << 32) | low;
        w.Report(zrTotalSize, 0, static_cast<int64_t>(size), c.name);
        return;
    }
    // A library that does not fill the high half leaves it zero (a reserved field).
    const bool sized = action == KVZ_ACT_ITEM_START || action == KVZ_ACT_ITEM_PROGRESS ||
                       action == KVZ_ACT_STEP_START || action == KVZ_ACT_STEP_PROGRESS;
    const uint64_t value = sized ? (static_cast<uint64_t>(r.Arg2High) << 32) | low : low;
    w.Report(static_cast<int>(action), r.Arg1, static_cast<int64_t>(value),
             action == KVZ_ACT_TICK ? std::string() : c.name);
}

void HandleAction(CallbackContext& c, uint32_t action) {
    switch (action) {
    case KVZ_ACT_TICK:
    case KVZ_ACT_ITEM_START:
    case KVZ_ACT_ITEM_PROGRESS:
    case KVZ_ACT_END_BATCH:
    case KVZ_ACT_MESSAGE:
    case KVZ_ACT_ITEM_COUNT:
    case KVZ_ACT_TOTAL_SIZE:
    case KVZ_ACT_STEP_START:
    case KVZ_ACT_STEP_PROGRESS:
        ReportProgress(c, action);
        return;
    case KVZ_ACT_NEW_NAME:
        HandleNewName(c);
        break;
    case KVZ_ACT_PASSWORD:
        HandlePassword(c);
        break;
    case KVZ_ACT_CRC_ERROR:
        HandleCrcError(c);
        break;
    case KVZ_ACT_OVERWRITE:
        HandleOverwrite(c);
        break;
    case KVZ_ACT_SKIPPED:
        HandleSkipped(c);
        break;
    case KVZ_ACT_FILE_COMMENT:
        HandleFileComment(c);
        break;
    case KVZ_ACT_MEMORY:
        HandleMemory(c);
        break;
    case KVZ_ACT_FILE_EXTRA:
        HandleFileExtra(c);
        break;
    case KVZ_ACT_EXTRACT_NAME:
        HandleExtractName(c);
        break;
    case KVZ_ACT_REMOVE_SOURCES:
        HandleRemoveSources(c);
        break;
    default:
        break;
    }
    // Only the after-report step: OnCheckTerminate, or the message pump.
    c.worker.Report(zrNone, 0, 0, std::string());
}

void NoteEventError(TkvZipWorker& worker, uint32_t action, const std::string& message) {
    if (worker.EventError().empty())
        worker.SetEventError(" #" + std::to_string(action) + " \"" + message + "\"");
    worker.SetCancel(true);
}

// A library's message worded from the message tables, in the language they speak; nothing where the
// tables have no wording for it.
std::optional<std::string> WordedFromTables(const ziplib::LibNote& note) {
    const std::string wording = GetMsg(static_cast<int>(note.id));
    if (wording.empty())
        return std::nullopt;
    return FormatMsg(wording, std::vector<FmtArg>(note.args.begin(), note.args.end()));
}

} // namespace

std::string CallbackItemName(const KvzCallbackRec& record) {
    std::string name = RawItemName(record);
    if (const auto* wire = WordedMessage(record))
        return WordedFromTables(ziplib::LibNote{wire->MessageId, NoteArguments(*wire)}).value_or(name);
    const uint32_t messageId = KvzMessageId(record.ActionWord);
    if (messageId == 0)
        return name;
    const std::string text = GetMsg(static_cast<int>(messageId));
    if (text.empty())
        return name;
    // From the 1-based offset on, as many characters as the name's length less the offset.
    const size_t offset = KvzNameOffset(record.ActionWord);
    const size_t start = offset > 0 ? offset - 1 : 0;
    const size_t count = name.size() > offset ? name.size() - offset : 0;
    return text + ' ' + (start < name.size() ? name.substr(start, count) : std::string());
}

std::string WordedNote(const ziplib::LibNote& note) {
    if (std::optional<std::string> worded = WordedFromTables(note))
        return *worded;
    return note.Text();
}

int32_t HandleZipCallback(TkvZipWorker& worker, KvzCallbackRec& record) {
    if (worker.NoEvents())
        return KVZ_CB_STOP;
    const uint32_t action = KvzActionCode(record.ActionWord);
    try {
        CallbackContext context{worker, record, CallbackItemName(record)};
        HandleAction(context, action);
    } catch (const EZipMaster& e) {
        NoteEventError(worker, action, e.Message());
    } catch (const std::exception& e) {
        NoteEventError(worker, action, e.what());
    } catch (...) {
        NoteEventError(worker, action, std::string());
    }
    if (!worker.EventError().empty())
        return KVZ_CB_HANDLER_FAILED;
    return worker.Cancel() ? KVZ_CB_STOP : KVZ_CB_CONTINUE;
}

std::string SkipReasonText(UnZipSkipTypes type, int extError) {
    constexpr int kFormatError = 3;
    constexpr int kDiskFull = 50;
    switch (type) {
    case UnZipSkipTypes::stOnFreshen:
        return GetMsg(SK_NotFresher);
    case UnZipSkipTypes::stNoOverwrite:
    case UnZipSkipTypes::stFileExists:
        return GetMsg(SK_Exists);
    case UnZipSkipTypes::stBadPassword:
    case UnZipSkipTypes::stNoEncryptionDLL:
        return GetMsg(SK_WrongPassword);
    case UnZipSkipTypes::stCompressionUnknown:
        return GetMsg(SK_Unsupported);
    case UnZipSkipTypes::stUnknownZipHost:
    case UnZipSkipTypes::stZipFileFormatWrong:
        return GetMsg(SK_Damaged);
    case UnZipSkipTypes::stUnsafePath:
        return GetMsg(SK_UnsafePath);
    case UnZipSkipTypes::stGeneralExtractError:
        break;
    }
    switch (extError & 0xFF) {
    case kFormatError:
        return GetMsg(SK_CrcError);
    case kDiskFull:
        return GetMsg(SK_DiskFull);
    default:
        return GetMsg(SK_ReadWrite);
    }
}

extern "C" int32_t ZipCallbackProc(KvzCallbackRec* record) {
    if (record == nullptr || record->Caller.Ptr == nullptr)
        return KVZ_CB_STOP;
    auto* worker = static_cast<TkvZipWorker*>(record->Caller.Ptr);
    return HandleZipCallback(*worker, *record);
}
