#include "TempName.h"

#include "PathUtils.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The first `count` characters of a UTF-8 text, never cutting a character in two.
std::string FirstCharacters(const std::string& text, int count) {
    std::string::size_type end = 0;
    while (end < text.size() && count > 0) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        --count;
    }
    return text.substr(0, end);
}

// `text` with its separators made harmless, so that it cannot move the name out of the folder.
std::string WithoutSeparators(std::string text) {
    for (char& c : text)
        if (c == kPathSeparator)
            c = '_';
    return text;
}

} // namespace

std::string SystemTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return IncludeTrailingSeparator(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

std::string MakeTempName(const std::string& tempDir, const std::string& prefix,
                         const std::string& extension) {
    std::string stem = WithoutSeparators(FirstCharacters(prefix, 3));
    std::string suffix = WithoutSeparators(extension);
    std::string folder =
        IncludeTrailingSeparator(ExpandFileName(tempDir.empty() ? SystemTempFolder() : tempDir));
    std::string pattern = folder + stem + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return {};
    close(fd);
    return name.data();
}

} // namespace platform
