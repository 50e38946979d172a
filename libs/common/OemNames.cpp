#include "OemNames.h"

#include "kvZipLibApi.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace ziplib {
namespace {

constexpr char kReplacement = '_';

// Length of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

std::string OemCodePageName(uint32_t number) {
    return "CP" + std::to_string(number != 0 ? number : KVZ_DEFAULT_OEM_CODE_PAGE);
}

OemEncoder::OemEncoder(uint32_t codePage)
    : converter_(iconv_open(OemCodePageName(codePage).c_str(), "UTF-8")) {}

OemEncoder::~OemEncoder() {
    if (converter_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(converter_));
}

std::string OemEncoder::Encode(std::string_view utf8) {
    if (converter_ == reinterpret_cast<void*>(-1) || IsPlainAscii(utf8))
        return std::string(utf8);
    auto cd = static_cast<iconv_t>(converter_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // One output byte per input character at most: the OEM code pages are single-byte code pages.
    std::string buffer(utf8.size() + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // An unmappable or malformed character: replace it and go on after it.
        size_t skip = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
        out.push_back(kReplacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

bool IsPlainAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace ziplib
