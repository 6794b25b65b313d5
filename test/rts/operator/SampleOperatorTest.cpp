/*
 * Exercises a reservoir sampler that keeps at most k fixed-size tuples of a stream. The fixture
 * acts as generated code would: it counts a tuple in seen, stores it at its own position while
 * slots are free, and afterwards lets getRandomSlot choose the slot to replace. mergeInto(source,
 * target) folds one reservoir into another, after which the target stands for both streams.
 * Contents are read from data directly or as morsels through a Job. Uniformity is judged by counts
 * over many fixed seeds, everything else by exact values.
 */
#include "rts/operator/SampleOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sampleoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Reservoirs of u64 tuples in the test's transaction
struct SampleOperatorTest : OperatorTest {
    // Owns the operator objects but not their slot memory, which destroy gives back. The objects
    // sit behind pointers, so an address returned by make stays valid while the list grows.
    std::vector<std::unique_ptr<SampleOperator>> operators;

    ~SampleOperatorTest() override {
        // A test may have destroyed an operator that is still listed, as DestroyGivesTheSlotsBack
        // does, so destroy has to accept one whose data is already null.
        for (auto& op : operators) SampleOperator::destroy(op.get());
    }
    /// A new reservoir
    SampleOperator* make(uint64_t k, uint64_t seed, uint64_t tupleSize = 8) {
        operators.push_back(std::make_unique<SampleOperator>());
        SampleOperator::init(operators.back().get(), k, tupleSize, seed);
        return operators.back().get();
    }
    /// Offers a value as generated code does
    static void offer(SampleOperator* op, uint64_t value) {
        // The tuple is counted before its slot is chosen. With capacity 10, positions 0 to 9 go to
        // the slots of the same number, and position 10 is the first to draw.
        uint64_t position = op->seen++;
        uint64_t slot = position < op->capacity ? position : SampleOperator::getRandomSlot(op);
        // A slot at or past the capacity means that the tuple is passed over. Eight bytes are
        // written whatever the tuple size, so offer suits reservoirs of u64 tuples.
        if (slot < op->capacity) std::memcpy(op->slot(slot), &value, 8);
    }
    /// Offers first, first + 1, ..., last - 1
    static void offerRange(SampleOperator* op, uint64_t first, uint64_t last) {
        for (uint64_t value = first; value < last; ++value) offer(op, value);
    }
    /// The stored values
    static std::vector<uint64_t> values(SampleOperator* op) {
        std::vector<uint64_t> result(op->storedCount());
        // An empty result may have a null data pointer, and so may a reservoir without memory;
        // memcpy must not be given either.
        if (!result.empty()) std::memcpy(result.data(), op->data, result.size() * 8);
        return result;
    }
};
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, EmptyReservoirsHoldNothing) {
    // k = 0 or tupleSize = 0: no memory and no morsels; with k = 0 every
    // tuple is passed over
    for (auto [k, size] : {std::pair<uint64_t, uint64_t>{0, 8}, {5, 0}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(k) + " x " + std::to_string(size));
        SampleOperator* op = make(k, 1, size);
        EXPECT_EQ(op->data, nullptr);
        for (unsigned i = 0; i < 100; ++i) {
            // With k = 5 the draws start at position 5, with k = 0 at position 0. The drawn slot
            // is ignored because there is no memory to write to.
            uint64_t position = op->seen++;
            // Draws a slot without dividing by k
            if (position >= k) SampleOperator::getRandomSlot(op);
        }
        SampleOperator* other = make(k, 2, size);
        // The count is set by hand. A merge has to add the stream lengths even when no tuple is
        // stored: 100 + 7 = 107.
        other->seen = 7;
        SampleOperator::mergeInto(other, op);
        EXPECT_EQ(op->seen, 107u);
        JobArea<SampleOperator::Job> area(op);
        EXPECT_TRUE(pickAll<SampleOperator::Morsel>(area.job()).empty());
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, ShortStreamsAreKeptAndConcatenated) {
    SampleOperator* target = make(10, 1);
    SampleOperator* source = make(10, 2);
    // Four and six tuples fill the ten slots exactly, so the merged contents do not depend on the
    // seeds: the target's tuples come first, then the source's, each in stream order.
    offerRange(target, 0, 4);
    offerRange(source, 100, 106);
    EXPECT_EQ(values(target), (std::vector<uint64_t>{0, 1, 2, 3}));
    SampleOperator::mergeInto(source, target);
    EXPECT_EQ(values(target), (std::vector<uint64_t>{0, 1, 2, 3, 100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(target->seen, 10u);
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, OverflowingMergeOffersTheRest) {
    // Three tuples into k - 1: the first fills the last slot, the others
    // continue the stream and replace at most two slots
    const uint64_t k = 8;
    SampleOperator* target = make(k, 1);
    SampleOperator* source = make(k, 2);
    // Fills slots 0 to 6 and leaves slot 7 free for the first tuple of the source.
    offerRange(target, 0, k - 1);
    offerRange(source, 100, 103);
    SampleOperator::mergeInto(source, target);
    EXPECT_EQ(target->seen, k + 2);
    auto result = values(target);
    // Fatal on a mismatch, because the checks below index up to k - 1.
    ASSERT_EQ(result.size(), k);
    uint64_t replaced = 0;
    for (uint64_t i = 0; i + 1 < k; ++i)
        if (result[i] != i) {
            // The value 100 took the free slot 7, so a foreign value in slots 0 to 6 can be 101 or
            // 102 but not 100.
            EXPECT_TRUE(result[i] == 101 || result[i] == 102) << i;
            ++replaced;
        }
    EXPECT_TRUE(result[k - 1] == 100 || result[k - 1] == 101 || result[k - 1] == 102);
    EXPECT_LE(replaced, 2u);
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, PendingSkipsPassTuplesOver) {
    SampleOperator* op = make(10, 3);
    op->seen = 50;
    op->skip = 5;
    // A pending skip is answered with a slot past the capacity: one skip is used up, and 14 is k
    // plus the four that remain.
    EXPECT_EQ(SampleOperator::getRandomSlot(op), 14u);
    EXPECT_EQ(op->skip, 4u);
    // A drawn replacement lies below k and leaves a new skip
    op->skip = 0;
    EXPECT_LT(SampleOperator::getRandomSlot(op), 10u);
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, SamplesAreUniformAndMergesKeepThemUniform) {
    // Over many seeds every value of the combined stream is kept with
    // probability k / n: a single stream, both sides full, a full source
    // into a short target, and a short source into a full target
    struct Case {
        const char* name;
        uint64_t sourceLength, targetLength;
    };
    const uint64_t k = 10, runs = 4000;
    // All four splits add up to n = 400, so the same expectation holds for each of them.
    for (Case c : {Case{"single stream", 400, 0}, Case{"both full", 300, 100}, Case{"full source", 395, 5}, Case{"full target", 5, 395}}) {
        SCOPED_TRACE(c.name);
        uint64_t n = c.sourceLength + c.targetLength;
        std::vector<uint64_t> kept(n);
        for (uint64_t run = 0; run < runs; ++run) {
            // Run 0 uses seeds 1 and 2, run 1 seeds 3 and 4, and so on, so no two reservoirs of a
            // case share a seed. As the seeds are fixed, the counts do not vary between
            // executions.
            SampleOperator* source = make(k, 2 * run + 1);
            SampleOperator* target = make(k, 2 * run + 2);
            // The source gets the values below sourceLength and the target the rest, so values are
            // distinct and serve as indexes into kept.
            offerRange(source, 0, c.sourceLength);
            offerRange(target, c.sourceLength, n);
            SampleOperator::mergeInto(source, target);
            ASSERT_EQ(target->seen, n);
            auto result = values(target);
            ASSERT_EQ(result.size(), k);
            std::sort(result.begin(), result.end());
            // After sorting, a tuple held in two slots would show up as two equal neighbours.
            ASSERT_EQ(std::adjacent_find(result.begin(), result.end()), result.end()) << "a tuple was doubled";
            for (uint64_t value : result) ++kept[value];
            // The slots go back before clear drops the objects, since the fixture's destructor can
            // no longer reach them afterwards. Without this, 8000 reservoirs would pile up in each
            // case.
            SampleOperator::destroy(source);
            SampleOperator::destroy(target);
            operators.clear();
        }
        // Expected runs * k / n = 100 per value; five standard deviations either side
        for (uint64_t value = 0; value < n; ++value) {
            // A value is kept with probability 10 / 400 per run, so its count has a standard
            // deviation of sqrt(4000 * 0.025 * 0.975), about 9.9.
            EXPECT_GT(kept[value], 50u) << value;
            EXPECT_LT(kept[value], 150u) << value;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, TheSeedDecidesTheSample) {
    auto sample = [&](uint64_t seed) {
        SampleOperator* op = make(20, seed);
        offerRange(op, 0, 5000);
        return values(op);
    };
    EXPECT_EQ(sample(42), sample(42));
    // Both seeds are fixed, so the inequality is a repeatable outcome and not a matter of luck.
    EXPECT_NE(sample(42), sample(43));
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, MorselsHoldWholeTuples) {
    // A morsel never cuts a tuple, also when the tuple size does not divide
    // the 20000 bytes; concurrent pickers get every tuple once
    struct Case {
        uint64_t k, tupleSize, seen;
        std::vector<uint64_t> morselBytes;
    };
    // A morsel takes as many whole tuples as fit, but at least one: 833 * 24 = 19992 leaves 4008
    // of 24000 bytes, 2857 * 7 = 19999 leaves 8001 of 28000, and a tuple of 30000 bytes fills a
    // morsel alone.
    const std::vector<Case> cases = {
        {1000, 24, 1000, {19992, 4008}},
        {1000, 24, 300, {7200}},
        {5, 30000, 5, {30000, 30000, 30000, 30000, 30000}},
        {4000, 7, 4000, {19999, 8001}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tupleSize) + " bytes");
        SampleOperator* op = make(c.k, 1, c.tupleSize);
        // No tuples are written: the expected bounds follow from seen, k and the tuple size, and
        // the bytes are not read.
        op->seen = c.seen;
        {
            JobArea<SampleOperator::Job> area(op);
            std::vector<uint64_t> sizes;
            for (auto& morsel : pickAll<SampleOperator::Morsel>(area.job())) sizes.push_back(static_cast<uint64_t>(morsel.end - morsel.begin));
            EXPECT_EQ(sizes, c.morselBytes);
            EXPECT_DOUBLE_EQ(area.job().progress().fraction, 1.0);
        }
        // A second job over the same reservoir starts again at the first tuple, so picking does
        // not use the reservoir up.
        JobArea<SampleOperator::Job> area(op);
        auto morsels = pickAllConcurrently<SampleOperator::Morsel>(area.job(), 8);
        // Eight pickers return their morsels in no fixed order. Sorted by address, each must begin
        // where the one before ended, which rules out gaps and overlaps; the check after the loop
        // rules out a missing tail.
        std::sort(morsels.begin(), morsels.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
        uint8_t* position = op->data;
        for (auto& morsel : morsels) {
            EXPECT_EQ(morsel.begin, position);
            EXPECT_EQ(static_cast<uint64_t>(morsel.end - morsel.begin) % c.tupleSize, 0u);
            position = morsel.end;
        }
        EXPECT_EQ(position, op->data + std::min(c.seen, c.k) * c.tupleSize);
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, SlotsBeyondMemoryRaiseOutOfMemory) {
    // Kept outside the operators list, so the destructor does not call destroy on it after the
    // failed init.
    SampleOperator op;
    try {
        // 2^62 tuples of 8 bytes are 2^65 bytes, which do not fit into 64 bits. The product would
        // wrap to 0, so the size has to be checked before it is used.
        SampleOperator::init(&op, uint64_t(1) << 62, 8, 1);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::OutOfMemory);
    }
}
//---------------------------------------------------------------------------
TEST_F(SampleOperatorTest, DestroyGivesTheSlotsBack) {
    SampleOperator* op = make(1000, 1);
    // Address and size are copied first, because destroy clears the pointer that isReleased needs.
    uint8_t* data = op->data;
    uint64_t size = op->allocatedSize;
    SampleOperator::destroy(op);
    EXPECT_EQ(op->data, nullptr);
    EXPECT_TRUE(isReleased(data, size));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
