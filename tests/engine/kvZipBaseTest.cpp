// The engine's reporting object: progress reports turned into events, messages and caught
// exceptions, dialogs through OnZipDialog or the user interface, password prompts and the wait cursor.
#include "kvZipBase.h"
#include "FakeZipUi.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipXcpt.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class ZipBaseTest : public ::testing::Test {
protected:
    // Clears the global string hook before each test, so a hook left by a test that stopped before
    // its own reset cannot change the expected texts here.
    void SetUp() override { SetZipStrHook(nullptr); }

    // Records every event of the base in `log`.
    void WireEvents() {
        // Every handler records its sender first, so a test can check afterwards which object each
        // event was raised for.
        base.OnTick = [this](TObject* s) {
            senders.push_back(s);
            log.push_back("Tick");
        };
        // Logged as "P type name size"; the name is empty for kinds that carry no text, which
        // gives the double space in lines such as "P 3  2".
        base.OnProgress = [this](TObject* s, ProgressType t, const std::string& name, int64_t size) {
            senders.push_back(s);
            log.push_back("P " + std::to_string(t) + " " + name + " " + std::to_string(size));
        };
        // The D line dumps every field of the details object after the report has updated it, so
        // the expected lines show both which fields a kind changes and which it leaves alone.
        base.OnProgressDetails = [this](TObject* s, TProgressDetails& d) {
            senders.push_back(s);
            log.push_back("D k=" + std::to_string(d.Kind()) + " n=" + std::to_string(d.TotalCount()) +
                          " ts=" + std::to_string(d.TotalSize()) + " td=" + std::to_string(d.TotalDone()) +
                          " is=" + std::to_string(d.ItemSize()) + " id=" + std::to_string(d.ItemDone()) +
                          " name=" + d.ItemName() + " seq=" + std::to_string(d.ItemSeqNo()));
        };
        base.OnItemProgress = [this](TObject* s, const std::string& item, int64_t size, int percent) {
            senders.push_back(s);
            log.push_back("I " + item + " " + std::to_string(size) + " " + std::to_string(percent));
        };
        base.OnTotalProgress = [this](TObject* s, int64_t size, int percent) {
            senders.push_back(s);
            log.push_back("T " + std::to_string(size) + " " + std::to_string(percent));
        };
        base.OnMessage = [this](TObject* s, int code, const std::string& text) {
            senders.push_back(s);
            log.push_back("M " + std::to_string(code) + " " + text);
        };
        // The abort flag is left as it came in, so these wired tests never request a stop; each
        // report still logs "C" as its last line.
        base.OnCheckTerminate = [this](TObject* s, bool&) {
            senders.push_back(s);
            log.push_back("C");
        };
    }

    // Default-constructed per test; with no SetSender call, events carry the base itself as
    // sender.
    TkvZipBase base;
    Log log;
    std::vector<TObject*> senders;
};

// One Report call and every log line it must produce, in the exact order the events fire.
struct ReportStep {
    int kind;
    int code;
    int64_t size;
    const char* text;
    Log expected;
};

