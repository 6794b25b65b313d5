#include "infra/osdep/CircularBuffer.hpp"
#include "infra/osdep/WaitableWord.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace circularbuffertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The byte at a stream position of the test data
char patternByte(uint64_t position) { return static_cast<char>((position * 0x9e3779b97f4a7c15ull) >> 56); }
//---------------------------------------------------------------------------
/// The test data of the stream positions [position, position + length)
std::vector<char> pattern(uint64_t position, uint64_t length) {
    std::vector<char> result(length);
    for (uint64_t index = 0; index < length; ++index) result[index] = patternByte(position + index);
    return result;
}
//---------------------------------------------------------------------------
/// Produce length bytes of test data as a producer does
void produce(CircularBuffer& buffer, uint64_t length) {
    buffer.waitForSpace(length);
    auto bytes = pattern(buffer.writePosition(), length);
    // An empty vector's data() may be null, which memcpy must not get
    if (length) memcpy(buffer.at(buffer.writePosition()), bytes.data(), length);
    buffer.commit(length);
}
//---------------------------------------------------------------------------
/// The number of open file descriptors of the process
unsigned openDescriptors() {
    unsigned count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, RegionAcrossTheEndIsContiguous) {
    CircularBuffer buffer(4096);
    produce(buffer, 4086);
    buffer.consume(4086);
    ASSERT_EQ(buffer.writePosition() % 4096, 4086u);
    produce(buffer, 100);
    auto region = buffer.readable();
    ASSERT_EQ(region.data(), buffer.at(4086));
    ASSERT_EQ(region.size(), 100u);
    auto expected = pattern(4086, 100);
    EXPECT_EQ(memcmp(region.data(), expected.data(), 100), 0);
    // The part behind the end lives at the start of the ring
    EXPECT_EQ(memcmp(buffer.at(4096), expected.data() + 10, 90), 0);
    EXPECT_EQ(memcmp(buffer.at(0), expected.data() + 10, 90), 0);
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, SpaceAccounting) {
    struct Case {
        const char* name;
        uint64_t start, inUse;
        uint64_t freeSpace;
    };
    const Case cases[] = {
        {"empty", 0, 0, 4095},
        {"one byte", 0, 1, 4094},
        {"full", 0, 4095, 0},
        {"full across the end", 3000, 4095, 0},
        {"half across the end", 4000, 2048, 2047},
        {"empty after many rounds", 5 * 4096 + 7, 0, 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircularBuffer buffer(4096);
        for (uint64_t moved = 0; moved < c.start; moved += 4000) {
            uint64_t step = std::min<uint64_t>(4000, c.start - moved);
            produce(buffer, step);
            buffer.consume(step);
        }
        produce(buffer, c.inUse);
        EXPECT_EQ(buffer.used(), c.inUse);
        EXPECT_EQ(buffer.freeSpace(), c.freeSpace);
        EXPECT_EQ(buffer.readable().size(), c.inUse);
        EXPECT_EQ(buffer.readPosition(), c.start);
        EXPECT_EQ(buffer.writePosition(), c.start + c.inUse);
        auto expected = pattern(c.start, c.inUse);
        auto readable = buffer.readable();
        EXPECT_EQ(std::vector<char>(readable.begin(), readable.end()), expected);
    }
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, RequestBeyondCapacityRaisesInsteadOfWaitingForEver) {
    CircularBuffer buffer(4096);
    buffer.waitForSpace(4095);
    for (uint64_t n : {4096ull, 1ull << 40}) {
        try {
            buffer.waitForSpace(n);
            ADD_FAILURE() << n;
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::ProgramLimitExceeded);
        }
    }
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, RingHoldsNoDescriptor) {
    unsigned descriptors = openDescriptors();
    CircularBuffer buffer(4096);
    EXPECT_EQ(openDescriptors(), descriptors);
    // Both halves still show the same memory
    buffer.at(0)[0] = 'x';
    EXPECT_EQ(buffer.at(4095)[1], 'x');
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, SetupFailuresRaise) {
    struct Case {
        const char* name;
        uint64_t capacity;
        const char* message;
    };
    const Case cases[] = {
        {"file too large", uint64_t(1) << 62, "failed to truncate memfd"},
        {"address space too small", uint64_t(1) << 46, "failed to allocate buffer virtual memory"},
        {"below the page size", 1024, "failed to map second half of ringbuffer"},
    };
    unsigned descriptors = openDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CircularBuffer buffer(c.capacity);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "XX000");
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed construction keeps no descriptor
        EXPECT_EQ(openDescriptors(), descriptors);
    }
}
//---------------------------------------------------------------------------
TEST(CircularBufferDeathTest, MemfdFailureRaises) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        // Sanitizers need descriptors too: the undefined-behaviour checker
        // verifies an exception's dynamic type once through a pipe (done here
        // beforehand), and the leak checker at exit (skipped by _exit)
        RuntimeException checkedType(sqlstate::InternalError, "");
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &limit);
        try {
            CircularBuffer buffer(4096);
        } catch (const RuntimeException& e) {
            fprintf(stderr, "%s %s\n", e.sqlState().c_str(), e.what());
            _exit(0);
        }
        _exit(1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "XX000 failed to create memfd");
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, ProducerWakesOnlyWithEnoughSpace) {
    CircularBuffer buffer(4096);
    produce(buffer, 4045);
    ASSERT_EQ(buffer.freeSpace(), 50u);
    std::atomic<bool> returned = false;
    std::thread producer([&] {
        buffer.waitForSpace(100);
        returned = true;
    });
    auto awaitMark = [&] {
        while (!buffer.producerWaiting()) std::this_thread::yield();
    };
    awaitMark();
    // The producer's mark does not show in the positions and sizes
    EXPECT_EQ(buffer.readPosition(), 0u);
    EXPECT_EQ(buffer.used(), 4045u);
    EXPECT_EQ(buffer.readable().size(), 4045u);
    EXPECT_EQ(buffer.freeSpace(), 50u);

    // 80 free bytes: the producer wakes, marks the word again and keeps waiting
    buffer.consume(30);
    awaitMark();
    EXPECT_FALSE(returned);
    EXPECT_EQ(buffer.readPosition(), 30u);
    EXPECT_EQ(buffer.used(), 4015u);

    buffer.consume(20);
    producer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(buffer.freeSpace(), 100u);
}
//---------------------------------------------------------------------------
TEST(CircularBuffer, ProducerAndConsumerThreads) {
    // Records of random length move through a small ring; every byte is checked
    struct Case {
        const char* name;
        uint64_t capacity, maxRecord, totalBytes;
    };
    const Case cases[] = {
        {"small records", 4096, 100, uint64_t(2) << 20},
        {"records up to the capacity", 4096, 4095, uint64_t(4) << 20},
        {"larger ring", 65536, 9000, uint64_t(4) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircularBuffer buffer(c.capacity);
        // Tells the consumer about committed bytes
        WaitableWord committed;
        // Records that cross the end of the first mapping; written by the producer only
        uint64_t straddling = 0;
        std::thread producer([&] {
            uint64_t state = 42;
            while (buffer.writePosition() < c.totalBytes) {
                uint64_t length = std::min(1 + nextXorShiftRandom(state) % c.maxRecord, c.totalBytes - buffer.writePosition());
                if (buffer.writePosition() % c.capacity + length > c.capacity) ++straddling;
                produce(buffer, length);
                committed.advanceTo(buffer.writePosition());
                committed.notify();
            }
        });
        // Bytes that differ from the pattern, and reads that crossed the end of the first mapping
        uint64_t mismatches = 0, straddlingReads = 0;
        uint64_t state = 7;
        while (buffer.readPosition() < c.totalBytes) {
            committed.waitUntil([&buffer] { return buffer.used() > 0; });
            auto region = buffer.readable();
            // Consume all or only a part, so that reads start anywhere
            uint64_t length = nextXorShiftRandom(state) % 3 ? region.size() : 1 + nextXorShiftRandom(state) % region.size();
            if (buffer.readPosition() % c.capacity + length > c.capacity) ++straddlingReads;
            auto expected = pattern(buffer.readPosition(), length);
            if (memcmp(region.data(), expected.data(), length) != 0) {
                for (uint64_t index = 0; index < length; ++index) mismatches += region[index] != expected[index];
            }
            buffer.consume(length);
        }
        producer.join();
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(buffer.readPosition(), c.totalBytes);
        EXPECT_GT(straddling, 10u);
        EXPECT_GT(straddlingReads, 10u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
