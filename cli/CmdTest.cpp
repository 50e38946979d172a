// test [--password-file FILE] ARCHIVE: checks every entry of the archive (decompressing it and
// comparing its CRC) without writing anything; exit code 1 when any entry is damaged or unreadable.
#include "CliZip.h"
#include "Commands.h"

#include <cstdio>
#include <string>
#include <vector>

int CmdTest(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    if (!TakePasswordFileOption(args, passwordOption) || args.size() != 1) {
        std::fputs("usage: tobolar-cli test [--password-file FILE] ARCHIVE\n", stderr);
        return 2;
    }
    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    if (!cli.UsePassword(passwordOption))
        return 1;
    zip.SetExtrOptions({ExtrOptsEnum::ExtrTest});
    zip.SetZipFileName(args[0]);
    return cli.ExitCode(cli.Extract());
}
