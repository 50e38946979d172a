/*
 * Implements ZipCallbacks: every public method builds a zeroed record, fills its arguments and
 * text, and passes it to Call, which throws StopRequested when an abort is requested or when the
 * engine answers anything but continue. Report carries the plain reports, splitting a 64-bit
 * second argument into Arg2 and Arg2High. The questions read the engine's answer back from Arg1
 * and the text area after the call. Reports made with withBytesWritten carry the bytes written
 * since the previous one, tracked through bytesWritten_ and bytesReported_.
 */
#include "ZipCallbacks.h"

#include <algorithm>
#include <cstring>

namespace zipdll {
namespace {

// Keeps the low 32 bits as a signed value: 0x180000000 becomes 0x80000000, which reads as
// -2147483648.
int32_t Low32(uint64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Reads the text area up to its first NUL, at most `limit` bytes.
std::string ReadText(const KvzCallbackRec& rec, size_t limit) {
    const char* text = rec.Area.Text;
    // Capping the limit at the area's size keeps strnlen inside the area when the engine leaves no
    // NUL.
    return std::string(text, strnlen(text, std::min(limit, sizeof(rec.Area.Text))));
}

// The NUL goes at text[length], so the caller's limit must leave one byte free in the area.
void CopyText(KvzCallbackRec& rec, const std::string& text, size_t limit) {
    size_t length = std::min(text.size(), limit);
    memcpy(rec.Area.Text, text.data(), length);
    rec.Area.Text[length] = '\0';
}

} // namespace

ZipCallbacks::ZipCallbacks(KvzCallbackProc proc, void* caller, const std::atomic<bool>& abortRequested)
    : proc_(proc), caller_(caller), abortRequested_(abortRequested) {}

// The baseline is the current count, so the first report carries only bytes written after this
// call. A null pointer turns that reporting off.
void ZipCallbacks::SetBytesWritten(const uint64_t* bytesWritten) {
    bytesWritten_ = bytesWritten;
    bytesReported_ = bytesWritten ? *bytesWritten : 0;
}

KvzCallbackRec ZipCallbacks::NewRecord(uint32_t action) const {
    KvzCallbackRec rec;
    // Every field starts at zero, so whatever is not set reads as zero to the engine, and an
    // unanswered question reads as unchanged.
    memset(&rec, 0, sizeof rec);
    rec.Caller.Ptr = caller_;
    rec.IsZip = 1;
    rec.ActionWord = action;
    return rec;
}

// An empty name, or one too long for the room, goes by address with an empty lead in the text
// area. The room is smaller when the auxiliary field is in use.
void ZipCallbacks::PutName(KvzCallbackRec& rec, const std::string& name, bool usesAux) {
    size_t room = usesAux ? KVZ_TEXT_WITH_AUX_MAX : KVZ_TEXT_MAX;
    if (name.size() <= room && !name.empty()) {
        CopyText(rec, name, room);
        return;
    }
    memset(rec.Area.NameRef.Lead, 0, sizeof rec.Area.NameRef.Lead);
    rec.Area.NameRef.Address.Text = name.c_str();
}

void ZipCallbacks::PutBytesWritten(KvzCallbackRec& rec) {
    if (!bytesWritten_)
        return;
    // The delta is capped at UINT32_MAX. The baseline still advances in full, so a 5 GiB delta is
    // reported as 4294967295 and the rest is not carried over.
    uint64_t delta = *bytesWritten_ - bytesReported_;
    bytesReported_ = *bytesWritten_;
    rec.Area.Tail.Aux.Value32 = static_cast<uint32_t>(std::min<uint64_t>(delta, UINT32_MAX));
}

void ZipCallbacks::Call(KvzCallbackRec& rec) {
    // The abort flag is checked before the engine is called, so no callback follows an abort.
    // Without a procedure, reports are dropped and questions keep their preset values.
    if (abortRequested_.load(std::memory_order_relaxed))
        throw StopRequested{KVZ_CB_STOP};
    if (!proc_)
        return;
    int32_t result = proc_(&rec);
    if (result != KVZ_CB_CONTINUE)
        throw StopRequested{result};
}

void ZipCallbacks::Report(uint32_t action, int32_t a1, uint64_t a2, const std::string* name,
                          bool withBytesWritten) {
    KvzCallbackRec rec = NewRecord(action);
    rec.Arg1 = a1;
    rec.Arg2 = Low32(a2);
    rec.Arg2High = static_cast<uint32_t>(a2 >> 32);
    if (name)
        PutName(rec, *name, withBytesWritten);
    if (withBytesWritten)
        PutBytesWritten(rec);
    Call(rec);
}

void ZipCallbacks::Tick() {
    Report(KVZ_ACT_TICK, 0, 0, nullptr, false);
}

void ZipCallbacks::ItemStart(const std::string& name, uint64_t size) {
    Report(KVZ_ACT_ITEM_START, 0, size, &name, true);
}

void ZipCallbacks::ItemBytes(uint64_t count) {
    Report(KVZ_ACT_ITEM_PROGRESS, 0, count, nullptr, true);
}

void ZipCallbacks::BatchEnd() {
    Report(KVZ_ACT_END_BATCH, 0, 0, nullptr, true);
}

void ZipCallbacks::Message(int32_t code, const std::string& text) {
    Report(KVZ_ACT_MESSAGE, code, 0, &text, false);
}

void ZipCallbacks::Message(int32_t code, const ziplib::LibNote& note) {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_MESSAGE | KVZ_ACTION_NOTE_ARGS);
    rec.Arg1 = code;
    const std::string text = note.Text();
    PutName(rec, text, true);
    KvzNoteArgs wire = note.WireArgs();
    // wire lives on this frame, so its address is valid only until Call returns.
    rec.Area.Tail.Aux.Ptr = &wire;
    Call(rec);
}

void ZipCallbacks::ItemCount(uint32_t count) {
    Report(KVZ_ACT_ITEM_COUNT, 0, count, nullptr, false);
}

void ZipCallbacks::TotalSize(uint64_t bytes) {
    // The high half goes in Arg1 and the low half in Arg2: 0x100000010 gives Arg1 1 and Arg2 16,
    // and Arg2High stays 0.
    Report(KVZ_ACT_TOTAL_SIZE, Low32(bytes >> 32), bytes & 0xFFFFFFFF, nullptr, false);
}

void ZipCallbacks::StepStart(int32_t step, uint64_t size) {
    Report(KVZ_ACT_STEP_START, step, size, nullptr, false);
}

void ZipCallbacks::StepBytes(uint64_t count) {
    Report(KVZ_ACT_STEP_PROGRESS, 0, count, nullptr, false);
}

std::optional<std::string> ZipCallbacks::NewName(const std::string& name, const std::string& diskPath) {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_NEW_NAME);
    PutName(rec, name, true);
    rec.Area.Tail.Aux.Text = diskPath.c_str();
    Call(rec);
    // Only Arg1 == 1 means the text area holds a new name.
    if (rec.Arg1 != 1)
        return std::nullopt;
    return ReadText(rec, KVZ_TEXT_MAX);
}

