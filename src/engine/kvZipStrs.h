// Engine texts by message id (ids in kvZipMsg.h).
//
// A text is looked up in this order, the first non-empty answer winning:
//   1. the process-wide message hook (the OnZipStr handler of the last engine operation), asked with
//      the id and an empty text;
//   2. the program's own resource texts (Polish);
//   3. for ids of 10000 and above, the built-in English defaults.
// A missing text is never an error: the lookup answers an empty text.
//
// Formatting is printf-like over a list of numbers and texts: %d (also %i and %u), %s, %x, %%, with
// flags, width and precision ("%.1d" is a number of at least one digit). An argument without a
// placeholder is ignored; a placeholder without an argument is left as it stands.
#pragma once

#include "kvZipTypes.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using FmtArg = std::variant<int64_t, std::string>;

// One argument of a formatted message: a number or a text.
inline FmtArg ToFmtArg(const std::string& s) {
    return s;
}
inline FmtArg ToFmtArg(const char* s) {
    return std::string(s ? s : "");
}
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> FmtArg ToFmtArg(T v) {
    return static_cast<int64_t>(v);
}

// Formats `fmt` with `args` as described above.
std::string FormatMsg(const std::string& fmt, const std::vector<FmtArg>& args);

template <typename... Args> std::string FormatMsgArgs(const std::string& fmt, const Args&... args) {
    return FormatMsg(fmt, std::vector<FmtArg>{ToFmtArg(args)...});
}

// The looked-up text of `id`, or an empty text.
std::string GetMsg(int id);
// The looked-up text of `id`, or `def` when there is none.
std::string GetMsgDef(int id, const std::string& def);
// The looked-up text of `id` formatted with `args` (numbers and texts), or an empty text.
template <typename... Args> std::string GetMsgFmt(int id, const Args&... args);

// The two tables on their own, without the hook and the 10000 limit (empty when the id has no text).
std::string ResourceMsg(int id);
std::string BuiltInMsg(int id);

// The process-wide message hook. The engine component sets it from its OnZipStr handler at the start
// of every operation with start and end steps; an empty function means no hook.
void SetZipStrHook(TZipStrEvent hook);
const TZipStrEvent& ZipStrHook();

// ---- implementation of the templates

template <typename... Args> std::string GetMsgFmt(int id, const Args&... args) {
    std::string fmt = GetMsg(id);
    if (fmt.empty())
        return fmt;
    return FormatMsg(fmt, std::vector<FmtArg>{ToFmtArg(args)...});
}
