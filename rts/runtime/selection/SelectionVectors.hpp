#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionLoop.hpp"
#include <array>
#include <bit>
#include <cstdint>
#include <immintrin.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The 128-bit vector tests of the narrow integer primitives (8, 16 and 32
// bits) and the tables that turn lane masks into positions. Unsigned values
// are compared as signed after their top bit is inverted, which maps the
// unsigned order onto the signed one.
//---------------------------------------------------------------------------
namespace selection {
//---------------------------------------------------------------------------
/// A table that turns the flags of 8 lanes into lane positions: the flag of
/// lane j is bit bitOfLane[j] of the index; entry f holds the numbers of the
/// flagged lanes ascending from byte 0, zero-filled, and byte 7 holds 15
/// minus the number of flags (for all 8 flags that is the lane number 7)
constexpr std::array<uint64_t, 256> makePositionTable(std::array<unsigned, 8> bitOfLane)
// Lanes in ascending order, then the count byte
{
    std::array<uint64_t, 256> table{};
    for (unsigned f = 0; f < 256; ++f) {
        uint64_t entry = 0;
        unsigned next = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (f & (1u << bitOfLane[lane])) entry |= uint64_t(lane) << (8 * next++);
        table[f] = (entry & ~(uint64_t(0xFF) << 56)) | (uint64_t(15 - next) << 56);
    }
    return table;
}
//---------------------------------------------------------------------------
/// The lane positions of 8 lane flags, lane j in bit j
inline constexpr std::array<uint64_t, 256> bitPositionTable = makePositionTable({0, 1, 2, 3, 4, 5, 6, 7});
/// The lane positions of 8 lanes of 16 bits, indexed by a folded mask in
/// which bit 2j + 1 is the flag of lane j and bit 2j the flag of lane j + 4
inline constexpr std::array<uint64_t, 256> foldedBitPositionTable = makePositionTable({1, 3, 5, 7, 0, 2, 4, 6});
//---------------------------------------------------------------------------
/// The lane positions of 4 lane flags: bytes 0-3 of entry m hold the numbers
/// of the set bits of m ascending, zero-filled; bytes 4-6 are 0; byte 7
/// holds the number of set bits
inline constexpr std::array<uint64_t, 16> nibblePositionTable = [] {
    std::array<uint64_t, 16> table{};
    for (unsigned m = 0; m < 16; ++m) {
        uint64_t entry = 0;
        unsigned next = 0;
        for (unsigned lane = 0; lane < 4; ++lane)
            if (m & (1u << lane)) entry |= uint64_t(lane) << (8 * next++);
        table[m] = entry | (uint64_t(next) << 56);
    }
    return table;
}();
//---------------------------------------------------------------------------
/// The lane operations of a lane width
template <unsigned bits>
struct Lanes;
/// 16 lanes of 8 bits
template <>
struct Lanes<8> {
    /// All lanes set to a value
    static __m128i splat(uint64_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
    /// Lane-wise a = b
    static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    /// Lane-wise a > b, signed
    static __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
};
/// 8 lanes of 16 bits
template <>
struct Lanes<16> {
    /// All lanes set to a value
    static __m128i splat(uint64_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    /// Lane-wise a = b
    static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
    /// Lane-wise a > b, signed
    static __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
};
/// 4 lanes of 32 bits
template <>
struct Lanes<32> {
    /// All lanes set to a value
    static __m128i splat(uint64_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    /// Lane-wise a = b
    static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
    /// Lane-wise a > b, signed
    static __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
};
//---------------------------------------------------------------------------
/// The lanes of v that satisfy an operation against c (the low bound of a
/// range) and hi, all lanes in signed order; a qualifying lane is all ones
template <SelectionOp op, typename L>
inline __m128i vectorKeeps(__m128i v, __m128i c, __m128i hi)
// Equality and greater-than combined by and, or and not
{
    const __m128i ones = _mm_set1_epi32(-1);
    using enum SelectionOp;
    if constexpr (op == eq) return L::equal(v, c);
    if constexpr (op == ne) return _mm_xor_si128(L::equal(v, c), ones);
    if constexpr (op == lt) return L::greater(c, v);
    if constexpr (op == le) return _mm_xor_si128(L::greater(v, c), ones);
    if constexpr (op == gt) return L::greater(v, c);
    if constexpr (op == ge) return _mm_xor_si128(L::greater(c, v), ones);
    if constexpr (op == closedRange) return _mm_xor_si128(_mm_or_si128(L::greater(c, v), L::greater(v, hi)), ones);
    if constexpr (op == leftOpenRange) return _mm_andnot_si128(L::greater(v, hi), L::greater(v, c));
    if constexpr (op == rightOpenRange) return _mm_andnot_si128(L::greater(c, v), L::greater(hi, v));
    if constexpr (op == openRange) return _mm_and_si128(L::greater(v, c), L::greater(hi, v));
    return _mm_or_si128(L::greater(c, v), L::greater(v, hi));
}
//---------------------------------------------------------------------------
/// Stores base + byte i of a position entry for i = 0 to 7 at out
inline void storeEightPositions(uint32_t* out, uint32_t base, uint64_t entry)
// Widens the bytes to u32 and adds the base
{
    __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(entry));
    __m128i offset = _mm_set1_epi32(static_cast<int>(base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_cvtepu8_epi32(bytes), offset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_add_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)), offset));
}
//---------------------------------------------------------------------------
/// The vectorised range form of a narrow integer type T: full steps of 16
/// bytes compared lane-wise, the remainder one value at a time
template <SelectionOp op, typename T>
uint32_t vectorRange(uint32_t* out, const void* column, const void* constants, const uint8_t* /*stringBase*/, TypeWord /*typeWord*/, uint32_t begin, ResolvedCollation /*collation*/, uint32_t end)
// Stores every lane's position and advances by the number of qualifying lanes
{
    constexpr unsigned bits = 8 * sizeof(T);
    constexpr unsigned lanes = 16 / sizeof(T);
    using L = Lanes<bits>;
    const T* values = static_cast<const T*>(column);
    T c = load<T>(constants);
    T hi = isRangeOp(op) ? load<T>(static_cast<const T*>(constants) + 1) : c;
    // Unsigned order as signed order: invert the top bit of both sides
    constexpr uint64_t flip = std::is_signed_v<T> ? 0 : (uint64_t(1) << (bits - 1));
    const __m128i flipLanes = L::splat(flip);
    const __m128i cLanes = L::splat(static_cast<uint64_t>(c) ^ flip), hiLanes = L::splat(static_cast<uint64_t>(hi) ^ flip);
    uint32_t* start = out;
    uint32_t p = begin;
    for (; end - p >= lanes; p += lanes) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + p)), flipLanes);
        __m128i keep = vectorKeeps<op, L>(v, cLanes, hiLanes);
        if constexpr (bits == 8) {
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(keep));
            uint64_t low = bitPositionTable[mask & 0xFF], high = bitPositionTable[mask >> 8];
            storeEightPositions(out, p, low);
            out += 15 - (low >> 56);
            storeEightPositions(out, p + 8, high);
            out += 15 - (high >> 56);
        } else if constexpr (bits == 16) {
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(keep));
            uint64_t entry = foldedBitPositionTable[(mask & 0xAA) | ((mask >> 8) & 0x55)];
            storeEightPositions(out, p, entry);
            out += 15 - (entry >> 56);
        } else {
            unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(keep)));
            uint64_t entry = nibblePositionTable[mask];
            __m128i offsets = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(entry)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(offsets, _mm_set1_epi32(static_cast<int>(p))));
            out += entry >> 56;
        }
    }
    for (; p != end; ++p) {
        *out = p;
        out += keepsValue<op>(load<T>(values + p), c, hi);
    }
    return static_cast<uint32_t>(out - start);
}
//---------------------------------------------------------------------------
/// The entries of an 8-, 16- or 32-bit integer type: vectorised range forms,
/// list forms testing one position at a time
template <typename T>
struct VectorEntries {
    /// The entries of one operation
    template <SelectionOp op>
    struct Of {
        /// The range form
        static constexpr RangeSelection range = &vectorRange<op, T>;
        /// The list form
        static constexpr ListSelection list = &listForm<FixedTest<op, T>, range>;
    };
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
