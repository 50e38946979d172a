// tobolar-cli list and extract on RAR archives, chosen by the signature: entries and the comment,
// encrypted files and names with --password-file, kept and overwritten files, chosen entries, a
// missing volume and a refused variant.
#include "CliRunner.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clitest::RunCli;
using clitest::TreeOf;

namespace {

class CliRar : public ::testing::Test {
protected:
    CliRar() {
        // The first file holds the password for the partly encrypted RAR and the second the
        // password for the RAR5 archive with encrypted names. Both end in a newline.
        testenv::WriteFile(tmp / "pw", "12345678\n");
        testenv::WriteFile(tmp / "pw5", "password\n");
    }
    // Copies RAR samples of tests/fixtures into the test's folder under their own names.
    void Copy(const std::vector<std::string>& samples) {
        // The folder part of each sample is dropped, so the copy sits directly in tmp under its
        // own file name.
        for (const std::string& sample : samples)
            fs::copy_file(testenv::FixturesDir() / sample, tmp / fs::path(sample).filename());
    }
    // Runs with tmp as the working directory, so archive names and -d targets can be relative.
    clitest::RunResult Run(const std::vector<std::string>& args) {
        clitest::RunOptions options;
        options.cwd = tmp.Path();
        return RunCli(args, options);
    }
    std::string Read(const std::string& name) const { return testenv::ReadFile(tmp / name); }
    testenv::TempDir tmp;
};

TEST_F(CliRar, ListPrintsTheCommentThenOneLinePerEntry) {
    Copy({"rar/test_read_format_rar_subblock.rar", "rar/test_read_format_rar.rar"});
    clitest::RunResult r = Run({"list", "test_read_format_rar_subblock.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The archive comment comes first, then a blank line, then the entries.
    EXPECT_EQ(r.out.rfind("test rar with archive comment\n\ntest.txt\t", 0), 0u) << r.out;

    r = Run({"list", "test_read_format_rar.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The third field is the date, and its year starts with "20".
    EXPECT_EQ(r.out.rfind("test.txt\t20\t20\t20", 0), 0u) << r.out;
    // Five lines in all are expected for this archive.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
}

TEST_F(CliRar, EncryptedNamesNeedThePasswordFile) {
    Copy({"rar/test_read_format_rar5_encrypted_filenames.rar"});
    clitest::RunResult r = Run({"list", "test_read_format_rar5_encrypted_filenames.rar"});
    // Without the password not even the names can be read, so listing fails and prints nothing.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Missing password"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    r = Run({"list", "--password-file", "pw5", "test_read_format_rar5_encrypted_filenames.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(r.out.empty());

    r = Run(
        {"extract", "-d", "out", "--password-file", "pw5", "test_read_format_rar5_encrypted_filenames.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(TreeOf(tmp / "out").empty());
}

TEST_F(CliRar, ExtractsWithThePasswordAndReportsWithoutIt) {
    Copy({"rar/test_read_format_rar_encryption_partially.rar"});
    clitest::RunResult r = Run({"extract", "-d", "none", "test_read_format_rar_encryption_partially.rar"});
    // Only foo.txt is encrypted. Without the password it is reported by name and the run exits 1,
    // but bar.txt is still extracted.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("foo.txt: Missing password"), std::string::npos) << r.err;
    EXPECT_EQ(TreeOf(tmp / "none"), std::vector<std::string>{"bar.txt"});

    r = Run(
        {"extract", "-d", "out", "--password-file", "pw", "test_read_format_rar_encryption_partially.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TreeOf(tmp / "out"), (std::vector<std::string>{"bar.txt", "foo.txt"}));
    EXPECT_EQ(Read("out/bar.txt"), "data of bar.txt\n");
}

// Without -o an existing file is kept; with it, replaced. Names and patterns choose entries.
TEST_F(CliRar, KeepsOrOverwritesAndChoosesEntries) {
    Copy({"rar/test_read_format_rar.rar"});
    // A file already in the output folder, placed there before the first extraction.
    testenv::WriteFile(tmp / "out/test.txt", "mine");
    clitest::RunResult r = Run({"extract", "-d", "out", "test_read_format_rar.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The existing file is kept without an error, and the other entries are still written.
    EXPECT_EQ(Read("out/test.txt"), "mine");
    EXPECT_EQ(Read("out/testdir/test.txt"), "test text document\r\n");

    r = Run({"extract", "-o", "-d", "out", "test_read_format_rar.rar"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read("out/test.txt"), "test text document\r\n");

    r = Run({"extract", "-d", "chosen", "test_read_format_rar.rar", "testdir/*"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The pattern picks the folder entry together with the file under it.
    EXPECT_EQ(TreeOf(tmp / "chosen"), (std::vector<std::string>{"testdir/", "testdir/test.txt"}));
}

TEST_F(CliRar, MissingVolumeAndRefusedVariantFail) {
    // part2 is left out, so the set has a gap after its first volume.
    Copy({"rar/test_rar_multivolume_single_file.part1.rar", "rar/test_rar_multivolume_single_file.part3.rar",
          "rar/test_read_format_rar4_solid_encrypted.rar"});
    clitest::RunResult r = Run({"extract", "-o", "-d", "out", "test_rar_multivolume_single_file.part1.rar"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing volume"), std::string::npos) << r.err;
    // The file spanning the volumes is not left behind partly written.
    EXPECT_FALSE(fs::exists(tmp / "out/LibarchiveAddingTest.html"));

    r = Run({"extract", "-o", "-d", "out", "test_read_format_rar4_solid_encrypted.rar"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unsupported RAR variant"), std::string::npos) << r.err;
}

TEST_F(CliRar, SelfExtractingProgramIsRecognised) {
    // The archive is found inside the .exe by its signature, not by its extension.
    Copy({"rar-more/test_read_format_rar_sfx.exe"});
    const clitest::RunResult r = Run({"list", "test_read_format_rar_sfx.exe"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("test.txt\t16\t16\t", 0), 0u) << r.out;
}

} // namespace
