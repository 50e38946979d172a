// The add and the extract from the engine's side: every switch of the two command blocks, checked
// byte by byte as the stub library received it, the file-spec line syntax, every stop and state rule
// of the two operations, and round trips through the real libraries.
#include "FakeZipUi.h"
#include "StubControl.h"
#include "ZipBuilder.h"
#include "kvZCallBck.h"
#include "kvZipDll.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"
#include "testenv.h"

#include "PathUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A field of a packed block as a value: the test macros take references, which a packed field
// cannot give.
template <typename T> T Unpacked(T value) {
    return value;
}

// The pointer fields carry addresses that change from run to run; the tests compare what they point
// to separately and the rest of a block byte for byte.
void ClearAddresses(KvzZipCmd& b) {
    b.Handle = nullptr;
    b.Caller = nullptr;
    b.Callback = nullptr;
    b.Password = nullptr;
    b.StoreSuffixes = nullptr;
    b.ArchiveName = nullptr;
    b.TempDir = nullptr;
    b.ArchiveComment = nullptr;
    b.FileSpecs = nullptr;
    b.Excludes = nullptr;
    b.RootDir = nullptr;
}

void ClearAddresses(KvzUnzCmd& b) {
    b.Handle = nullptr;
    b.Caller = nullptr;
    b.Callback = nullptr;
    b.Password = nullptr;
    b.ArchiveName = nullptr;
    b.FileSpecs = nullptr;
    b.BaseDir = nullptr;
}

// Both blocks arrive by value, so clearing their addresses leaves the caller's copies untouched.
// All sizeof(T) bytes are compared, padding and reserved bytes included, and each mismatch is
// reported with its offset.
template <typename T> void ExpectSameBytes(T actual, T expected) {
    ClearAddresses(actual);
    ClearAddresses(expected);
    const auto* a = reinterpret_cast<const uint8_t*>(&actual);
    const auto* e = reinterpret_cast<const uint8_t*>(&expected);
    for (size_t i = 0; i < sizeof(T); ++i)
        EXPECT_EQ(a[i], e[i]) << "byte " << i;
}

// The compressor block of a default engine adding one specification.
KvzZipCmd DefaultZipBlock() {
    // The block is value-initialised, so every field and reserved byte not set here is zero, as a
    // block from the engine must be. FileSpecCount is 1 because AddTo sends {"a.txt"} by default.
    // The date is what FormatFromDate(0) gives (see StoreSuffixesAndDates), so an unset from-date
    // goes out as day zero.
    KvzZipCmd b{};
    b.Version = KVZ_ENGINE_VERSION;
    b.NoSeparateDirs = KVZ_TRUE;
    b.Reserved56 = KVZ_TRUE;
    b.Level = 9;
    b.JunkDirNames = KVZ_TRUE;
    b.NoSafe = KVZ_TRUE;
    // Eight bytes are copied with no terminator: the field holds exactly the eight characters "MM
    // DD YY".
    std::memcpy(b.Date, "12 30 99", 8);
    b.FileSpecCount = 1;
    b.AllowUndo = KVZ_TRUE;
    b.OemCodePage = 852;
    b.Version2 = KVZ_ENGINE_VERSION;
    b.BlockTag = KVZ_BLOCK_TAG;
    return b;
}

// The store-suffix text of a default engine: colon-separated, with no colon after the last suffix.
const char* const kDefaultSuffixes =
    ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha:.rar:.ace:.cab:.gz:"
    ".gzip:.jar";

// Concatenates text the given number of times; zero or a negative count gives an empty string. It
// builds an 80-letter password whose letters take more than one byte each.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Every test gets two stub libraries, one per library file name, and a temporary folder holding
// arc.zip with two entries for the extract tests. It also gets an engine that loads the stubs,
// never shows a dialog, and appends every message it reports to messages.
class EngineStubTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so both stubs and the temporary folder exist before
    // the engine and before this body writes arc.zip.
    EngineStubTest() : zipStub("libzipdll.so"), unzStub("libunzdll.so") {
        testenv::WriteFile(tmp / "arc.zip",
                           testzip::ZipBuilder().Add("a.txt", "x").Add("b.txt", "y").Build());
        zip.SetDLLDirectory(StubLibDir());
        zip.SetUnattended(true);
        // Each message is kept with its code, so tests can look for a stop by code with Reported
        // and still print the text when an assertion fails.
        zip.OnMessage = [this](TObject*, int code, const std::string& text) {
            messages.push_back({code, text});
        };
    }

    int AddTo(const std::string& name, const std::vector<std::string>& specs = {"a.txt"}) {
        // An empty name is passed on as empty, so the no-archive-name stop can be reached; any
        // other name is placed inside the temporary folder.
        zip.SetZipFileName(name.empty() ? name : (tmp / name).string());
        zip.SetFSpecArgs(specs);
        return zip.AddFiles();
    }

    // With the default empty list no specification record is sent, and the block's FileSpecCount
    // stays 0 as in DefaultUnzBlock.
    int ExtractFrom(const std::string& name, const std::vector<std::string>& specs = {}) {
        zip.SetZipFileName(name.empty() ? name : (tmp / name).string());
        zip.SetFSpecArgs(specs);
        return zip.ExtractFiles();
    }

    // Matches on the code alone; the text is ignored.
    bool Reported(int code) const {
        return std::any_of(messages.begin(), messages.end(),
                           [code](const auto& m) { return m.first == code; });
    }

    StubControl zipStub;
    StubControl unzStub;
    testenv::TempDir tmp;
    TkvZipMaster zip;
    // Code and text of each message in the order reported; tests that check several cases clear it
    // between them.
    std::vector<std::pair<int, std::string>> messages;
};

// ---- Compressor block

TEST_F(EngineStubTest, DefaultCompressorBlock) {
    ASSERT_EQ(AddTo("new.zip"), 0);
    ASSERT_EQ(zipStub.CallCount(), 1);
    // LastBlock gives a copy of the block as the stub library received it.
    const KvzZipCmd b = zipStub.LastBlock<KvzZipCmd>();
    ExpectSameBytes(b, DefaultZipBlock());
    // ExpectSameBytes nulls the pointer fields, so they are checked one by one here. Caller is the
    // engine's worker, not the master object itself.
    EXPECT_EQ(Unpacked(b.Handle), nullptr);
    EXPECT_EQ(Unpacked(b.Caller), static_cast<void*>(&zip.Worker()));
    EXPECT_EQ(Unpacked(b.Callback), &ZipCallbackProc);
    EXPECT_NE(Unpacked(b.FileSpecs), nullptr);
    // Fields the default engine leaves empty reach the stub as null pointers, which TextOf shows
    // as "<null>".
    EXPECT_EQ(zipStub.TextOf("ArchiveName"), (tmp / "new.zip").string());
    EXPECT_EQ(zipStub.TextOf("StoreSuffixes"), kDefaultSuffixes);
    for (const char* none : {"Password", "TempDir", "ArchiveComment", "RootDir"})
        EXPECT_EQ(zipStub.TextOf(none), "<null>") << none;

    KvzZipFileSpec spec{};
    spec.Recurse = 0;
    spec.Encrypt = 0;
    const KvzZipFileSpec got = zipStub.SpecRecord<KvzZipFileSpec>(0);
    // The comparison skips the record's leading pointer-sized bytes, whose address changes from
    // run to run, and compares the next eight bytes against a zeroed record.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(&got) + sizeof(void*),
                             reinterpret_cast<const uint8_t*>(&spec) + sizeof(void*), 8));
    EXPECT_EQ(got.Encrypt, 0);
    EXPECT_EQ(got.Recurse, 0);
    EXPECT_EQ(Unpacked(got.Password), nullptr);
    for (uint8_t byte : got.Reserved22)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(zipStub.TextOf("Spec0.FileSpec"), "a.txt");
}

