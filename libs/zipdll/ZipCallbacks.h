// The compressor's side of the callback protocol: fills a callback record for each report or
// question, calls the engine, and reads the answer back. Only the thread that called ZipDllExec uses
// a channel. A non-zero result of the callback (or AbortRunning) throws StopRequested, which unwinds
// the operation to the entry point; no further callback is made after it.
#pragma once

#include "LibNote.h"
#include "kvZipLibApi.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace zipdll {

// Codes sent with action 4 (A1) when something goes wrong; 0 is a note.
enum ZipErrorCode : int32_t {
    kNote = 0,
    kErrFormat = 3,    // the existing archive cannot be read
    kErrMemory = 4,    // out of memory
    kErrTooBig = 6,    // a file grew past the room its header was written with
    kErrNothing = 12,  // nothing to do
    kErrWrite = 14,    // writing the archive failed
    kErrCreate = 15,   // the archive could not be created or replaced
    kErrOpen = 18,     // a file to add could not be read
    kErrPassword = 19, // no password for an encrypted file
    kErrDelete = 20,   // a moved source could not be deleted
};

// Step codes of actions 15/16 (the engine names them).
constexpr int32_t kStepCopyingArchive = 2;

struct StopRequested {
    int32_t callbackResult; // KVZ_CB_STOP, KVZ_CB_HANDLER_FAILED or another non-zero value
};

class ZipCallbacks {
public:
    ZipCallbacks(KvzCallbackProc proc, void* caller, const std::atomic<bool>& abortRequested);

    // The archive's running size; each report of actions 1..3 carries what was written since the
    // previous one.
    void SetBytesWritten(const uint64_t* bytesWritten);

    void Tick();
    void ItemStart(const std::string& name, uint64_t size);
    void ItemBytes(uint64_t count);
    void BatchEnd();
    void Message(int32_t code, const std::string& text);
    // A message in one of the library's wordings: its English text, and its id and arguments for the
    // engine to word it in its own language.
    void Message(int32_t code, const ziplib::LibNote& note);
    void ItemCount(uint32_t count);
    void TotalSize(uint64_t bytes);
    void StepStart(int32_t step, uint64_t size);
    void StepBytes(uint64_t count);

    // Action 7: the engine may rename an item; `diskPath` is the file on disk. The new name, or
    // nullopt when unchanged.
    std::optional<std::string> NewName(const std::string& name, const std::string& diskPath);
    // Action 8 for adding. Empty optional when no password was given; `askNoMore` is set when the
    // engine asks not to be asked again in this call.
    std::optional<std::string> AskPassword(const std::string& name, bool& askNoMore);
    // Action 12: the new comment, or nullopt when unchanged.
    std::optional<std::string> FileComment(const std::string& name, const std::string& comment);
    // Action 14: the new extra data, or nullopt when unchanged.
    std::optional<std::string> FileExtra(const std::string& name, const std::string& extra);
    // Action 18: whether the sources of a move may be removed now that the archive is on disk.
    bool SourcesMayGo();

private:
    KvzCallbackRec NewRecord(uint32_t action) const;
    // Puts a name where the engine reads it: in the text area, or through the address at offset 32
    // when it would collide with the field at 532. `name` must outlive the call.
    static void PutName(KvzCallbackRec& rec, const std::string& name, bool usesAux);
    void PutBytesWritten(KvzCallbackRec& rec);
    void Call(KvzCallbackRec& rec);
    void Report(uint32_t action, int32_t a1, uint64_t a2, const std::string* name, bool withBytesWritten);

    KvzCallbackProc proc_;
    void* caller_;
    const std::atomic<bool>& abortRequested_;
    const uint64_t* bytesWritten_ = nullptr;
    uint64_t bytesReported_ = 0;
};

} // namespace zipdll
