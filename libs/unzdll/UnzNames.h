// Entry names as the decompressor sees them: decoding the stored bytes to UTF-8, turning a name into a
// safe relative path below the destination, and matching names against the caller's patterns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unz {

// Decodes stored names and comments to UTF-8 with an OEM code page (by number, as
// ziplib::OemCodePageName) and Windows-1250. One decoder keeps its converters open; it is used by one
// thread at a time.
class NameDecoder {
public:
    explicit NameDecoder(uint32_t oemCodePage);
    ~NameDecoder();
    NameDecoder(const NameDecoder&) = delete;
    NameDecoder& operator=(const NameDecoder&) = delete;

    // The name of a central directory entry: the Info-ZIP Unicode Path extra field (0x7075) when its CRC
    // matches the stored bytes, the bytes themselves when flag bit 11 marks them as UTF-8, the OEM code
    // page for hosts whose names are OEM, else the bytes when they are valid UTF-8, else Windows-1250.
    // Empty optional when the result is not usable (invalid UTF-8 under bit 11).
    std::optional<std::string> DecodeName(std::string_view stored, std::string_view centralExtra,
                                          uint16_t flags, uint8_t versionMadeBy, uint8_t hostSystem);

private:
    std::string Convert(void* converter, std::string_view bytes);
    void* fromOem_;
    void* fromAnsi_;
};

bool IsValidUtf8(std::string_view text);

// Whether names of this host are written in the OEM code page: MS-DOS/FAT, OS/2 HPFS, and NTFS hosts
// of version 5.0.
bool HostUsesOemNames(uint8_t versionMadeBy, uint8_t hostSystem);

// A name split into the components of a path below the destination. Both separators count; leading
// separators, a drive prefix, empty and "." components are dropped. Empty optional when the name must
// be refused: a ".." component, a NUL byte, or a name or component too long to be a real path; then
// `refusal`, when given, tells which.
struct SafePath {
    std::vector<std::string> folders; // components leading to the item
    std::string leaf;                 // last component; empty for a folder entry
};
std::optional<SafePath> MakeSafePath(std::string_view name, std::string* refusal = nullptr);

// Whether the name (stored form, either separator) ends with a folder separator.
bool EndsWithSeparator(std::string_view name);

// Caller patterns: "*" and "?" wildcards that also match separators, "/" and "\" equal, ASCII letters
// compared without case. A pattern ending in a separator selects everything below that folder.
bool MatchesPattern(std::string_view pattern, std::string_view name);
bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view name);

} // namespace unz
