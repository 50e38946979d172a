// test [--password-file FILE] [--oem-code-page N] ARCHIVE: checks every entry of the archive (decompressing
// it and comparing its CRC) without writing anything; exit code 1 when any entry is damaged or unreadable.
#include "CliZip.h"
#include "Commands.h"

#include <cstdio>
#include <string>
#include <vector>

int CmdTest(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    uint16_t oemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    if (!TakePasswordFileOption(args, passwordOption) || !TakeOemCodePageOption(args, oemCodePage) ||
        args.size() != 1) {
        std::fputs("usage: tobolar-cli test [--password-file FILE] [--oem-code-page N] ARCHIVE\n", stderr);
        return 2;
    }
    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    zip.SetOemCodePage(oemCodePage);
    if (!cli.UsePassword(passwordOption))
        return 1;
    zip.SetExtrOptions({ExtrOptsEnum::ExtrTest});
    zip.SetZipFileName(args[0]);
    return cli.ExitCode(cli.Extract());
}