std::optional<std::string> ZipCallbacks::AskPassword(const std::string& name, bool& askNoMore) {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_PASSWORD);
    rec.Arg1 = 1; // for adding
    // The name goes by address so that a record the engine leaves as it was reads as no password,
    // never as the name.
    rec.Area.NameRef.Address.Text = name.c_str();
    Call(rec);
    // The engine clears ActionWord to ask not to be asked again. An empty password counts as no
    // password.
    askNoMore = rec.ActionWord == 0;
    if (rec.Arg1 != 1)
        return std::nullopt;
    std::string password = ReadText(rec, KVZ_PASSWORD_BYTES_MAX);
    if (password.empty())
        return std::nullopt;
    return password;
}

std::optional<std::string> ZipCallbacks::FileComment(const std::string& name, const std::string& comment) {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_FILE_COMMENT);
    // The comment at offset 284 shares the text area with the name: a name that would reach it goes
    // by address instead.
    constexpr size_t kNameRoomBeforeComment = sizeof rec.Area.Tail.Lead - 1;
    // The name is inline only when it ends before the comment field. The comment is cut to fit its
    // field, and Arg2 carries the length sent.
    if (!name.empty() && name.size() <= kNameRoomBeforeComment)
        CopyText(rec, name, kNameRoomBeforeComment);
    else
        rec.Area.NameRef.Address.Text = name.c_str();
    size_t length = std::min(comment.size(), sizeof rec.Area.Tail.Comment - 1);
    memcpy(rec.Area.Tail.Comment, comment.data(), length);
    rec.Area.Tail.Comment[length] = '\0';
    rec.Arg2 = static_cast<int32_t>(length);
    Call(rec);
    if (rec.Arg1 != 1)
        return std::nullopt;
    return ReadText(rec, KVZ_COMMENT_OUT_MAX);
}

std::optional<std::string> ZipCallbacks::FileExtra(const std::string& name, const std::string& extra) {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_FILE_EXTRA);
    PutName(rec, name, true);
    rec.Arg2 = static_cast<int32_t>(extra.size());
    rec.Area.Tail.Aux.Ptr = const_cast<char*>(extra.data());
    Call(rec);
    // Arg1 == -1 means the extra data was replaced. The length is clamped to 0..65535; short data
    // is read from the text area and longer data from the engine's pointer in the auxiliary field,
    // with a null pointer giving empty data.
    if (rec.Arg1 != -1)
        return std::nullopt;
    int32_t length = std::clamp<int32_t>(rec.Arg2, 0, 0xFFFF);
    if (length == 0)
        return std::string();
    if (length <= KVZ_EXTRA_INLINE_MAX)
        return std::string(rec.Area.Text, static_cast<size_t>(length));
    const char* data = rec.Area.Tail.Aux.Text;
    return data ? std::string(data, static_cast<size_t>(length)) : std::string();
}

bool ZipCallbacks::SourcesMayGo() {
    KvzCallbackRec rec = NewRecord(KVZ_ACT_REMOVE_SOURCES);
    // Preset to 1, so an engine that leaves the record as it is, or no procedure at all, lets the
    // sources go.
    rec.Arg1 = 1;
    Call(rec);
    return rec.Arg1 != 0;
}

} // namespace zipdll
