// Self-extractor conversion: archive to program and back, the settings header, the stub search and
// the reporting of the engine's ConvertToSfx / ConvertToZip.
#include "kvZipSFX.h"
#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipXcpt.h"

#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testenv::ReadFile;
using testenv::TempDir;
using testenv::WriteFile;
using testzip::Le16;
using testzip::Le32;
using testzip::ZipBuilder;

namespace {

// The bytes are read as little-endian. Each char is cast to uint8_t before the shift so that bytes
// of 0x80 and above are not sign-extended into the higher bits.
uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) {
    return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16;
}

// These are the central directory offset and each entry's local header offset, as recorded in the
// end record and the central headers.
struct Offsets {
    uint32_t central = 0;
    std::vector<uint32_t> locals;
};

// The recorded offsets of an archive or program, read independently of the engine.
Offsets RecordedOffsets(const std::string& bytes) {
    // The search takes the last end-record signature. It reads the central directory's size (at
    // +12) and offset (at +16) from it, then walks the headers that sit directly before it. Each
    // header is 46 bytes plus the name, extra and comment lengths read at +28, +30 and +32, and
    // the local offset sits at +42.
    size_t end = bytes.rfind(Le32(0x06054B50));
    EXPECT_NE(end, std::string::npos);
    Offsets o;
    o.central = Get32(bytes, end + 16);
    const uint32_t size = Get32(bytes, end + 12);
    for (size_t p = end - size; p < end;) {
        o.locals.push_back(Get32(bytes, p + 42));
        p += 46 + Get16(bytes, p + 28) + Get16(bytes, p + 30) + Get16(bytes, p + 32);
    }
    return o;
}

// The stub bytes follow a fixed formula, so any two stubs of the same size are identical and can
// be compared.
std::string Stub(size_t size) {
    std::string stub(size, '\0');
    for (size_t i = 0; i < size; ++i)
        stub[i] = static_cast<char>(i * 131 + 7);
    return stub;
}

// The middle entry has a file comment and a 5-byte extra field that exists only in the central
// directory. This makes the walk in RecordedOffsets use all three variable lengths. The archive
// also carries its own comment.
std::string ThreeEntryArchive() {
    testzip::ZipEntrySpec commented;
    commented.name = "docs/readme.txt";
    commented.data = "read me";
    commented.comment = "file comment";
    commented.centralExtra = Le16(0xCAFE) + Le16(1) + "z";
    return ZipBuilder()
        .Add("a.txt", "alpha")
        .Add(commented)
        .Add("b.bin", std::string(3000, 'b'))
        .Comment("kom")
        .Build();
}

// The tool's output goes to /dev/null. The function returns the exit status, 127 if the program
// could not be started (for example, not installed), and -1 if it ended by a signal.
int RunTool(const std::vector<std::string>& args) {
    pid_t child = fork();
    if (child == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A component with a stub of `stubSize` bytes and the conversion's files in a temporary folder.
struct Fixture {
    TempDir tmp;
    TCustomKvZipSFX sfx{nullptr};
    // Recycling is off by default, so that replacing a target does not move the old file into the
    // user's trash. Only the trash test turns it on.
    explicit Fixture(size_t stubSize = 40960) {
        WriteFile(tmp / "stub.bin", Stub(stubSize));
        sfx.SetPath((tmp / "stub.bin").string());
        sfx.SetEraseToRecycle(false);
    }
    std::string Path(const std::string& name) const { return (tmp / name).string(); }
    void Convert(const std::string& from, const std::string& to) {
        sfx.SetSourceFile(Path(from));
        sfx.SetTargetFile(Path(to));
        sfx.Convert();
    }
};

// The function returns the message id of a thrown EZipMaster, or -1 if the call returned normally.
// Other exceptions pass through.
int ErrorIdOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EZipMaster& e) {
        return e.MessageId();
    }
    return -1;
}

} // namespace

