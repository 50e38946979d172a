// tobolar-cli list, run as a program: its output lines, messages and exit codes.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

using clitest::RunCli;
using clitest::RunResult;

TEST(CliList, PrintsOneLinePerEntry) {
    testenv::TempDir dir;
    testzip::ZipEntrySpec folder;
    folder.name = "docs/";
    testzip::ZipEntrySpec file;
    file.name = "docs/read me.txt";
    file.data = "hello world";
    file.dosDateTime = testzip::DosDateTime(2024, 2, 29, 23, 59, 58);
    testzip::ZipEntrySpec polish;
    polish.name = "\xC5\xBC\xC3\xB3\xC5\x82w.txt"; // "żółw.txt"
    // Bit 11 of the general-purpose flags marks the entry name as UTF-8, so the bytes above are
    // read as that encoding rather than as an OEM code page.
    polish.flags = 0x0800;
    polish.dosDateTime = testzip::DosDateTime(1980, 1, 1, 0, 0, 0);
    testzip::ZipBuilder b;
    b.Add(folder).Add(file).Add(polish);
    testenv::WriteFile(dir / "a.zip", b.Build());

    RunResult r = RunCli({"list", (dir / "a.zip").string()});
    EXPECT_EQ(r.exitCode, 0);
    // The folder entry "docs/" is left out of this plain listing, unlike with -v. Each line has
    // the name, two sizes and the DOS date and time, separated by tabs. The empty entry shows 0
    // and 0, and 1980-01-01 00:00:00 is the earliest date a DOS field can hold.
    EXPECT_EQ(r.out, "docs/read me.txt\t11\t11\t2024-02-29 23:59:58\n"
                     "\xC5\xBC\xC3\xB3\xC5\x82w.txt\t0\t0\t1980-01-01 00:00:00\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliList, ListsAPeerArchiveWithTheWarningOnStandardError) {
    // A fixture kept beside the tests. Its structure is damaged but still readable, so listing
    // succeeds.
    const std::string archive = (testenv::FixturesDir() / "zip-peers" / "test_read_format_zip_sfx").string();
    RunResult r = RunCli({"list", archive});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "file0\t0\t0\t2012-11-06 16:07:02\nbuild.sh\t23\t23\t2012-11-06 15:29:56\n");
    // The warning goes to standard error, prefixed by the archive path, while the exit code stays
    // 0 and the entries still reach standard output.
    EXPECT_EQ(r.err, archive + ": Warning - error in zip structure!\n");
}

// -v: a header, every entry with the folders among them, and the total, as unzip -l prints them.
TEST(CliList, VerboseTableWithFoldersHeaderAndTotal) {
    testenv::TempDir dir;
    testzip::ZipBuilder b;
    b.Add("docs/", "").Add("docs/read me.txt", "hello world");
    testenv::WriteFile(dir / "v.zip", b.Build());
    RunResult r = RunCli({"list", "-v", (dir / "v.zip").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    // Splits the output at each '\n'; text after the last newline would be dropped. For example,
    // "a\nb\n" gives {"a", "b"}.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "  Length      Date    Time    Name");
    EXPECT_EQ(lines[1], "---------  ---------- -----   ----");
    // Only the two ends of an entry line are compared: the length, right-aligned in 9 columns, and
    // the name after three spaces. The date and time in between are not checked.
    EXPECT_EQ(lines[2].substr(0, 9), "        0");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), "   docs/");
    EXPECT_EQ(lines[3].substr(0, 9), "       11");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 19), "   docs/read me.txt");
    EXPECT_EQ(lines[4], "---------                     -------");
    // The total length is 0 + 11 = 11, and the count includes the folder entry.
    EXPECT_EQ(lines[5], "       11                     2 entries");
}

struct FailureCase {
    const char* name;
    std::string bytes; // written as the archive; empty name: no file at all
    bool create;
    std::string message;
};

class CliListFailure : public testing::TestWithParam<FailureCase> {};

