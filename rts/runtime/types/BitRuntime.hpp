#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Run-time functions of the bit-string types bit(n) and bit varying. A
/// bit(n) value holds its bits alone; a bit varying value holds its bit
/// count (u32) followed by the bits.
struct BitRuntime {
    /// Orders two bit strings: -1, 0 or 1. A bit count of -1 is read from
    /// the value's first four bytes, the bits following. Different counts
    /// order by count (unsigned, smaller first); equal counts compare the
    /// data bytes, and at the first differing byte the value holding the
    /// lowest differing bit is the greater. Bytes beyond a value's data
    /// count as 0. Releases temporary arguments.
    static int32_t compare(RuntimeString a, RuntimeString b, int32_t aBits, int32_t bBits);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
