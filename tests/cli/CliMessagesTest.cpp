// tobolar-cli's messages in the run's language: each case runs under English and Polish locales and
// finds its message, in that language, on the stream it belongs to. The questions asked on a terminal
// run with a terminal that answers them.
#include "CliRunner.h"
#include "ZipBuilder.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using clitest::RunCli;

namespace {

// One message check: the command line to run, which stream to search, the expected text in each
// language, and the exit code that every run of the case must give.
struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    // Decides whether the test searches r.out or r.err. Only three cases look on standard output:
    // testing a sound archive, the table header and the table total.
    bool onStandardOutput;
    // Searched for as a substring, so a case may hold only the start of a message. The password
    // question is one example: its line ends where the answer would be typed.
    const char* english;
    const char* polish;
    // Checked on every run. As the cases use it, 0 means success, 1 means the work failed for some
    // entry or file, and 2 means a usage error such as an unknown command or option.
    int exitCode;
    // When set, standard input is a terminal that answers every question with this line.
    const char* typed = nullptr;
};

// Every case runs in the suite's shared folder, so the names in args refer to the files
// SetUpTestSuite makes. Cases with a seventh field answer questions on a terminal. The rest read
// standard input from /dev/null and are never asked anything.
const MessageCase kMessageCases[] = {
    {"sound archive",
     {"test", "good.zip"},
     true,
     "good.zip: OK, 2 files tested\n",
     "good.zip: archiwum jest poprawne, sprawdzone pliki: 2\n",
     0},
    {"damaged entry",
     {"test", "damaged.zip"},
     false,
     "damaged.zip: Skipped two.txt: CRC error\n",
     "damaged.zip: Pominięto two.txt: błąd sumy kontrolnej (CRC)\n",
     1},
    {"verdict of a damaged archive",
     {"test", "damaged.zip"},
     false,
     "damaged.zip: damaged, files failed: 1, sound: 1\n",
     "damaged.zip: archiwum jest uszkodzone, uszkodzone pliki: 1, poprawne: 1\n",
     1},
    {"missing archive",
     {"test", "nosuch.zip"},
     false,
     "nosuch.zip: Could not open the Zip archive\n",
     "nosuch.zip: Nie udało się otworzyć archiwum Zip\n",
     1},
    {"not an archive",
     {"list", "text.zip"},
     false,
     "text.zip: This file is not a valid Zip archive\n",
     "text.zip: Ten plik nie jest właściwym archiwum Zip\n",
     1},
    {"folder without -r",
     {"pack", "folder.zip", "d"},
     false,
     "d: only the folder's own entry was stored, not what it holds; -r packs that too.\n",
     "d: zapisano tylko wpis samego folderu, bez jego zawartości; -r pakuje także ją.\n",
     0},
    {"encryption without a password",
     {"pack", "-e", "enc.zip", "d/x.txt"},
     false,
     "-e needs a password: give it with --password-file FILE (the first line of FILE), or run the command "
     "on a terminal to type it.\n",
     "-e wymaga hasła: podaj je przez --password-file PLIK (pierwszy wiersz pliku) albo uruchom polecenie w "
     "terminalu, aby je wpisać.\n",
     1},
    {"encrypted entry without a password",
     {"extract", "-d", "out", "secret.zip"},
     false,
     "secret.zip: Skipped d/x.txt: wrong password\n",
     "secret.zip: Pominięto d/x.txt: złe hasło\n",
     1},
    {"how to give the password",
     {"test", "secret.zip"},
     false,
     "The archive is encrypted: give its password with --password-file FILE (the first line of FILE), or "
     "type it when asked on a terminal.\n",
     "Archiwum jest zaszyfrowane: podaj hasło przez --password-file PLIK (pierwszy wiersz pliku) albo wpisz "
     "je, gdy terminal o nie zapyta.\n",
     1},
    {"verdict of a wrong password",
     {"test", "--password-file", "wrongpw", "secret.zip"},
     false,
     "secret.zip: not tested, the password opens none of the encrypted files: 1, sound: 0\n",
     "secret.zip: nie sprawdzono, hasło nie otwiera zaszyfrowanych plików: 1, poprawne: 0\n",
     1},
    {"table header",
     {"list", "-v", "good.zip"},
     true,
     "  Length      Date    Time    Name\n",
     "  Rozmiar     Data    Godz.   Nazwa\n",
     0},
    {"table total", {"list", "-v", "good.zip"}, true, "2 entries\n", "2 plik(i, ów)\n", 0},
    {"usage line",
     {"test"},
     false,
     "usage: tobolar-cli test [--password-file FILE] [--oem-code-page N] ARCHIVE\n",
     "użycie: tobolar-cli test [--password-file PLIK] [--oem-code-page N] ARCHIWUM\n",
     2},
    {"unknown command",
     {"frob"},
     false,
     "tobolar-cli: unknown command \"frob\"\n",
     "tobolar-cli: nieznane polecenie \"frob\"\n",
     2},
    {"unknown option",
     {"pack", "-x", "a.zip", "d"},
     false,
     "tobolar-cli pack: unknown option -x\n",
     "tobolar-cli pack: nieznana opcja -x\n",
     2},
    {"option without its value",
     {"list", "--password-file"},
     false,
     "--password-file needs a file name\n",
     "--password-file wymaga nazwy pliku\n",
     2},
    {"wrong volume size",
     {"split", "--volume-size", "lots", "good.zip", "set.zip"},
     false,
     "--volume-size needs a size in bytes (with k or m for KiB or MiB)\n",
     "--volume-size wymaga rozmiaru w bajtach (z k albo m dla KiB albo MiB)\n",
     2},
    {"unreadable password file",
     {"test", "--password-file", "nosuch", "good.zip"},
     false,
     "cannot read the password file nosuch\n",
     "nie można odczytać pliku z hasłem nosuch\n",
     1},
    {"password question",
     {"test", "secret.zip"},
     false,
     "Password for d/x.txt: ",
     "Hasło do d/x.txt: ",
     1,
     "\n"},
    {"existing file described",
     {"extract", "--overwrite=ask", "-d", "existing", "good.zip"},
     false,
     "one.txt exists.\n  on disk:    4 bytes, ",
     "one.txt już istnieje.\n  na dysku:   4 B, ",
     0,
     "s\n"},
    {"overwrite question",
     {"extract", "--overwrite=ask", "-d", "existing", "good.zip"},
     false,
     "[r]eplace, replace [a]ll, [s]kip, skip a[l]l, re[n]ame, [c]ancel? ",
     "[r] zastąp, [a] zastąp wszystkie, [s] pomiń, [l] pomiń wszystkie, [n] zachowaj oba, [c] anuluj? ",
     0,
     "s\n"},
    {"repaired archive",
     {"repair", "good.zip"},
     false,
     "good_rec.zip: 2 entries recovered, 0 candidates rejected\n",
     "good_rec.zip: odzyskane wpisy: 2, odrzucone: 0\n",
     0},
    {"nothing to repair",
     {"repair", "text.zip"},
     false,
     "text.zip: no entry could be recovered\n",
     "text.zip: nie udało się odzyskać żadnego wpisu\n",
     1},
    {"self-extractor without its stub",
     {"sfx", "--stub", "nosuch", "good.zip"},
     false,
     "good.zip: Error - file ZIPSFX.BIN not found!\n",
     "good.zip: Błąd - Nie odnaleziono pliku ZIPSFX.BIN!\n",
     1},
    {"volume there already",
     {"split", "--volume-size", "64k", "good.zip", "old.zip"},
     false,
     "old001.zip: the file exists; volumes are never overwritten\n",
     "old001.zip: plik już istnieje; części archiwum nie są nadpisywane\n",
     1},
    {"volumes of a pack there already",
     {"pack", "--volume-size", "64k", "old.zip", "d/x.txt"},
     false,
     "old001.zip: the file exists; volumes are never overwritten\n",
     "old001.zip: plik już istnieje; części archiwum nie są nadpisywane\n",
     1},
    // The compression libraries' own messages.
    {"link that leads nowhere",
     {"pack", "links.zip", "d/x.txt", "broken"},
     false,
     "links.zip: symbolic link leads nowhere, skipped: ",
     "links.zip: dowiązanie symboliczne prowadzi donikąd, pominięto: ",
     0},
    {"nothing to pack",
     {"pack", "none.zip", "broken"},
     false,
     "none.zip: nothing to do\n",
     "none.zip: nie ma nic do zrobienia\n",
     1},
    {"extracted beside the existing file",
     {"extract", "--overwrite=rename", "-d", "existing", "good.zip"},
     false,
     "good.zip: one.txt: the existing file is kept, the extracted one is named one (",
     "good.zip: one.txt: istniejący plik zostaje, rozpakowany otrzymał nazwę one (",
     0},
    {"archive that is a folder",
     {"pack", "adir.zip", "d/x.txt"},
     false,
     "adir.zip: adir.zip is not a regular file\n",
     "adir.zip: adir.zip nie jest zwykłym plikiem\n",
     1},
    {"join of no set",
     {"join", "text.zip", "joined.zip"},
     false,
     "This file is not a valid Zip archive\n",
     "Ten plik nie jest właściwym archiwum Zip\n",
     1},
    {"RAR error",
     {"list", "names.rar"},
     false,
     "names.rar: Missing password\n",
     "names.rar: Brak hasła\n",
     1},
    {"RAR file kept",
     {"extract", "-d", "existing", "plain.rar"},
     false,
     "Skipped test.txt: the file exists\n",
     "Pominięto test.txt: plik już istnieje\n",
     0},
    {"RAR error with the library's reason",
     {"extract", "-o", "-d", "solid", "solid.rar"},
     false,
     ": Unknown comment format (Unsupported RAR variant: solid RAR 4 archive)\n",
     ": Nieznany format komentarza (Nieobsługiwany wariant RAR: archiwum ciągłe (solid) RAR 4)\n",
     1},
    {"RAR volume missing",
     {"extract", "-o", "-d", "volumes", "volumes.part1.rar"},
     false,
     "missing volume ",
     "brak części ",
     1},
};

