#include "cts/semana/GroupingContext.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupingcontexttest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A slot holding an integer constant
ExpressionPtr integerSlot(int32_t value) {
    return ExpressionPtr(nullptr, std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), value)));
}
//---------------------------------------------------------------------------
/// Parse trees for the grouping expressions
using GroupingContextParse = semanatest::SemanaContextTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupingContext, WindowValuesAreInterned)
// An equal expression gets the existing number and stays with the caller
{
    GroupingContext context;
    ExpressionPtr one = integerSlot(1), two = integerSlot(2), otherOne = integerSlot(1);
    EXPECT_EQ(context.addWindowValue(one), 0u);
    EXPECT_FALSE(one);
    EXPECT_EQ(context.addWindowValue(two), 1u);
    EXPECT_EQ(context.addWindowValue(otherOne), 0u);
    EXPECT_TRUE(otherOne);
    ASSERT_EQ(context.windowValues.size(), 2u);
    EXPECT_EQ(static_cast<ConstExpression&>(*context.windowValues[1]).getValue().getInt32(), 2);
}
//---------------------------------------------------------------------------
TEST(GroupingContext, RegistryNumbersOfOtherKindsAreSkipped)
// A number filed under the same hash for another list, beyond the values, is not a value
{
    GroupingContext context;
    ExpressionPtr one = integerSlot(1);
    context.registryIndex.insert(one->getHash(), 5);
    EXPECT_EQ(context.addWindowValue(one), 0u);
    ExpressionPtr again = integerSlot(1);
    EXPECT_EQ(context.addWindowValue(again), 0u);
    EXPECT_EQ(context.windowValues.size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(GroupingContextParse, GroupingExpressionsAreFoundStructurally)
// The same text written again finds its value number; another text does not
{
    GroupingContext context;
    context.addGroupingExpression(expression("a + 1"), 4);
    context.addGroupingExpression(expression("b"), 7);
    EXPECT_EQ(context.findGroupingExpression(expression("a + 1")), 4);
    EXPECT_EQ(context.findGroupingExpression(expression("b")), 7);
    EXPECT_EQ(context.findGroupingExpression(expression("a + 2")), -1);
    EXPECT_EQ(context.findGroupingExpression(expression("c")), -1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
