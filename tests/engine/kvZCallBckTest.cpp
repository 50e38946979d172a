// The library callback, action by action: a stub library replays hand-made callback records through
// the engine during a real extract or add, and the tests read the records as the engine answered
// them, the callback's results and the events raised.
#include "kvZCallBck.h"
#include "FakeZipUi.h"
#include "StubControl.h"
#include "ZipBuilder.h"
#include "kvZipLibNotes.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipProg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives the engine's callback procedure through a real TkvZipMaster: the fixture writes a
// one-entry archive (a.txt holding "x") into a temporary directory and points the engine at the
// stub libraries. Each test queues records on the decompressor or compressor stub, runs
// ExtractFiles or AddFiles, and then reads back each record as the engine left it, paired with the
// callback's return value. Events are observed through handlers assigned on the master, and
// password dialogs through FakeZipUi, whose queued answers are consumed in order. The last test
// calls ZipCallbackProc directly, with the record's Caller.Ptr naming the worker.
struct Answer {
    KvzCallbackRec rec;
    int32_t result;
};

std::string TextOf(const KvzCallbackRec& rec) {
    return std::string(rec.Area.Text, strnlen(rec.Area.Text, sizeof rec.Area.Text));
}

class CallbackTest : public ::testing::Test {
protected:
    // Both stubs are named after the library files, so the engine loads them from StubLibDir.
    // Every message is appended to `messages`, so the tests can check both the code and the
    // wording the engine produced.
    CallbackTest() : zipStub("libzipdll.so"), unzStub("libunzdll.so") {
        testenv::WriteFile(tmp / "arc.zip", testzip::ZipBuilder().Add("a.txt", "x").Build());
        zip.SetDLLDirectory(StubLibDir());
        zip.SetZipFileName((tmp / "arc.zip").string());
        zip.OnMessage = [this](TObject*, int code, const std::string& text) {
            messages.push_back({code, text});
        };
    }

    // Replays `records` during an extract (the decompressor) and returns the answered records.
    std::vector<Answer> Extract(const std::vector<KvzCallbackRec>& records) {
        // Reset drops the records and answers of any earlier call in the same test, so the answers
        // returned belong only to this replay.
        unzStub.Reset();
        for (const KvzCallbackRec& r : records)
            unzStub.AddRecord(&r);
        result = zip.ExtractFiles();
        return AnswersOf(unzStub);
    }

    // The same during an add (the compressor).
    std::vector<Answer> Add(const std::vector<KvzCallbackRec>& records) {
        zipStub.Reset();
        for (const KvzCallbackRec& r : records)
            zipStub.AddRecord(&r);
        // Each Add switches the master to new.zip, and it stays switched: an Extract later in the
        // same test would open new.zip rather than arc.zip.
        zip.SetZipFileName((tmp / "new.zip").string());
        zip.SetFSpecArgs({"a.txt"});
        result = zip.AddFiles();
        return AnswersOf(zipStub);
    }

    // The answers come back in replay order. There can be fewer than the records queued, because
    // the stub stops replaying at the first non-zero callback result.
    static std::vector<Answer> AnswersOf(const StubControl& stub) {
        std::vector<Answer> answers;
        for (int i = 0; i < stub.AnswerCount(); ++i) {
            Answer a{};
            a.rec = stub.AnswerOf(i, &a.result);
            answers.push_back(a);
        }
        return answers;
    }

    struct Message {
        int code;
        std::string text;
    };

    // Queued answers are handed to the engine's dialogs one per dialog, and each dialog shown is
    // recorded with its help context.
    FakeZipUi ui;
    StubControl zipStub;
    StubControl unzStub;
    testenv::TempDir tmp;
    TkvZipMaster zip;
    std::vector<Message> messages;
    // Holds the return value of the last ExtractFiles or AddFiles. Tests compare it with the low
    // byte of an error code or with a GE_ constant.
    int result = 0;
};

// ---- Progress and messages (actions 0-6, 15, 16)

