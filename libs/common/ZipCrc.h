// CRC-32 of ZIP entries (the IEEE polynomial, as libdeflate computes it with its fast kernels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ziplib {

// Continues `crc` (0 to start) over `length` bytes at `data`.
uint32_t Crc32(uint32_t crc, const void* data, size_t length);

} // namespace ziplib
