#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The general-purpose seeded 64-bit hash of a byte range. Not cryptographic.
/// The result decides bucket and partition placement, so it must never change.
/// The bytes need no alignment; no byte outside the range is read.
uint64_t hashBytes(const void* data, uint64_t length, uint64_t seed);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
