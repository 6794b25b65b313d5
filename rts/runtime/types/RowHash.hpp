#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The row hash that hash tables and hash partitioning share, written once
// over a word type: uint64_t when constants are hashed at compile time,
// IRUInt64 when generated code hashes values. Both must agree bit for bit.
// Fixed-size values are packed into 64-bit words (narrow values share
// words), the words are hashed, and the strings are hashed afterwards by
// the caller, seeded with the words' hash.
//---------------------------------------------------------------------------
namespace rowhash {
/// The keys of the word pairs
inline constexpr uint64_t k0 = 0xD6D018F5, k1 = 0xA2AA033B, k2 = 0x62992FC1, k3 = 0x30BC5B29;
/// The step of the key offset after every second pair
inline constexpr uint64_t stepMultiplier = 0xC2B2AE3D27D4EB4F, stepIncrement = 0xDEF35B010F796CA9;
/// The multiplier of the single-word CRC hash
inline constexpr uint64_t crcMultiplier = 0x2545F4914F6CDD1D;
/// The start values of the two CRCs of a single word; only the low 32 bits take part
inline constexpr uint64_t crcSeedHigh = 0x1EF78F61EBB47D73, crcSeedLow = 0x52BC33FEDBE4CBB5;
/// The sentinels of NULL by width
inline constexpr uint64_t null8 = 0x80, null16 = 0x8000, null32 = 0x80000000, null64 = 0x8000000000000000;
/// The packed word of a double NaN
inline constexpr uint64_t nanWord = ~uint64_t(0);
/// The first word of the string that stands for a NULL string
inline constexpr uint64_t nullStringWord = 0x0100000000000000;
/// XORed into the collated hash of a NULL string, which hashes as the empty one
inline constexpr uint64_t collatedNullMix = 0x9E3779B97F4A7C15;
//---------------------------------------------------------------------------
/// Packs the fixed-size values of a row into 64-bit words: 64-bit values
/// are appended at once, 32-bit values pair up into words, 16-bit and 8-bit
/// values first fill 32-bit lanes. Values arrive zero-extended.
template <typename Word>
class WordPacker {
    /// The complete words
    std::vector<Word> words;
    /// The word under construction and its bits (0 or 32)
    std::optional<Word> current;
    unsigned currentBits = 0;
    /// The lane of 8-bit values and its bits (0 to 24)
    std::optional<Word> lane8;
    unsigned lane8Bits = 0;
    /// The lane of 16-bit values and its bits (0 or 16)
    std::optional<Word> lane16;
    unsigned lane16Bits = 0;

    /// x placed at bits into an accumulator, which is absent when bits is 0
    static Word place(const std::optional<Word>& accumulator, Word x, unsigned bits) { return accumulator ? (*accumulator | (x << uint64_t(bits))) : x; }

    public:
    /// A 64-bit value
    void put64(Word x) { words.push_back(x); }
    /// A 32-bit value
    void put32(Word x) {
        current = place(current, x, currentBits);
        if ((currentBits += 32) == 64) {
            words.push_back(*current);
            current.reset();
            currentBits = 0;
        }
    }
    /// A 16-bit value
    void put16(Word x) {
        lane16 = place(lane16, x, lane16Bits);
        if ((lane16Bits += 16) == 32) {
            put32(*lane16);
            lane16.reset();
            lane16Bits = 0;
        }
    }
    /// An 8-bit value
    void put8(Word x) {
        lane8 = place(lane8, x, lane8Bits);
        if ((lane8Bits += 8) == 32) {
            put32(*lane8);
            lane8.reset();
            lane8Bits = 0;
        }
    }
    /// The words after flushing the 8-bit lane, the 16-bit lane and the pending word
    std::vector<Word> finish() {
        if (lane8Bits) put32(*lane8);
        if (lane16Bits) put32(*lane16);
        if (currentBits) words.push_back(*current);
        return std::move(words);
    }
};
//---------------------------------------------------------------------------
/// The final mix of a hash
template <typename Word>
Word mix(Word x) {
    Word y = (x ^ (x >> uint64_t(37))) * uint64_t(0x165667919E3779F9);
    return y ^ (y >> uint64_t(32));
}
//---------------------------------------------------------------------------
/// The multiplier of the seed in the hash of a string of at most 12 bytes
inline constexpr uint64_t inlineStringSeedMultiplier = 0x9E3779B185EBCA87;
//---------------------------------------------------------------------------
/// The hash of a string of at most 12 bytes from its two words (length and
/// bytes, zero-padded), continuing seed; Ops supplies fold as for hashWords
template <typename Word, typename Ops>
Word hashInlineString(Word word0, Word word1, Word seed, const Ops& ops) {
    return mix(ops.fold(word1 ^ k1, word0 ^ k0) + seed * inlineStringSeedMultiplier);
}
//---------------------------------------------------------------------------
/// The fold of hashWords on plain words
struct NativeFold {
    /// The 128-bit product, halves XORed
    uint64_t fold(uint64_t a, uint64_t b) const {
        unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
    }
};
//---------------------------------------------------------------------------
/// The hash of the packed words. Ops supplies constant(uint64_t) -> Word,
/// fold(Word, Word) -> Word (the 128-bit product's halves XORed) and
/// crc(uint64_t seed, Word) -> Word (CRC-32C of the word from the seed's low
/// 32 bits, zero-extended).
template <typename Word, typename Ops>
Word hashWords(const std::vector<Word>& w, bool crcForSingleWord, const Ops& ops) {
    size_t m = w.size();
    if (crcForSingleWord && m == 1) return ((ops.crc(crcSeedHigh, w[0]) << uint64_t(32)) | ops.crc(crcSeedLow, w[0])) * crcMultiplier;
    switch (m) {
        case 0: return ops.constant(0);
        case 1: return mix(ops.fold(w[0] ^ k0, ops.constant(k1)));
        case 2: return mix(ops.fold(w[0] ^ k0, w[1] ^ k1));
        case 3: return mix(ops.fold(w[0] ^ k0, w[1] ^ k1) + ops.fold(w[1] ^ k2, w[2] ^ k3));
        default: break;
    }
    // The key offset s depends only on the word count, so it is a constant
    uint64_t s = 0;
    std::optional<Word> acc;
    for (size_t i = 0; i + 1 < m; i += 2) {
        bool firstOfFour = i % 4 == 0;
        Word product = ops.fold(w[i] ^ (s + (firstOfFour ? k0 : k2)), w[i + 1] ^ (s + (firstOfFour ? k1 : k3)));
        acc = acc ? *acc + product : product;
        if (!firstOfFour) {
            s = s * stepMultiplier + stepIncrement;
            if (i + 2 < m) acc = mix(*acc);
        }
    }
    if (m % 2) acc = *acc + ops.fold(w[m - 1] ^ (s + k0), *acc ^ (s + k1));
    return mix(*acc);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
