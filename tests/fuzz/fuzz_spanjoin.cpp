// libFuzzer target for the span joiner: the first bytes of each input choose how the rest is cut into
// up to four volumes and whether they carry numbered (arch001.zip ...) or Info-ZIP names (arch.z01 ...
// arch.zip); the set is then joined as the extract does it. Any crash, sanitizer report, hang or large
// allocation is a finding; messages about damaged sets are the expected outcome, and a failed join
// must leave no joined file behind.
#include "kvZipMstr.h"
#include "kvZipWrkr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxVolumes = 4;

// One folder per fuzzing process.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/tobolar-fuzz-spanjoin-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

void WriteBytes(const std::string& name, const uint8_t* data, size_t size) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0)
            std::abort();
        done += static_cast<size_t>(put);
    }
    ::close(fd);
}

std::string VolumeName(size_t index, size_t count, bool compatible) {
    char name[32];
    if (compatible && index + 1 == count)
        std::snprintf(name, sizeof name, "/arch.zip");
    else if (compatible)
        std::snprintf(name, sizeof name, "/arch.z%02zu", index + 1);
    else
        std::snprintf(name, sizeof name, "/arch%03zu.zip", index + 1);
    return Folder() + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + 2 * (kMaxVolumes - 1))
        return 0;
    const bool compatible = data[0] & 0x80;
    const size_t count = 1 + (data[0] & 0x03);
    // Cut points: 16-bit fractions of the rest, in ascending order.
    const uint8_t* body = data + 1 + 2 * (kMaxVolumes - 1);
    const size_t bodySize = size - 1 - 2 * (kMaxVolumes - 1);
    std::vector<size_t> cuts{0};
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t fraction = data[1 + 2 * i] | (data[2 + 2 * i] << 8);
        cuts.push_back(std::max(cuts.back(), bodySize * fraction / 65536));
    }
    cuts.push_back(bodySize);

    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        names.push_back(VolumeName(i, count, compatible));
        WriteBytes(names.back(), body + cuts[i], cuts[i + 1] - cuts[i]);
    }

    TkvZipMaster zip;
    TkvZipWorker& worker = zip.Worker();
    worker.SetSender(&zip);
    worker.SetUnattended(true);
    worker.SetHowToDelete(DeleteOpts::htdFinal);
    std::string joined = Folder() + "/joined.zip";
    const int result = worker.ReadSpan(Folder() + "/arch.zip", joined, false);
    if (result != 0 && (!joined.empty() || ::access((Folder() + "/joined.zip").c_str(), F_OK) == 0))
        std::abort();
    for (const std::string& name : names)
        ::unlink(name.c_str());
    ::unlink((Folder() + "/joined.zip").c_str());
    return 0;
}
