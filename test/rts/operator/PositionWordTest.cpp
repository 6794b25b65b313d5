/*
 * Exercises PositionWord, which keeps a position and its lock in one atomic word: acquire takes
 * the lock and returns the position, release stores the next position and frees the lock, and read
 * gets the position without the lock. The first test lets threads compete for positions while a
 * reader polls; the second takes a 64-bit word through one acquire and release in a single thread.
 */
#include "rts/operator/PositionWord.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <atomic>
#include <latch>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace positionwordtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
TEST(PositionWord, HoldersExcludeEachOtherAndEveryPositionIsTakenOnce) {
    // Each holder moves the position on by one and records what it took; a
    // reader polls the position meanwhile, as progress does
    constexpr uint32_t rounds = 20000;
    const unsigned threadCount = testThreadCount();
    std::atomic<uint32_t> word{0};
    // Plain, not atomic: it is incremented between acquire and release, so two holders at once
    // could lose an increment and the final count would fall short of rounds.
    uint64_t unprotected = 0;
    std::vector<std::vector<uint32_t>> taken(threadCount);
    std::atomic<bool> done{false};
    std::latch start(threadCount + 1);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            while (true) {
                uint32_t position = PositionWord<uint32_t>::acquire(word);
                // The end is noticed while holding the word, so it is released with the position
                // unchanged; otherwise the other threads would wait in acquire and never see the
                // end.
                if (position >= rounds) {
                    PositionWord<uint32_t>::release(word, position);
                    return;
                }
                ++unprotected;
                taken[index].push_back(position);
                PositionWord<uint32_t>::release(word, position + 1);
            }
        });
    std::thread reader([&] {
        start.arrive_and_wait();
        uint32_t last = 0;
        while (!done.load()) {
            uint32_t seen = PositionWord<uint32_t>::read(word);
            // The position never goes back. A lock value such as 0xFFFFFFFF returned in its place
            // would break the upper bound of rounds.
            EXPECT_GE(seen, last);
            EXPECT_LE(seen, rounds);
            last = seen;
        }
    });
    for (auto& thread : threads) thread.join();
    // Set after the takers are joined, so the reader polls through their whole run.
    done.store(true);
    reader.join();
    EXPECT_EQ(unprotected, rounds);
    std::vector<uint8_t> seen(rounds);
    for (auto& list : taken)
        for (uint32_t position : list) ASSERT_EQ(seen[position]++, 0) << position;
    EXPECT_EQ(word.load(), rounds);
}
//---------------------------------------------------------------------------
TEST(PositionWord, WideWordsUseTheSameLockValues) {
    // The lock values stay at the top of the 32-bit range in a 64-bit word too, instead of having
    // all 64 bits set.
    EXPECT_EQ(PositionWord<uint64_t>::held, uint64_t(0xFFFFFFFF));
    EXPECT_EQ(PositionWord<uint64_t>::waited, uint64_t(0xFFFFFFFE));
    std::atomic<uint64_t> word{7};
    EXPECT_EQ(PositionWord<uint64_t>::acquire(word), 7u);
    // No other thread waits, so the word holds held and not waited.
    EXPECT_EQ(word.load(), PositionWord<uint64_t>::held);
    PositionWord<uint64_t>::release(word, 9);
    EXPECT_EQ(PositionWord<uint64_t>::read(word), 9u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
