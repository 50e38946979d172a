// The self-extractor stub run as a program: stub + settings header + archive, started without a
// terminal and with stdin closed, the way a desktop launcher or a script starts it.
#include "ZipBuilder.h"
#include "kvZipSFX.h"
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
using testzip::Le64;
using testzip::ZipBuilder;

namespace {

// Texts and settings for one settings header. Each text's length goes into a single byte, so a
// text must stay under 256 bytes. In the overwrite tests, mode 0 replaces, mode 1 keeps, and the
// default 2 asks, which keeps the old file when there is no terminal.
struct HeaderTexts {
    std::string caption, defaultDir, commandLine, fallbackPath, message;
    uint16_t options = 0;
    uint8_t overwriteMode = 2;
    uint32_t style = 0;
};

// The settings header as the engine writes it, built independently here.
std::string SfxHeaderBytes(const HeaderTexts& t) {
    // The five texts are joined in a fixed order with no separators. The length bytes written
    // below are the only way to split them again, so both places must use the same order.
    const std::string texts = t.caption + t.defaultDir + t.commandLine + t.fallbackPath + t.message;
    // n is the 18-byte fixed part plus the texts, rounded up to a multiple of 4. The fixed part is
    // marker 4, n 2, options 2, mode 1, five lengths and style 4. Example: "out", "Instalator" and
    // "Witaj" give 18 text bytes, and (18+18+3)/4*4 = 36, so there is no padding. With all texts
    // empty, (18+0+3)/4*4 = 20, so two zero bytes follow.
    const uint16_t n = static_cast<uint16_t>((18 + texts.size() + 3) / 4 * 4);
    std::string h = Le32(0x01005A44) + Le16(n) + Le16(t.options) + std::string(1, char(t.overwriteMode));
    for (const std::string* s : {&t.caption, &t.defaultDir, &t.commandLine, &t.fallbackPath, &t.message})
        h += char(s->size());
    h += Le32(t.style) + texts;
    // Pads with zero bytes up to n. Because n is never below the real size, resize only grows the
    // string here.
    h.resize(n, '\0');
    // The header closes with a second marker and n again, so its length can also be read from its
    // final eight bytes, just before the archive the tests append.
    return h + Le32(0x010A5A44) + Le32(n);
}

// The built stub program. Most tests put it in front of a header and archive, and one runs it
// alone.
std::string StubBytes() {
    return ReadFile(testenv::BinDir() / "Dremlox.exe");
}

// Owner read, write and execute are set so that execv can start the file.
fs::path WriteProgram(const fs::path& path, const std::string& bytes) {
    WriteFile(path, bytes);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

struct RunResult {
    // Stays -1 when the child did not exit normally, for example when a signal killed it.
    int exitCode = -1;
    std::string output;
};

// Runs `program` in a new session (so it has no controlling terminal) with stdin closed.
RunResult RunWithoutTerminal(const fs::path& program, const std::vector<std::string>& args,
                             const fs::path& cwd) {
    // Output goes to a file rather than a pipe. The parent reads only after waitpid, and a full
    // pipe would block the child forever.
    const fs::path log = cwd / ".run-output";
    pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the stub cannot open one to ask questions.
        setsid();
        close(0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // Exit codes 126 (chdir failed) and 127 (execv failed) keep setup failures apart from the
        // stub's own codes 0, 1 and 2 checked in the tests.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // argv[0] is the program path. The pointers stay valid because the strings live until
        // execv replaces the process.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    // A child ended by a signal has no exit status, so -1 is reported, and no test accepts that
    // value.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(log);
    // Removing the log matters for TheBareStubSaysItHoldsNoArchive, which expects the working
    // folder to be empty afterwards.
    fs::remove(log);
    return result;
}

// Stored entries in the ZIP64 forms a writer past the classic limits leaves: the last entry's sizes and
// offset only in its ZIP64 extra field, the entry counts, directory size and offset only in the ZIP64
// end record behind the directory, the classic end record holding the markers.
std::string Zip64Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    const uint32_t when = testzip::DosDateTime(2024, 5, 6, 7, 8, 10);
    std::string local;
    std::string central;
    for (const auto& [name, data] : files) {
        // Compares addresses, not strings, so only the last element is wide, even when an earlier
        // entry has the same name.
        const bool wide = &name == &files.back().first;
        const uint32_t crc = testzip::Crc32(data);
        // Entries are stored, so the compressed and uncompressed sizes are the same value.
        const auto size = static_cast<uint32_t>(data.size());
        // The offset is taken before this entry's local header is appended. It counts from the
        // archive's first byte, not the program's.
        const auto offset = static_cast<uint32_t>(local.size());
        const auto nameLength = static_cast<uint16_t>(name.size());
        // ZIP64 extra field: tag 1 and 24 data bytes. They hold the uncompressed size, compressed
        // size and local header offset, 8 bytes each, because all three central fields below carry
        // markers.
        const std::string extra = Le16(1) + Le16(24) + Le64(size) + Le64(size) + Le64(offset);
        // Local headers keep the real 32-bit sizes for every entry, the wide one included. Method
        // 0 means stored.
        local += Le32(0x04034B50) + Le16(45) + Le16(0) + Le16(0) + Le32(when) + Le32(crc) + Le32(size) +
                 Le32(size) + Le16(nameLength) + Le16(0) + name + data;
        // For the wide entry, both size fields and the offset are 0xFFFFFFFF, which sends a reader
        // to the extra field. The zero fields are flags, method, comment length, disk, internal
        // and external attributes.
        central += Le32(0x02014B50) + Le16(45) + Le16(45) + Le16(0) + Le16(0) + Le32(when) + Le32(crc) +
                   (wide ? Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) : Le32(size) + Le32(size)) + Le16(nameLength) +
                   Le16(wide ? static_cast<uint16_t>(extra.size()) : 0) + Le16(0) + Le16(0) + Le16(0) +
                   Le32(0) + Le32(wide ? 0xFFFFFFFF : offset) + name + (wide ? extra : std::string());
    }
    const uint64_t count = files.size();
    // 44 counts the bytes after the signature and this size field: two versions, two disk numbers,
    // two entry counts, directory size and directory offset. The offset equals local.size()
    // because the directory follows the last entry.
    const std::string end64 = Le32(0x06064B50) + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) +
                              Le64(count) + Le64(count) + Le64(central.size()) + Le64(local.size());
    // Points at the ZIP64 end record, which starts right after the directory. The final 1 is the
    // total disk count.
    const std::string locator = Le32(0x07064B50) + Le32(0) + Le64(local.size() + central.size()) + Le32(1);
    // The classic record keeps markers for both counts, the size and the offset, so a reader must
    // use the ZIP64 record to find the directory.
    const std::string end = Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(0xFFFF) + Le16(0xFFFF) +
                            Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le16(0);
    // Offsets in all three records count from this string's start. Once the stub is prepended they
    // are short by its length, and the test expects the stub to cope with that.
    return local + central + end64 + locator + end;
}

