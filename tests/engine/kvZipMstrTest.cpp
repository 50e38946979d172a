// The engine component: initial property values, setter rules, the self-extractor property mapping,
// the permission check with re-entry refusal, and what the start and end steps copy.
#include "kvZipMstr.h"
#include "kvZipMsg.h"
#include "kvZipSFX.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opens the start and end steps to the tests, to hold an operation "running".
class TestMaster : public TkvZipMaster {
public:
    using TCustomKvZipMaster::EndStep;
    using TCustomKvZipMaster::StartStep;
};

// The fixture clears the global message-text hook before and after each test, because a hook taken
// from OnZipStr during a start step outlives the component that installed it and would otherwise
// change the texts GetMsg returns in later tests.
class ZipMasterTest : public ::testing::Test {
protected:
    void SetUp() override { SetZipStrHook(nullptr); }
    void TearDown() override { SetZipStrHook(nullptr); }

    // Every public operation with a result, by name.
    static std::vector<std::pair<const char*, int (*)(TkvZipMaster&)>> Operations() {
        // Each entry wraps one member call in a captureless lambda, which converts to a plain
        // function pointer. The refusal tests loop over these six entries; with UnloadZipLibrary
        // added, that makes the seven refused calls counted in the verbose case.
        return {
            {"AddFiles", [](TkvZipMaster& m) { return m.AddFiles(); }},
            {"ExtractFiles", [](TkvZipMaster& m) { return m.ExtractFiles(); }},
            {"LoadZipLibrary", [](TkvZipMaster& m) { return m.LoadZipLibrary(); }},
            {"LoadUnzipLibrary", [](TkvZipMaster& m) { return m.LoadUnzipLibrary(); }},
            {"ConvertToSfx", [](TkvZipMaster& m) { return m.ConvertToSfx(); }},
            {"ConvertToZip", [](TkvZipMaster& m) { return m.ConvertToZip(); }},
        };
    }
};

// A freshly built component is active with an active worker. It has no error yet (ErrCode -1) and
// is linked both ways to its self-extractor part.
TEST_F(ZipMasterTest, InitialValues) {
    TkvZipMaster m;
    EXPECT_TRUE(m.Active());
    EXPECT_TRUE(m.Worker().Active());
    EXPECT_EQ(m.AddCompLevel(), 9);
    EXPECT_EQ(m.AddFrom(), 0.0);
    EXPECT_TRUE(m.AddOptions().Empty());
    // 0x1FFFF has its low 17 bits set. assJAR is inside that range and assEXE is outside it.
    EXPECT_EQ(m.AddStoreSuffixes().Bits(), 0x1FFFFu); // assGIF .. assJAR
    EXPECT_TRUE(m.AddStoreSuffixes().Contains(AddStoreSuffixEnum::assJAR));
    EXPECT_FALSE(m.AddStoreSuffixes().Contains(AddStoreSuffixEnum::assEXE));
    EXPECT_EQ(m.CodePage(), CodePageOpts::cpAuto);
    EXPECT_EQ(m.DLLDirectory(), "");
    EXPECT_EQ(m.ExtAddStoreSuffixes(), "");
    EXPECT_EQ(m.ExtrBaseDir(), "");
    EXPECT_TRUE(m.ExtrOptions().Empty());
    EXPECT_TRUE(m.FSpecArgs().empty());
    EXPECT_TRUE(m.FSpecArgsExcl().empty());
    EXPECT_EQ(m.HowToDelete(), DeleteOpts::htdAllowUndo);
    EXPECT_EQ(m.PasswordReqCount(), 1u);
    EXPECT_EQ(m.RootDir(), "");
    EXPECT_EQ(m.TempDir(), "");
    EXPECT_FALSE(m.Trace());
    EXPECT_FALSE(m.Unattended());
    EXPECT_FALSE(m.UseDirOnlyEntries());
    EXPECT_FALSE(m.Verbose());
    // The text "1.78" and the worker's number 178 are the same version, once as text and once as a
    // number.
    EXPECT_EQ(m.VersionInfo(), "1.78");
    EXPECT_EQ(m.ZipFileName(), "");
    EXPECT_EQ(m.Password(), "");
    EXPECT_TRUE(m.ConfirmErase());
    EXPECT_EQ(m.KeepFreeOnAllDisks(), 0u);
    EXPECT_EQ(m.KeepFreeOnDisk1(), 0u);
    EXPECT_EQ(m.MaxVolumeSize(), 0);
    EXPECT_EQ(m.MinFreeVolumeSize(), 65536);
    EXPECT_TRUE(m.SpanOptions().Empty());
    EXPECT_EQ(m.SFXCaption(), "");
    EXPECT_EQ(m.SFXCommandLine(), "");
    EXPECT_EQ(m.SFXDefaultDir(), "");
    EXPECT_EQ(m.SFXMessage(), "");
    EXPECT_EQ(m.SFXPath(), "KVSFXPL.BIN");
    EXPECT_TRUE(m.SFXIcon().empty());
    EXPECT_TRUE(m.SFXOptions().Empty());
    EXPECT_EQ(m.SFXOverWriteMode(), OvrOpts::OvrConfirm);
    EXPECT_EQ(m.ErrCode(), -1);
    EXPECT_FALSE(m.ZipLibraryBusy());
    EXPECT_FALSE(m.UnzipLibraryBusy());
    // StartStep later sets the worker's sender to the component itself, as the copy test checks.
    EXPECT_EQ(m.Worker().Sender(), &m.Worker()); // until the first operation
    EXPECT_EQ(m.Worker().SFX(), &m.SFX());
    EXPECT_EQ(m.SFX().Owner(), &m);
}

