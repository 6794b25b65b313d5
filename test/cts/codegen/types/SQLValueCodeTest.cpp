/*
 * Runs generated code for comparisons, casts, constants, conditions, arithmetic and output on real
 * values and checks the results. The helpers of the fixture pack an operation into a state object
 * and hand it with two argument values to evaluateValueOperation, along with emitOperation or
 * emitGeneric, which produce the code. Besides the result, data comes back in two ways: the
 * checked cast overwrites argument 1 with its failure, and the generic emitter leaves the lifetime
 * marker in its state. Expected values come from constant evaluation over a grid of numbers or
 * from tables of cases.
 */
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqlvaluecodetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
constexpr TypeWord nullableVarchar3 = typeword::make(SqlTypeId::Text, 3, 0, true);
// Precision 20 and scale 1, so a payload of -25 stands for -2.5.
constexpr TypeWord bigNumeric201 = typeword::make(SqlTypeId::BigNumeric, 20, 1);
//---------------------------------------------------------------------------
/// The generated operations under test
enum class Operation { Compare, CompareNullsFirst, Equal, NotEqual, Less, LessOrEqual, IsNotDistinctFrom, Cast, CastLenient, CastUnchecked, CastChecked };
//---------------------------------------------------------------------------
/// The state of an emitted operation
struct OperationState {
    /// The operation
    Operation operation;
    /// The target of the casts
    TypeWord target;
};
//---------------------------------------------------------------------------
/// Emits the operation on arguments 0 and 1; the checked cast replaces argument 1 by its failure
void emitOperation(void* state, SQLValue* arguments, SQLValue& output) {
    // The state arrives untyped and must be an OperationState, as nothing checks the cast; the
    // fixture keeps emitter and state type paired.
    auto* operation = static_cast<const OperationState*>(state);
    const SQLValue &a = arguments[0], &b = arguments[1];
    // The code generator is taken from the output, which therefore has to carry one before the
    // call; the operation then replaces the output as a whole.
    CodeGen& codegen = *output.codegen;
    switch (operation->operation) {
        case Operation::Compare:
        // An order is defined for NULLs too, so the result has no indicator; the last flag just
        // moves NULLs before all values.
        case Operation::CompareNullsFirst: output = SQLValue{&codegen, emitCompare(a, b, nullptr, operation->operation == Operation::CompareNullsFirst).id, SQLValue::noValue, integerType, 0}; break;
        case Operation::Equal: output = emitEqual(a, b, nullptr); break;
        case Operation::NotEqual: output = emitNotEqual(a, b, nullptr); break;
        case Operation::Less: output = emitLess(a, b, nullptr); break;
        case Operation::LessOrEqual: output = emitLessOrEqual(a, b, nullptr); break;
        case Operation::IsNotDistinctFrom: output = emitIsNotDistinctFrom(a, b, nullptr); break;
        // The third argument selects the mode: with 1 a failed cast gives NULL and with 2 an
        // overlong text is cut, as CastModesDecideWhatAFailureBecomes shows; 0 is the strict mode.
        case Operation::Cast: output = castValue(a, operation->target, 0); break;
        case Operation::CastLenient: output = castValue(a, operation->target, 1); break;
        case Operation::CastUnchecked: output = castValue(a, operation->target, 2); break;
        case Operation::CastChecked: {
            // The cast can leave the failure absent; a constant false then goes into the argument
            // slot, since the fixture reads a Bool from it in any case.
            IRBool failure;
            output = castValueChecked(a, operation->target, failure);
            arguments[1] = SQLValue{&codegen, (failure.isPresent() ? failure : IRBool(codegen, false)).id, SQLValue::noValue, boolType, 0};
            break;
        }
    }
}
//---------------------------------------------------------------------------
/// The generic value operations under test
enum class Generic { Constant, Condition, ConditionNullTrue, Add, Divide, Output };
//---------------------------------------------------------------------------
/// The state of an emitted generic operation
struct GenericState {
    /// The operation
    Generic operation;
    /// The literal of Constant
    const Value* literal;
    /// The lifetime marker of the result
    uint8_t marker = 0;
};
//---------------------------------------------------------------------------
/// Emits the generic operation on arguments 0 and 1
void emitGeneric(void* state, SQLValue* arguments, SQLValue& output) {
    auto* generic = static_cast<GenericState*>(state);
    CodeGen& codegen = *output.codegen;
    switch (generic->operation) {
        case Generic::Constant: output = sqlConstant(codegen, *generic->literal); break;
        case Generic::Condition:
        // The flag decides what NULL counts as; the result is a plain Bool without indicator.
        case Generic::ConditionNullTrue: output = SQLValue{&codegen, conditionValue(arguments[0], generic->operation == Generic::ConditionNullTrue).id, SQLValue::noValue, boolType, 0}; break;
        case Generic::Add: output = emitAdd(arguments[0], arguments[1]); break;
        case Generic::Divide: output = emitDivide(arguments[0], arguments[1]); break;
        case Generic::Output: {
            // The string target is a temporary of the generated function. It must be initialized
            // before the value is written into it, and finishing it turns the collected text into
            // the result, so the three steps cannot change places.
            IRVariable buffer = IRVariable::temp(codegen, irTypeOfStringTarget());
            codegen.callRuntime(TextRuntime::Descriptors::initializeStringTarget, &buffer.id, 1);
            emitOutputValue(arguments[0], IRPtr(&codegen, buffer.id));
            uint32_t finish[2] = {buffer.id, IRUInt64(codegen, 0).id};
            output = SQLValue{&codegen, codegen.callRuntime(TextRuntime::Descriptors::finishStringTarget, finish, 2), SQLValue::noValue, textType, 0};
            break;
        }
    }
    // This is the marker set while generating; it is known without looking at the computed result.
    generic->marker = output.lifetime;
}
//---------------------------------------------------------------------------
/// Runs generated operations once through the value evaluator inside a transaction
class SQLValueCodeTest : public ::testing::Test {
    protected:
    // The scope holds the address of the transaction, so the transaction is declared first and is
    // destroyed last.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The generated comparison of a and b: the order as an integer, the tests as a nullable Bool
    static Value compare(Operation operation, const Value& a, const Value& b) {
        // Comparisons have no target, so the type word 0 is never read.
        OperationState state{operation, 0};
        Value arguments[2] = {a, b};
        // An order is a plain integer even for NULLs, while the tests can be NULL and need a
        // nullable result type.
        bool order = operation == Operation::Compare || operation == Operation::CompareNullsFirst;
        return evaluateValueOperation(order ? integerType : nullableBool, 2, arguments, &emitOperation, &state, 0);
    }
    /// The generated cast of a value
    static Value cast(Operation operation, const Value& value, TypeWord target) {
        OperationState state{operation, target};
        // The second value only fills the slot that the emitter expects; these casts do not use
        // it.
        Value arguments[2] = {value, Value::makeBool(boolType, false)};
        return evaluateValueOperation(target, 2, arguments, &emitOperation, &state, 0);
    }
    /// The generated generic operation on two values
    static Value generic(Generic operation, TypeWord resultType, const Value& a, const Value& b, const Value* literal = nullptr, uint8_t* marker = nullptr) {
        // The literal is kept as a pointer and must live until the evaluation is over; null will
        // do for the operations other than Constant, which do not look at it.
        GenericState state{operation, literal};
        Value arguments[2] = {a, b};
        Value result = evaluateValueOperation(resultType, 2, arguments, &emitGeneric, &state, 0);
        if (marker) *marker = state.marker;
        return result;
    }
    /// The generated checked cast of a value and its failure
    static Value castChecked(const Value& value, TypeWord target, bool& failed) {
        OperationState state{Operation::CastChecked, target};
        Value arguments[2] = {value, Value::makeBool(boolType, false)};
        // This is the one call with 1 as its last argument, and the one whose emitter changes an
        // argument; the failure is then read from the changed slot. The result is returned even on
        // failure, so callers look at failed first.
        Value result = evaluateValueOperation(target, 2, arguments, &emitOperation, &state, 1);
        failed = arguments[1].getBool();
        return result;
    }
};
//---------------------------------------------------------------------------
/// Values of every number type, around the edges of their ranges
vector<Value> numberGrid() {
    // Several entries are the same number in different types, such as 3 as smallint and integer or
    // -2 as smallint, bigint and double, so equality across types is tested too. Others lie where
    // types stop being exact: 2^63 - 1 has no exact double, and 2^110 does not fit a bigint. NaN,
    // minus infinity and -0.0 cover the special doubles.
    return {
        Value::makeInt16(smallIntType, -2),
        Value::makeInt16(smallIntType, 3),
        Value::makeInt16(smallIntType, 32767),
        Value::makeInt32(integerType, 3),
        Value::makeInt32(integerType, numeric_limits<int32_t>::min()),
        Value::makeInt64(bigIntType, -2),
        Value::makeInt64(bigIntType, numeric_limits<int64_t>::max()),
        Value::makeInt64(bigIntType, int64_t(1) << 62),
        Value::makeInt64(numeric51, -25),
        Value::makeInt64(numeric51, 30),
        Value::makeInt64(numeric51, 1),
        Value::makeInt64(numeric1810, 5),
        Value::makeInt64(numeric1810, -30000000000),
        Value::makeInt128(bigNumeric383, -2000),
        Value::makeInt128(bigNumeric383, 3500),
        Value::makeInt128(bigNumeric383, int128(1) << 110),
        Value::makeInt128(bigNumeric201, -25),
        Value::makeDouble(doubleType, -2.0),
        Value::makeDouble(doubleType, 2.5),
        Value::makeDouble(doubleType, nan("")),
        Value::makeDouble(doubleType, -numeric_limits<double>::infinity()),
        Value::makeDouble(doubleType, 1e300),
        Value::makeDouble(doubleType, -0.0),
    };
}
//---------------------------------------------------------------------------
/// A name of a value for traces
string describe(const Value& value) {
    return sqlTypeSpelling(value.type) + " " + (typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Double) ? to_string(value.getDouble()) : value.toText());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, GeneratedComparisonsAgreeWithConstantOnes) {
    vector<Value> grid = numberGrid();
    // All ordered pairs run, 23 * 23 = 529, so two different entries meet in both directions and
    // each entry also meets itself.
    for (const Value& a : grid) {
        for (const Value& b : grid) {
            SCOPED_TRACE(describe(a) + " against " + describe(b));
            ASSERT_NE(findBinaryOperation(a.type, b.type), nullptr);
            int32_t order = logicForType(a.type).compareConstants(a, b, nullptr);
            // -2 is not an order; the checks below would take it for less.
            ASSERT_NE(order, -2);
            EXPECT_EQ(compare(Operation::Compare, a, b).getInt32(), order);
            // All five tests must follow from the one order, NaN and -0.0 included, so there is no
            // pair for which Less and Equal both hold or for which Equal and NotEqual agree.
            EXPECT_EQ(compare(Operation::Equal, a, b).getBool(), order == 0);
            EXPECT_EQ(compare(Operation::NotEqual, a, b).getBool(), order != 0);
            EXPECT_EQ(compare(Operation::Less, a, b).getBool(), order < 0);
            EXPECT_EQ(compare(Operation::LessOrEqual, a, b).getBool(), order <= 0);
            EXPECT_EQ(compare(Operation::IsNotDistinctFrom, a, b).getBool(), order == 0);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, GeneratedComparisonsPlaceNulls) {
    // Integers evaluate the comparison and mask it; texts branch around it
    struct Case {
        const char* name;
        Value a, b;
        // The expected orders with NULLs after and before all values; they differ only where
        // exactly one side is NULL.
        int32_t nullsLast, nullsFirst;
        // Equal: 0 false, 1 NULL, 2 true
        uint8_t equal;
        bool notDistinct;
    };
    // Integer and text go through the same NULL patterns because they take different paths in the
    // generated code. The long texts agree in their first twelve bytes and beyond, so the
    // comparison has to look further to tell them apart or to find them equal.
    vector<Case> cases = {
        {"integer: NULL left", Value::makeNull(nullableInteger), Value::makeInt32(nullableInteger, 5), 1, -1, 1, false},
        {"integer: NULL right", Value::makeInt32(nullableInteger, 5), Value::makeNull(nullableInteger), -1, 1, 1, false},
        {"integer: both NULL", Value::makeNull(nullableInteger), Value::makeNull(nullableInteger), 0, 0, 1, true},
        {"integer: NULL against a non-nullable type", Value::makeNull(nullableInteger), Value::makeInt64(bigIntType, 5), 1, -1, 1, false},
        {"integer: no NULL", Value::makeInt32(nullableInteger, 4), Value::makeInt64(bigIntType, 5), -1, -1, 0, false},
        {"text: NULL left", Value::makeNull(nullableText), Value::makeText(nullableText, "a"), 1, -1, 1, false},
        {"text: NULL right", Value::makeText(textType, "a"), Value::makeNull(nullableText), -1, 1, 1, false},
        {"text: both NULL", Value::makeNull(nullableText), Value::makeNull(nullableText), 0, 0, 1, true},
        {"text: equal long texts", Value::makeText(nullableText, "a text longer than twelve bytes"), Value::makeText(textType, "a text longer than twelve bytes"), 0, 0, 2, true},
        {"text: a proper prefix first", Value::makeText(nullableText, "a text longer"), Value::makeText(nullableText, "a text longer than twelve bytes"), -1, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare(Operation::Compare, c.a, c.b).getInt32(), c.nullsLast);
        EXPECT_EQ(compare(Operation::CompareNullsFirst, c.a, c.b).getInt32(), c.nullsFirst);
        Value equal = compare(Operation::Equal, c.a, c.b);
        EXPECT_EQ(equal.isNull ? 1 : 2 * equal.getBool(), c.equal);
        Value notEqual = compare(Operation::NotEqual, c.a, c.b);
        // Negating swaps 0 and 2 and leaves NULL at 1, so the same expectation serves both: for 4
        // against 5 Equal is false and gives 0, NotEqual is true and gives 2 - 2 = 0.
        EXPECT_EQ(notEqual.isNull ? 1 : 2 - 2 * notEqual.getBool(), c.equal);
        // Two NULLs count as the same and one NULL as different, so this result is read without a
        // NULL check.
        EXPECT_EQ(compare(Operation::IsNotDistinctFrom, c.a, c.b).getBool(), c.notDistinct);
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, GeneratedCastsAgreeWithExactConstantCoercion) {
    const TypeWord targets[] = {smallIntType, integerType, bigIntType, numeric51, numeric122, bigNumeric383, bigNumeric201, doubleType};
    for (const Value& value : numberGrid()) {
        for (TypeWord target : targets) {
            SCOPED_TRACE(describe(value) + " to " + sqlTypeSpelling(target));
            // coerceTo changes the value in place, so it works on a copy.
            Value coerced = value;
            int32_t code = coerced.coerceTo(target, 0, 0);
            // The strict cast is run only where the constant coercion returned 1; the checked cast
            // below is run for every pair, since its failure comes back as a flag.
            if (code == 1) {
                expectSameValue(cast(Operation::Cast, value, target), coerced);
            }
            bool failed = false;
            Value checked = castChecked(value, target, failed);
            // A checked cast may succeed only where the coercion returned 1, and then with the
            // same value; for code 5 it has to fail. A failure where the coercion returned 1 is
            // not ruled out here.
            if (!failed) {
                EXPECT_EQ(code, 1);
                expectSameValue(checked, coerced);
            }
            if (code == 5) {
                EXPECT_TRUE(failed);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, CastModesDecideWhatAFailureBecomes) {
    struct Case {
        const char* name;
        Operation operation;
        Value value;
        TypeWord target;
        Value expected;
    };
    // 2^40 is beyond the integer range, whose top is 2^31 - 1, and "abcdef" has more than three
    // characters; in lenient mode both become NULL, so those targets are nullable. The numeric
    // -250 with scale 2 is -2.50 and rounds away from zero to -3, and the blank before 17 is
    // skipped.
    vector<Case> cases = {
        {"lenient narrowing overflow is NULL", Operation::CastLenient, Value::makeInt64(bigIntType, int64_t(1) << 40), nullableInteger, Value::makeNull(nullableInteger)},
        {"lenient narrowing that fits", Operation::CastLenient, Value::makeInt64(bigIntType, -40), nullableInteger, Value::makeInt32(nullableInteger, -40)},
        {"lenient overlong text is NULL", Operation::CastLenient, Value::makeText(textType, "abcdef"), nullableVarchar3, Value::makeNull(nullableVarchar3)},
        {"lenient unparsable text is NULL", Operation::CastLenient, Value::makeText(textType, "x"), nullableInteger, Value::makeNull(nullableInteger)},
        {"unchecked overlong text is cut", Operation::CastUnchecked, Value::makeText(textType, "abcdef"), varchar3, Value::makeText(varchar3, "abc")},
        {"strict numeric rounds into integer", Operation::Cast, Value::makeInt64(numeric122, -250), integerType, Value::makeInt32(integerType, -3)},
        {"strict NULL into a nullable type", Operation::Cast, Value::makeNull(nullableText), nullableVarchar3, Value::makeNull(nullableVarchar3)},
        {"strict text into a nullable integer", Operation::Cast, Value::makeText(nullableText, " 17"), nullableInteger, Value::makeInt32(nullableInteger, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameValue(cast(c.operation, c.value, c.target), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, CheckedCastsOfNullFailOnlyIntoNonNullableTypes) {
    bool failed = false;
    // The nullable target can hold the NULL, so no failure is reported.
    expectSameValue(castChecked(Value::makeNull(nullableInteger), typeword::make(SqlTypeId::BigInt, 0, 0, true), failed), Value::makeNull(typeword::make(SqlTypeId::BigInt, 0, 0, true)));
    EXPECT_FALSE(failed);
    castChecked(Value::makeNull(nullableInteger), bigIntType, failed);
    EXPECT_TRUE(failed);
    // Failure is not only about NULL: a checked cast from integer into text reports it even for
    // 42.
    castChecked(Value::makeInt32(integerType, 42), textType, failed);
    EXPECT_TRUE(failed);
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, PairsWithoutACastRaiseWhileGenerating) {
    // Never a silent NULL: the caller asked for a conversion that does not exist
    constexpr TypeWord jsonType = typeword::make(SqlTypeId::JSON);
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        const char* message;
    };
    vector<Case> cases = {
        {"json into integer", Value::makeText(jsonType, "1"), integerType, "cannot cast type json to integer"},
        {"date into integer", Value::makeInt32(dateType, 1), integerType, "cannot cast type date to integer"},
        {"bool into date", Value::makeBool(boolType, true), dateType, "cannot cast type boolean to date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the error code and the message must match, with the type names as SQL spells them.
        EXPECT_EQ(raised([&] { cast(Operation::Cast, c.value, c.target); }), make_pair(string("42846"), string(c.message)));
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, ConstantsOfEveryClassReachGeneratedCode) {
    vector<Value> literals = numberGrid();
    // The numbers are joined by bools, a date, NULLs and texts of three kinds: empty, short and
    // longer than twelve bytes.
    for (Value literal : {Value::makeBool(boolType, true), Value::makeBool(nullableBool, false), Value::makeInt32(dateType, 738000), Value::makeText(textType, ""), Value::makeText(textType, "short"),
             Value::makeText(nullableText, "a literal longer than twelve bytes"), Value::makeNull(nullableInteger), Value::makeNull(nullableText)})
        literals.push_back(literal);
    Value unused = Value::makeBool(boolType, false);
    for (const Value& literal : literals) {
        SCOPED_TRACE(sqlTypeSpelling(literal.type) + " " + (literal.isNull ? string("NULL") : literal.toText()));
        // Starting at 0, the marker can become 2 only through the emitter.
        uint8_t marker = 0;
        expectSameValue(generic(Generic::Constant, literal.type, unused, unused, &literal, &marker), literal);
        EXPECT_EQ(marker, 2);
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, ConditionsDecideWhatNullCounts) {
    struct Case {
        Value value;
        bool nullMeansFalse, nullMeansTrue;
    };
    // Only the NULL row differs between the two columns.
    Case cases[] = {
        {Value::makeBool(boolType, true), true, true},
        {Value::makeBool(nullableBool, false), false, false},
        {Value::makeNull(nullableBool), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.isNull ? string("NULL") : c.value.toText());
        EXPECT_EQ(generic(Generic::Condition, boolType, c.value, c.value).getBool(), c.nullMeansFalse);
        EXPECT_EQ(generic(Generic::ConditionNullTrue, boolType, c.value, c.value).getBool(), c.nullMeansTrue);
    }
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, ArithmeticPromotesItsOperands) {
    // 32767 is the largest smallint, so 32768 comes out only if the smallint is widened to integer
    // before the addition.
    expectSameValue(generic(Generic::Add, integerType, Value::makeInt16(smallIntType, 32767), Value::makeInt32(integerType, 1)), Value::makeInt32(integerType, 32768));
    expectSameValue(generic(Generic::Add, nullableInteger, Value::makeInt32(nullableInteger, 2), Value::makeInt16(smallIntType, -5)), Value::makeInt32(nullableInteger, -3));
    // A NULL divisor gives NULL and is not taken for a division by zero; the next line shows that
    // a real zero raises.
    expectSameValue(generic(Generic::Divide, nullableInteger, Value::makeInt32(integerType, 7), Value::makeNull(typeword::make(SqlTypeId::SmallInt, 0, 0, true))), Value::makeNull(nullableInteger));
    EXPECT_EQ(raised([&] { generic(Generic::Divide, bigIntType, Value::makeInt64(bigIntType, 7), Value::makeInt16(smallIntType, 0)); }).first, "22012");
    // Two smallints stay smallints, so 32767 + 1 raises instead of widening.
    EXPECT_EQ(raised([&] { generic(Generic::Add, smallIntType, Value::makeInt16(smallIntType, 32767), Value::makeInt16(smallIntType, 1)); }).first, "22003");
}
//---------------------------------------------------------------------------
TEST_F(SQLValueCodeTest, OutputWritesTheValueOrNull) {
    Value unused = Value::makeBool(boolType, false);
    struct Case {
        Value value;
        const char* text;
    };
    // A NULL is written as the word NULL, so the result itself is a text and not NULL.
    Case cases[] = {
        {Value::makeInt32(integerType, 42), "42"},
        {Value::makeInt32(nullableInteger, -7), "-7"},
        {Value::makeNull(nullableInteger), "NULL"},
        {Value::makeText(nullableText, "a longer text than twelve"), "a longer text than twelve"},
        {Value::makeNull(nullableText), "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(generic(Generic::Output, textType, c.value, unused).text, c.text);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
