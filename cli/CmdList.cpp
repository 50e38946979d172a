// list [-v] [--password-file FILE] [--oem-code-page N] ARCHIVE: a RAR archive is listed through the RAR
// component (CliRar). A ZIP archive: reads the archive's directory through the engine component (setting
// ZipFileName lists it) and prints every kept entry as it arrives through OnNewName. The engine's messages go
// to standard error after the archive's name; warnings about the archive's structure still give exit code 0
// when the directory was read. With -v the entries, folders included, come in a table with a header and a
// total, in the manner of unzip -l.
#include "CliLanguage.h"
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

// "YYYY-MM-DD HH:MM" of an MS-DOS date and time.
std::string DateAndMinute(uint32_t dosDateTime) {
    return FormatDosDateTime(dosDateTime).substr(0, 16);
}

// The table of -v, in the manner of unzip -l: a header, one line per entry (folders too) with its size,
// date, time and name, and a footer with the total size and the number of entries.
class VerboseTable {
public:
    explicit VerboseTable(OutputBuffer& out) : out_(out) {}

    void Header() {
        out_.Append(Say("  Length      Date    Time    Name\n", "  Rozmiar     Data    Godz.   Nazwa\n"));
        out_.Append(kRule);
    }
    void Row(const ZipDirEntry& entry) {
        char size[32];
        std::snprintf(size, sizeof size, "%9llu", static_cast<unsigned long long>(entry.UnpackedSize));
        out_.Append(std::string(size) + "  " + DateAndMinute(entry.DosDateTime) + "   " +
                    ziplib::PrintableText(entry.EntryName) + '\n');
        total_ += entry.UnpackedSize;
        ++count_;
    }
    void Footer() {
        char size[32];
        std::snprintf(size, sizeof size, "%9llu", static_cast<unsigned long long>(total_));
        out_.Append("---------                     -------\n");
        out_.Append(std::string(size) + "                     " +
                    Say(std::to_string(count_) + (count_ == 1 ? " entry" : " entries"),
                        std::to_string(count_) + " plik(i, ów)") +
                    '\n');
    }

private:
    static constexpr const char* kRule = "---------  ---------- -----   ----\n";
    OutputBuffer& out_;
    uint64_t total_ = 0;
    long count_ = 0;
};

int ListUsage() {
    return UsageError("list [-v] [--password-file FILE] [--oem-code-page N] ARCHIVE",
                      "list [-v] [--password-file PLIK] [--oem-code-page N] ARCHIWUM");
}

} // namespace

int CmdList(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    uint16_t oemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    if (!TakePasswordFileOption(args, passwordOption) || !TakeOemCodePageOption(args, oemCodePage))
        return ListUsage();
    const bool verbose = !args.empty() && args.front() == "-v";
    if (verbose)
        args.erase(args.begin());
    if (args.size() != 1)
        return ListUsage();
    const std::string& archive = args[0];
    if (TRAR::IsRarArchive(archive))
        return RarList(archive, passwordOption);
    OutputBuffer out;
    VerboseTable table(out);
    bool reported = false;

    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetOemCodePage(oemCodePage);
    SpeakRunLanguage(zip);
    zip.SetUseDirOnlyEntries(verbose);
    zip.OnMessage = [&](TObject*, int, const std::string& message) {
        out.Flush();
        PrintError(archive + ": " + message);
        reported = true;
    };
    zip.OnNewName = [&](TObject*, int, ZipDirEntry& entry) {
        if (verbose)
            table.Row(entry);
        else
            out.Append(ziplib::PrintableText(entry.EntryName) + '\t' + std::to_string(entry.PackedSize) +
                       '\t' + std::to_string(entry.UnpackedSize) + '\t' +
                       FormatDosDateTime(entry.DosDateTime) + '\n');
    };
    if (verbose)
        table.Header();
    zip.SetZipFileName(archive);

    // A failed listing empties ZipFileName; a missing archive is no error to the engine (an add would
    // create it) but is one here.
    const TkvZipWorker& worker = zip.Worker();
    const bool listed = !zip.ZipFileName().empty() && platform::FileExists(worker.ArchiveName());
    if (listed) {
        if (verbose)
            table.Footer();
        return 0;
    }
    out.Flush();
    if (!reported)
        PrintError(archive + ": " + GetMsg(DS_FileOpen));
    return 1;
}
