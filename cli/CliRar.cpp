/*
 * Lists and extracts RAR archives through TRAR, wrapped by CliRar, which connects the component's
 * callbacks to standard error, the password file or terminal, and the run's language. Callers
 * build CliRar, call LoadPasswordFile before touching the archive, set their own OnListFile and
 * then call List or Extract. Failed records any error the component reported along the way.
 */
#include "CliRar.h"

#include "CliLanguage.h"
#include "Commands.h"
#include "RARArc.h"

#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string HeaderName(const RARHeaderData& header) {
    // FileName is a fixed array that may be full with no terminating zero; strnlen keeps the copy
    // inside the array.
    return std::string(header.FileName, strnlen(header.FileName, sizeof header.FileName));
}

// A component set up for the command line: every failure on standard error with the file it concerns,
// a missing volume not waited for, the password from the file or asked once on the terminal.
class CliRar {
public:
    CliRar(const std::string& archive, const CliPasswordOption& passwordOption) {
        SpeakRunLanguage();
        rar_.SetEnglishReasons(RunLanguage() == CliLanguage::English);
        rar_.SetArchiveName(archive);
        rar_.OnError = [this](TObject*, int32_t code) { Report(code); };
        // Remembers the entry being extracted so that Report names it rather than the archive.
        rar_.OnExtracting = [this](TObject*, const RARHeaderData& header) { current_ = HeaderName(header); };
        rar_.OnVolumeChange = [this](TObject*, char* volume, int32_t mode) {
            // For RAR_VOL_ASK the missing volume is named and 0 declines waiting for it; any other
            // mode gets 1.
            if (mode != RAR_VOL_ASK)
                return 1;
            PrintError(Say("missing volume ", "brak części ") + volume);
            return 0;
        };
        rar_.OnComment = [this](TObject*, const TComment& comment) {
            // Length is capped at the buffer's size, so a larger stated length never reads past
            // Buffer.
            comment_.assign(comment.Buffer, std::min<size_t>(comment.Length, TComment::BufferSize));
        };
        passwordFile_ = passwordOption.file;
        rar_.OnReqPassword = [this](TObject*, const RARHeaderData& header, std::string& password) {
            // A password already set is left alone; only an empty one is filled from the file or
            // the terminal.
            if (password.empty())
                password = Password(HeaderName(header));
        };
    }

    TRAR& Rar() { return rar_; }
    bool Usable() const { return passwordUsable_; }
    bool Failed() const { return failed_; }
    const std::string& Comment() const { return comment_; }

    // Reads the password file now, so that a missing file is reported before anything is done.
    bool LoadPasswordFile() {
        if (!passwordFile_)
            return true;
        filePassword_ = ReadPasswordFile(*passwordFile_);
        passwordUsable_ = filePassword_.has_value();
        return passwordUsable_;
    }

private:
    std::string Password(const std::string& name) {
        // The file's password comes first; the terminal is asked at most once per run, and its
        // answer (empty without a terminal) is reused for every later entry.
        if (filePassword_)
            return *filePassword_;
        if (!asked_) {
            asked_ = true;
            typed_ = AskPasswordFor(name).value_or(std::string());
        }
        return typed_;
    }

    void Report(int32_t code) {
        failed_ = true;
        // Names the entry last seen by OnExtracting, or the archive when there is none yet, then
        // the error text and the component's reason if it gives one.
        std::string text = current_.empty() ? rar_.ArchiveName() : current_;
        text += ": " + TRAR::GetErrorText(code);
        if (!rar_.ErrorReason().empty())
            text += " (" + rar_.ErrorReason() + ")";
        PrintError(text);
    }

    TRAR rar_;
    std::optional<std::string> passwordFile_;
    std::optional<std::string> filePassword_;
    bool passwordUsable_ = true;
    bool asked_ = false;
    std::string typed_;
    std::string current_;
    std::string comment_;
    bool failed_ = false;
};

struct ListedEntry {
    std::string name;
    bool directory = false;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool Matches(const std::vector<std::string>& specs, const std::string& name) {
    // No specs selects every entry; otherwise fnmatch runs without flags, so "*" also matches
    // across '/' in a stored path.
    return specs.empty() || std::any_of(specs.begin(), specs.end(), [&](const std::string& spec) {
               return fnmatch(spec.c_str(), name.c_str(), 0) == 0;
           });
}

} // namespace

int RarList(const std::string& archive, const CliPasswordOption& password) {
    CliRar cli(archive, password);
    if (!cli.LoadPasswordFile())
        return 1;
    std::string lines;
    // Lines are buffered so that the comment, known once List has run, can be printed before them.
    cli.Rar().OnListFile = [&lines](TObject*, const RARHeaderData& header) {
        lines += TerminalText(HeaderName(header)) + '\t' + std::to_string(header.PackSize) + '\t' +
                 std::to_string(header.UnpSize) + '\t' + FormatDosDateTime(header.FileTime) + '\n';
    };
    const bool listed = cli.Rar().List();
    if (!cli.Comment().empty())
        std::printf("%s\n\n", TerminalText(cli.Comment()).c_str());
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return listed && !cli.Failed() ? 0 : 1;
}

int RarExtract(const std::string& archive, const std::string& destination, bool overwrite,
               const std::vector<std::string>& specs, const CliPasswordOption& password) {
    CliRar cli(archive, password);
    if (!cli.LoadPasswordFile())
        return 1;
    TRAR& rar = cli.Rar();
    // Choosing entries (by name or by an existing file) needs the list first.
    if (!overwrite || !specs.empty()) {
        std::vector<ListedEntry> entries;
        rar.OnListFile = [&entries](TObject*, const RARHeaderData& header) {
            entries.push_back({HeaderName(header), (header.Flags & RAR_HF_DIRECTORY) != 0});
        };
        if (!rar.List())
            return 1;
        // Cleared because the handler refers to entries, which ends with this block before Extract
        // runs.
        rar.OnListFile = nullptr;
        std::vector<std::string> chosen;
        for (const ListedEntry& entry : entries) {
            if (!Matches(specs, entry.name))
                continue;
            // A directory is not skipped as existing, so an existing folder is still passed on to
            // the component.
            if (!overwrite && !entry.directory && Exists(destination + '/' + entry.name)) {
                PrintError(GetMsgFmt(GE_Skipped, entry.name, GetMsg(SK_Exists)));
                continue;
            }
            chosen.push_back(entry.name);
        }
        if (chosen.empty()) {
            PrintError(Say("nothing to extract", "nic do rozpakowania"));
            // Nothing chosen without specs means every file exists already, which is not a
            // failure; with specs it means nothing matched or every match exists, giving 1.
            return specs.empty() ? 0 : 1;
        }
        rar.SetFilesToExtract(chosen);
    }
    rar.SetTargetDir(destination);
    const bool extracted = rar.Extract();
    return extracted && !cli.Failed() ? 0 : 1;
}
