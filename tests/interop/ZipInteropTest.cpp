// Archives written by the compressor library, judged by other tools: Info-ZIP unzip, 7-Zip and
// Python's zipfile must each test them clean and extract the very bytes that went in.
#include "../libs/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using ziptest::RunProgram;
using ziptest::ZipRun;

namespace {

const std::string kPolishName = "zażółć gęślą jaźń.txt";
// The comment must come back unchanged, both in unzip's test output and as zipfile's decoded
// comment.
const std::string kComment = "Archiwum testowe – zażółć gęślą jaźń";

// One parameter set: the level passed to the library and the password.
struct InteropCase {
    const char* label;
    int level;
    std::string password; // empty: not encrypted
};

// gtest calls this to print a parameter, so failures show the label instead of the struct's raw
// bytes.
void PrintTo(const InteropCase& c, std::ostream* os) {
    *os << c.label;
}

class ZipInteropTest : public ::testing::TestWithParam<InteropCase> {
protected:
    void SetUp() override {
        // The fixed seed 42 makes the 70,000 noise bytes the same on every run.
        std::mt19937 random(42);
        std::string noise(70000, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "Linia " + std::to_string(i) + ": Pchnąć w tę łódź jeża lub ośm skrzyń fig.\n";
        testenv::WriteFile(src / "tekst.txt", text);
        testenv::WriteFile(src / "pusty.txt", "");
        testenv::WriteFile(src / kPolishName, "treść pliku o polskiej nazwie\n");
        testenv::WriteFile(src / "folder/szum.bin", noise);
        testenv::WriteFile(src / "folder/głęboki/ostatni.txt", text.substr(0, 5000));
        fs::create_directories(src / "pusty folder");

        ZipRun run(archive);
        run.cmd.RootDir = run.Keep(src.string());
        run.cmd.Level = GetParam().level;
        run.cmd.NoSeparateDirs = KVZ_FALSE; // folders get entries, so the empty one survives
        run.cmd.ArchiveComment = run.Keep(kComment);
        // Encryption is switched on only for cases with a password.
        if (!GetParam().password.empty()) {
            run.cmd.Encrypt = KVZ_TRUE;
            run.cmd.Password = run.Keep(GetParam().password);
        }
        run.Spec("*.*");
        int32_t result = run.Execute();
        // 8 is the entry count: five files plus the three folders folder, folder/głęboki and pusty
        // folder, which get entries here. On failure the library's messages are printed.
        ASSERT_EQ(result, 8) << testing::PrintToString(run.Messages());
        // The expectation is read from src after packing, so the comparison is with what was
        // actually on disk.
        expected = ziptest::ReadTree(src);
    }

    // The extracted tree holds the same files with the same bytes, and the empty folder.
    void ExpectSameTree(const fs::path& extracted) {
        EXPECT_EQ(ziptest::ReadTree(extracted), expected);
        // The empty folder is checked on its own, apart from the map of files.
        EXPECT_TRUE(fs::is_directory(extracted / "pusty folder"));
    }

    // tmp must stay declared before src and archive, whose initializers use it, because members
    // are built in declaration order.
    testenv::TempDir tmp;
    fs::path src = tmp / "src";
    fs::path archive = tmp / "archiwum.zip";
    std::map<std::string, std::string> expected;
};

TEST_P(ZipInteropTest, InfoZipUnzipTestsAndExtractsIt) {
    if (!ziptest::HaveProgram("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    // For unencrypted cases this stays empty and adds nothing to either command.
    std::vector<std::string> password;
    if (!GetParam().password.empty())
        password = {"-P", GetParam().password};
    // "-t" tests every entry, and unzip also prints the archive comment, which must be in the
    // output.
    std::vector<std::string> test = {"unzip", "-t"};
    test.insert(test.end(), password.begin(), password.end());
    test.push_back(archive.string());
    auto tested = RunProgram(test);
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_NE(tested.output.find(kComment), std::string::npos) << tested.output;

    fs::path out = tmp / "unzip";
    // "-q" is quiet, "-o" overwrites without asking and "-d" names the destination folder.
    std::vector<std::string> extract = {"unzip", "-q", "-o"};
    extract.insert(extract.end(), password.begin(), password.end());
    extract.insert(extract.end(), {archive.string(), "-d", out.string()});
    auto extracted = RunProgram(extract);
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    ExpectSameTree(out);
}

TEST_P(ZipInteropTest, SevenZipTestsAndExtractsIt) {
    if (!ziptest::HaveProgram("7z"))
        GTEST_SKIP() << "7z is not installed";
    // The switch is built for every case, so unencrypted ones pass a bare "-p".
    std::string password = "-p" + GetParam().password;
    auto tested = RunProgram({"7z", "t", password, archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    // Besides a zero exit, 7z's summary line must report success.
    EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;

    fs::path out = tmp / "7z";
    auto extracted = RunProgram({"7z", "x", "-y", password, "-o" + out.string(), archive.string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    ExpectSameTree(out);
}

// There is no program check here, so python3 is required. An empty password is false in Python, so
// setpassword is skipped and flag bit 0 (encrypted) must be clear on every entry; with a password
// it must be set on every file and clear on directories. Every entry must also name host 3 (Unix)
// and version 30.
TEST_P(ZipInteropTest, PythonZipfileTestsAndExtractsIt) {
    fs::path out = tmp / "python";
    auto run =
        RunProgram({"python3", "-c",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "if sys.argv[3]: z.setpassword(sys.argv[3].encode())\n"
                    "assert z.testzip() is None\n"
                    "assert z.comment.decode('utf-8') == sys.argv[4], z.comment\n"
                    "for i in z.infolist():\n"
                    "    assert bool(i.flag_bits & 1) == (bool(sys.argv[3]) and not i.is_dir()), i.filename\n"
                    "    assert i.create_system == 3 and i.create_version == 30, i.filename\n"
                    "z.extractall(sys.argv[2])\n",
                    archive.string(), out.string(), GetParam().password, kComment});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectSameTree(out);
}

// The label becomes the test name, so it must stay letters and digits for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(OurArchives, ZipInteropTest,
                         ::testing::Values(InteropCase{"Stored", 0, ""}, InteropCase{"Level3", 3, ""},
                                           InteropCase{"Level6", 6, ""}, InteropCase{"Level9", 9, ""},
                                           InteropCase{"Encrypted", 6, "haslo-123"},
                                           InteropCase{"EncryptedStored", 0, "tajne"}),
                         [](const auto& info) { return std::string(info.param.label); });

// WinZip AES-256 in its AE-2 form, for a whole-buffer entry, a streamed one (past the whole-buffer
// limit) and an empty one: 7-Zip extracts the very bytes, every entry has method 99, the 0x9901 field
// (AE-2, AES-256, the real method) and CRC 0 in both headers, and a wrong password extracts nothing.
TEST(ZipAesInterop, SevenZipExtractsOurAe2ArchiveAndRefusesAWrongPassword) {
    if (!ziptest::HaveProgram("7z"))
        GTEST_SKIP() << "7z is not installed";
    testenv::TempDir tmp;
    const fs::path src = tmp / "src";
    const fs::path archive = tmp / "aes.zip";
    std::string text;
    // Appends numbered lines until the text reaches 33 << 20, 34,603,008 bytes, overshooting by at
    // most one line.
    while (text.size() < (33u << 20))
        text += "Linia " + std::to_string(text.size()) + ": Pchnąć w tę łódź jeża lub ośm skrzyń fig.\n";
    testenv::WriteFile(src / "maly.txt", "treść małego pliku\n");
    testenv::WriteFile(src / "duzy.txt", text);
    testenv::WriteFile(src / "pusty.txt", "");
    ZipRun run(archive);
    run.cmd.RootDir = run.Keep(src.string());
    run.cmd.Encrypt = KVZ_TRUE;
    run.cmd.Aes = KVZ_TRUE;
    run.cmd.Password = run.Keep("haslo-AES");
    run.Spec("*.*");
    // Three entries, one per file; no directory entries are made here.
    ASSERT_EQ(run.Execute(), 3) << testing::PrintToString(run.Messages());

    // The script checks the central directory fields through zipfile, then reads each local
    // header's first 30 bytes: method at 8, CRC at 14, name and extra lengths at 26. It skips the
    // name and, in both the local and central extra data, finds header 0x9901 of size 7, whose
    // fields are version, vendor, strength and the real method, 0 for stored or 8 for deflated.
    auto fields = RunProgram(
        {"python3", "-c",
         "import sys, struct, zipfile\n"
         "f = open(sys.argv[1], 'rb')\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    assert i.compress_type == 99 and i.CRC == 0 and i.flag_bits & 1, i.filename\n"
         "    assert i.extract_version == 51, i.filename\n"
         "    f.seek(i.header_offset)\n"
         "    local = f.read(30)\n"
         "    assert struct.unpack('<H', local[8:10])[0] == 99, i.filename\n"
         "    assert struct.unpack('<I', local[14:18])[0] == 0, i.filename\n"
         "    n, m = struct.unpack('<HH', local[26:30])\n"
         "    f.seek(n, 1)\n"
         "    for extra in (f.read(m), i.extra):\n"
         "        at = extra.find(b'\\x01\\x99\\x07\\x00')\n"
         "        assert at >= 0, i.filename\n"
         "        version, vendor, strength, method = struct.unpack('<H2sBH', extra[at + 4:at + 11])\n"
         "        assert (version, vendor, strength) == (2, b'AE', 3), i.filename\n"
         "        assert method in (0, 8), i.filename\n",
         archive.string()});
    // EXPECT rather than ASSERT, so a field mismatch still lets the extraction checks run.
    EXPECT_EQ(fields.exitCode, 0) << fields.output;

    const fs::path out = tmp / "7z";
    auto extracted = RunProgram({"7z", "x", "-y", "-phaslo-AES", "-o" + out.string(), archive.string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    EXPECT_EQ(ziptest::ReadTree(out), ziptest::ReadTree(src));

    const fs::path wrong = tmp / "wrong";
    auto refused = RunProgram({"7z", "x", "-y", "-pzle-haslo", "-o" + wrong.string(), archive.string()});
    // The wrong password must give a nonzero exit and 7z's "Wrong password" message.
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("Wrong password"), std::string::npos) << refused.output;
}

} // namespace
