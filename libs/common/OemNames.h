// Writing names and comments in the OEM code page of a Polish system (IBM852) for archives that must
// be read by old MS-DOS and Windows tools. Texts inside the libraries are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ziplib {

// Converts UTF-8 to IBM852; a character that the code page lacks, or a byte that is not valid UTF-8,
// becomes "_". Keeps its converter open; used by one thread at a time.
class OemEncoder {
public:
    OemEncoder();
    ~OemEncoder();
    OemEncoder(const OemEncoder&) = delete;
    OemEncoder& operator=(const OemEncoder&) = delete;

    std::string Encode(std::string_view utf8);

private:
    void* converter_;
};

bool IsPlainAscii(std::string_view text);

} // namespace ziplib
