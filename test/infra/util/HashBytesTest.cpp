/*
 * Compares hashBytes with a slow but simple second implementation, ReferenceHash, over lengths,
 * seeds and memory positions. The reference assembles each word byte by byte, so it reads nothing
 * outside the input and can show when hashBytes lets neighbouring bytes into its result. Other
 * tests check that changed bytes and changed seeds change the hash, and that one hash can seed the
 * next. The last two place inputs against inaccessible pages and at the ends of heap allocations
 * to catch loads that go too far. A change to the hash function has to be made in both
 * implementations.
 */
#include "infra/util/HashBytes.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace hashbytestest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A plain reference: bytes assembled one at a time, no block-boundary trick
struct ReferenceHash {
    // Builds a little-endian number from up to 8 bytes, whatever the byte order of the machine:
    // the bytes 01 02 give 0x0201. A count of 0 returns 0 without touching p.
    static uint64_t word(const uint8_t* p, unsigned count) {
        uint64_t result = 0;
        for (unsigned index = 0; index < count; ++index) result |= uint64_t(p[index]) << (8 * index);
        return result;
    }
    // Only valid for r from 1 to 63, as r = 0 would shift by 64, which is undefined. The callers
    // pass 49 and 24.
    static uint64_t rotateLeft(uint64_t v, unsigned r) { return (v << r) | (v >> (64 - r)); }
    // Multiplies to 128 bits and returns the upper half xor the lower half. For a = b = 2^32 the
    // product is 2^64, so the upper half is 1, the lower 0 and the result 1.
    static uint64_t fold(uint64_t a, uint64_t b) {
        // 64x64 -> 128 by 32-bit halves
        uint64_t aLow = a & 0xffffffff, aHigh = a >> 32, bLow = b & 0xffffffff, bHigh = b >> 32;
        uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow, highHigh = aHigh * bHigh;
        // Three summands below 2^32 each can't overflow 64 bits. The upper part of this sum is the
        // carry, which has to go into the high half below.
        uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffff) + (highLow & 0xffffffff);
        uint64_t low = (middle << 32) | (lowLow & 0xffffffff);
        uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
        return high ^ low;
    }
    // Scrambles the accumulator after each stripe and once more at the end. The shifts bring high
    // bits down, since a multiplication only carries changes upwards.
    static uint64_t finish(uint64_t h) {
        h = (h ^ (h >> 37)) * 0x165667919e3779f9;
        return h ^ (h >> 32);
    }
    // Has two paths: inputs below 8 bytes become a single word, longer ones go through stripes of
    // 32 bytes and then a tail. For 100 bytes that is three stripes and a tail of 4.
    static uint64_t hash(const uint8_t* p, uint64_t length, uint64_t seed) {
        const uint64_t k0 = 0xd6d018f5, k1 = 0xa2aa033b, k2 = 0x62992fc1, k3 = 0x30bc5b29;
        // Shorter inputs need their own path because the other one loads the last 8 bytes, which
        // would begin before the input.
        if (length < 8) {
            uint64_t a = (k0 - seed) ^ word(p, static_cast<unsigned>(length));
            uint64_t b = (a ^ rotateLeft(a, 49) ^ rotateLeft(a, 24)) * 0x9fb21c651e98df25;
            // The length has to be mixed in: an empty input and a single zero byte both give the
            // word 0 and differ only here.
            b = (b ^ ((b >> 35) + length)) * 0x9fb21c651e98df25;
            return b ^ (b >> 28);
        }
        uint64_t acc = length * 0x9e3779b185ebca87, s = seed;
        uint64_t stripes = length / 32;
        for (uint64_t stripe = 0; stripe < stripes; ++stripe) {
            const uint8_t* q = p + 32 * stripe;
            acc = acc + fold((s + k0) ^ word(q, 8), (s + k1) ^ word(q + 8, 8)) + fold((s + k2) ^ word(q + 16, 8), (s + k3) ^ word(q + 24, 8));
            acc = finish(acc);
            // Each stripe sees a different seed, so equal stripes at different positions are
            // combined with different keys.
            s = s * 0xc2b2ae3d27d4eb4f - 0x210ca4fef0869357;
        }
        const uint8_t* tail = p + 32 * stripes;
        const uint8_t* end = p + length;
        // The last word may reach back into the final stripe: for length 33 the tail is one byte,
        // but the word covers bytes 25 to 32. It stays inside the input because the length is at
        // least 8 here.
        uint64_t t = length % 32, last = word(end - 8, 8);
        // The loads overlap instead of stopping at the tail's end. For a tail of 31, two words
        // from the front cover bytes 0 to 15 and two from the back bytes 15 to 30. For 9 to 15 one
        // word from each side is enough. The last case takes tails of 0 to 8, where the final word
        // alone covers the tail and the accumulator is the second factor.
        if (t >= 16 && t <= 31)
            acc = acc + fold((s + k0) ^ word(tail, 8), (s + k1) ^ word(tail + 8, 8)) + fold((s + k2) ^ word(end - 16, 8), (s + k3) ^ last);
        else if (t >= 9 && t <= 15)
            acc = acc + fold((s + k0) ^ word(tail, 8), (s + k1) ^ last);
        else
            acc = acc + fold((s + k0) ^ last, (s + k1) ^ acc);
        return finish(acc);
    }
};
//---------------------------------------------------------------------------
/// Bytes that differ at every position
std::vector<uint8_t> hashInputBytes(uint64_t length, unsigned salt) {
    std::vector<uint8_t> bytes(length);
    // As 37 is odd, the values repeat only after 256 positions. The salt shifts the whole pattern:
    // salt 1 starts with 108, 145.
    for (uint64_t index = 0; index < length; ++index) bytes[index] = static_cast<uint8_t>(index * 37 + salt * 101 + 7);
    return bytes;
}
//---------------------------------------------------------------------------
const uint64_t testSeeds[] = {0, 1, 0xd6d018f5, 0xffffffffffffffff, 0x123456789abcdef0};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(HashBytes, EmptyInputDependsOnlyOnSeed) {
    // The alignment makes an offset into the buffer equal to the position within a 64-byte block,
    // which the offsets below rely on.
    alignas(64) uint8_t buffer[128];
    memset(buffer, 0xa5, sizeof(buffer));
    for (uint64_t seed : testSeeds) {
        uint64_t expected = ReferenceHash::hash(buffer, 0, seed);
        // Offset 56 is the last one from which an 8-byte load stays within the block; from 57 on
        // it would cross into the next.
        for (unsigned offset : {0u, 1u, 56u, 57u, 60u, 63u, 64u}) {
            SCOPED_TRACE(offset);
            EXPECT_EQ(hashBytes(buffer + offset, 0, seed), expected);
        }
        // A null pointer is allowed when the length is 0 and must give the same hash as any other
        // empty input.
        EXPECT_EQ(hashBytes(nullptr, 0, seed), expected);
    }
}
//---------------------------------------------------------------------------
TEST(HashBytes, ShortInputIgnoresNeighbouringBytes) {
    // Offset 60 in a 64-byte block takes the load that ends at the last byte,
    // offset 0 the load that starts at the first byte; the neighbours differ.
    alignas(64) uint8_t buffer[192];
    for (uint64_t length = 1; length < 8; ++length) {
        SCOPED_TRACE(length);
        auto bytes = hashInputBytes(length, 3);
        memset(buffer, 0x11, sizeof(buffer));
        memcpy(buffer + 64, bytes.data(), length);
        // These are the 8 bytes right before the second copy, which a load ending at the input's
        // last byte would partly include. The bytes behind both copies stay 0x11, so a hash that
        // mixed in either side would differ from the reference.
        memset(buffer + 124 - 8, 0xee, 8);
        memcpy(buffer + 124, bytes.data(), length);
        for (uint64_t seed : testSeeds) {
            uint64_t expected = ReferenceHash::hash(bytes.data(), length, seed);
            EXPECT_EQ(hashBytes(buffer + 64, length, seed), expected);
            EXPECT_EQ(hashBytes(buffer + 124, length, seed), expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST(HashBytes, EveryOffsetAndLengthMatchesReference) {
    // The furthest byte used is at 63 + 130 = 193 bytes from the start, so each combination fits.
    alignas(64) uint8_t buffer[256];
    for (unsigned index = 0; index < sizeof(buffer); ++index) buffer[index] = static_cast<uint8_t>(index * 73 + 19);
    for (unsigned offset = 0; offset < 64; ++offset)
        for (uint64_t length = 0; length <= 130; ++length) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
            // An assertion that stops at the first mismatch, since a broken hash could otherwise
            // report up to 64 * 131 * 5 = 41920 failures.
            for (uint64_t seed : testSeeds) ASSERT_EQ(hashBytes(buffer + offset, length, seed), ReferenceHash::hash(buffer + offset, length, seed));
        }
}
//---------------------------------------------------------------------------
TEST(HashBytes, TailBranches) {
    struct Case {
        uint64_t length;
        const char* branch;
    };
    const Case cases[] = {
        {8, "no stripe, tail of 8"},
        {9, "no stripe, tail of 9"},
        {15, "no stripe, tail of 15"},
        {16, "no stripe, tail of 16"},
        {31, "no stripe, tail of 31"},
        {32, "one stripe, empty tail"},
        {33, "one stripe, tail of 1"},
        {64, "two stripes, empty tail"},
        {100, "three stripes, tail of 4"},
        {1000, "31 stripes, tail of 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch);
        auto bytes = hashInputBytes(c.length, 1);
        for (uint64_t seed : testSeeds) {
            uint64_t hash = hashBytes(bytes.data(), c.length, seed);
            EXPECT_EQ(hash, ReferenceHash::hash(bytes.data(), c.length, seed));
            // Every byte of the range takes part
            for (uint64_t position : {uint64_t(0), c.length / 2, c.length - 1}) {
                auto changed = bytes;
                // Flips a single bit at the start, middle or end of a copy, so the other positions
                // are tested with the original bytes.
                changed[position] ^= 0x40;
                EXPECT_NE(hashBytes(changed.data(), c.length, seed), hash) << "position " << position;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(HashBytes, SeedChangesEveryLength) {
    auto bytes = hashInputBytes(200, 2);
    for (uint64_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        // The seed 0xd6d018f5 equals the constant k0 of the reference and cancels it for short
        // inputs. The seed with only the top bit set shows that the upper half of the seed counts
        // too.
        for (uint64_t seed : {uint64_t(1), uint64_t(0xd6d018f5), uint64_t(1) << 63})
            EXPECT_NE(hashBytes(bytes.data(), length, 0), hashBytes(bytes.data(), length, seed));
    }
}
//---------------------------------------------------------------------------
TEST(HashBytes, ChainedSeed) {
    // Hashing a second range with the hash of the first as seed
    auto first = hashInputBytes(20, 4), second = hashInputBytes(5, 5);
    // The 20 bytes take the long path and the 5 bytes the short one, so the seed is handed from
    // one path to the other.
    uint64_t chained = hashBytes(second.data(), second.size(), hashBytes(first.data(), first.size(), 0));
    EXPECT_EQ(chained, ReferenceHash::hash(second.data(), second.size(), ReferenceHash::hash(first.data(), first.size(), 0)));
    // Same second range, but a different range before it: the result has to depend on what was
    // hashed first.
    EXPECT_NE(chained, hashBytes(second.data(), second.size(), hashBytes(second.data(), second.size(), 0)));
}
//---------------------------------------------------------------------------
TEST(HashBytes, ShortInputsNextToUnmappedPagesNeverFault) {
    // One readable page between two inaccessible ones
    auto pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Has to stop the test on failure, because the code below writes through the mapping.
    ASSERT_NE(mapping, MAP_FAILED);
    auto pages = static_cast<uint8_t*>(mapping);
    ASSERT_EQ(mprotect(pages, pageSize, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pages + 2 * pageSize, pageSize, PROT_NONE), 0);
    uint8_t* page = pages + pageSize;
    for (uint64_t index = 0; index < pageSize; ++index) page[index] = static_cast<uint8_t>(index * 13 + 5);

    for (uint64_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const uint8_t* atStart = page;
        // The input ends with the page's last byte, so reading one byte more faults. For length 0
        // the pointer is already the start of the inaccessible page, and nothing may be read at
        // all.
        const uint8_t* atEnd = page + pageSize - length;
        for (uint64_t seed : testSeeds) {
            EXPECT_EQ(hashBytes(atStart, length, seed), ReferenceHash::hash(atStart, length, seed));
            EXPECT_EQ(hashBytes(atEnd, length, seed), ReferenceHash::hash(atEnd, length, seed));
        }
    }
    munmap(mapping, 3 * pageSize);
}
//---------------------------------------------------------------------------
TEST(HashBytes, InputsEndingAHeapAllocationReadOnlyTheirBytes) {
    // Each input fills an allocation of its exact size: a memory checker
    // (the asan preset, valgrind) reports any load beyond the last byte
    for (uint64_t length = 1; length <= 40; ++length) {
        SCOPED_TRACE(length);
        // The reference reads this separate copy, so only hashBytes touches the exactly sized
        // allocation.
        auto bytes = hashInputBytes(length, 5);
        std::unique_ptr<uint8_t[]> allocation(new uint8_t[length]);
        memcpy(allocation.get(), bytes.data(), length);
        for (uint64_t seed : testSeeds) {
            EXPECT_EQ(hashBytes(allocation.get(), length, seed), ReferenceHash::hash(bytes.data(), length, seed));
            // The last bytes alone, as a token at the end of a statement text
            for (uint64_t suffix = 1; suffix < 8 && suffix <= length; ++suffix)
                EXPECT_EQ(hashBytes(allocation.get() + length - suffix, suffix, seed), ReferenceHash::hash(bytes.data() + length - suffix, suffix, seed));
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