// Each case builds a fresh engine, applies one switch through setup, and expects the default block
// with only the fields its expect lambda changes. texts checks the strings behind pointer fields
// by the stub's key names.
TEST_F(EngineStubTest, EveryCompressorSwitchLandsInItsField) {
    using AO = AddOptsEnum;
    struct Case {
        const char* name;
        std::function<void(TkvZipMaster&)> setup;
        std::function<void(KvzZipCmd&)> expect;
        std::map<std::string, std::string> texts;
    };
    // The option set is captured by value, so the returned setup outlives this call.
    auto options = [](AddOpts o) { return [o](TkvZipMaster& z) { z.SetAddOptions(o); }; };
    const std::vector<Case> cases = {
        {"AddDirNames", options({AO::AddDirNames}), [](KvzZipCmd& b) { b.JunkDirNames = 0; }, {}},
        {"AddRecurseDirs", options({AO::AddRecurseDirs}), [](KvzZipCmd& b) { b.Recurse = KVZ_TRUE16; }, {}},
        {"AddMove", options({AO::AddMove}), [](KvzZipCmd& b) { b.Move = KVZ_TRUE; }, {}},
        {"StoreSymLinks",
         [](TkvZipMaster& z) { z.SetStoreSymLinks(true); },
         [](KvzZipCmd& b) { b.StoreLinks = KVZ_TRUE; },
         {}},
        {"AesEncryption",
         [](TkvZipMaster& z) { z.SetAesEncryption(true); },
         [](KvzZipCmd& b) { b.Aes = KVZ_TRUE; },
         {}},
        {"AddFreshen", options({AO::AddFreshen}), [](KvzZipCmd& b) { b.Freshen = KVZ_TRUE; }, {}},
        {"AddUpdate", options({AO::AddUpdate}), [](KvzZipCmd& b) { b.Update = KVZ_TRUE; }, {}},
        {"freshen and update give update",
         options({AO::AddFreshen, AO::AddUpdate}),
         [](KvzZipCmd& b) { b.Update = KVZ_TRUE; },
         {}},
        {"AddZipTime", options({AO::AddZipTime}), [](KvzZipCmd& b) { b.ZipTime = KVZ_TRUE; }, {}},
        {"AddForceDOS", options({AO::AddForceDOS}), [](KvzZipCmd& b) { b.ForceDOS = KVZ_TRUE; }, {}},
        {"AddHiddenFiles",
         options({AO::AddHiddenFiles}),
         [](KvzZipCmd& b) { b.AddHiddenFiles = KVZ_TRUE; },
         {}},
        {"AddArchiveOnly", options({AO::AddArchiveOnly}), [](KvzZipCmd& b) { b.ArchiveOnly = 1; }, {}},
        {"AddResetArchive", options({AO::AddResetArchive}), [](KvzZipCmd& b) { b.ResetArchive = 1; }, {}},
        {"AddEncrypt with a password",
         [](TkvZipMaster& z) {
             // With encryption on, the password goes out twice: in the block and in the first
             // specification record.
             z.SetAddOptions({AO::AddEncrypt});
             z.SetPassword("pw");
         },
         [](KvzZipCmd& b) { b.Encrypt = KVZ_TRUE; },
         {{"Password", "pw"}, {"Spec0.Password", "pw"}}},
        {"AddSeparateDirs", options({AO::AddSeparateDirs}), [](KvzZipCmd& b) { b.NoSeparateDirs = 0; }, {}},
        {"AddVolume", options({AO::AddVolume}), [](KvzZipCmd& b) { b.AddVolume = KVZ_TRUE; }, {}},
        {"AddFromDate with a date",
         [](TkvZipMaster& z) {
             z.SetAddOptions({AO::AddFromDate});
             // Only the date reaches the block ("03 15 23" below); the time of day in the fraction
             // is dropped.
             z.SetAddFrom(45000.75); // 2023-03-15 18:00
         },
         [](KvzZipCmd& b) {
             b.FromDate = KVZ_TRUE;
             std::memcpy(b.Date, "03 15 23", 8);
         },
         {}},
        {"AddSafe", options({AO::AddSafe}), [](KvzZipCmd& b) { b.NoSafe = 0; }, {}},
        {"AddForceDest has no field", options({AO::AddForceDest}), [](KvzZipCmd&) {}, {}},
        {"Trace",
         [](TkvZipMaster& z) { z.SetTrace(true); },
         [](KvzZipCmd& b) {
             b.Trace = KVZ_TRUE;
             // Trace brings Verbose with it; the Verbose case below sets only Verbose.
             b.Verbose = KVZ_TRUE;
         },
         {}},
        {"Verbose",
         [](TkvZipMaster& z) { z.SetVerbose(true); },
         [](KvzZipCmd& b) { b.Verbose = KVZ_TRUE; },
         {}},
        {"level", [](TkvZipMaster& z) { z.SetAddCompLevel(3); }, [](KvzZipCmd& b) { b.Level = 3; }, {}},
        {"htdFinal",
         [](TkvZipMaster& z) { z.SetHowToDelete(DeleteOpts::htdFinal); },
         [](KvzZipCmd& b) { b.AllowUndo = 0; },
         {}},
        {"cpOEM",
         [](TkvZipMaster& z) { z.SetCodePage(CodePageOpts::cpOEM); },
         [](KvzZipCmd& b) { b.CodePage = KVZ_CODEPAGE_OEM; },
         {}},
        {"cpNone", [](TkvZipMaster& z) { z.SetCodePage(CodePageOpts::cpNone); }, [](KvzZipCmd&) {}, {}},
        {"OEM code page 437",
         [](TkvZipMaster& z) {
             z.SetCodePage(CodePageOpts::cpOEM);
             z.SetOemCodePage(437);
         },
         [](KvzZipCmd& b) {
             b.CodePage = KVZ_CODEPAGE_OEM;
             // Only with cpOEM does the OEM page number change in the block; the default block
             // already carries 852.
             b.OemCodePage = 437;
         },
         {}},
        {"TempDir",
         [](TkvZipMaster& z) { z.SetTempDir("/var/tmp/t"); },
         [](KvzZipCmd&) {},
         {{"TempDir", "/var/tmp/t"}}},
        {"RootDir made absolute",
         [](TkvZipMaster& z) { z.SetRootDir("sub/../src"); },
         [](KvzZipCmd&) {},
         {{"RootDir", platform::ExpandFileName("src")}}},
        {"password of 80 Polish letters whole",
         [](TkvZipMaster& z) { z.SetPassword(Repeated("ą", 80)); },
         [](KvzZipCmd&) {},
         {{"Password", Repeated("ą", 80)}, {"Spec0.Password", Repeated("ą", 80)}}},
        {"store suffixes with extras",
         [](TkvZipMaster& z) {
             using S = AddStoreSuffixEnum;
             // assZIP, assRAR and assGZ give ".zip:.rar:.gz"; the extra text ".tar" is then joined
             // with one more colon.
             z.SetAddStoreSuffixes({S::assZIP, S::assRAR, S::assGZ});
             z.SetExtAddStoreSuffixes(".tar");
         },
         [](KvzZipCmd&) {},
         {{"StoreSuffixes", ".zip:.rar:.gz:.tar"}}},
        {"no store suffixes",
         [](TkvZipMaster& z) { z.SetAddStoreSuffixes({}); },
         [](KvzZipCmd&) {},
         {{"StoreSuffixes", "<null>"}}},
        {"exclusions",
         [](TkvZipMaster& z) {
             // Exclusions are sent verbatim, surrounding spaces included, and ExcludeCount counts
             // them.
             z.SetFSpecArgsExcl({"*.o", " tmp/ "});
         },
         [](KvzZipCmd& b) { b.ExcludeCount = 2; },
         {{"Exclude0", "*.o"}, {"Exclude1", " tmp/ "}}},
    };
    // Reset clears the stub's counters, so a CallCount of 1 belongs to this case alone. A new
    // engine per case means no switch from an earlier case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zipStub.Reset();
        TkvZipMaster engine;
        engine.SetDLLDirectory(StubLibDir());
        engine.SetUnattended(true);
        engine.SetZipFileName((tmp / "new.zip").string());
        engine.SetFSpecArgs({"a.txt"});
        c.setup(engine);
        // The add's result is not checked here; only what reached the library matters.
        engine.AddFiles();
        ASSERT_EQ(zipStub.CallCount(), 1);
        KvzZipCmd expected = DefaultZipBlock();
        c.expect(expected);
        ExpectSameBytes(zipStub.LastBlock<KvzZipCmd>(), expected);
        for (const auto& [key, text] : c.texts)
            EXPECT_EQ(zipStub.TextOf(key), text) << key;
    }
}