TEST_F(CallbackTest, ProgressActionsBecomeReports) {
    // One entry per OnProgress call, so the test can check both the order and the count of events.
    struct Event {
        ProgressType type;
        std::string name;
        int64_t size;
    };
    std::vector<Event> events;
    zip.OnProgress = [&](TObject*, ProgressType type, const std::string& name, int64_t size) {
        events.push_back({type, name, size});
    };
    int ticks = 0;
    zip.OnTick = [&](TObject*) { ++ticks; };

    // Arg2 300 is counted into TotalDone once per ITEM_PROGRESS record. Sent twice, it gives 600.
    // Aux.Value32 adds to BytesWritten.
    KvzCallbackRec bytes = MakeRecord(KVZ_ACT_ITEM_PROGRESS, 0, 300);
    bytes.Area.Tail.Aux.Value32 = 1000;
    KvzCallbackRec start = MakeRecord(KVZ_ACT_ITEM_START, 0, 1200, "dir/a.txt");
    // Arg2High supplies the upper 32 bits of the size: 1 × 2^32 + 1200 = 4294968496.
    start.Arg2High = 1; // 4 GiB + 1200
    start.Area.Tail.Aux.Value32 = 5;
    KvzCallbackRec note = MakeRecord(KVZ_ACT_MESSAGE, 0, 0, "a note");
    note.Area.Tail.Aux.Value32 = 1000; // counts only for actions 1 to 3
    // Ten records produce eight progress events, because TICK only raises OnTick and MESSAGE goes
    // to OnMessage. BytesWritten is 5 + 1000 + 1000 = 2005, since the note's 1000 is not counted.
    const auto answers = Extract({
        MakeRecord(KVZ_ACT_TICK, 0, 0),
        MakeRecord(KVZ_ACT_ITEM_COUNT, 0, 3),
        MakeRecord(KVZ_ACT_TOTAL_SIZE, 1, 0), // 4 GiB
        start,
        bytes,
        bytes,
        note,
        MakeRecord(KVZ_ACT_STEP_START, 2, 77, "ignored"),
        MakeRecord(KVZ_ACT_STEP_PROGRESS, 0, 7),
        MakeRecord(KVZ_ACT_END_BATCH, 0, 0),
    });
    ASSERT_EQ(answers.size(), 10u);
    for (const Answer& a : answers)
        EXPECT_EQ(a.result, KVZ_CB_CONTINUE);
    EXPECT_EQ(ticks, 1);

    const TProgDetails& d = zip.Worker().Details();
    // For TOTAL_SIZE, Arg1 1 with Arg2 0 is read as 1 × 2^32, which is why the total is exactly
    // 4294967296.
    EXPECT_EQ(d.TotalSize(), int64_t{1} << 32);
    EXPECT_EQ(d.BytesWritten(), 2005);
    EXPECT_EQ(d.TotalDone(), 600);
    EXPECT_EQ(d.TotalCount(), 3u);

    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].type, ptTotalCount);
    EXPECT_EQ(events[0].size, 3);
    EXPECT_EQ(events[1].type, ptTotalSize);
    EXPECT_EQ(events[1].size, int64_t{1} << 32) << "events see the whole size";
    EXPECT_EQ(events[2].type, ptItemStart);
    EXPECT_EQ(events[2].name, "dir/a.txt");
    EXPECT_EQ(events[2].size, (int64_t{1} << 32) + 1200);
    EXPECT_EQ(events[3].type, ptItemBytes);
    EXPECT_EQ(events[3].size, 300);
    EXPECT_EQ(events[5].type, ptExtraStart);
    EXPECT_EQ(events[6].type, ptExtraBytes);
    EXPECT_EQ(events[6].name, "*Kopiowanie archiwum Zip") << "the step is named by message 11400 + code";
    EXPECT_EQ(events[7].type, ptBatchEnd);
}

TEST_F(CallbackTest, MessageActionSetsTheErrorFromTheLowByte) {
    // 0x0107 keeps its full code in FullErrCode and in the message, while ExtractFiles returns
    // only the low byte, 7.
    Extract({MakeRecord(KVZ_ACT_MESSAGE, 0x0107, 0, "bad entry")});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().code, 0x0107);
    EXPECT_EQ(messages.back().text, "bad entry");
    EXPECT_EQ(result, 7);
    EXPECT_EQ(zip.FullErrCode(), 0x0107);

    // A low byte of 0xFF is returned as -1 rather than 255.
    Extract({MakeRecord(KVZ_ACT_MESSAGE, 0xFF, 0, "x")});
    EXPECT_EQ(result, -1);
}

TEST_F(CallbackTest, ItemNameFromTheNameAddressAndFromAMessageId) {
    std::vector<std::string> names;
    // Only ptItemStart names are kept, so each record below adds exactly one entry.
    zip.OnProgress = [&](TObject*, ProgressType type, const std::string& name, int) {
        if (type == ptItemStart)
            names.push_back(name);
    };
    const std::string longName(600, 'n');
    KvzCallbackRec byAddress = MakeRecord(KVZ_ACT_ITEM_START, 0, 1);
    // The name is read from this pointer rather than from the record's text area. Only the first
    // 512 of its 600 characters are taken.
    byAddress.Area.NameRef.Address.Text = longName.c_str();
    // The action word can carry a message id. GE_EventEx has a wording, so the name is built from
    // it together with the record's text. Id 10999 has none, so the record's own text "abcdef"
    // stands.
    Extract({
        MakeRecord(KvzMakeActionWord(KVZ_ACT_ITEM_START, 2, GE_EventEx), 0, 1, "abcdef"),
        MakeRecord(KvzMakeActionWord(KVZ_ACT_ITEM_START, 2, 10999), 0, 1, "abcdef"), // id without text
        byAddress,
    });
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Wyjątek w zdarzeniu  bcde");
    EXPECT_EQ(names[1], "abcdef");
    EXPECT_EQ(names[2], std::string(512, 'n')) << "a name is read up to 512 characters";
}

