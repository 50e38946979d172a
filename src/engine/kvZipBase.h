// TkvZipBase: the part of the engine's worker that talks to the caller. It holds the error state,
// turns progress reports into events (Report), reports messages and caught exceptions
// (ShowZipMessage, ShowExceptionError), asks questions through one dialog routine (ZipMessageDlg,
// replaceable by OnZipDialog), prompts for passwords and keeps the wait cursor.
//
// The user interface is reached only through ZipUiProvider() (kvZipUi.h): without a provider a
// dialog counts as not shown (result 0), the cursor is left alone and no window messages are pumped.
// The event slots are copied from the engine component at the start of each operation; Sender is
// what the events receive as their first argument.
#pragma once

#include "kvZipProg.h"
#include "kvZipTypes.h"

#include <cstdint>
#include <string>

class EZipMaster;

// Kinds of a progress report (the library callback's action codes for the same things).
enum TZipReportKind {
    zrTick = 0,
    zrItemStart = 1,
    zrItemBytes = 2,
    zrBatchEnd = 3,
    zrMessage = 4,
    zrTotalCount = 5,
    zrTotalSize = 6,
    zrExtraStart = 15,
    zrExtraBytes = 16,
    zrNone = 18 // no event: only the after-report step runs
};

// Runs `work`, then `cleanup`, also when `work` throws: an event handler may throw while a failure is
// being reported, and the state an operation set up must still be undone. The exception goes on after
// the cleanup.
template <typename Work, typename Cleanup> void TryFinally(Work&& work, Cleanup&& cleanup) {
    try {
        work();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

class TkvZipBase : public TObject {
public:
    TkvZipBase();
    ~TkvZipBase() override;
    TkvZipBase(const TkvZipBase&) = delete;
    TkvZipBase& operator=(const TkvZipBase&) = delete;

    // The eight caller-facing event slots.
    TCheckTerminateEvent OnCheckTerminate;
    TItemProgressEvent OnItemProgress;
    TMessageEvent OnMessage;
    TProgressEvent OnProgress;
    TProgressDetailsEvent OnProgressDetails;
    TTickEvent OnTick;
    TTotalProgressEvent OnTotalProgress;
    TZipDialogEvent OnZipDialog;

    // Passed as Sender to every event: the component, once an operation has started; this object
    // before that.
    TObject* Sender() const { return FSender; }
    void SetSender(TObject* sender) { FSender = sender; }

    // ---- Reporting

    // The report dispatcher: turns a report of `kind` (TZipReportKind) into events and updates the
    // progress details; `size` is 64-bit, events get its low 32 bits. Does nothing while NoEvents.
    void Report(int kind, int code, int64_t size, const std::string& text);
    // Reports the text of `id` (or a text naming the missing id) with `extra` appended: ErrCode = id,
    // ErrMessage = the text, the information dialog unless Unattended, then OnMessage.
    void ShowZipMessage(int id, const std::string& extra);
    // Reports a caught engine exception: ErrCode = its id, ErrMessage = its text, the error dialog
    // when it asks for one and not Unattended, then OnMessage.
    void ShowExceptionError(const EZipMaster& ex);
    // Reports an exception that an event handler threw past an operation (message 10106 with its
    // `description`); a handler that throws again on this report is not called once more.
    void ReportHandlerFailure(const std::string& description);

    // ---- Dialogs

    // Asks the user. `context` = kind << 16 | number (kvZipMsg.h). An empty title becomes the
    // application's title ("Tobolar" without a user interface). OnZipDialog may answer instead of the
    // dialog (results 1..10). For the password kind `msg` becomes the typed text after OK, else empty.
    // Returns the modal result (TModalResult), 0 when no dialog could be shown.
    int ZipMessageDlg(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context);
    // No title, the OK button alone.
    int ZipMessageDlg(const std::string& msg, int context);

    // Password prompts for the libraries. `response` gets the dialog's answer as a button (mbOK,
    // mbCancel, mbNoToAll for "cancel all", else mbAbort); when Unattended it is left as it was and the
    // missing password is reported. Return the password, empty when there is none.
    std::string GetAddPassword(TMsgDlgBtn& response);
    std::string GetExtractPassword(TMsgDlgBtn& response);

    // ---- Wait cursor: nested on/off pairs; the hourglass shows while the depth is above 0. Nothing
    // changes while NotMainThread.
    void StartWaitCursor();
    void StopWaitCursor();
    int CursorDepth() const { return FCursorDepth; }

    // ---- Error and run state

    int ErrCode() const { return FErrCode; }
    void SetErrCode(int code) { FErrCode = code; }
    const std::string& ErrMessage() const { return FErrMessage; }
    void SetErrMessage(const std::string& text) { FErrMessage = text; }
    int FullErrCode() const { return FFullErrCode; }
    void SetFullErrCode(int code) { FFullErrCode = code; }
    bool Cancel() const { return FCancel; }
    virtual void SetCancel(bool value);
    bool Unattended() const { return FUnattended; }
    void SetUnattended(bool value) { FUnattended = value; }
    bool Verbose() const { return FVerbose; }
    void SetVerbose(bool value) { FVerbose = value; }
    bool Trace() const { return FTrace; }
    void SetTrace(bool value) { FTrace = value; }
    // Description of the first exception raised by an event handler during a library call.
    const std::string& EventError() const { return FEventError; }
    void SetEventError(const std::string& text) { FEventError = text; }
    // Set while the worker is destroyed: no event and no callback handling.
    bool NoEvents() const { return FNoEvents; }
    void SetNoEvents(bool value) { FNoEvents = value; }
    // Folder of the libraries, without a trailing separator.
    const std::string& DllDirectory() const { return FDllDirectory; }
    void SetDllDirectory(const std::string& dir) { FDllDirectory = dir; }
    const std::string& TempDir() const { return FTempDir; }
    void SetTempDir(const std::string& dir) { FTempDir = dir; }
    bool NotMainThread() const { return FNotMainThread; }
    void SetNotMainThread(bool value) { FNotMainThread = value; }

    bool Active() const { return FActive; }
    virtual void SetActive(bool value) { FActive = value; }
    bool Busy() const { return FBusy; }
    bool Reentered() const { return FReentered; }
    void SetReentered(bool value) { FReentered = value; }

    TProgDetails& Details() { return FDetails; }
    const TProgDetails& Details() const { return FDetails; }

    // Reports of a kind without events of its own end here; they do nothing.
    virtual void OtherReport(int kind, int code, int64_t size, const std::string& text);
    // Marks an operation as running: Reentered false, Busy true, NotMainThread for the calling thread.
    virtual void Start();
    // Marks the operation as ended.
    virtual void Done();
    // Returns the object to its state after construction; the worker overrides it.
    virtual void Reset() {}

protected:
    // OnCheckTerminate, else the message pump on the main thread.
    void AfterReport();

private:
    void ReportMessage(int code, const std::string& text);

    int FCursorDepth = 0;
    int FSavedCursor = 0;
    TObject* FSender;
    bool FActive = false;
    bool FBusy = false;
    bool FReentered = false;
    std::string FErrMessage;
    bool FCancel = false;
    int FErrCode = -1;
    int FFullErrCode = 0;
    bool FUnattended = false;
    bool FVerbose = false;
    bool FTrace = false;
    TProgDetails FDetails;
    std::string FEventError;
    bool FNoEvents = false;
    std::string FDllDirectory;
    std::string FTempDir;
    bool FNotMainThread = false;
};
