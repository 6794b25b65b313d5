#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The general-purpose seeded 64-bit hash of a byte range. Not cryptographic.
/// The result decides bucket and partition placement, so it must never change.
/// The bytes need no alignment; inputs below 8 bytes are read with one 8-byte
/// load inside their 64-byte block, which may touch neighbouring bytes of that
/// block but never an unmapped page.
uint64_t hashBytes(const void* data, uint64_t length, uint64_t seed);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