// A library's message that names its wording is worded from the engine's tables, in the language the
// engine speaks; its own English text stands for a wording the engine does not know.
TEST_F(CallbackTest, AWordedMessageSpeaksTheEnginesLanguage) {
    const std::string english = "a.txt: the existing file is kept, the extracted one is named a (2).txt";
    // The note gives its wording id, the number of arguments, and the arguments that fill the
    // wording.
    KvzNoteArgs keptBoth{KVZ_NOTE_KEPT_BOTH, 2, {"a.txt", "a (2).txt"}};
    // The NOTE_ARGS flag on the action tells the engine that Aux.Ptr points at a KvzNoteArgs. The
    // plain message below has no flag and keeps its text.
    KvzCallbackRec worded = MakeRecord(KVZ_ACT_MESSAGE | KVZ_ACTION_NOTE_ARGS, 0, 0, english.c_str());
    worded.Area.Tail.Aux.Ptr = &keptBoth;
    // Id 11799 has no wording in the engine's tables, so the library's text "a.txt: later" is
    // shown in both languages.
    KvzNoteArgs unknown{11799, 1, {"a.txt"}};
    KvzCallbackRec unknownWording = MakeRecord(KVZ_ACT_MESSAGE | KVZ_ACTION_NOTE_ARGS, 0, 0, "a.txt: later");
    unknownWording.Area.Tail.Aux.Ptr = &unknown;
    struct Case {
        const char* language;
        TZipStrEvent hook;
        const char* shown;
    };
    // With no hook, the engine words notes from its own Polish table. The English hook supplies
    // BuiltInMsg text instead, which matches the library's English.
    const Case cases[] = {
        {"Polish", nullptr, "a.txt: istniejący plik zostaje, rozpakowany otrzymał nazwę a (2).txt"},
        {"English", [](int id, std::string& text) { text = BuiltInMsg(id); }, english.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        zip.OnZipStr = c.hook;
        messages.clear();
        Extract({worded, unknownWording, MakeRecord(KVZ_ACT_MESSAGE, 0, 0, english.c_str())});
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].text, c.shown);
        EXPECT_EQ(messages[1].text, "a.txt: later");
        EXPECT_EQ(messages[2].text, english) << "a message without its wording is shown as it came";
    }
    // Clears the wording hook, so tests that run later see the default Polish wording again.
    SetZipStrHook(nullptr);
}

// ---- Action 7: names of files to add

TEST_F(CallbackTest, NewNameAnswersWithTheChangedName) {
    std::vector<std::string> extNames;
    std::vector<std::string> addNames;
    // keep.txt is left untouched, long.txt becomes 600 characters, and every other name gets the
    // renamed/ prefix with the changed flag set.
    zip.OnSetNewName = [](TObject*, std::string& name, bool& changed) {
        if (name == "keep.txt")
            return;
        name = name == "long.txt" ? std::string(600, 'l') : "renamed/" + name;
        changed = true;
    };
    // ext receives the outside (disk) name carried in Aux.Text. keep.txt, which OnSetNewName left
    // alone, is lengthened here.
    zip.OnSetAddName = [&](TObject*, std::string& name, const std::string& ext, bool& changed) {
        extNames.push_back(ext);
        addNames.push_back(name);
        if (name == "keep.txt") {
            name = std::string(600, 'k');
            changed = true;
        }
    };
    const std::string disk = "/home/u/a.txt";
    auto withOutsideName = [&](const std::string& name) {
        // Each of these records carries the disk path in Aux.Text. The b.txt record built below
        // has Arg2 1 and no outside name.
        KvzCallbackRec rec = MakeRecord(KVZ_ACT_NEW_NAME, 0, 0, name, true);
        rec.Area.Tail.Aux.Text = disk.c_str();
        return rec;
    };
    const auto answers = Add({withOutsideName("a.txt"), MakeRecord(KVZ_ACT_NEW_NAME, 0, 1, "b.txt", true),
                              withOutsideName("keep.txt"), withOutsideName("long.txt")});
    ASSERT_EQ(answers.size(), 4u);

    // Arg1 1 marks the answered name as changed, and the text area holds the new name, cut to 512
    // characters.
    EXPECT_EQ(answers[0].rec.Arg1, 1);
    EXPECT_EQ(TextOf(answers[0].rec), "renamed/a.txt");
    EXPECT_EQ(answers[1].rec.Arg1, 1);
    EXPECT_EQ(TextOf(answers[1].rec), "renamed/b.txt");
    EXPECT_EQ(answers[2].rec.Arg1, 1);
    EXPECT_EQ(TextOf(answers[2].rec), std::string(512, 'k')) << "at most 512 characters";
    // long.txt: OnSetNewName made it 600 'l', and OnSetAddName saw only the first 512 of them. The
    // flag set by the first handler still counts.
    EXPECT_EQ(answers[3].rec.Arg1, 1) << "kept by OnSetAddName, still changed";
    EXPECT_EQ(TextOf(answers[3].rec), std::string(512, 'l'));

    // A2 != 0: OnSetAddName is not asked for b.txt. It sees the name as OnSetNewName left it, and the
    // outside name even after a long new name has overwritten the record where it was.
    EXPECT_EQ(addNames, (std::vector<std::string>{"renamed/a.txt", "keep.txt", std::string(512, 'l')}));
    EXPECT_EQ(extNames, (std::vector<std::string>{disk, disk, disk}));
}

