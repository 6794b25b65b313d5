/*
 * Checks how n-ary functions are found from an operation and its argument types, and how they
 * estimate their results. A lookup must return the very object registered in the table of one
 * particular type, and null when no entry fits. The estimate test sets the inherited default,
 * reached through a minimal subclass, against the one that between supplies itself.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace naryfunctionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
TEST(NaryFunctionsTest, LookupGoesThroughTheTypesTables)
// Each operation is found in the table of the type that holds it
{
    struct Case {
        uint32_t operation;
        vector<TypeWord> arguments;
        SqlTypeId holder;
    };
    // The holder cannot be derived from the arguments by one simple rule. Between on integers sits
    // with Bool, Random moves from Double to Integer once it gets an integer argument, and
    // ClockTimestamp has no argument that could point to TimestampTZ.
    Case cases[] = {
        {operation::And, {boolType, boolType, boolType}, SqlTypeId::Bool},
        {operation::Or, {boolType, boolType}, SqlTypeId::Bool},
        {operation::Between, {integerType, integerType, integerType}, SqlTypeId::Bool},
        {operation::Like, {textType, textType}, SqlTypeId::Text},
        {operation::Random, {}, SqlTypeId::Double},
        {operation::Random, {integerType}, SqlTypeId::Integer},
        {operation::WidthBucket, {doubleType, integerType, doubleType, integerType}, SqlTypeId::Double},
        {operation::ClockTimestamp, {}, SqlTypeId::TimestampTZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(operationName(c.operation).name);
        // A fresh vector for each case makes the size check below speak about this lookup alone.
        vector<TypeWord> parameters;
        const NaryFunction* found = findNaryFunction(c.operation, c.arguments.data(), static_cast<uint32_t>(c.arguments.size()), parameters);
        // The assertion stops the test at a failed lookup, before the table scan compares against
        // a null pointer.
        ASSERT_NE(found, nullptr);
        bool inHolder = false;
        // Operation and function pointer must match in the same entry. Comparing pointers proves
        // that the lookup returned the table's own object and not an equivalent one from another
        // type.
        for (const NaryFunctionEntry& entry : logicForType(typeword::make(c.holder)).naryFunctions()) inHolder |= static_cast<uint32_t>(entry.operation) == c.operation && entry.function == found;
        EXPECT_TRUE(inHolder);
        EXPECT_EQ(parameters.size(), c.arguments.size());
    }
    vector<TypeWord> parameters;
    TypeWord one = integerType, text = textType;
    // Random exists without arguments and with an integer, so this miss is caused by the text
    // argument and not by the operation.
    EXPECT_EQ(findNaryFunction(operation::Random, &text, 1, parameters), nullptr);
    EXPECT_EQ(findNaryFunction(operation::Abs, &one, 1, parameters), nullptr);
    // An operation number past the last one must be answered with null, and a null argument array
    // is fine with a count of 0.
    EXPECT_EQ(findNaryFunction(operation::Last + 1, nullptr, 0, parameters), nullptr);
}
//---------------------------------------------------------------------------
namespace {
/// A function with the default estimate
class PlainFunction final : public NaryFunction {
    public:
    // Overriding nothing but the result type leaves buildEstimate to the base class, which is what
    // the test below measures.
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return integerType; }
};
}
//---------------------------------------------------------------------------
TEST(NaryFunctionsTest, EstimatesOfTheArguments)
// By default the distinct counts combine; between estimates its probability
{
    shared_ptr<ColumnEstimate> arguments[] = {makeDistinctEstimate(10), makeDistinctEstimate(3), makeDistinctEstimate(1)};
    // The counts 10, 3 and 1 give 12, not their product 30 or their sum 14. The figure equals 1 +
    // 9 + 2 + 0, which also agrees with the 1 expected for no arguments.
    EXPECT_DOUBLE_EQ(PlainFunction().buildEstimate(arguments, 3, nullptr, 0)->distinctCount(), 12);
    // With a count of 0 the array must be ignored, and the result counts as one distinct value.
    EXPECT_DOUBLE_EQ(PlainFunction().buildEstimate(arguments, 0, nullptr, 0)->distinctCount(), 1);
    TypeWord types[] = {integerType, integerType, integerType};
    vector<TypeWord> parameters;
    const NaryFunction* between = findNaryFunction(operation::Between, types, 3, parameters);
    ASSERT_NE(between, nullptr);
    shared_ptr<ColumnEstimate> estimate = between->buildEstimate(arguments, 3, nullptr, 0);
    // The argument order matters: the first is the tested value, the second and third are the
    // bounds. The probability is taken from the estimate itself, so the test holds whatever number
    // rangeSelectivity returns.
    EXPECT_DOUBLE_EQ(estimate->truthSelectivity(), arguments[0]->rangeSelectivity(*arguments[1], *arguments[2]));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
