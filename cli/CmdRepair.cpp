// repair DAMAGED.zip: rebuilds the archive's container into DAMAGED_rec.zip beside it and prints one
// line per candidate entry: "ok<TAB>NAME" for an entry kept, "rejected<TAB>NAME" for one that failed
// the checks (the name is empty when it could not be read). The data is copied, not checked: test the
// result to find damaged entries. Exit code 1 when no entry could be kept (nothing is written then).
#include "CliLanguage.h"
#include "Commands.h"

#include "PathUtils.h"
#include "ScratchFile.h"
#include "ZipRecords.h"
#include "kvZCallBck.h"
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
        return UsageError("repair DAMAGED.zip", "repair USZKODZONE.zip");
    }
    SpeakRunLanguage();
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
            PrintError(damaged +
                       Say(": no entry could be recovered", ": nie udało się odzyskać żadnego wpisu"));
            return 1;
        }
        if (!output.PutAt(rebuilt, NewFileMode(), true))
            throw std::runtime_error(Say("cannot create ", "nie można utworzyć ") + rebuilt);
    } catch (const ziplib::WriteFailure& e) {
        PrintError(damaged + ": " + WordedNote(e.note));
        return 1;
    } catch (const std::exception& e) {
        PrintError(damaged + ": " + e.what());
        return 1;
    }
    const std::string keptCount = std::to_string(kept);
    const std::string rejectedCount = std::to_string(rejected);
    PrintError(rebuilt +
               Say(": " + keptCount + " entries recovered, " + rejectedCount + " candidates rejected",
                   ": odzyskane wpisy: " + keptCount + ", odrzucone: " + rejectedCount));
    return 0;
}
