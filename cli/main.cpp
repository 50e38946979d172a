// tobolar-cli: the ZIP engine from the command line, always unattended. main only picks the command
// (or prints the help, in the run's language); each command lives in its own file (Commands.h).
#include "CliLanguage.h"
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the dispatch table: the word typed after the program's name and the function that
// gets the arguments after it.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

// Searched in order for an exact, case-sensitive match, so the first entry with a given name wins.
// A new command needs a row here, a declaration in Commands.h and lines in both help texts, since
// none of these is derived from another.
constexpr Command kCommands[] = {
    {"list", CmdList},   {"pack", CmdPack},     {"extract", CmdExtract}, {"test", CmdTest}, {"sfx", CmdSfx},
    {"unsfx", CmdUnsfx}, {"repair", CmdRepair}, {"split", CmdSplit},     {"join", CmdJoin},
};

// The English help, printed on standard output on request. Its synopses repeat those each command
// passes to UsageError and must be kept in step with them and with kPolishHelp by hand.
constexpr const char* kEnglishHelp =
    "usage: tobolar-cli COMMAND [OPTIONS] ARGUMENTS...\n"
    "\n"
    "ZIP archives from the command line (RAR archives for list and extract). Nothing is ever asked\n"
    "except a password, or with --overwrite=ask an existing file, on a terminal; messages go to\n"
    "standard error.\n"
    "\n"
    "commands:\n"
    "  list [-v] [--password-file FILE] [--oem-code-page N] ARCHIVE\n"
    "      one line per entry: name, packed size, size, date and time (TAB-separated)\n"
    "        -v              a table with a header, folders too and a total, as unzip -l\n"
    "  pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file FILE]\n"
    "       [--volume-size BYTES [--compat-names]] ARCHIVE SPEC...\n"
    "      adds files, folders and wildcard patterns to a new or existing archive\n"
    "        -0..-9          compression level (default 6; 0 stores)\n"
    "        -r              everything under a folder, not only the folder's entry\n"
    "        -e              encrypt; the password from --password-file or asked twice\n"
    "        --aes           encrypt with AES-256 (WinZip AE-2) instead of the old ZIP encryption\n"
    "        --symlinks      store symbolic links as links instead of what they lead to\n"
    "        --volume-size   write a multi-volume set of volumes of at most BYTES\n"
    "        --compat-names  name the volumes .z01, .z02, ... and .zip last\n"
    "  extract [-o | --overwrite=ask|all|never|rename] [-d DEST] [--password-file FILE]\n"
    "          [--oem-code-page N] ARCHIVE [SPEC...]\n"
    "      extracts every entry, or those named, into DEST (default: the current folder)\n"
    "        -o              overwrite existing files (the same as --overwrite=all)\n"
    "        --overwrite     an existing file: ask (on a terminal), all (replace), never (keep,\n"
    "                        the default) or rename (keep both: \"name (2).ext\")\n"
    "  test [--password-file FILE] [--oem-code-page N] ARCHIVE\n"
    "      checks every entry's data without writing anything\n"
    "  sfx [--stub FILE] [--caption TEXT] [--dir FOLDER] [--command LINE] [--message TEXT]\n"
    "      [--autorun] [--overwrite always|never|ask] ARCHIVE.zip\n"
    "      makes the self-extracting program ARCHIVE.exe beside the archive\n"
    "  unsfx PROGRAM.exe\n"
    "      gives back the archive PROGRAM.zip and prints the program's settings\n"
    "  repair DAMAGED.zip\n"
    "      writes DAMAGED_rec.zip with every entry that can be recovered\n"
    "  split --volume-size BYTES [--compat-names] ARCHIVE.zip OUT.zip\n"
    "      copies an archive as a multi-volume set\n"
    "  join SET.zip OUT.zip\n"
    "      joins a multi-volume set into one archive\n"
    "  help, --help, -h\n"
    "      prints this help\n"
    "\n"
    "--password-file FILE: the password is the first line of FILE (never given on the command line).\n"
    "--oem-code-page N (list, extract, test): the code page of names written by DOS tools (default 852;\n"
    "  437 for American ones).\n"
    "\n"
    "example:\n"
    "  tobolar-cli pack -r photos.zip Photos && tobolar-cli test photos.zip\n"
    "\n"
    "exit status: 0 success, 1 failure, 2 wrong usage\n"
    "\n"
    "Messages are in Polish under a Polish locale (LC_ALL, LC_MESSAGES or LANG starting with pl), in\n"
    "English otherwise.\n";