// ---- Action 8: passwords

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(CallbackTest, PasswordFromOnPasswordError) {
    struct Case {
        const char* name;
        std::string password;
        TMsgDlgBtn action;
        unsigned repeat;
        int32_t a1;
        std::string text;
        int32_t a2;
        uint32_t actionWord;
    };
    // The expected Arg2 echoes the repeat count, capped at 15: a repeat of 40 answers 15, while 2
    // answers 2. A refused or cancelled password answers Arg1 0 and Arg2 0 and keeps the action
    // word. No to all clears the action word to 0, so the library asks no more.
    const std::vector<Case> cases = {
        {"given", "secret", TMsgDlgBtn::mbOK, 40, 1, "secret", 15, KVZ_ACT_PASSWORD},
        // Counted in characters, and never cut: "ą" takes two bytes.
        {"80 characters whole", Repeated("ą", 80), TMsgDlgBtn::mbOK, 2, 1, Repeated("ą", 80), 2,
         KVZ_ACT_PASSWORD},
        {"81 characters refused", std::string(81, 'p'), TMsgDlgBtn::mbOK, 2, 0, "", 0, KVZ_ACT_PASSWORD},
        {"cancelled", "secret", TMsgDlgBtn::mbCancel, 3, 0, "", 0, KVZ_ACT_PASSWORD},
        {"no to all", "", TMsgDlgBtn::mbNoToAll, 3, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool isZip = true;
        std::string forFile;
        zip.OnPasswordError = [&](TObject*, bool zipAction, std::string& password, const std::string& file,
                                  unsigned& repeat, TMsgDlgBtn& action) {
            // During an extract the handler is told that this is not a zip (add) action, which is
            // why isZip is expected to be false.
            isZip = zipAction;
            forFile = file;
            password = c.password;
            repeat = c.repeat;
            action = c.action;
        };
        const auto answers = Extract({MakeRecord(KVZ_ACT_PASSWORD, 0, 1, "enc.txt")});
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(isZip);
        EXPECT_EQ(forFile, "enc.txt");
        EXPECT_EQ(answers[0].rec.Arg1, c.a1);
        EXPECT_EQ(answers[0].rec.Arg2, c.a2);
        // The text is checked only when a password is given. Otherwise the area's contents are not
        // part of the answer.
        if (c.a1 == 1) {
            EXPECT_EQ(TextOf(answers[0].rec), c.text);
        }
        EXPECT_EQ(answers[0].rec.ActionWord, c.actionWord);
        EXPECT_EQ(answers[0].result, KVZ_CB_CONTINUE);
    }
}

TEST_F(CallbackTest, ExtractPasswordDialogAnsweredWithCancelAllAsksNoMore) {
    // OnPasswordError is unassigned here, so the engine opens its own dialog. The single queued
    // answer, mrAll, clears the action word just as No to all does.
    ui.answers.push_back({mrAll, "typed"});
    const auto answers = Extract({MakeRecord(KVZ_ACT_PASSWORD, 0, 1, "enc.txt")});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rec.ActionWord, 0u);
    EXPECT_EQ(answers[0].rec.Arg1, 0);
    EXPECT_EQ(answers[0].rec.Arg2, 0);
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back().context, DHC_ExtrPwrd);
}

// The add password is asked for, then confirmed. Two matching entries answer Arg1 1 with the
// password. A mismatch answers Arg1 0 and raises a GE_WrongPassword message.
TEST_F(CallbackTest, AddPasswordIsAskedTwice) {
    ui.answers.push_back({mrOk, "pw1"});
    ui.answers.push_back({mrOk, "pw1"});
    auto answers = Add({MakeRecord(KVZ_ACT_PASSWORD, 1, 0, "a.txt", true)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rec.Arg1, 1);
    EXPECT_EQ(TextOf(answers[0].rec), "pw1");

    ui.answers.push_back({mrOk, "pw1"});
    ui.answers.push_back({mrOk, "other"});
    answers = Add({MakeRecord(KVZ_ACT_PASSWORD, 1, 0, "a.txt", true)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rec.Arg1, 0);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const Message& m) { return m.code == GE_WrongPassword; }));
}

