#include "tools/server/Callback.hpp"
#include <gtest/gtest.h>
#include <array>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace callbacktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(CallbackTest, InlineAndHeapCallablesMoveAndDestroyOnce) {
    auto tracker = make_shared<int>(0);
    // A small capture stays inline, a large one goes to the heap
    array<char, 200> large{};
    large[0] = 'x';
    Callback<string(int)> small([tracker](int n) { return to_string(n + *tracker); });
    Callback<string(int)> big([tracker, large](int n) { return string(1, large[0]) + to_string(n); });
    EXPECT_EQ(tracker.use_count(), 3);
    EXPECT_EQ(small(1), "1");
    EXPECT_EQ(big(2), "x2");
    Callback<string(int)> moved(std::move(big));
    EXPECT_FALSE(big);
    EXPECT_TRUE(moved);
    EXPECT_EQ(moved(3), "x3");
    // Assignment destroys the previous callable without invoking it
    moved = std::move(small);
    EXPECT_EQ(tracker.use_count(), 2);
    EXPECT_EQ(moved(4), "4");
    moved.reset();
    EXPECT_FALSE(moved);
    EXPECT_EQ(tracker.use_count(), 1);
    Callback<void()> empty;
    EXPECT_FALSE(empty);
}
//---------------------------------------------------------------------------
TEST(CallbackTest, MoveOnlyCapturesAndArguments) {
    auto owned = make_unique<int>(5);
    Callback<int(unique_ptr<int>)> add([owned = std::move(owned)](unique_ptr<int> other) { return *owned + *other; });
    EXPECT_EQ(add(make_unique<int>(2)), 7);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