// Lists files only, relative to root with '/' separators and sorted, so comparisons do not depend
// on iteration order. Empty folders never appear.
std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory())
            names.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SfxStub, ExtractsIdenticalFilesIntoTheDefaultFolder) {
    TempDir tmp;
    HeaderTexts texts;
    texts.defaultDir = "out";
    texts.caption = "Instalator";
    texts.message = "Witaj";
    // The pattern byte is (i*7919)>>5 truncated to a char. For example, i=1 gives 247, and i=2
    // gives 494, which is stored as 238. This keeps the large entry from being one repeated byte.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    ZipBuilder zip;
    // A folder entry and an empty file sit beside the normal files. FilesUnder skips folders, so
    // "folder" is checked separately at the end.
    zip.Add("readme.txt", "hello\n").Add("dir/sub/data.bin", big).Add("empty.txt", "").Add("folder/", "");
    zip.Stub(StubBytes() + SfxHeaderBytes(texts), true);
    fs::path program = WriteProgram(tmp / "setup.exe", zip.Build());

    // There is no -d argument, so the header's default folder "out" is resolved against the
    // working folder tmp.
    RunResult run = RunWithoutTerminal(program, {}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Witaj"), std::string::npos);
    EXPECT_EQ(FilesUnder(tmp / "out"),
              (std::vector<std::string>{"dir/sub/data.bin", "empty.txt", "readme.txt"}));
    EXPECT_EQ(ReadFile(tmp / "out/readme.txt"), "hello\n");
    EXPECT_EQ(ReadFile(tmp / "out/dir/sub/data.bin"), big);
    EXPECT_TRUE(fs::is_directory(tmp / "out/folder"));
}

TEST(SfxStub, ExtractsDeflatedEntriesMadeByPython) {
    TempDir tmp;
    WriteFile(tmp / "head.bin", StubBytes() + SfxHeaderBytes({}));
    // zipfile in append mode, on a file that is not a ZIP, writes a new archive after the existing
    // bytes. head.bin thus becomes stub, header and deflated archive in one file.
    const std::string script = "import zipfile\n"
                               "z = zipfile.ZipFile('" +
                               (tmp / "head.bin").string() +
                               "', 'a', zipfile.ZIP_DEFLATED)\n"
                               "z.writestr('a.txt', 'abc' * 50000)\n"
                               "z.writestr('b/c.txt', 'xyz')\n"
                               "z.close()\n";
    WriteFile(tmp / "make.py", script);
    // Needs python3 on PATH. The assertion stops the test if the script fails.
    ASSERT_EQ(std::system(("python3 " + (tmp / "make.py").string()).c_str()), 0);
    fs::path program = WriteProgram(tmp / "py.exe", ReadFile(tmp / "head.bin"));
    fs::create_directory(tmp / "dest");

    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += "abc";
    EXPECT_EQ(ReadFile(tmp / "dest/a.txt"), expected);
    EXPECT_EQ(ReadFile(tmp / "dest/b/c.txt"), "xyz");
}

TEST(SfxStub, NeverWritesOutsideTheDestination) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    fs::create_directories(tmp / "outside");
    // dest/link points to the sibling folder outside, so any entry written through it would land
    // outside dest.
    fs::create_directory_symlink(tmp / "outside", tmp / "dest/link");
    ZipBuilder zip;
    zip.Add("../escape.txt", "1")
        .Add("a/../../escape2.txt", "2")
        .Add("/absolute.txt", "3")
        .Add("C:\\windows.txt", "4")
        .Add("link/through.txt", "5")
        .Add("ok.txt", "6");
    zip.Stub(StubBytes() + SfxHeaderBytes({}), true);
    fs::path program = WriteProgram(tmp / "evil.exe", zip.Build());

    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    // Exit code 1 marks a run in which some entries were refused while the rest were written.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
    EXPECT_FALSE(fs::exists(tmp / "escape2.txt"));
    EXPECT_TRUE(fs::is_empty(tmp / "outside"));
    // Absolute and drive-letter names are not refused. Their prefix is dropped and the file lands
    // inside dest.
    EXPECT_EQ(ReadFile(tmp / "dest/absolute.txt"), "3");
    EXPECT_EQ(ReadFile(tmp / "dest/windows.txt"), "4");
    EXPECT_EQ(ReadFile(tmp / "dest/ok.txt"), "6");
    EXPECT_NE(run.output.find("../escape.txt"), std::string::npos);
}