// The stub's 40960 bytes are followed by a 28-byte header and an 8-byte trailer. The trailer
// repeats the header size, and the archive starts at 40960 + 28 + 8 = 40996. Every recorded offset
// is therefore moved by 40996, and the first local header sits exactly there.
TEST(kvZipSFX, ProgramOffsetsPointPastTheStubAndHeader) {
    Fixture f;
    const std::string archive = ThreeEntryArchive();
    WriteFile(f.tmp / "setup.zip", archive);
    f.sfx.SetCaption("abc");
    f.sfx.SetMessage("hello"); // texts of 3, 0, 0, 0 and 5 bytes: N = 28, 36 bytes in all
    f.Convert("setup.zip", "setup.exe");

    const std::string program = ReadFile(f.tmp / "setup.exe");
    EXPECT_EQ(program.size(), archive.size() + 40996);
    EXPECT_EQ(program.substr(0, 40960), Stub(40960));
    EXPECT_EQ(Get32(program, 40960), 0x01005A44u);
    EXPECT_EQ(Get16(program, 40964), 28);
    EXPECT_EQ(Get32(program, 40960 + 28), 0x010A5A44u);
    EXPECT_EQ(Get32(program, 40960 + 32), 28u);
    EXPECT_EQ(Get32(program, 40996), 0x04034B50u);
    const Offsets before = RecordedOffsets(archive);
    const Offsets after = RecordedOffsets(program);
    EXPECT_EQ(after.central, before.central + 40996);
    ASSERT_EQ(after.locals.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after.locals[i], before.locals[i] + 40996);
    EXPECT_EQ(after.locals[0], 40996u);
    EXPECT_EQ(f.sfx.Path(), f.Path("stub.bin"));
    // The written program gets the owner's execute permission.
    EXPECT_NE(fs::status(f.tmp / "setup.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The source archive is moved away first, so converting back writes a new round.zip. That new file
// must equal the original byte for byte.
TEST(kvZipSFX, ConvertToZipGivesTheSourceBackByteForByte) {
    Fixture f;
    const std::string archive = ThreeEntryArchive();
    WriteFile(f.tmp / "round.zip", archive);
    f.Convert("round.zip", "round.exe");
    fs::rename(f.tmp / "round.zip", f.tmp / "original.zip");
    f.Convert("round.exe", "round.zip");
    EXPECT_EQ(ReadFile(f.tmp / "round.zip"), archive);
}

TEST(kvZipSFX, EndRecordLookAlikesInTheStubAreNotTakenForTheArchive) {
    // A small archive: the end-record search window reaches back into the stub, whose code holds the
    // signature bytes followed by anything.
    Fixture f(0);
    // The fixture's 0-byte stub is replaced by a 20000-byte one, with the end-record signature
    // planted at 100 and at 19000.
    std::string stub = Stub(20000);
    for (size_t at : {size_t{100}, size_t{19000}})
        stub.replace(at, 4, Le32(0x06054B50));
    WriteFile(f.tmp / "stub.bin", stub);
    const std::string archive = ThreeEntryArchive();
    WriteFile(f.tmp / "small.zip", archive);
    f.Convert("small.zip", "small.exe");
    fs::rename(f.tmp / "small.zip", f.tmp / "original.zip");
    f.Convert("small.exe", "small.zip");
    EXPECT_EQ(ReadFile(f.tmp / "small.zip"), archive);
}

// Here the archive's offsets still count from its own first byte, not from the start of the file.
// Converting back recovers it all the same.
TEST(kvZipSFX, AProgramMadeByPrependingAStubConvertsBack) {
    Fixture f;
    const std::string archive = ThreeEntryArchive();
    WriteFile(f.tmp / "plain.exe", Stub(5000) + archive);
    f.Convert("plain.exe", "plain.zip");
    EXPECT_EQ(ReadFile(f.tmp / "plain.zip"), archive);
}

TEST(kvZipSFX, AnArchiveWithinAPrefixedFileIsCopiedWithItsOffsetsCorrected) {
    // An archive that itself carries a stub with offsets counted from its own first byte.
    Fixture f;
    // The built archive has a 700-byte stub in front, and its recorded offsets are left as if that
    // stub were absent.
    const std::string inner = ZipBuilder().Add("x.txt", "x").Add("y.txt", "y").Stub(Stub(700), false).Build();
    WriteFile(f.tmp / "odd.zip", inner);
    f.Convert("odd.zip", "odd.exe");
    const std::string program = ReadFile(f.tmp / "odd.exe");
    const Offsets o = RecordedOffsets(program);
    const size_t front = 40960 + 28; // stub, empty header (18 rounded to 20) and trailer
    for (uint32_t local : o.locals)
        EXPECT_EQ(Get32(program, local), 0x04034B50u);
    // After conversion, every recorded local offset lands on a real local header signature. The
    // first is at 40988 + 700 = 41688.
    EXPECT_EQ(o.locals[0], front + 700);
}

// For each text, 256 bytes fails with that text's own id and leaves no target file, while 255
// bytes converts.
TEST(kvZipSFX, TextLengthLimits) {
    struct Case {
        const char* what;
        void (TCustomKvZipSFX::*set)(const std::string&);
        int id;
    } cases[] = {
        {"message", &TCustomKvZipSFX::SetMessage, SF_MsgTooLong},
        {"default folder", &TCustomKvZipSFX::SetDefaultDir, SF_DefPathTooLong},
        {"caption", &TCustomKvZipSFX::SetCaption, SF_DlgTitleTooLong},
        {"command line", &TCustomKvZipSFX::SetCommandLine, SF_CmdLineTooLong},
        {"fallback path", &TCustomKvZipSFX::SetFallbackPath, SF_FBkPathTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(64);
        WriteFile(f.tmp / "t.zip", ThreeEntryArchive());
        (f.sfx.*c.set)(std::string(256, 'x'));
        EXPECT_EQ(ErrorIdOf([&] { f.Convert("t.zip", "t.exe"); }), c.id);
        EXPECT_FALSE(fs::exists(f.tmp / "t.exe"));
        (f.sfx.*c.set)(std::string(255, 'x'));
        EXPECT_NO_THROW(f.Convert("t.zip", "t.exe"));
    }
    // With several texts too long, the message is checked first.
    Fixture f(64);
    WriteFile(f.tmp / "t.zip", ThreeEntryArchive());
    f.sfx.SetCaption(std::string(300, 'c'));
    f.sfx.SetMessage(std::string(300, 'm'));
    // With caption and message both too long, the message's id is the one reported.
    EXPECT_EQ(ErrorIdOf([&] { f.Convert("t.zip", "t.exe"); }), SF_MsgTooLong);
}

// Polish letters take one byte each in the header, so every text may hold 255 of them.
TEST(kvZipSFX, TextLimitsCountPolishCharacters) {
    std::string polish;
    const std::string letters[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż", "Ż"};
    for (int i = 0; i < 255; ++i)
        polish += letters[i % 10];
    struct Case {
        const char* what;
        void (TCustomKvZipSFX::*set)(const std::string&);
        const std::string& (TCustomKvZipSFX::*get)() const;
        size_t lengthField; // offset of the text's length byte in the header
        int id;
    } cases[] = {
        {"caption", &TCustomKvZipSFX::SetCaption, &TCustomKvZipSFX::Caption, 9, SF_DlgTitleTooLong},
        {"default folder", &TCustomKvZipSFX::SetDefaultDir, &TCustomKvZipSFX::DefaultDir, 10,
         SF_DefPathTooLong},
        {"command line", &TCustomKvZipSFX::SetCommandLine, &TCustomKvZipSFX::CommandLine, 11,
         SF_CmdLineTooLong},
        {"fallback path", &TCustomKvZipSFX::SetFallbackPath, &TCustomKvZipSFX::FallbackPath, 12,
         SF_FBkPathTooLong},
        {"message", &TCustomKvZipSFX::SetMessage, &TCustomKvZipSFX::Message, 13, SF_MsgTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(64);
        WriteFile(f.tmp / "t.zip", ThreeEntryArchive());
        (f.sfx.*c.set)(polish + "ą");
        EXPECT_EQ(ErrorIdOf([&] { f.Convert("t.zip", "t.exe"); }), c.id);
        EXPECT_FALSE(fs::exists(f.tmp / "t.exe"));
        (f.sfx.*c.set)(polish);
        ASSERT_NO_THROW(f.Convert("t.zip", "t.exe"));
        // With a 64-byte stub, the header starts at 64. The five length bytes sit at header
        // offsets 9 to 13.
        EXPECT_EQ(static_cast<uint8_t>(ReadFile(f.tmp / "t.exe")[64 + c.lengthField]), 255);

        // A second fixture reads the program back, so the restored text comes from the program and
        // not from the component that wrote it.
        Fixture g;
        fs::copy_file(f.tmp / "t.exe", g.tmp / "t.exe");
        g.Convert("t.exe", "t.zip");
        EXPECT_EQ((g.sfx.*c.get)(), polish);
    }
    // A text with a character outside Windows-1250 is stored in UTF-8, and its limit counts those bytes.
    Fixture f(64);
    WriteFile(f.tmp / "t.zip", ThreeEntryArchive());
    std::string russian;
    // Each ж is 2 UTF-8 bytes, so 127 of them make 254. Adding ł (2 bytes) gives 256 and fails;
    // adding l (1 byte) gives 255 and is accepted.
    for (int i = 0; i < 127; ++i)
        russian += "ж";
    f.sfx.SetCaption(russian + "ł");
    EXPECT_EQ(ErrorIdOf([&] { f.Convert("t.zip", "t.exe"); }), SF_DlgTitleTooLong);
    f.sfx.SetCaption(russian + "l");
    ASSERT_NO_THROW(f.Convert("t.zip", "t.exe"));
    Fixture g;
    fs::copy_file(f.tmp / "t.exe", g.tmp / "t.exe");
    g.Convert("t.exe", "t.zip");
    EXPECT_EQ(g.sfx.Caption(), russian + "l");
}

// Every setting written into a program, including style and options, comes back when a fresh
// component converts that program back.
TEST(kvZipSFX, SettingsComeBackFromTheProgram) {
    Fixture f;
    WriteFile(f.tmp / "s.zip", ThreeEntryArchive());
    f.sfx.SetCaption("Instalator");
    f.sfx.SetDefaultDir("~/programy/gra");
    f.sfx.SetCommandLine("./setup.sh --cicho");
    f.sfx.SetMessage("Zainstalować?");
    f.sfx.SetMessageStyle(0x24);
    f.sfx.SetOptions(sfxAutoRun | sfxNoSuccessMsg);
    f.sfx.SetOverWriteMode(sfxOverwriteNever);
    f.Convert("s.zip", "s.exe");

    Fixture g;
    fs::copy_file(f.tmp / "s.exe", g.tmp / "s.exe");
    g.Convert("s.exe", "s.zip");
    EXPECT_EQ(g.sfx.Caption(), "Instalator");
    EXPECT_EQ(g.sfx.DefaultDir(), "~/programy/gra");
    EXPECT_EQ(g.sfx.CommandLine(), "./setup.sh --cicho");
    EXPECT_EQ(g.sfx.Message(), "Zainstalować?");
    EXPECT_EQ(g.sfx.MessageStyle(), 0x24);
    EXPECT_EQ(g.sfx.Options(), sfxAutoRun | sfxNoSuccessMsg);
    EXPECT_EQ(g.sfx.OverWriteMode(), sfxOverwriteNever);
}

// Each old header has a three-letter tag, then an options byte and lengths followed by texts, and
// is placed between a 3000-byte stub and 10 zero bytes. The expected values show how each is read.
// In the MPV cases, a leading 0x02 or 0x01 in the message gives style 0x24 or 0x41, the same 36
// and 65 that the engine maps from those markers.
TEST(kvZipSFX, OldFormatHeadersAreReadBack) {
    const std::string archive = ThreeEntryArchive();
    struct Case {
        const char* what;
        std::string header;
        uint16_t options;
        uint8_t overwrite;
        std::string caption, defaultDir, commandLine, message;
        int32_t style;
    } cases[] = {
        {"MPU", std::string("MPU") + char(0x01 | 0x08 | 0x40) + char(3) + char(2) + char(4) + "CapD:cmd!",
         0x0109, sfxOverwriteAlways, "Cap", "D:", "cmd!", "", 0},
        {"MPV",
         std::string("MPV") + char(0x02 | 0x08 | 0x10 | 0x80) + std::string(4, '\0') + char(2) + "Ti" +
             char(1) + "d" + char(0) + char(4) + "\x02Tak",
         0x0112, sfxOverwriteNever, "Ti", "d", "", "Tak", 0x24},
        {"MPV in Windows-1250",
         std::string("MPV") + char(0) + std::string(4, '\0') + char(8) + "Gra \xBF\xF3\xB3w" + char(3) +
             "\xA3\xF3" + "d" + char(0) + char(4) + "\x01Tak",
         0x0100, sfxOverwriteAsk, "Gra żółw", "Łód", "", "Tak", 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteFile(f.tmp / "old.exe", Stub(3000) + c.header + std::string(10, '\0') + archive);
        f.sfx.SetFallbackPath("stale");
        f.Convert("old.exe", "old.zip");
        EXPECT_EQ(ReadFile(f.tmp / "old.zip"), archive);
        EXPECT_EQ(f.sfx.Options(), c.options);
        EXPECT_EQ(f.sfx.OverWriteMode(), c.overwrite);
        EXPECT_EQ(f.sfx.Caption(), c.caption);
        EXPECT_EQ(f.sfx.DefaultDir(), c.defaultDir);
        EXPECT_EQ(f.sfx.CommandLine(), c.commandLine);
        EXPECT_EQ(f.sfx.Message(), c.message);
        EXPECT_EQ(f.sfx.MessageStyle(), c.style);
        // Reading an old header clears a fallback path left from before.
        EXPECT_EQ(f.sfx.FallbackPath(), "");
    }
}

// An empty program is the stub, the 28 bytes of header and trailer, and a 22-byte end record at
// 1028. The end record's central directory offset is 1028, counted from the file's first byte, and
// its 12 bytes of disk numbers, counts and size are zero.
TEST(kvZipSFX, EmptySfxForAdding) {
    Fixture f(1000);
    f.sfx.CreateEmptySFX(f.Path("new.exe"));
    const std::string program = ReadFile(f.tmp / "new.exe");
    ASSERT_EQ(program.size(), 1000u + 28 + 22);
    EXPECT_EQ(Get32(program, 1028), 0x06054B50u);
    EXPECT_EQ(Get32(program, 1028 + 16), 1028u);
    EXPECT_EQ(program.substr(1028 + 4, 12), std::string(12, '\0'));
}

// The unzip and 7z tools must both test the program without error. If a tool is missing, RunTool's
// 127 makes this fail.
TEST(kvZipSFX, PeerToolsAcceptOurPrograms) {
    Fixture f;
    WriteFile(f.tmp / "peer.zip", ThreeEntryArchive());
    f.sfx.SetCaption("Peer");
    f.Convert("peer.zip", "peer.exe");
    EXPECT_EQ(RunTool({"unzip", "-tqq", f.Path("peer.exe")}), 0);
    EXPECT_EQ(RunTool({"7z", "t", f.Path("peer.exe")}), 0);
}

// A missing source, an extension other than the two expected, and an empty name all fail with
// GE_NoZipSpecified. Zip to zip fails with id 0 and the message checked below.
TEST(kvZipSFX, WrongFilesAndMissingStub) {
    Fixture f;
    WriteFile(f.tmp / "a.zip", ThreeEntryArchive());
    WriteFile(f.tmp / "a.txt", "x");
    struct Case {
        const char* what;
        std::string from, to;
        int id;
    } cases[] = {
        {"missing source", "none.zip", "none.exe", GE_NoZipSpecified},
        {"other extension", "a.txt", "a.exe", GE_NoZipSpecified},
        {"no name", "", "a.exe", GE_NoZipSpecified},
        {"zip to zip", "a.zip", "b.zip", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty source is passed as "" rather than joined to the folder, which would give the
        // folder's path.
        f.sfx.SetSourceFile(c.from.empty() ? "" : f.Path(c.from));
        f.sfx.SetTargetFile(f.Path(c.to));
        EXPECT_EQ(ErrorIdOf([&] { f.sfx.Convert(); }), c.id);
    }
    try {
        f.Convert("a.zip", "b.zip");
    } catch (const EZipMaster& e) {
        EXPECT_EQ(e.Message(), "Can only convert ZIP to EXE or EXE to ZIP");
    }
    // A stub path that names a folder that does not exist fails with SF_NoStub.
    f.sfx.SetPath(f.Path("nowhere/"));
    EXPECT_EQ(ErrorIdOf([&] { f.Convert("a.zip", "a.exe"); }), SF_NoStub);
}

// A source without an end record fails with DS_EOCBadRead. The existing target keeps its content,
// and no temporary file with the checked prefix is left in the folder.
TEST(kvZipSFX, AFailedConversionLeavesAnExistingTargetAlone) {
    Fixture f;
    WriteFile(f.tmp / "bad.zip", "this is not an archive at all, no end record here");
    WriteFile(f.tmp / "bad.exe", "previous program");
    EXPECT_EQ(ErrorIdOf([&] { f.Convert("bad.zip", "bad.exe"); }), DS_EOCBadRead);
    EXPECT_EQ(ReadFile(f.tmp / "bad.exe"), "previous program");
    for (const auto& e : fs::directory_iterator(f.tmp.Path()))
        EXPECT_EQ(e.path().filename().string().rfind(".tobolar-", 0), std::string::npos);
}

TEST(kvZipSFX, AReplacedTargetGoesToTheTrash) {
    Fixture f;
    // XDG_DATA_HOME is pointed into the temporary folder so the trash is created at
    // data/Trash/files there. The old value is restored before any check can fail.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", f.Path("data").c_str(), 1);
    WriteFile(f.tmp / "t.zip", ThreeEntryArchive());
    WriteFile(f.tmp / "t.exe", "old program");
    f.sfx.SetEraseToRecycle(true);
    f.Convert("t.zip", "t.exe");
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReadFile(f.tmp / "data/Trash/files/t.exe"), "old program");
    // The new program has no texts, so its archive starts at 40960 + 28.
    EXPECT_EQ(Get32(ReadFile(f.tmp / "t.exe"), 40960 + 28), 0x04034B50u);
}

// With a stub that has no icon resource, the icon is ignored. The output equals the no-icon
// conversion and still passes unzip's test.
TEST(kvZipSFX, AnIconIsLeftAsideWithAStubThatIsNoWindowsProgram) {
    // A stub without an icon resource (the Linux stub): the program is written as without an icon.
    Fixture f;
    WriteFile(f.tmp / "i.zip", ThreeEntryArchive());
    f.Convert("i.zip", "plain.exe");
    f.sfx.SetIcon({0, 0, 1, 0, 1, 0});
    EXPECT_NO_THROW(f.Convert("i.zip", "i.exe"));
    EXPECT_EQ(ReadFile(f.tmp / "i.exe"), ReadFile(f.tmp / "plain.exe"));
    EXPECT_EQ(RunTool({"unzip", "-tqq", f.Path("i.exe")}), 0);
}

// ConvertToSfx returns -9 on failure. It records the error id in ErrCode, counts no success, and
// sends exactly one message carrying that id.
TEST(kvZipSFX, TheComponentReportsFailuresWithMinus9) {
    TempDir tmp;
    TkvZipMaster zip;
    std::vector<std::pair<int, std::string>> messages;
    zip.OnMessage = [&](TObject*, int code, const std::string& text) { messages.emplace_back(code, text); };
    zip.SetUnattended(true);
    zip.SetZipFileName((tmp / "missing.zip").string());
    // Anything SetZipFileName reported while trying to read the missing archive is dropped, so
    // only the conversion's own message is counted.
    messages.clear();
    EXPECT_EQ(zip.ConvertToSfx(), -9);
    EXPECT_EQ(zip.ErrCode(), GE_NoZipSpecified);
    EXPECT_EQ(zip.SuccessCount(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, GE_NoZipSpecified);

    WriteFile(tmp / "ok.zip", ThreeEntryArchive());
    WriteFile(tmp / "stub.bin", Stub(100));
    zip.SetSFXPath((tmp / "stub.bin").string());
    zip.SetZipFileName((tmp / "ok.zip").string());
    // On success the target is the archive name with .exe, ErrCode is 0 and one success is
    // counted.
    EXPECT_EQ(zip.ConvertToSfx(), 0);
    EXPECT_EQ(zip.ErrCode(), 0);
    EXPECT_EQ(zip.SuccessCount(), 1);
    EXPECT_TRUE(fs::exists(tmp / "ok.exe"));
}

namespace {

// A minimal 32-bit Windows program whose only resource is one icon image of `iconSize` bytes 'A' at
// file offset 0x260.
std::string WindowsStub(uint32_t iconSize) {
    // Section data at file 0x200 is loaded at 0x1000. The icon's data address 0x1060 is therefore
    // at file offset 0x1060 - 0x1000 + 0x200 = 0x260, where the 'A' bytes are appended.
    std::string pe(0x260, '\0');
    auto put16 = [&](size_t at, uint16_t v) { pe.replace(at, 2, Le16(v)); };
    auto put32 = [&](size_t at, uint32_t v) { pe.replace(at, 4, Le32(v)); };
    pe.replace(0, 2, "MZ");
    put32(60, 64);
    pe.replace(64, 4, std::string("PE\0\0", 4));
    put16(64 + 6, 1);        // one section
    put16(64 + 20, 224);     // optional header size
    put32(64 + 136, 0x1000); // resource directory address
    put32(64 + 140, 0x100);
    put32(312 + 12, 0x1000); // section address
    put32(312 + 16, 0x200);
    put32(312 + 20, 0x200); // its raw data
    const size_t r = 0x200;
    put16(r + 14, 1); // type level: icons
    put32(r + 16, 3);
    put32(r + 20, 0x80000018);
    put16(r + 0x18 + 14, 1); // name level: 1
    put32(r + 0x18 + 16, 1);
    put32(r + 0x18 + 20, 0x80000030);
    put16(r + 0x30 + 14, 1); // language level
    put32(r + 0x30 + 16, 0x409);
    put32(r + 0x30 + 20, 0x48);
    put32(r + 0x48, 0x1060); // data entry: address and size
    put32(r + 0x48 + 4, iconSize);
    return pe + std::string(iconSize, 'A');
}

// An icon file with one image of `size` bytes 'B'.
std::vector<uint8_t> IconFile(uint32_t size) {
    // Header (reserved 0, type 1, one image), then the image's entry: 32x32, reserved byte 0, one
    // plane, 32 bits, its size and offset.
    const std::string ico = Le16(0) + Le16(1) + Le16(1) + std::string("\x20\x20\x00\x00", 4) + Le16(1) +
                            Le16(32) + Le32(size) + Le32(22) + std::string(size, 'B');
    // The image starts at offset 22: a 6-byte header plus one 16-byte entry.
    return std::vector<uint8_t>(ico.begin(), ico.end());
}

} // namespace

// Only the 40 icon bytes at 0x260 change to 'B'. Putting the 'A' bytes back gives exactly the
// original stub, so nothing else in it was touched.
TEST(kvZipSFX, TheIconOfAWindowsStubIsReplacedInPlace) {
    Fixture f;
    WriteFile(f.tmp / "pe.bin", WindowsStub(40));
    f.sfx.SetPath(f.Path("pe.bin"));
    WriteFile(f.tmp / "w.zip", ThreeEntryArchive());
    f.sfx.SetIcon(IconFile(40));
    f.Convert("w.zip", "w.exe");
    std::string program = ReadFile(f.tmp / "w.exe");
    EXPECT_EQ(program.substr(0x260, 40), std::string(40, 'B'));
    program.replace(0x260, 40, std::string(40, 'A'));
    EXPECT_EQ(program.substr(0, 0x260 + 40), WindowsStub(40));

    // An icon without an image of the stub's icon size: the program is written, then the error.
    f.sfx.SetIcon(IconFile(41));
    try {
        f.Convert("w.zip", "w.exe");
        ADD_FAILURE() << "no error";
    } catch (const EZipMaster& e) {
        EXPECT_EQ(e.Message(), "No matching icon found.");
        EXPECT_EQ(e.MessageId(), 0);
    }
    EXPECT_EQ(ReadFile(f.tmp / "w.exe").substr(0x260, 40), std::string(40, 'A'));
    EXPECT_EQ(RunTool({"unzip", "-tqq", f.Path("w.exe")}), 0);
}