// The archives and files every case works on, made once for the suite.
class CliMessageFiles : public ::testing::Test {
protected:
    // Builds the files once, before the suite's first test, so every case reads the same archives.
    // Order matters only for secret.zip: the program packs it itself, so d/x.txt and pw must be
    // written before it.
    static void SetUpTestSuite() {
        dir_ = new testenv::TempDir;
        testzip::ZipBuilder builder;
        builder.Add("one.txt", "first file").Add("two.txt", "second file");
        std::string bytes = builder.Build();
        testenv::WriteFile(*dir_ / "good.zip", bytes);
        // Changes the first byte of two.txt's stored data from 's' to 'S'. Its contents then no
        // longer match their checksum, so the damaged cases report a CRC error for two.txt while
        // one.txt stays sound: files failed 1, sound 1.
        bytes[bytes.find("second file")] = 'S';
        testenv::WriteFile(*dir_ / "damaged.zip", bytes);
        // 200 bytes with no Zip structure in them. The not-an-archive, nothing-to-repair and
        // join-of-no-set cases read this file.
        testenv::WriteFile(*dir_ / "text.zip", std::string(200, 't'));
        // Makes d a folder holding one file. Packing d without -r stores only the folder's own
        // entry, and d/x.txt is what the encryption and volume cases pack.
        testenv::WriteFile(*dir_ / "d/x.txt", "x");
        // The password file: its first line is the password that secret.zip is packed with below.
        testenv::WriteFile(*dir_ / "pw", "tajne\n");
        // Four bytes, which the overwrite case describes as "4 bytes" on disk. Extracting good.zip
        // into existing meets this one.txt, so the ask and rename cases find a clash.
        testenv::WriteFile(*dir_ / "existing/one.txt", "mine");
        // Occupies the name of old.zip's first volume, so both split and pack with --volume-size
        // refuse to go on rather than overwrite it.
        testenv::WriteFile(*dir_ / "old001.zip", "an earlier volume");
        // Clashes with test.txt from plain.rar, so extracting that archive without -o skips the
        // file.
        testenv::WriteFile(*dir_ / "existing/test.txt", "mine");
        // A symbolic link whose target does not exist. Packed beside d/x.txt it is skipped with a
        // warning; packed alone it leaves nothing to do.
        std::filesystem::create_symlink("nowhere", *dir_ / "broken");
        // A folder that carries an archive's name, so packing to adir.zip finds no regular file
        // there.
        std::filesystem::create_directories(*dir_ / "adir.zip");
        // Copies the RAR fixtures under the short names the RAR cases use.
        for (const auto& [sample, name] :
             {std::pair<const char*, const char*>{"rar/test_read_format_rar5_encrypted_filenames.rar",
                                                  "names.rar"},
              {"rar/test_read_format_rar.rar", "plain.rar"},
              {"rar/test_read_format_rar4_solid_encrypted.rar", "solid.rar"},
              {"rar/test_rar_multivolume_single_file.part1.rar", "volumes.part1.rar"}})
            std::filesystem::copy_file(testenv::FixturesDir() / sample, *dir_ / name);
        // Leaves the other options at their defaults, so this pack runs with LANG=C.UTF-8 and
        // standard input from /dev/null.
        clitest::RunOptions options;
        options.cwd = dir_->Path();
        // AES: its two-byte check refuses the empty password with certainty enough for a test, where the
        // old encryption's one byte lets one archive in 256 through.
        ASSERT_EQ(
            RunCli({"pack", "--aes", "--password-file", "pw", "secret.zip", "d/x.txt"}, options).exitCode, 0);
        // Written only after the pack. Its first line differs from pw's, so testing secret.zip
        // with this file opens none of the encrypted files.
        testenv::WriteFile(*dir_ / "wrongpw", "jawne\n");
    }
    // Deletes the folder object made in SetUpTestSuite and resets the pointer. The next suite
    // built on this fixture makes its own new one.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // One run in the shared folder, with the given locale as LANG. A null typed leaves
    // RunOptions::typed unset, so standard input is /dev/null rather than a terminal.
    clitest::RunResult Run(const std::vector<std::string>& args, const std::string& locale,
                           const char* typed) {
        clitest::RunOptions options;
        options.cwd = dir_->Path();
        options.locale = locale;
        if (typed)
            options.typed = typed;
        return RunCli(args, options);
    }