// The steps share one base, so details carry over from step to step. Count 2 and size 2000 come
// first; a.txt starts at 1000 bytes as item 1. 250 bytes give item 250/1000 = 25 and total
// 250/2000 = 12 (truncated). 750 more give 100 and 50. Extra steps do not add to the total done,
// so it stays 1000 and no T line appears. The batch end clears the item size and name and reports
// 101 for both percents. The extra step's item name comes from the string table with a leading
// '*', while the P event keeps the given text.
TEST_F(ZipBaseTest, ReportTurnsEachKindIntoItsEventsInOrder) {
    WireEvents();
    TObject component;
    base.SetSender(&component);
    const ReportStep steps[] = {
        {zrTotalCount, 0, 2, "", {"D k=3 n=2 ts=0 td=0 is=0 id=0 name= seq=0", "P 3  2", "C"}},
        {zrTotalSize, 0, 2000, "", {"D k=4 n=2 ts=2000 td=0 is=0 id=0 name= seq=0", "P 4  2000", "C"}},
        {zrItemStart,
         0,
         1000,
         "a.txt",
         {"P 0 a.txt 1000", "D k=0 n=2 ts=2000 td=0 is=1000 id=0 name=a.txt seq=1", "I a.txt 1000 0", "C"}},
        {zrItemBytes,
         0,
         250,
         "",
         {"P 1  250", "D k=1 n=2 ts=2000 td=250 is=1000 id=250 name=a.txt seq=1", "I a.txt 250 25",
          "T 2000 12", "C"}},
        {zrItemBytes,
         0,
         750,
         "",
         {"P 1  750", "D k=1 n=2 ts=2000 td=1000 is=1000 id=1000 name=a.txt seq=1", "I a.txt 1000 100",
          "T 2000 50", "C"}},
        {zrExtraStart,
         ST_LoadingDirectory - ST_Base,
         300,
         "given",
         {"P 5 given 300", "D k=5 n=2 ts=2000 td=1000 is=300 id=0 name=*Wczytywanie katalogu seq=1",
          "I *Wczytywanie katalogu 300 0", "C"}},
        {zrExtraBytes,
         0,
         150,
         "",
         {"P 6 *Wczytywanie katalogu 150",
          "D k=6 n=2 ts=2000 td=1000 is=300 id=150 name=*Wczytywanie katalogu seq=1",
          "I *Wczytywanie katalogu 300 50", "C"}},
        {zrBatchEnd,
         0,
         0,
         "",
         {"P 2  0", "D k=2 n=2 ts=2000 td=1000 is=0 id=150 name= seq=1", "I  0 101", "T 0 101", "C"}},
        {zrTick, 0, 0, "", {"Tick", "C"}},
        {zrNone, 0, 0, "", {"C"}},
        {7, 0, 0, "other kinds do nothing", {"C"}},
        {zrExtraStart,
         50, // no text for 11450: the given text names the step
         10,
         "own step",
         {"P 5 own step 10", "D k=5 n=2 ts=2000 td=1000 is=10 id=0 name=own step seq=1", "I own step 10 0",
          "C"}},
    };
    // The log is cleared per step so each step is compared alone, but senders accumulate and are
    // all checked after the loop.
    for (const ReportStep& step : steps) {
        log.clear();
        base.Report(step.kind, step.code, step.size, step.text);
        EXPECT_EQ(log, step.expected) << "kind " << step.kind;
    }
    // Each event, including Tick and the check-terminate call, must carry the component given to
    // SetSender rather than the base.
    for (TObject* s : senders)
        EXPECT_EQ(s, &component);
}

// 2^32 does not fit in 32 bits. After an item of 2^32 + 5 bytes gets 2^31 bytes, the total percent
// is 2^31 / 2^32 = 50, and the item percent is just under 50 and truncates to 49.
TEST_F(ZipBaseTest, SizesAreSixtyFourBitInDetailsAndEvents) {
    WireEvents();
    const int64_t fourGiB = int64_t{1} << 32;
    base.Report(zrTotalSize, 0, fourGiB, "");
    EXPECT_EQ(base.Details().TotalSize(), fourGiB);
    // Index 1 is the P line, because the D line is logged first for a count or size report.
    EXPECT_EQ(log.at(1), "P 4  4294967296");
    log.clear();
    base.Report(zrItemStart, 0, fourGiB + 5, "big.img");
    EXPECT_EQ(base.Details().ItemSize(), fourGiB + 5);
    log.clear();
    base.Report(zrItemBytes, 0, int64_t{1} << 31, "");
    EXPECT_EQ(base.Details().TotalDone(), int64_t{1} << 31);
    EXPECT_EQ(base.Details().ItemDone(), int64_t{1} << 31);
    EXPECT_EQ(base.Details().TotalPercent(), 50);
    EXPECT_EQ(base.Details().ItemPercent(), 49);
    EXPECT_EQ(log.at(3), "T 4294967296 50");
}