// Cut, a password would open the archive for nobody: one of more than 80 characters never reaches the
// compressor.
TEST_F(EngineStubTest, APasswordTooLongIsRefusedBeforeTheCompressorIsCalled) {
    TkvZipMaster engine;
    engine.SetDLLDirectory(StubLibDir());
    engine.SetUnattended(true);
    engine.SetZipFileName((tmp / "new.zip").string());
    engine.SetFSpecArgs({"a.txt"});
    // 81 characters, one past the limit; 80 two-byte letters pass whole in the case table above,
    // so the limit counts characters, not bytes.
    engine.SetPassword(std::string(81, 'p'));
    EXPECT_NE(engine.AddFiles(), 0);
    // PW_TooLong together with a call count of zero shows the refusal comes before the library is
    // loaded or called.
    EXPECT_EQ(engine.ErrCode(), PW_TooLong);
    EXPECT_EQ(zipStub.CallCount(), 0);
}

TEST_F(EngineStubTest, ArchiveCommentOfTheExistingArchiveIsPassedOn) {
    // The comment is read from the archive already on disk and handed to the compressor, which
    // rewrites the archive.
    testenv::WriteFile(tmp / "commented.zip",
                       testzip::ZipBuilder().Add("a.txt", "x").Comment("hello").Build());
    AddTo("commented.zip");
    EXPECT_EQ(zipStub.TextOf("ArchiveComment"), "hello");
}

// ---- File-spec lines

TEST(ZipSpecLine, SwitchesOfALine) {
    // A line is parsed with the engine's default recursion and encryption and the main password.
    // The expected result is the trimmed specification, the switches that apply to it, and whether
    // a password is attached.
    struct Case {
        const char* line;
        uint16_t defaultRecurse;
        int32_t defaultEncrypt;
        std::string spec;
        uint16_t recurse;
        int32_t encrypt;
        bool hasPassword;
        std::string password;
    };
    const std::string pw = "main";
    // Traced rules: surrounding blanks are trimmed, a leading ">" turns recursion on, and a
    // leading "|" turns it off. A ">" elsewhere stays in the name. Text after "<" is the line's
    // own password, spaces allowed, with encrypt set to KVZ_SPEC_OWN_PASSWORD. A bare "<" turns
    // encryption off even when the default is on, and attaches no password.
    const std::vector<Case> cases = {
        {"a.txt", 0, 0, "a.txt", 0, 0, true, pw},
        {"  a.txt\t", KVZ_TRUE16, KVZ_TRUE, "a.txt", KVZ_TRUE16, KVZ_TRUE, true, pw},
        {">dir/*.c", 0, 0, "dir/*.c", KVZ_TRUE16, 0, true, pw},
        {"|dir/*.c", KVZ_TRUE16, 0, "dir/*.c", 0, 0, true, pw},
        {"a>b", 0, 0, "a>b", 0, 0, true, pw},
        {"secret.txt<word", 0, 0, "secret.txt", 0, KVZ_SPEC_OWN_PASSWORD, true, "word"},
        {">x<a b", 0, 0, "x", KVZ_TRUE16, KVZ_SPEC_OWN_PASSWORD, true, "a b"},
        {"plain.txt<", 0, KVZ_TRUE, "plain.txt", 0, 0, false, ""},
        {"plain.txt< ", 0, KVZ_TRUE, "plain.txt", 0, 0, false, ""},
        {"a< bcd", 0, KVZ_TRUE, "a< b", 0, 0, false, ""},
        {"<", 0, KVZ_TRUE, "", 0, 0, false, ""},
        {"", 0, 0, "", 0, 0, true, pw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The main password (pw) is copied to any line that has no "<" of its own.
        const TZipSpecLine line = ParseZipSpecLine(c.line, c.defaultRecurse, c.defaultEncrypt, pw);
        EXPECT_EQ(line.Spec, c.spec);
        EXPECT_EQ(line.Recurse, c.recurse);
        EXPECT_EQ(line.Encrypt, c.encrypt);
        EXPECT_EQ(line.HasPassword, c.hasPassword);
        // When HasPassword is false, the Password contents are not part of the contract.
        if (c.hasPassword) {
            EXPECT_EQ(line.Password, c.password);
        }
    }
    EXPECT_FALSE(ParseZipSpecLine("a", 0, 0, "").HasPassword) << "no password to copy";
}

TEST(ZipSpecLine, StoreSuffixesAndDates) {
    using S = AddStoreSuffixEnum;
    EXPECT_EQ(StoreSuffixList({S::assGIF, S::assEXE}, ".tar:"), ".gif:.exe");
    EXPECT_EQ(StoreSuffixList({S::assEXT}, ".tar:.tgz:"), ".tar:.tgz");
    EXPECT_EQ(StoreSuffixList({}, ".tar:"), "");
    EXPECT_EQ(FormatFromDate(0), "12 30 99");
    EXPECT_EQ(FormatFromDate(36526), "01 01 00");
    EXPECT_EQ(FormatFromDate(45351.99), "02 29 24");
}

TEST_F(EngineStubTest, SpecRecordsCarryTheLineSwitches) {
    // Markers are switched on, so the lines' ">" and "<" take effect, with AddEncrypt making the
    // main password the default.
    zip.SetPassword("main");
    zip.SetAddOptions({AddOptsEnum::AddEncrypt});
    zip.SetFSpecMarkers(true);
    AddTo("new.zip", {">r/*.c", "s.txt<own", "p.txt<", "  "});
    ASSERT_EQ(zipStub.SpecCount(), 4);
    const auto r0 = zipStub.SpecRecord<KvzZipFileSpec>(0);
    const auto r1 = zipStub.SpecRecord<KvzZipFileSpec>(1);
    const auto r2 = zipStub.SpecRecord<KvzZipFileSpec>(2);
    const auto r3 = zipStub.SpecRecord<KvzZipFileSpec>(3);
    EXPECT_EQ(r0.Recurse, KVZ_TRUE16);
    EXPECT_EQ(r0.Encrypt, KVZ_TRUE);
    EXPECT_EQ(zipStub.TextOf("Spec0.FileSpec"), "r/*.c");
    EXPECT_EQ(zipStub.TextOf("Spec0.Password"), "main");
    EXPECT_EQ(r1.Encrypt, KVZ_SPEC_OWN_PASSWORD);
    EXPECT_EQ(zipStub.TextOf("Spec1.Password"), "own");
    EXPECT_EQ(r2.Encrypt, 0);
    EXPECT_EQ(Unpacked(r2.Password), nullptr);
    EXPECT_EQ(zipStub.TextOf("Spec2.FileSpec"), "p.txt");
    EXPECT_EQ(Unpacked(r3.FileSpec), nullptr) << "an empty specification gives no text";
}

// Unless the caller asks for the markers, and even then for a path that exists, a line is a path as
// it stands: "<", ">" and "|" are characters of Linux file names.
TEST_F(EngineStubTest, LinesArePathsAsTheyStandUnlessMarkersAreAskedFor) {
    // A real folder with "<" in its name, so the markers-on case can name an existing path and
    // show it is taken whole.
    fs::create_directories(tmp / "My<Docs");
    const std::string existing = (tmp / "My<Docs").string();
    struct Case {
        const char* name;
        bool markers;
        std::string line;
        std::string spec;
        int32_t encrypt;
    };
    // With markers off, lines pass untouched, blanks and markers included, and encryption comes
    // from AddEncrypt. With markers on, only a line that is not an existing path is split at "<".
    const std::vector<Case> cases = {
        {"a password marker", false, "My<Docs", "My<Docs", KVZ_TRUE},
        {"a recursion marker", false, ">wszystko", ">wszystko", KVZ_TRUE},
        {"spaces kept", false, " nazwa ", " nazwa ", KVZ_TRUE},
        {"an existing path with markers asked for", true, existing, existing, KVZ_TRUE},
        {"markers asked for", true, "Moje<tajne", "Moje", KVZ_SPEC_OWN_PASSWORD},
    };
    zip.SetPassword("main");
    zip.SetAddOptions({AddOptsEnum::AddEncrypt, AddOptsEnum::AddRecurseDirs});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's engine is reused; between cases only the marker flag and, through AddTo,
        // the specification list change.
        zip.SetFSpecMarkers(c.markers);
        AddTo("new.zip", {c.line});
        ASSERT_EQ(zipStub.SpecCount(), 1);
        EXPECT_EQ(zipStub.TextOf("Spec0.FileSpec"), c.spec);
        EXPECT_EQ(zipStub.SpecRecord<KvzZipFileSpec>(0).Encrypt, c.encrypt);
        // Recursion comes from AddRecurseDirs in every case, so a literal ">" neither adds it nor
        // removes it.
        EXPECT_EQ(zipStub.SpecRecord<KvzZipFileSpec>(0).Recurse, KVZ_TRUE16);
    }
}

