// Writing names and comments in an OEM code page (IBM852 on a Polish system, a setting) for archives
// that must be read by old MS-DOS and Windows tools. Texts inside the libraries are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ziplib {

// The iconv name of the OEM code page numbered `number` ("CP437" for 437); 0 stands for the default,
// KVZ_DEFAULT_OEM_CODE_PAGE.
std::string OemCodePageName(uint32_t number);

// Converts UTF-8 to the OEM code page numbered `codePage` (as OemCodePageName); a character that the
// code page lacks, or a byte that is not valid UTF-8, becomes "_". Keeps its converter open; used by
// one thread at a time.
class OemEncoder {
public:
    explicit OemEncoder(uint32_t codePage);
    ~OemEncoder();
    OemEncoder(const OemEncoder&) = delete;
    OemEncoder& operator=(const OemEncoder&) = delete;

    std::string Encode(std::string_view utf8);

private:
    void* converter_;
};

bool IsPlainAscii(std::string_view text);

} // namespace ziplib
