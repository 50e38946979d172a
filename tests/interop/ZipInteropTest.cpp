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
const std::string kComment = "Archiwum testowe – zażółć gęślą jaźń";

struct InteropCase {
    const char* label;
    int level;
    std::string password; // empty: not encrypted
};

void PrintTo(const InteropCase& c, std::ostream* os) {
    *os << c.label;
}

class ZipInteropTest : public ::testing::TestWithParam<InteropCase> {
protected:
    void SetUp() override {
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
        if (!GetParam().password.empty()) {
            run.cmd.Encrypt = KVZ_TRUE;
            run.cmd.Password = run.Keep(GetParam().password);
        }
        run.Spec("*.*");
        int32_t result = run.Execute();
        ASSERT_EQ(result, 8) << testing::PrintToString(run.Messages());
        expected = ziptest::ReadTree(src);
    }

    // The extracted tree holds the same files with the same bytes, and the empty folder.
    void ExpectSameTree(const fs::path& extracted) {
        EXPECT_EQ(ziptest::ReadTree(extracted), expected);
        EXPECT_TRUE(fs::is_directory(extracted / "pusty folder"));
    }

    testenv::TempDir tmp;
    fs::path src = tmp / "src";
    fs::path archive = tmp / "archiwum.zip";
    std::map<std::string, std::string> expected;
};

TEST_P(ZipInteropTest, InfoZipUnzipTestsAndExtractsIt) {
    if (!ziptest::HaveProgram("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    std::vector<std::string> password;
    if (!GetParam().password.empty())
        password = {"-P", GetParam().password};
    std::vector<std::string> test = {"unzip", "-t"};
    test.insert(test.end(), password.begin(), password.end());
    test.push_back(archive.string());
    auto tested = RunProgram(test);
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_NE(tested.output.find(kComment), std::string::npos) << tested.output;

    fs::path out = tmp / "unzip";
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
    std::string password = "-p" + GetParam().password;
    auto tested = RunProgram({"7z", "t", password, archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;

    fs::path out = tmp / "7z";
    auto extracted = RunProgram({"7z", "x", "-y", password, "-o" + out.string(), archive.string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
    ExpectSameTree(out);
}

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

INSTANTIATE_TEST_SUITE_P(OurArchives, ZipInteropTest,
                         ::testing::Values(InteropCase{"Stored", 0, ""}, InteropCase{"Level3", 3, ""},
                                           InteropCase{"Level6", 6, ""}, InteropCase{"Level9", 9, ""},
                                           InteropCase{"Encrypted", 6, "haslo-123"},
                                           InteropCase{"EncryptedStored", 0, "tajne"}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
