/*
 * Checks char(1) operations along two paths that must agree: constants are compared directly by
 * the TypeLogic of a type, and the same operation is emitted as code and executed by
 * evaluateValueOperation. An OperationState travels as an untyped pointer to emitOperation, which
 * builds the chosen operation from the arguments. Char(1) values are int32 code points in which 0
 * is the blank, so much of the expected behaviour concerns how that blank, trailing blanks and
 * overlong texts map between char(1), char and text. The fixture keeps a transaction in scope
 * while a test runs.
 */
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace char1logictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
constexpr TypeWord charType = typeword::make(SqlTypeId::Char, 0, 0, true);
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1, 0, 0, true);
//---------------------------------------------------------------------------
/// The generated operations under test
enum class Operation { Compare, Equal, Less, LessOrEqual, Cast, CastChecked, Lower, Upper };
//---------------------------------------------------------------------------
/// An operation on arguments 0 and 1
struct OperationState {
    /// The operation
    Operation operation;
    /// The target of casts
    TypeWord target = 0;
    /// The policy of casts (0 raises, 1 NULL, 2 unchecked)
    uint32_t policy = 0;
};
//---------------------------------------------------------------------------
/// Emits the operation; the checked cast replaces argument 1 by its failure
void emitOperation(void* state, SQLValue* arguments, SQLValue& output) {
    auto* s = static_cast<const OperationState*>(state);
    CodeGen& codegen = *output.codegen;
    // r refers to the slot that the checked cast overwrites with its failure, so r must not be
    // read after that store; l is unaffected.
    const SQLValue &l = arguments[0], &r = arguments[1];
    switch (s->operation) {
        // The three-way result is a plain integer, wrapped here without a NULL indicator. Compare
        // is therefore run on operands that are not NULL, while NULL propagation is tested through
        // Equal.
        case Operation::Compare: output = SQLValue{&codegen, emitCompare(l, r, nullptr, false).id, SQLValue::noValue, integerType, 0}; break;
        case Operation::Equal: output = emitEqual(l, r, nullptr); break;
        case Operation::Less: output = emitLess(l, r, nullptr); break;
        case Operation::LessOrEqual: output = emitLessOrEqual(l, r, nullptr); break;
        case Operation::Cast: output = castValue(l, s->target, s->policy); break;
        case Operation::CastChecked: {
            IRBool failure;
            output = castValueChecked(l, s->target, failure);
            // The cast may leave failure unset; a constant false then takes its place, so that
            // argument 1 holds a valid bool in either case.
            arguments[1] = SQLValue{&codegen, (failure.isPresent() ? failure : IRBool(codegen, false)).id, SQLValue::noValue, boolType, 0};
            break;
        }
        case Operation::Lower: output = emitFunction(l, operation::Lower); break;
        case Operation::Upper: output = emitFunction(l, operation::Upper); break;
    }
}
//---------------------------------------------------------------------------
/// Runs generated char(1) operations inside a transaction
class Char1LogicTest : public ::testing::Test {
    protected:
    // Must be declared before scope, which takes its address: members are constructed in this
    // order and destroyed in reverse, so the scope ends while the transaction still exists.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// Runs an operation of a and b with a result of resultType
    static Value run(OperationState state, const Value& a, const Value& b, TypeWord resultType) {
        // The array is local, so whatever an operation writes into its arguments is lost on
        // return. The checked cast test calls evaluateValueOperation itself because it has to read
        // argument 1 afterwards.
        Value arguments[2] = {a, b};
        return evaluateValueOperation(resultType, 2, arguments, &emitOperation, &state, 0);
    }
    /// The generated cast of a value under a policy
    static Value cast(const Value& value, TypeWord target, uint32_t policy) { return run({Operation::Cast, target, policy}, value, Value::makeBool(boolType, false), target); }
};
//---------------------------------------------------------------------------
/// Char(1) values, chars and texts around them
vector<Value> grid() {
    vector<Value> values;
    // Covers the blank (0) and code points of one to four UTF-8 bytes. The tab (9) lies below the
    // space (32), a case where padding with blanks and trimming them would give different orders
    // against an empty string.
    for (uint32_t codePoint : {0u, uint32_t('\t'), uint32_t('a'), uint32_t('b'), uint32_t('A'), 0xE9u, 0x20ACu, 0x1F600u}) values.push_back(Value::makeInt32(char1Type, static_cast<int32_t>(codePoint)));
    for (const char* text : {"", "\t", "a", "ab", "b", "\xC3\xA9", "\xE2\x82\xAC"}) values.push_back(Value::makeText(charType, text));
    for (const char* text : {"", " ", "   ", "\t ", "a", "a  ", "ab", " a", "\xC3\xA9 ", "\xF0\x9F\x98\x80", "z"}) values.push_back(Value::makeText(nullableText, text));
    return values;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Char1LogicTest, GeneratedComparisonsAgreeWithConstantOnes) {
    vector<Value> values = grid();
    for (const Value& a : values)
        for (const Value& b : values) {
            // Pairs without a char(1) operand are skipped: of the 26 * 26 = 676 pairs, 18 * 18 =
            // 324 join only chars and texts, which leaves 352.
            if (!isTypeId(a.type, SqlTypeId::Char1) && !isTypeId(b.type, SqlTypeId::Char1)) continue;
            SCOPED_TRACE(sqlTypeSpelling(a.type) + " " + a.toText() + " against " + sqlTypeSpelling(b.type) + " '" + b.toText() + "'");
            int32_t order = logicForType(a.type).compareConstants(a, b, nullptr);
            // -2 marks operands that cannot be compared, as with the integer further down.
            // Stopping here keeps the checks below from treating it as "less".
            ASSERT_NE(order, -2);
            // Swapping the operands must negate the order. It also dispatches on the type of b, so
            // the logic of char and text is checked against that of char(1).
            EXPECT_EQ(-logicForType(b.type).compareConstants(b, a, nullptr), order);
            EXPECT_EQ(run({Operation::Compare}, a, b, integerType).getInt32(), order);
            // The predicates must follow from the same order: 'a' against "ab" gives -1, hence
            // Equal is false while Less and LessOrEqual are true.
            EXPECT_EQ(run({Operation::Equal}, a, b, nullableBool).getBool(), order == 0);
            EXPECT_EQ(run({Operation::Less}, a, b, nullableBool).getBool(), order < 0);
            EXPECT_EQ(run({Operation::LessOrEqual}, a, b, nullableBool).getBool(), order <= 0);
        }
    Value a = Value::makeInt32(char1Type, 'a'), blank = Value::makeInt32(char1Type, 0);
    const TypeLogic& logic = logicForType(char1Type);
    EXPECT_EQ(logic.compareConstants(a, Value::makeText(charType, "a"), nullptr), 0);
    EXPECT_EQ(logic.compareConstants(a, Value::makeText(nullableText, "a  "), nullptr), 0);
    EXPECT_EQ(logic.compareConstants(a, Value::makeText(nullableText, "ab"), nullptr), -1);
    // The blank equals a text of any number of blanks shown here, because trailing blanks do not
    // count; "   " is compared as if it were empty.
    EXPECT_EQ(logic.compareConstants(blank, Value::makeText(nullableText, "   "), nullptr), 0);
    EXPECT_EQ(logic.compareConstants(blank, Value::makeText(nullableText, "a"), nullptr), -1);
    // Code points compare as unsigned numbers: -1 is 0xFFFFFFFF and lies above 'a' (97), where a
    // signed comparison would yield -1.
    EXPECT_EQ(logic.compareConstants(Value::makeInt32(char1Type, -1), a, nullptr), 1);
    // A code point from 2^31 on has no bytes, yet it is no blank: it lies
    // above the empty string, folded as generated
    EXPECT_EQ(logic.compareConstants(Value::makeInt32(char1Type, -1), Value::makeText(nullableText, ""), nullptr), 1);
    EXPECT_EQ(run({Operation::Compare}, Value::makeInt32(char1Type, -1), Value::makeText(nullableText, ""), integerType).getInt32(), 1);
    EXPECT_EQ(logic.compareConstants(Value::makeInt32(char1Type, 0x7FFFFFFF), Value::makeText(nullableText, "a"), nullptr), 1);
    // The integer 97 has the same number as 'a', yet the types do not compare, so the result is -2
    // rather than 0.
    EXPECT_EQ(logic.compareConstants(a, Value::makeInt32(integerType, 97), nullptr), -2);
    // No collation applies to char(1), folded or generated
    Collation caseInsensitive = parseCollationName("en_US_CI");
    // 'A' (65) stays below 'a' (97) even though a case-insensitive collation is passed.
    EXPECT_EQ(logic.compareConstants(Value::makeInt32(char1Type, 'A'), Value::makeText(charType, "a"), &caseInsensitive), -1);
    EXPECT_EQ(run({Operation::Compare}, Value::makeText(nullableText, "b"), a, integerType).getInt32(), 1);
    EXPECT_FALSE(run({Operation::Less}, Value::makeText(nullableText, "b"), a, nullableBool).getBool());
    EXPECT_TRUE(run({Operation::Equal}, Value::makeNull(nullableText), a, nullableBool).isNull);
}
//---------------------------------------------------------------------------
TEST_F(Char1LogicTest, CastsBetweenTheStringTypes) {
    struct Case {
        const char* text;
        // The code point; -1: too many characters
        int32_t codePoint;
    };
    // Trailing blanks are dropped before characters are counted, so "a   " fits but "a b" does
    // not. The lone lead byte "\xC3" is an incomplete UTF-8 sequence and becomes 63, the question
    // mark.
    Case cases[] = {{"", 0}, {" ", 0}, {"a   ", 'a'}, {"\xC3\xA9", 0xE9}, {"\xC3", 63}, {"ab", -1}, {"a b", -1}, {"\xF0\x9F\x98\x80", 0x1F600}};
    for (TypeWord source : {nullableText, charType})
        for (const Case& c : cases) {
            SCOPED_TRACE(sqlTypeSpelling(source) + " '" + c.text + "'");
            Value value = Value::makeText(source, c.text);
            // Policy 2 raises for too many characters just as policy 0 does; it does not cut the
            // text to its first character.
            for (uint32_t policy : {0u, 2u}) {
                if (c.codePoint < 0) {
                    try {
                        cast(value, char1Type, policy);
                        // Reached only if the cast returned instead of raising, which must fail
                        // the test.
                        ADD_FAILURE();
                    } catch (const RuntimeException& e) {
                        EXPECT_EQ(e.sqlState(), "22P02");
                    }
                } else {
                    EXPECT_EQ(cast(value, char1Type, policy).getInt32(), c.codePoint);
                }
            }
            Value lenient = cast(value, char1Type, 1);
            EXPECT_EQ(lenient.isNull, c.codePoint < 0);
            // A failed cast under policy 1 is NULL and has no code point to compare.
            if (c.codePoint >= 0) EXPECT_EQ(lenient.getInt32(), c.codePoint);
            Value arguments[2] = {value, Value::makeBool(boolType, false)};
            OperationState checked{Operation::CastChecked, char1Type};
            // The returned value is ignored, and the failure is read from argument 1, which
            // started as false. It must be true for exactly those texts that raise under policy 0.
            evaluateValueOperation(char1Type, 2, arguments, &emitOperation, &checked, 1);
            EXPECT_EQ(arguments[1].getBool(), c.codePoint < 0);
        }
    Value blank = Value::makeInt32(char1Type, 0), euro = Value::makeInt32(char1Type, 0x20AC);
    // The blank becomes one space as text but an empty string as char, since char values are held
    // without trailing blanks.
    EXPECT_EQ(cast(blank, nullableText, 0).text, " ");
    EXPECT_EQ(cast(blank, charType, 0).text, "");
    EXPECT_EQ(cast(euro, nullableText, 0).text, "\xE2\x82\xAC");
    EXPECT_EQ(cast(euro, charType, 1).text, "\xE2\x82\xAC");
    EXPECT_TRUE(cast(Value::makeNull(char1Type), nullableText, 0).isNull);
    EXPECT_TRUE(cast(Value::makeNull(nullableText), char1Type, 0).isNull);
}
//---------------------------------------------------------------------------
TEST_F(Char1LogicTest, CoercionRoundsLongerTexts) {
    struct Case {
        Value value;
        int32_t rounding;
        int32_t result;
        int32_t codePoint;
    };
    // "ab" lies between 'a' and 'b': rounding 2 moves up to 'b' and reports 2, rounding 1 moves
    // down to 'a' and reports 3, and rounding 0 also leaves 'a' but reports 5. Result 1 means the
    // value fits as it is, and 0 that the type cannot be coerced.
    Case cases[] = {
        {Value::makeText(nullableText, "ab"), 2, 2, 'b'},
        {Value::makeText(nullableText, "ab"), 1, 3, 'a'},
        {Value::makeText(nullableText, "ab"), 0, 5, 'a'},
        {Value::makeText(nullableText, "a "), 0, 1, 'a'},
        {Value::makeText(charType, "\xC3\xA9"), 0, 1, 0xE9},
        {Value::makeText(nullableText, ""), 0, 1, 0},
        {Value::makeText(nullableText, "   "), 0, 1, 0},
        {Value::makeInt32(char1Type, 'q'), 0, 1, 'q'},
        {Value::makeInt32(integerType, 5), 0, 0, 5},
    };
    // The cases are not const because coerceConstant changes the value in place; the trace
    // therefore captures its text beforehand.
    for (Case& c : cases) {
        SCOPED_TRACE(c.value.toText() + " rounding " + to_string(c.rounding));
        EXPECT_EQ(logicForType(char1Type).coerceConstant(c.value, char1Type, c.rounding), c.result);
        // Also holds after result 0, where the integer 5 must be left untouched.
        EXPECT_EQ(c.value.getInt32(), c.codePoint);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1LogicTest, LowerAndUpper) {
    Value upperA = Value::makeInt32(char1Type, 'A'), e = Value::makeInt32(char1Type, 0xE9), none = Value::makeBool(boolType, false);
    EXPECT_EQ(run({Operation::Lower}, upperA, none, char1Type).getInt32(), 'a');
    // Case mapping works beyond ASCII: U+00E9 becomes U+00C9. The blank has no case and stays 0.
    EXPECT_EQ(run({Operation::Upper}, e, none, char1Type).getInt32(), 0xC9);
    EXPECT_EQ(run({Operation::Upper}, Value::makeInt32(char1Type, 0), none, char1Type).getInt32(), 0);
    EXPECT_TRUE(run({Operation::Lower}, Value::makeNull(char1Type), none, char1Type).isNull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