    // Shared by every test of a suite. It is null outside the span between SetUpTestSuite and
    // TearDownTestSuite.
    static testenv::TempDir* dir_;
};

testenv::TempDir* CliMessageFiles::dir_ = nullptr;

// Adds gtest's parameter access to the shared fixture, so each entry of kMessageCases becomes one
// test on the same files.
class CliMessages : public CliMessageFiles, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CliMessages, InTheLanguageOfTheLocale) {
    const MessageCase& c = GetParam();
    // Four runs per case. C.UTF-8 and en_GB.UTF-8 both expect the English text; pl_PL.UTF-8 and
    // the bare "pl" expect the Polish one, so a language given without territory or encoding still
    // selects Polish.
    const std::pair<std::string, const char*> runs[] = {
        {"C.UTF-8", c.english}, {"en_GB.UTF-8", c.english}, {"pl_PL.UTF-8", c.polish}, {"pl", c.polish}};
    for (const auto& [locale, text] : runs) {
        SCOPED_TRACE(locale);
        const clitest::RunResult r = Run(c.args, locale, c.typed);
        // A wrong exit code is reported with the run's standard error attached, where most cases'
        // messages go.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string& stream = c.onStandardOutput ? r.out : r.err;
        EXPECT_NE(stream.find(text), std::string::npos) << stream;
    }
}

