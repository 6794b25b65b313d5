#include "infra/osdep/LargeStack.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <exception>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace largestacktest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Stack size of the test threads
constexpr size_t smallStackSize = 256 * 1024;
#if defined(__SANITIZE_THREAD__)
/// The thread sanitizer keeps its large thread state at the top of the stack
constexpr size_t threadStackSize = smallStackSize + 768 * 1024;
#else
constexpr size_t threadStackSize = smallStackSize;
#endif
/// Stack bytes each level of the test recursion takes at least
constexpr uint64_t frameBytes = 1024;
/// A depth that needs 100 times the small stack
constexpr uint64_t deepDepth = 100 * smallStackSize / frameBytes;
//---------------------------------------------------------------------------
/// Runs body on a new thread with a small stack that initialises its stack
/// limit first; rethrows what body threw
void runOnSmallStack(const function<void()>& body) {
    struct Start {
        const function<void()>* body;
        exception_ptr error;
    } start{&body, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, threadStackSize), 0);
    pthread_t thread;
    auto run = [](void* data) -> void* {
        auto& s = *static_cast<Start*>(data);
        initStackLimit();
        try {
            (*s.body)();
        } catch (...) {
            s.error = current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &start), 0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (start.error) rethrow_exception(start.error);
}
//---------------------------------------------------------------------------
/// How a recursion ends at depth 0
enum class Bottom { Return, ThrowRuntimeException, ThrowRuntimeError };
//---------------------------------------------------------------------------
/// Sums depth + ... + 1 with at least frameBytes of stack per level,
/// continuing on a large stack whenever the stack runs low
[[gnu::noinline]] uint64_t sumDown(uint64_t depth, Bottom bottom) {
    if (isStackLow()) return callWithLargeStack([=] { return sumDown(depth, bottom); });
    volatile char frame[frameBytes];
    frame[depth % frameBytes] = 1;
    if (!depth) {
        if (bottom == Bottom::ThrowRuntimeException) throw RuntimeException(sqlstate::ProgramLimitExceeded, "stack depth limit exceeded");
        if (bottom == Bottom::ThrowRuntimeError) throw runtime_error("bottom reached");
        return 0;
    }
    return depth + sumDown(depth - 1, bottom) - 1 + frame[depth % frameBytes];
}
//---------------------------------------------------------------------------
TEST(LargeStack, InitStackLimitFitsTheThreadStack) {
    runOnSmallStack([] {
        auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        uintptr_t limit = getStackLimit();
        EXPECT_LT(limit, frame);
        // The limit lies inside the thread's own small stack, not a resource limit's worth below
        EXPECT_GT(limit, frame - threadStackSize);
        EXPECT_FALSE(isStackLow());
        // A second call keeps the limit
        initStackLimit();
        EXPECT_EQ(getStackLimit(), limit);
    });
}
//---------------------------------------------------------------------------
TEST(LargeStack, DeepRecursionCompletes) {
    runOnSmallStack([] {
        uint64_t before = getLargeStackStatistics().allocated;
        EXPECT_EQ(sumDown(deepDepth, Bottom::Return), deepDepth * (deepDepth + 1) / 2);
        // The recursion needed a chain of several large stacks
        uint64_t used = getLargeStackStatistics().allocated - before;
        EXPECT_GE(used, 3u);
        // A second deep call reuses the cached stacks
        EXPECT_EQ(sumDown(deepDepth, Bottom::Return), deepDepth * (deepDepth + 1) / 2);
        EXPECT_EQ(getLargeStackStatistics().allocated - before, used);
    });
}
//---------------------------------------------------------------------------
TEST(LargeStack, ExceptionsKeepTypeAndMessage) {
    struct Case {
        const char* label;
        uint64_t depth;
    };
    Case cases[] = {{"first large stack", 0}, {"deepest of a chain", deepDepth}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        runOnSmallStack([&] {
            try {
                callWithLargeStack([&] { return sumDown(c.depth, Bottom::ThrowRuntimeException); });
                ADD_FAILURE() << "no exception";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "54000");
                EXPECT_STREQ(e.what(), "stack depth limit exceeded");
            }
            try {
                callWithLargeStack([&] { return sumDown(c.depth, Bottom::ThrowRuntimeError); });
                ADD_FAILURE() << "no exception";
            } catch (const runtime_error& e) {
                EXPECT_STREQ(e.what(), "bottom reached");
            }
            // Nothing stays pending: the next call returns normally
            EXPECT_EQ(sumDown(c.depth, Bottom::Return), c.depth * (c.depth + 1) / 2);
        });
    }
}
//---------------------------------------------------------------------------
TEST(LargeStack, StacksAreFreedAtThreadExit) {
    auto before = getLargeStackStatistics();
    LargeStackStatistics during{};
    runOnSmallStack([&] {
        sumDown(deepDepth, Bottom::Return);
        during = getLargeStackStatistics();
    });
    auto after = getLargeStackStatistics();
    // Every stack the thread allocated was freed when it ended, none before
    EXPECT_GE(during.allocated - before.allocated, 3u);
    EXPECT_EQ(during.freed, before.freed);
    EXPECT_EQ(after.freed - before.freed, during.allocated - before.allocated);
}
//---------------------------------------------------------------------------
TEST(LargeStack, LimitFollowsTheStack) {
    runOnSmallStack([] {
        uintptr_t outerLimit = getStackLimit();
        uintptr_t innerLimit = 0, innerFrame = 0;
        callWithLargeStack([&] {
            innerLimit = getStackLimit();
            innerFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        });
        // On the large stack the limit lies below the frame by less than the stack's size
        EXPECT_NE(innerLimit, outerLimit);
        EXPECT_LT(innerLimit, innerFrame);
        EXPECT_GT(innerLimit + largeStackSize, innerFrame);
        // and the caller's limit is back afterwards
        EXPECT_EQ(getStackLimit(), outerLimit);
    });
}
//---------------------------------------------------------------------------
/// Lifts the stack resource limit, then exits with 0 when a new thread's stack
/// limit is sound, with 1 when it is not
[[noreturn]] void exitWithUnlimitedStackCheck() {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &unlimited) != 0) _Exit(2);
    bool sound = false;
    thread t([&] {
        initStackLimit();
        sound = getStackLimit() && !isStackLow();
    });
    t.join();
    _Exit(sound ? 0 : 1);
}
//---------------------------------------------------------------------------
TEST(LargeStackDeathTest, UnlimitedStackResourceLimit) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the hard stack limit is finite";
    // A fresh process, so that the resource limit is read after it was lifted
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithUnlimitedStackCheck(), testing::ExitedWithCode(0), "");
}
//---------------------------------------------------------------------------
TEST(LargeStack, ResultForms) {
    // A result without default constructor, a reference and none
    struct NoDefault {
        explicit NoDefault(int v) : value(v) {}
        int value;
    };
    EXPECT_EQ(callWithLargeStack([] { return NoDefault(7); }).value, 7);
    string text = "abc";
    string& same = callWithLargeStack([&]() -> string& { return text; });
    EXPECT_EQ(&same, &text);
    int calls = 0;
    callWithLargeStack([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // A const callable
    const auto twice = [&calls] { return 2 * calls; };
    EXPECT_EQ(callWithLargeStack(twice), 2);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
