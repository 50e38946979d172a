// libFuzzer target for the directory reader: each input is written to a file and listed through the
// engine component, as setting ZipFileName does in the program. Any crash, sanitizer report, hang or
// large allocation is a finding; messages about damaged input are the expected outcome.
#include "kvZipMstr.h"
#include "kvZipStructs.h"
#include "kvZipWrkr.h"

#include "CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// One folder per fuzzing process, holding the archive under a fixed name; removed at exit.
std::string gFolder;

void RemoveFolder() {
    ::unlink((gFolder + "/fuzz.zip").c_str());
    ::rmdir(gFolder.c_str());
}

const std::string& ArchivePath() {
    static const std::string path = [] {
        std::string pattern = "/tmp/tobolar-fuzz-dirreader-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        gFolder = pattern;
        std::atexit(RemoveFolder);
        return pattern + "/fuzz.zip";
    }();
    return path;
}

void WriteInput(const uint8_t* data, size_t size) {
    int fd = ::open(ArchivePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput(data, size);
    TkvZipMaster zip;
    zip.SetUnattended(true);
    // Entries are checked as a caller would see them: complete, valid UTF-8 names.
    zip.OnNewName = [](TObject*, int, ZipDirEntry& entry) {
        if (!platform::IsValidUtf8(entry.EntryName) || !platform::IsValidUtf8(entry.EntryComment))
            std::abort();
    };
    zip.SetZipFileName(ArchivePath());
    // Walk the list as the other operations do.
    TkvZipWorker& worker = zip.Worker();
    for (int i = 0; i < worker.DirCount(); ++i)
        if (worker.DirEntry(i).EntryName.size() > 0xFFFF * 3)
            std::abort();
    return 0;
}
