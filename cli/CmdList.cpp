// list [--password-file FILE] ARCHIVE: a RAR archive is listed through the RAR component (CliRar).
// A ZIP archive: reads the archive's directory through the engine component (setting ZipFileName lists
// it) and prints every kept entry as it arrives through OnNewName. The engine's messages go to standard
// error; warnings about the archive's structure still give exit code 0 when the directory was read.
#include "CliRar.h"
#include "Commands.h"
#include "RARArc.h"

#include "kvZipMsg.h"
#include "kvZipMstr.h"
#include "kvZipStrs.h"
#include "kvZipWrkr.h"

#include "PathUtils.h"
#include "ZipRecords.h"

#include <cstdio>
#include <string>

std::string FormatDosDateTime(uint32_t dosDateTime) {
    const unsigned date = dosDateTime >> 16;
    const unsigned time = dosDateTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980, (date >> 5) & 15,
                  date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

namespace {

// Collects output and writes it in large pieces: a directory of many thousand entries is printed
// with few system calls.
class OutputBuffer {
public:
    ~OutputBuffer() { Flush(); }
    void Append(const std::string& text) {
        buffer_ += text;
        if (buffer_.size() >= kFlushSize)
            Flush();
    }
    void Flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        std::fflush(stdout);
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushSize = 64 * 1024;
    std::string buffer_;
};

} // namespace

int CmdList(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    uint16_t oemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    if (!TakePasswordFileOption(args, passwordOption) || !TakeOemCodePageOption(args, oemCodePage) ||
        args.size() != 1) {
        std::fputs("usage: tobolar-cli list [--password-file FILE] [--oem-code-page N] ARCHIVE\n", stderr);
        return 2;
    }
    const std::string& archive = args[0];
    if (TRAR::IsRarArchive(archive))
        return RarList(archive, passwordOption);
    OutputBuffer out;
    bool reported = false;

    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetOemCodePage(oemCodePage);
    zip.OnMessage = [&](TObject*, int, const std::string& message) {
        out.Flush();
        PrintError(message);
        reported = true;
    };
    zip.OnNewName = [&](TObject*, int, ZipDirEntry& entry) {
        out.Append(ziplib::PrintableText(entry.EntryName) + '\t' + std::to_string(entry.PackedSize) + '\t' +
                   std::to_string(entry.UnpackedSize) + '\t' + FormatDosDateTime(entry.DosDateTime) + '\n');
    };
    zip.SetZipFileName(archive);
    out.Flush();

    // A failed listing empties ZipFileName; a missing archive is no error to the engine (an add would
    // create it) but is one here.
    const TkvZipWorker& worker = zip.Worker();
    const bool listed = !zip.ZipFileName().empty() && platform::FileExists(worker.ArchiveName());
    if (listed)
        return 0;
    if (!reported)
        std::fprintf(stderr, "%s: %s\n", GetMsg(DS_FileOpen).c_str(), archive.c_str());
    return 1;
}
