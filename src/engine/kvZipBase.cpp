/*
 * Connects the engine's worker to the caller. Report turns each progress report kind into the
 * matching events and keeps FDetails as running counters. Afterwards, AfterReport lets
 * OnCheckTerminate raise the cancel flag, or else pumps window messages. Messages and exceptions
 * set ErrCode and ErrMessage before any dialog or OnMessage fires, so handlers already see the new
 * error. Every question goes through ZipMessageDlg, where OnZipDialog may answer before the UI
 * provider is asked; the password prompts build on it. Start records the calling thread, which
 * decides whether AfterReport and the wait cursor touch the UI at all.
 */
#include "kvZipBase.h"

#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipUi.h"
#include "kvZipXcpt.h"

#include <unistd.h>

namespace {

constexpr const char* kDefaultTitle = "Tobolar";

// On Linux the main thread's id equals the process id, so any other thread gives a different
// gettid value.
bool OnMainThread() {
    return gettid() == getpid();
}

// Truncates to the low 32 bits: a size of 4294967297 (2^32 + 1) becomes 1.
uint32_t Low32(int64_t size) {
    return static_cast<uint32_t>(size);
}

// mrAll, the extra button of the extract prompt, becomes mbNoToAll; any other result, including 0
// when no dialog was shown, becomes mbAbort.
TMsgDlgBtn ResultToButton(int result) {
    switch (result) {
    case mrOk:
        return TMsgDlgBtn::mbOK;
    case mrCancel:
        return TMsgDlgBtn::mbCancel;
    case mrAll:
        return TMsgDlgBtn::mbNoToAll;
    default:
        return TMsgDlgBtn::mbAbort;
    }
}

} // namespace

TkvZipBase::TkvZipBase() : FSender(this) {}

TkvZipBase::~TkvZipBase() = default;

void TkvZipBase::SetCancel(bool value) {
    FCancel = value;
}

void TkvZipBase::OtherReport(int, int, int64_t, const std::string&) {}

void TkvZipBase::Start() {
    // The thread check is repeated for every operation, so it follows whichever thread calls
    // Start.
    FReentered = false;
    FBusy = true;
    FNotMainThread = !OnMainThread();
}

void TkvZipBase::Done() {
    FBusy = false;
}

void TkvZipBase::Report(int kind, int code, int64_t size, const std::string& text) {
    // Under NoEvents even AfterReport is skipped, so neither the cancel check nor the message pump
    // runs.
    if (FNoEvents)
        return;
    TProgDetails& d = FDetails;
    switch (kind) {
    case zrTick:
        if (OnTick)
            OnTick(FSender);
        break;
    case zrItemStart:
        // OnProgress gets the raw arguments before FDetails changes; the events after the update
        // read the new item from FDetails.
        if (OnProgress)
            OnProgress(FSender, ptItemStart, text, size);
        // The sequence number counts items across the batch; only Clear in a total-count report
        // resets it.
        d.SetItemSeqNo(d.ItemSeqNo() + 1);
        d.SetItemName(text);
        d.SetItemSize(size);
        d.SetItemDone(0);
        d.SetKind(ptItemStart);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnItemProgress)
            OnItemProgress(FSender, d.ItemName(), size, 0);
        break;
    case zrItemBytes:
        if (OnProgress)
            OnProgress(FSender, ptItemBytes, std::string(), size);
        // size is an increment, not a running total: reports of 100 and then 50 raise ItemDone and
        // TotalDone by 150.
        d.SetTotalDone(d.TotalDone() + size);
        d.SetItemDone(d.ItemDone() + size);
        d.SetKind(ptItemBytes);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnItemProgress)
            OnItemProgress(FSender, d.ItemName(), d.ItemDone(), d.ItemPercent());
        if (OnTotalProgress)
            OnTotalProgress(FSender, d.TotalSize(), static_cast<int>(d.TotalPercent()));
        break;
    case zrBatchEnd:
        if (OnProgress)
            OnProgress(FSender, ptBatchEnd, std::string(), 0);
        // The item is cleared, but TotalSize and TotalDone are kept, so OnProgressDetails still
        // sees the batch totals.
        d.SetItemName(std::string());
        d.SetItemSize(0);
        d.SetKind(ptBatchEnd);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        // 101 marks the end of the batch.
        if (OnItemProgress)
            OnItemProgress(FSender, std::string(), 0, 101);
        if (OnTotalProgress)
            OnTotalProgress(FSender, 0, 101);
        break;
    case zrMessage:
        ReportMessage(code, text);
        break;
    case zrTotalCount:
        // A count report begins a new batch. Clear wipes every counter, and here FDetails is
        // updated before OnProgress fires, unlike the item reports.
        d.Clear();
        d.SetTotalCount(Low32(size));
        d.SetKind(ptTotalCount);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnProgress)
            OnProgress(FSender, ptTotalCount, std::string(), size);
        break;
    case zrTotalSize:
        // Done counts go back to 0, while TotalCount and ItemSeqNo from the count report stay.
        d.SetTotalSize(size);
        d.SetTotalDone(0);
        d.SetBytesWritten(0);
        d.SetItemName(std::string());
        d.SetItemSize(0);
        d.SetItemDone(0);
        d.SetKind(ptTotalSize);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnProgress)
            OnProgress(FSender, ptTotalSize, std::string(), size);
        break;
    case zrExtraStart:
        if (OnProgress)
            OnProgress(FSender, ptExtraStart, text, size);
        // The name is looked up as message ST_Base + code, with text passed as the default;
        // OnProgress above got the raw text.
        d.SetItemName(GetMsgDef(ST_Base + code, text));
        d.SetItemSize(size);
        d.SetItemDone(0);
        d.SetKind(ptExtraStart);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnItemProgress)
            OnItemProgress(FSender, d.ItemName(), size, 0);
        break;
    case zrExtraBytes:
        if (OnProgress)
            OnProgress(FSender, ptExtraBytes, d.ItemName(), size);
        // Extra bytes count toward the current item only; TotalDone is not touched.
        d.SetItemDone(d.ItemDone() + size);
        d.SetKind(ptExtraBytes);
        if (OnProgressDetails)
            OnProgressDetails(FSender, d);
        if (OnItemProgress)
            OnItemProgress(FSender, d.ItemName(), d.ItemSize(), d.ItemPercent());
        break;
    case zrNone:
        break;
    default:
        // Kinds without a case go to the virtual OtherReport. zrNone does nothing but still
        // reaches AfterReport, as every kind does.
        OtherReport(kind, code, size, text);
        break;
    }
    AfterReport();
}