TEST_F(CallbackTest, PasswordDialogAbortedCancelsTheCall) {
    // mrAbort makes the callback return STOP, so the queued TICK is never replayed and the extract
    // ends with GE_DLLCancel.
    ui.answers.push_back({mrAbort, ""});
    const auto answers =
        Extract({MakeRecord(KVZ_ACT_PASSWORD, 0, 1, "enc.txt"), MakeRecord(KVZ_ACT_TICK, 0, 0)});
    ASSERT_EQ(answers.size(), 1u) << "the stub stops at a non-zero answer";
    EXPECT_EQ(answers[0].result, KVZ_CB_STOP);
    EXPECT_EQ(result, GE_DLLCancel);
    EXPECT_FALSE(zip.Worker().Cancel()) << "the cancel flag is cleared when the extract ends";
}

// ---- Actions 9-11: CRC errors, existing files, skipped entries

TEST_F(CallbackTest, CrcErrorAnswers) {
    auto answers = Extract({MakeRecord(KVZ_ACT_CRC_ERROR, 0x1234, 0x5678, "bad.txt")});
    // With no OnCRC32Error, Arg1 is answered as 2.
    EXPECT_EQ(answers.at(0).rec.Arg1, 2) << "no handler: the library decides";

    uint32_t found = 0;
    uint32_t expected = 0;
    zip.OnCRC32Error = [&](TObject*, const std::string& file, uint32_t f, uint32_t e, bool& doExtract) {
        EXPECT_EQ(file, "bad.txt");
        found = f;
        expected = e;
        doExtract = false;
    };
    // Arg1 carries the found CRC and Arg2 the expected one. -2 reaches the handler as 0xFFFFFFFE.
    // doExtract false comes back as Arg1 0.
    answers = Extract({MakeRecord(KVZ_ACT_CRC_ERROR, -2, 0x5678, "bad.txt")});
    EXPECT_EQ(answers.at(0).rec.Arg1, 0);
    EXPECT_EQ(found, 0xFFFFFFFEu);
    EXPECT_EQ(expected, 0x5678u);
}

TEST_F(CallbackTest, OverwriteQuestionGoesToOnExtractOverwrite) {
    // The directory index 5 sits in the low part of Arg1 and is handed to the handler as index.
    // Arg2 carries the library's proposal, and with no handler it stands unchanged.
    auto answers = Extract({MakeRecord(KVZ_ACT_OVERWRITE, 5 | 0x10000, 1, "old.txt")});
    EXPECT_EQ(answers.at(0).rec.Arg2, 1) << "no handler: the proposal stands";

    bool isOlder = false;
    bool proposed = false;
    int dirIndex = -1;
    zip.OnExtractOverwrite = [&](TObject*, const std::string&, bool older, bool& doOverwrite, int index) {
        isOlder = older;
        proposed = doOverwrite;
        dirIndex = index;
        doOverwrite = false;
    };
    answers = Extract({MakeRecord(KVZ_ACT_OVERWRITE, 5 | 0x10000, 0x101, "old.txt")});
    EXPECT_EQ(answers.at(0).rec.Arg2, 0);
    EXPECT_TRUE(isOlder);
    EXPECT_TRUE(proposed);
    EXPECT_EQ(dirIndex, 5);
}

// The choice event answers instead of OnExtractOverwrite, with the library's proposal coming in and
// each choice going back as its answer.
TEST_F(CallbackTest, OverwriteChoiceAnswersWithThreeValues) {
    bool plainEventRan = false;
    zip.OnExtractOverwrite = [&](TObject*, const std::string&, bool, bool&, int) { plainEventRan = true; };
    const struct {
        TOverwriteChoice choice;
        int32_t answer;
    } cases[] = {{TOverwriteChoice::ocReplace, KVZ_OVERWRITE_REPLACE},
                 {TOverwriteChoice::ocKeep, KVZ_OVERWRITE_KEEP},
                 {TOverwriteChoice::ocKeepBoth, KVZ_OVERWRITE_KEEP_BOTH}};
    for (const auto& c : cases) {
        std::vector<TOverwriteChoice> proposals;
        std::string file;
        int dirIndex = -1;
        // The proposal comes in from Arg2: 0 becomes ocKeep and 1 becomes ocReplace. The handler's
        // choice goes back as Arg2 for both records, whatever they proposed.
        zip.OnExtractOverwriteChoice = [&](TObject*, const std::string& forFile, bool, int index,
                                           TOverwriteChoice& choice) {
            proposals.push_back(choice);
            file = forFile;
            dirIndex = index;
            choice = c.choice;
        };
        const auto answers = Extract(
            {MakeRecord(KVZ_ACT_OVERWRITE, 7, 0, "a/b.txt"), MakeRecord(KVZ_ACT_OVERWRITE, 7, 1, "a/b.txt")});
        EXPECT_EQ(answers.at(0).rec.Arg2, c.answer);
        EXPECT_EQ(answers.at(1).rec.Arg2, c.answer);
        EXPECT_EQ(proposals, (std::vector{TOverwriteChoice::ocKeep, TOverwriteChoice::ocReplace}));
        EXPECT_EQ(file, "a/b.txt");
        EXPECT_EQ(dirIndex, 7);
    }
    // With the choice event assigned, OnExtractOverwrite is never called.
    EXPECT_FALSE(plainEventRan);
}