TEST(SfxStub, DropsSetuidBitsAndKeepsPermissions) {
    TempDir tmp;
    testzip::ZipEntrySpec script;
    script.name = "run.sh";
    script.data = "#!/bin/sh\n";
    // Host system 3 is Unix, so the high 16 bits of the external attributes hold a Unix mode.
    script.hostSystem = 3;
    script.externalAttributes = (0104755u) << 16; // regular file, setuid, rwxr-xr-x
    ZipBuilder zip;
    zip.Add(script).Stub(StubBytes() + SfxHeaderBytes({}), true);
    fs::path program = WriteProgram(tmp / "perm.exe", zip.Build());
    fs::create_directory(tmp / "dest");

    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct stat st {};
    ASSERT_EQ(stat((tmp / "dest/run.sh").c_str(), &st), 0);
    // The setuid bit must be gone while the owner execute bit stays.
    EXPECT_EQ(st.st_mode & S_ISUID, 0u);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(SfxStub, OverwriteModesWithoutTerminal) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint16_t options;
        const char* expected;
    } cases[] = {
        {"always replaces", 0, 0, "new"},
        {"never keeps", 1, 0, "old"},
        {"confirm without a terminal keeps", 2, 0, "old"},
        {"confirm with the question hidden keeps", 2, 0x0004, "old"},
    };
    // Each case uses its own TempDir, so a file left by one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        WriteFile(tmp / "dest/file.txt", "old");
        HeaderTexts texts;
        texts.overwriteMode = c.mode;
        texts.options = c.options;
        ZipBuilder zip;
        zip.Add("file.txt", "new").Stub(StubBytes() + SfxHeaderBytes(texts), true);
        fs::path program = WriteProgram(tmp / "ow.exe", zip.Build());
        // stdin is closed and there is no terminal, so mode 2 cannot get an answer. Both confirm
        // cases expect the old content kept and exit code 0.
        RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReadFile(tmp / "dest/file.txt"), c.expected);
    }
}