// ---- The add's stops and state

TEST_F(EngineStubTest, NothingToAddFreshensEverythingWhenAskedToUpdate) {
    zip.SetAddOptions({AddOptsEnum::AddUpdate});
    // Update on an existing archive with nothing named is sent as freshen with recursion and a
    // single "*.*" specification, so every entry, at any depth, is compared with its source.
    AddTo("arc.zip", {});
    ASSERT_EQ(zipStub.CallCount(), 1);
    const KvzZipCmd b = zipStub.LastBlock<KvzZipCmd>();
    EXPECT_EQ(b.Update, 0);
    EXPECT_EQ(b.Freshen, KVZ_TRUE);
    EXPECT_EQ(b.Recurse, KVZ_TRUE16) << "everything in the archive, in subfolders too";
    EXPECT_EQ(zipStub.TextOf("Spec0.FileSpec"), "*.*");
    // The specification list is emptied once the add reaches the library.
    EXPECT_TRUE(zip.FSpecArgs().empty());
}

// Each stop returns the same code it reports and never calls the library. It leaves the
// specification list exactly as given, an empty list included. A multi-volume add refuses freshen
// and update, and refuses an archive with an .EXE extension.
TEST_F(EngineStubTest, EarlyStopsReportAndKeepTheSpecifications) {
    using AO = AddOptsEnum;
    struct Case {
        const char* name;
        AddOpts options;
        std::string archive;
        std::vector<std::string> specs;
        int message;
    };
    const std::vector<Case> cases = {
        {"nothing to add", {}, "new.zip", {}, AD_NothingToZip},
        {"no archive name", {}, "", {"a.txt"}, GE_NoZipSpecified},
        {"unattended encryption without a password",
         {AO::AddEncrypt},
         "new.zip",
         {"a.txt"},
         AD_UnattPassword},
        {"multi-volume freshen", {AO::AddDiskSpan, AO::AddFreshen}, "new.zip", {"a.txt"}, AD_NoFreshenUpdate},
        {"multi-volume update",
         {AO::AddDiskSpanErase, AO::AddUpdate},
         "new.zip",
         {"a.txt"},
         AD_NoFreshenUpdate},
        {"multi-volume program", {AO::AddDiskSpan}, "new.EXE", {"a.txt"}, DS_NoSFXSpan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so Reported sees only this case's messages.
        messages.clear();
        zip.SetAddOptions(c.options);
        EXPECT_EQ(AddTo(c.archive, c.specs), c.message);
        EXPECT_TRUE(Reported(c.message));
        EXPECT_EQ(zipStub.CallCount(), 0);
        EXPECT_EQ(zip.FSpecArgs(), c.specs);
    }
}

// A largest volume below the least room of a volume could never be written: the add says so, with both
// sizes, before anything is packed.
TEST_F(EngineStubTest, VolumeSizeBelowTheLeastIsRefusedBeforeThePack) {
    zip.SetAddOptions({AddOptsEnum::AddDiskSpan});
    // 1000 is below the least size of 65536 named in the message, so the add stops with both
    // numbers in its text.
    zip.SetMaxVolumeSize(1000);
    EXPECT_EQ(AddTo("new.zip"), DS_VolumeTooSmall);
    EXPECT_TRUE(Reported(DS_VolumeTooSmall));
    EXPECT_EQ(zip.ErrMessage(), GetMsgFmt(DS_VolumeTooSmall, 1000, 65536));
    EXPECT_NE(zip.ErrMessage().find("65536"), std::string::npos);
    EXPECT_EQ(zipStub.CallCount(), 0);
}

TEST_F(EngineStubTest, MissingDestinationFolderIsReportedOrMadeOnRequest) {
    // Without AddForceDest a missing destination folder stops the add, and its message names the
    // folder: the archive path's parent, made absolute.
    EXPECT_EQ(AddTo("no/such/dir/new.zip"), AD_DestDirMissing);
    EXPECT_EQ(zip.ErrMessage(), "Folder docelowy '" + (tmp / "no/such/dir").string() + "' musi istnieć!");
    EXPECT_EQ(zipStub.CallCount(), 0);
    EXPECT_TRUE(zip.FSpecArgs().empty()) << "the add reached its library step";

    // AddForceDest creates every missing level of the folder. The stub is then called for the
    // first time: the refused add above never reached it.
    zip.SetAddOptions({AddOptsEnum::AddForceDest});
    AddTo("no/such/dir/new.zip");
    EXPECT_TRUE(fs::is_directory(tmp / "no/such/dir"));
    EXPECT_EQ(zipStub.CallCount(), 1);
}

TEST_F(EngineStubTest, NoFileAddedMeansNoNewDirectoryAndThePreviousCode) {
    int dirUpdates = 0;
    // OnDirUpdate counts rereads of the archive directory.
    zip.OnDirUpdate = [&](TObject*) { ++dirUpdates; };
    zip.SetZipFileName((tmp / "new.zip").string());
    // Reset after the name is set, so only updates caused by AddFiles are counted.
    dirUpdates = 0;
    // A code left in the worker from before; a library result of 0 (nothing added) makes AddFiles
    // return that code and skip the directory update.
    zip.Worker().SetErrCode(4321);
    zip.SetFSpecArgs({"a.txt"});
    zipStub.SetResult(0);
    EXPECT_EQ(zip.AddFiles(), 4321);
    EXPECT_EQ(dirUpdates, 0);

    const std::string archive = testzip::ZipBuilder().Add("a.txt", "x").Build();
    // The stub writes these bytes as the archive and returns 1. The engine then counts one
    // success, rereads the directory once, and finds the single entry the stub wrote.
    zipStub.WriteArchive(archive.data(), archive.size());
    zipStub.SetResult(1);
    zip.SetFSpecArgs({"a.txt"});
    EXPECT_EQ(zip.AddFiles(), 0);
    EXPECT_EQ(dirUpdates, 1);
    EXPECT_EQ(zip.SuccessCount(), 1);
    EXPECT_EQ(zip.Worker().DirCount(), 1);
}

TEST_F(EngineStubTest, LibraryFailureEmptiesTheSpecificationsAndCountsNothing) {
    // A negative library result maps to an engine code, here -7 to GE_DLLCritical. Both the
    // specification and the exclusion lists are emptied, and the busy flag is cleared.
    zipStub.SetResult(-7);
    zip.SetFSpecArgsExcl({"*.o"});
    EXPECT_EQ(AddTo("new.zip"), GE_DLLCritical);
    EXPECT_EQ(zip.SuccessCount(), 0);
    EXPECT_TRUE(zip.FSpecArgs().empty());
    EXPECT_TRUE(zip.FSpecArgsExcl().empty());
    EXPECT_FALSE(zip.ZipLibraryBusy());
}

TEST_F(EngineStubTest, MultiVolumeAddBuildsATemporaryArchiveAndRemovesIt) {
    // Verbose is on, so the name of the temporary archive is reported as an information message
    // with code 0.
    zip.SetVerbose(true);
    zip.SetTempDir(tmp.Path().string());
    zip.SetAddOptions({AddOptsEnum::AddDiskSpanErase});
    const std::string archive = testzip::ZipBuilder().Add("a.txt", "x").Build();
    zipStub.WriteArchive(archive.data(), archive.size());
    // A multi-volume add hands the library a temporary .zip in TempDir, not set.zip. The temporary
    // file is gone afterwards, and the erase option shows up in the worker's span options as
    // spWipeFiles.
    AddTo("set.zip");
    ASSERT_EQ(zipStub.CallCount(), 1);
    const std::string temp = zipStub.TextOf("ArchiveName");
    EXPECT_EQ(fs::path(temp).parent_path(), tmp.Path());
    EXPECT_EQ(fs::path(temp).extension(), ".zip");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
        return m.first == 0 && m.second == "Tymczasowe archiwum Zip: " + temp;
    }));
    EXPECT_FALSE(fs::exists(temp)) << "the temporary archive is deleted in any case";
    EXPECT_TRUE(zip.Worker().SpanOptions().Contains(SpanOptsEnum::spWipeFiles));
}

