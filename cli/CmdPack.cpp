// pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file FILE] ARCHIVE SPEC...: adds files, folders
// (everything under a folder with -r) and wildcard patterns, named relative to the current folder, to
// a new or existing archive, with folder entries and hidden files as `zip -r` stores them. A SPEC is a
// path as it stands: "<", ">" and "|" are characters of file names here. Symbolic links are followed
// and what they lead to is stored under their names, as zip does without -y; with --symlinks they are
// stored as links. With -e the files are encrypted the traditional way, with --aes by WinZip AES-256
// (which Info-ZIP unzip and Windows' own extractor cannot open); the password comes from the file or,
// on a terminal, is asked twice without echo; without either the run says how to give one. Without -r
// a folder named stores its own entry only, which the run says. With --volume-size the archive is
// written as a multi-volume set (see split).
#include "CliLanguage.h"
#include "CliSpan.h"
#include "CliZip.h"
#include "Commands.h"

#include "PathUtils.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDefaultLevel = 6;

int PackUsage() {
    return UsageError("pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file FILE] "
                      "[--volume-size BYTES [--compat-names]] ARCHIVE SPEC...",
                      "pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file PLIK] "
                      "[--volume-size BAJTY [--compat-names]] ARCHIWUM WZORZEC...");
}

// The password for encrypting: from the file, or typed twice on the terminal.
std::optional<std::string> EncryptionPassword(const CliPasswordOption& option) {
    if (option.file)
        return ReadPasswordFile(*option.file);
    if (!isatty(STDIN_FILENO)) {
        PrintError(Say("-e needs a password: give it with --password-file FILE (the first line of FILE), or "
                       "run the command on a terminal to type it.",
                       "-e wymaga hasła: podaj je przez --password-file PLIK (pierwszy wiersz pliku) albo "
                       "uruchom polecenie w terminalu, aby je wpisać."));
        return std::nullopt;
    }
    const std::optional<std::string> first = PromptPassword(Say("Password: ", "Hasło: "));
    if (!first)
        return std::nullopt;
    const std::optional<std::string> second = PromptPassword(Say("Confirm password: ", "Powtórz hasło: "));
    if (!second || *second != *first) {
        PrintError(Say("the passwords differ", "hasła się różnią"));
        return std::nullopt;
    }
    return first;
}

// Without -r a folder named gives its own entry and nothing of what it holds: said, so that an
// archive without the files is no surprise.
void NoteFoldersStoredAlone(const std::vector<std::string>& specs) {
    for (const std::string& spec : specs) {
        if (platform::DirExists(spec))
            PrintError(
                Say(spec + ": only the folder's own entry was stored, not what it holds; -r packs that too.",
                    spec + ": zapisano tylko wpis samego folderu, bez jego zawartości; -r pakuje także ją."));
    }
}

} // namespace

int CmdPack(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    if (!TakePasswordFileOption(args, passwordOption))
        return PackUsage();
    CliVolumeOptions volumeOptions;
    if (!TakeVolumeOptions(args, volumeOptions))
        return PackUsage();
    int level = kDefaultLevel;
    bool recurse = false;
    bool encrypt = false;
    bool aes = false;
    bool symlinks = false;
    size_t next = 0;
    for (; next < args.size() && args[next].size() > 1 && args[next][0] == '-'; ++next) {
        const std::string& option = args[next];
        if (option.size() == 2 && option[1] >= '0' && option[1] <= '9')
            level = option[1] - '0';
        else if (option == "-r")
            recurse = true;
        else if (option == "-e")
            encrypt = true;
        else if (option == "--aes")
            encrypt = aes = true;
        else if (option == "--symlinks")
            symlinks = true;
        else {
            UnknownOption("pack", option);
            return PackUsage();
        }
    }
    if (args.size() - next < 2)
        return PackUsage();

    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    AddOpts options{AddOptsEnum::AddDirNames, AddOptsEnum::AddSeparateDirs, AddOptsEnum::AddHiddenFiles};
    if (recurse)
        options.Include(AddOptsEnum::AddRecurseDirs);
    if (encrypt) {
        const std::optional<std::string> password = EncryptionPassword(passwordOption);
        if (!password)
            return 1;
        options.Include(AddOptsEnum::AddEncrypt);
        zip.SetPassword(*password);
    }
    if (volumeOptions.volumeSize > 0) {
        options.Include(AddOptsEnum::AddDiskSpan);
        ApplyVolumeOptions(zip, volumeOptions);
    }
    zip.SetAddOptions(options);
    zip.SetStoreSymLinks(symlinks);
    zip.SetAesEncryption(aes);
    zip.SetAddCompLevel(level);
    cli.SetZipFileName(args[next]);
    const std::vector<std::string> specs(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
    zip.SetFSpecArgs(specs);
    const int exitCode = cli.ExitCode(zip.AddFiles());
    if (exitCode == 0 && !recurse)
        NoteFoldersStoredAlone(specs);
    return exitCode;
}
