#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The 64-bit SQL type word: bits 56-63 the type id, bits 24-55 the first
/// modifier (length or precision), bits 8-23 the second modifier (scale),
/// bit 1 array, bit 0 nullable. Compared and hashed as a plain integer.
using TypeWord = uint64_t;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