TEST_F(EngineStubTest, NewProgramArchiveGetsItsSelfExtractorFirst) {
    // A new archive whose name ends in .exe is first created holding the self-extractor stub, and
    // the library then adds to that same path.
    const std::string stub = "#!stub program\n";
    testenv::WriteFile(tmp / "stub.bin", stub);
    zip.SetSFXPath((tmp / "stub.bin").string());
    EXPECT_EQ(AddTo("setup.exe"), 0);
    ASSERT_EQ(zipStub.CallCount(), 1);
    EXPECT_EQ(zipStub.TextOf("ArchiveName"), (tmp / "setup.exe").string());
    EXPECT_EQ(testenv::ReadFile(tmp / "setup.exe").substr(0, stub.size()), stub)
        << "the library adds to a program that holds the stub";

    // The stub's call count is cumulative: it stays 1 because the add with a missing stub file
    // never calls the library.
    zip.SetSFXPath((tmp / "missing.bin").string());
    EXPECT_NE(AddTo("other.exe"), 0);
    EXPECT_EQ(zipStub.CallCount(), 1) << "nothing is added when the stub cannot be written";
}

// ---- Decompressor block and the extract's rules

KvzUnzCmd DefaultUnzBlock() {
    // The decompressor block carries KVZ_LIB_VERSION, not the engine version, and no second
    // version field. With no specifications FileSpecCount is 0, and PasswordReqCount defaults to
    // 1.
    KvzUnzCmd b{};
    b.Version = KVZ_LIB_VERSION;
    b.OemCodePage = 852;
    b.Reserved40 = KVZ_TRUE;
    b.PasswordReqCount = 1;
    b.BlockTag = KVZ_BLOCK_TAG;
    return b;
}

