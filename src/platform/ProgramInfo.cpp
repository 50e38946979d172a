/*
 * Reads program and machine facts from /proc and the steady clock. ReadMemoryStatus only loads
 * /proc/meminfo into a string and passes it to ParseMemoryStatus, so the parsing also runs on any
 * given text.
 */
#include "ProgramInfo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

std::string ProgramFolder() {
    std::error_code ec;
    // /proc/self/exe links to the running executable; when it cannot be read, the relative "./" is
    // returned.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

uint32_t GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; an unsigned
    // difference of two counts stays right for intervals shorter than that.
    return static_cast<uint32_t>(ms.count());
}

std::optional<MemoryStatus> ParseMemoryStatus(const std::string& meminfo) {
    std::optional<uint64_t> total, available, free;
    std::istringstream lines(meminfo);
    std::string key;
    uint64_t kilobytes = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        // Lines without a key followed by a number are skipped; the "kB" unit is not read, and
        // every value is taken as kilobytes.
        if (!(fields >> key >> kilobytes))
            continue;
        if (key == "MemTotal:")
            total = kilobytes * 1024;
        else if (key == "MemAvailable:")
            available = kilobytes * 1024;
        else if (key == "MemFree:")
            free = kilobytes * 1024;
    }
    if (!total || *total == 0)
        return std::nullopt;
    MemoryStatus status;
    status.TotalPhysical = *total;
    // MemAvailable is preferred, then MemFree, then 0, capped at the total so the subtraction
    // below cannot wrap; e.g. 16000 kB total and 4000 kB available give (16000-4000)*100/16000 =
    // 75.
    status.AvailablePhysical = std::min(*total, available.value_or(free.value_or(0)));
    status.MemoryLoad =
        static_cast<int>((status.TotalPhysical - status.AvailablePhysical) * 100 / status.TotalPhysical);
    return status;
}

std::optional<MemoryStatus> ReadMemoryStatus() {
    std::ifstream in("/proc/meminfo");
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMemoryStatus(text.str());
}

} // namespace platform
