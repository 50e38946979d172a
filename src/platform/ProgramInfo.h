// Facts about the running process that the engine needs: where the program lives and a millisecond
// tick count.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Folder of the running program (from /proc/self/exe) with a trailing separator.
std::string ProgramFolder();

// Milliseconds of a monotonic clock as a wrapping 32-bit count.
uint32_t GetTickCount();

} // namespace platform