// The Polish counterpart of kEnglishHelp; Say picks one of the two by the run's language.
constexpr const char* kPolishHelp =
    "użycie: tobolar-cli POLECENIE [OPCJE] ARGUMENTY...\n"
    "\n"
    "Archiwa ZIP z wiersza poleceń (archiwa RAR w list i extract). Program pyta tylko o hasło albo,\n"
    "z --overwrite=ask, o istniejący plik, i tylko w terminalu; komunikaty trafiają na standardowe\n"
    "wyjście błędów.\n"
    "\n"
    "polecenia:\n"
    "  list [-v] [--password-file PLIK] [--oem-code-page N] ARCHIWUM\n"
    "      wiersz na każdy wpis: nazwa, rozmiar spakowany, rozmiar, data i godzina (rozdzielone TAB)\n"
    "        -v              tabela z nagłówkiem, także z folderami i sumą, jak unzip -l\n"
    "  pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file PLIK]\n"
    "       [--volume-size BAJTY [--compat-names]] ARCHIWUM WZORZEC...\n"
    "      dodaje pliki, foldery i wzorce z symbolami wieloznacznymi do nowego lub istniejącego archiwum\n"
    "        -0..-9          stopień kompresji (domyślnie 6; 0 tylko zapisuje)\n"
    "        -r              wszystko, co jest w folderze, a nie tylko wpis samego folderu\n"
    "        -e              szyfruje; hasło z --password-file albo wpisane dwa razy w terminalu\n"
    "        --aes           szyfruje AES-256 (WinZip AE-2) zamiast dawnym szyfrowaniem ZIP\n"
    "        --symlinks      zapisuje dowiązania symboliczne jako dowiązania, a nie to, do czego prowadzą\n"
    "        --volume-size   zapisuje archiwum wieloczęściowe z częściami po najwyżej BAJTY\n"
    "        --compat-names  nazywa części .z01, .z02, ..., a ostatnią .zip\n"
    "  extract [-o | --overwrite=ask|all|never|rename] [-d CEL] [--password-file PLIK]\n"
    "          [--oem-code-page N] ARCHIWUM [WZORZEC...]\n"
    "      rozpakowuje wszystkie wpisy albo wskazane do folderu CEL (domyślnie do bieżącego)\n"
    "        -o              zastępuje istniejące pliki (to samo co --overwrite=all)\n"
    "        --overwrite     istniejący plik: ask (pytanie w terminalu), all (zastąp), never (zachowaj,\n"
    "                        domyślnie) albo rename (zachowaj oba: \"nazwa (2).roz\")\n"
    "  test [--password-file PLIK] [--oem-code-page N] ARCHIWUM\n"
    "      sprawdza dane każdego wpisu, niczego nie zapisując\n"
    "  sfx [--stub PLIK] [--caption TEKST] [--dir FOLDER] [--command POLECENIE] [--message TEKST]\n"
    "      [--autorun] [--overwrite always|never|ask] ARCHIWUM.zip\n"
    "      tworzy obok archiwum program samorozpakowujący ARCHIWUM.exe\n"
    "  unsfx PROGRAM.exe\n"
    "      odtwarza archiwum PROGRAM.zip i wypisuje ustawienia programu\n"
    "  repair USZKODZONE.zip\n"
    "      zapisuje USZKODZONE_rec.zip z każdym wpisem, który da się odzyskać\n"
    "  split --volume-size BAJTY [--compat-names] ARCHIWUM.zip WYNIK.zip\n"
    "      kopiuje archiwum jako archiwum wieloczęściowe\n"
    "  join ZESTAW.zip WYNIK.zip\n"
    "      łączy archiwum wieloczęściowe w jedno archiwum\n"
    "  help, --help, -h\n"
    "      wypisuje tę pomoc\n"
    "\n"
    "--password-file PLIK: hasłem jest pierwszy wiersz PLIKU (hasła nie podaje się w wierszu poleceń).\n"
    "--oem-code-page N (list, extract, test): strona kodowa nazw zapisanych przez programy DOS\n"
    "  (domyślnie 852; 437 dla amerykańskich).\n"
    "\n"
    "przykład:\n"
    "  tobolar-cli pack -r zdjecia.zip Zdjęcia && tobolar-cli test zdjecia.zip\n"
    "\n"
    "kod wyjścia: 0 powodzenie, 1 niepowodzenie, 2 złe użycie\n"
    "\n"
    "Komunikaty są po polsku przy polskich ustawieniach regionalnych (LC_ALL, LC_MESSAGES albo LANG\n"
    "zaczynające się od pl), w pozostałych przypadkach po angielsku.\n";

// Exact matches only: "--HELP" or "-help" count as unknown commands. Help is recognised only as
// the first argument, so "list --help" is handed to list, which treats it as its own argument.
bool AsksForHelp(const char* argument) {
    return std::strcmp(argument, "help") == 0 || std::strcmp(argument, "--help") == 0 ||
           std::strcmp(argument, "-h") == 0;
}

// The generic usage line for a missing or unknown command; like every UsageError it returns 2.
int Usage() {
    return UsageError("COMMAND ARGUMENTS...   (tobolar-cli --help lists the commands)",
                      "POLECENIE ARGUMENTY...   (tobolar-cli --help wymienia polecenia)");
}

} // namespace

// No argument gives the usage line and 2; a help word gives the help and 0; a known command gives
// that command's own exit code; anything else gives an error line, the usage line and 2.
int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    if (AsksForHelp(argv[1])) {
        // The help goes to standard output, unlike usage errors, so it can be piped or paged;
        // asking for it is no failure, hence 0.
        std::fputs(Say(kEnglishHelp, kPolishHelp).c_str(), stdout);
        return 0;
    }
    for (const Command& command : kCommands) {
        // The command's name and the program's name are dropped: for "tobolar-cli pack -r a.zip
        // dir" the command gets {"-r", "a.zip", "dir"}.
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    // The unknown word goes through PrintError and so through TerminalText, so control characters
    // typed in it are shown as "?" and do not reach the terminal. The usage line follows on
    // standard error.
    PrintError(Say("tobolar-cli: unknown command \"", "tobolar-cli: nieznane polecenie \"") + argv[1] + '"');
    return Usage();
}
