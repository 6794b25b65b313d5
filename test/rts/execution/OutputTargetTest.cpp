/*
 * Follows one string target through reserving, appending and handing over its text.
 */
#include "rts/execution/OutputTarget.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(StringOutputTarget, PreparesAndAppends) {
    StringOutputTarget target;
    target.prepare(5);
    EXPECT_GE(target.str().capacity(), 5u);
    target.write("ab", 2);
    target.write("cde", 3);
    target.finish();
    EXPECT_EQ(target.str(), "abcde");
    // The room asked for comes on top of what is already written: 5 characters held plus 100 more
    // need a capacity of 105, and the text must survive the growth.
    target.prepare(100);
    EXPECT_GE(target.str().capacity(), 105u);
    EXPECT_EQ(target.take(), "abcde");
    EXPECT_TRUE(target.str().empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