// The setter clamps only from above. With 200, the read gives 15; 16 also gives 15; 0 stays 0,
// since there is no lower bound. The worker's own setter applies the same cap.
TEST_F(ZipMasterTest, PasswordReqCountIsCappedAtFifteen) {
    TkvZipMaster m;
    const std::pair<unsigned, unsigned> cases[] = {{200, 15}, {0, 0}, {15, 15}, {16, 15}, {3, 3}};
    for (auto [written, read] : cases) {
        m.SetPasswordReqCount(written);
        EXPECT_EQ(m.PasswordReqCount(), read) << written;
    }
    m.Worker().SetPasswordReqCount(200);
    EXPECT_EQ(m.Worker().PasswordReqCount(), 15u);
}

// The setter is accepted but has no effect. Both the text and the worker's numeric version stay at
// their built-in values.
TEST_F(ZipMasterTest, VersionInfoCannotBeWritten) {
    TkvZipMaster m;
    m.SetVersionInfo("9.99");
    EXPECT_EQ(m.VersionInfo(), "1.78");
    EXPECT_EQ(m.Worker().Version(), 178);
}

struct SfxOptionCase {
    const char* name;
    SFXOpts written;
    uint16_t stored;
    SFXOpts read;
};

// Each of the five kept options has its own bit, from 0x01 to 0x10. SFXCheckSize has no bit, so it
// is lost on write. That is why "everything" stores 0x1F and reads back without SFXCheckSize.
TEST_F(ZipMasterTest, SfxOptionsMapIntoTheFiveBitOptionWord) {
    using E = SFXOptsEnum;
    const SfxOptionCase cases[] = {
        {"empty", {}, 0, {}},
        {"ask command line", {E::SFXAskCmdLine}, 0x01, {E::SFXAskCmdLine}},
        {"ask files", {E::SFXAskFiles}, 0x02, {E::SFXAskFiles}},
        {"hide overwrite box", {E::SFXHideOverWriteBox}, 0x04, {E::SFXHideOverWriteBox}},
        {"auto run", {E::SFXAutoRun}, 0x08, {E::SFXAutoRun}},
        {"no success message", {E::SFXNoSuccessMsg}, 0x10, {E::SFXNoSuccessMsg}},
        {"check size is dropped", {E::SFXCheckSize}, 0, {}},
        {"everything",
         {E::SFXAskCmdLine, E::SFXAskFiles, E::SFXAutoRun, E::SFXHideOverWriteBox, E::SFXCheckSize,
          E::SFXNoSuccessMsg},
         0x1F,
         {E::SFXAskCmdLine, E::SFXAskFiles, E::SFXAutoRun, E::SFXHideOverWriteBox, E::SFXNoSuccessMsg}},
    };
    for (const SfxOptionCase& c : cases) {
        TkvZipMaster m;
        m.SetSFXOptions(c.written);
        EXPECT_EQ(m.SFX().Options(), c.stored) << c.name;
        EXPECT_EQ(m.SFXOptions(), c.read) << c.name;
    }
}

