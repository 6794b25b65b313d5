/*
 * Checks generated text functions by building a call for given argument values, running it and
 * comparing the result with the run-time library or with a literal expectation. The fixture keeps
 * a transaction active, and its two helpers wrap the operation in a CallState and hand it to
 * evaluateValueOperation together with an emitter callback. For n-ary calls the function is first
 * resolved from the argument types, the result type follows from the resolved parameter types, and
 * the argument count travels through a namespace variable. Further tests query the function
 * descriptors directly, without generating code, for result types, constant folding and
 * distinct-count estimates.
 */
#include "cts/codegen/types/TextFunctions.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textfunctionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// A generated call of a unary function (function null) or an n-ary one
struct CallState {
    /// The operation
    uint32_t operation;
    /// The result type
    TypeWord resultType;
    /// The n-ary function, null for a unary one
    const NaryFunction* function;
};
//---------------------------------------------------------------------------
/// Emits the unary call on the argument
void emitCall(void* state, SQLValue* arguments, SQLValue& output) {
    // The state pointer is untyped in the callback signature, so it must point to a CallState.
    // Only the operation is read here, as emitFunction selects the code from it and the argument.
    auto* s = static_cast<const CallState*>(state);
    output = emitFunction(arguments[0], s->operation);
}
//---------------------------------------------------------------------------
/// The number of arguments of the current n-ary call
uint32_t argumentCount = 0;
//---------------------------------------------------------------------------
/// Emits the n-ary call on argumentCount arguments
void emitNary(void* state, SQLValue* arguments, SQLValue& output) {
    // The callback receives no argument count, which is why it is read from argumentCount. A
    // caller that does not set that variable first would generate the call with the count of an
    // earlier one.
    auto* s = static_cast<const CallState*>(state);
    // The code generator is taken from output, so output.codegen has to be set before the callback
    // runs.
    s->function->generate(output, *output.codegen, arguments, argumentCount, s->resultType, nullptr, 0, nullptr, 0, 2, nullptr);
}
//---------------------------------------------------------------------------
/// A borrowed run-time string of a text
RuntimeString runtimeString(const string& text) {
    // The length comes from size() and not from a terminator, so the empty text is passed as a
    // length of 0.
    return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed);
}
//---------------------------------------------------------------------------
/// Runs generated string functions inside a transaction
class TextFunctionsTest : public ::testing::Test {
    protected:
    // The scope takes the address of the transaction, so the transaction has to be declared first.
    // Members are destroyed in reverse order, which ends the scope while the transaction still
    // exists.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The generated unary operation
    static Value unary(uint32_t operation, const Value& argument, TypeWord resultType) {
        // The function stays null because emitCall does not use it. The result type is passed on
        // separately below, as the type in which the value is read back.
        CallState state{operation, resultType, nullptr};
        Value arguments[1] = {argument};
        return evaluateValueOperation(resultType, 1, arguments, &emitCall, &state, 0);
    }
    /// The generated n-ary operation and its result type
    static Value nary(uint32_t operation, vector<Value> arguments) {
        vector<TypeWord> types, parameters;
        // The types come from the values themselves, so nullableText or textType on an argument
        // influences which result type the function reports.
        for (const Value& argument : arguments) types.push_back(argument.type);
        // This call fills parameters with the types the function works on. They can differ from
        // the argument types: a smallint passed to ToHex gets an integer parameter.
        const NaryFunction& function = requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
        // The result type is derived from the resolved parameters, not from the argument types, so
        // this has to follow the lookup.
        CallState state{operation, function.resultType(parameters.data(), static_cast<uint32_t>(parameters.size())), &function};
        // Must be set before evaluateValueOperation, because emitNary reads it while the call is
        // generated.
        argumentCount = static_cast<uint32_t>(arguments.size());
        return evaluateValueOperation(state.resultType, argumentCount, arguments.data(), &emitNary, &state, 0);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextFunctionsTest, UnaryFunctionsAgreeWithTheRunTime) {
    struct Function {
        uint32_t operation;
        // The run-time result as a value of the result type
        Value (*expected)(const string&, TypeWord);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in the
    // struct. Those with a text result build the Value while r is still valid and release r
    // afterwards; releasing first would leave r.data() pointing to released memory.
    Function functions[] = {
        {operation::BitLength, [](const string& s, TypeWord t) { return Value::makeInt32(t, TextRuntime::bitLength(runtimeString(s))); }},
        {operation::CharLength, [](const string& s, TypeWord t) { return Value::makeInt32(t, static_cast<int32_t>(TextRuntime::charLength(runtimeString(s)))); }},
        {operation::OctetLength, [](const string& s, TypeWord t) { return Value::makeInt32(t, static_cast<int32_t>(TextRuntime::byteLength(runtimeString(s)))); }},
        {operation::Upper, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::upper(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
        {operation::Lower, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::lower(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
        {operation::InitCap, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::initCap(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
        {operation::Md5, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::md5(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
        {operation::Reverse, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::reverse(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
        {operation::QuoteIdent, [](const string& s, TypeWord t) { RuntimeString r = TextRuntime::quoteIdentifier(runtimeString(s)); Value v = Value::makeText(t, {r.data(), r.length()}); RuntimeString::releaseTemporary(r); return v; }},
    };
    // The type is nullable because the same type also carries the NULL argument at the end of the
    // loop.
    TypeWord varchar20 = typeword::make(SqlTypeId::Text, 20, 0, true);
    for (const Function& f : functions) {
        // The lookup reports an unsupported operation as null, so the assertion has to come before
        // the descriptor is used.
        const UnaryFunction* function = findFunction(f.operation, varchar20);
        ASSERT_NE(function, nullptr) << operationName(f.operation).name;
        TypeWord resultType = function->resultType(varchar20);
        // The inputs cover the empty text, a single letter, a text of more than 12 bytes,
        // multi-byte characters and an embedded double quote. The one with umlauts has 7
        // characters in 9 bytes, so a character count and a byte count cannot be confused.
        for (const char* text : {"", "a", "Hello World", "hello wORLD again and again, longer than twelve", "\xC3\xA4pfel \xC3\x9F", "a\"b"}) {
            SCOPED_TRACE(string(operationName(f.operation).name) + " of '" + text + "'");
            Value result = unary(f.operation, Value::makeText(varchar20, text), resultType);
            Value expected = f.expected(text, resultType);
            ASSERT_FALSE(result.isNull);
            // Value keeps integers and texts apart, so the comparison follows the result type: the
            // three length functions take the first branch, the transformations the second.
            if (typeword::id(resultType) == static_cast<uint8_t>(SqlTypeId::Integer))
                EXPECT_EQ(result.getInt32(), expected.getInt32());
            else
                EXPECT_EQ(result.text, expected.text);
        }
        // A NULL argument has to give NULL for every function in the table. The run-time functions
        // are not asked here, as they receive a string and no NULL flag.
        EXPECT_TRUE(unary(f.operation, Value::makeNull(varchar20), resultType).isNull);
    }
    // Lengths are integers whatever the modifier; transformations keep the type
    EXPECT_EQ(findFunction(operation::Upper, varchar20)->resultType(varchar20), varchar20);
    // The modifier 20 is dropped while the nullability of varchar20 is kept.
    EXPECT_EQ(findFunction(operation::CharLength, varchar20)->resultType(varchar20), nullableInteger);
    // For 1000 distinct texts the estimate is only 100 distinct lengths, as many texts share a
    // length. Upper is estimated to keep all 1000.
    EXPECT_EQ(findFunction(operation::CharLength, textType)->distinctCount(1000), 100);
    EXPECT_EQ(findFunction(operation::Upper, textType)->distinctCount(1000), 1000);
}
//---------------------------------------------------------------------------
TEST_F(TextFunctionsTest, FixedArityFunctions) {
    struct Case {
        uint32_t operation;
        vector<Value> arguments;
        // The text or integer result; null: NULL
        const char* text;
        // Only read when the result type is Integer. Such a case still needs a non-null text, like
        // the "" of Ascii, because a null text means that NULL is expected.
        int32_t number = 0;
    };
    auto t = [](const char* s) { return Value::makeText(textType, s); };
    auto i = [](int32_t v) { return Value::makeInt32(integerType, v); };
    // NULL is treated differently by the functions below. Concat, Replace and Left return NULL for
    // it, ConcatValues skips it, and ConcatWs skips a NULL value but returns NULL for a NULL
    // separator. QuoteNullable turns it into the word NULL, which is a text and not a NULL value.
    Value nullText = Value::makeNull(nullableText);
    // Some results need a second look. Left with -2 drops the last two characters, so "abcdef"
    // gives "abcd". Overlay replaces 3 characters from position 2, "bcd", by "XY". Lpad to 5 needs
    // three fill characters and cuts the repeated "xy" to "xyx". Translate maps a to x and removes
    // b, which has no counterpart. Substring counts characters: position 2 is the b after the
    // two-byte umlaut. SplitPart gives NULL for field 5 of 3 and for field 0.
    Case cases[] = {
        {operation::Ascii, {t("A")}, "", 65},
        {operation::Chr, {i(0x20AC)}, "\xE2\x82\xAC"},
        {operation::Left, {t("abcdef"), i(2)}, "ab"},
        {operation::Left, {t("abcdef"), i(-2)}, "abcd"},
        {operation::Right, {t("abcdef"), i(2)}, "ef"},
        {operation::SplitPart, {t("a,b,c"), t(","), i(2)}, "b"},
        {operation::SplitPart, {t("a,b,c"), t(","), i(5)}, nullptr},
        {operation::SplitPart, {t("a,b"), t(","), i(0)}, nullptr},
        {operation::Overlay, {t("abcdef"), t("XY"), i(2), i(3)}, "aXYef"},
        {operation::Lpad, {t("ab"), i(5), t("xy")}, "xyxab"},
        {operation::Rpad, {t("ab"), i(5), t("xy")}, "abxyx"},
        {operation::Position, {t("c"), t("abcabc")}, "", 3},
        {operation::Repeat, {t("ab"), i(3)}, "ababab"},
        {operation::Replace, {t("abcabc"), t("b"), t("XX")}, "aXXcaXXc"},
        {operation::Substring, {t("\xC3\xA4" "bcdef"), i(2), i(3)}, "bcd"},
        {operation::Translate, {t("abcabc"), t("ab"), t("x")}, "xcxc"},
        {operation::TrimBoth, {t("xxabxx"), t("x")}, "ab"},
        {operation::TrimLeading, {t("xxabxx"), t("x")}, "abxx"},
        {operation::TrimTrailing, {t("xxabxx"), t("x")}, "xxab"},
        {operation::QuoteLiteral, {i(42)}, "'42'"},
        {operation::QuoteLiteral, {t("it's")}, "'it''s'"},
        {operation::ToHex, {i(255)}, "ff"},
        {operation::ToHex, {Value::makeInt64(bigIntType, int64_t(1) << 40)}, "10000000000"},
        {operation::Concat, {t("ab"), t("cd"), t("")}, "abcd"},
        {operation::Concat, {t("ab"), nullText}, nullptr},
        {operation::ConcatValues, {t("a"), nullText, i(1)}, "a1"},
        {operation::ConcatWs, {t(","), nullText, t("b"), i(3)}, "b,3"},
        {operation::ConcatWs, {nullText, t("a")}, nullptr},
        {operation::Format, {t("%s-%s"), t("a"), i(7)}, "a-7"},
        {operation::Format, {nullText, i(1)}, nullptr},
        {operation::QuoteNullable, {nullText}, "NULL"},
        {operation::QuoteNullable, {t("x")}, "'x'"},
        {operation::Replace, {nullText, t("b"), t("c")}, nullptr},
        {operation::Left, {nullText, i(1)}, nullptr},
    };
    for (const Case& c : cases) {
        // The index is the distance of c from the start of the array, so c has to be a reference;
        // a copy would not lie within cases.
        SCOPED_TRACE(string(operationName(c.operation).name) + " case " + to_string(&c - cases));
        Value result = nary(c.operation, c.arguments);
        // This test comes first because a null text must not reach the string comparison in the
        // last branch.
        if (!c.text) {
            EXPECT_TRUE(result.isNull);
        } else if (typeword::id(result.type) == static_cast<uint8_t>(SqlTypeId::Integer)) {
            ASSERT_FALSE(result.isNull);
            EXPECT_EQ(result.getInt32(), c.number);
        } else {
            ASSERT_FALSE(result.isNull);
            EXPECT_EQ(result.text, c.text);
        }
    }
    // A NULL value for %s still gives a text, unlike the NULL format string in the table above.
    EXPECT_FALSE(nary(operation::Format, {t("%s"), nullText}).isNull);
    // The labels as they are, the values as text with their type ids and NULL flags
    RuntimeString strings[4] = {runtimeString("a"), runtimeString("1"), runtimeString("b"), RuntimeString{}};
    // types and nulls have one entry per value, while strings alternates between labels and
    // values. Entry 0 describes strings[1], the "1", and entry 1 describes strings[3], the NULL.
    uint8_t types[2] = {static_cast<uint8_t>(SqlTypeId::Integer), static_cast<uint8_t>(SqlTypeId::Text)};
    bool nulls[2] = {false, true};
    // The last argument counts the strings, not the pairs: two labels and two values make 4.
    RuntimeString tuple = TextRuntime::generatePlotTuple(strings, types, nulls, 4);
    // The comparison reads the bytes of tuple, so the release has to stay behind it.
    EXPECT_EQ(nary(operation::PlotTuple, {t("a"), i(1), t("b"), nullText}).text, string(tuple.data(), tuple.length()));
    RuntimeString::releaseTemporary(tuple);
    // Covers a call without arguments. Only the presence of a text is checked, not which encoding
    // it names.
    EXPECT_FALSE(nary(operation::PgClientEncoding, {}).text.empty());
}
//---------------------------------------------------------------------------
TEST_F(TextFunctionsTest, TypesOfTheResults) {
    vector<TypeWord> parameters;
    // The lambda captures parameters by reference and each call overwrites it. The ToHex checks
    // below rely on this: they ignore the returned type and look at the parameters the last call
    // left behind.
    auto resultOf = [&](uint32_t operation, vector<TypeWord> types) {
        const NaryFunction& function = requireNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters);
        return function.resultType(parameters.data(), static_cast<uint32_t>(parameters.size()));
    };
    TypeWord varchar5 = typeword::make(SqlTypeId::Text, 5);
    // Left is nullable even when no argument is, whereas Replace becomes nullable only with a
    // nullable argument, as the next two lines show.
    EXPECT_EQ(resultOf(operation::Left, {textType, integerType}), nullableText);
    EXPECT_EQ(resultOf(operation::Replace, {textType, textType, textType}), textType);
    EXPECT_EQ(resultOf(operation::Replace, {textType, nullableText, textType}), nullableText);
    // Trimming cannot lengthen a text, so the modifier 5 of the first argument remains valid for
    // the result.
    EXPECT_EQ(resultOf(operation::TrimBoth, {varchar5, textType}), varchar5);
    EXPECT_EQ(resultOf(operation::ConcatValues, {textType}), nullableText);
    // A nullable value does not make the result nullable, which fits the skipping of NULL values;
    // the separator here is not nullable.
    EXPECT_EQ(resultOf(operation::ConcatWs, {textType, nullableText}), textType);
    EXPECT_EQ(resultOf(operation::ParseIdent, {textType, boolType}), typeword::arrayOf(textType));
    // ToHex accepts bigint as it is but widens smallint to integer, so the generated code sees the
    // parameter type and not the argument type.
    resultOf(operation::ToHex, {bigIntType});
    EXPECT_EQ(parameters[0], bigIntType);
    resultOf(operation::ToHex, {smallIntType});
    EXPECT_EQ(parameters[0], integerType);
    // findNaryFunction returns null for unsuitable arguments. Concat does not accept a single one,
    // and PlotTuple does not accept three, which would leave a label without a value. The
    // temporary vector lives until the end of the full expression, so its data() is valid during
    // the call.
    EXPECT_EQ(findNaryFunction(operation::Concat, vector<TypeWord>{textType}.data(), 1, parameters), nullptr);
    EXPECT_EQ(findNaryFunction(operation::PlotTuple, vector<TypeWord>{textType, integerType, textType}.data(), 3, parameters), nullptr);
    EXPECT_EQ(resultOf(operation::PlotTuple, {textType, integerType, textType, nullableInteger}), nullableText);
    EXPECT_EQ(resultOf(operation::PlotTuple, {}), textType);
}
//---------------------------------------------------------------------------
TEST_F(TextFunctionsTest, FoldingOfRepeatAndPadding) {
    vector<TypeWord> parameters;
    TypeWord repeatTypes[2] = {textType, integerType}, padTypes[3] = {textType, integerType, textType};
    const NaryFunction& repeat = requireNaryFunction(operation::Repeat, repeatTypes, 2, parameters);
    const NaryFunction& lpad = requireNaryFunction(operation::Lpad, padTypes, 3, parameters);
    bool refused = false;
    // Repeating two bytes 40000 times would give 80000 bytes. Folding is refused: no value is
    // returned and the flag is set.
    Value tooLong[2] = {Value::makeText(textType, "ab"), Value::makeInt32(integerType, 40000)};
    EXPECT_FALSE(repeat.foldConstants(tooLong, 2, nullableText, nullptr, refused));
    EXPECT_TRUE(refused);
    Value negative[2] = {Value::makeText(textType, "ab"), Value::makeInt32(integerType, -1)};
    EXPECT_FALSE(repeat.foldConstants(negative, 2, nullableText, nullptr, refused));
    EXPECT_TRUE(refused);
    Value fits[2] = {Value::makeText(textType, "ab"), Value::makeInt32(integerType, 30000)};
    // The flag is still true from the refusals above, so this call also shows that a successful
    // fold resets it. The result has 2 * 30000 = 60000 bytes.
    auto folded = repeat.foldConstants(fits, 2, nullableText, nullptr, refused);
    ASSERT_TRUE(folded);
    EXPECT_FALSE(refused);
    EXPECT_EQ(folded->text.size(), 60000u);
    // NULL is not a refusal: the fold returns a value, and that value is NULL. An empty result
    // would make the dereference below invalid.
    Value null[2] = {Value::makeNull(nullableText), Value::makeInt32(integerType, 3)};
    EXPECT_TRUE(repeat.foldConstants(null, 2, nullableText, nullptr, refused)->isNull);
    // For padding the target length decides, so 70000 is refused although both texts have a single
    // byte.
    Value wide[3] = {Value::makeText(textType, "x"), Value::makeInt32(integerType, 70000), Value::makeText(textType, "y")};
    EXPECT_FALSE(lpad.foldConstants(wide, 3, textType, nullptr, refused));
    EXPECT_TRUE(refused);
    // Padding "x" to 3 needs two characters, exactly one "yz", which goes in front.
    Value narrow[3] = {Value::makeText(textType, "x"), Value::makeInt32(integerType, 3), Value::makeText(textType, "yz")};
    EXPECT_EQ(lpad.foldConstants(narrow, 3, textType, nullptr, refused)->text, "yzx");
}
//---------------------------------------------------------------------------
TEST_F(TextFunctionsTest, SubstringEstimates) {
    vector<TypeWord> parameters;
    TypeWord types[3] = {textType, integerType, integerType};
    const NaryFunction& substring = requireNaryFunction(operation::Substring, types, 3, parameters);
    shared_ptr<ColumnEstimate> estimates[3] = {makeDistinctEstimate(1000), makeDistinctEstimate(10), makeDistinctEstimate(10)};
    // The constants are matched to the arguments by position. The default values leave text and
    // start without a known constant, so only the length is given.
    Value constants[3] = {Value(), Value(), Value::makeInt32(integerType, 2)};
    EXPECT_DOUBLE_EQ(substring.buildEstimate(estimates, 3, constants, 3)->distinctCount(), 100);
    EXPECT_DOUBLE_EQ(substring.buildEstimate(estimates, 3, nullptr, 0)->distinctCount(), 505);
    // Length 0 leaves the empty text as the only possible result, hence one distinct value however
    // many texts go in.
    constants[2] = Value::makeInt32(integerType, 0);
    EXPECT_DOUBLE_EQ(substring.buildEstimate(estimates, 3, constants, 3)->distinctCount(), 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