// A count report clears bytes written, the item sequence number and the total done, then stores
// the new count.
TEST_F(ZipBaseTest, CountAndSizeReportsResetTheDetails) {
    TProgDetails& d = base.Details();
    d.SetBytesWritten(99);
    d.SetItemSeqNo(4);
    d.SetTotalDone(10);
    base.Report(zrTotalCount, 0, 3, "");
    EXPECT_EQ(d.BytesWritten(), 0);
    EXPECT_EQ(d.ItemSeqNo(), 0);
    EXPECT_EQ(d.TotalDone(), 0);
    EXPECT_EQ(d.TotalCount(), 3u);

    // A size report clears bytes written and the item done, but keeps the sequence number and the
    // count set earlier.
    d.SetBytesWritten(7);
    d.SetItemSeqNo(2);
    d.SetItemDone(5);
    base.Report(zrTotalSize, 0, 100, "");
    EXPECT_EQ(d.BytesWritten(), 0);
    EXPECT_EQ(d.ItemDone(), 0u);
    EXPECT_EQ(d.ItemSeqNo(), 2); // only a count report restarts the numbering
    EXPECT_EQ(d.TotalCount(), 3u);
}

// The event error given to the base, then the ErrCode, ErrMessage and FullErrCode expected
// afterwards, and the one message line the event must receive.
struct MessageCase {
    const char* name;
    int code;
    const char* eventError;
    int errCode;
    const char* errMessage;
    int fullErrCode;
    const char* shown;
};

// ErrCode is the low byte read as signed: 0x0107 gives 7, 0xFF gives -1 and 0x80 gives -128, while
// FullErrCode keeps the whole value. Code 0 leaves ErrCode at its starting -1 and ErrMessage
// empty, yet still sends the text to OnMessage. The event-error text replaces the library text
// only when the low byte is 9 and an event error is set; the event then gets the full code, 0x0309
// = 777.
TEST_F(ZipBaseTest, MessageReportsSetTheErrorStateFromTheLowByte) {
    const MessageCase cases[] = {
        {"code in the low byte", 0x0107, "", 7, "lib text", 0x0107, "M 263 lib text"},
        {"low byte is signed", 0xFF, "", -1, "lib text", 0xFF, "M 255 lib text"},
        {"most negative", 0x80, "", -128, "lib text", 0x80, "M 128 lib text"},
        {"a note changes nothing", 0, "", -1, "", 0, "M 0 lib text"},
        {"event error named", 0x09, "boom", 9, "Wyjątek w zdarzeniu boom", 9, "M 9 Wyjątek w zdarzeniu boom"},
        {"event error with high bits", 0x0309, "boom", 9, "Wyjątek w zdarzeniu boom", 0x0309,
         "M 777 Wyjątek w zdarzeniu boom"},
        {"code 9 without event error", 0x09, "", 9, "lib text", 9, "M 9 lib text"},
        {"event error only for 9", 0x08, "boom", 8, "lib text", 8, "M 8 lib text"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh base per case, because error codes and the event error would otherwise carry
        // over between cases.
        TkvZipBase fresh;
        fresh.SetEventError(c.eventError);
        Log messages;
        fresh.OnMessage = [&](TObject* s, int code, const std::string& text) {
            EXPECT_EQ(s, &fresh);
            messages.push_back("M " + std::to_string(code) + " " + text);
        };
        fresh.Report(zrMessage, c.code, 0, "lib text");
        EXPECT_EQ(fresh.ErrCode(), c.errCode);
        EXPECT_EQ(fresh.ErrMessage(), c.errMessage);
        EXPECT_EQ(fresh.FullErrCode(), c.fullErrCode);
        EXPECT_EQ(messages, Log{c.shown});
    }
}

// The GE_EventEx string is used as a format, and the event error name is put in place of its %s.
TEST_F(ZipBaseTest, EventErrorTextFollowsTheHook) {
    SetZipStrHook([](int id, std::string& text) {
        if (id == GE_EventEx)
            text = "Handler failed (%s)";
    });
    base.SetEventError("boom");
    base.Report(zrMessage, 9, 0, "lib text");
    SetZipStrHook(nullptr);
    EXPECT_EQ(base.ErrMessage(), "Handler failed (boom)");
}

// With NoEvents set, none of these kinds fires an event, changes the error code or the item
// numbering, or pumps messages.
TEST_F(ZipBaseTest, NoEventsSilencesReports) {
    WireEvents();
    FakeZipUi ui;
    base.SetNoEvents(true);
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 15, 16, 18})
        base.Report(kind, 7, 100, "x");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(base.ErrCode(), -1);
    EXPECT_EQ(base.Details().ItemSeqNo(), 0);
    EXPECT_EQ(ui.pumped, 0);
}

