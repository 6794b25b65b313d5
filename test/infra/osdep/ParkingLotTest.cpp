#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/WaitTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace parkinglottest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Addresses for tests that need particular buckets; only used as keys
char addressSpace[1 << 16];
//---------------------------------------------------------------------------
/// Two distinct addresses that share a bucket
pair<const void*, const void*> sameBucketPair() {
    vector<const void*> seen(ParkingLot::bucketCount, nullptr);
    for (auto& byte : addressSpace) {
        uint32_t bucket = ParkingLot::bucketIndex(&byte);
        if (seen[bucket]) return {seen[bucket], &byte};
        seen[bucket] = &byte;
    }
    ADD_FAILURE() << "no two addresses share a bucket";
    return {nullptr, nullptr};
}
//---------------------------------------------------------------------------
/// An address whose bucket has never had a node
const void* addressOfUnusedBucket() {
    for (auto& byte : addressSpace)
        if (ParkingLot::nodeCount(&byte) == 0) return &byte;
    ADD_FAILURE() << "every bucket has nodes";
    return nullptr;
}
//---------------------------------------------------------------------------
TEST(ParkConditionTest, HoldsTwoCapturedWords) {
    int a = 1, b = 2;
    ParkCondition empty;
    EXPECT_FALSE(empty);
    ParkCondition condition([&a, &b] { return a == b; });
    ParkCondition copy = condition;
    EXPECT_TRUE(copy);
    EXPECT_FALSE(copy());
    b = 1;
    EXPECT_TRUE(condition());
    EXPECT_TRUE(copy());
}
//---------------------------------------------------------------------------
TEST(ParkingLotTest, UnparkWithoutWaitersHasNoEffect) {
    atomic<bool> ready{false};
    ParkingLot::unpark(&ready, true);
    ParkingLot::unpark(&ready, false);
    EXPECT_EQ(ParkingLot::waiterCount(&ready), 0u);

    // A later park still blocks until the next unpark of the address
    thread waiter([&] { ParkingLot::park(&ready, [&ready] { return ready.load(); }); });
    waitForParkedThreads(&ready, 1);
    ready = true;
    ParkingLot::unpark(&ready, true);
    waiter.join();
    EXPECT_EQ(ParkingLot::waiterCount(&ready), 0u);
}
//---------------------------------------------------------------------------
TEST(ParkingLotTest, TrueConditionCreatesNoNode) {
    const void* address = addressOfUnusedBucket();
    int calls = 0;
    ParkingLot::park(address, [&calls] { return ++calls > 0; });
    ParkingLot::park(address, [&calls] { return ++calls > 0; }, 1000);
    ParkingLot::spinThenPark(address, [&calls] { return ++calls > 0; });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ParkingLot::nodeCount(address), 0u);
}
//---------------------------------------------------------------------------
TEST(ParkingLotTest, SameBucketAddressesWakeSeparately) {
    auto [first, second] = sameBucketPair();
    ASSERT_NE(first, second);
    ASSERT_EQ(ParkingLot::bucketIndex(first), ParkingLot::bucketIndex(second));

    atomic<bool> wakeFirst{false}, wakeSecond{false};
    atomic<int> secondChecks{0};
    thread firstWaiter([&, address = first] { ParkingLot::park(address, [&wakeFirst] { return wakeFirst.load(); }); });
    thread secondWaiter([&, address = second] {
        ParkingLot::park(address, [&] {
            ++secondChecks;
            return wakeSecond.load();
        });
    });
    waitForParkedThreads(first, 1);
    waitForParkedThreads(second, 1);
    int checksWhileParked = secondChecks.load();

    wakeFirst = true;
    ParkingLot::unpark(first, true);
    firstWaiter.join();
    // The other address's waiter was not woken: its condition was not checked again
    EXPECT_EQ(ParkingLot::waiterCount(second), 1u);
    EXPECT_EQ(secondChecks.load(), checksWhileParked);

    wakeSecond = true;
    ParkingLot::unpark(second, false);
    secondWaiter.join();
    EXPECT_EQ(ParkingLot::waiterCount(second), 0u);
}
//---------------------------------------------------------------------------
TEST(ParkingLotTest, TimedParkReturnsAndNodesAreReused) {
    auto [first, second] = sameBucketPair();
    struct Case {
        const char* name;
        const void* address;
        uint64_t timeoutNanos;
    };
    Case cases[] = {{"one nanosecond", first, 1}, {"one microsecond", second, 1000}, {"two milliseconds", first, 2'000'000}};
    ParkingLot::park(first, [] { return false; }, 1);
    uint32_t nodes = ParkingLot::nodeCount(first);
    EXPECT_GE(nodes, 1u);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParkingLot::park(c.address, [] { return false; }, c.timeoutNanos);
        EXPECT_EQ(ParkingLot::waiterCount(c.address), 0u);
        // The idle node of the bucket serves the next address
        EXPECT_EQ(ParkingLot::nodeCount(c.address), nodes);
    }
}
//---------------------------------------------------------------------------
TEST(ParkingLotTest, AThreadParkedAtExitKeepsItsBucket) {
    // A detached thread that is still parked when the process ends: the
    // exit must not destroy the bucket it sleeps in (destroying a condition
    // variable under a waiter hangs the exit; the alarm ends such a child)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(chrono::duration_cast<chrono::seconds>(waitWatchdog).count());
            const void* address = addressSpace + 1;
            thread([address] { ParkingLot::park(address, [] { return false; }); }).detach();
            waitForParkedThreads(address, 1);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}