TEST_F(CallbackTest, SkippedEntriesAreReported) {
    // With no OnExtractSkipped, the skip becomes a GE_Unknown message worded from skip type 4.
    // Arg1 0 leaves the result at 0.
    Extract({MakeRecord(KVZ_ACT_SKIPPED, 0, 4, "s.txt")});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().code, GE_Unknown);
    EXPECT_EQ(messages.back().text, "Pominięto s.txt: złe hasło");
    EXPECT_EQ(result, 0) << "no error code given";

    std::string file;
    UnZipSkipTypes type{};
    int error = 0;
    zip.OnExtractSkipped = [&](TObject*, const std::string& f, UnZipSkipTypes t, int e) {
        file = f;
        type = t;
        error = e;
    };
    // With a handler, Arg2 4 arrives as stBadPassword and the full code 0x0203 is passed along.
    // ExtractFiles returns its low byte, 3.
    Extract({MakeRecord(KVZ_ACT_SKIPPED, 0x0203, 4, "s.txt")});
    EXPECT_EQ(file, "s.txt");
    EXPECT_EQ(type, UnZipSkipTypes::stBadPassword);
    EXPECT_EQ(error, 0x0203);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(zip.FullErrCode(), 0x0203);
}

// The reason of a skip in words: the skip type, and for a general error the code reported with it.
TEST(SkipReasonText, NamesTheReasonInWords) {
    using ST = UnZipSkipTypes;
    struct Case {
        ST type;
        int error;
        int message;
    };
    // The error code picks the reason only for stGeneralExtractError: 3, 50 and 2 give three
    // different reasons. For the other types it is ignored, so stFileExists with 2 still reads
    // SK_Exists.
    const Case cases[] = {
        {ST::stGeneralExtractError, 3, SK_CrcError},
        {ST::stGeneralExtractError, 50, SK_DiskFull},
        {ST::stGeneralExtractError, 2, SK_ReadWrite},
        {ST::stBadPassword, 82, SK_WrongPassword},
        {ST::stNoOverwrite, 0, SK_Exists},
        {ST::stFileExists, 2, SK_Exists},
        {ST::stZipFileFormatWrong, 3, SK_Damaged},
        {ST::stCompressionUnknown, 81, SK_Unsupported},
        {ST::stUnsafePath, 1, SK_UnsafePath},
        {ST::stOnFreshen, 0, SK_NotFresher},
    };
    for (const Case& c : cases) {
        // The trace labels each case as type × 1000 + error. For example, stUnsafePath with error
        // 1 is labelled by that type's value × 1000 + 1.
        SCOPED_TRACE(static_cast<int>(c.type) * 1000 + c.error);
        EXPECT_EQ(SkipReasonText(c.type, c.error), GetMsg(c.message));
    }
    EXPECT_EQ(SkipReasonText(ST::stGeneralExtractError, 3), "błąd sumy kontrolnej (CRC)");
}

// ---- Actions 12-14: comments, memory, extra data