void TkvZipBase::ReportMessage(int code, const std::string& text) {
    std::string message = text;
    // Code 0 is informational and leaves the error state alone.
    if (code != 0) {
        FErrMessage = text;
        // Only the low byte is kept, and the int8_t cast makes 128..255 negative: 0x0109 gives 9,
        // 0xC8 gives -56. FullErrCode keeps the whole code.
        FErrCode = static_cast<int8_t>(code & 0xFF);
        if (FErrCode == 9 && !FEventError.empty()) {
            // A library call aborted by an exception in an event handler: say which one. The text of
            // 10113 may place the description itself; when it does not, it is appended.
            std::string fmt = GetMsg(GE_EventEx);
            FErrMessage =
                fmt.find('%') != std::string::npos ? FormatMsgArgs(fmt, FEventError) : fmt + FEventError;
            message = FErrMessage;
        }
        FFullErrCode = code;
    }
    if (OnMessage)
        OnMessage(FSender, code, message);
}

void TkvZipBase::AfterReport() {
    // When OnCheckTerminate is set, it replaces the message pump. The handler gets the current
    // flag and can only raise it, so answering false never clears an earlier cancel.
    if (OnCheckTerminate) {
        bool abort = FCancel;
        OnCheckTerminate(FSender, abort);
        if (abort)
            SetCancel(true);
        return;
    }
    // A worker thread never pumps the UI's messages.
    if (FNotMainThread)
        return;
    if (TZipUiProvider* ui = ZipUiProvider())
        ui->ProcessMessages();
}

void TkvZipBase::ShowZipMessage(int id, const std::string& extra) {
    std::string text = GetMsg(id);
    if (text.empty())
        text = FormatMsgArgs(
            "ZipMsgXX.res is probably not linked to the executable\nMissing String ID is: %d ", id);
    text += extra;
    FErrMessage = text;
    // ErrCode takes the whole id here, unlike the low byte kept by ReportMessage.
    FErrCode = id;
    if (!FUnattended)
        ZipMessageDlg(text, DHC_ZipMessage);
    // NoEvents silences only the event; the dialog above can still appear.
    if (OnMessage && !FNoEvents)
        OnMessage(FSender, FErrCode, text);
}

void TkvZipBase::ReportHandlerFailure(const std::string& description) {
    try {
        ShowZipMessage(GE_Except, description);
    } catch (...) {
        // The handler failed again on this very report; the error state is set, and calling it a
        // third time would only fail once more.
    }
}