// The handler's flag starts from the current Cancel value: false, false, then true once a handler
// has set it. A later false answer leaves Cancel true.
TEST_F(ZipBaseTest, CheckTerminateStartsFromTheCancelFlagAndCanSetIt) {
    std::vector<bool> seen;
    bool answer = false;
    base.OnCheckTerminate = [&](TObject*, bool& abort) {
        seen.push_back(abort);
        abort = answer;
    };
    FakeZipUi ui;
    base.Report(zrTick, 0, 0, "");
    EXPECT_FALSE(base.Cancel());
    answer = true;
    base.Report(zrNone, 0, 0, "");
    EXPECT_TRUE(base.Cancel());
    answer = false;
    base.Report(zrTick, 0, 0, "");
    EXPECT_TRUE(base.Cancel()); // a handler cannot take a stop request back
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ui.pumped, 0); // the handler replaces the message pump
}

// With no check-terminate handler, each report pumps once, including a message report and an
// unknown kind; once NotMainThread is set, nothing is pumped.
TEST_F(ZipBaseTest, WithoutCheckTerminateMessagesArePumpedOnTheMainThreadOnly) {
    FakeZipUi ui;
    base.Report(zrTick, 0, 0, "");
    base.Report(zrMessage, 0, 0, "note");
    base.Report(99, 0, 0, "");
    EXPECT_EQ(ui.pumped, 3);
    base.SetNotMainThread(true);
    base.Report(zrTick, 0, 0, "");
    EXPECT_EQ(ui.pumped, 3);
}

// Start sets Busy and records whether the calling thread is the main one; a Start on the main
// thread also clears Reentered and NotMainThread, and Done clears Busy.
TEST_F(ZipBaseTest, StartNotesWhetherItRunsOnTheMainThread) {
    base.Start();
    EXPECT_TRUE(base.Busy());
    EXPECT_FALSE(base.NotMainThread());
    base.Done();
    EXPECT_FALSE(base.Busy());
    std::thread([this] { base.Start(); }).join();
    EXPECT_TRUE(base.NotMainThread());
    base.SetReentered(true);
    base.Start();
    EXPECT_FALSE(base.Reentered());
    EXPECT_FALSE(base.NotMainThread());
}

// An id with no text gives a message that names the id and ends with the extra text. The id also
// becomes ErrCode, and both an information dialog numbered 10000 and a message event get the same
// text.
TEST_F(ZipBaseTest, ShowZipMessageNamesAMissingText) {
    WireEvents();
    FakeZipUi ui;
    base.ShowZipMessage(10999, "+extra");
    const std::string text =
        "ZipMsgXX.res is probably not linked to the executable\nMissing String ID is: 10999 +extra";
    EXPECT_EQ(base.ErrCode(), 10999);
    EXPECT_EQ(base.ErrMessage(), text);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].msg, text);
    EXPECT_EQ(ui.dialogs[0].title, "Tobolar 3");
    EXPECT_EQ(ui.dialogs[0].context, (zmtInformation << 16) | 10000);
    EXPECT_EQ(ui.dialogs[0].btns, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    EXPECT_EQ(log, Log{"M 10999 " + text});
}

// Unattended mode skips the dialog but still sets the error code and raises the message event with
// the table text.
TEST_F(ZipBaseTest, ShowZipMessageUnattendedReportsWithoutADialog) {
    WireEvents();
    FakeZipUi ui;
    base.SetUnattended(true);
    base.ShowZipMessage(LI_GarbageAtEOF, "");
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_EQ(base.ErrCode(), LI_GarbageAtEOF);
    EXPECT_EQ(log, Log{"M 10204 Ostrzeżenie - Błędy na końcu archiwum Zip!"});
}

// A hook that rewrites every id reaches the message event, the message dialog, and both the title
// and prompt of the password dialog.
TEST_F(ZipBaseTest, HookTextReachesDialogsAndMessages) {
    SetZipStrHook([](int, std::string& text) { text = "Hook"; });
    WireEvents();
    FakeZipUi ui;
    base.ShowZipMessage(PW_UnattAddPWMiss, "");
    TMsgDlgBtn response = TMsgDlgBtn::mbOK;
    base.GetExtractPassword(response);
    SetZipStrHook(nullptr);
    EXPECT_EQ(log, Log{"M 10150 Hook"});
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[0].msg, "Hook");
    EXPECT_EQ(ui.dialogs[1].title, "Hook");
    EXPECT_EQ(ui.dialogs[1].msg, "Hook");
}

