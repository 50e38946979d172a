#include "Commands.h"

#include "ZipRecords.h"

#include <cstdio>

std::string TerminalText(const std::string& text) {
    std::string shown;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        shown += ziplib::PrintableText(std::string_view(text).substr(start, end - start)) + '\n';
    return shown + ziplib::PrintableText(std::string_view(text).substr(start));
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", TerminalText(text).c_str());
}