//---------------------------------------------------------------------------
TEST(ParkingLotStressTest, TurnsOnFewAddressesWakeAll) {
    // Threads take turns on three addresses; each turn wakes every waiter of
    // its address, and only the thread whose turn it is proceeds. A lost
    // wake-up hangs the test.
    constexpr unsigned threadCount = 8, addressCount = 3, rounds = 400;
    atomic<uint64_t> turns[addressCount] = {};
    vector<thread> threads;
    for (unsigned index = 0; index < threadCount; ++index) {
        threads.emplace_back([&, index] {
            auto& turn = turns[index % addressCount];
            uint64_t members = (threadCount - index % addressCount + addressCount - 1) / addressCount;
            uint64_t position = index / addressCount;
            // A park condition captures at most two words: one pointer here
            struct Seat {
                atomic<uint64_t>& turn;
                uint64_t members, position;
            } seat{turn, members, position};
            for (unsigned round = 0; round < rounds; ++round) {
                auto myTurn = [&seat] { return seat.turn.load() % seat.members == seat.position; };
                if (index % 2)
                    ParkingLot::spinThenPark(&turn, myTurn);
                else
                    ParkingLot::park(&turn, myTurn);
                turn.fetch_add(1);
                ParkingLot::unpark(&turn, true);
            }
        });
    }
    for (auto& t : threads) t.join();
    for (unsigned address = 0; address < addressCount; ++address) {
        uint64_t members = (threadCount - address + addressCount - 1) / addressCount;
        EXPECT_EQ(turns[address].load(), members * rounds) << "address " << address;
    }
}
//---------------------------------------------------------------------------
TEST(ParkingLotStressTest, TokensWakeOneConsumerEach) {
    // Producers add tokens one at a time and wake one consumer per token
    constexpr int producers = 2, consumers = 4, tokensPerConsumer = 1500;
    atomic<int> tokens{0};
    atomic<int> consumed{0};
    vector<thread> threads;
    for (int index = 0; index < consumers; ++index) {
        threads.emplace_back([&] {
            for (int taken = 0; taken < tokensPerConsumer;) {
                ParkingLot::park(&tokens, [&tokens] { return tokens.load() > 0; });
                int available = tokens.load();
                if (available > 0 && tokens.compare_exchange_strong(available, available - 1)) {
                    ++taken;
                    ++consumed;
                }
            }
        });
    }
    for (int index = 0; index < producers; ++index) {
        threads.emplace_back([&] {
            for (int token = 0; token < consumers * tokensPerConsumer / producers; ++token) {
                tokens.fetch_add(1);
                ParkingLot::unpark(&tokens, false);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(consumed.load(), consumers * tokensPerConsumer);
    EXPECT_EQ(tokens.load(), 0);
    EXPECT_EQ(ParkingLot::waiterCount(&tokens), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