TEST(SfxStub, RunsTheCommandLineOnlyWithAutoRun) {
    for (bool autoRun : {true, false}) {
        SCOPED_TRACE(autoRun);
        TempDir tmp;
        HeaderTexts texts;
        // Words are split without a shell: the quoted name is one argument, the ";" is a plain word.
        texts.commandLine = "touch \"ran here.txt\" ; second";
        // Only this options bit separates the two runs.
        texts.options = autoRun ? 0x0008 : 0;
        texts.defaultDir = "out";
        ZipBuilder zip;
        zip.Add("a.txt", "a").Stub(StubBytes() + SfxHeaderBytes(texts), true);
        fs::path program = WriteProgram(tmp / "run.exe", zip.Build());
        RunResult run = RunWithoutTerminal(program, {}, tmp.Path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The command runs in the extraction folder, since all three files made by touch are
        // expected under out. None are expected when autoRun is off.
        EXPECT_EQ(fs::exists(tmp / "out/ran here.txt"), autoRun);
        EXPECT_EQ(fs::exists(tmp / "out/;"), autoRun);
        EXPECT_EQ(fs::exists(tmp / "out/second"), autoRun);
    }
}

TEST(SfxStub, SuccessMessageUnlessSuppressed) {
    // Option 0x0010 must hide the success text. The exit code is not checked here.
    for (uint16_t options : {uint16_t{0}, uint16_t{0x0010}}) {
        TempDir tmp;
        HeaderTexts texts;
        texts.options = options;
        ZipBuilder zip;
        zip.Add("a.txt", "a").Stub(StubBytes() + SfxHeaderBytes(texts), true);
        fs::path program = WriteProgram(tmp / "msg.exe", zip.Build());
        RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "d").string()}, tmp.Path());
        EXPECT_EQ(run.output.find("Rozpakowano") != std::string::npos, options == 0) << run.output;
    }
}

TEST(SfxStub, SkipsDamagedAndEncryptedEntriesAndKeepsTheRest) {
    TempDir tmp;
    testzip::ZipEntrySpec locked;
    locked.name = "locked.txt";
    locked.data = "secret";
    // Flag bit 0 marks the entry as encrypted, so the stub must skip it.
    locked.flags = 1;
    ZipBuilder zip;
    zip.Add("bad.txt", "CRCME").Add(locked).Add("good.txt", "fine");
    std::string bytes = zip.Stub(StubBytes() + SfxHeaderBytes({}), true).Build();
    // The only "CRCME" in the program is the stored data of bad.txt, since no name or header holds
    // it. Changing one byte breaks its CRC.
    bytes.replace(bytes.find("CRCME"), 5, "CRCMF"); // data no longer matches its CRC
    fs::path program = WriteProgram(tmp / "bad.exe", bytes);
    fs::create_directory(tmp / "dest");

    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    // Two entries are skipped, so the exit code is 1, yet good.txt is still written.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(FilesUnder(tmp / "dest"), std::vector<std::string>{"good.txt"});
}

