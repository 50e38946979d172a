// test [--password-file FILE] [--oem-code-page N] ARCHIVE: checks every entry of the archive (decompressing
// it and comparing its CRC) without writing anything; exit code 1 when any entry is damaged or unreadable.
// The run ends with a one-line verdict: on standard output when every entry is sound, on standard error
// with the counts when entries failed (entries only the password kept from being checked are not
// called damaged).
#include "CliLanguage.h"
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
        return UsageError("test [--password-file FILE] [--oem-code-page N] ARCHIVE",
                          "test [--password-file PLIK] [--oem-code-page N] ARCHIWUM");
    }
    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    zip.SetOemCodePage(oemCodePage);
    if (!cli.UsePassword(passwordOption))
        return 1;
    zip.SetExtrOptions({ExtrOptsEnum::ExtrTest});
    cli.SetZipFileName(args[0]);
    const int exitCode = cli.ExitCode(cli.Extract());
    const std::string archive = TerminalText(args[0]);
    const std::string sound = std::to_string(zip.SuccessCount());
    const std::string failed = std::to_string(cli.Skipped());
    if (exitCode == 0)
        std::printf("%s: %s\n", archive.c_str(),
                    Say("OK, " + sound + (zip.SuccessCount() == 1 ? " file" : " files") + " tested",
                        "archiwum jest poprawne, sprawdzone pliki: " + sound)
                        .c_str());
    else if (cli.Skipped() > 0 && cli.SkippedForPassword() == cli.Skipped())
        // Entries the password did not open were not checked: nothing says they are damaged.
        std::fprintf(
            stderr, "%s: %s\n", archive.c_str(),
            Say("not tested, the password opens none of the encrypted files: " + failed + ", sound: " + sound,
                "nie sprawdzono, hasło nie otwiera zaszyfrowanych plików: " + failed + ", poprawne: " + sound)
                .c_str());
    else if (cli.Skipped() > 0)
        std::fprintf(stderr, "%s: %s\n", archive.c_str(),
                     Say("damaged, files failed: " + failed + ", sound: " + sound,
                         "archiwum jest uszkodzone, uszkodzone pliki: " + failed + ", poprawne: " + sound)
                         .c_str());
    return exitCode;
}