// The error code, text and message event are set every time; a dialog, of error kind numbered
// 10001, appears only when the exception asks for one and the base is not unattended.
TEST_F(ZipBaseTest, ShowExceptionErrorShowsOnlyWhatAsksForADialog) {
    struct Case {
        bool showInDialog;
        bool unattended;
        size_t dialogs;
    };
    for (Case c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
        FakeZipUi ui;
        TkvZipBase fresh;
        Log messages;
        fresh.OnMessage = [&](TObject*, int code, const std::string& text) {
            messages.push_back(std::to_string(code) + " " + text);
        };
        fresh.SetUnattended(c.unattended);
        fresh.ShowExceptionError(EZipMaster(DS_Canceled, c.showInDialog));
        EXPECT_EQ(ui.dialogs.size(), c.dialogs);
        if (c.dialogs) {
            EXPECT_EQ(ui.dialogs[0].context, (zmtError << 16) | 10001);
        }
        EXPECT_EQ(fresh.ErrCode(), DS_Canceled);
        EXPECT_EQ(fresh.ErrMessage(), "Operacja anulowana przez użytkownika");
        EXPECT_EQ(messages, Log{"11007 Operacja anulowana przez użytkownika"});
    }
}

// The default title differs depending on whether a user interface exists. A given title is kept,
// and verbose mode appends three spaces and the dialog number in brackets, such as 10005 for
// DHC_AddPwrd2.
TEST_F(ZipBaseTest, DialogTitleDefaultsToTheApplicationTitle) {
    std::vector<std::string> titles;
    base.OnZipDialog = [&](TObject*, const std::string& title, std::string&, int& result, TMsgDlgButtons) {
        titles.push_back(title);
        result = mrOk;
    };
    std::string msg = "m";
    base.ZipMessageDlg("", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ZipMessage); // no user interface
    {
        FakeZipUi ui;
        base.ZipMessageDlg("", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ZipMessage);
        base.ZipMessageDlg("Own", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ZipMessage);
        base.SetVerbose(true);
        base.ZipMessageDlg("", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ZipMessage);
        base.ZipMessageDlg("Own", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_AddPwrd2);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Tobolar", "Tobolar 3", "Own", "Tobolar 3   (10000)",
                                                "Own   (10005)"}));
}

