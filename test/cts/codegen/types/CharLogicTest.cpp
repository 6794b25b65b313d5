/*
 * Checks char(n) in generated code against the constant logic of the same types, covering casts,
 * comparisons, coercion and lengths. Char values are held without trailing blanks, and their
 * length bound lives in the type word, so the padding matters only where an operation accounts for
 * it. The tests hand an OperationState to run, evaluateValueOperation calls emitOperation with it,
 * and the value computed by the emitted code comes back for comparison. For orderings, expectOrder
 * takes the constant result as the reference and repeats the generated operations with both
 * operand markers, with and without a collation.
 */
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace charlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
// Length 0 means a char without a bound: casts to it trim but never report an overlong text, and
// octet_length adds no padding to it.
constexpr TypeWord charType = typeword::make(SqlTypeId::Char, 0, 0, true);
constexpr TypeWord char2 = typeword::make(SqlTypeId::Char, 2, 0, true);
constexpr TypeWord char5 = typeword::make(SqlTypeId::Char, 5, 0, true);
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1, 0, 0, true);
//---------------------------------------------------------------------------
/// The generated operations under test
enum class Operation { Compare, Equal, Less, LessOrEqual, Cast, CastChecked, CharLength, OctetLength };
//---------------------------------------------------------------------------
/// An operation on arguments 0 and 1
struct OperationState {
    /// The operation
    Operation operation;
    /// The collation of comparisons, null for none
    const Collation* collation = nullptr;
    /// The target of casts
    TypeWord target = 0;
    /// The policy of casts (0 raises, 1 NULL, 2 unchecked)
    uint32_t policy = 0;
    /// The markers of the operands (0: computed)
    uint8_t marker = 1;
};
//---------------------------------------------------------------------------
/// Emits the operation; the checked cast replaces argument 1 by its failure
void emitOperation(void* state, SQLValue* arguments, SQLValue& output) {
    auto* s = static_cast<const OperationState*>(state);
    CodeGen& codegen = *output.codegen;
    // Copies rather than references, so that setting the marker below does not change the caller's
    // arguments.
    SQLValue l = arguments[0], r = arguments[1];
    // Applies to casts and length functions too, which run with the default marker 1; expectOrder
    // is what varies it between 0 and 1.
    l.lifetime = r.lifetime = s->marker;
    switch (s->operation) {
        // No NULL indicator is attached to the order, so Compare must be given operands that are
        // not NULL.
        case Operation::Compare: output = SQLValue{&codegen, emitCompare(l, r, s->collation, false).id, SQLValue::noValue, integerType, 0}; break;
        case Operation::Equal: output = emitEqual(l, r, s->collation); break;
        case Operation::Less: output = emitLess(l, r, s->collation); break;
        case Operation::LessOrEqual: output = emitLessOrEqual(l, r, s->collation); break;
        case Operation::Cast: output = castValue(l, s->target, s->policy); break;
        case Operation::CastChecked: {
            IRBool failure;
            output = castValueChecked(l, s->target, failure);
            // Without a failure from the cast, a constant false is stored, which the caller can
            // read back like a computed one.
            arguments[1] = SQLValue{&codegen, (failure.isPresent() ? failure : IRBool(codegen, false)).id, SQLValue::noValue, boolType, 0};
            break;
        }
        case Operation::CharLength: output = emitFunction(l, operation::CharLength); break;
        case Operation::OctetLength: output = emitFunction(l, operation::OctetLength); break;
    }
}
//---------------------------------------------------------------------------
/// Runs generated char operations inside a transaction
class CharLogicTest : public ::testing::Test {
    protected:
    // The scope below refers to this object, so the transaction has to come first in the class.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// Runs an operation of a and b with a result of resultType
    static Value run(OperationState state, const Value& a, const Value& b, TypeWord resultType) {
        Value arguments[2] = {a, b};
        return evaluateValueOperation(resultType, 2, arguments, &emitOperation, &state, 0);
    }
    /// The generated cast of a value under a policy
    static Value cast(const Value& value, TypeWord target, uint32_t policy) { return run({Operation::Cast, nullptr, target, policy}, value, Value::makeBool(boolType, false), target); }
    /// Checks every generated comparison of a and b against the constant order
    static void expectOrder(const Value& a, const Value& b, const Collation* collation) {
        int32_t order = logicForType(a.type).compareConstants(a, b, collation);
        // Leaves just this helper, not the calling test, so the remaining pairs of a grid are
        // still checked after a failure.
        ASSERT_NE(order, -2);
        for (uint8_t marker : {0, 1}) {
            SCOPED_TRACE("marker " + to_string(marker));
            // The two zeros fill target and policy, which comparisons do not use, in order to
            // reach marker.
            EXPECT_EQ(run({Operation::Compare, collation, 0, 0, marker}, a, b, integerType).getInt32(), order);
            EXPECT_EQ(run({Operation::Equal, collation, 0, 0, marker}, a, b, nullableBool).getBool(), order == 0);
            EXPECT_EQ(run({Operation::Less, collation, 0, 0, marker}, a, b, nullableBool).getBool(), order < 0);
            EXPECT_EQ(run({Operation::LessOrEqual, collation, 0, 0, marker}, a, b, nullableBool).getBool(), order <= 0);
        }
    }
};
//---------------------------------------------------------------------------
/// Char values (trimmed) and texts, short and long, with blanks and Unicode
vector<Value> stringGrid() {
    vector<Value> grid;
    // The literal "\xC3\xA4" "b" is split on purpose: b is a hexadecimal digit and would otherwise
    // be read as part of the escape. The two long entries have 13 and 17 bytes.
    for (const char* text : {"", "a", "ab", "abc", "ABC", "abcdefghijklm", "abcdefghijklmnopq", "\xC3\xA4" "b"}) grid.push_back(Value::makeText(charType, text));
    // Texts keep their trailing blanks, so "ab " must compare equal to the char "ab", while the
    // blanks inside "ab  c" do count.
    for (const char* text : {"", "  ", "a", "ab", "ab ", "ab  c", "ABC", "abc   ", "abcdefghijklm   ", "\xC3\xA4" "b "}) grid.push_back(Value::makeText(nullableText, text));
    return grid;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CharLogicTest, CastsTrimAndBound) {
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        // The results under the policies 0 (raises), 1 (NULL) and 2 (unchecked);
        // null: 22P02, text longer than specified
        const char* results[3];
    };
    // Bounded source types besides the unbounded text: the bound of varchar10 exceeds that of
    // char2, whereas char3 always fits into char5.
    TypeWord varchar10 = typeword::make(SqlTypeId::Text, 10, 0, true), char3 = typeword::make(SqlTypeId::Char, 3, 0, true);
    // Bounds count characters: "\xC3\xA4" "b" has three bytes but two characters and fits char2.
    // Under policy 2 an overlong text is cut first and trimmed afterwards, so "a bc" is cut to "a
    // " and ends up as "a".
    Case cases[] = {
        {"trailing blanks do not count", Value::makeText(nullableText, "ab  "), char2, {"ab", "ab", "ab"}},
        {"overlong", Value::makeText(nullableText, "abc"), char2, {nullptr, "NULL", "ab"}},
        {"overlong varchar", Value::makeText(varchar10, "abc d"), char2, {nullptr, "NULL", "ab"}},
        {"characters, not bytes", Value::makeText(nullableText, "\xC3\xA4" "b"), char2, {"\xC3\xA4" "b", "\xC3\xA4" "b", "\xC3\xA4" "b"}},
        {"cut blanks are trimmed", Value::makeText(nullableText, "a bc"), char2, {nullptr, "NULL", "a"}},
        {"unbounded target trims", Value::makeText(nullableText, "abc   "), charType, {"abc", "abc", "abc"}},
        {"char fits without a call", Value::makeText(char3, "abc"), char5, {"abc", "abc", "abc"}},
        {"char into a shorter char", Value::makeText(char5, "abcd"), char2, {nullptr, "NULL", "ab"}},
        {"long text", Value::makeText(nullableText, string(40, 'x') + "   "), char5, {nullptr, "NULL", "xxxxx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t policy = 0; policy < 3; ++policy) {
            SCOPED_TRACE(policy);
            // A null pointer means that the cast must raise, which the cases use for policy 0
            // alone. It has to be handled before the string is built from the pointer below.
            if (!c.results[policy]) {
                try {
                    cast(c.value, c.target, policy);
                    ADD_FAILURE();
                } catch (const RuntimeException& e) {
                    EXPECT_EQ(e.sqlState(), "22P02");
                    EXPECT_STREQ(e.what(), "invalid text format: text longer than specified");
                }
                // There is no result to inspect after an exception, so the next policy follows.
                continue;
            }
            Value result = cast(c.value, c.target, policy);
            // The word NULL is a marker in the table for a NULL result, so no case can expect that
            // word as its text.
            if (string(c.results[policy]) == "NULL") {
                EXPECT_TRUE(result.isNull);
            } else {
                ASSERT_FALSE(result.isNull);
                EXPECT_EQ(result.text, c.results[policy]);
            }
        }
        Value arguments[2] = {c.value, Value::makeBool(boolType, false)};
        // Policy 0 is only a filler, as the checked cast takes no policy and reports through
        // argument 1.
        OperationState state{Operation::CastChecked, nullptr, c.target, 0};
        Value checked = evaluateValueOperation(c.target, 2, arguments, &emitOperation, &state, 1);
        // The failure flag must be set exactly where policy 0 raises, that is, where results[0] is
        // null.
        EXPECT_EQ(arguments[1].getBool(), !c.results[0]);
        // After a failure the returned value is left unchecked; otherwise it must match the
        // raising cast.
        if (c.results[0]) EXPECT_EQ(checked.text, c.results[0]);
    }
    // NULL passes through even under the raising policy.
    EXPECT_TRUE(cast(Value::makeNull(nullableText), char2, 0).isNull);
}
//---------------------------------------------------------------------------
TEST_F(CharLogicTest, GeneratedComparisonsAgreeWithConstantOnes) {
    Collation caseInsensitive = parseCollationName("en_US_CI");
    vector<Value> grid = stringGrid();
    // The casts give both list elements the type const Collation*; a bare nullptr beside a
    // Collation* would leave the element type of the list undeducible.
    for (const Collation* collation : {static_cast<const Collation*>(nullptr), static_cast<const Collation*>(&caseInsensitive)})
        for (const Value& a : grid)
            for (const Value& b : grid) {
                // Two texts are not a char comparison. Of the 18 * 18 = 324 pairs, 10 * 10 = 100
                // are skipped, which leaves 224 for each of the two collation settings.
                if (!isTypeId(a.type, SqlTypeId::Char) && !isTypeId(b.type, SqlTypeId::Char)) continue;
                SCOPED_TRACE(sqlTypeSpelling(a.type) + " '" + a.text + "' against " + sqlTypeSpelling(b.type) + " '" + b.text + "'" + (collation ? " collated" : ""));
                expectOrder(a, b, collation);
            }
}
//---------------------------------------------------------------------------
TEST_F(CharLogicTest, ConstantOrders) {
    struct Case {
        Value a, b;
        int32_t order;
    };
    // Trailing blanks and differing bounds do not affect the order, but a blank before another
    // character does: "ab" is below "ab c". A char(1) 0 acts as the empty char, so it equals ""
    // and lies below "a"; an integer is not comparable and gives -2.
    Case cases[] = {
        {Value::makeText(char5, "ab"), Value::makeText(nullableText, "ab   "), 0},
        {Value::makeText(char5, "ab"), Value::makeText(nullableText, "ab"), 0},
        {Value::makeText(char5, "ab"), Value::makeText(nullableText, "ab c"), -1},
        {Value::makeText(char5, "ab"), Value::makeText(charType, "abc"), -1},
        {Value::makeText(char5, "abc"), Value::makeText(charType, "ab"), 1},
        {Value::makeText(nullableText, "a"), Value::makeText(charType, "b"), -1},
        {Value::makeText(charType, "a"), Value::makeInt32(char1Type, 0), 1},
        {Value::makeText(charType, ""), Value::makeInt32(char1Type, 0), 0},
        {Value::makeText(charType, "\xC3\xA9"), Value::makeInt32(char1Type, 0xE9), 0},
        {Value::makeText(charType, "a"), Value::makeInt32(integerType, 1), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toText() + " against " + c.b.toText());
        EXPECT_EQ(logicForType(c.a.type).compareConstants(c.a, c.b, nullptr), c.order);
    }
    // Text on the left: the three-way result of compareText, negated
    EXPECT_EQ(run({Operation::Compare}, Value::makeText(nullableText, "a"), Value::makeText(charType, "b"), integerType).getInt32(), -1);
    // "b" is not less than "a". Exchanging the operands without also turning the comparison around
    // would evaluate "a" < "b" and return true.
    EXPECT_FALSE(run({Operation::Less}, Value::makeText(nullableText, "b"), Value::makeText(charType, "a"), nullableBool).getBool());
}
//---------------------------------------------------------------------------
TEST_F(CharLogicTest, Coercion) {
    const TypeLogic& logic = logicForType(char2);
    Value text = Value::makeText(nullableText, "abc   "), blank = Value::makeInt32(char1Type, 0), letter = Value::makeInt32(char1Type, 0xE9), number = Value::makeInt32(integerType, 1);
    // Coercion works in place: it strips the trailing blanks and sets the new type, but "abc"
    // keeps its three characters although the bound is 2, and the result is still 1. Cutting to
    // the bound is left to the casts.
    EXPECT_EQ(logic.coerceConstant(text, char2, 0), 1);
    EXPECT_EQ(text.text, "abc");
    EXPECT_EQ(text.type, char2);
    // The char(1) blank becomes the empty char, while 0xE9 is encoded as its two UTF-8 bytes.
    EXPECT_EQ(logic.coerceConstant(blank, char2, 0), 1);
    EXPECT_EQ(blank.text, "");
    EXPECT_EQ(logic.coerceConstant(letter, char2, 0), 1);
    EXPECT_EQ(letter.text, "\xC3\xA9");
    // An integer is refused with 0.
    EXPECT_EQ(logic.coerceConstant(number, char2, 0), 0);

    EXPECT_EQ(promotionsOf(char5).size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(CharLogicTest, LengthsCountTheValueAndOctetLengthThePadding) {
    // char_length ignores the padding, octet_length counts it as printed
    struct Case {
        const char* name;
        Value value;
        int32_t characters, octets;
    };
    // Padding is added per missing character, each one byte long: "ab" in char5 takes 2 + 3 = 5
    // octets. The multibyte value has 3 characters in 5 bytes and lacks 2 characters, giving 7.
    // Without a bound nothing is added.
    const Case cases[] = {
        {"padded", Value::makeText(char5, "ab"), 2, 5},
        {"blank", Value::makeText(char5, ""), 0, 5},
        {"leading and inner blanks count", Value::makeText(char5, " a b"), 4, 5},
        {"full", Value::makeText(char5, "abcde"), 5, 5},
        {"multibyte", Value::makeText(char5, "\xC3\xA9t\xC3\xA9"), 3, 7},
        {"no bound", Value::makeText(charType, "ab"), 2, 2},
    };
    // The result type is nullable because the same type serves the NULL inputs at the end.
    TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
    Value unused = Value::makeBool(boolType, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({Operation::CharLength}, c.value, unused, nullableInteger).getInt32(), c.characters);
        EXPECT_EQ(run({Operation::OctetLength}, c.value, unused, nullableInteger).getInt32(), c.octets);
    }
    EXPECT_TRUE(run({Operation::CharLength}, Value::makeNull(char5), unused, nullableInteger).isNull);
    EXPECT_TRUE(run({Operation::OctetLength}, Value::makeNull(char5), unused, nullableInteger).isNull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
