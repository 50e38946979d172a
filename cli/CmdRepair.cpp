// repair DAMAGED.zip: rebuilds the archive's container into DAMAGED_rec.zip beside it and prints one
// line per candidate entry: "ok<TAB>NAME" for an entry kept, "rejected<TAB>NAME" for one that failed
// the checks (the name is empty when it could not be read). The data is copied, not checked: test the
// result to find damaged entries. Exit code 1 when no entry could be kept (nothing is written then).
#include "Commands.h"

#include "PathUtils.h"
#include "kvZipFix.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>

int CmdRepair(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: tobolar-cli repair DAMAGED.zip\n", stderr);
        return 2;
    }
    const std::string& damaged = args[0];
    const std::string rebuilt = platform::ChangeFileExt(damaged, "_rec.zip");
    std::string tempName = platform::ExtractFilePath(rebuilt) + ".tobolar-XXXXXX";
    int kept = 0;
    int rejected = 0;
    int fd = -1;
    try {
        TReadOnlyMapping input(damaged);
        fd = mkstemp(tempName.data());
        if (fd < 0)
            throw std::runtime_error("cannot create a file beside " + rebuilt);
        TkvZipFix fix;
        fix.OnFileFound = [&](TObject*, const std::string& name, bool ok) {
            std::printf("%s\t%s\n", ok ? "ok" : "rejected", name.c_str());
            ++(ok ? kept : rejected);
        };
        TFixFileStream output(fd);
        const TFixInput in = input.Input();
        fix.Fix(&in, &output);
        output.Flush();
        if (fsync(fd) != 0 || close(fd) != 0) {
            fd = -1;
            throw std::runtime_error("cannot write " + rebuilt);
        }
        fd = -1;
        if (kept == 0) {
            unlink(tempName.c_str());
            std::fprintf(stderr, "%s: no entry could be recovered\n", damaged.c_str());
            return 1;
        }
        if (rename(tempName.c_str(), rebuilt.c_str()) != 0)
            throw std::runtime_error("cannot rename to " + rebuilt);
    } catch (const std::exception& e) {
        if (fd >= 0)
            close(fd);
        unlink(tempName.c_str());
        std::fprintf(stderr, "%s: %s\n", damaged.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "%s: %d entries recovered, %d candidates rejected\n", rebuilt.c_str(), kept,
                 rejected);
    return 0;
}
