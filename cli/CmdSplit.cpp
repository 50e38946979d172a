// split --volume-size BYTES [--compat-names] ARCHIVE.zip OUT.zip: copies an existing archive as a
// multi-volume set: OUT001.zip, OUT002.zip ... or, with --compat-names, OUT.z01, OUT.z02 ... OUT.zip.
// Volumes that exist already are not overwritten: the command stops instead.
#include "CliSpan.h"
#include "Commands.h"

#include "kvZipWrkr.h"

#include <cstdio>

int CmdSplit(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliVolumeOptions options;
    if (!TakeVolumeOptions(args, options) || options.volumeSize == 0 || args.size() != 2) {
        return UsageError("split --volume-size BYTES [--compat-names] ARCHIVE.zip OUT.zip",
                          "split --volume-size BAJTY [--compat-names] ARCHIWUM.zip WYNIK.zip");
    }
    CliZip cli;
    ApplyVolumeOptions(cli.Zip(), options);
    const int result = SpanWorker(cli).WriteSpan(args[0], args[1], false);
    return cli.ExitCode(result);
}
