// extract [-o] [-d DEST] [--password-file FILE] ARCHIVE [SPEC...]: extracts every entry (or those
// named by the entry names and wildcard patterns given) into DEST, the current folder by default,
// keeping the stored folders and creating the destination when it is missing. An existing file is
// kept unless -o is given. An encrypted entry takes the password from the file, else from the
// terminal when there is one; without either it is skipped and reported. A RAR archive is extracted
// through the RAR component with the same options (CliRar).
#include "CliRar.h"
#include "CliZip.h"
#include "Commands.h"
#include "RARArc.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int ExtractUsage() {
    std::fputs("usage: tobolar-cli extract [-o] [-d DEST] [--password-file FILE] ARCHIVE [SPEC...]\n",
               stderr);
    return 2;
}

} // namespace

int CmdExtract(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    if (!TakePasswordFileOption(args, passwordOption))
        return ExtractUsage();
    bool overwrite = false;
    std::string destination = ".";
    size_t next = 0;
    for (; next < args.size() && !args[next].empty() && args[next][0] == '-'; ++next) {
        if (args[next] == "-o") {
            overwrite = true;
        } else if (args[next] == "-d" && next + 1 < args.size()) {
            destination = args[++next];
        } else {
            if (args[next] != "-d")
                PrintError("tobolar-cli extract: unknown option " + args[next]);
            return ExtractUsage();
        }
    }
    if (next >= args.size())
        return ExtractUsage();
    if (TRAR::IsRarArchive(args[next]))
        return RarExtract(
            args[next], destination, overwrite,
            std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end()),
            passwordOption);

    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    if (!cli.UsePassword(passwordOption))
        return 1;
    ExtrOpts options{ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrForceDirs};
    if (overwrite)
        options.Include(ExtrOptsEnum::ExtrOverWrite);
    zip.SetExtrOptions(options);
    zip.SetExtrBaseDir(destination);
    zip.SetZipFileName(args[next]);
    zip.SetFSpecArgs(
        std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end()));
    const int result = cli.Extract();
    return cli.ExitCode(result);
}