// The handler receives the context as its preset result. Only results 1 to 10 are taken, together
// with the handler's message, and no dialog is shown. Any other result falls through to the user
// interface, whose mrRetry is returned while the message keeps its original text.
TEST_F(ZipBaseTest, ZipDialogHandlerAnswersWithResultsOneToTen) {
    for (int answer : {-1, 0, 1, 2, 5, 10, 11}) {
        SCOPED_TRACE(answer);
        FakeZipUi ui;
        ui.answers.push_back({mrRetry, "typed"});
        int preset = 0;
        base.OnZipDialog = [&](TObject* s, const std::string&, std::string& msg, int& result,
                               TMsgDlgButtons btns) {
            EXPECT_EQ(s, &base);
            EXPECT_EQ(btns, (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
            preset = result;
            msg = "from handler";
            result = answer;
        };
        std::string msg = "question";
        // The kind goes in the high 16 bits and the dialog number in the low ones, the same (kind
        // << 16) | number layout the other tests check.
        const int context = ZipDialogContext(zmtConfirmation, 10009);
        int result =
            base.ZipMessageDlg("t", msg, TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, context);
        EXPECT_EQ(preset, context);
        if (answer >= 1 && answer <= 10) {
            EXPECT_EQ(result, answer);
            EXPECT_EQ(msg, "from handler");
            EXPECT_TRUE(ui.dialogs.empty());
        } else {
            EXPECT_EQ(result, mrRetry);
            EXPECT_EQ(msg, "question"); // neither the handler's nor a typed text for this kind
            ASSERT_EQ(ui.dialogs.size(), 1u);
            EXPECT_EQ(ui.dialogs[0].msg, "question");
        }
    }
}

// With neither a handler nor a user interface, every form returns mrNone; the password kind also
// empties the message, which is where a typed password would be returned.
TEST_F(ZipBaseTest, WithoutUserInterfaceADialogIsNotShown) {
    std::string msg = "question";
    EXPECT_EQ(base.ZipMessageDlg("t", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ZipMessage), mrNone);
    EXPECT_EQ(msg, "question");
    EXPECT_EQ(base.ZipMessageDlg(msg, DHC_ExMessage), mrNone);
    msg = "Podaj hasło ";
    EXPECT_EQ(base.ZipMessageDlg("t", msg, TMsgDlgButtons{TMsgDlgBtn::mbOK}, DHC_ExtrPwrd), mrNone);
    EXPECT_EQ(msg, "");
}

// For the password kind the typed text comes back in msg only on mrOk; mrCancel empties it.
TEST_F(ZipBaseTest, PasswordKindReturnsTheTypedTextOnlyAfterOk) {
    FakeZipUi ui;
    ui.answers = {{mrOk, "secret"}, {mrCancel, "secret"}, {mrOk, "secret"}};
    const TMsgDlgButtons ok{TMsgDlgBtn::mbOK};
    std::string msg = "Enter";
    EXPECT_EQ(base.ZipMessageDlg("t", msg, ok, DHC_ExtrPwrd), mrOk);
    EXPECT_EQ(msg, "secret");
    msg = "Enter";
    EXPECT_EQ(base.ZipMessageDlg("t", msg, ok, DHC_ExtrPwrd), mrCancel);
    EXPECT_EQ(msg, "");
    // Kinds above the password kind act as the password kind.
    msg = "Enter";
    EXPECT_EQ(base.ZipMessageDlg("t", msg, ok, 0x1F << 16 | 5), mrOk);
    EXPECT_EQ(msg, "secret");
}

// A context with no kind bits reads as zmtWarning, and kinds above zmtPassword, such as 0x15, read
// as zmtPassword; ZipDialogNumber takes only the low number.
TEST(ZipDialogContextTest, KindsOutsideTheRangeAreClamped) {
    EXPECT_EQ(ZipDialogKind(10007), zmtWarning);
    EXPECT_EQ(ZipDialogKind(DHC_ExMessage), zmtError);
    EXPECT_EQ(ZipDialogKind(DHC_AddPwrd1), zmtPassword);
    EXPECT_EQ(ZipDialogKind(0x15 << 16), zmtPassword);
    EXPECT_EQ(ZipDialogNumber(DHC_AddPwrd1), 10004);
}

struct PasswordAnswer {
    int result;
    TMsgDlgBtn button;
};

// mrOk gives mbOK and the typed password, mrCancel gives mbCancel and mrAll gives mbNoToAll; every
// other result, mrYes and mrNone included, gives mbAbort. Only mrOk returns text.
TEST_F(ZipBaseTest, ExtractPasswordMapsTheDialogResultToAButton) {
    const PasswordAnswer answers[] = {
        {mrOk, TMsgDlgBtn::mbOK},          {mrCancel, TMsgDlgBtn::mbCancel}, {mrAll, TMsgDlgBtn::mbNoToAll},
        {mrAbort, TMsgDlgBtn::mbAbort},    {mrYes, TMsgDlgBtn::mbAbort},     {mrNoToAll, TMsgDlgBtn::mbAbort},
        {mrYesToAll, TMsgDlgBtn::mbAbort}, {mrNone, TMsgDlgBtn::mbAbort},
    };
    for (const PasswordAnswer& a : answers) {
        SCOPED_TRACE(a.result);
        FakeZipUi ui;
        ui.answers.push_back({a.result, "pw"});
        TMsgDlgBtn response = TMsgDlgBtn::mbOK;
        std::string password = base.GetExtractPassword(response);
        EXPECT_EQ(response, a.button);
        EXPECT_EQ(password, a.result == mrOk ? "pw" : "");
        ASSERT_EQ(ui.dialogs.size(), 1u);
        EXPECT_EQ(ui.dialogs[0].title, "Hasło");
        EXPECT_EQ(ui.dialogs[0].msg, "Podaj hasło ");
        EXPECT_EQ(ui.dialogs[0].context, (zmtPassword << 16) | 10003);
        EXPECT_EQ(ui.dialogs[0].btns,
                  (TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbAll}));
    }
}

// On the handler path the handler's message is returned as the password even with mrAll, not only
// with mrOk.
TEST_F(ZipBaseTest, ExtractPasswordFromTheDialogHandler) {
    base.OnZipDialog = [](TObject*, const std::string&, std::string& msg, int& result, TMsgDlgButtons) {
        msg = "handler pw";
        result = mrAll;
    };
    TMsgDlgBtn response = TMsgDlgBtn::mbOK;
    EXPECT_EQ(base.GetExtractPassword(response), "handler pw");
    EXPECT_EQ(response, TMsgDlgBtn::mbNoToAll);
}

// The queued dialog answers, the password and response expected, how many password prompts appear,
// and the ErrCode afterwards.
struct AddPasswordCase {
    const char* name;
    std::vector<FakeZipUi::Answer> answers;
    const char* password;
    TMsgDlgBtn response;
    size_t passwordDialogs;
    int errCode;
};

// Two prompts, numbered 10004 and 10005, must give equal text. A mismatch returns an empty
// password with ErrCode GE_WrongPassword, shows a third error dialog and keeps mbOK. A cancel on
// either prompt gives mbCancel, an empty first entry stops after one prompt, and mrIgnore on the
// second gives mbAbort.
TEST_F(ZipBaseTest, AddPasswordAsksTwiceAndComparesTheEntries) {
    const AddPasswordCase cases[] = {
        {"matching entries", {{mrOk, "abc"}, {mrOk, "abc"}}, "abc", TMsgDlgBtn::mbOK, 2, -1},
        {"entries differ", {{mrOk, "abc"}, {mrOk, "ABC"}}, "", TMsgDlgBtn::mbOK, 2, GE_WrongPassword},
        {"first cancelled", {{mrCancel, "abc"}}, "", TMsgDlgBtn::mbCancel, 1, -1},
        {"first empty", {{mrOk, ""}}, "", TMsgDlgBtn::mbOK, 1, -1},
        {"second cancelled", {{mrOk, "abc"}, {mrCancel, "abc"}}, "", TMsgDlgBtn::mbCancel, 2, -1},
        {"second empty", {{mrOk, "abc"}, {mrOk, ""}}, "", TMsgDlgBtn::mbOK, 2, -1},
        {"second aborted", {{mrOk, "abc"}, {mrIgnore, "abc"}}, "", TMsgDlgBtn::mbAbort, 2, -1},
    };
    for (const AddPasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeZipUi ui;
        ui.answers.assign(c.answers.begin(), c.answers.end());
        TkvZipBase fresh;
        // Starts at mbYes, a value none of the cases expects, so each case proves the response was
        // written.
        TMsgDlgBtn response = TMsgDlgBtn::mbYes;
        EXPECT_EQ(fresh.GetAddPassword(response), c.password);
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(fresh.ErrCode(), c.errCode);
        ASSERT_GE(ui.dialogs.size(), c.passwordDialogs);
        EXPECT_EQ(ui.dialogs[0].msg, "Podaj hasło ");
        EXPECT_EQ(ui.dialogs[0].context, (zmtPassword << 16) | 10004);
        EXPECT_EQ(ui.dialogs[0].btns, (TMsgDlgButtons{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}));
        if (c.passwordDialogs == 2) {
            EXPECT_EQ(ui.dialogs[1].msg, "Powtórz hasło ");
            EXPECT_EQ(ui.dialogs[1].context, (zmtPassword << 16) | 10005);
        }
        if (c.errCode == GE_WrongPassword) {
            ASSERT_EQ(ui.dialogs.size(), 3u);
            EXPECT_EQ(ui.dialogs[2].msg, "Błąd - niewłaściwe hasła\nHasło zignorowane");
        } else {
            EXPECT_EQ(ui.dialogs.size(), c.passwordDialogs);
        }
    }
}

// Unattended requests show no dialog, return an empty password, leave the response as it was, and
// set ErrCode to the matching missing-password id, reported through the message event.
TEST_F(ZipBaseTest, UnattendedPasswordRequestsReportTheMissingPassword) {
    WireEvents();
    FakeZipUi ui;
    base.SetUnattended(true);
    TMsgDlgBtn response = TMsgDlgBtn::mbOK;
    EXPECT_EQ(base.GetAddPassword(response), "");
    EXPECT_EQ(response, TMsgDlgBtn::mbOK);
    EXPECT_EQ(base.ErrCode(), PW_UnattAddPWMiss);
    response = TMsgDlgBtn::mbRetry;
    EXPECT_EQ(base.GetExtractPassword(response), "");
    EXPECT_EQ(response, TMsgDlgBtn::mbRetry);
    EXPECT_EQ(base.ErrCode(), PW_UnattExtPWMiss);
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_EQ(log,
              (Log{"M 10150 Błąd - brak hasła dla kompresji", "M 10151 Błąd - brak hasła dla rozpakowania"}));
}

// Only the outer Start saves the cursor (5) and shows the hourglass, and only the last matching
// Stop restores it, so exactly two cursor changes happen. An extra Stop at depth 0 leaves the
// depth at 0.
TEST_F(ZipBaseTest, WaitCursorNestsAndRestoresTheSavedCursor) {
    FakeZipUi ui;
    ui.cursor = 5;
    base.StartWaitCursor();
    base.StartWaitCursor();
    EXPECT_EQ(ui.cursor, crHourGlass);
    EXPECT_EQ(base.CursorDepth(), 2);
    base.StopWaitCursor();
    EXPECT_EQ(ui.cursor, crHourGlass);
    base.StopWaitCursor();
    EXPECT_EQ(ui.cursor, 5);
    base.StopWaitCursor(); // unbalanced: nothing happens
    EXPECT_EQ(base.CursorDepth(), 0);
    EXPECT_EQ(ui.cursorChanges, (std::vector<int>{crHourGlass, 5}));
}

// Off the main thread the wait cursor is neither counted nor changed.
TEST_F(ZipBaseTest, WaitCursorIsLeftAloneOffTheMainThread) {
    FakeZipUi ui;
    base.SetNotMainThread(true);
    base.StartWaitCursor();
    EXPECT_EQ(base.CursorDepth(), 0);
    base.StopWaitCursor();
    EXPECT_TRUE(ui.cursorChanges.empty());
}

// Without a user interface the depth is still counted, so Start and Stop stay balanced.
TEST_F(ZipBaseTest, WaitCursorWithoutUserInterfaceOnlyCounts) {
    base.StartWaitCursor();
    EXPECT_EQ(base.CursorDepth(), 1);
    base.StopWaitCursor();
    EXPECT_EQ(base.CursorDepth(), 0);
}

struct ItemPercentCase {
    uint32_t size;
    uint32_t done;
    int percent;
};

// Size 0 or done 0 gives 0, and fractions truncate: 1/200 and 2147/214747 both give 0. Done above
// size is not capped (150/100 gives 150), and equal sizes give 100 on both sides of 214747/214748
// and at 4294967295.
TEST(ProgressDetailsTest, ItemPercent) {
    const ItemPercentCase cases[] = {
        {1000000, 500000, 50}, {0, 500, 0},       {500, 0, 0},
        {214747, 214747, 100}, {214747, 2147, 0}, {214748, 214748, 100},
        {300000, 150000, 50},  {100, 150, 150},   {4294967295u, 4294967295u, 100},
        {200, 1, 0},
    };
    for (const ItemPercentCase& c : cases) {
        TProgDetails d;
        d.SetItemSize(c.size);
        d.SetItemDone(c.done);
        EXPECT_EQ(d.ItemPercent(), c.percent) << c.size << " " << c.done;
    }
}

struct TotalPercentCase {
    int64_t size;
    int64_t done;
    int64_t percent;
};

// A zero or negative size gives 0, 1/3 truncates to 33, and multi-gigabyte values such as 1 GiB of
// 4 GiB give 25.
TEST(ProgressDetailsTest, TotalPercent) {
    const int64_t gib = int64_t{1} << 30;
    const TotalPercentCase cases[] = {
        {0, 0, 0},  {100, 0, 0}, {0, 50, 0}, {4 * gib, gib, 25}, {8 * gib, 8 * gib, 100},
        {-1, 5, 0}, {3, 1, 33},
    };
    for (const TotalPercentCase& c : cases) {
        TProgDetails d;
        d.SetTotalSize(c.size);
        d.SetTotalDone(c.done);
        EXPECT_EQ(d.TotalPercent(), c.percent) << c.size << " " << c.done;
    }
}

} // namespace
