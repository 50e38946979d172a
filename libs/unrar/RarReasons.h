// The language of the library's reasons (RARGetReason): Polish, the program's, unless the caller asked
// for English (RARSetEnglishReasons), as tobolar-cli does in an English run.
#pragma once

#include <string>

namespace rar {

void SetEnglishReasons(bool english);
// `polish`, or `english` once English reasons were asked for.
std::string Said(const char* polish, const char* english);

} // namespace rar