TEST_F(CallbackTest, FileCommentAnswers) {
    struct Case {
        const char* name;
        bool assigned;
        bool change;
        std::string newComment;
        int32_t a1;
        std::string text;
        int32_t a2;
    };
    // With no handler, the record comes back untouched (Arg1 77, Arg2 99). With a handler, Arg2
    // becomes the length of the comment: 3 for "old". Arg1 becomes 1 and the text area is replaced
    // only when changed is set. A 600-character comment is cut to 511.
    const std::vector<Case> cases = {
        {"no handler", false, false, "", 77, "c.txt", 99},
        {"unchanged", true, false, "", 0, "c.txt", 3},
        {"changed flag only", true, true, "old", 1, "old", 3},
        {"emptied", true, true, "", 1, "", 0},
        {"long", true, true, std::string(600, 'c'), 1, std::string(511, 'c'), 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen;
        zip.OnFileComment = nullptr;
        if (c.assigned)
            zip.OnFileComment = [&](TObject*, const std::string&, std::string& comment, bool& changed) {
                seen = comment;
                if (c.change) {
                    comment = c.newComment;
                    changed = true;
                }
            };
        KvzCallbackRec rec = MakeRecord(KVZ_ACT_FILE_COMMENT, 77, 99, "c.txt");
        // The handler is offered the comment held in Tail.Comment, not the file name in the text
        // area.
        std::strcpy(rec.Area.Tail.Comment, "old");
        const auto answers = Extract({rec});
        ASSERT_EQ(answers.size(), 1u);
        if (c.assigned) {
            EXPECT_EQ(seen, "old");
        }
        EXPECT_EQ(answers[0].rec.Arg1, c.a1);
        EXPECT_EQ(answers[0].rec.Arg2, c.a2);
        EXPECT_EQ(TextOf(answers[0].rec), c.text);
    }
}

TEST_F(CallbackTest, MemoryRequestResizesTheWorkersBuffer) {
    // Arg2 100 asks for 100 bytes. The worker's ZipStream is resized to that size, and Arg2
    // answers with the low 32 bits of the buffer's address.
    const auto answers = Extract({MakeRecord(KVZ_ACT_MEMORY, 0, 100)});
    EXPECT_EQ(zip.Worker().ZipStream().size(), 100u);
    EXPECT_EQ(answers.at(0).rec.Arg1, 0);
    EXPECT_EQ(static_cast<uint32_t>(answers.at(0).rec.Arg2),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(zip.Worker().ZipStream().data())));
}

TEST_F(CallbackTest, ExtraDataAnswers) {
    const std::string original("\x01\x02\x03\x04", 4);
    std::string seen;
    std::string replacement;
    // The first pass leaves replacement empty and changed false, so nothing is written. Each later
    // pass replaces the data.
    zip.OnFileExtra = [&](TObject*, const std::string&, std::string& data, bool& changed) {
        seen = data;
        if (!replacement.empty() || changed) {
            data = replacement;
            changed = true;
        }
    };
    // Arg2 4 is the length of the data at Aux.Ptr.
    KvzCallbackRec rec = MakeRecord(KVZ_ACT_FILE_EXTRA, 5, 4, "e.txt");
    rec.Area.Tail.Aux.Ptr = const_cast<char*>(original.data());

    auto answers = Extract({rec});
    EXPECT_EQ(seen, original);
    EXPECT_EQ(answers.at(0).rec.Arg1, 5) << "unchanged: nothing written";
    EXPECT_EQ(answers.at(0).rec.Arg2, 4);

    replacement = std::string(10, 'x');
    answers = Extract({rec});
    // Arg1 -1 marks replaced data, and Arg2 gives its length. Ten bytes fit, so they are copied
    // into the text area.
    EXPECT_EQ(answers.at(0).rec.Arg1, -1);
    EXPECT_EQ(answers.at(0).rec.Arg2, 10);
    EXPECT_EQ(std::string(answers.at(0).rec.Area.Text, 10), replacement);

    // 600 bytes are too many for the text area, so the answer points Aux.Ptr at the engine's own
    // copy instead.
    replacement = std::string(600, 'y');
    answers = Extract({rec});
    EXPECT_EQ(answers.at(0).rec.Arg1, -1);
    EXPECT_EQ(answers.at(0).rec.Arg2, 600);
    const void* answered = answers.at(0).rec.Area.Tail.Aux.Ptr;
    const void* offered = rec.Area.Tail.Aux.Ptr;
    EXPECT_NE(answered, offered) << "a long result goes by address";
}

TEST_F(CallbackTest, ExtraDataBufferIsEmptiedWhenTheAddEnds) {
    zip.OnFileExtra = [](TObject*, const std::string&, std::string& data, bool& changed) {
        data = std::string(700, 'z');
        changed = true;
    };
    const std::string original = "abcd";
    KvzCallbackRec rec = MakeRecord(KVZ_ACT_FILE_EXTRA, 0, 4, "e.txt", true);
    rec.Area.Tail.Aux.Ptr = const_cast<char*>(original.data());
    Add({rec});
    // The 700-byte result handed to the library is held by the worker only until AddFiles returns.
    EXPECT_TRUE(zip.Worker().ExtraData().empty());
}

// ---- Action 17: names of files to extract

