/*
 * Checks that generated text comparisons give the same answers as compareConstants, which
 * evaluates them directly on values. Each generated comparison is described by a ComparisonState,
 * emitted by a callback and run through evaluateValueOperation within the transaction of the
 * fixture. The operands vary in lifetime marker, in being constant or bound, and in collation,
 * since these decide between inline code and a run-time call. Other tests pin down
 * compareConstants and coerceConstant for the char types, or search the dumped program for the
 * run-time functions it refers to.
 */
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
// Values of this type are made from a text, those of the next one from an integer that holds the
// character code.
constexpr TypeWord charType = typeword::make(SqlTypeId::Char);
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1);
//---------------------------------------------------------------------------
/// The generated comparisons under test
enum class Comparison { Compare, Equal, Less, LessOrEqual };
//---------------------------------------------------------------------------
/// How the operands of a generated comparison are made
struct ComparisonState {
    /// The comparison
    Comparison comparison;
    /// The collation, null for none
    const Collation* collation;
    /// The marker of the left operand (0: computed, disables the inline forms)
    uint8_t leftMarker;
    /// The right operand as a constant of the program; null: bound like the left
    const Value* rightConstant;
};
//---------------------------------------------------------------------------
/// Emits the comparison of argument 0 with argument 1 or the constant
void emitComparison(void* state, SQLValue* arguments, SQLValue& output) {
    auto* s = static_cast<const ComparisonState*>(state);
    CodeGen& codegen = *output.codegen;
    // A constant becomes part of the generated program, so the emit functions can see its length
    // and bytes. The second argument is passed to the evaluation in either case but is ignored
    // when a constant is used.
    SQLValue l = arguments[0], r = s->rightConstant ? sqlConstant(codegen, *s->rightConstant) : arguments[1];
    // Only the left operand is overridden; the right one keeps the lifetime it was bound or
    // created with.
    l.lifetime = s->leftMarker;
    switch (s->comparison) {
        // emitCompare returns a bare integer without a NULL flag, because NULLs take part in its
        // order. It is therefore wrapped by hand with noValue as the flag, while the other
        // comparisons already return an SQLValue.
        case Comparison::Compare: output = SQLValue{&codegen, emitCompare(l, r, s->collation, false).id, SQLValue::noValue, integerType, 0}; break;
        case Comparison::Equal: output = emitEqual(l, r, s->collation); break;
        case Comparison::Less: output = emitLess(l, r, s->collation); break;
        case Comparison::LessOrEqual: output = emitLessOrEqual(l, r, s->collation); break;
    }
}
//---------------------------------------------------------------------------
/// Runs generated comparisons inside a transaction
class TextLogicTest : public ::testing::Test {
    protected:
    // Declared before the scope, which stores its address on construction and has to end before
    // the transaction does.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The generated comparison of a and b
    static Value compare(Comparison comparison, const Value& a, const Value& b, const Collation* collation, uint8_t leftMarker, bool rightConstant) {
        // The state points to the b of the caller, which outlives this call, so no copy is needed.
        ComparisonState state{comparison, collation, leftMarker, rightConstant ? &b : nullptr};
        Value arguments[2] = {a, b};
        // Compare always yields an integer, but the other comparisons can be NULL and need a
        // nullable result type.
        return evaluateValueOperation(comparison == Comparison::Compare ? integerType : nullableBool, 2, arguments, &emitComparison, &state, 0);
    }
    /// Checks every generated comparison of a and b against the order of the constants
    static void expectOrder(const Value& a, const Value& b, const Collation* collation, int32_t order) {
        // Two markers, two forms of the right operand and four comparisons make 16 generated
        // programs for each pair of values. Larger grids get expensive quickly, as the number of
        // pairs grows with the square of the grid.
        for (uint8_t leftMarker : {0, 1})
            for (bool constant : {false, true}) {
                SCOPED_TRACE("marker " + to_string(leftMarker) + (constant ? ", constant right" : ""));
                int32_t generated = compare(Comparison::Compare, a, b, collation, leftMarker, constant).getInt32();
                // Only the sign of the generated result matters, so a 5 counts as 1. The given
                // order must already be -1, 0 or 1; the -2 that compareConstants returns for
                // incomparable types would never match.
                EXPECT_EQ((generated > 0) - (generated < 0), order);
                EXPECT_EQ(compare(Comparison::Equal, a, b, collation, leftMarker, constant).getBool(), order == 0);
                EXPECT_EQ(compare(Comparison::Less, a, b, collation, leftMarker, constant).getBool(), order < 0);
                EXPECT_EQ(compare(Comparison::LessOrEqual, a, b, collation, leftMarker, constant).getBool(), order <= 0);
            }
    }
};
//---------------------------------------------------------------------------
/// Texts around the lengths the inline forms distinguish (4, 12, 20 bytes)
vector<string> textGrid() {
    // Several entries come in pairs of equal length that differ only in the last byte, at 8, 12,
    // 13, 20 and 21 bytes, so a form that ignores its final bytes is noticed. The entry with X has
    // 20 bytes and differs from its neighbour at byte 13, directly behind the first 12. "ab" and
    // "ab " differ only by a blank, which counts between texts.
    return {"", "a", "ab", "abc", "abcd", "abcde", "abcdefgh", "abcdefgi", "abcdefghijkl", "abcdefghijkm", "abcdefghijklm", "abcdefghijkln", "abcdefghijklmnopqrst", "abcdefghijklmnopqrsu", "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstv", "abcdefghijklXnopqrst",
            "b", "ab ", "ABC", "\xC3\xA4" "b", "\xE2\x82\xAC uro sign and more text", string(300, 'x'), string(299, 'x') + "y"};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, GeneratedComparisonsAgreeWithConstantOnes) {
    vector<string> grid = textGrid();
    for (const string& a : grid)
        for (const string& b : grid) {
            SCOPED_TRACE("'" + a + "' against '" + b + "'");
            Value left = Value::makeText(nullableText, a), right = Value::makeText(nullableText, b);
            // The constant comparison is first checked against std::string, which compares bytes
            // as unsigned values, and only then serves as the reference for the generated code.
            // Umlauts therefore sort behind all ASCII letters here.
            int32_t order = logicForType(textType).compareConstants(left, right, nullptr);
            EXPECT_EQ(order, (a > b) - (a < b));
            expectOrder(left, right, nullptr, order);
        }
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, CollatedComparisonsAgreeWithConstantOnes) {
    // Never inline: the case-insensitive collation equates what the bytes do not
    Collation caseInsensitive = parseCollationName("en_US_CI"), sensitive = parseCollationName("en_US");
    // The grid holds upper and lower case forms of the same texts, short ones, ones of 16 bytes
    // and a two-byte letter, so the two collations disagree on some of the pairs.
    vector<string> grid = {"", "a", "A", "b", "abc", "ABC", "abcdefghijklmnop", "ABCDEFGHIJKLMNOP", "\xC3\xA4", "\xC3\x84", "z"};
    for (const Collation* collation : {&caseInsensitive, &sensitive})
        for (const string& a : grid)
            for (const string& b : grid) {
                SCOPED_TRACE("'" + a + "' against '" + b + "' under " + collationName(*collation));
                Value left = Value::makeText(textType, a), right = Value::makeText(textType, b);
                // This only proves that both implementations agree. The checks after the loops fix
                // what the order itself has to be.
                expectOrder(left, right, collation, logicForType(textType).compareConstants(left, right, collation));
            }
    Value a = Value::makeText(textType, "abc"), upper = Value::makeText(textType, "ABC"), b = Value::makeText(textType, "b"), umlaut = Value::makeText(textType, "\xC3\xA4");
    EXPECT_EQ(logicForType(textType).compareConstants(a, upper, &caseInsensitive), 0);
    EXPECT_NE(logicForType(textType).compareConstants(a, upper, &sensitive), 0);
    EXPECT_EQ(logicForType(textType).compareConstants(upper, b, &caseInsensitive), -1);
    EXPECT_EQ(logicForType(textType).compareConstants(upper, b, nullptr), -1);
    EXPECT_EQ(logicForType(textType).compareConstants(a, b, &caseInsensitive), -1);
    // The locale places the umlaut between a and b. Without a collation its first byte 0xC3 is
    // compared with 0x62, the b, and the order is reversed.
    EXPECT_EQ(logicForType(textType).compareConstants(umlaut, b, &sensitive), -1);
    EXPECT_EQ(logicForType(textType).compareConstants(umlaut, b, nullptr), 1);
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, NullsAreOrderedAroundTexts) {
    // The text has 17 bytes, more than the 12 and fewer than the 20 that the inline forms
    // distinguish.
    Value null = Value::makeNull(nullableText), text = Value::makeText(nullableText, "abcdefghijklmnopq");
    Collation caseInsensitive = parseCollationName("en_US_CI");
    // The casts give both list elements the same type; a plain nullptr next to a pointer would not
    // let the loop deduce one.
    for (const Collation* collation : {static_cast<const Collation*>(nullptr), static_cast<const Collation*>(&caseInsensitive)}) {
        // Equal and Less follow SQL and return NULL as soon as one side is NULL. Compare needs a
        // total order instead: NULL sorts behind every text, and two NULLs are equal.
        EXPECT_TRUE(compare(Comparison::Equal, null, text, collation, 1, false).isNull);
        EXPECT_TRUE(compare(Comparison::Less, text, null, collation, 1, false).isNull);
        EXPECT_EQ(compare(Comparison::Compare, null, text, collation, 1, false).getInt32(), 1);
        EXPECT_EQ(compare(Comparison::Compare, null, null, collation, 1, false).getInt32(), 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, ConstantsAgainstTheCharTypes) {
    // Char semantics: trailing blanks of the text side are insignificant, of the char side not
    struct Case {
        Value a, b;
        // The sign of the comparison, or -2 when the types cannot be compared at all.
        int32_t order;
    };
    const TypeLogic& text = logicForType(textType);
    // "abc  " equals the char "abc" because the blanks of the text are dropped, but "abc" is less
    // than the char "abc  ", whose blanks count. Between two texts the blank counts as well, so
    // "abc " is greater. A Char1 value of 0 matches the empty text and one of blanks only. The
    // code 0xE9 equals the two UTF-8 bytes C3 A9, so the text is compared by character and not by
    // byte. An integer or an array gives -2 even if it would print alike.
    Case cases[] = {
        {Value::makeText(textType, "abc  "), Value::makeText(charType, "abc"), 0},
        {Value::makeText(textType, "abc"), Value::makeText(charType, "abc  "), -1},
        {Value::makeText(textType, "abc "), Value::makeText(textType, "abc"), 1},
        {Value::makeText(textType, "abc"), Value::makeText(charType, "abd"), -1},
        {Value::makeText(textType, ""), Value::makeInt32(char1Type, 0), 0},
        {Value::makeText(textType, "  "), Value::makeInt32(char1Type, 0), 0},
        {Value::makeText(textType, "a"), Value::makeInt32(char1Type, 'a'), 0},
        {Value::makeText(textType, "\xC3\xA9"), Value::makeInt32(char1Type, 0xE9), 0},
        {Value::makeText(textType, "a"), Value::makeInt32(char1Type, 'b'), -1},
        {Value::makeText(textType, "1"), Value::makeInt32(integerType, 1), -2},
        {Value::makeText(textType, "1"), Value::makeText(typeword::arrayOf(textType), "{1}"), -2},
    };
    for (const Case& c : cases) {
        // The right side can be an integer, so it is printed with toText(); the left side is a
        // text in every case.
        SCOPED_TRACE(c.a.text + " against " + c.b.toText());
        EXPECT_EQ(text.compareConstants(c.a, c.b, nullptr), c.order);
    }
    Collation caseInsensitive = parseCollationName("en_US_CI");
    // The blank rule and the collation work together: the blanks are dropped and the case is
    // ignored. Against another text the blank remains significant, so the next line expects 1.
    EXPECT_EQ(text.compareConstants(Value::makeText(textType, "ABC  "), Value::makeText(charType, "abc"), &caseInsensitive), 0);
    EXPECT_EQ(text.compareConstants(Value::makeText(textType, "ABC "), Value::makeText(textType, "abc"), &caseInsensitive), 1);
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, CoercionOfConstants) {
    const TypeLogic& text = logicForType(textType);
    TypeWord varchar5 = typeword::make(SqlTypeId::Text, 5);
    Value blank = Value::makeInt32(char1Type, 0), letter = Value::makeInt32(char1Type, 0x20AC), chars = Value::makeText(charType, "ab"), number = Value::makeInt32(integerType, 1);
    Value word = Value::makeText(textType, "ab ");
    // A return value of 1 means that the constant was converted in place. Here only the type
    // changes; the trailing blank stays, and the three characters fit into the modifier 5.
    EXPECT_EQ(text.coerceConstant(word, varchar5, 0), 1);
    EXPECT_EQ(word.text, "ab ");
    EXPECT_EQ(word.type, varchar5);
    // char and char(1) literals compare with a text by their own rules (trailing
    // blanks of the text do not count), so they stay what they are
    EXPECT_EQ(text.coerceConstant(blank, varchar5, 0), 0);
    EXPECT_EQ(blank.type, char1Type);
    // A result of 0 leaves the constant as it was, so the character code can still be read as an
    // integer afterwards.
    EXPECT_EQ(text.coerceConstant(letter, textType, 0), 0);
    EXPECT_EQ(letter.getInt32(), 0x20AC);
    EXPECT_EQ(text.coerceConstant(chars, textType, 0), 0);
    EXPECT_EQ(chars.type, charType);
    // An integer is not turned into a text either, which matches the -2 of the comparison above.
    EXPECT_EQ(text.coerceConstant(number, textType, 0), 0);
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, InlineFormsAvoidCalls) {
    // The run-time functions a generated equality or order calls, by the operands
    auto callsOf = [](bool order, uint8_t leftMarker, const char* constant, const Collation* collation) {
        // The program is only generated and dumped, never run, so its parameter needs no actual
        // value.
        CodeGen codegen(true);
        IRValue text;
        FunctionBuilder::Parameter parameters[] = {{"text", IRType(IRTypeKind::Data128), &text}};
        // The builder receives the address of text through the parameter list and fills it in, so
        // text.id may be read only after this line.
        FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 1, FunctionKind::Plain);
        SQLValue left{&codegen, text.id, SQLValue::noValue, textType, leftMarker};
        // Without a constant the operand is compared with itself. That is enough here, as only the
        // choice of the called function is of interest and its argument has no known length.
        SQLValue right = constant ? sqlConstant(codegen, Value::makeText(textType, constant)) : left;
        // Both forms are brought to Int32, the return type of the function; the equality has to be
        // converted from a boolean.
        IRValue result = order ? IRValue(emitCompare(left, right, collation, false)) : IRValue(IRInt32(IRBool(&codegen, emitEqual(left, right, collation).value)));
        codegen.returnValue(result);
        StringOutputStream stream;
        codegen.dumpProgramTo(&stream, false);
        string dump = stream.str(), calls;
        // The two names with a parenthesis are prefixes of longer ones. Without it, compareEq
        // would also be found in a program that calls only compareEqNonOwning.
        for (const char* name : {"compareEqNonOwning", "compareEqCollate", "compareCollate", "compareEq(", "compare("})
            if (dump.find(string("declare ") + "bool @" + name) != string::npos || dump.find(string("declare ") + "int32 @" + name) != string::npos || dump.find(string(" @") + name) != string::npos) calls += string(name) + " ";
        // Every name found is followed by a blank, in the order of the list above, so the expected
        // strings end with one too.
        return calls;
    };
    Collation caseInsensitive = parseCollationName("en_US_CI");
    // A constant of 20 bytes is still compared inline and refers to none of the functions. With 21
    // bytes, or without a constant, the run time is called.
    EXPECT_EQ(callsOf(false, 1, "abcdefghijklmnopqrst", nullptr), "");
    EXPECT_EQ(callsOf(false, 1, "abcdefghijkl", nullptr), "");
    EXPECT_EQ(callsOf(false, 1, "abcdefghijklmnopqrstu", nullptr), "compareEqNonOwning ");
    EXPECT_EQ(callsOf(false, 1, nullptr, nullptr), "compareEqNonOwning ");
    // Marker 0 rules out the inline form even for a constant of two bytes, and it also selects
    // compareEq over the variant for non-owning operands.
    EXPECT_EQ(callsOf(false, 0, "ab", nullptr), "compareEq( ");
    EXPECT_EQ(callsOf(false, 1, "ab", &caseInsensitive), "compareEqCollate ");
    // An order calls the run time even for a short constant; of the combinations tested here, only
    // equality without a collation is inlined.
    EXPECT_EQ(callsOf(true, 1, "ab", nullptr), "compare( ");
    EXPECT_EQ(callsOf(true, 1, "ab", &caseInsensitive), "compareCollate ");
}
//---------------------------------------------------------------------------
TEST_F(TextLogicTest, UnknownLocaleFailsWhileGenerating) {
    // The collation is put together byte by byte instead of by parseCollationName, so the locale
    // xxx first matters when the comparison is built and evaluated.
    Collation unknown{};
    unknown[0] = 3 << 4;
    unknown[1] = 'x', unknown[2] = 'x', unknown[3] = 'x';
    try {
        compare(Comparison::Equal, Value::makeText(textType, "a"), Value::makeText(textType, "b"), &unknown, 1, false);
        // Reached only if no exception was thrown. One of another type is not caught below and
        // fails the test as well.
        FAIL();
    } catch (const RuntimeException& e) {
        // XX000 is the SQLSTATE for an internal error.
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
