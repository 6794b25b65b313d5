/*
 * Checks the distinct-count estimators, the counting sketch in its sparse and dense layouts, the
 * approximate 8-bit counters and the per-thread random numbers behind them. The helpers at the top
 * form an independent model: an index becomes a hash, the hash a register and cell, and a range of
 * indices the registers that a real sketch of the same range must report. Further helpers read raw
 * sketch bytes, so the tests pin the storage layout as well as the results. Tests whose counters
 * can step at random call seedSketchRandom first, because the random state lives on in the thread
 * and the outcome would otherwise depend on what ran before.
 */
#include "infra/util/DistinctCount.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace distinctcounttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Well-mixed distinct 64-bit hashes of 0, 1, 2, ...
uint64_t testHash(uint64_t index) {
    // Each step (adding a constant, xor with a right shift, multiplying by an odd constant) can be
    // undone modulo 2^64, so two indices never share a hash. The exact counts expected from sparse
    // sketches rest on this.
    uint64_t x = index + 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}
//---------------------------------------------------------------------------
/// The (register, cell) of a hash, by counting the zero bits below the register one at a time
std::pair<unsigned, unsigned> testCell(uint64_t hash) {
    // Bits 63 to 58 select the register, and the cell is the number of zeros from bit 57
    // downwards. If bit 55 is the highest one set below the register, the cell is 2; if all 58
    // bits are zero, the loop ends at 58, the last cell.
    unsigned cell = 0;
    while (cell < 58 && !(hash & (uint64_t(1) << (57 - cell)))) ++cell;
    return {static_cast<unsigned>(hash >> 58), cell};
}
//---------------------------------------------------------------------------
/// Adds the hashes first to last-1 to a 64-register sketch
void addToSketch(uint8_t sketch[64], uint64_t first, uint64_t last) {
    // Only raises registers, so the caller must zero the array first; several ranges may then be
    // added one after the other, and repeated hashes change nothing.
    for (uint64_t index = first; index < last; ++index) {
        auto [r, j] = testCell(testHash(index));
        // Stores the cell plus one, which leaves 0 free to mean an empty register and makes 59 the
        // largest value.
        sketch[r] = std::max<uint8_t>(sketch[r], static_cast<uint8_t>(j + 1));
    }
}
//---------------------------------------------------------------------------
/// A 64-register sketch as n random hashes would leave it: per register the
/// largest of Poisson(n / 64) values with P(value > k) = 2^-k, capped at 59
void simulateSketch(uint8_t sketch[64], double n, uint64_t salt) {
    for (unsigned r = 0; r < 64; ++r) {
        // Keeps the top 53 bits of the hash, as many as a double holds exactly, and scales them to
        // [0, 1). Using salt * 64 + r as the index gives each register of each salt its own draw.
        double u = static_cast<double>(testHash(salt * 64 + r) >> 11) * 0x1.0p-53;
        // Inverts the distribution of the maximum, P(max <= k) = exp(-n / 64 * 2^-k): the result
        // is the first k whose probability reaches u. With n = 64 and u = 0.5, k = 0 gives 0.37,
        // which is too small, and k = 1 gives 0.61, so the register becomes 1.
        unsigned k = 0;
        while (k < 59 && u > std::exp(-n / 64 * std::ldexp(1.0, -static_cast<int>(k)))) ++k;
        sketch[r] = static_cast<uint8_t>(k);
    }
}
//---------------------------------------------------------------------------
/// The hash that lands in cell j of register r
uint64_t hashOfCell(unsigned r, unsigned j) { return (uint64_t(r) << 58) | (j < 58 ? uint64_t(1) << (57 - j) : 0); }
//---------------------------------------------------------------------------
/// A counting sketch of the hashes first to last-1
CountingSketch makeCountingSketch(CountingSketch::Mode mode, uint64_t first, uint64_t last) {
    CountingSketch sketch(mode);
    // A sparse sketch turns dense on its own once the range holds more than 335 hashes, so the
    // mode passed in is only the starting layout.
    for (uint64_t index = first; index < last; ++index) sketch.insert(testHash(index));
    return sketch;
}
//---------------------------------------------------------------------------
/// Readers of the sparse layout
uint8_t slotCounter(const CountingSketch& sketch, unsigned slot) { return sketch.getBytes()[4 + slot]; }
// The keys start at byte 424, behind a 4-byte head and one counter byte for each of the 419 slots.
// The copy avoids reading a uint64_t through a byte pointer.
uint64_t slotKey(const CountingSketch& sketch, unsigned slot) {
    uint64_t key;
    memcpy(&key, sketch.getBytes() + 424 + 8 * slot, 8);
    return key;
}
// The number of occupied slots, low byte first; inserting a key again raises its counter but not
// this number.
unsigned storedHashes(const CountingSketch& sketch) { return sketch.getBytes()[2] | (sketch.getBytes()[3] << 8); }
//---------------------------------------------------------------------------
/// A key whose home slot is home; index tells keys of the same home apart
uint64_t keyAtHome(unsigned home, uint64_t index) { return home + CountingSketch::slotCount * (index + 1000); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DistinctCount, ExtremeSketches) {
    uint8_t sketch[64];
    memset(sketch, 0, sizeof(sketch));
    // Exact comparison is intended: no registers set must give 0 itself, not a small positive
    // estimate.
    EXPECT_EQ(estimateDistinctCount(sketch), 0);
    memset(sketch, 59, sizeof(sketch));
    EXPECT_EQ(estimateDistinctCount(sketch), std::numeric_limits<double>::infinity());
    // A damaged stored sketch counts its out-of-range registers as saturated
    memset(sketch, 255, sizeof(sketch));
    EXPECT_EQ(estimateDistinctCount(sketch), std::numeric_limits<double>::infinity());
    memset(sketch, 0, sizeof(sketch));
    // A single bad register among empty ones must behave like 59, so that the clamping is also
    // checked where the result is finite.
    sketch[3] = 200;
    uint8_t saturated[64] = {};
    saturated[3] = 59;
    EXPECT_EQ(estimateDistinctCount(sketch), estimateDistinctCount(saturated));
}
//---------------------------------------------------------------------------
TEST(DistinctCount, EstimatesOfRandomHashes) {
    seedSketchRandom(1);
    for (uint64_t n : {1, 2, 100, 10000, 1000000}) {
        SCOPED_TRACE(n);
        uint8_t expected[64] = {};
        addToSketch(expected, 0, n);
        // A sketch of 64 registers is coarse, hence the wide bound: for n = 100, anything from 60
        // to 140 passes.
        EXPECT_NEAR(estimateDistinctCount(expected), n, 0.4 * n);

        auto counting = makeCountingSketch(CountingSketch::Mode::Dense, 0, n);
        uint8_t registers[64];
        counting.toRegisters(registers);
        // Large counters step at random, but an insert never takes a cell back to zero, so the
        // registers match the model exactly for every n.
        EXPECT_EQ(memcmp(registers, expected, 64), 0);
        // Probabilistic counting cannot tell a handful of hashes from none
        if (n >= 100) {
            EXPECT_NEAR(counting.estimate(), n, 0.4 * n);
        }

        // Reached for n = 1, 2 and 100, where the sketch still holds every hash and must count
        // exactly instead of estimating.
        if (n <= CountingSketch::maxSparseHashes) {
            auto sparse = makeCountingSketch(CountingSketch::Mode::Sparse, 0, n);
            EXPECT_EQ(sparse.estimate(), n);
            sparse.toRegisters(registers);
            EXPECT_EQ(memcmp(registers, expected, 64), 0);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DistinctCount, NearlyUnbiasedUpToSaturation) {
    // Cardinalities beyond any real table, where registers reach 59; the mean of 50 sketches
    for (double n : {1e3, 1e9, 1e18, 5e19}) {
        // At n = 5e19 a register expects about 7.8e17 hashes, and 1 - exp(-7.8e17 / 2^58) puts
        // roughly 93% of the registers at the cap of 59. The estimator must correct for that.
        SCOPED_TRACE(n);
        double sum = 0;
        for (uint64_t salt = 0; salt < 50; ++salt) {
            uint8_t sketch[64];
            simulateSketch(sketch, n, salt);
            sum += estimateDistinctCount(sketch);
        }
        // Averaging 50 independent sketches shrinks the scatter about sevenfold, so this tight
        // bound tests the bias of the estimator rather than the luck of one sketch.
        EXPECT_NEAR(sum / 50, n, 0.1 * n);
    }
}
//---------------------------------------------------------------------------
TEST(DistinctCount, IntersectionFallsBackToLowerSketch) {
    struct Case {
        const char* name;
        uint64_t firstA, lastA, firstB, lastB;
        bool inclusionExclusion;
    };
    // The true overlaps are 100000, 0, 500 and 5000 hashes. Only the first is large enough, both
    // in itself and relative to the sets, for the difference of three noisy estimates to be used.
    const Case cases[] = {
        {"large overlap", 0, 200000, 100000, 300000, true},
        {"disjoint: negative estimate", 0, 1000000, 1000000, 2000000, false},
        {"small overlap: below 1000", 0, 2000, 1500, 3500, false},
        {"overlap below a tenth of the lower estimate", 0, 200000, 195000, 395000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t a[64] = {}, b[64] = {}, unionSketch[64], lowerSketch[64];
        addToSketch(a, c.firstA, c.lastA);
        addToSketch(b, c.firstB, c.lastB);
        for (unsigned r = 0; r < 64; ++r) {
            unionSketch[r] = std::max(a[r], b[r]);
            lowerSketch[r] = std::min(a[r], b[r]);
        }
        double e = estimateDistinctCount(a) + estimateDistinctCount(b) - estimateDistinctCount(unionSketch);
        double l = estimateDistinctCount(lowerSketch);
        double result = estimateDistinctIntersection(a, b);
        if (c.inclusionExclusion) {
            // If both formulas gave the same number, the next check could not tell which one was
            // used.
            EXPECT_NE(e, l);
            EXPECT_EQ(result, e);
        } else {
            EXPECT_EQ(result, l);
        }
        // Swapping the arguments must not change even the last bit: maximum, minimum and the sum
        // of two doubles do not depend on the order.
        EXPECT_EQ(estimateDistinctIntersection(b, a), result);
    }
}
//---------------------------------------------------------------------------
TEST(DistinctCount, PcsaDropsOneSmallestAndOneLargest) {
    // Each entry is the first zero cell of a register, not the register value used by the
    // estimators above.
    uint8_t cells[64];
    memset(cells, 0, sizeof(cells));
    EXPECT_EQ(estimateDistinctCountPcsa(cells), 0);
    // An outlier on either side does not move the estimate
    memset(cells, 10, sizeof(cells));
    double uniform = estimateDistinctCountPcsa(cells);
    // Dropping one smallest and one largest entry leaves 62 values of 10, hence the factor 62 and
    // not 64. The result is about 82077; the subtracted term contributes only about 0.0004, yet
    // the tolerance is fine enough to notice if it went missing.
    EXPECT_NEAR(uniform, (std::exp2(10) - std::exp2(-17.5)) / 0.773516 * 62, 1e-9);
    cells[5] = 0;
    cells[40] = 58;
    EXPECT_EQ(estimateDistinctCountPcsa(cells), uniform);
    // Only one largest entry is dropped, so the second 58 now stays among the 62 that count,
    // beside 61 tens.
    cells[41] = 58;
    EXPECT_GT(estimateDistinctCountPcsa(cells), uniform);
}
//---------------------------------------------------------------------------
TEST(CountingSketch, SparseSwitchesToDenseAfter335Hashes) {
    seedSketchRandom(2);
    auto sketch = makeCountingSketch(CountingSketch::Mode::Sparse, 0, 335);
    // A repeated hash takes no new slot, so the full sketch must stay sparse and its estimate must
    // remain 335.
    sketch.insert(testHash(0));
    ASSERT_TRUE(sketch.isSparse());
    EXPECT_EQ(sketch.getSparseHashCount(), 335u);
    EXPECT_EQ(sketch.estimate(), 335);
    EXPECT_EQ(sketch.getCounter(testHash(0)), 2);

    // The 336th distinct hash no longer fits and forces the conversion.
    sketch.insert(testHash(335));
    ASSERT_FALSE(sketch.isSparse());
    double estimate = sketch.estimate();
    // A result of exactly 336 would mean that the sketch still counts hashes instead of estimating
    // from cells.
    EXPECT_NE(estimate, 336);
    EXPECT_NEAR(estimate, 336, 0.4 * 336);

    // Every counted hash reached its cell: the small counters add up exactly
    uint8_t expected[64] = {}, registers[64];
    addToSketch(expected, 0, 336);
    sketch.toRegisters(registers);
    EXPECT_EQ(memcmp(registers, expected, 64), 0);
    unsigned total = 0;
    // In the dense layout every byte is a counter, so the sum over all bytes is the number of
    // inserts: 336 distinct hashes plus one repeat. This holds because no cell gets near the range
    // where counters step at random.
    for (unsigned index = 0; index < CountingSketch::byteSize; ++index) total += sketch.getBytes()[index];
    EXPECT_EQ(total, 337u);
    // Hashes that share a cell share its counter, so after the conversion a count is only a lower
    // bound.
    EXPECT_GE(sketch.getCounter(testHash(0)), 2);
    for (uint64_t index = 0; index < 336; ++index) EXPECT_GE(sketch.getCounter(testHash(index)), 1);
}
//---------------------------------------------------------------------------
TEST(CountingSketch, FirstZeroCellsAndRegisters) {
    // Register 0: every cell; 1: every cell; 2: cells 0-2 and 5; 3: cell 58 only; others empty
    std::vector<uint64_t> hashes;
    // Register 0 with cell 58 yields the hash 0, the same value that empty slots hold as their
    // key. The sparse layout must therefore recognise an occupied slot by its counter, not by its
    // key.
    for (unsigned j = 0; j < 59; ++j) {
        hashes.push_back(hashOfCell(0, j));
        hashes.push_back(hashOfCell(1, j));
    }
    for (unsigned j : {0, 1, 2, 5}) hashes.push_back(hashOfCell(2, j));
    hashes.push_back(hashOfCell(3, 58));
    for (auto mode : {CountingSketch::Mode::Dense, CountingSketch::Mode::Sparse}) {
        SCOPED_TRACE(mode == CountingSketch::Mode::Dense ? "dense" : "sparse");
        CountingSketch sketch(mode);
        for (uint64_t hash : hashes) sketch.insert(hash);
        // A register reports its highest counted cell plus one and ignores gaps: register 2 gives
        // 5 + 1 = 6, and register 3 gives 59 from cell 58 alone.
        uint8_t registers[64], expected[64] = {59, 59, 6, 59};
        sketch.toRegisters(registers);
        EXPECT_EQ(memcmp(registers, expected, 64), 0);
        if (mode == CountingSketch::Mode::Dense) {
            // The first zero cell is looked for up to cell 57 only
            uint8_t firstZeroCells[64] = {58, 58, 3, 0};
            // The estimate looks at the first gap instead: register 2 stops at cell 3 although
            // cell 5 is counted, and register 3 gives 0 although its last cell is counted.
            EXPECT_EQ(sketch.estimate(), estimateDistinctCountPcsa(firstZeroCells));
        }
    }
}
//---------------------------------------------------------------------------
TEST(CountingSketch, DenseInsertAndErase) {
    CountingSketch sketch;
    uint64_t hash = testHash(7);
    sketch.insert(hash);
    sketch.insert(hash);
    EXPECT_EQ(sketch.getCounter(hash), 2);
    sketch.erase(hash);
    EXPECT_EQ(sketch.getCounter(hash), 1);
    sketch.erase(hash);
    // One erase more than there were inserts: the counter must stay at 0 and not wrap around to
    // 255.
    sketch.erase(hash);
    EXPECT_EQ(sketch.getCounter(hash), 0);
    uint8_t registers[64], empty[64] = {};
    // Removing the last hash of a cell must lower the register again, which a sketch storing only
    // maxima could not do.
    sketch.toRegisters(registers);
    EXPECT_EQ(memcmp(registers, empty, 64), 0);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A sparse sketch with colliding keys around slot 100
class CountingSketchSparseTable : public testing::Test {
    protected:
    CountingSketch sketch{CountingSketch::Mode::Sparse};
    // keyAtHome adds a multiple of slotCount to the home, so a, b and c leave the same remainder
    // and compete for slot 100.
    const uint64_t a = keyAtHome(100, 0), b = keyAtHome(100, 1), c = keyAtHome(100, 2);
    const uint64_t x = keyAtHome(101, 0), y = keyAtHome(102, 0), z = keyAtHome(105, 0);

    /// Expect the keys in consecutive slots from first on, each with counter 1, and the slot after them empty
    void expectSlots(unsigned first, std::vector<uint64_t> keys) {
        unsigned slot = first;
        for (uint64_t key : keys) {
            EXPECT_EQ(slotKey(sketch, slot), key) << "slot " << slot;
            EXPECT_EQ(slotCounter(sketch, slot), 1) << "slot " << slot;
            EXPECT_EQ(sketch.getCounter(key), 1) << "slot " << slot;
            // Slots form a ring, so the slot after the last one is slot 0.
            slot = (slot + 1) % CountingSketch::slotCount;
        }
        EXPECT_EQ(slotCounter(sketch, slot), 0) << "slot " << slot;
        // The key must be zeroed along with the counter; an erase that left the old key behind
        // would fail here.
        EXPECT_EQ(slotKey(sketch, slot), 0u) << "slot " << slot;
    }

    // x first takes its home 101. b, one slot from home, pushes it to 102, and c, two slots from
    // home, pushes it on to 103. y starts at 102 but finds room only at 104, while z gets its home
    // 105.
    void SetUp() override {
        // b and c displace x, which is closer to its home; y and z end up behind
        for (uint64_t key : {x, a, b, c, y, z}) sketch.insert(key);
        expectSlots(100, {a, b, c, x, y, z});
        ASSERT_EQ(storedHashes(sketch), 6u);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CountingSketchSparseTable, RobinHoodOrder) {
    // Probe distances: a 0, b 1, c 2, x 2, y 2, z 0 (z at its home slot 105)
    EXPECT_EQ(sketch.getCounter(keyAtHome(100, 3)), 0);
    // This absent key meets y in its home slot 104 and then z in 105. z sits at its home while the
    // key would already be one slot away, so the key cannot be stored any further on.
    EXPECT_EQ(sketch.getCounter(keyAtHome(104, 0)), 0);
}
//---------------------------------------------------------------------------
TEST_F(CountingSketchSparseTable, EraseClosesGap) {
    // Gives a counter of 2, so that the first erase only counts down; the slot is freed when the
    // counter reaches 0.
    sketch.insert(a);
    EXPECT_EQ(slotCounter(sketch, 100), 2);
    sketch.erase(a);
    EXPECT_EQ(slotCounter(sketch, 100), 1);
    EXPECT_EQ(storedHashes(sketch), 6u);

    // The emptied slot is refilled by the followers away from their home; z stays at home
    sketch.erase(a);
    EXPECT_EQ(sketch.getCounter(a), 0);
    EXPECT_EQ(storedHashes(sketch), 5u);
    // Each follower moves back by one slot, leaving 104 empty. Moving z as well would put it in
    // front of its home, where a lookup starting at 105 would miss it.
    expectSlots(100, {b, c, x, y});
    expectSlots(105, {z});

    // Erases from the middle of the run: b and c stay put, and y moves from 103 to its home 102.
    sketch.erase(x);
    expectSlots(100, {b, c, y});
    expectSlots(105, {z});
    EXPECT_EQ(storedHashes(sketch), 4u);
}
//---------------------------------------------------------------------------
TEST_F(CountingSketchSparseTable, EraseOfAbsentKeyChangesNothing) {
    std::vector<uint8_t> before(sketch.getBytes(), sketch.getBytes() + CountingSketch::byteSize);
    // Covers homes at the start, in the middle and at the end of the run and one in an empty area.
    // Comparing all bytes also reveals a wrongly lowered counter of a neighbour or a changed
    // number of stored hashes.
    for (uint64_t key : {keyAtHome(100, 5), keyAtHome(102, 5), keyAtHome(104, 0), keyAtHome(300, 0)}) sketch.erase(key);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sketch.getBytes()));
}
//---------------------------------------------------------------------------
TEST(CountingSketch, SparseTableWrapsAround) {
    CountingSketch sketch(CountingSketch::Mode::Sparse);
    uint64_t s0 = keyAtHome(417, 0), s1 = keyAtHome(417, 1), s2 = keyAtHome(417, 2), p0 = keyAtHome(418, 0);
    // p0 wraps to slot 0, one from its home; s2 arrives there two from its home and displaces it
    for (uint64_t key : {s0, s1, p0, s2}) sketch.insert(key);
    EXPECT_EQ(slotKey(sketch, 417), s0);
    EXPECT_EQ(slotKey(sketch, 418), s1);
    EXPECT_EQ(slotKey(sketch, 0), s2);
    EXPECT_EQ(slotKey(sketch, 1), p0);

    // Closing the gap must work across the end of the table: s2 moves from slot 0 back to 418 and
    // p0 from 1 to 0. The distance from home has to be taken modulo slotCount, as p0 in slot 0
    // with home 418 is one step away, not minus 418.
    sketch.erase(s0);
    EXPECT_EQ(slotKey(sketch, 417), s1);
    EXPECT_EQ(slotKey(sketch, 418), s2);
    EXPECT_EQ(slotKey(sketch, 0), p0);
    EXPECT_EQ(slotCounter(sketch, 1), 0);
    for (uint64_t key : {s1, s2, p0}) EXPECT_EQ(sketch.getCounter(key), 1);
    EXPECT_EQ(sketch.getCounter(s0), 0);
}
//---------------------------------------------------------------------------
TEST(CountingSketch, Intersection) {
    seedSketchRandom(3);
    using Mode = CountingSketch::Mode;
    // Both sparse: exact
    auto sparseA = makeCountingSketch(Mode::Sparse, 0, 200), sparseB = makeCountingSketch(Mode::Sparse, 100, 150);
    // The second range, 100 to 149, lies entirely within the first, so all 50 of its hashes are
    // shared.
    EXPECT_EQ(sparseA.estimateIntersection(sparseB), 50);
    EXPECT_EQ(sparseB.estimateIntersection(sparseA), 50);

    // One sparse: the sparse keys whose cell is counted in the dense sketch
    auto dense = makeCountingSketch(Mode::Dense, 100, 2100);
    std::set<std::pair<unsigned, unsigned>> denseCells;
    for (uint64_t index = 100; index < 2100; ++index) denseCells.insert(testCell(testHash(index)));
    unsigned expected = 0;
    // A dense sketch knows only cells, so hashes 0 to 99 also count when their cell happens to be
    // taken. The expected value is thus at least the true overlap of 100 and may exceed it.
    for (uint64_t index = 0; index < 200; ++index) expected += denseCells.count(testCell(testHash(index)));
    EXPECT_EQ(sparseA.estimateIntersection(dense), expected);
    EXPECT_EQ(dense.estimateIntersection(sparseA), expected);

    // Both dense: inclusion-exclusion when plausible, else the lower sketch
    auto firstZeroCells = [](const CountingSketch& first, const CountingSketch& second, bool both, uint8_t cells[64]) {
        // The union has to be read from the raw counters, as it does not follow from the two first
        // zero cells. If one sketch has cells 0 and 2 and the other cell 1, their first zeros are
        // 1 and 0, but that of the union is 3.
        for (unsigned r = 0; r < 64; ++r) {
            unsigned j = 0;
            for (; j < 58; ++j) {
                bool firstZero = !first.getBytes()[r * 59 + j], secondZero = !second.getBytes()[r * 59 + j];
                if (both ? (firstZero && secondZero) : (firstZero || secondZero)) break;
            }
            cells[r] = static_cast<uint8_t>(j);
        }
    };
    auto denseA = makeCountingSketch(Mode::Dense, 0, 200000);
    struct Case {
        const char* name;
        uint64_t firstB, lastB;
        bool inclusionExclusion;
    };
    const Case cases[] = {
        {"large overlap", 100000, 300000, true},
        {"disjoint", 1000000, 1200000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto denseB = makeCountingSketch(Mode::Dense, c.firstB, c.lastB);
        uint8_t unionCells[64], lowerCells[64];
        firstZeroCells(denseA, denseB, true, unionCells);
        firstZeroCells(denseA, denseB, false, lowerCells);
        double e = denseA.estimate() + denseB.estimate() - estimateDistinctCountPcsa(unionCells);
        double l = estimateDistinctCountPcsa(lowerCells);
        double result = denseA.estimateIntersection(denseB);
        // Needed in both cases: only when the two formulas differ does the next check show which
        // one was chosen.
        EXPECT_NE(e, l);
        EXPECT_EQ(result, c.inclusionExclusion ? e : l);
        EXPECT_EQ(denseB.estimateIntersection(denseA), result);
        if (c.inclusionExclusion) {
            EXPECT_NEAR(result, 100000, 40000);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ApproximateCounter, IncrementAndDecrement) {
    struct Case {
        uint8_t before;
        bool increment;
        uint8_t after;
    };
    // Counters are exact up to 128, and even the step from 128 to 129 is certain. 0 cannot go
    // lower and 191 does not go higher; both then report that nothing changed.
    const Case cases[] = {
        {0, true, 1}, {126, true, 127}, {127, true, 128}, {128, true, 129}, {191, true, 191},
        {0, false, 0}, {1, false, 0}, {127, false, 126}, {128, false, 127},
    };
    seedSketchRandom(4);
    for (const auto& c : cases) {
        // Streaming a uint8_t directly would print a character instead of its number.
        SCOPED_TRACE(testing::Message() << (c.increment ? "increment " : "decrement ") << unsigned(c.before));
        // Deterministic steps regardless of the random state
        for (unsigned trial = 0; trial < 64; ++trial) {
            uint8_t counter = c.before;
            bool changed = c.increment ? ApproximateCounter::increment(counter) : ApproximateCounter::decrement(counter);
            ASSERT_EQ(counter, c.after);
            ASSERT_EQ(changed, c.before != c.after);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ApproximateCounter, ProbabilisticSteps) {
    struct Case {
        const char* name;
        uint8_t before;
        uint8_t value; // 0: increment, 255: decrement, else merge
        uint8_t after;
        double probability;
    };
    // Above 128 a counter steps with probability 2^-(counter - 128), up and down alike: 130 gives
    // 2^-2 = 0.25 and 131 gives 2^-3 = 0.125. Merging multiplies this by the addend, so 16 into
    // 135 gives 16 / 128.
    const Case cases[] = {
        {"increment at 130", 130, 0, 131, 0.25},
        {"increment at 133", 133, 0, 134, 1.0 / 32},
        {"decrement at 129", 129, 255, 128, 0.5},
        {"decrement at 131", 131, 255, 130, 0.125},
        {"merge 1 into 135", 135, 1, 136, 1.0 / 128},
        {"merge 16 into 135", 135, 16, 136, 16.0 / 128},
        {"merge 129 into 135", 135, 129, 136, 2.5 / 128}, // 129 counts as 2 or 3
    };
    seedSketchRandom(5);
    constexpr unsigned trials = 20000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned stepped = 0;
        for (unsigned trial = 0; trial < trials; ++trial) {
            uint8_t counter = c.before;
            if (c.value == 0)
                ApproximateCounter::increment(counter);
            else if (c.value == 255)
                ApproximateCounter::decrement(counter);
            else
                ApproximateCounter::merge(counter, c.value);
            // One call may move the counter by a single step at most, whatever the random number.
            ASSERT_TRUE(counter == c.before || counter == c.after) << unsigned(counter);
            stepped += counter == c.after;
        }
        // The rarest case expects 20000 / 128 = 156 steps with a standard deviation of about 12.5,
        // so the 30% margin of 47 is nearly four deviations wide.
        EXPECT_NEAR(stepped, trials * c.probability, trials * c.probability * 0.3);
    }
}
//---------------------------------------------------------------------------
TEST(ApproximateCounter, Merge) {
    struct Case {
        uint8_t counter, value, result;
    };
    const Case cases[] = {
        {0, 0, 0}, {5, 0, 5}, {0, 5, 5}, {3, 4, 7}, {100, 28, 128},
        {100, 29, 128},  // 129 = 128 + 2^0
        {100, 30, 129},  // 130 = 128 + 2^1
        {127, 127, 134}, // 254 = 128 + 126
        {128, 100, 129}, // 2^0 = 1 step: always
        {130, 130, 131}, // the addend's count is at least the step
        {129, 128, 130},
        {191, 191, 191}, {191, 5, 191}, {3, 191, 191},
    };
    seedSketchRandom(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << unsigned(c.counter) << " + " << unsigned(c.value));
        // Repeats each merge to show that chance plays no part: a step taken with probability one
        // half would pass all 64 trials only once in 2^64 runs.
        for (unsigned trial = 0; trial < 64; ++trial) {
            uint8_t counter = c.counter;
            ApproximateCounter::merge(counter, c.value);
            ASSERT_EQ(counter, c.result);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SketchRandom, SeededPerThread) {
    seedSketchRandom(42);
    std::vector<uint64_t> first;
    for (unsigned index = 0; index < 8; ++index) first.push_back(nextSketchRandom());

    // Another thread seeds its own state on first use and leaves this one alone
    seedSketchRandom(42);
    uint64_t otherFirst = 0, anotherFirst = 0;
    std::thread([&] {
        otherFirst = nextSketchRandom();
        for (unsigned index = 0; index < 100; ++index) nextSketchRandom();
    }).join();
    // Each thread is joined before its result is read, since both lambdas write to local variables
    // by reference.
    std::thread([&] { anotherFirst = nextSketchRandom(); }).join();
    // Two threads that never set a seed must not draw the same sequence.
    EXPECT_NE(otherFirst, anotherFirst);
    // The other threads drew more than 100 numbers in between; had they shared this state, the
    // sequence would no longer match.
    for (unsigned index = 0; index < 8; ++index) EXPECT_EQ(nextSketchRandom(), first[index]);

    // The seed is spread by a fixed formula
    seedSketchRandom(43);
    // Pins how a seed becomes the generator state. A different formula would alter the random
    // steps behind every fixed seed used in these tests.
    uint64_t state = (43 * 0x1000000000full) ^ 0x1000000000000021ull;
    EXPECT_EQ(nextSketchRandom(), nextXorShiftRandom(state));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