TEST_F(CallbackTest, ExtractNameIsTakenOnlyForARealChangeOfTheSameKind) {
    struct Case {
        std::string from;
        std::string to;
        bool changed;
        int32_t a1;
    };
    // A new name is taken (Arg1 1) only when changed is set, the name really differs, and both
    // names agree on a trailing slash. Renaming a folder to a file, or a file to a folder, is
    // refused. The 601-character name is taken but cut to KVZ_TEXT_MAX.
    const std::vector<Case> cases = {
        {"a/b.txt", "c.txt", true, 1},
        {"dir/", "new/", true, 1},
        {"dir/", "dir", true, 0},
        {"file", "file/", true, 0},
        {"same", "same", true, 0},
        {"a.txt", "b.txt", false, 0},
        {"x", std::string(600, 'x') + "y", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        zip.OnSetExtName = [&](TObject*, std::string& name, bool& changed) {
            EXPECT_EQ(name, c.from);
            name = c.to;
            changed = c.changed;
        };
        const auto answers = Extract({MakeRecord(KVZ_ACT_EXTRACT_NAME, 9, 0, c.from)});
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].rec.Arg1, c.a1);
        // On a refusal, the text area still holds the original name.
        EXPECT_EQ(TextOf(answers[0].rec), c.a1 == 1 ? c.to.substr(0, KVZ_TEXT_MAX) : c.from);
    }
}

// ---- Other actions, cancelling, failing handlers

TEST_F(CallbackTest, UnknownActionsRaiseNoEventButLetTheCallerCheck) {
    int checks = 0;
    zip.OnCheckTerminate = [&](TObject*, bool&) { ++checks; };
    int progress = 0;
    zip.OnProgress = [&](TObject*, ProgressType, const std::string&, int) { ++progress; };
    // Actions 40 and 63 raise no event. OnCheckTerminate still runs once per callback, and Arg1
    // and Arg2 come back as sent.
    const auto answers = Extract({MakeRecord(40, 1, 2, "x"), MakeRecord(63, 1, 2, "x")});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(answers[1].rec.Arg1, 1);
    EXPECT_EQ(answers[1].rec.Arg2, 2);
}

TEST_F(CallbackTest, CancelFromOnCheckTerminateStopsTheLibrary) {
    // Setting abort on the very first callback returns STOP, so the second TICK is never answered.
    zip.OnCheckTerminate = [](TObject*, bool& abort) { abort = true; };
    const auto answers = Extract({MakeRecord(KVZ_ACT_TICK, 0, 0), MakeRecord(KVZ_ACT_TICK, 0, 0)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, KVZ_CB_STOP);
    EXPECT_EQ(result, GE_DLLCancel);
}

TEST_F(CallbackTest, AFailingHandlerStopsTheCallAndIsNamedInTheError) {
    zip.OnProgress = [](TObject*, ProgressType, const std::string&, int) {
        throw std::runtime_error("boom");
    };
    // An exception escaping a handler returns HANDLER_FAILED and ends the extract with
    // GE_DLLEvent. The error text includes the exception's what() text.
    const auto answers = Extract({MakeRecord(KVZ_ACT_ITEM_START, 0, 1, "a"), MakeRecord(KVZ_ACT_TICK, 0, 0)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, KVZ_CB_HANDLER_FAILED);
    EXPECT_EQ(result, GE_DLLEvent);
    EXPECT_EQ(zip.ErrMessage(), "Błąd biblioteki - wyjątek w obsłudze zdarzenia  #1 \"boom\"");
    EXPECT_EQ(zip.Worker().EventError(), " #1 \"boom\"");
}

TEST_F(CallbackTest, EveryCallbackAfterAFailureAnswersHandlerFailed) {
    // Straight through the callback, as a library that does not stop at once would call it.
    TkvZipWorker& w = zip.Worker();
    // Throwing a non-standard exception records the failure as #0 with empty quotes. The failure
    // sticks: the second call fails even with the handler removed, and the worker's cancel flag
    // stays set.
    w.OnTick = [](TObject*) { throw 42; };
    KvzCallbackRec tick = MakeRecord(KVZ_ACT_TICK, 0, 0);
    tick.Caller.Ptr = &w;
    EXPECT_EQ(ZipCallbackProc(&tick), KVZ_CB_HANDLER_FAILED);
    w.OnTick = nullptr;
    EXPECT_EQ(ZipCallbackProc(&tick), KVZ_CB_HANDLER_FAILED);
    EXPECT_EQ(w.EventError(), " #0 \"\"");
    EXPECT_TRUE(w.Cancel());

    // A later message with error 9 names the failure.
    w.OnMessage = [&](TObject*, int, const std::string& text) { messages.push_back({9, text}); };
    // A message with error 9 arriving after the failure sets ErrMessage from the recorded failure,
    // not from the library's text.
    KvzCallbackRec message = MakeRecord(KVZ_ACT_MESSAGE, 9, 0, "library text");
    message.Caller.Ptr = &w;
    ZipCallbackProc(&message);
    EXPECT_EQ(w.ErrMessage(), "Wyjątek w zdarzeniu  #0 \"\"");
}

} // namespace
