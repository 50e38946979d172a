// Name decoding, path safety and pattern matching of the decompressor.
#include "UnzNames.h"

#include "ZipRecords.h"

#include <cstring>
#include <iconv.h>

#include "OemNames.h"
#include "ZipCrc.h"

namespace unz {
namespace {

// Header ID of the extra field read by UnicodePathName: its data is a version byte (only 1 is
// used), a little-endian CRC-32 of the stored name, then the UTF-8 name itself.
constexpr uint16_t kUnicodePathTag = 0x7075;
// Linux refuses longer paths and components anyway; refusing them here keeps the checks simple.
constexpr size_t kMaxPathBytes = 4096;
constexpr size_t kMaxComponentBytes = 255;

// Little-endian read: bytes 0x34 0x12 give 0x1234. Each byte is cast to uint8_t first so that a
// negative char does not spread its sign into the high bits.
uint16_t Le16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

uint32_t Le32(const char* p) {
    return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}

// The UTF-8 name of an Info-ZIP Unicode Path field whose CRC matches the stored name.
std::optional<std::string> UnicodePathName(std::string_view stored, std::string_view extra) {
    size_t pos = 0;
    // The extra field is a chain of records, each a 4-byte tag and size followed by that many
    // bytes. A record whose size runs past the end stops the walk instead of reading beyond it.
    while (pos + 4 <= extra.size()) {
        const uint16_t tag = Le16(extra.data() + pos);
        const uint16_t size = Le16(extra.data() + pos + 2);
        if (pos + 4 + size > extra.size())
            break;
        // A size of at least 5 puts the version byte and the CRC inside the record. A record with
        // another version or a CRC that does not match is passed over, and a later record may
        // still match.
        if (tag == kUnicodePathTag && size >= 5 && extra[pos + 4] == 1) {
            const uint32_t crc = Le32(extra.data() + pos + 5);
            const uint32_t actual = ziplib::Crc32(0, stored.data(), stored.size());
            std::string_view name = extra.substr(pos + 9, size - 5);
            if (crc == actual && IsValidUtf8(name))
                return std::string(name);
        }
        pos += 4 + size;
    }
    return std::nullopt;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameChar(char pattern, char name) {
    if (IsSeparator(pattern))
        return IsSeparator(name);
    return FoldCase(pattern) == FoldCase(name);
}

} // namespace

// When iconv_open fails, the (iconv_t)-1 it returns is kept. Convert then falls back to ASCII with
// replacement marks, and the destructor skips closing that converter.
NameDecoder::NameDecoder(uint32_t oemCodePage)
    : fromOem_(iconv_open("UTF-8", ziplib::OemCodePageName(oemCodePage).c_str())),
      fromAnsi_(iconv_open("UTF-8", "WINDOWS-1250")) {}

NameDecoder::~NameDecoder() {
    for (void* converter : {fromOem_, fromAnsi_})
        if (converter != reinterpret_cast<void*>(-1))
            iconv_close(static_cast<iconv_t>(converter));
}

std::string NameDecoder::Convert(void* converter, std::string_view bytes) {
    auto cd = static_cast<iconv_t>(converter);
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter, keep ASCII and mark the rest so the name stays valid UTF-8.
        for (char c : bytes)
            out += (static_cast<uint8_t>(c) < 0x80) ? std::string(1, c) : std::string("\xEF\xBF\xBD");
        return out;
    }
    // Resets the shift state left by the previous name, since the converter stays open across
    // calls.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The output is sized once and never grown. Each replacement below takes three bytes, and the
    // loop stops when fewer than that remain.
    out.resize(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // A successful call converts all remaining input. On failure, `in` points at the byte that
        // could not be converted, which is replaced with U+FFFD and skipped before trying again.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        // A byte the code page does not define: replace it and go on.
        if (outLeft < 3)
            break;
        std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
        outPtr += 3;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    // outLeft is the unwritten tail; cutting it leaves only the converted bytes.
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::string> NameDecoder::DecodeName(std::string_view stored, std::string_view centralExtra,
                                                   uint16_t flags, uint8_t versionMadeBy,
                                                   uint8_t hostSystem) {
    if (auto unicode = UnicodePathName(stored, centralExtra))
        return unicode;
    if (flags & ziplib::kFlagUtf8) {
        if (!IsValidUtf8(stored))
            return std::nullopt;
        return std::string(stored);
    }
    if (HostUsesOemNames(versionMadeBy, hostSystem))
        return Convert(fromOem_, stored);
    // Without flag bit 11, bytes that form valid UTF-8 are still taken as UTF-8. Plain ASCII names
    // always end here.
    if (IsValidUtf8(stored))
        return std::string(stored);
    return Convert(fromAnsi_, stored);
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text. A lead byte needing three more
        // bytes that sits two bytes before the end is truncated and refused.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        // Refuses overlong forms, values past U+10FFFF and UTF-16 surrogates. For example, C0 80
        // decodes to 0, which is below the two-byte minimum of 0x80.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool HostUsesOemNames(uint8_t versionMadeBy, uint8_t hostSystem) {
    return hostSystem == 0 || hostSystem == 6 || (hostSystem == 11 && versionMadeBy == 50);
}

std::optional<SafePath> MakeSafePath(std::string_view name, std::string* refusal) {
    const auto refuse = [refusal](const char* cause) -> std::optional<SafePath> {
        if (refusal)
            *refusal = cause;
        return std::nullopt;
    };
    // A NUL would end the name early once it is handed to the system, so the whole name is
    // refused.
    if (name.find('\0') != std::string_view::npos)
        return refuse("the name holds a NUL byte");
    if (name.size() > kMaxPathBytes)
        return refuse("the name is too long for a path");
    // A drive prefix such as "C:" names another volume's root; keep only what follows it.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    std::vector<std::string> parts;
    size_t start = 0;
    // Running while start equals the size gives one last pass after a trailing separator. For
    // "a/b/" the parts seen are "a", "b" and a final empty one.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::string_view part = name.substr(start, end - start);
        // ".." is refused wherever it stands, even in "a/../b", which would stay inside. Empty and
        // "." parts are only dropped.
        if (part == "..")
            return refuse("the name leads outside the destination");
        if (part.size() > kMaxComponentBytes)
            return refuse("a part of the name is too long for a file name");
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    SafePath path;
    // A name ending in a separator is a folder entry: every part stays a folder and the leaf stays
    // empty. For example, "a\b\" gives folders {a, b} and leaf "".
    if (!EndsWithSeparator(name) && !parts.empty()) {
        path.leaf = std::move(parts.back());
        parts.pop_back();
    }
    path.folders = std::move(parts);
    return path;
}

bool EndsWithSeparator(std::string_view name) {
    return !name.empty() && IsSeparator(name.back());
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    // "*.*" means every name, with or without an extension, as on the system the patterns come from.
    if (pattern == "*.*")
        return true;
    // A folder pattern matches its folder part under the same rules against the same number of
    // name characters. The name must then have a separator right after that part.
    if (EndsWithSeparator(pattern)) {
        // A folder: the folder entry itself and everything below it.
        return name.size() >= pattern.size() &&
               MatchesPattern(pattern.substr(0, pattern.size() - 1), name.substr(0, pattern.size() - 1)) &&
               IsSeparator(name[pattern.size() - 1]);
    }
    // Greedy matching with one remembered star: linear in practice, never exponential.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    // When a match fails, the last star takes one more name character and matching resumes after
    // it. For "*.txt" against "a.b.txt", the star grows until ".txt" lines up at index 3.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameChar(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match an empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view name) {
    // An empty list, or a first pattern of "*.*", selects every name without matching each
    // pattern.
    if (patterns.empty() || patterns.front() == "*.*")
        return true;
    for (const std::string& pattern : patterns)
        if (MatchesPattern(pattern, name))
            return true;
    return false;
}

} // namespace unz
