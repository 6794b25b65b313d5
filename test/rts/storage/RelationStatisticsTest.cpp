/*
 * Checks a 1024-slot reservoir sample, its exact tuple count and its per-column distinct-value
 * sketches against known answers and recomputed formulas. Tests that feed tuples take a local
 * state from the fixture, pass it to addTuple, directly or through feed, and destroy it. That
 * order matters for totals: tuples passed over since a state's last replacement reach the shared
 * count when the state is destroyed. The random choices come from a counter-based generator, so
 * tests with one state can predict exact skips and slots. Tests with threads check totals, filled
 * slots and whole tuples instead, since their interleaving is not fixed.
 */
#include "StorageTestSupport.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationstatisticstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The result of addTuple for a tuple passed over
constexpr uint32_t passedOver = 0xFFFFFFFFu;
//---------------------------------------------------------------------------
/// u(x) of the generator
double unit(uint64_t value) { return Threefry2x64::toUnit(value); }
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, ThreefryMatchesKnownAnswers) {
    struct Case {
        // The counter words c0 and c1 and the key words k0 and k1 go in; x0 and x1 are the output
        // words expected for them.
        uint64_t c0, c1, k0, k1, x0, x1;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0xf167b032c3b480bdull, 0xe91f9fee4b7a6fb5ull},
        {~0ull, ~0ull, ~0ull, ~0ull, 0xccdec5c917a874b1ull, 0x4df53abca26ceb01ull},
        {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull, 0x082efa98ec4e6c89ull, 0xc3aac71561042993ull, 0x3fe7ae8801aff316ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c0);
        auto [x0, x1] = Threefry2x64::generate(c.c0, c.c1, c.k0, c.k1);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(x1, c.x1);
    }
    // The unit value can be exactly 0 but stays one step of 2^-52 below 1 at the top. An input of
    // 2^11 is 2^-53 of the input range and is expected as 2^-52, so it is rounded up and not lost.
    // A 0 matters to the skip formulas: its logarithm is minus infinity, a case that the skip
    // conversion has to handle.
    EXPECT_EQ(unit(0), 0.0);
    EXPECT_EQ(unit(uint64_t(1) << 11), ldexp(1.0, -52));
    EXPECT_EQ(unit(~0ull), 1.0 - ldexp(1.0, -52));
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, SkipLengthConversion) {
    // A skip as computed in floating point, and the tuple count it must become.
    struct Case {
        double value;
        uint64_t expected;
    };
    // Fractions are cut off, so 7.9 gives 7. The two values from 2^63 on must survive although
    // they exceed a signed 64-bit integer; doubles are 2^11 apart there, so adding 2^12 is exact.
    // Infinities, NaN and 2^64 have no uint64_t value, and a plain cast of them is undefined in
    // C++: they become the largest count.
    const Case cases[] = {
        {0.0, 0},
        {7.9, 7},
        {ldexp(1.0, 63), uint64_t(1) << 63},
        {ldexp(1.0, 63) + ldexp(1.0, 12), (uint64_t(1) << 63) | (uint64_t(1) << 12)},
        {INFINITY, ~0ull},
        {-INFINITY, ~0ull},
        {NAN, ~0ull},
        {ldexp(1.0, 64), ~0ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SkipRecordPool::skipLength(c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, FirstSkipFollowsTheCardinality) {
    // Small relations start Algorithm L from a drawn weight, large ones from k / (N + 1)
    auto [x0, x1] = Threefry2x64::generate(0, 0, 0, 0);
    // 1024 and 1025 sit on the two sides of the switch between the starting weights; 0 is the
    // empty relation.
    for (uint64_t cardinality : {uint64_t(0), uint64_t(1024), uint64_t(1025), uint64_t(1000000)}) {
        SCOPED_TRACE(cardinality);
        StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, cardinality);
        // The drawn weight is the 1024th root of a unit value. For 1000000 rows the weight is 1024
        // / 1000001, about 0.001, which makes the mean skip roughly 976 tuples. The first output
        // word is used for small relations only; the second draws the skip in both cases.
        double w = (cardinality <= 1024) ? exp(log(unit(x0)) / 1024) : 1024.0 / (double(cardinality) + 1);
        StatisticsLocalState state = fixture.newState();
        // 1 - w is the chance of passing over one tuple, so this quotient, cut to an integer, is a
        // geometric draw of how many tuples to pass over before the next replacement.
        EXPECT_EQ(state.skipTotal, static_cast<uint64_t>(log(unit(x1)) / log(1 - w)));
        EXPECT_EQ(state.skipLeft, state.skipTotal);
        // Even with a large starting cardinality the state begins in the fill phase at step 0: the
        // cardinality speaks of rows counted earlier, while the slots are still empty.
        EXPECT_EQ(state.step, 0);
        EXPECT_EQ(state.filling, 1);
        EXPECT_EQ(fixture.statistics->getTupleCount(), cardinality);
        fixture.destroy(state);
        // Destroying a state that was fed nothing must add nothing; the unused skip must not leak
        // into the count.
        EXPECT_EQ(fixture.statistics->getTupleCount(), cardinality);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, FillPhaseTakesSlotsInOrder) {
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)});
    StatisticsLocalState state = fixture.newState();
    // The end of the range is exclusive: the values 100 to 1123 are exactly 1024 tuples, one per
    // slot. During the fill addTuple returns the slot index, so slot 0 holds 100 and slot 1023
    // holds 1123.
    vector<uint32_t> results = fixture.feed(state, 100, 1124);
    for (uint32_t index = 0; index < 1024; ++index) {
        ASSERT_EQ(results[index], index);
        ASSERT_EQ(fixture.slotValue(index), 100 + index);
        ASSERT_EQ(fixture.statistics->getSlotVersion(index), 0);
    }
    // The count is read before the state is destroyed: filled tuples are counted as they are
    // stored, so destroy has nothing left to add and returns 0.
    EXPECT_EQ(fixture.statistics->getTupleCount(), 1024u);
    EXPECT_EQ(fixture.statistics->getFilledSlots(), 1024u);
    EXPECT_EQ(fixture.destroy(state), 0);
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, OneWorkerReplacesAtTheGeneratedSkipsAndSlots) {
    // With one worker the skips, steps and slots follow the generator's
    // counters alone: the expected events come from the formulas directly
    const int64_t total = 40000;
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)});
    StatisticsLocalState state = fixture.newState();
    vector<uint32_t> results = fixture.feed(state, 0, total);

    // A predicted replacement: the index of the tuple in the input, and the slot that it
    // overwrites.
    struct Event {
        int64_t position;
        uint32_t slot;
    };
    vector<Event> expected;
    // Counter 0 gives the starting weight and the first skip; step n later uses counter n + 1, so
    // the start and the steps never share a draw.
    auto [a0, a1] = Threefry2x64::generate(0, 0, 0, 0);
    double w = exp(log(unit(a0)) / 1024);
    uint64_t skip = static_cast<uint64_t>(log(unit(a1)) / log(1 - w));
    // The first 1024 tuples fill the slots without using up the skip, which starts to run only
    // after them.
    int64_t position = 1024 + static_cast<int64_t>(skip);
    for (uint64_t step = 0; position < total; ++step) {
        // The second counter word separates the draws of one step: 1 picks the slot, 0 gives the
        // next weight and skip. The mask with 1023 keeps the slot within the 1024 slots.
        expected.push_back({position, static_cast<uint32_t>(Threefry2x64::generate(step + 1, 1, 0, 0).first & 1023)});
        auto [x0, x1] = Threefry2x64::generate(step + 1, 0, 0, 0);
        // The weight shrinks with each replacement, so the skips tend to grow. It must be updated
        // before the next skip is computed from it.
        w *= exp(log(unit(x0)) / 1024);
        // The added 1 is the replacing tuple itself: after a replacement at 1100, a skip of 5
        // passes over 1101 to 1105 and replaces at 1106.
        position += 1 + static_cast<int64_t>(log(unit(x1)) / log(1 - w));
    }
    // Guards against an empty prediction, with which the comparison below would check little more
    // than the fill.
    ASSERT_GT(expected.size(), 100u);

    // The values fed equal their indexes, so after the fill slot i holds i. Later events overwrite
    // their slot, and the last owner is the value expected in the end.
    vector<int64_t> slotOwner(1024);
    for (int64_t index = 0; index < 1024; ++index) slotOwner[index] = index;
    size_t next = 0;
    for (int64_t index = 1024; index < total; ++index) {
        if (next < expected.size() && expected[next].position == index) {
            // A replacement returns 1024 plus its running number, not the slot it went to. The
            // results of the fill, 0 to 1023, therefore cannot be confused with those of
            // replacements.
            ASSERT_EQ(results[index], 1024 + next) << "tuple " << index;
            slotOwner[expected[next].slot] = index;
            ++next;
        } else {
            ASSERT_EQ(results[index], passedOver) << "tuple " << index;
        }
    }
    for (uint32_t slot = 0; slot < 1024; ++slot) ASSERT_EQ(fixture.slotValue(slot), slotOwner[slot]) << "slot " << slot;

    // Counted are the fill, each used-up skip with its replacement, and on destruction the rest
    fixture.destroy(state);
    EXPECT_EQ(fixture.statistics->getTupleCount(), uint64_t(total));

    // A second run gives the same reservoir
    StatisticsFixture again({typeword::make(SqlTypeId::BigInt)});
    StatisticsLocalState secondState = again.newState();
    EXPECT_EQ(again.feed(secondState, 0, total), results);
    // A slot begins 4 bytes before its tuple, hence the shifted start for a comparison of the
    // whole slot. Comparing raw bytes works because the only column is a bigint; string columns
    // could hold pointers that differ between two runs.
    for (uint32_t slot = 0; slot < 1024; ++slot) ASSERT_EQ(memcmp(again.statistics->getSlotTuple(slot) - 4, fixture.statistics->getSlotTuple(slot) - 4, fixture.statistics->getSlotSize()), 0);
    again.destroy(secondState);
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, CountIsExactAfterTheStatesAreDestroyed) {
    // The counts cover no input, a partial fill, an exact fill, one tuple beyond it and many
    // replacements. The 77 rows already counted must remain: 1025 tuples give 1102.
    for (int64_t fed : {int64_t(0), int64_t(10), int64_t(1024), int64_t(1025), int64_t(50000)}) {
        SCOPED_TRACE(fed);
        StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, 77);
        StatisticsLocalState state = fixture.newState();
        fixture.feed(state, 0, fed);
        fixture.destroy(state);
        EXPECT_EQ(fixture.statistics->getTupleCount(), 77 + uint64_t(fed));
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, HandedBackSkipContinuesWithTheNextClaimer) {
    // The large cardinality makes the weight small and the first skips long, which leaves room to
    // stop in the middle of one. The filler state fills the slots first, so that the next state
    // passes over tuples instead of storing them.
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, 1000000);
    StatisticsLocalState filler = fixture.newState();
    fixture.feed(filler, 0, 1024);

    // A state that only passed over tuples adds them when destroyed
    StatisticsLocalState first = fixture.newState();
    // Needed for the loop below: with a skip of more than 100, none of the 100 tuples fed can be a
    // replacement.
    ASSERT_GT(first.skipTotal, 100u);
    vector<uint32_t> results = fixture.feed(first, 0, 100);
    for (uint32_t result : results) ASSERT_EQ(result, passedOver);
    // The skip and the step are saved while the state is still live, to be compared with what the
    // next state receives.
    uint64_t before = fixture.statistics->getTupleCount(), skip = first.skipTotal;
    uint16_t step = first.step;
    // Destroy returns the number of tuples it adds to the count, here those passed over.
    EXPECT_EQ(fixture.destroy(first), 100);
    EXPECT_EQ(fixture.statistics->getTupleCount(), before + 100);

    // The next claimer takes over the rest of that skip with its step
    StatisticsLocalState second = fixture.newState();
    // A skip of 900 would leave 800 for the next state. Drawing a new skip instead would lose the
    // progress of the 100 tuples already passed over and change which tuples are sampled.
    EXPECT_EQ(second.skipTotal, skip - 100);
    EXPECT_EQ(second.step, step);
    fixture.destroy(second);
    fixture.destroy(filler);
    EXPECT_EQ(fixture.statistics->getTupleCount(), 1000000u + 1024 + 100);
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, PoolGrowsForMoreLiveStates) {
    // Three records: record 0 is never used, record 1 goes to the first
    // state, record 2 holds its successor; further live states make the
    // pool grow, and every one of them samples
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, 0, 3);
    StatisticsLocalState first = fixture.newState();
    fixture.feed(first, 0, 1024);
    vector<StatisticsLocalState> more;
    for (int64_t index = 0; index < 20; ++index) {
        more.push_back(fixture.newState());
        // Record 0 is never handed out, so a spare of 0 means that the state got no record.
        EXPECT_NE(more.back().spare, 0u) << index;
    }
    // The 21 live states hold a record each; with one successor and the unused record 0 that makes
    // at least 23.
    EXPECT_GT(fixture.statistics->getSkipPool().getRecordCount(), 22u);
    // A state's record is its own: feeding every state replaces slots
    int64_t fed = 1024;
    for (auto& state : more) {
        bool replaced = false;
        // Tuples are fed one by one until the state replaces a slot, with a limit of 200000 so
        // that a state that never samples fails the test instead of hanging it. The increment also
        // runs after the replacing tuple, so fed remains the exact number of tuples for the final
        // count.
        for (int64_t stop = fed + 200000; !replaced && fed < stop; ++fed) replaced = fixture.feed(state, fed, fed + 1)[0] != passedOver;
        EXPECT_TRUE(replaced);
    }
    for (auto& state : more) fixture.destroy(state);
    fixture.destroy(first);
    EXPECT_EQ(fixture.statistics->getTupleCount(), uint64_t(fed));
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, ConcurrentStatementsNeverRunThePoolDry) {
    // Two statements with a state per worker each, all live at once, on a
    // pool built for one: every state holds a record
    const uint32_t workers = 4;
    const int64_t perState = 3000;
    // Six records are record 0, one for each of four workers and a successor, while eight states
    // will be live.
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, 0, workers + 2);
    // The threads only count what goes wrong; the expectations run in the main thread after the
    // joins.
    atomic<uint32_t> live{0}, withoutRecord{0};
    vector<thread> threads;
    for (uint32_t worker = 0; worker < 2 * workers; ++worker)
        threads.emplace_back([&, worker] {
            StatisticsLocalState state = fixture.newState();
            if (!state.spare) ++withoutRecord;
            // Raised after newState, so a thread that sees the full number knows that all eight
            // states have been created before it feeds or destroys its own.
            ++live;
            // Bounded: the others are running or done starting
            for (int spin = 0; live.load() < 2 * workers && spin < 100000000; ++spin) this_thread::yield();
            // The ranges of the workers do not overlap: worker 2 feeds 6000 to 8999. Together the
            // eight workers feed 24000 tuples.
            fixture.feed(state, int64_t(worker) * perState, int64_t(worker + 1) * perState);
            fixture.destroy(state);
        });
    for (thread& t : threads) t.join();
    EXPECT_EQ(withoutRecord.load(), 0u);
    EXPECT_EQ(fixture.statistics->getTupleCount(), uint64_t(2 * workers) * perState);
    EXPECT_EQ(fixture.statistics->getFilledSlots(), 1024u);
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, RecordsPassedOverReturnToTheFreeList) {
    // Room for two live states: when one state continues a record handed
    // back by another, its used-up record must become free again
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, 0, 4);
    StatisticsLocalState first = fixture.newState();
    fixture.feed(first, 0, 1024);
    StatisticsLocalState second = fixture.newState();
    // This state was fed nothing, so its whole skip goes back to the pool for another state to
    // continue.
    fixture.destroy(second);
    int64_t fed = 1024;
    // Feeding up to the first replacement makes the first state use up its skip and move on to
    // another record. The increment after the replacing tuple keeps fed equal to the number of
    // tuples, as the last check needs.
    for (bool replaced = false; !replaced; ++fed) {
        ASSERT_LT(fed, 100000);
        replaced = fixture.feed(first, fed, fed + 1)[0] != passedOver;
    }
    StatisticsLocalState third = fixture.newState();
    EXPECT_NE(third.spare, 0u);
    fixture.destroy(third);
    fixture.destroy(first);
    EXPECT_EQ(fixture.statistics->getTupleCount(), uint64_t(fed));
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, ConcurrentWorkersKeepTheCountExact) {
    // Four workers, each running several pipelines with a state of its own
    const uint32_t workers = 4, pipelines = 5;
    const int64_t perPipeline = 6000;
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text)}, 0, workers + 2);
    vector<thread> threads;
    for (uint32_t worker = 0; worker < workers; ++worker)
        threads.emplace_back([&, worker] {
            // Each thread reuses a builder of its own, since the builder is changed for every
            // tuple.
            TupleBuilder builder(fixture.layout);
            for (uint32_t pipeline = 0; pipeline < pipelines; ++pipeline) {
                StatisticsLocalState state = fixture.newState();
                for (int64_t index = 0; index < perPipeline; ++index) {
                    // Gives every tuple of the test a different value: worker 2, pipeline 3, index
                    // 10 gives (2 * 5 + 3) * 6000 + 10 = 78010. The distinct count expected below
                    // is therefore the total number of tuples.
                    int64_t value = (int64_t(worker) * pipelines + pipeline) * perPipeline + index;
                    builder.setInt(0, value).setString(1, "a long string value number " + to_string(value));
                    fixture.statistics->addTuple(builder.tuple.data(), state);
                }
                // Ending the state with each pipeline hands unfinished skips back while other
                // workers are running, which the exact total must survive.
                fixture.destroy(state);
            }
        });
    for (thread& t : threads) t.join();

    uint64_t total = uint64_t(workers) * pipelines * perPipeline;
    EXPECT_EQ(fixture.statistics->getTupleCount(), total);
    EXPECT_EQ(fixture.statistics->getFilledSlots(), 1024u);
    // Every slot holds a whole tuple: its string names its integer
    for (uint32_t slot = 0; slot < 1024; ++slot) {
        // The string was built from the integer, so a slot mixed from two concurrent writes would
        // show as a mismatch between them.
        const uint8_t* tuple = fixture.statistics->getSlotTuple(slot);
        ASSERT_EQ(stringAt(tuple, fixture.layout, 1).view(), "a long string value number " + to_string(fixture.slotValue(slot)));
    }
    TableSample sample;
    fixture.statistics->computeSample(sample);
    EXPECT_EQ(sample.cardinality, total);
    // A sketch only estimates, so a factor of 1.5 either way is allowed: between 80000 and 180000
    // for the 120000 distinct values.
    EXPECT_GT(sample.columnStatistics[0].distinctCount, total / 1.5);
    EXPECT_LT(sample.columnStatistics[0].distinctCount, total * 1.5);
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, DistinctEstimatesStayNearTheTruth) {
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Integer), typeword::make(SqlTypeId::Text), typeword::make(SqlTypeId::SmallInt)});
    StatisticsLocalState state = fixture.newState();
    TupleBuilder builder(fixture.layout);
    const int64_t total = 100000;
    for (int64_t index = 0; index < total; ++index) {
        // The columns have 100000, 10, 1000 and 1 distinct values, which covers a unique key,
        // small domains and a constant.
        builder.setInt(0, index).setInt(1, index % 10).setString(2, "distinct text number " + to_string(index % 1000)).setInt(3, 4);
        fixture.statistics->addTuple(builder.tuple.data(), state);
    }
    fixture.destroy(state);
    TableSample sample;
    fixture.statistics->computeSample(sample);
    struct Case {
        uint32_t column;
        double truth;
    };
    for (Case c : {Case{0, double(total)}, Case{1, 10}, Case{2, 1000}, Case{3, 1}}) {
        SCOPED_TRACE(c.column);
        double estimate = sample.columnStatistics[c.column].distinctCount;
        // The bounds are relative to the truth: the text column with 1000 values may be estimated
        // from about 667 to 1500.
        EXPECT_GE(estimate, c.truth / 1.5);
        EXPECT_LE(estimate, c.truth * 1.5);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, NullsHashLikeZeroValues) {
    // A NULL in a nullable fixed-width column raises register 0 to 59
    {
        StatisticsFixture fixture({typeword::make(SqlTypeId::Integer, 0, 0, true)});
        StatisticsLocalState state = fixture.newState();
        TupleBuilder builder(fixture.layout);
        // The value is set before the NULL so that old bytes may remain in the column. Hashing
        // them instead of a zero would give a different sketch.
        builder.setInt(0, 12345).setNull(0);
        fixture.statistics->addTuple(builder.tuple.data(), state);
        fixture.destroy(state);
        RelationStatistics::Sketch sketch = fixture.statistics->getSketch(0);
        EXPECT_EQ(sketch[0], 59);
        for (uint32_t index = 1; index < 64; ++index) EXPECT_EQ(sketch[index], 0);
    }
    // A NULL 16-byte value counts as 16 zero bytes, a NULL string as the empty string
    struct Case {
        const char* name;
        TypeWord type;
    };
    for (Case c : {Case{"bignumeric", typeword::make(SqlTypeId::BigNumeric, 30, 2, true)}, Case{"text", typeword::make(SqlTypeId::Text, 0, 0, true)}}) {
        SCOPED_TRACE(c.name);
        StatisticsFixture nulls({c.type}), zeros({c.type});
        StatisticsLocalState nullState = nulls.newState(), zeroState = zeros.newState();
        TupleBuilder nullTuple(nulls.layout), zeroTuple(zeros.layout);
        // Leaves a long string's 16 bytes behind the NULL, for the bignumeric column too, so that
        // the test notices if they are hashed.
        nullTuple.setString(0, "a value long enough to be out of line").setNull(0);
        if (isStringRepresentation(c.type))
            zeroTuple.setString(0, "");
        else
            zeroTuple.setWide(0, 0);
        nulls.statistics->addTuple(nullTuple.tuple.data(), nullState);
        zeros.statistics->addTuple(zeroTuple.tuple.data(), zeroState);
        // The sketches are compared while the states are live: addTuple updates them at once,
        // unlike the count of passed-over tuples.
        EXPECT_EQ(nulls.statistics->getSketch(0), zeros.statistics->getSketch(0));
        nulls.destroy(nullState);
        zeros.destroy(zeroState);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, SlotsKeepPrivateCopiesOfLongStrings) {
    string twoByteCharacters;
    for (int index = 0; index < 300; ++index) twoByteCharacters += "\xC3\xA9";
    struct Case {
        const char* name;
        TypeWord type;
        string text;
        // In bytes, not characters.
        uint32_t storedLength;
    };
    // Text and char are cut after 200 characters: the 600 bytes of 300 two-byte characters become
    // 400, never half a character. Bytea and arrays keep their 300 bytes. The last string has 12
    // bytes, the longest that is still stored inline.
    const Case cases[] = {
        {"text cut to 200 characters", typeword::make(SqlTypeId::Text), string(300, 'a'), 200},
        {"char cut by characters", typeword::make(SqlTypeId::Char, 300), twoByteCharacters, 400},
        {"nullable text", typeword::make(SqlTypeId::Text, 0, 0, true), string(300, 'b'), 200},
        {"text of 200 bytes", typeword::make(SqlTypeId::Text), string(200, 'c'), 200},
        {"bytea whole", typeword::make(SqlTypeId::ByteArray), string(300, 'd'), 300},
        {"text array whole", typeword::arrayOf(typeword::make(SqlTypeId::Text)), string(300, 'e'), 300},
        {"inline", typeword::make(SqlTypeId::Text), "twelve bytes", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsFixture fixture({c.type});
        StatisticsLocalState state = fixture.newState();
        TupleBuilder builder(fixture.layout);
        builder.setString(0, c.text);
        fixture.statistics->addTuple(builder.tuple.data(), state);
        RuntimeString source = stringAt(builder.tuple.data(), fixture.layout, 0);
        RuntimeString stored = stringAt(fixture.statistics->getSlotTuple(0), fixture.layout, 0);
        EXPECT_EQ(stored.length(), c.storedLength);
        EXPECT_EQ(stored.view(), c.text.substr(0, c.storedLength));
        // An inline string lies within the slot's own value, so the checks of its separate copy
        // apply to longer strings only.
        if (!stored.isInline()) {
            EXPECT_NE(stored.data(), source.data());
            EXPECT_EQ(stored.storageClass(), 0u);
            // Cutting happens at the end of the string, so the prefix must stay the same.
            EXPECT_EQ(stored.prefix(), source.prefix());
        }
        fixture.destroy(state);
    }
}
//---------------------------------------------------------------------------
TEST(RelationStatisticsTest, OlderStepsLeaveASlotAlone) {
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Text)});
    TupleBuilder first(fixture.layout), second(fixture.layout);
    first.setInt(0, 1).setString(1, "the first tuple's long string");
    second.setInt(0, 2).setString(1, "the second tuple's long string");
    // Writes slot 7 at step 5 directly, without a local state, to fix the order of arrival that
    // concurrent workers would leave to chance.
    fixture.statistics->storeInSlot(7, 5, first.tuple.data());
    // Step 3 arrives after step 5 and must be ignored, or a slow worker could undo a newer
    // replacement.
    fixture.statistics->storeInSlot(7, 3, second.tuple.data());
    EXPECT_EQ(fixture.slotValue(7), 1);
    EXPECT_EQ(fixture.statistics->getSlotVersion(7), 5);
    // An equal step does overwrite: only a step lower than the slot's version is turned away.
    fixture.statistics->storeInSlot(7, 5, second.tuple.data());
    EXPECT_EQ(fixture.slotValue(7), 2);
    fixture.statistics->storeInSlot(7, 9, first.tuple.data());
    EXPECT_EQ(fixture.slotValue(7), 1);
    EXPECT_EQ(fixture.statistics->getSlotVersion(7), 9);
    // The string must have been replaced along with the integer, or the slot would mix two tuples.
    EXPECT_EQ(stringAt(fixture.statistics->getSlotTuple(7), fixture.layout, 1).view(), "the first tuple's long string");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
