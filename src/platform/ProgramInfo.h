// Facts about the running program and its machine: where the program lives, a millisecond tick count
// and the memory status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Folder of the running program (from /proc/self/exe) with a trailing separator.
std::string ProgramFolder();

// Milliseconds of a monotonic clock as a wrapping 32-bit count.
uint32_t GetTickCount();

// The machine's physical memory, from /proc/meminfo.
struct MemoryStatus {
    uint64_t TotalPhysical = 0;     // bytes
    uint64_t AvailablePhysical = 0; // bytes that can be had without swapping (MemAvailable)
    int MemoryLoad = 0;             // percent of physical memory in use, 0 to 100
};

// The memory status, or nullopt when /proc/meminfo cannot be read or lacks the total.
std::optional<MemoryStatus> ReadMemoryStatus();

// The memory status described by the text of a /proc/meminfo file ("MemTotal:  16318412 kB" lines);
// MemFree stands in when a kernel older than 3.14 gives no MemAvailable.
std::optional<MemoryStatus> ParseMemoryStatus(const std::string& meminfo);

} // namespace platform