// The archive is written only when create is set. The Missing case therefore points at a path that
// does not exist.
TEST_P(CliListFailure, PrintsTheMessageAndExitsWith1) {
    testenv::TempDir dir;
    if (GetParam().create)
        testenv::WriteFile(dir / "x.zip", GetParam().bytes);
    RunResult r = RunCli({"list", (dir / "x.zip").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // The message is searched for as a substring, so any path or prefix printed around it does not
    // matter.
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

std::string DamagedCentralSignature() {
    testzip::ZipBuilder b;
    b.Add("a", "1");
    std::string zip = b.Build();
    // The offset of "PK\x01\x02" plus 3 is the last byte of the first central-directory header
    // signature. Changing that byte leaves the local headers intact and breaks only the central
    // directory.
    zip[zip.find("PK\x01\x02") + 3] = '\x03';
    return zip;
}

// The lambda's name becomes the test-name suffix. GoogleTest needs it to be a unique identifier
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, CliListFailure,
                         testing::Values(FailureCase{"NotAZip", std::string(100, 'x'), true,
                                                     "This file is not a valid Zip archive"},
                                         FailureCase{"Missing", "", false, "Could not open the Zip archive"},
                                         FailureCase{"DamagedDirectory", DamagedCentralSignature(), true,
                                                     "Central header signature is wrong"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Names written by DOS tools are read in the OEM code page given: 0x86 0xA5 is "ćą" in IBM852, the
// default, and "åÑ" in CP437.
TEST(CliOemCodePage, NamesOfDosToolsAreReadInTheCodePageGiven) {
    testenv::TempDir dir;
    testzip::ZipEntrySpec dos;
    dos.name = "\x86\xA5.txt";
    dos.data = "x";
    // Host system 0 marks the entry as made on DOS. Because the UTF-8 flag is not set, the name
    // bytes are read through the OEM code page.
    dos.hostSystem = 0;
    testzip::ZipBuilder b;
    b.Add(dos);
    const std::string archive = (dir / "dos.zip").string();
    testenv::WriteFile(archive, b.Build());
    struct Case {
        std::vector<std::string> option;
        std::string name;
    } cases[] = {
        {{}, "ćą.txt"}, {{"--oem-code-page", "852"}, "ćą.txt"}, {{"--oem-code-page", "437"}, "åÑ.txt"}};
    int run = 0;
    for (const Case& c : cases) {
        // The trace carries the expected name and the option count, so a failure shows which of
        // the three cases it came from.
        SCOPED_TRACE(c.name + " " + std::to_string(c.option.size()));
        std::vector<std::string> list = {"list"};
        list.insert(list.end(), c.option.begin(), c.option.end());
        list.push_back(archive);
        const RunResult listed = RunCli(list);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.out.substr(0, c.name.size() + 1), c.name + "\t");

        // Each case extracts into its own folder (out0, out1, out2), so one case's file cannot
        // satisfy another case's check.
        const std::string out = (dir / ("out" + std::to_string(run++))).string();
        std::vector<std::string> extract = {"extract", "-d", out};
        extract.insert(extract.end(), c.option.begin(), c.option.end());
        extract.push_back(archive);
        const RunResult extracted = RunCli(extract);
        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        // The file is opened by its decoded name, which proves the name on disk used the chosen
        // code page and not just the listing.
        EXPECT_EQ(testenv::ReadFile(std::filesystem::path(out) / c.name), "x");
    }
    // Each value is refused with exit 2 and a message naming the option: text, zero, a value past
    // 65535, a number not taken, and digits followed by junk. The test command is used here, so
    // the option is validated there too.
    for (const std::string wrong : {"abc", "0", "70000", "12345", "852x"}) {
        SCOPED_TRACE(wrong);
        const RunResult r = RunCli({"test", "--oem-code-page", wrong, archive});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("--oem-code-page"), std::string::npos) << r.err;
    }
    // The option given last, with no value after it, is also a usage error.
    EXPECT_EQ(RunCli({"list", archive, "--oem-code-page"}).exitCode, 2);
}

TEST(CliList, WrongUsageExitsWith2) {
    // Exit 2 is expected with no command at all, and with a command but no archive.
    EXPECT_EQ(RunCli({}).exitCode, 2);
    EXPECT_EQ(RunCli({"list"}).exitCode, 2);
    const clitest::RunResult unknown = RunCli({"no-such-command"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown command \"no-such-command\""), std::string::npos) << unknown.err;
}

// The help is asked for, so it is the output (stdout, exit 0), in the run's language, and names every
// command and option.
TEST(CliHelp, EveryFormPrintsTheHelpOnStandardOutput) {
    const std::pair<const char*, const char*> languages[] = {
        {"C.UTF-8", "usage: tobolar-cli COMMAND"}, {"pl_PL.UTF-8", "użycie: tobolar-cli POLECENIE"}};
    for (const auto& [locale, firstLine] : languages) {
        for (const char* form : {"--help", "-h", "help"}) {
            SCOPED_TRACE(std::string(locale) + " " + form);
            clitest::RunOptions options;
            options.locale = locale;
            const clitest::RunResult r = RunCli({form}, options);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.err.empty()) << r.err;
            // rfind(prefix, 0) can only match at position 0, so comparing its result with 0 tests
            // that the output starts with the prefix.
            EXPECT_EQ(r.out.rfind(firstLine, 0), 0u) << r.out;
            for (const char* word :
                 {"list", "pack", "extract", "test", "sfx", "unsfx", "repair", "split", "join", "-r", "-e",
                  "-o", "-d", "--aes", "--overwrite", "--password-file", "--volume-size", "--oem-code-page",
                  "tobolar-cli pack -r"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
        }
    }
}

} // namespace