// Same table pattern as the compressor. Every engine gets the password "pw", so the unattended
// extract does not hit the no-password rule that zeroes PasswordReqCount.
TEST_F(EngineStubTest, EveryDecompressorSwitchLandsInItsField) {
    using EO = ExtrOptsEnum;
    struct Case {
        const char* name;
        std::function<void(TkvZipMaster&)> setup;
        std::function<void(KvzUnzCmd&)> expect;
        std::map<std::string, std::string> texts;
    };
    auto options = [](ExtrOpts o) { return [o](TkvZipMaster& z) { z.SetExtrOptions(o); }; };
    const std::string dest = (tmp / "dest").string();
    // The folder exists, so the destination case passes the engine's folder check.
    fs::create_directory(dest);
    const std::vector<Case> cases = {
        {"defaults", [](TkvZipMaster&) {}, [](KvzUnzCmd&) {}, {{"Password", "pw"}, {"BaseDir", "<null>"}}},
        {"ExtrDirNames", options({EO::ExtrDirNames}), [](KvzUnzCmd& b) { b.DirNames = KVZ_TRUE; }, {}},
        {"ExtrOverWrite", options({EO::ExtrOverWrite}), [](KvzUnzCmd& b) { b.Overwrite = KVZ_TRUE; }, {}},
        {"ExtrFreshen", options({EO::ExtrFreshen}), [](KvzUnzCmd& b) { b.Freshen = KVZ_TRUE; }, {}},
        {"ExtrUpdate", options({EO::ExtrUpdate}), [](KvzUnzCmd& b) { b.Update = KVZ_TRUE; }, {}},
        {"freshen and update give update",
         options({EO::ExtrFreshen, EO::ExtrUpdate}),
         [](KvzUnzCmd& b) { b.Update = KVZ_TRUE; },
         {}},
        {"ExtrTest passes no destination",
         [&](TkvZipMaster& z) {
             // A test extract writes nothing, so a base folder that does not exist neither stops
             // it nor is sent: BaseDir stays null.
             z.SetExtrOptions({EO::ExtrTest});
             z.SetExtrBaseDir(dest + "/missing");
         },
         [](KvzUnzCmd& b) { b.Test = KVZ_TRUE; },
         {{"BaseDir", "<null>"}}},
        {"destination",
         [&](TkvZipMaster& z) { z.SetExtrBaseDir(dest); },
         [](KvzUnzCmd&) {},
         {{"BaseDir", dest}}},
        {"Trace",
         [](TkvZipMaster& z) { z.SetTrace(true); },
         [](KvzUnzCmd& b) {
             b.Trace = KVZ_TRUE;
             b.Verbose = KVZ_TRUE;
         },
         {}},
        {"Verbose",
         [](TkvZipMaster& z) { z.SetVerbose(true); },
         [](KvzUnzCmd& b) { b.Verbose = KVZ_TRUE; },
         {}},
        {"OEM code page 437",
         [](TkvZipMaster& z) { z.SetOemCodePage(437); },
         [](KvzUnzCmd& b) { b.OemCodePage = 437; },
         {}},
        {"PasswordReqCount",
         [](TkvZipMaster& z) { z.SetPasswordReqCount(200); },
         [](KvzUnzCmd& b) { b.PasswordReqCount = 15; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unzStub.Reset();
        TkvZipMaster engine;
        engine.SetDLLDirectory(StubLibDir());
        engine.SetUnattended(true);
        engine.SetPassword("pw");
        engine.SetZipFileName((tmp / "arc.zip").string());
        c.setup(engine);
        engine.ExtractFiles();
        ASSERT_EQ(unzStub.CallCount(), 1);
        KvzUnzCmd expected = DefaultUnzBlock();
        c.expect(expected);
        const KvzUnzCmd got = unzStub.LastBlock<KvzUnzCmd>();
        ExpectSameBytes(got, expected);
        // As in the compressor block, the library is given the engine's worker as caller.
        EXPECT_EQ(Unpacked(got.Caller), static_cast<void*>(&engine.Worker()));
        EXPECT_EQ(Unpacked(got.Callback), &ZipCallbackProc);
        EXPECT_EQ(Unpacked(got.Handle), nullptr);
        EXPECT_EQ(unzStub.TextOf("ArchiveName"), (tmp / "arc.zip").string());
        for (const auto& [key, text] : c.texts)
            EXPECT_EQ(unzStub.TextOf(key), text) << key;
    }
}

TEST_F(EngineStubTest, SpecificationsGoUnchangedUnlessTheFirstSelectsEverything) {
    // Specifications are sent exactly as given, a leading blank kept, and the list is emptied
    // after the call.
    ExtractFrom("arc.zip", {" a.txt", "dir/*"});
    ASSERT_EQ(unzStub.SpecCount(), 2);
    EXPECT_EQ(unzStub.LastBlock<KvzUnzCmd>().FileSpecCount, 2);
    EXPECT_EQ(unzStub.TextOf("Spec0.FileSpec"), " a.txt");
    EXPECT_EQ(unzStub.TextOf("Spec1.FileSpec"), "dir/*");
    const auto record = unzStub.SpecRecord<KvzUnzFileSpec>(1);
    // The record's reserved bytes are zero.
    for (uint8_t byte : record.Reserved4)
        EXPECT_EQ(byte, 0);
    EXPECT_TRUE(zip.FSpecArgs().empty());

    // When the first specification is "*.*", no records are sent at all: the count is 0, the
    // pointer is null, and the later "a.txt" is dropped.
    ExtractFrom("arc.zip", {"*.*", "a.txt"});
    EXPECT_EQ(unzStub.SpecCount(), 0);
    EXPECT_EQ(unzStub.LastBlock<KvzUnzCmd>().FileSpecCount, 0);
    EXPECT_EQ(Unpacked(unzStub.LastBlock<KvzUnzCmd>().FileSpecs), nullptr);
}

TEST_F(EngineStubTest, UnattendedExtractWithoutAPasswordTellsTheLibraryNeverToAsk) {
    // No password, unattended, and no OnPasswordError handler: the block says never to ask (count
    // 0), and the call ends with the EX_UnAttPassword warning.
    EXPECT_EQ(ExtractFrom("arc.zip"), EX_UnAttPassword) << "a warning even when everything was extracted";
    EXPECT_EQ(unzStub.LastBlock<KvzUnzCmd>().PasswordReqCount, 0);
    EXPECT_EQ(zip.Worker().PasswordReqCount(), 1u) << "restored after the call";
    EXPECT_EQ(unzStub.TextOf("Password"), "") << "always present";

    // With a password handler set, the engine can ask, so the usual count of 1 goes out and no
    // warning is returned.
    zip.OnPasswordError = [](TObject*, bool, std::string&, const std::string&, unsigned&, TMsgDlgBtn&) {};
    EXPECT_EQ(ExtractFrom("arc.zip"), 0);
    EXPECT_EQ(unzStub.LastBlock<KvzUnzCmd>().PasswordReqCount, 1);
}

TEST_F(EngineStubTest, ExtractStops) {
    zip.SetPassword("pw");
    EXPECT_EQ(ExtractFrom(""), GE_NoZipSpecified);
    // A missing archive stops with DS_FileOpen before the library is called, and the specification
    // list is kept.
    EXPECT_EQ(ExtractFrom("missing.zip", {"a.txt"}), DS_FileOpen);
    EXPECT_EQ(zip.FSpecArgs(), std::vector<std::string>{"a.txt"}) << "an early stop keeps the list";

    // A missing extract folder stops the extract before the library with EX_NoExtrDir. The message
    // names the folder, and the unzip library is left not busy.
    zip.SetExtrBaseDir((tmp / "x/y").string());
    EXPECT_EQ(ExtractFrom("arc.zip"), EX_NoExtrDir);
    EXPECT_EQ(zip.ErrMessage(), "Folder rozpakowania '" + (tmp / "x/y").string() + "' musi istnieć");
    EXPECT_EQ(unzStub.CallCount(), 0);
    EXPECT_FALSE(zip.UnzipLibraryBusy());

    // ExtrForceDirs creates every missing level of the folder and sends it as BaseDir.
    zip.SetExtrOptions({ExtrOptsEnum::ExtrForceDirs});
    EXPECT_EQ(ExtractFrom("arc.zip"), 0);
    EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
    EXPECT_EQ(unzStub.TextOf("BaseDir"), (tmp / "x/y").string());
}

TEST_F(EngineStubTest, ExtractCountsWhatTheLibraryDid) {
    zip.SetPassword("pw");
    // A positive library result is the success count and the extract returns 0. A negative one,
    // -5, maps to GE_DLLMem, counts nothing and unloads the unzip library.
    unzStub.SetResult(2);
    EXPECT_EQ(ExtractFrom("arc.zip"), 0);
    EXPECT_EQ(zip.SuccessCount(), 2);
    unzStub.SetResult(-5);
    EXPECT_EQ(ExtractFrom("arc.zip"), GE_DLLMem);
    EXPECT_EQ(zip.SuccessCount(), 0);
    EXPECT_FALSE(zip.Worker().UnzDll().Loaded());
}

// ---- Round trips through the real libraries

std::string RandomBytes(size_t size, uint32_t seed) {
    // Deterministic bytes: each step multiplies and adds in wrapping 32-bit unsigned arithmetic
    // and keeps the top 8 bits. The same seed gives the same file on every run.
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::vector<std::string> FilesUnder(const fs::path& root) {
    // Paths relative to root, folders marked with a trailing "/", sorted so lists compare in
    // order. A missing root gives an empty list.
    std::vector<std::string> names;
    if (!fs::exists(root))
        return names;
    for (const auto& item : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// Uses the real libraries from the build folder. The source tree has one file at each of three
// depths: a short text, 300000 random bytes and 100000 repeated characters.
class RealLibraryTest : public ::testing::Test {
protected:
    RealLibraryTest() {
        zip.SetDLLDirectory(testenv::BinDir().string());
        zip.SetUnattended(true);
        zip.OnMessage = [this](TObject*, int code, const std::string& text) {
            messages.push_back({code, text});
        };
        fs::create_directories(tmp / "src/sub/deeper");
        testenv::WriteFile(tmp / "src/a.txt", "alpha alpha alpha");
        testenv::WriteFile(tmp / "src/sub/b.bin", RandomBytes(300000, 1));
        testenv::WriteFile(tmp / "src/sub/deeper/c.txt", std::string(100000, 'c'));
    }

    int AddTree(const fs::path& archive, AddOpts extra = {}) {
        // Adds everything under src with folder names and recursion; extra options are joined to
        // those two with +.
        zip.SetZipFileName(archive.string());
        zip.SetRootDir((tmp / "src").string());
        zip.SetAddOptions(AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs} + extra);
        zip.SetFSpecArgs({"*"});
        return zip.AddFiles();
    }

    int ExtractAll(const fs::path& archive, const fs::path& dest) {
        // Keeps folder names and creates the destination. The empty list extracts every entry.
        zip.SetZipFileName(archive.string());
        zip.SetExtrBaseDir(dest.string());
        zip.SetExtrOptions({ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrForceDirs});
        zip.SetFSpecArgs({});
        return zip.ExtractFiles();
    }

    testenv::TempDir tmp;
    TkvZipMaster zip;
    std::vector<std::pair<int, std::string>> messages;
};

TEST_F(RealLibraryTest, AddThenExtractGivesTheSameFiles) {
    ASSERT_EQ(AddTree(tmp / "out.zip"), 0) << (messages.empty() ? "" : messages.back().second);
    // Three files were added, and the directory reread after the add holds three entries.
    EXPECT_EQ(zip.SuccessCount(), 3);
    EXPECT_EQ(zip.Worker().DirCount(), 3) << "the new directory is read";

    // Any set password keeps the unattended extract from ending with EX_UnAttPassword, though the
    // archive is not encrypted.
    zip.SetPassword("unused");
    ASSERT_EQ(ExtractAll(tmp / "out.zip", tmp / "dest/new"), 0);
    EXPECT_EQ(zip.SuccessCount(), 3);
    for (const char* name : {"a.txt", "sub/b.bin", "sub/deeper/c.txt"})
        EXPECT_EQ(testenv::ReadFile(tmp / "dest/new" / name), testenv::ReadFile(tmp / "src" / name)) << name;

    // A test extract of the same archive counts all three entries without writing anything.
    zip.SetExtrOptions({ExtrOptsEnum::ExtrTest});
    zip.SetZipFileName((tmp / "out.zip").string());
    EXPECT_EQ(zip.ExtractFiles(), 0);
    EXPECT_EQ(zip.SuccessCount(), 3);
}

TEST_F(RealLibraryTest, WrongPasswordIsReportedAndLeavesNoFile) {
    zip.SetPassword("right");
    ASSERT_EQ(AddTree(tmp / "enc.zip", {AddOptsEnum::AddEncrypt}), 0);

    zip.SetPassword("wrong");
    int asked = 0;
    // Every password question is cancelled, so no entry gets a second try with another password.
    zip.OnPasswordError = [&](TObject*, bool, std::string&, const std::string&, unsigned&,
                              TMsgDlgBtn& action) {
        ++asked;
        action = TMsgDlgBtn::mbCancel;
    };
    std::vector<std::string> skipped;
    // The traditional header checks one byte, so a wrong password passes it for about one entry in 256;
    // that entry then fails as damaged data, and must leave nothing behind either.
    zip.OnExtractSkipped = [&](TObject*, const std::string& name, UnZipSkipTypes type, int error) {
        EXPECT_TRUE(type == UnZipSkipTypes::stBadPassword || type == UnZipSkipTypes::stZipFileFormatWrong ||
                    type == UnZipSkipTypes::stGeneralExtractError)
            << static_cast<int>(type);
        EXPECT_NE(error, 0);
        skipped.push_back(name);
    };
    // The extract fails as a whole, nothing succeeds, and each of the three files is reported
    // skipped. Only folders may remain under dest.
    EXPECT_NE(ExtractAll(tmp / "enc.zip", tmp / "dest"), 0);
    EXPECT_EQ(zip.SuccessCount(), 0);
    EXPECT_EQ(skipped.size(), 3u);
    EXPECT_GE(asked, 1);
    for (const std::string& name : FilesUnder(tmp / "dest"))
        EXPECT_EQ(name.back(), '/') << "no file is left behind: " << name;
}

// AES-256 takes its password the ways the traditional encryption does: asked for when none is set, or
// given by a "<password" specification line. Every file entry is then AES (method 99) and extracts
// with that password.
TEST_F(RealLibraryTest, AesTakesThePasswordFromTheQuestionOrTheSpecificationLine) {
    struct Case {
        const char* name;
        std::string line;
        AddOpts options;
        std::string password;
    } cases[] = {
        {"asked", "*", {AddOptsEnum::AddEncrypt}, "zapytane"},
        {"on the line", "*<z-linii", {}, "z-linii"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = tmp / (std::string(c.name) + ".zip");
        int asked = 0;
        zip.OnPasswordError = [&](TObject*, bool, std::string& password, const std::string&, unsigned&,
                                  TMsgDlgBtn&) {
            ++asked;
            password = c.password;
        };
        // Not unattended during the add, so the engine may call OnPasswordError; both settings are
        // reset before the extract.
        zip.SetUnattended(false);
        zip.SetPassword("");
        zip.SetAesEncryption(true);
        zip.SetFSpecMarkers(true);
        zip.SetZipFileName(archive.string());
        zip.SetRootDir((tmp / "src").string());
        zip.SetAddOptions(AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs} + c.options);
        zip.SetFSpecArgs({c.line});
        ASSERT_EQ(zip.AddFiles(), 0) << (messages.empty() ? "" : messages.back().second);
        EXPECT_EQ(asked, c.options.Contains(AddOptsEnum::AddEncrypt) ? 1 : 0);
        ASSERT_EQ(zip.Worker().DirCount(), 3);
        for (int i = 0; i < zip.Worker().DirCount(); ++i) {
            const ZipDirEntry& entry = zip.Worker().DirEntry(i);
            const uint16_t method = entry.Method;
            const uint32_t crc = entry.Crc;
            EXPECT_TRUE(entry.IsEncrypted);
            EXPECT_EQ(method, 99);
            EXPECT_EQ(crc, 0u) << "AE-2 stores no CRC";
        }

        // For the extract only the set password is used; there is no handler to ask.
        zip.OnPasswordError = nullptr;
        zip.SetUnattended(true);
        zip.SetPassword(c.password);
        const fs::path dest = tmp / (std::string("dest-") + c.name);
        ASSERT_EQ(ExtractAll(archive, dest), 0);
        for (const char* name : {"a.txt", "sub/b.bin", "sub/deeper/c.txt"})
            EXPECT_EQ(testenv::ReadFile(dest / name), testenv::ReadFile(tmp / "src" / name)) << name;
    }
}

TEST_F(RealLibraryTest, ADamagedEntryIsReportedAndTheOthersExtracted) {
    testzip::ZipBuilder builder;
    builder.Add("one.txt", "first file").Add("two.txt", "second file").Add("three.txt", "third file");
    std::string bytes = builder.Build();
    // The builder's data is found as plain text, so entries are stored and a single changed byte
    // leaves the archive readable but with a wrong CRC.
    const size_t data = bytes.find("second file");
    ASSERT_NE(data, std::string::npos);
    bytes[data] = 'S'; // the stored CRC no longer matches
    testenv::WriteFile(tmp / "damaged.zip", bytes);

    zip.SetPassword("unused");
    // The extract reports failure yet writes the two good entries. The damaged one is not left on
    // disk, and a GE_Unknown message names it.
    EXPECT_NE(ExtractAll(tmp / "damaged.zip", tmp / "dest"), 0);
    EXPECT_EQ(zip.SuccessCount(), 2);
    EXPECT_EQ(testenv::ReadFile(tmp / "dest/one.txt"), "first file");
    EXPECT_EQ(testenv::ReadFile(tmp / "dest/three.txt"), "third file");
    EXPECT_FALSE(fs::exists(tmp / "dest/two.txt"));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) {
        return m.first == GE_Unknown && m.second.find("two.txt") != std::string::npos;
    }));
}

TEST_F(RealLibraryTest, CancellingAnAddHalfwayLeavesTheArchiveAsItWas) {
    ASSERT_EQ(AddTree(tmp / "kept.zip"), 0);
    const std::string before = testenv::ReadFile(tmp / "kept.zip");
    // Twenty new 50000-byte files make the second add long enough to cancel partway.
    for (int i = 0; i < 20; ++i)
        testenv::WriteFile(tmp / "src/more" / ("f" + std::to_string(i) + ".bin"), RandomBytes(50000, i + 7));

    int started = 0;
    zip.OnProgress = [&](TObject*, ProgressType type, const std::string&, int) {
        // The cancel is requested at the fifth item start; exactly five starts show the add stops
        // before the next item begins.
        if (type == ptItemStart && ++started == 5)
            zip.RequestCancel(true);
    };
    EXPECT_EQ(AddTree(tmp / "kept.zip"), GE_DLLCancel);
    EXPECT_EQ(started, 5);
    EXPECT_EQ(zip.SuccessCount(), 0);
    // The archive is byte-for-byte the one from before the cancelled add, and the folder holds
    // nothing but it and the sources.
    EXPECT_EQ(testenv::ReadFile(tmp / "kept.zip"), before);
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(tmp.Path()))
        left.push_back(item.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"kept.zip", "src"})) << "no temporary file is left";
}

