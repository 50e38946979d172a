// extract [-o | --overwrite=MODE] [-d DEST] [--password-file FILE] ARCHIVE [SPEC...]: extracts every
// entry (or those named by the entry names and wildcard patterns given) into DEST, the current folder
// by default, keeping the stored folders and creating the destination when it is missing. An existing
// file is kept (MODE never, the default), replaced (all; -o says the same), kept beside the extracted
// one named "name (2).ext" (rename), or asked about on the terminal with both files' sizes and dates
// (ask; without a terminal the file is kept). An encrypted entry takes the password from the file,
// else from the terminal when there is one; without either it is skipped and reported. A RAR archive
// is extracted through the RAR component, which knows the modes all and never (CliRar).
#include "CliLanguage.h"
#include "CliRar.h"
#include "CliZip.h"
#include "Commands.h"
#include "RARArc.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum class OverwriteMode { Never, All, Rename, Ask };

int ExtractUsage() {
    return UsageError("extract [-o | --overwrite=ask|all|never|rename] [-d DEST] [--password-file FILE] "
                      "[--oem-code-page N] ARCHIVE [SPEC...]",
                      "extract [-o | --overwrite=ask|all|never|rename] [-d CEL] [--password-file PLIK] "
                      "[--oem-code-page N] ARCHIWUM [WZORZEC...]");
}

std::optional<OverwriteMode> ParseOverwriteMode(const std::string& option) {
    const std::string prefix = "--overwrite=";
    if (option.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string mode = option.substr(prefix.size());
    if (mode == "never")
        return OverwriteMode::Never;
    if (mode == "all")
        return OverwriteMode::All;
    if (mode == "rename")
        return OverwriteMode::Rename;
    if (mode == "ask")
        return OverwriteMode::Ask;
    return std::nullopt;
}

std::string FormatTime(time_t when) {
    std::tm local{};
    char text[32] = "?";
    if (localtime_r(&when, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// "N bytes, YYYY-MM-DD HH:MM:SS", or "?" when the side is unknown.
std::string Describe(bool known, uint64_t size, time_t when) {
    return known ? std::to_string(size) + Say(" bytes, ", " B, ") + FormatTime(when) : std::string("?");
}

// The existing-file question on the terminal; an answer for all is kept for the rest of the run, and
// cancel stops the run. Without a terminal every existing file is kept.
class TerminalQuestion {
public:
    explicit TerminalQuestion(TkvZipMaster& zip) : zip_(zip) {}

    TOverwriteChoice Ask(const std::string& file, int dirIndex) {
        if (forAll_)
            return *forAll_;
        if (!isatty(STDIN_FILENO))
            return TOverwriteChoice::ocKeep;
        const TOverwriteSides sides = zip_.OverwriteSides(file, dirIndex);
        const std::string existing = Describe(sides.ExistingKnown, sides.ExistingSize, sides.ExistingTime);
        const std::string entry = Describe(sides.EntryKnown, sides.EntrySize, sides.EntryTime);
        PrintError(Say(file + " exists.\n  on disk:    " + existing + "\n  in archive: " + entry,
                       file + " już istnieje.\n  na dysku:   " + existing + "\n  w archiwum: " + entry));
        // The answer keys are the same in both languages, so a habit or a script works in either.
        const std::string question = Say("[r]eplace, replace [a]ll, [s]kip, skip a[l]l, re[n]ame, [c]ancel? ",
                                         "[r] zastąp, [a] zastąp wszystkie, [s] pomiń, [l] pomiń wszystkie, "
                                         "[n] zachowaj oba, [c] anuluj? ");
        for (;;) {
            std::fputs(question.c_str(), stderr);
            std::fflush(stderr);
            std::string line;
            if (!std::getline(std::cin, line))
                return Cancel();
            if (line == "r")
                return TOverwriteChoice::ocReplace;
            if (line == "a")
                return *(forAll_ = TOverwriteChoice::ocReplace);
            if (line == "s")
                return TOverwriteChoice::ocKeep;
            if (line == "l")
                return *(forAll_ = TOverwriteChoice::ocKeep);
            if (line == "n")
                return TOverwriteChoice::ocKeepBoth;
            if (line == "c")
                return Cancel();
        }
    }

private:
    TOverwriteChoice Cancel() {
        zip_.RequestCancel(true);
        return TOverwriteChoice::ocKeep;
    }

    TkvZipMaster& zip_;
    std::optional<TOverwriteChoice> forAll_;
};

} // namespace

int CmdExtract(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    CliPasswordOption passwordOption;
    uint16_t oemCodePage = KVZ_DEFAULT_OEM_CODE_PAGE;
    if (!TakePasswordFileOption(args, passwordOption) || !TakeOemCodePageOption(args, oemCodePage))
        return ExtractUsage();
    OverwriteMode mode = OverwriteMode::Never;
    std::string destination = ".";
    size_t next = 0;
    for (; next < args.size() && !args[next].empty() && args[next][0] == '-'; ++next) {
        if (args[next] == "-o") {
            mode = OverwriteMode::All;
        } else if (const auto parsed = ParseOverwriteMode(args[next])) {
            mode = *parsed;
        } else if (args[next] == "-d" && next + 1 < args.size()) {
            destination = args[++next];
        } else {
            if (args[next] != "-d")
                UnknownOption("extract", args[next]);
            return ExtractUsage();
        }
    }
    if (next >= args.size())
        return ExtractUsage();
    const std::vector<std::string> specs(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
    if (TRAR::IsRarArchive(args[next])) {
        if (mode == OverwriteMode::Ask || mode == OverwriteMode::Rename) {
            PrintError(Say("--overwrite=ask and --overwrite=rename work with ZIP archives only",
                           "--overwrite=ask i --overwrite=rename działają tylko z archiwami ZIP"));
            return 2;
        }
        return RarExtract(args[next], destination, mode == OverwriteMode::All, specs, passwordOption);
    }

    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    zip.SetOemCodePage(oemCodePage);
    if (!cli.UsePassword(passwordOption))
        return 1;
    ExtrOpts options{ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrForceDirs};
    TerminalQuestion question(zip);
    switch (mode) {
    case OverwriteMode::All:
        options.Include(ExtrOptsEnum::ExtrOverWrite);
        break;
    case OverwriteMode::Never:
        zip.OnExtractOverwriteChoice = [](TObject*, const std::string&, bool, int, TOverwriteChoice& choice) {
            choice = TOverwriteChoice::ocKeep;
        };
        break;
    case OverwriteMode::Rename:
        zip.OnExtractOverwriteChoice = [](TObject*, const std::string&, bool, int, TOverwriteChoice& choice) {
            choice = TOverwriteChoice::ocKeepBoth;
        };
        break;
    case OverwriteMode::Ask:
        zip.OnExtractOverwriteChoice = [&question](TObject*, const std::string& file, bool, int dirIndex,
                                                   TOverwriteChoice& choice) {
            choice = question.Ask(file, dirIndex);
        };
        break;
    }
    zip.SetExtrOptions(options);
    zip.SetExtrBaseDir(destination);
    cli.SetZipFileName(args[next]);
    zip.SetFSpecArgs(specs);
    const int result = cli.Extract();
    return cli.ExitCode(result);
}
