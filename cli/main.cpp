// tobolar-cli: the ZIP engine from the command line, always unattended. main only picks the command
// (or prints the help); each command lives in its own file (Commands.h).
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"list", CmdList},   {"pack", CmdPack},     {"extract", CmdExtract}, {"test", CmdTest}, {"sfx", CmdSfx},
    {"unsfx", CmdUnsfx}, {"repair", CmdRepair}, {"split", CmdSplit},     {"join", CmdJoin},
};

constexpr const char* kHelp =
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

bool AsksForHelp(const char* argument) {
    return std::strcmp(argument, "help") == 0 || std::strcmp(argument, "--help") == 0 ||
           std::strcmp(argument, "-h") == 0;
}

int Usage() {
    std::fputs("usage: tobolar-cli COMMAND ARGUMENTS...   (tobolar-cli --help lists the commands)\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    if (AsksForHelp(argv[1])) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tobolar-cli: unknown command \"%s\"\n", TerminalText(argv[1]).c_str());
    return Usage();
}
