// repair DAMAGED.zip: rebuilds the archive's container into DAMAGED_rec.zip beside it and prints one
// line per candidate entry: "ok<TAB>NAME" for an entry kept, "rejected<TAB>NAME" for one that failed
// the checks (the name is empty when it could not be read). The data is copied, not checked: test the
// result to find damaged entries. Exit code 1 when no entry could be kept (nothing is written then).
#include "Commands.h"

#include "PathUtils.h"
#include "ScratchFile.h"
#include "ZipRecords.h"
#include "kvZipFix.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace {

// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

int CmdRepair(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: tobolar-cli repair DAMAGED.zip\n", stderr);
        return 2;
    }
    const std::string& damaged = args[0];
    const std::string rebuilt = platform::ChangeFileExt(damaged, "_rec.zip");
    int kept = 0;
    int rejected = 0;
    try {
        TReadOnlyMapping input(damaged);
        // Written without a name where the file system allows it: an interrupted repair leaves nothing.
        ziplib::ScratchFile output;
        output.Open(ziplib::FolderOf(rebuilt));
        TkvZipFix fix;
        fix.OnFileFound = [&](TObject*, const std::string& name, bool ok) {
            std::printf("%s\t%s\n", ok ? "ok" : "rejected", ziplib::PrintableText(name).c_str());
            ++(ok ? kept : rejected);
        };
        TFixFileStream stream(output.Fd());
        const TFixInput in = input.Input();
        fix.Fix(&in, &stream);
        stream.Flush();
        if (kept == 0) {
            std::fprintf(stderr, "%s: no entry could be recovered\n", damaged.c_str());
            return 1;
        }
        if (!output.PutAt(rebuilt, NewFileMode(), true))
            throw std::runtime_error("cannot create " + rebuilt);
    } catch (const ziplib::WriteFailure& e) {
        PrintError(damaged + ": " + e.text);
        return 1;
    } catch (const std::exception& e) {
        PrintError(damaged + ": " + e.what());
        return 1;
    }
    std::fprintf(stderr, "%s: %d entries recovered, %d candidates rejected\n", rebuilt.c_str(), kept,
                 rejected);
    return 0;
}
