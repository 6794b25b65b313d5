#include "infra/util/HashBytes.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Keys added to the running seed, one per word of a 32-byte stripe
constexpr uint64_t hashKey0 = 0xd6d018f5;
constexpr uint64_t hashKey1 = 0xa2aa033b;
constexpr uint64_t hashKey2 = 0x62992fc1;
constexpr uint64_t hashKey3 = 0x30bc5b29;
/// Multiplier of the length that starts the accumulator
constexpr uint64_t hashLengthMultiplier = 0x9e3779b185ebca87;
/// Step of the running seed after each stripe: seed * multiplier + addend
constexpr uint64_t hashSeedMultiplier = 0xc2b2ae3d27d4eb4f;
constexpr uint64_t hashSeedAddend = 0xdef35b010f796ca9;
/// Multiplier of the final mix
constexpr uint64_t hashFinalMultiplier = 0x165667919e3779f9;
/// Multiplier of the short-input mix
constexpr uint64_t hashShortMultiplier = 0x9fb21c651e98df25;
//---------------------------------------------------------------------------
uint64_t foldProduct(uint64_t a, uint64_t b)
// The high and the low half of the full product, xor-ed
{
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
}
//---------------------------------------------------------------------------
uint64_t finalMix(uint64_t h)
// The final avalanche step
{
    h ^= h >> 37;
    h *= hashFinalMultiplier;
    return h ^ (h >> 32);
}
//---------------------------------------------------------------------------
uint64_t hashShort(const unsigned char* p, uint64_t length, uint64_t seed)
// The hash of 0 to 7 bytes
{
    uint64_t value = loadPartialWord(p, length);
    uint64_t a = (hashKey0 - seed) ^ value;
    uint64_t b = (a ^ std::rotl(a, 49) ^ std::rotl(a, 24)) * hashShortMultiplier;
    b ^= (b >> 35) + length;
    b *= hashShortMultiplier;
    return b ^ (b >> 28);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t hashBytes(const void* data, uint64_t length, uint64_t seed)
// The seeded 64-bit hash of a byte range
{
    auto begin = static_cast<const unsigned char*>(data);
    if (length < 8) return hashShort(begin, length, seed);

    auto end = begin + length;
    uint64_t acc = length * hashLengthMultiplier;
    auto tail = begin;
    for (auto stripesEnd = begin + (length & ~uint64_t(31)); tail != stripesEnd; tail += 32) {
        acc += foldProduct((seed + hashKey0) ^ loadLittleEndian64(tail), (seed + hashKey1) ^ loadLittleEndian64(tail + 8)) +
               foldProduct((seed + hashKey2) ^ loadLittleEndian64(tail + 16), (seed + hashKey3) ^ loadLittleEndian64(tail + 24));
        acc = finalMix(acc);
        seed = seed * hashSeedMultiplier + hashSeedAddend;
    }

    // The tail of 0 to 31 bytes; the last word may overlap the last stripe
    uint64_t tailLength = length & 31;
    uint64_t last = loadLittleEndian64(end - 8);
    if (tailLength >= 16) {
        acc += foldProduct((seed + hashKey0) ^ loadLittleEndian64(tail), (seed + hashKey1) ^ loadLittleEndian64(tail + 8)) +
               foldProduct((seed + hashKey2) ^ loadLittleEndian64(end - 16), (seed + hashKey3) ^ last);
    } else if (tailLength > 8) {
        acc += foldProduct((seed + hashKey0) ^ loadLittleEndian64(tail), (seed + hashKey1) ^ last);
    } else {
        acc += foldProduct((seed + hashKey0) ^ last, (seed + hashKey1) ^ acc);
    }
    return finalMix(acc);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