// "Freshen everything": nothing named, and a changed file deep in a subfolder is brought up to date
// whether or not recursion was asked for.
TEST_F(RealLibraryTest, FreshenWithNothingNamedReachesEverySubfolder) {
    ASSERT_EQ(AddTree(tmp / "fresh.zip"), 0);
    testenv::WriteFile(tmp / "src/sub/deeper/c.txt", "changed deep down");
    // The file's times are set 120 seconds ahead, so it is newer than its stored entry whatever
    // the time precision.
    const time_t later = time(nullptr) + 120;
    const struct timespec times[2] = {{later, 0}, {later, 0}};
    // Sets both access and modification time; AT_FDCWD with an absolute path touches that exact
    // file.
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp / "src/sub/deeper/c.txt").c_str(), times, 0), 0);
    // A file not in the archive; freshen must not add it.
    testenv::WriteFile(tmp / "src/new.txt", "not in the archive");

    zip.SetZipFileName((tmp / "fresh.zip").string());
    zip.SetRootDir((tmp / "src").string());
    // No AddRecurseDirs: an empty list with freshen still reaches the deep file, and only that one
    // entry is rewritten.
    zip.SetAddOptions({AddOptsEnum::AddDirNames, AddOptsEnum::AddFreshen});
    zip.SetFSpecArgs({});
    ASSERT_EQ(zip.AddFiles(), 0) << (messages.empty() ? "" : messages.back().second);
    EXPECT_EQ(zip.SuccessCount(), 1);
    zip.SetPassword("unused");
    ASSERT_EQ(ExtractAll(tmp / "fresh.zip", tmp / "back"), 0);
    EXPECT_EQ(testenv::ReadFile(tmp / "back/sub/deeper/c.txt"), "changed deep down");
    EXPECT_FALSE(fs::exists(tmp / "back/new.txt"));
}

