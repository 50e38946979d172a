/*
 * Shapes text for the terminal and prints errors and usage messages on standard error in the run's
 * language.
 */
#include "Commands.h"

#include "CliLanguage.h"

#include "ZipRecords.h"

#include <cstdio>

std::string TerminalText(const std::string& text) {
    std::string shown;
    size_t start = 0;
    // Each line goes through PrintableText on its own and its '\n' is put back after it, so line
    // breaks survive: "a\nb" becomes PrintableText("a") + '\n' + PrintableText("b").
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        shown += ziplib::PrintableText(std::string_view(text).substr(start, end - start)) + '\n';
    return shown + ziplib::PrintableText(std::string_view(text).substr(start));
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", TerminalText(text).c_str());
}

int UsageError(const std::string& englishSynopsis, const std::string& polishSynopsis) {
    PrintError(Say("usage: tobolar-cli " + englishSynopsis, "użycie: tobolar-cli " + polishSynopsis));
    return 2;
}

void UnknownOption(const std::string& command, const std::string& option) {
    PrintError(Say("tobolar-cli " + command + ": unknown option " + option,
                   "tobolar-cli " + command + ": nieznana opcja " + option));
}
