// One extract or test run: walks the selected entries in archive order, asks the caller its questions
// (new name, overwrite, password) and reports progress and results through callbacks made on the
// calling thread only, while worker threads decode entries ahead of it.
#pragma once

#include "LibNote.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace unz {

// Action codes of the callback record used by the decompressor.
enum Action : int {
    kActionItemStart = 1,
    kActionBytes = 2,
    kActionEndOfBatch = 3,
    kActionMessage = 4,
    kActionItemCount = 5,
    kActionTotalBytes = 6,
    kActionPassword = 8,
    kActionCrcError = 9,
    kActionOverwrite = 10,
    kActionSkipped = 11,
    kActionExtractName = 17,
};

// Answers to action 10 (low byte of A2).
enum OverwriteAnswer : int {
    kOverwriteKeep = 0,
    kOverwriteReplace = 1,
    kOverwriteKeepBoth = 2, // the entry is extracted under a free name beside the existing file
};

// Reasons passed with a skipped entry (the ordinal, sent plus one).
enum class SkipReason : int {
    OnFreshen,
    NoOverwrite,
    FileExists,
    BadPassword,
    NoEncryption,
    CompressionUnknown,
    UnknownHost,
    FormatWrong,
    GeneralError,
    UnsafePath,
};

// Error codes reported with skipped entries and messages, in the manner of Info-ZIP's exit codes.
enum ErrorCode : int {
    kErrNone = 0,
    kErrWarning = 1,
    kErrGeneric = 2,
    kErrFormat = 3,
    kErrDiskFull = 50,
    kErrUnsupported = 81,
    kErrBadPassword = 82,
};

// Results of a run below zero.
enum RunResult : long {
    kResultAborted = -1,
    kResultBusy = -3,
    kResultCancelled = -4,
    kResultNoMemory = -5,
    kResultInvalid = -6,
    kResultHandlerFailed = -8,
};

struct CallbackRequest {
    int action = 0;
    int32_t a1 = 0;
    int32_t a2 = 0;
    std::string text;                      // item name or message
    uint32_t bytesWritten = 0;             // actions 1 to 3
    uint32_t a2High = 0;                   // the high half of a size in a2 (actions 1, 2, 15, 16)
    const ziplib::LibNote* note = nullptr; // action 4: the message's wording and arguments
};

struct CallbackAnswer {
    int result = 0;          // 0 go on; anything else stops the run
    uint32_t actionWord = 0; // the action word as the caller left it
    int32_t a1 = 0;
    int32_t a2 = 0;
    std::string text; // the text area as the caller left it
};

class CallbackPort {
public:
    virtual ~CallbackPort() = default;
    virtual CallbackAnswer Call(const CallbackRequest& request) = 0;
};

struct RunOptions {
    std::string archive;
    std::string destination; // empty: the current folder
    std::string password;
    bool test = false;
    bool update = false;
    bool freshen = false;
    bool folderNames = false;
    bool overwrite = false;
    bool verbose = false;
    int passwordRequests = 0; // how many times per entry another password may be asked for
    uint32_t oemCodePage = 0; // of names whose host writes OEM names; 0: the default
    std::vector<std::string> patterns;
};

// Runs the operation; returns the number of entries extracted or tested, or a RunResult.
long RunExtract(const RunOptions& options, CallbackPort& port, const std::atomic<bool>& abortRequested);

} // namespace unz