void TkvZipBase::ShowExceptionError(const EZipMaster& ex) {
    FErrCode = ex.MessageId();
    FErrMessage = ex.Message();
    // Unattended suppresses only the dialog; OnMessage still fires.
    if (ex.ShowInDialog() && !FUnattended)
        ZipMessageDlg(FErrMessage, DHC_ExMessage);
    if (OnMessage && !FNoEvents)
        OnMessage(FSender, FErrCode, FErrMessage);
}

int TkvZipBase::ZipMessageDlg(const std::string& title, std::string& msg, TMsgDlgButtons btns, int context) {
    TZipUiProvider* ui = ZipUiProvider();
    std::string caption = title;
    if (caption.empty())
        caption = ui ? ui->ApplicationTitle() : kDefaultTitle;
    // Verbose appends the dialog's number: caption "Zip" with number 3 gives "Zip   (3)".
    if (FVerbose)
        caption = FormatMsgArgs("%s   (%d)", caption, ZipDialogNumber(context));
    if (OnZipDialog) {
        std::string answer = msg;
        // result starts as the context, so the handler can tell which dialog is meant. Any value
        // left outside mrOk..mrYesToAll counts as no answer, and the built-in dialog runs.
        int result = context;
        OnZipDialog(FSender, caption, answer, result, btns);
        if (result >= mrOk && result <= mrYesToAll) {
            msg = answer;
            return result;
        }
    }
    std::string text = msg;
    // Without a provider the result is mrNone (0), and msg stays as it was for every kind but the
    // password kind.
    int result = ui ? ui->ShowZipDialog(caption, text, btns, context) : mrNone;
    // msg went in as the prompt text. Clearing it unless OK keeps a cancelled prompt from
    // returning that text as the password.
    if (ZipDialogKind(context) == zmtPassword)
        msg = result == mrOk ? text : std::string();
    return result;
}

int TkvZipBase::ZipMessageDlg(const std::string& msg, int context) {
    std::string text = msg;
    return ZipMessageDlg(std::string(), text, TMsgDlgButtons{TMsgDlgBtn::mbOK}, context);
}

std::string TkvZipBase::GetAddPassword(TMsgDlgBtn& response) {
    if (FUnattended) {
        ShowZipMessage(PW_UnattAddPWMiss, std::string());
        return std::string();
    }
    const TMsgDlgButtons buttons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
    const std::string title = GetMsg(PW_Caption);
    std::string first = GetMsg(PW_MessageEnter);
    // first goes in as the prompt and comes back as the typed password.
    int result = ZipMessageDlg(title, first, buttons, DHC_AddPwrd1);
    response = ResultToButton(result);
    // A refused or empty first entry ends the prompt without asking for confirmation.
    if (result != mrOk || first.empty())
        return std::string();
    std::string second = GetMsg(PW_MessageConfirm);
    result = ZipMessageDlg(title, second, buttons, DHC_AddPwrd2);
    response = ResultToButton(result);
    // Entries "abc" and "abd" report GE_WrongPassword and give no password. When the confirmation
    // is not OK, the comparison is skipped and second is returned as ZipMessageDlg left it.
    if (result == mrOk && !second.empty() && second != first) {
        ShowZipMessage(GE_WrongPassword, std::string());
        return std::string();
    }
    return second;
}

std::string TkvZipBase::GetExtractPassword(TMsgDlgBtn& response) {
    if (FUnattended) {
        ShowZipMessage(PW_UnattExtPWMiss, std::string());
        return std::string();
    }
    std::string password = GetMsg(PW_MessageEnter);
    int result = ZipMessageDlg(GetMsg(PW_Caption), password,
                               TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbAll},
                               DHC_ExtrPwrd);
    response = ResultToButton(result);
    return password;
}

void TkvZipBase::StartWaitCursor() {
    if (FNotMainThread)
        return;
    // Only the outermost Start saves the current cursor, so nested pairs restore the cursor that
    // was there before the first one.
    if (FCursorDepth == 0) {
        if (TZipUiProvider* ui = ZipUiProvider()) {
            FSavedCursor = ui->ScreenCursor();
            ui->SetScreenCursor(crHourGlass);
        }
    }
    // The depth rises even without a UI provider, so Start and Stop calls stay balanced.
    ++FCursorDepth;
}

void TkvZipBase::StopWaitCursor() {
    // An extra Stop at depth 0 is ignored, so the depth never goes negative.
    if (FNotMainThread || FCursorDepth <= 0)
        return;
    if (--FCursorDepth == 0) {
        if (TZipUiProvider* ui = ZipUiProvider())
            ui->SetScreenCursor(FSavedCursor);
    }
}
