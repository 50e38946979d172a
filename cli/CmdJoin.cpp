// join SET.zip OUT.zip: joins a multi-volume set (ours or Info-ZIP's, numbered or .z01 ... .zip) into
// one ordinary archive. OUT.zip is written under a temporary name and replaces an existing file only
// when complete.
#include "CliSpan.h"
#include "Commands.h"

#include "kvZipWrkr.h"

#include <cstdio>

int CmdJoin(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return UsageError("join SET.zip OUT.zip", "join ZESTAW.zip WYNIK.zip");
    }
    CliZip cli;
    std::string joined = args[1];
    const int result = SpanWorker(cli).ReadSpan(args[0], joined, false);
    return cli.ExitCode(result);
}
