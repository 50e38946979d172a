/*
 * Parses the volume options out of the arguments, applies them to the engine component, and
 * prepares the component's worker to write or read a set of volumes directly with the component's
 * volume settings, reporting through CliZip.
 */
#include "CliSpan.h"

#include "CliLanguage.h"
#include "Commands.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDefaultMinFreeVolumeSize = 65536;

// BYTES, BYTESk or BYTESm; 0 for anything else or a size beyond 2 GiB - 1.
int ParseVolumeSize(const std::string& text) {
    if (text.empty())
        return 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    long long factor = 1;
    // The suffix multiplies by 1024 or 1024*1024: "64k" gives 65536, "2m" gives 2097152.
    if (*end == 'k' || *end == 'K')
        factor = 1024, ++end;
    else if (*end == 'm' || *end == 'M')
        factor = 1024 * 1024, ++end;
    // The limit is divided by factor first, so the check cannot overflow: "2048m" fails because
    // 2048 > 0x7FFFFFFF / 1048576 = 2047.
    if (*end != '\0' || number <= 0 || number > 0x7FFFFFFFLL / factor)
        return 0;
    return static_cast<int>(number * factor);
}

} // namespace

bool TakeVolumeOptions(std::vector<std::string>& args, CliVolumeOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--compat-names") {
            options.compatNames = true;
            // The i-- in the erase keeps the loop on the argument that moved into position i.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i--));
        } else if (args[i] == "--volume-size") {
            options.volumeSize = i + 1 < args.size() ? ParseVolumeSize(args[i + 1]) : 0;
            if (options.volumeSize == 0) {
                PrintError(Say("--volume-size needs a size in bytes (with k or m for KiB or MiB)",
                               "--volume-size wymaga rozmiaru w bajtach (z k albo m dla KiB albo MiB)"));
                return false;
            }
            // Both the option and its value are removed; --i lets the loop look at whatever moved
            // into i.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            --i;
        }
    }
    return true;
}

void ApplyVolumeOptions(TkvZipMaster& zip, const CliVolumeOptions& options) {
    zip.SetMaxVolumeSize(options.volumeSize);
    // The smallest accepted volume is 65536 bytes, or the volume size when that is smaller: a
    // 40000-byte limit gives 40000 for both, and no set (0) gives 0.
    zip.SetMinFreeVolumeSize(std::min(kDefaultMinFreeVolumeSize, options.volumeSize));
    if (options.compatNames)
        zip.SetSpanOptions(zip.SpanOptions() + SpanOpts{SpanOptsEnum::spCompatName});
}

TkvZipWorker& SpanWorker(CliZip& cli) {
    TkvZipMaster& zip = cli.Zip();
    TkvZipWorker& worker = zip.Worker();
    worker.SetSender(&zip);
    worker.SetUnattended(true);
    // Shares the component's disk-status handler, so a set run by the worker refuses an existing
    // or full volume just as the component does.
    worker.OnStatusDisk = cli.Zip().OnStatusDisk;
    // Only failures and warnings: the per-entry progress texts would bury them.
    worker.OnMessage = [&cli](TObject*, int code, const std::string& message) {
        if (IsStructureWarning(code))
            PrintError(message);
        else if (code != 0 && !(code == DS_Canceled && cli.VolumeRefused()))
            cli.Fail(message);
    };
    worker.SetMaxVolumeSize(zip.MaxVolumeSize());
    worker.SetMinFreeVolumeSize(zip.MinFreeVolumeSize());
    worker.SetSpanOptions(zip.SpanOptions());
    worker.SetHowToDelete(DeleteOpts::htdFinal);
    worker.OnGetNextDisk = AskForDiskOnTerminal;
    return worker;
}
