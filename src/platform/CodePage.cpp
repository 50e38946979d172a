/*
 * Converts text between code pages through iconv and checks UTF-8 well-formedness. ConvertCodePage
 * does the real work, and the other converters build on it: ToUtf8 and FromUtf8 give the input
 * back unchanged when a code page is unknown. ToAnsiOrUtf8 and FromAnsiOrUtf8 pick Windows-1250 or
 * UTF-8 for a stored text, using IsValidUtf8 to tell the two apart on reading. There is no shared
 * state: each conversion opens and closes its own iconv descriptor.
 */
#include "CodePage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// Dashes and underscores are dropped and letters upper-cased before comparing, so "utf-8", "UTF_8"
// and "Utf8" all match; any other alias iconv may accept does not.
bool IsUtf8Name(std::string_view codePage) {
    std::string name;
    for (char c : codePage)
        if (c != '-' && c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "UTF8";
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty())
        return 0;
    unsigned char lead = byte(0);
    std::size_t length;
    // Only the second byte has a narrower range; later continuation bytes are checked just for the
    // 10xxxxxx pattern.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 fall to the final branch because they could only begin overlong two-byte
    // forms. Leads from 0xF5 up fall there too, because they would encode code points above
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // For example, "\xE0\x80\x80" gives 0 because its second byte 0x80 is below the 0xA0 allowed
    // after 0xE0. A three-byte lead with only two bytes left also gives 0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Owns one iconv descriptor; copying is deleted so that iconv_close runs exactly once. iconv_open
// reports failure as (iconv_t)-1, which is what Valid tests for.
class IconvHandle {
public:
    IconvHandle(std::string_view from, std::string_view to)
        : handle_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
    ~IconvHandle() {
        if (Valid())
            iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::optional<std::string> ConvertCodePage(std::string_view text, std::string_view from,
                                           std::string_view to) {
    IconvHandle converter(from, to);
    if (!converter.Valid())
        return std::nullopt;
    const bool fromUtf8 = IsUtf8Name(from);
    // The three bytes are U+FFFD in UTF-8; any other target gets the ASCII "?".
    const std::string replacement = IsUtf8Name(to) ? "\xEF\xBF\xBD" : "?";

    std::string result;
    char buffer[1024];
    char* in = const_cast<char*>(text.data()); // iconv's interface is not const-correct; it never writes
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        // iconv advances in, inLeft, out and outLeft even when it fails, so the bytes written
        // before a failure are appended on the next line before the error is handled.
        std::size_t done = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only means the 1024-byte buffer filled up; the loop runs again with an empty
        // buffer and converts the rest.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ: an invalid sequence, or a character the target lacks; it is replaced and the rest is
        // converted. EINVAL: the text ends inside a sequence; that rest is replaced once.
        std::size_t skip = 1;
        // When the input is UTF-8, a well-formed character that the target lacks is skipped whole
        // and gives one replacement. A byte that begins no valid sequence has length 0, is clamped
        // to 1 and skipped alone.
        if (errno == EINVAL)
            skip = inLeft;
        else if (fromUtf8)
            skip = std::clamp<std::size_t>(Utf8SequenceLength(std::string_view(in, inLeft)), 1, inLeft);
        in += skip;
        inLeft -= skip;
        result += replacement;
    }
    // Ends a stateful target's shift sequence; nothing for the single-byte code pages.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // A null input asks iconv for the closing shift sequence; if that fails, the text converted so
    // far is still returned.
    if (iconv(converter.Get(), nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1))
        result.append(buffer, static_cast<std::size_t>(out - buffer));
    return result;
}

std::string ToUtf8(std::string_view text, std::string_view codePage) {
    return ConvertCodePage(text, codePage, "UTF-8").value_or(std::string(text));
}

std::string FromUtf8(std::string_view text, std::string_view codePage) {
    return ConvertCodePage(text, "UTF-8", codePage).value_or(std::string(text));
}

std::string ToAnsiOrUtf8(std::string_view text) {
    const std::optional<std::string> ansi = ConvertCodePage(text, "UTF-8", kAnsiCodePage);
    // The text is kept as UTF-8 in three cases: the conversion failed, the Windows-1250 bytes
    // would read back as valid UTF-8, or decoding them does not give the text again. The last case
    // catches characters replaced by "?". For pure ASCII the first test already returns the same
    // bytes.
    if (!ansi || IsValidUtf8(*ansi) || ToUtf8(*ansi, kAnsiCodePage) != text)
        return std::string(text);
    return *ansi;
}

std::string FromAnsiOrUtf8(std::string_view stored) {
    // Windows-1250 text with high bytes rarely forms valid UTF-8, so being well-formed is taken as
    // the sign that a text was stored as UTF-8.
    if (IsValidUtf8(stored))
        return std::string(stored);
    return ToUtf8(stored, kAnsiCodePage);
}

std::size_t Utf8Length(std::string_view text) {
    // For example, "zółw" is six bytes, with ó and ł taking two each, and counts as 4. On invalid
    // input every stray lead byte counts as one character.
    std::size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        // The text is walked one sequence at a time; the first byte that starts no valid sequence
        // makes the whole text invalid.
        std::size_t length = Utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

} // namespace platform