TEST(SfxStub, ReadsAProgramMadeByPrependingTheStub) {
    TempDir tmp;
    ZipBuilder zip;
    // The program is stub plus archive with no settings header, and -d gives the destination.
    zip.Add("x.txt", "x").Add("y.txt", "yy").Stub(StubBytes(), false);
    fs::path program = WriteProgram(tmp / "plain.exe", zip.Build());
    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(tmp / "dest/y.txt"), "yy");
}

TEST(SfxStub, ReadsTheZip64FormsOfTheDirectory) {
    TempDir tmp;
    fs::path program = WriteProgram(
        tmp / "wide.exe", StubBytes() + Zip64Archive({{"a.txt", "first"}, {"dir/b.txt", "second entry"}}));
    RunResult run = RunWithoutTerminal(program, {"-d", (tmp / "dest").string()}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FilesUnder(tmp / "dest"), (std::vector<std::string>{"a.txt", "dir/b.txt"}));
    EXPECT_EQ(ReadFile(tmp / "dest/a.txt"), "first");
    EXPECT_EQ(ReadFile(tmp / "dest/dir/b.txt"), "second entry");
}

TEST(SfxStub, TheBareStubSaysItHoldsNoArchive) {
    TempDir tmp;
    RunResult run =
        RunWithoutTerminal(testenv::BinDir() / "Dremlox.exe", {"-d", tmp.Path().string()}, tmp.Path());
    // Exit code 2 marks a program with no archive. Nothing may be created, and the removed log
    // keeps tmp empty.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST(SfxStub, AProgramMadeByTheEngineExtractsItsArchive) {
    TempDir tmp;
    const std::string script = "import zipfile\n"
                               "z = zipfile.ZipFile('" +
                               (tmp / "app.zip").string() +
                               "', 'w', zipfile.ZIP_DEFLATED)\n"
                               "z.writestr('bin/app.sh', '#!/bin/sh\\necho hi\\n' * 1000)\n"
                               "z.writestr('share/doc/README', 'dokumentacja')\n"
                               "z.comment = b'archive comment'\n"
                               "z.close()\n";
    WriteFile(tmp / "make.py", script);
    ASSERT_EQ(std::system(("python3 " + (tmp / "make.py").string()).c_str()), 0);

    // Convert is expected to produce app.exe from the stub named by SetPath, the settings and
    // app.zip. The run below checks the result.
    TCustomKvZipSFX sfx(nullptr);
    sfx.SetPath((testenv::BinDir() / "Dremlox.exe").string());
    sfx.SetEraseToRecycle(false);
    sfx.SetDefaultDir("installed");
    sfx.SetCaption("Aplikacja");
    sfx.SetOverWriteMode(sfxOverwriteAlways);
    sfx.SetSourceFile((tmp / "app.zip").string());
    sfx.SetTargetFile((tmp / "app.exe").string());
    sfx.Convert();

    // There is no -d, so the default folder "installed" under tmp is used.
    RunResult run = RunWithoutTerminal(tmp / "app.exe", {}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FilesUnder(tmp / "installed"), (std::vector<std::string>{"bin/app.sh", "share/doc/README"}));
    EXPECT_EQ(ReadFile(tmp / "installed/share/doc/README"), "dokumentacja");
    // unzip and 7z must both accept the whole program as a valid archive despite the prefix. Both
    // tools must be installed.
    EXPECT_EQ(std::system(("unzip -tqq " + (tmp / "app.exe").string() + " >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("7z t " + (tmp / "app.exe").string() + " >/dev/null").c_str()), 0);
}

TEST(SfxStub, TheDetachedLayoutExtractsTheArchiveBesideTheProgram) {
    TempDir tmp;
    ZipBuilder zip;
    zip.Add("data/one.txt", "one").Add("two.txt", "two");
    WriteFile(tmp / "Pack.zip", zip.Build());

    TCustomKvZipSFX sfx(nullptr);
    sfx.SetPath((testenv::BinDir() / "Dremlox.exe").string());
    sfx.SetEraseToRecycle(false);
    sfx.SetOptions(0x0400); // only ever read back from a program; set here to write one
    sfx.SetSourceFile((tmp / "Pack.zip").string());
    sfx.SetTargetFile((tmp / "Pack.exe").string());
    sfx.Convert();

    RunResult run = RunWithoutTerminal(tmp / "Pack.exe", {"-d", (tmp / "out").string()}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FilesUnder(tmp / "out"), (std::vector<std::string>{"data/one.txt", "two.txt"}));
}

// The engine stores Polish texts in Windows-1250; the stub shows them, and uses the folder, in UTF-8.
TEST(SfxStub, ShowsTheEnginesPolishTexts) {
    TempDir tmp;
    WriteFile(tmp / "app.zip", ZipBuilder().Add("czytaj.txt", "treść").Build());
    std::string caption;
    // "Łódź " is five characters, so 51 copies make 255. In Windows-1250 that is 255 bytes, which
    // fits a one-byte length. In UTF-8 each copy takes 8 bytes, 408 in all.
    for (int i = 0; i < 51; ++i)
        caption += "Łódź ";
    TCustomKvZipSFX sfx(nullptr);
    sfx.SetPath((testenv::BinDir() / "Dremlox.exe").string());
    sfx.SetEraseToRecycle(false);
    sfx.SetCaption(caption);                // 255 characters
    sfx.SetMessage("Witaj, Привет");        // outside Windows-1250: stored in UTF-8
    sfx.SetDefaultDir("zażółć gęślą jaźń"); // a folder name
    sfx.SetSourceFile((tmp / "app.zip").string());
    sfx.SetTargetFile((tmp / "app.exe").string());
    sfx.Convert();

    RunResult run = RunWithoutTerminal(tmp / "app.exe", {}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The caption must appear in UTF-8, followed by a newline.
    EXPECT_NE(run.output.find(caption + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Witaj, Привет\n"), std::string::npos) << run.output;
    // The folder name must be created in UTF-8 under the working folder.
    EXPECT_EQ(ReadFile(tmp / "zażółć gęślą jaźń" / "czytaj.txt"), "treść");
}

// Programs written by earlier builds hold their texts in UTF-8; the stub and the engine read them as such.
TEST(SfxStub, AProgramWithUtf8TextsOfAnEarlierBuild) {
    TempDir tmp;
    HeaderTexts texts;
    // SfxHeaderBytes copies these texts byte for byte, so the header holds UTF-8. The caption
    // alone is 24 bytes.
    texts.caption = "Instalator „Żółw”";
    texts.defaultDir = "żółw";
    texts.message = "Zażółć gęślą jaźń";
    ZipBuilder zip;
    zip.Add("a.txt", "a").Stub(StubBytes() + SfxHeaderBytes(texts), true);
    fs::path program = WriteProgram(tmp / "old.exe", zip.Build());

    RunResult run = RunWithoutTerminal(program, {}, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Instalator „Żółw”\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Zażółć gęślą jaźń\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(tmp / "żółw" / "a.txt"), "a");

    // The program itself is the source here, and the getters must return the same UTF-8 texts its
    // header held.
    TCustomKvZipSFX sfx(nullptr);
    sfx.SetEraseToRecycle(false);
    sfx.SetSourceFile(program.string());
    sfx.SetTargetFile((tmp / "old.zip").string());
    sfx.Convert();
    EXPECT_EQ(sfx.Caption(), texts.caption);
    EXPECT_EQ(sfx.DefaultDir(), texts.defaultDir);
    EXPECT_EQ(sfx.Message(), texts.message);
}
