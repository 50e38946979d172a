// tobolar-cli pack, run as a program: what it stores for files, folders and patterns, levels and
// encryption, its usage errors, and a full disk while adding to an existing archive.
#include "CliRunner.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clitest::NamesOf;
using clitest::RunCli;

namespace {

// Makes deterministic pseudo-random bytes with a 32-bit linear congruential step, keeping the top
// byte of each state. Starting from seed 12345, the first state is 87628868 and the first byte is
// 5. Calling it again gives the same bytes, so tests can compare extracted data with a fresh copy.
std::string NoisyBytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t seed = 12345;
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

class CliPack : public ::testing::Test {
protected:
    // Builds the source tree every test packs. It has a repetitive text file, a dot file that
    // recursion must include, 5000 noisy bytes in a subfolder, and a password file ending in a
    // newline.
    CliPack() {
        testenv::WriteFile(tmp / "src/a.txt", "hello hello hello hello");
        testenv::WriteFile(tmp / "src/.hidden", "h");
        testenv::WriteFile(tmp / "src/sub/b.bin", NoisyBytes(5000));
        testenv::WriteFile(tmp / "pw", "secret\n");
    }
    // Prepends "pack" and runs in tmp, so the relative paths given become the entry names. Any cwd
    // set in extra is overridden.
    clitest::RunResult Pack(const std::vector<std::string>& args, const clitest::RunOptions& extra = {}) {
        clitest::RunOptions options = extra;
        options.cwd = tmp.Path();
        std::vector<std::string> all{"pack"};
        all.insert(all.end(), args.begin(), args.end());
        return RunCli(all, options);
    }
    testenv::TempDir tmp;
};

TEST_F(CliPack, StoresWhatTheSpecificationsName) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> entries;
        std::string said; // on standard error
    };
    const std::vector<Case> cases = {
        {"a folder with -r: everything under it",
         {"-r", "out.zip", "src"},
         {"src/", "src/.hidden", "src/a.txt", "src/sub/", "src/sub/b.bin"}},
        {"a folder without -r: the folder alone, which is said",
         {"out.zip", "src"},
         {"src/"},
         "src: only the folder's own entry was stored, not what it holds; -r packs that too.\n"},
        {"a file", {"out.zip", "src/sub/b.bin"}, {"src/sub/b.bin"}},
        {"a pattern", {"out.zip", "src/*.txt"}, {"src/a.txt"}},
        {"several", {"out.zip", "src/a.txt", "src/sub/b.bin"}, {"src/a.txt", "src/sub/b.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pack adds to an archive that already exists, so the file is removed to keep one case's
        // entries out of the next.
        fs::remove(tmp / "out.zip");
        const clitest::RunResult r = Pack(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, c.said);
        // The expected vectors list entries in sorted order, with folder entries ending in "/".
        EXPECT_EQ(NamesOf(tmp / "out.zip"), c.entries);
    }
}

// "<", ">" and "|" are characters of Linux file names: a path holding them is packed as it stands,
// never read as a password, recursion or encryption marker naming another folder.
TEST_F(CliPack, NamesWithMarkerCharactersAreTakenAsTheyStand) {
    struct Case {
        const char* folder;
        const char* lookalike; // the folder a marker would make of it
    };
    // Each folder name holds one of the marker characters. A lookalike folder, named as stripping
    // the marker would leave it, is created next to it. If a marker were honoured, g.txt would
    // appear or the entries would be encrypted.
    const Case cases[] = {{"My<Docs", "My"}, {">wszystko", "wszystko"}, {"|bez", "bez"}, {"plik<", "plik"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        testenv::WriteFile(tmp / c.folder / "f.txt", "the folder asked for");
        testenv::WriteFile(tmp / c.lookalike / "g.txt", "another folder");
        fs::remove(tmp / "out.zip");
        const clitest::RunResult r = Pack({"-r", "out.zip", c.folder});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string folder = c.folder;
        EXPECT_EQ(NamesOf(tmp / "out.zip"), (std::vector<std::string>{folder + "/", folder + "/f.txt"}));
        // Bit 0 of the general-purpose flags is the encryption bit, so it must stay clear for
        // every entry.
        for (const ZipDirEntry& entry : clitest::EntriesOf(tmp / "out.zip"))
            EXPECT_EQ(entry.Flags & 1, 0) << entry.EntryName << " is not encrypted";
    }
}

// Links followed by default, so that the extracted tree reads like the source through its links, and
// kept as links with --symlinks; a hard link is a file either way.
TEST_F(CliPack, SymbolicLinksFollowedOrKept) {
    fs::create_symlink("a.txt", tmp / "src/to_a.txt");
    fs::create_directory_symlink("sub", tmp / "src/to_sub");
    // A hard link is just a second name for the same file, so it is checked as a plain file in
    // both modes.
    fs::create_hard_link(tmp / "src/sub/b.bin", tmp / "src/sub/b_hard.bin");
    for (const bool keepLinks : {false, true}) {
        SCOPED_TRACE(keepLinks ? "--symlinks" : "followed");
        const fs::path out = tmp / (keepLinks ? "kept" : "followed");
        std::vector<std::string> args = {"-r", "out.zip", "src"};
        // The option is inserted before the archive name, ahead of the positional arguments.
        if (keepLinks)
            args.insert(args.begin(), "--symlinks");
        fs::remove(tmp / "out.zip");
        const clitest::RunResult r = Pack(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        clitest::RunOptions inTmp;
        inTmp.cwd = tmp.Path();
        const clitest::RunResult x =
            RunCli({"extract", "-d", out.string(), (tmp / "out.zip").string()}, inTmp);
        ASSERT_EQ(x.exitCode, 0) << x.err;
        EXPECT_EQ(fs::is_symlink(out / "src/to_a.txt"), keepLinks);
        EXPECT_EQ(fs::is_symlink(out / "src/to_sub"), keepLinks);
        // The content through the link matches the source whether the link was followed or kept.
        EXPECT_EQ(testenv::ReadFile(out / "src/to_a.txt"), testenv::ReadFile(tmp / "src/a.txt"));
        EXPECT_EQ(testenv::ReadFile(out / "src/to_sub/b.bin"), testenv::ReadFile(tmp / "src/sub/b.bin"));
        EXPECT_FALSE(fs::is_symlink(out / "src/sub/b_hard.bin"));
        EXPECT_EQ(testenv::ReadFile(out / "src/sub/b_hard.bin"), testenv::ReadFile(tmp / "src/sub/b.bin"));
        if (keepLinks) {
            EXPECT_EQ(fs::read_symlink(out / "src/to_a.txt"), "a.txt");
        }
    }
}

TEST_F(CliPack, FifosAndSocketsAreReportedAsSkipped) {
    // The FIFO is created empty with no writer, so opening it for reading could block. The test
    // expects it to be skipped, not read.
    ASSERT_EQ(mkfifo((tmp / "src/fifo").c_str(), 0600), 0);
    const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (tmp / "src/sock").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    // The path is copied without a terminator. Because address was zero-initialised, the remaining
    // bytes of sun_path end the string.
    socketPath.copy(address.sun_path, socketPath.size());
    // bind creates the socket file at socketPath, so it exists while pack walks src.
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const clitest::RunResult r = Pack({"-r", "out.zip", "src"});
    // The descriptor is closed only after pack has run, so the socket stays bound during the walk.
    close(unixSocket);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("not a regular file, skipped: " + (tmp / "src/fifo").string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not a regular file, skipped: " + socketPath), std::string::npos) << r.err;
    // Neither fifo nor sock appears in the archive; the tree is the same as in the plain -r case.
    EXPECT_EQ(NamesOf(tmp / "out.zip"),
              (std::vector<std::string>{"src/", "src/.hidden", "src/a.txt", "src/sub/", "src/sub/b.bin"}));
}

TEST_F(CliPack, AddsToAnExistingArchive) {
    ASSERT_EQ(Pack({"out.zip", "src/a.txt"}).exitCode, 0);
    // The second run adds b.bin and keeps a.txt, rather than replacing the archive.
    ASSERT_EQ(Pack({"out.zip", "src/sub/b.bin"}).exitCode, 0);
    EXPECT_EQ(NamesOf(tmp / "out.zip"), (std::vector<std::string>{"src/a.txt", "src/sub/b.bin"}));
}

TEST_F(CliPack, LevelZeroStoresAndOtherLevelsDeflate) {
    ASSERT_EQ(Pack({"-0", "stored.zip", "src/a.txt"}).exitCode, 0);
    ASSERT_EQ(Pack({"-9", "deflated.zip", "src/a.txt"}).exitCode, 0);
    const auto stored = clitest::EntriesOf(tmp / "stored.zip");
    const auto deflated = clitest::EntriesOf(tmp / "deflated.zip");
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(deflated.size(), 1u);
    EXPECT_EQ(stored[0].Method, 0);
    // ZIP method 0 means stored and 8 means deflated, so -0 stores and -9 compresses.
    EXPECT_EQ(deflated[0].Method, 8);
}

// A new archive named .exe is a self-extracting program made with the stub built beside the program
// (no stub is named), and it extracts what was packed.
TEST_F(CliPack, IntoANewSetupExe) {
    const clitest::RunResult r = Pack({"-r", "setup.exe", "src"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The file starts with the ELF magic, so the stub program comes first and the archive follows
    // it.
    EXPECT_EQ(testenv::ReadFile(tmp / "setup.exe").substr(0, 4), "\177ELF");
    EXPECT_EQ(NamesOf(tmp / "setup.exe"),
              (std::vector<std::string>{"src/", "src/.hidden", "src/a.txt", "src/sub/", "src/sub/b.bin"}));
    const clitest::RunResult extract =
        RunCli({"extract", "-d", (tmp / "out").string(), (tmp / "setup.exe").string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    // The extracted data is compared with NoisyBytes regenerated from the same seed.
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/sub/b.bin"), NoisyBytes(5000));
}

TEST_F(CliPack, EncryptsWithThePasswordFromAFile) {
    const clitest::RunResult r = Pack({"-e", "--password-file", "pw", "enc.zip", "src/a.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto entries = clitest::EntriesOf(tmp / "enc.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].IsEncrypted);
    // The password text does not appear anywhere in the archive bytes.
    EXPECT_EQ(std::string(testenv::ReadFile(tmp / "enc.zip")).find("secret"), std::string::npos);
}

// A password counts characters, not bytes, and is never cut: 50 Polish letters (100 bytes) encrypt and
// decrypt whole, here and with Info-ZIP; one of 81 characters is refused before anything is written.
TEST_F(CliPack, PasswordsAreTakenWholeOrRefused) {
    std::string polish;
    // Each pass adds five two-byte letters, so ten passes make the password described above.
    for (int i = 0; i < 10; ++i)
        polish += "żółćą";
    testenv::WriteFile(tmp / "pl", polish + "\n");
    const clitest::RunResult packed = Pack({"-e", "--password-file", "pl", "pl.zip", "src/a.txt"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const clitest::RunResult extracted = RunCli({"extract", "--password-file", (tmp / "pl").string(), "-d",
                                                 (tmp / "out").string(), (tmp / "pl.zip").string()});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(testenv::ReadFile(tmp / "out/src/a.txt"), "hello hello hello hello");
    // The Info-ZIP cross-check runs only when unzip is installed. -tqq tests the archive quietly
    // with the password given by -P.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        const std::string command = "unzip -tqq -P '" + polish + "' '" + (tmp / "pl.zip").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // 81 one-byte characters: one over the limit that the refusal names.
    testenv::WriteFile(tmp / "long", std::string(81, 'p') + "\n");
    const clitest::RunResult refused = Pack({"-e", "--password-file", "long", "long.zip", "src/a.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("80"), std::string::npos) << refused.err;
    // The refusal comes before the archive file is created.
    EXPECT_FALSE(fs::exists(tmp / "long.zip"));
}

TEST_F(CliPack, EncryptionWithoutAPasswordIsRefused) {
    const clitest::RunResult r = Pack({"-e", "enc.zip", "src/a.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--password-file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "enc.zip"));

    // A password file that does not exist is also refused with exit 1, and its name appears in the
    // message.
    const clitest::RunResult missing = Pack({"-e", "--password-file", "nofile", "enc.zip", "src/a.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nofile"), std::string::npos);
}

TEST_F(CliPack, UsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"out.zip"}, {"-x", "out.zip", "src"}, {"--password-file"}, {"-10", "out.zip", "src"}}) {
        const clitest::RunResult r = Pack(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    EXPECT_NE(Pack({"-x", "out.zip", "src"}).err.find("unknown option -x"), std::string::npos);
}

TEST_F(CliPack, AFullDiskLeavesTheArchiveAsItWas) {
    ASSERT_EQ(Pack({"out.zip", "src/a.txt"}).exitCode, 0);
    const std::string before = testenv::ReadFile(tmp / "out.zip");
    // big.bin is 3000000 bytes, three times the file-size limit set below, so adding it cannot
    // finish.
    testenv::WriteFile(tmp / "big.bin", NoisyBytes(3000000));
    // A snapshot of every path under tmp, compared afterwards so that any leftover temporary file
    // shows up.
    const auto treeBefore = clitest::TreeOf(tmp.Path());

    clitest::RunOptions limit;
    limit.fileSizeLimit = 1000000;
    const clitest::RunResult r = Pack({"out.zip", "big.bin"}, limit);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err, "");
    // The archive is byte-for-byte what the earlier pack wrote.
    EXPECT_EQ(testenv::ReadFile(tmp / "out.zip"), before);
    EXPECT_EQ(clitest::TreeOf(tmp.Path()), treeBefore) << "no temporary file is left";
}

} // namespace