// Names each test after its case, with every character other than a letter or digit turned into
// '_', since gtest accepts only those in a parameter name. For example, "folder without -r"
// becomes folder_without__r.
INSTANTIATE_TEST_SUITE_P(Cases, CliMessages, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// As the C library reads them: LC_ALL before LC_MESSAGES before LANG, an empty variable unset.
TEST_F(CliMessageFiles, TheFirstLocaleVariableSetDecides) {
    // lcAll, lcMessages and lang become LC_ALL, LC_MESSAGES and LANG for the run; polish says
    // whether the Polish message is expected.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool polish;
    };
    // Row by row: LC_ALL Polish beats LANG C. LC_ALL C beats Polish in both of the others. With
    // LC_ALL empty, and so unset, LC_MESSAGES Polish beats LANG en_US. LC_MESSAGES C beats LANG
    // Polish. Nothing set gives English. LANG "plain" gives English even though it begins with
    // "pl", which on its own selects Polish in the test above.
    const Case cases[] = {
        {"pl_PL.UTF-8", "", "C.UTF-8", true},
        {"C.UTF-8", "pl_PL.UTF-8", "pl_PL.UTF-8", false},
        {"", "pl_PL.UTF-8", "en_US.UTF-8", true},
        {"", "C", "pl_PL.UTF-8", false},
        {"", "", "", false},
        {"", "", "plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lcMessages + "|" + c.lang);
        clitest::RunOptions options;
        options.cwd = dir_->Path();
        options.lcAll = c.lcAll;
        options.lcMessages = c.lcMessages;
        options.locale = c.lang;
        const clitest::RunResult r = RunCli({"test", "nosuch.zip"}, options);
        // Looks only for the Polish start of the could-not-open message that the missing
        // nosuch.zip produces; English output never contains it.
        EXPECT_EQ(r.err.find("Nie udało się") != std::string::npos, c.polish) << r.err;
    }
}

} // namespace
