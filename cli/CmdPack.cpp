// pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file FILE] ARCHIVE SPEC...: adds files, folders
// (everything under a folder with -r) and wildcard patterns, named relative to the current folder, to
// a new or existing archive, with folder entries and hidden files as `zip -r` stores them. A SPEC is a
// path as it stands: "<", ">" and "|" are characters of file names here. Symbolic links are followed
// and what they lead to is stored under their names, as zip does without -y; with --symlinks they are
// stored as links. With -e the files are encrypted the traditional way, with --aes by WinZip AES-256
// (which Info-ZIP unzip and Windows' own extractor cannot open); the password comes from the file or,
// on a terminal, is asked twice without echo. With --volume-size the archive is written as a multi-volume
// set (see split).
#include "CliSpan.h"
#include "CliZip.h"
#include "Commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultLevel = 6;

int PackUsage() {
    std::fputs("usage: tobolar-cli pack [-0..-9] [-r] [-e] [--aes] [--symlinks] [--password-file FILE] "
               "[--volume-size BYTES [--compat-names]] ARCHIVE SPEC...\n",
               stderr);
    return 2;
}

// The password for encrypting: from the file, or typed twice on the terminal.
std::optional<std::string> EncryptionPassword(const CliPasswordOption& option) {
    if (option.file)
        return ReadPasswordFile(*option.file);
    const std::optional<std::string> first = PromptPassword("Password: ");
    if (!first)
        return std::string(); // no terminal: the engine reports the missing password
    const std::optional<std::string> second = PromptPassword("Confirm password: ");
    if (!second || *second != *first) {
        std::fputs("the passwords differ\n", stderr);
        return std::nullopt;
    }
    return first;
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
            PrintError("tobolar-cli pack: unknown option " + option);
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
    zip.SetZipFileName(args[next]);
    zip.SetFSpecArgs(
        std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end()));
    const int result = zip.AddFiles();
    return cli.ExitCode(result);
}