// On read the word is masked to its five known bits. 0xFFE8 masked with 0x1F gives 0x08, which
// leaves only auto run.
TEST_F(ZipMasterTest, SfxOptionWordReadsBackOnlyItsFiveBits) {
    TkvZipMaster m;
    m.SFX().SetOptions(0xFFE8); // auto run and bits the engine does not know
    EXPECT_EQ(m.SFXOptions(), SFXOpts{SFXOptsEnum::SFXAutoRun});
}

// The three modes are stored as 0, 1 and 2. Any other stored number, such as 7 below, reads back
// as OvrConfirm.
TEST_F(ZipMasterTest, SfxOverwriteModeIsStoredAsANumber) {
    const std::pair<OvrOpts, uint8_t> cases[] = {
        {OvrOpts::OvrAlways, 0}, {OvrOpts::OvrNever, 1}, {OvrOpts::OvrConfirm, 2}};
    for (auto [mode, stored] : cases) {
        TkvZipMaster m;
        m.SetSFXOverWriteMode(mode);
        EXPECT_EQ(m.SFX().OverWriteMode(), stored);
        EXPECT_EQ(m.SFXOverWriteMode(), mode);
    }
    TkvZipMaster m;
    m.SFX().SetOverWriteMode(7);
    EXPECT_EQ(m.SFXOverWriteMode(), OvrOpts::OvrConfirm);
}

struct SfxMessageCase {
    const char* name;
    std::string written;
    std::string stored;
    int32_t style;
};

// Only a leading 0x01 or 0x02 is taken as a style marker; it selects style 65 or 36 and is removed
// from the stored text. The literals are split after the escape because C and E are hex digits:
// written as "\x01Continue?", the escape would swallow the C.
TEST_F(ZipMasterTest, SfxMessageLeadingControlCharacterSelectsTheStyle) {
    const SfxMessageCase cases[] = {
        {"OK/Cancel with information",
         "\x01"
         "Continue?",
         "Continue?", 65},
        {"Yes/No with question",
         "\x02"
         "Extract?",
         "Extract?", 36},
        {"plain", "Hello", "Hello", 0},
        {"empty", "", "", 0},
        {"control character alone", std::string("\x01"), "", 65},
        {"only the first character counts", "a\x01", "a\x01", 0},
        {"other control characters stay", "\x03x", "\x03x", 0},
    };
    // Each case starts from a message whose marker has already set style 36. Cases with no marker
    // therefore show that the style is reset to 0, not merely left alone.
    for (const SfxMessageCase& c : cases) {
        TkvZipMaster m;
        m.SetSFXMessage("\x02previous"); // a plain message must reset an earlier style
        m.SetSFXMessage(c.written);
        EXPECT_EQ(m.SFXMessage(), c.stored) << c.name;
        EXPECT_EQ(m.SFX().Message(), c.stored) << c.name;
        EXPECT_EQ(m.SFX().MessageStyle(), c.style) << c.name;
    }
}

