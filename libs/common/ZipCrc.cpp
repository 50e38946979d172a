/*
 * Hands the CRC-32 computation to libdeflate, continuing from the given value.
 */
#include "ZipCrc.h"

#include <libdeflate.h>

namespace ziplib {

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
    return libdeflate_crc32(crc, data, length);
}

} // namespace ziplib
