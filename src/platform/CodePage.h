// Conversion between UTF-8 and the legacy code pages found in ZIP archives (IBM852 and IBM437 for
// names written by DOS tools, Windows-1250 for names written by Polish Windows tools), through glibc
// iconv. Bad input never throws and never stops a conversion: what cannot be converted is replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The ANSI code page of a Polish system: the fallback for names that are not valid UTF-8.
inline constexpr const char* kAnsiCodePage = "WINDOWS-1250";

// Converts `text` from code page `from` to code page `to` (iconv names such as "UTF-8", "CP852",
// "IBM852", "CP437", "WINDOWS-1250"; case does not matter). A byte sequence that is invalid in `from`,
// or a character that `to` lacks, becomes U+FFFD when `to` is UTF-8 and "?" otherwise, and the
// conversion goes on after it. Returns nullopt only when iconv knows one of the code pages not.
std::optional<std::string> ConvertCodePage(std::string_view text, std::string_view from, std::string_view to);

// `text` in `codePage` as UTF-8; unchanged when the code page is unknown.
std::string ToUtf8(std::string_view text, std::string_view codePage);

// UTF-8 `text` in `codePage`; unchanged when the code page is unknown.
std::string FromUtf8(std::string_view text, std::string_view codePage);

// A text for a record that stores one byte per character where it can: Windows-1250 when every
// character of UTF-8 `text` has a form there and that form cannot be mistaken for UTF-8 when read
// back (a Polish text always qualifies unless it is plain ASCII, which is the same in both), else
// `text` itself. FromAnsiOrUtf8 gives `text` back exactly.
std::string ToAnsiOrUtf8(std::string_view text);

// A text read from a record that holds UTF-8 or Windows-1250: valid UTF-8 stays, any other text is
// decoded from Windows-1250.
std::string FromAnsiOrUtf8(std::string_view stored);

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF. An empty text and plain ASCII are valid.
bool IsValidUtf8(std::string_view text);

// The characters of UTF-8 `text`: every byte that does not continue a sequence counts once.
std::size_t Utf8Length(std::string_view text);

} // namespace platform
