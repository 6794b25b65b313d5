#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The sizing rule of the hash tables: the log2 of the smallest power of two
/// strictly greater than max(16, n + n/8), so that n entries fill less than
/// 8/9 of the slots. Counts whose table would not be addressable give 64,
/// which no table accepts.
constexpr unsigned hashTableCapacityLog2(uint64_t n) {
    uint64_t padded = n + n / 8;
    if (padded < n) return 64;
    uint64_t m = padded < 16 ? 16 : padded;
    return static_cast<unsigned>(std::bit_width(m));
}
//---------------------------------------------------------------------------
/// The largest log2 of a slot count the hash tables allocate; anything
/// larger cannot exist in memory and is reported as out of memory
inline constexpr unsigned hashTableMaxCapacityLog2 = 48;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
