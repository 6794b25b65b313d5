#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Advances a xorshift64* state and returns its output. A non-zero state
/// never yields 0, so the outputs run from 1 to 2^64-1.
inline uint64_t nextXorShiftRandom(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545f4914f6cdd1dull;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