// An archive comment in Windows-1250, as older Polish tools wrote it, keeps its bytes through an add.
TEST_F(RealLibraryTest, AnAddKeepsTheStoredBytesOfTheArchiveComment) {
    const std::string comment = "Archiwum: Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1";
    // The comment is the last data of a zip file, so the archive's tail must be exactly these
    // bytes after the add.
    testenv::WriteFile(tmp / "old.zip", testzip::ZipBuilder().Add("x.txt", "x").Comment(comment).Build());
    zip.SetZipFileName((tmp / "old.zip").string());
    zip.SetRootDir((tmp / "src").string());
    zip.SetAddOptions({});
    zip.SetFSpecArgs({"a.txt"});
    ASSERT_EQ(zip.AddFiles(), 0) << (messages.empty() ? "" : messages.back().second);
    const std::string bytes = testenv::ReadFile(tmp / "old.zip");
    ASSERT_GE(bytes.size(), comment.size());
    EXPECT_EQ(bytes.substr(bytes.size() - comment.size()), comment);
    // The existing entry plus a.txt.
    EXPECT_EQ(zip.Worker().DirCount(), 2);
}

// A move into a multi-volume set: the sources stay until the last volume is on the disk, and stay
// for good when the set is not finished.
TEST_F(RealLibraryTest, MoveIntoVolumesRemovesTheSourcesOnlyAfterTheLastVolume) {
    struct Case {
        const char* name;
        // The volume at which the disk-status handler answers cancel; sourcesGo says whether the
        // sources should be gone at the end.
        int cancelAtVolume; // 0: never
        bool sourcesGo;
    };
    const Case cases[] = {{"cancelled at the second volume", 2, false}, {"every volume written", 0, true}};
    const std::string original = testenv::ReadFile(tmp / "src/sub/b.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Each case writes its volumes into its own folder, so the two sets never mix.
        const fs::path set = tmp / c.name / "set.zip";
        fs::create_directories(set.parent_path());
        // 100000 per volume against the tree's sources, including 300000 random bytes, gives the
        // at least four volumes a finished set is expected to reach.
        zip.SetMaxVolumeSize(100000);
        int volumes = 0;
        bool sourcesLostEarly = false;
        zip.OnStatusDisk = [&](TObject*, int, const std::string&, TZipDiskStatus, TZipDiskAction& action) {
            ++volumes;
            // Checked at each volume: a source removed before the set is finished is recorded.
            sourcesLostEarly = sourcesLostEarly || !fs::exists(tmp / "src/a.txt");
            if (volumes == c.cancelAtVolume)
                action = TZipDiskAction::zdaCancel;
        };
        const int result = AddTree(set, {AddOptsEnum::AddMove, AddOptsEnum::AddDiskSpan});
        EXPECT_FALSE(sourcesLostEarly);
        EXPECT_GE(volumes, c.sourcesGo ? 4 : 2);
        EXPECT_EQ(fs::exists(tmp / "src/a.txt"), !c.sourcesGo);
        EXPECT_EQ(fs::exists(tmp / "src/sub/b.bin"), !c.sourcesGo);
        if (!c.sourcesGo) {
            // A cancelled set ends with DS_Canceled, and the sources stay with their bytes
            // unchanged.
            EXPECT_EQ(result, DS_Canceled);
            EXPECT_EQ(testenv::ReadFile(tmp / "src/sub/b.bin"), original);
            continue;
        }
        ASSERT_EQ(result, 0) << (messages.empty() ? "" : messages.back().second);
        // The handler is removed before extracting the set, so the extract's own disk-status calls
        // reach no handler that counts or cancels.
        zip.OnStatusDisk = nullptr;
        ASSERT_EQ(ExtractAll(set, tmp / "back"), 0);
        EXPECT_EQ(testenv::ReadFile(tmp / "back/sub/b.bin"), original);
    }
}

// An event handler that throws while an operation reports a failure: the operation still returns
// without raising, reports the exception, and leaves the engine, its libraries and the cursor ready
// for the next operation.
TEST_F(RealLibraryTest, AThrowingMessageHandlerLeavesTheEngineReady) {
    ASSERT_EQ(AddTree(tmp / "good.zip"), 0);
    // Stands in for the user interface and records the cursor, which is checked after each failing
    // operation.
    FakeZipUi ui;
    struct Case {
        const char* name;
        // failing must end with a nonzero result while the handler throws. next is the same kind
        // of operation, which must then succeed, and busy reads the flag of the library that
        // failing used.
        std::function<int()> failing;
        std::function<int()> next;
        std::function<bool()> busy;
    };
    const std::vector<Case> cases = {
        {"add of a file that is not there",
         [&] {
             zip.SetZipFileName((tmp / "new.zip").string());
             zip.SetFSpecArgs({(tmp / "missing.txt").string()});
             return zip.AddFiles();
         },
         [&] { return AddTree(tmp / "new.zip"); }, [&] { return zip.ZipLibraryBusy(); }},
        {"extract into a folder that is not there",
         [&] {
             zip.SetZipFileName((tmp / "good.zip").string());
             zip.SetExtrBaseDir((tmp / "no/such/folder").string());
             zip.SetExtrOptions({});
             zip.SetFSpecArgs({});
             return zip.ExtractFiles();
         },
         [&] {
             // Any password keeps the unattended extract from ending with the no-password warning.
             zip.SetPassword("unused");
             return ExtractAll(tmp / "good.zip", tmp / "out");
         },
         [&] { return zip.UnzipLibraryBusy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int thrown = 0;
        // Throws on every message with a nonzero code; information messages (code 0) pass.
        zip.OnMessage = [&](TObject*, int code, const std::string&) {
            if (code != 0) {
                ++thrown;
                throw std::runtime_error("handler failed");
            }
        };
        int result = 0;
        // The exception must not leave the operation, yet the failure code still comes back and
        // the library is not marked busy.
        EXPECT_NO_THROW(result = c.failing());
        EXPECT_NE(result, 0);
        EXPECT_GE(thrown, 1);
        EXPECT_FALSE(c.busy());
        EXPECT_EQ(ui.cursor, crDefault) << "the wait cursor is put back";

        messages.clear();
        // Collecting handler restored, so a failure of next shows its last message.
        zip.OnMessage = [this](TObject*, int code, const std::string& text) {
            messages.push_back({code, text});
        };
        EXPECT_EQ(c.next(), 0) << (messages.empty() ? "" : messages.back().second);
        // The follow-up really added or extracted files, not just returned 0.
        EXPECT_GT(zip.SuccessCount(), 0);
    }
}

} // namespace
