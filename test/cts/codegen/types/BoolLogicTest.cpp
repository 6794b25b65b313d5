/*
 * Runs generated code for three-valued logic, BETWEEN, random numbers and width buckets, and
 * checks each result against a small table, a formula or the runtime's own function. runNary looks
 * up a function by operation and argument types, casts the arguments to the parameter types, and
 * passes a NaryState through evaluateValueOperation to emitNary, which emits the body. The result
 * is a pair: a value with an empty string, or no value with the SQLSTATE raised. Truth values
 * travel as the codes 0, 1 and 2, made by truth and read back by truthCode. The random-number
 * state is a global that all evaluations share, so successive draws continue one sequence.
 */
#include "cts/codegen/types/BoolLogic.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace boollogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
constexpr TypeWord nullableDouble = typeword::make(SqlTypeId::Double, 0, 0, true);
//---------------------------------------------------------------------------
/// The state of the random-number generator of the generated code under test
uint64_t randomState = 0x9E3779B97F4A7C15ull;
//---------------------------------------------------------------------------
/// An n-ary function to generate
struct NaryState {
    /// The function
    const NaryFunction* function;
    /// The result type
    TypeWord resultType;
    /// The number of arguments
    uint32_t count;
};
//---------------------------------------------------------------------------
/// Emits the function on the arguments, the generator's state in a global
void emitNary(void* state, SQLValue* arguments, SQLValue& output) {
    // The pointer is the address of the NaryState local to runNary, which stays alive for the
    // whole evaluation. The type here must match what runNary passes, since a void pointer is not
    // checked.
    auto* nary = static_cast<const NaryState*>(state);
    // The generator is taken from the output and not from an argument, because random may be
    // called with no arguments at all.
    CodeGen& codegen = *output.codegen;
    // Set before generate, so that the source is in place when the function asks for it. The
    // generated code holds the address of the global, which therefore has to outlive each run.
    codegen.setRandomStateSource([&codegen] { return IRPtr(codegen, &randomState); });
    // Strict mode lets bad arguments raise an error, which runNary turns into an SQLSTATE.
    nary->function->generate(output, codegen, arguments, nary->count, nary->resultType, nullptr, 0, nullptr, 0, emitmode::Strict, nullptr);
}
//---------------------------------------------------------------------------
/// The value generated code gives for the operation on the values, or the SQLSTATE it raises
pair<optional<Value>, string> runNary(uint32_t operation, vector<Value> values) {
    vector<TypeWord> types, parameters;
    for (const Value& value : values) types.push_back(value.type);
    // The lookup also fills parameters with the types the function takes. Both the casts and the
    // result type below depend on them, so it has to come first.
    const NaryFunction* function = findNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
    // EXPECT_NE records a failure but carries on, so the check below is still needed to keep a
    // null function from being used.
    EXPECT_NE(function, nullptr);
    if (!function) return {nullopt, "no function"};
    // Arguments already of the parameter type are left alone. The vector is a copy, so the
    // caller's values keep their types. The casts run outside the try block, so the SQLSTATE
    // returned below comes from the evaluation alone.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].type != parameters[i]) values[i] = values[i].castTo(parameters[i]);
    // The result type follows from the parameter types, not the original ones, because the values
    // have been cast by now.
    NaryState state{function, function->resultType(parameters.data(), static_cast<uint32_t>(parameters.size())), static_cast<uint32_t>(values.size())};
    try {
        return {evaluateValueOperation(state.resultType, state.count, values.data(), &emitNary, &state, 0), {}};
    } catch (const RuntimeException& e) {
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// A truth value: 0 false, 1 NULL, 2 true
Value truth(int code, bool nullable = true) {
    // NULL needs a nullable type, so code 1 goes with the default nullable = true.
    TypeWord type = nullable ? nullableBool : boolType;
    return code == 1 ? Value::makeNull(type) : Value::makeBool(type, code == 2);
}
//---------------------------------------------------------------------------
/// The truth code of a result
int truthCode(const Value& value) {
    // NULL is tested first, since a NULL has no truth value to read. The codes are ordered false,
    // NULL, true, which makes AND the minimum and OR the maximum of the operands' codes.
    return value.isNull ? 1 : 2 * value.getBool();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BoolLogicTest, ThreeValuedAndOr)
// FALSE dominates AND and TRUE dominates OR; otherwise a NULL operand makes the result NULL
{
    // Runs all 27 combinations of three operands. For 2, 1, 0 AND gives min = 0, false, and OR
    // gives max = 2, true; for 2, 1, 2 AND gives 1, NULL.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(to_string(a) + ", " + to_string(b) + ", " + to_string(c));
                auto conjunctive = runNary(operation::And, {truth(a), truth(b), truth(c)});
                // Stops the test here if an error was raised, because the next line dereferences
                // the optional.
                ASSERT_TRUE(conjunctive.first);
                EXPECT_EQ(truthCode(*conjunctive.first), min({a, b, c}));
                auto disjunctive = runNary(operation::Or, {truth(a), truth(b), truth(c)});
                ASSERT_TRUE(disjunctive.first);
                EXPECT_EQ(truthCode(*disjunctive.first), max({a, b, c}));
            }
    // Operands that cannot be NULL give a result that cannot be NULL
    auto plain = runNary(operation::And, {truth(2, false), truth(0, false)});
    ASSERT_TRUE(plain.first);
    EXPECT_FALSE(typeword::isNullable(plain.first->type));
    EXPECT_EQ(truthCode(*plain.first), 0);
}
//---------------------------------------------------------------------------
TEST(BoolLogicTest, Between)
// Both bounds inclusive; the symmetric form orders the bounds first; NULL bounds by three-valued AND
{
    Value nullInteger = Value::makeNull(nullableInteger);
    auto integer = [](int32_t v) { return Value::makeInt32(nullableInteger, v); };
    struct Case {
        vector<Value> arguments;
        // The expected truth codes of the two forms, numbered as in truth.
        int plain, symmetric;
    };
    // For 9 between NULL and 5 the plain form is false, as 9 <= 5 already fails, but the symmetric
    // form is NULL, as the unknown bound might be 9 or more. For 3 between 5 and 1 the plain form
    // fails at 3 >= 5, while the symmetric one tests 1 to 5. The row with double, integer and
    // bigint arguments relies on the casts in runNary.
    vector<Case> cases = {
        {{integer(3), integer(1), integer(5)}, 2, 2},
        {{integer(3), integer(5), integer(1)}, 0, 2},
        {{integer(1), integer(1), integer(5)}, 2, 2},
        {{integer(5), integer(5), integer(1)}, 0, 2},
        {{integer(6), integer(1), integer(5)}, 0, 0},
        {{integer(3), nullInteger, integer(5)}, 1, 1},
        {{integer(9), nullInteger, integer(5)}, 0, 1},
        {{nullInteger, integer(1), integer(5)}, 1, 1},
        {{Value::makeDouble(doubleType, 2.5), Value::makeInt32(integerType, 2), Value::makeInt64(bigIntType, 3)}, 2, 2},
        {{Value::makeText(textType, "b"), Value::makeText(textType, "c"), Value::makeText(textType, "a")}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0].toText() + " between " + c.arguments[1].toText() + " and " + c.arguments[2].toText());
        auto plain = runNary(operation::Between, c.arguments);
        ASSERT_TRUE(plain.first);
        EXPECT_EQ(truthCode(*plain.first), c.plain);
        auto symmetric = runNary(operation::BetweenSymmetric, c.arguments);
        ASSERT_TRUE(symmetric.first);
        EXPECT_EQ(truthCode(*symmetric.first), c.symmetric);
    }
}
//---------------------------------------------------------------------------
TEST(BoolLogicTest, Conjunction)
// The join translators' AND of several conditions; one operand is returned as it is
{
    // Calls conjunction directly instead of looking a function up. The emitting lambda captures
    // nothing, so the operand count reaches it through the state pointer.
    auto conjoin = [](vector<Value> values) {
        struct State {
            uint32_t count;
        } state{static_cast<uint32_t>(values.size())};
        return evaluateValueOperation(
            nullableBool, state.count, values.data(), [](void* s, SQLValue* arguments, SQLValue& output) { output = talvo::conjunction(vector<SQLValue>(arguments, arguments + static_cast<State*>(s)->count)); }, &state, 0);
    };
    EXPECT_EQ(truthCode(conjoin({truth(2), truth(1)})), 1);
    EXPECT_EQ(truthCode(conjoin({truth(0), truth(1)})), 0);
    EXPECT_EQ(truthCode(conjoin({truth(1)})), 1);
    EXPECT_EQ(truthCode(conjoin({truth(2), truth(2, false)})), 2);
}
//---------------------------------------------------------------------------
TEST(BoolLogicTest, RandomNumbers)
// Doubles in [0, 1), integers in 0 .. max(n, 1) - 1, NULL for a NULL bound
{
    set<double> doubles;
    for (int i = 0; i < 20; ++i) {
        auto drawn = runNary(operation::Random, {});
        ASSERT_TRUE(drawn.first);
        double value = drawn.first->getDouble();
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        doubles.insert(value);
    }
    // At least 16 of the 20 draws must differ. A state that did not advance between evaluations
    // would give the same number each time and leave one element in the set.
    EXPECT_GT(doubles.size(), 15u);
    // Bounds below 1 act as 1: for -3 the limit is max(-3, 1) = 1, so only 0 may be drawn. A bound
    // of 7 allows 0 to 6.
    for (int32_t bound : {0, -3, 1, 7}) {
        SCOPED_TRACE(bound);
        for (int i = 0; i < 20; ++i) {
            auto drawn = runNary(operation::Random, {Value::makeInt32(integerType, bound)});
            ASSERT_TRUE(drawn.first);
            EXPECT_GE(drawn.first->getInt32(), 0);
            EXPECT_LT(drawn.first->getInt32(), max(bound, 1));
        }
    }
    auto null = runNary(operation::Random, {Value::makeNull(nullableInteger)});
    ASSERT_TRUE(null.first);
    EXPECT_TRUE(null.first->isNull);
}
//---------------------------------------------------------------------------
TEST(BoolLogicTest, WidthBucket)
// The runtime's bucket; a NULL argument gives NULL without calling it
{
    struct Case {
        double operand, low, high;
        int32_t count;
    };
    // The rows cover an operand inside the range, one below it, one equal to the upper bound,
    // reversed bounds and a count of zero.
    Case cases[] = {{5.35, 0.024, 10.06, 5}, {-1, 0, 10, 5}, {10, 0, 10, 5}, {3, 10, 0, 4}, {1, 0, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.operand) + " in " + to_string(c.count));
        // Either expected gets a value or state gets an SQLSTATE, so one table serves results and
        // errors alike.
        optional<int32_t> expected;
        string state;
        try {
            expected = DoubleRuntime::widthBucket(c.operand, c.low, c.high, c.count);
        } catch (const RuntimeException& e) {
            state = e.sqlState();
        }
        auto result = runNary(operation::WidthBucket, {Value::makeDouble(doubleType, c.operand), Value::makeDouble(doubleType, c.low), Value::makeDouble(doubleType, c.high), Value::makeInt32(integerType, c.count)});
        // Equal states also mean that the generated code produced a value whenever the runtime
        // did, which the next line relies on.
        ASSERT_EQ(result.second, state);
        if (expected) EXPECT_EQ(result.first->getInt32(), *expected);
    }
    // The zero count is also in the table above, where the runtime decides the outcome. Here the
    // NULL operand has to win, with no SQLSTATE.
    auto null = runNary(operation::WidthBucket, {Value::makeNull(nullableDouble), Value::makeDouble(doubleType, 0), Value::makeDouble(doubleType, 1), Value::makeInt32(integerType, 0)});
    ASSERT_EQ(null.second, "");
    EXPECT_TRUE(null.first->isNull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