// Caption, command line, default folder, path and icon are passed through unchanged in both
// directions between the component and its self-extractor.
TEST_F(ZipMasterTest, SfxTextsAndIconGoToTheSelfExtractor) {
    TkvZipMaster m;
    m.SetSFXCaption("Cap");
    m.SetSFXCommandLine("run");
    m.SetSFXDefaultDir("/tmp/out");
    m.SetSFXPath("/opt/tobolar/Dremlox.exe");
    m.SetSFXIcon({1, 2, 3});
    EXPECT_EQ(m.SFX().Caption(), "Cap");
    EXPECT_EQ(m.SFX().CommandLine(), "run");
    EXPECT_EQ(m.SFX().DefaultDir(), "/tmp/out");
    EXPECT_EQ(m.SFX().Path(), "/opt/tobolar/Dremlox.exe");
    EXPECT_EQ(m.SFX().Icon(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(m.SFXCaption(), "Cap");
    EXPECT_EQ(m.SFXCommandLine(), "run");
    EXPECT_EQ(m.SFXDefaultDir(), "/tmp/out");
    EXPECT_EQ(m.SFXPath(), "/opt/tobolar/Dremlox.exe");
    EXPECT_EQ(m.SFXIcon(), (std::vector<uint8_t>{1, 2, 3}));
}

// An inactive component returns -255 from every operation without any side effect. It sends no
// message, sets no re-entry mark, leaves ErrCode at -1 and copies nothing into the worker.
TEST_F(ZipMasterTest, InactiveComponentRefusesEveryOperation) {
    TkvZipMaster m;
    m.SetActive(false);
    EXPECT_FALSE(m.Worker().Active());
    bool messaged = false;
    // The handler only records whether any message arrived at all.
    m.OnMessage = [&](TObject*, int, const std::string&) { messaged = true; };
    m.SetVerbose(true);
    m.SetFSpecArgs({"a/*"});
    for (auto& [name, op] : Operations())
        EXPECT_EQ(op(m), -255) << name;
    m.UnloadZipLibrary();
    m.UnloadUnzipLibrary();
    EXPECT_FALSE(messaged);
    EXPECT_FALSE(m.Reentry());
    EXPECT_EQ(m.ErrCode(), -1);
    EXPECT_EQ(m.FSpecArgs(), std::vector<std::string>{"a/*"});
    EXPECT_FALSE(m.Worker().Verbose()); // nothing was copied
    m.SetActive(true);
    EXPECT_TRUE(m.Worker().Active());
    EXPECT_NE(m.AddFiles(), -255);
}

// While loading, the worker stays inactive whatever SetActive says. Loaded then applies the last
// requested state, active in the first case and inactive in the second.
TEST_F(ZipMasterTest, LoadingComponentRefusesOperationsAndKeepsTheWorkerInactive) {
    TkvZipMaster m;
    m.BeginLoading();
    EXPECT_FALSE(m.Worker().Active());
    m.SetActive(true);
    EXPECT_FALSE(m.Worker().Active());
    EXPECT_EQ(m.AddFiles(), -255);
    m.Loaded();
    EXPECT_TRUE(m.Worker().Active());
    EXPECT_NE(m.AddFiles(), -255);

    TkvZipMaster inactive;
    inactive.BeginLoading();
    inactive.SetActive(false);
    inactive.Loaded();
    EXPECT_FALSE(inactive.Worker().Active());
}

// A call made while a start step is open is refused with -255, and the re-entry mark is set on
// both the component and the worker. Only when verbose, each refused call also sends one note:
// code 0, text "Re-entry", sender the component.
TEST_F(ZipMasterTest, CallDuringAnOperationIsRefusedAndReportedWhenVerbose) {
    for (bool verbose : {true, false}) {
        SCOPED_TRACE(verbose);
        TestMaster m;
        std::vector<std::pair<int, std::string>> messages;
        m.OnMessage = [&](TObject* sender, int code, const std::string& text) {
            EXPECT_EQ(sender, &m);
            messages.emplace_back(code, text);
        };
        m.SetVerbose(verbose);
        // StartStep without a matching EndStep leaves the component busy, which imitates an
        // operation in progress.
        m.StartStep();
        EXPECT_TRUE(m.Busy());
        for (auto& [name, op] : Operations())
            EXPECT_EQ(op(m), -255) << name;
        m.UnloadZipLibrary();
        EXPECT_TRUE(m.Reentry());
        EXPECT_TRUE(m.Worker().Reentered());
        EXPECT_EQ(messages.size(), verbose ? 7u : 0u);
        for (auto& [code, text] : messages) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(text, "Re-entry");
        }
        EXPECT_EQ(m.ErrCode(), -1); // a note is no error
        m.EndStep();
        EXPECT_FALSE(m.Busy());
        EXPECT_TRUE(m.Reentry()); // kept after the operation that saw it
        m.StartStep();            // the next operation clears the mark
        EXPECT_FALSE(m.Reentry());
        m.EndStep();
    }
}

// Setting the archive name on an active component reads its directory at once, and that read
// raises OnDirUpdate. A call made from inside that handler is refused exactly as a call during any
// other running operation, with a single verbose note.
TEST_F(ZipMasterTest, CallFromAnEventHandlerOfARunningOperationIsRefused) {
    testenv::TempDir dir;
    const std::string archive = (dir / "empty.zip").string();
    // Four signature bytes plus 18 zero bytes make the 22-byte end record of an archive with no
    // entries.
    testenv::WriteFile(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    TkvZipMaster m;
    m.SetVerbose(true);
    std::vector<std::pair<int, std::string>> messages;
    m.OnMessage = [&](TObject*, int code, const std::string& text) { messages.emplace_back(code, text); };
    int nested = 0;
    m.OnDirUpdate = [&](TObject*) { nested = m.AddFiles(); };
    m.SetZipFileName(archive);
    EXPECT_EQ(nested, -255);
    EXPECT_TRUE(m.Reentry());
    EXPECT_EQ(messages, (std::vector<std::pair<int, std::string>>{{0, "Re-entry"}}));
}

// While busy, the name setter is ignored silently. It checks only the busy state and does not go
// through the re-entry refusal.
TEST_F(ZipMasterTest, ZipFileNameIsIgnoredWhileAnOperationRuns) {
    TestMaster m;
    m.SetZipFileName("/tmp/a.zip");
    m.StartStep();
    m.SetZipFileName("/tmp/b.zip");
    m.EndStep();
    EXPECT_EQ(m.ZipFileName(), "/tmp/a.zip");
    EXPECT_FALSE(m.Reentry()); // only the busy mark is tested: no re-entry is noted
}

// When inactive, the name is still stored, in both the component and the worker. Only the
// directory read is put off.
TEST_F(ZipMasterTest, ZipFileNameIsStoredWhileInactive) {
    TkvZipMaster m;
    m.SetActive(false);
    m.SetZipFileName("/tmp/a.zip");
    EXPECT_EQ(m.ZipFileName(), "/tmp/a.zip");
    EXPECT_EQ(m.Worker().ZipFileName(), "/tmp/a.zip");
}

// The pending-read mark is cleared only when the state changes from inactive to active. Setting
// inactive again leaves the mark in place.
TEST_F(ZipMasterTest, TurningActiveClearsThePendingDirectoryRead) {
    TkvZipMaster m;
    m.SetActive(false);
    m.Worker().SetListPending(true);
    m.SetActive(false); // no change: the mark stays
    EXPECT_TRUE(m.Worker().ListPending());
    m.SetActive(true);
    EXPECT_FALSE(m.Worker().ListPending());
}

// A read put off while inactive runs exactly once, when the component becomes active again. After
// that, setting the name on an active component reads at once.
TEST_F(ZipMasterTest, DirectoryReadAskedForWhileInactiveRunsWhenActive) {
    testenv::TempDir dir;
    const std::string archive = (dir / "empty.zip").string();
    testenv::WriteFile(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    TkvZipMaster m;
    int listings = 0;
    m.OnDirUpdate = [&](TObject* sender) {
        EXPECT_EQ(sender, &m);
        ++listings;
    };
    m.SetActive(false);
    m.SetZipFileName(archive);
    EXPECT_EQ(listings, 0);
    EXPECT_TRUE(m.Worker().ListPending());
    EXPECT_EQ(m.AddFiles(), -255);
    m.SetActive(true);
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(m.Worker().ListPending());
    m.SetActive(false);
    m.SetActive(true); // nothing pending any more
    EXPECT_EQ(listings, 1);
    m.SetZipFileName(archive); // active: read at once
    EXPECT_EQ(listings, 2);
}

// StartStep copies every property and handler into the worker, converting some on the way.
TEST_F(ZipMasterTest, StartStepCopiesPropertiesIntoTheWorker) {
    TestMaster m;
    m.SetAddCompLevel(6);
    m.SetAddFrom(40000.5);
    m.SetAddOptions({AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddEncrypt});
    m.SetAddStoreSuffixes({AddStoreSuffixEnum::assZIP, AddStoreSuffixEnum::assRAR});
    m.SetExtAddStoreSuffixes("TAR;tgz");
    m.SetCodePage(CodePageOpts::cpOEM);
    m.SetExtrBaseDir("/tmp/out");
    m.SetExtrOptions({ExtrOptsEnum::ExtrTest});
    m.SetUnattended(true);
    m.SetVerbose(true);
    m.SetTrace(true);
    m.SetDLLDirectory("/opt/tobolar/");
    m.SetTempDir("/tmp/t");
    m.SetFSpecArgs({"a/*", "b/*"});
    m.SetFSpecArgsExcl({"*.o"});
    m.SetHowToDelete(DeleteOpts::htdFinal);
    m.SetPassword("pw");
    m.SetPasswordReqCount(7);
    m.SetRootDir("/root/dir");
    m.SetUseDirOnlyEntries(true);
    m.SetKeepFreeOnAllDisks(11);
    m.SetKeepFreeOnDisk1(12);
    m.SetMaxVolumeSize(1440000);
    m.SetMinFreeVolumeSize(1000);
    m.SetSpanOptions({SpanOptsEnum::spCompatName});
    m.SetConfirmErase(false);
    m.OnMessage = [](TObject*, int, const std::string&) {};
    m.OnStatusDisk = [](TObject*, int, const std::string&, TZipDiskStatus, TZipDiskAction&) {};
    // Closing the step right away is enough to inspect what was copied.
    m.StartStep();
    m.EndStep();

    TkvZipWorker& w = m.Worker();
    EXPECT_EQ(w.Sender(), &m);
    EXPECT_EQ(w.AddCompLevel(), 6);
    EXPECT_EQ(w.AddFrom(), 40000.5);
    EXPECT_EQ(w.AddOptions(), m.AddOptions());
    // The extra suffix text "TAR;tgz" becomes ".tar:.tgz:", and because it is not empty, assEXT is
    // added to the worker's suffix set.
    EXPECT_EQ(w.AddStoreSuffixes(), (AddStoreExts{AddStoreSuffixEnum::assZIP, AddStoreSuffixEnum::assRAR,
                                                  AddStoreSuffixEnum::assEXT}));
    EXPECT_EQ(w.ExtAddStoreSuffixes(), ".tar:.tgz:");
    EXPECT_EQ(w.CodePage(), CodePageOpts::cpOEM);
    EXPECT_EQ(w.ExtrBaseDir(), "/tmp/out");
    EXPECT_EQ(w.ExtrOptions(), m.ExtrOptions());
    EXPECT_TRUE(w.Unattended());
    EXPECT_TRUE(w.Verbose());
    EXPECT_TRUE(w.Trace());
    // The folder is copied without its trailing slash.
    EXPECT_EQ(w.DllDirectory(), "/opt/tobolar");
    EXPECT_EQ(w.TempDir(), "/tmp/t");
    EXPECT_EQ(w.FSpecArgsExcl(), std::vector<std::string>{"*.o"});
    EXPECT_EQ(w.HowToDelete(), DeleteOpts::htdFinal);
    EXPECT_EQ(w.Password(), "pw");
    EXPECT_EQ(w.PasswordReqCount(), 7u);
    EXPECT_EQ(w.RootDir(), "/root/dir");
    EXPECT_TRUE(w.UseDirOnlyEntries());
    EXPECT_EQ(w.KeepFreeOnAllDisks(), 11u);
    EXPECT_EQ(w.KeepFreeOnDisk1(), 12u);
    EXPECT_EQ(w.MaxVolumeSize(), 1440000);
    EXPECT_EQ(w.MinFreeVolumeSize(), 1000);
    EXPECT_EQ(w.SpanOptions(), SpanOpts{SpanOptsEnum::spCompatName});
    EXPECT_FALSE(w.ConfirmErase());
    EXPECT_TRUE(static_cast<bool>(w.OnMessage));
    EXPECT_TRUE(static_cast<bool>(w.OnStatusDisk));
    // No tick handler was set, so the worker's stays empty.
    EXPECT_FALSE(static_cast<bool>(w.OnTick));
    EXPECT_EQ(w.FSpecArgs(), (std::vector<std::string>{"a/*", "b/*"}));
    EXPECT_FALSE(w.Busy());
    // Lists the work left alone stay with the component.
    EXPECT_EQ(m.FSpecArgs(), (std::vector<std::string>{"a/*", "b/*"}));

    // Emptied texts and handlers are copied too.
    m.SetExtAddStoreSuffixes("");
    // Empty values overwrite the earlier ones rather than being skipped. An empty suffix text also
    // removes assEXT from the worker's set.
    m.SetDLLDirectory("");
    m.OnMessage = nullptr;
    m.StartStep();
    m.EndStep();
    EXPECT_FALSE(w.AddStoreSuffixes().Contains(AddStoreSuffixEnum::assEXT));
    EXPECT_EQ(w.ExtAddStoreSuffixes(), "");
    EXPECT_EQ(w.DllDirectory(), "");
    EXPECT_FALSE(static_cast<bool>(w.OnMessage));
}

// EndStep copies the worker's two file-spec lists back into the component. Emptying them in the
// worker during the step therefore empties the component's lists as well.
TEST_F(ZipMasterTest, EndStepTakesBackTheWorkersFileSpecLists) {
    TestMaster m;
    m.SetFSpecArgs({"a/*"});
    m.SetFSpecArgsExcl({"*.o"});
    m.StartStep();
    m.Worker().FSpecArgs().clear();
    m.Worker().FSpecArgsExcl().clear();
    m.EndStep();
    EXPECT_TRUE(m.FSpecArgs().empty());
    EXPECT_TRUE(m.FSpecArgsExcl().empty());
}

// GetMsg uses the hook installed at the last start or end step. It returns the built-in text
// before any step, the hook's text ("hook 10103" for GE_NoMem) after one, and the built-in text
// again only after a step run with OnZipStr cleared.
TEST_F(ZipMasterTest, MessageHookFollowsOnZipStrOfTheLastOperation) {
    TestMaster m;
    m.SetUnattended(true);
    m.OnZipStr = [](int id, std::string& text) { text = "hook " + std::to_string(id); };
    EXPECT_EQ(GetMsg(GE_NoMem), "Wymagana pamięć nie jest dostępna"); // not before an operation
    m.StartStep();
    m.EndStep();
    EXPECT_EQ(GetMsg(GE_NoMem), "hook 10103"); // kept between operations
    m.OnZipStr = nullptr;
    m.ConvertToSfx(); // no start and end steps: the hook stays
    EXPECT_EQ(GetMsg(GE_NoMem), "hook 10103");
    m.StartStep();
    m.EndStep();
    EXPECT_EQ(GetMsg(GE_NoMem), "Wymagana pamięć nie jest dostępna");
}

// A cancel request reaches the worker even while the component is inactive, and it can be
// withdrawn.
TEST_F(ZipMasterTest, RequestCancelWorksAtAnyTime) {
    TkvZipMaster m;
    m.SetActive(false);
    m.RequestCancel(true);
    EXPECT_TRUE(m.Worker().Cancel());
    m.RequestCancel(false);
    EXPECT_FALSE(m.Worker().Cancel());
}

// Both library busy flags are read straight from the worker, each on its own.
TEST_F(ZipMasterTest, LibraryBusyFlagsAreTheWorkers) {
    TkvZipMaster m;
    m.Worker().SetZipBusy(true);
    EXPECT_TRUE(m.ZipLibraryBusy());
    EXPECT_FALSE(m.UnzipLibraryBusy());
    m.Worker().SetUnzBusy(true);
    EXPECT_TRUE(m.UnzipLibraryBusy());
}

struct ExtSuffixCase {
    const char* text;
    const char* converted;
};

// Semicolons, commas and colons all separate suffixes. Each piece is lowercased and given one
// leading dot, unless it already starts with one; inner spaces are kept. An empty piece becomes
// ".", except after the last separator: "tar;" gives only ".tar:", while ";" gives ".:".
TEST(ZipWorkerTest, ExtraStoreSuffixesAreConvertedToTheLibraryList) {
    const ExtSuffixCase cases[] = {
        {"TAR;tgz", ".tar:.tgz:"},
        {".tar", ".tar:"},
        {"a,b:c", ".a:.b:.c:"},
        {"a;;b", ".a:.:.b:"},
        {"tar;", ".tar:"},
        {"Tar, Gz", ".tar:. gz:"},
        {";", ".:"},
    };
    for (const ExtSuffixCase& c : cases) {
        TkvZipWorker w;
        w.SetExtAddStoreSuffixes(c.text);
        EXPECT_EQ(w.ExtAddStoreSuffixes(), c.converted) << c.text;
        EXPECT_TRUE(w.AddStoreSuffixes().Contains(AddStoreSuffixEnum::assEXT)) << c.text;
    }
}

// Setting the cancel flag twice in a row leaves it set.
TEST(ZipWorkerTest, CancelFlag) {
    TkvZipWorker w;
    EXPECT_FALSE(w.Cancel());
    w.SetCancel(true);
    EXPECT_TRUE(w.Cancel());
    w.SetCancel(true);
    EXPECT_TRUE(w.Cancel());
}

} // namespace
