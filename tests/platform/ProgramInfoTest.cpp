/*
 * Tests the program-information helpers: the folder of the running program, a millisecond tick
 * counter, and memory status read from text in the /proc/meminfo format, both parsed from given
 * text and read from the live system.
 */
#include "ProgramInfo.h"

#include "PathUtils.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Relies on the test program's file being named "platform_tests"; the folder must end with a
// separator so names can be appended directly.
TEST(ProgramInfo, ProgramFolderHoldsTheRunningProgram) {
    std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(platform::FileExists(folder + "platform_tests"));
}

TEST(ProgramInfo, TickCountAdvances) {
    uint32_t start = platform::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The counter is a 32-bit value that wraps, so the unsigned difference is cast back to 32
    // bits. Starting at 0xFFFFFFF0 and reading 0x00000004 gives 0x14, which is 20.
    EXPECT_GE(static_cast<uint32_t>(platform::GetTickCount() - start), 20u) << "wrapping difference";
}

// Values are in kB and are multiplied by 1024. MemoryLoad is the percentage in use, (16000000 -
// 4000000) / 16000000 = 75; other lines, such as Buffers, are ignored.
TEST(MemoryStatus, IsReadFromMeminfo) {
    const std::string meminfo = "MemTotal:       16000000 kB\n"
                                "MemFree:         1000000 kB\n"
                                "MemAvailable:    4000000 kB\n"
                                "Buffers:          100000 kB\n";
    std::optional<platform::MemoryStatus> status = platform::ParseMemoryStatus(meminfo);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->TotalPhysical, 16000000ull * 1024);
    EXPECT_EQ(status->AvailablePhysical, 4000000ull * 1024);
    EXPECT_EQ(status->MemoryLoad, 75);
}

// Without MemAvailable, MemFree stands in for available memory: (1000 - 500) / 1000 gives 50.
TEST(MemoryStatus, OldKernelsFallBackToFreeMemory) {
    std::optional<platform::MemoryStatus> status =
        platform::ParseMemoryStatus("MemTotal: 1000 kB\nMemFree: 500 kB\n");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->AvailablePhysical, 500u * 1024);
    EXPECT_EQ(status->MemoryLoad, 50);
}

// No status is given when MemTotal is missing, zero or not a number.
TEST(MemoryStatus, WithoutATotalThereIsNoStatus) {
    EXPECT_FALSE(platform::ParseMemoryStatus("").has_value());
    EXPECT_FALSE(platform::ParseMemoryStatus("MemFree: 500 kB\n").has_value());
    EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: 0 kB\n").has_value());
    EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: lots\n").has_value());
}

// Reads the real machine's status, which must be a total above zero, available memory no larger
// than it, and a load between 0 and 100.
TEST(MemoryStatus, ThisMachineHasSome) {
    std::optional<platform::MemoryStatus> status = platform::ReadMemoryStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_GT(status->TotalPhysical, 0u);
    EXPECT_LE(status->AvailablePhysical, status->TotalPhysical);
    EXPECT_GE(status->MemoryLoad, 0);
    EXPECT_LE(status->MemoryLoad, 100);
}

} // namespace
