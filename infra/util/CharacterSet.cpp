#include "infra/util/CharacterSet.hpp"
#include <initializer_list>
#include <nmmintrin.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Unsigned bytes, any pattern byte matches, index of the first match
constexpr int compareMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_LEAST_SIGNIFICANT;
//---------------------------------------------------------------------------
template <bool noting>
const char* searchMembers(const uint64_t* map, const unsigned char* pattern, const char* begin, const char* end, uint8_t* flag)
// The first member in [begin, end): 16 bytes per string compare, then the map for the rest.
// Tracks whether a block with a zero byte or a byte of 0x80 or more was examined.
{
    __m128i members = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    __m128i zero = _mm_setzero_si128();
    uint8_t seenSpecial = 0;
    const char* position = begin;
    for (; end - position >= 16; position += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(position));
        if constexpr (noting) {
            // The top bit of a byte is set for bytes of 0x80 or more and, after the compare, for zero bytes
            if (_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero)))) seenSpecial = 1;
        }
        int index = _mm_cmpistri(members, block, compareMode);
        if (index < 16) {
            if constexpr (noting) *flag = seenSpecial;
            return position + index;
        }
    }
    if constexpr (noting) *flag = 1;
    for (; position != end; ++position) {
        auto byte = static_cast<unsigned char>(*position);
        if ((map[byte / 64] >> (byte % 64)) & 1) return position;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CharacterSet::CharacterSet(char c0, char c1, char c2, char c3, char c4, char c5, char c6)
// Constructor
{
    unsigned count = 0;
    for (char c : {c0, c1, c2, c3, c4, c5, c6}) {
        if (!c || contains(c)) continue;
        auto byte = static_cast<unsigned char>(c);
        map[byte / 64] |= uint64_t(1) << (byte % 64);
        pattern[count++] = byte;
    }
}
//---------------------------------------------------------------------------
const char* CharacterSet::findFirst(const char* begin, const char* end) const
// The first member byte in [begin, end), or null
{
    return searchMembers<false>(map, pattern, begin, end, nullptr);
}
//---------------------------------------------------------------------------
const char* CharacterSet::findFirstNoting(const char* begin, const char* end, uint8_t* flag) const
// As findFirst, noting whether the text before the result may hold non-ASCII bytes
{
    return searchMembers<true>(map, pattern, begin, end, flag);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
