// sfx [options] ARCHIVE.zip: makes the self-extracting program ARCHIVE.exe beside the archive, with the
// stub Dremlox.exe from the tool's own folder unless --stub names another.
//   --stub FILE  --caption TEXT  --dir FOLDER  --command LINE  --message TEXT  --autorun
//   --overwrite always|never|ask
// unsfx PROGRAM.exe: gives back the archive PROGRAM.zip and prints the settings found in the program.
#include "CliZip.h"
#include "Commands.h"

#include "ProgramInfo.h"
#include "ZipRecords.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns 2 after printing the synopsis through UsageError. The continuation lines are padded with
// 23 and 24 spaces, the lengths of "usage: tobolar-cli sfx " and "użycie: tobolar-cli sfx ", so
// that in each language the second line of options starts under the first option; changing either
// prefix or the command's name means changing the padding.
int SfxUsage() {
    return UsageError("sfx [--stub FILE] [--caption TEXT] [--dir FOLDER] [--command LINE]\n"
                      "                       [--message TEXT] [--autorun] [--overwrite always|never|ask] "
                      "ARCHIVE.zip",
                      "sfx [--stub PLIK] [--caption TEKST] [--dir FOLDER] [--command POLECENIE]\n"
                      "                        [--message TEKST] [--autorun] [--overwrite always|never|ask] "
                      "ARCHIWUM.zip");
}

// The options followed by a value.
const std::set<std::string> kValueOptions = {"--stub",    "--caption", "--dir",
                                             "--command", "--message", "--overwrite"};

// Maps the words accepted after --overwrite to the engine's modes. CmdSfx looks words up in it to
// parse the option, and OverwriteName searches it the other way to report a program's mode. A word
// missing from it, such as "sometimes", makes the --overwrite branch fail and the run end with a
// usage error.
const std::map<std::string, OvrOpts> kOverwriteModes = {
    {"always", OvrOpts::OvrAlways}, {"never", OvrOpts::OvrNever}, {"ask", OvrOpts::OvrConfirm}};

// Linear scan of the three pairs, comparing values. The returned pointer belongs to a key of the
// static map, so it stays valid for the whole run.
const char* OverwriteName(OvrOpts mode) {
    for (const auto& [name, value] : kOverwriteModes)
        if (value == mode)
            return name.c_str();
    // Any mode that no word maps to is reported as "ask".
    return "ask";
}

} // namespace

// Options and the archive may come in any order. The default stub is set before the loop so that a
// later --stub replaces it.
int CmdSfx(const std::vector<std::string>& args) {
    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    zip.SetSFXPath(platform::ProgramFolder() + "Dremlox.exe");
    std::string archive;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Guards every args[++i] below: a value option given last has no value and falls through
        // to the final branch.
        const bool hasValue = i + 1 < args.size();
        if (a == "--autorun") {
            // Reads the current options and adds AutoRun, so flags already set on the engine are
            // kept; a repeated --autorun changes nothing.
            SFXOpts options = zip.SFXOptions();
            zip.SetSFXOptions(options.Include(SFXOptsEnum::SFXAutoRun));
        } else if (a == "--stub" && hasValue) {
            zip.SetSFXPath(args[++i]);
        } else if (a == "--caption" && hasValue) {
            zip.SetSFXCaption(args[++i]);
        } else if (a == "--dir" && hasValue) {
            zip.SetSFXDefaultDir(args[++i]);
        } else if (a == "--command" && hasValue) {
            zip.SetSFXCommandLine(args[++i]);
        } else if (a == "--message" && hasValue) {
            zip.SetSFXMessage(args[++i]);
        } else if (a == "--overwrite" && hasValue && kOverwriteModes.count(args[i + 1])) {
            zip.SetSFXOverWriteMode(kOverwriteModes.at(args[++i]));
        } else if (archive.empty() && !a.starts_with("--")) {
            archive = a;
        } else {
            // Separates an unknown option from a known one that is misused (its value missing, a
            // bad --overwrite word, a second archive), so "unknown option" is said only for the
            // first case.
            if (a.starts_with("--") && a != "--autorun" && !kValueOptions.count(a))
                UnknownOption("sfx", a);
            return SfxUsage();
        }
    }
    if (archive.empty())
        return SfxUsage();
    cli.SetZipFileName(archive);
    return cli.ExitCode(zip.ConvertToSfx());
}

int CmdUnsfx(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("unsfx PROGRAM.exe", "unsfx PROGRAM.exe");
    }
    CliZip cli;
    TkvZipMaster& zip = cli.Zip();
    cli.SetZipFileName(args[0]);
    // The settings are read back from the engine after the conversion. They are printed only when
    // it returned 0, one "key<TAB>value" line each, with the text passed through PrintableText.
    const int result = zip.ConvertToZip();
    if (result == 0) {
        std::printf("caption\t%s\n", ziplib::PrintableText(zip.SFXCaption()).c_str());
        std::printf("folder\t%s\n", ziplib::PrintableText(zip.SFXDefaultDir()).c_str());
        std::printf("command\t%s\n", ziplib::PrintableText(zip.SFXCommandLine()).c_str());
        std::printf("message\t%s\n", ziplib::PrintableText(zip.SFXMessage()).c_str());
        std::printf("autorun\t%s\n", zip.SFXOptions().Contains(SFXOptsEnum::SFXAutoRun) ? "yes" : "no");
        std::printf("overwrite\t%s\n", OverwriteName(zip.SFXOverWriteMode()));
    }
    return cli.ExitCode(result);
}
