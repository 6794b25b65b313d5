#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// In-place most-significant-byte-first radix sort of unsigned keys, with a
// local table of 256 counters and 256 bucket cursors; it allocates
// nothing. Arrays of at most 9 keys are sorted by insertion sort. When the
// keys share their top byte, the first window is the highest byte in which
// the smallest and the largest key differ, so narrow key ranges skip their
// common high bytes. Signed keys are sorted by subtracting their minimum
// first (see the integer-like column kernels).
//---------------------------------------------------------------------------
/// Sorts count 16-bit keys ascending in place
void radixSortUnsigned(uint16_t* keys, size_t count);
/// Sorts count 32-bit keys ascending in place
void radixSortUnsigned(uint32_t* keys, size_t count);
/// Sorts count 64-bit keys ascending in place
void radixSortUnsigned(uint64_t* keys, size_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
