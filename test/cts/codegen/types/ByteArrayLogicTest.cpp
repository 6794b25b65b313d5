/*
 * Checks generated code for bytea casts, comparisons, constant coercion and functions, against
 * written results and against the runtime and constant paths. Small helpers build nullable values,
 * which go through runCast, runUnary or runNary and come back as an Outcome with a value or an
 * SQLSTATE. Tests therefore check the state or the presence of the value before they read it. The
 * comparison and unary tests share one grid of byte strings, and functions are picked by their
 * numeric operation codes.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "test/cts/codegen/types/GeneratedOperationSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bytearraylogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::generatedtest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord byteaType = typeword::make(SqlTypeId::ByteArray);
// The helpers below use the nullable form so that any argument can be swapped for a NULL of the
// same type. The form above is for checks that a result is not nullable.
constexpr TypeWord nullableBytea = typeword::make(SqlTypeId::ByteArray, 0, 0, true);
//---------------------------------------------------------------------------
/// A nullable bytea of the bytes
Value bytea(string_view bytes) { return Value::makeText(nullableBytea, bytes); }
/// A nullable text
Value text(string_view bytes) { return nullableTextValue(bytes); }
/// A nullable integer
Value integer(int32_t value) { return Value::makeInt32(nullableInteger, value); }
//---------------------------------------------------------------------------
/// The values the comparisons and functions run over: empty, a proper
/// prefix, bytes above 0x7f, a zero byte and one longer than inline strings
const vector<string> byteaGrid = {"", "\x01", string("\x01\x00", 2), "\x01\x02", "\xff", "\x7f\x80", string(40, 'x'), string(40, 'x') + "y"};
//---------------------------------------------------------------------------
/// ByteArrayRuntime::compare on borrowed bytes
int32_t runtimeOrder(const string& a, const string& b) {
    // The lengths are passed explicitly, so a zero byte counts as data and "\x01" differs from
    // "\x01\x00". The strings belong to the caller and outlive the comparison.
    return ByteArrayRuntime::compare(RuntimeString::create(a.data(), static_cast<uint32_t>(a.size()), RuntimeString::Borrowed), RuntimeString::create(b.data(), static_cast<uint32_t>(b.size()), RuntimeString::Borrowed));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, CastFromTextParsesByMode)
// Lenient turns bad text into NULL, the other modes raise; the checked cast reports it
{
    using emitmode::Lenient;
    using emitmode::Strict;
    using emitmode::Unchecked;
    struct Case {
        const char* input;
        bool valid;
    };
    // The inputs are shown with C++ escapes, so the first is the text \x4142. The escape form
    // a\\b\001 stands for four bytes: a, one backslash, b and 0x01. The invalid ones have an odd
    // number of hex digits, characters that are not hex digits, and a backslash followed by
    // neither a backslash nor three octal digits.
    Case cases[] = {{"\\x4142", true}, {"", true}, {"\\x", true}, {"abc", true}, {"a\\\\b\\001", true}, {"\\x00FF", true}, {"\\x4", false}, {"\\xzz", false}, {"a\\9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (uint32_t mode : {Unchecked, Lenient, Strict}) {
            Outcome outcome = runCast(text(c.input), nullableBytea, mode);
            if (!c.valid) {
                // Only Lenient gives a value for bad text, and that value is NULL. Unchecked
                // raises 22P02 just as Strict does.
                if (mode == Lenient) {
                    ASSERT_TRUE(outcome.value);
                    EXPECT_TRUE(outcome.value->isNull);
                } else {
                    EXPECT_EQ(outcome.state, "22P02");
                }
                // Bad text has no parsed value to compare with, so this mode is finished.
                continue;
            }
            ASSERT_EQ(outcome.state, "");
            // The expected value comes from parsing the same text as a constant, so generated code
            // and constants have to agree in all three modes.
            expectSameValue(*outcome.value, Value::fromText(c.input, strlen(c.input), nullableBytea));
        }
        Value checked;
        // The checked cast returns true on failure, hence the negation: \x4 must give true and
        // \x4142 false.
        EXPECT_EQ(runCheckedCast(text(c.input), nullableBytea, checked), !c.valid);
    }
    // The two bytes of the hex form; NULL text stays NULL; char converts too
    Outcome ab = runCast(text("\\x4142"), byteaType, Lenient);
    ASSERT_TRUE(ab.value);
    EXPECT_EQ(ab.value->text, "AB");
    Outcome null = runCast(Value::makeNull(nullableText), nullableBytea, Strict);
    ASSERT_TRUE(null.value);
    EXPECT_TRUE(null.value->isNull);
    Outcome fromChar = runCast(Value::makeText(charType, "\\x41"), byteaType, Strict);
    ASSERT_TRUE(fromChar.value);
    EXPECT_EQ(fromChar.value->text, "A");
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, ComparisonsFollowTheRuntimeOrder)
// Every pair of the grid and NULL, all comparisons, against ByteArrayRuntime::compare and the constant comparison
{
    const TypeLogic& logic = logicForType(byteaType);
    vector<Value> values;
    for (const string& bytes : byteaGrid) values.push_back(bytea(bytes));
    values.push_back(Value::makeNull(nullableBytea));
    // The expected order is worked out from the raw bytes by the runtime, so the generated
    // comparisons are held to the same order.
    expectComparisonGrid(values, [](const Value& l, const Value& r) { return runtimeOrder(l.text, r.text); });
    // Literals of other types are not comparable
    EXPECT_EQ(logic.compareConstants(bytea("\x01\x02"), bytea("\x01"), nullptr), 1);
    // The result -2 marks literals that cannot be compared and is distinct from an ordering such
    // as the 1 above, even though both values hold the same byte.
    EXPECT_EQ(logic.compareConstants(bytea("a"), text("a"), nullptr), -2);
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, CoerceKeepsBytesOfByteaOnly)
// A bytea literal takes the target type exactly; others are not convertible
{
    const TypeLogic& logic = logicForType(byteaType);
    Value literal = Value::makeText(byteaType, "\x01\x02");
    // Returns 1 and changes the literal in place: its type becomes the nullable target while its
    // bytes stay as they are.
    EXPECT_EQ(logic.coerceConstant(literal, nullableBytea, 0), 1);
    expectSameValue(literal, bytea("\x01\x02"));
    Value other = text("\\x01");
    // A result of 0 means not convertible, and the value must then keep its own type. The text is
    // not parsed as hex here, unlike in a cast.
    EXPECT_EQ(logic.coerceConstant(other, byteaType, 0), 0);
    EXPECT_EQ(other.type, nullableText);
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, UnaryFunctionsCallTheRuntime)
// bitlength, octetlength and md5 over the grid; NULL gives NULL
{
    for (const string& bytes : byteaGrid) {
        SCOPED_TRACE(bytes);
        // Code 6 gives the length in bits, 51 the length in bytes and 48 the md5 digest as text.
        Outcome bits = runUnary(6, bytea(bytes)), octets = runUnary(51, bytea(bytes)), digest = runUnary(48, bytea(bytes));
        ASSERT_TRUE(bits.value && octets.value && digest.value);
        // Each byte counts as eight bits, whatever its value: the 40-byte string gives 320, and
        // "\x7f\x80" gives 16.
        EXPECT_EQ(bits.value->getInt32(), static_cast<int32_t>(8 * bytes.size()));
        EXPECT_EQ(octets.value->getInt32(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(octets.value->type, nullableInteger);
        EXPECT_EQ(digest.value->type, nullableText);
        // The direct md5 call below runs inside its own transaction scope. The scope is declared
        // after the transaction, so it ends before the transaction is destroyed.
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        RuntimeString expected = ByteArrayRuntime::md5(RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Borrowed));
        EXPECT_EQ(digest.value->text, expected.view());
        // Released only after the comparison, because the view above reads the string's bytes.
        RuntimeString::releaseTemporary(expected);
    }
    // A fixed digest, so that this check does not depend on the runtime function the loop compares
    // with.
    EXPECT_EQ(runUnary(48, bytea("")).value->text, "d41d8cd98f00b204e9800998ecf8427e");
    for (uint32_t code : {6u, 48u, 51u}) {
        Outcome null = runUnary(code, Value::makeNull(nullableBytea));
        ASSERT_TRUE(null.value);
        EXPECT_TRUE(null.value->isNull);
    }
    // Nullability follows the argument: a bytea that is not nullable gives a plain integer, while
    // the nullable grid values above give a nullable one.
    EXPECT_EQ(runUnary(6, Value::makeText(byteaType, "ab")).value->type, integerType);
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, NaryFunctionsCallTheRuntime)
// Each function on sample values, its errors, and NULL in each argument
{
    struct Case {
        const char* name;
        uint32_t operation;
        vector<Value> arguments;
        // The SQLSTATE the call must raise; empty when it must succeed, and only then is expected
        // compared.
        const char* state;
        Value expected;
    };
    // Fills the expected column of the rows that raise, where it is not read.
    Value noValue;
    // Positions and substring starts count from 1, but bit and byte indexes count from 0. Bits are
    // numbered from the lowest bit of each byte: set_bit 9 is bit 1 of byte 1, so two zero bytes
    // become 00 02. Byte 1 of 01 fe is 254. The length with an encoding counts characters, so c3
    // a4 78 gives 2. Strings with zero bytes are built with a length, since a plain literal would
    // end at the first one.
    vector<Case> cases = {
        {"concat of two", 110, {bytea("\x01"), bytea("\x02\x03")}, "", bytea("\x01\x02\x03")},
        {"concat of three with empty and long", 110, {bytea(""), bytea(string(20, 'a')), bytea("b")}, "", bytea(string(20, 'a') + "b")},
        {"overlay", 106, {bytea("\x01\x02\x03\x04"), bytea("\xff"), integer(2), integer(1)}, "", bytea("\x01\xff\x03\x04")},
        {"position", 107, {bytea("\x03"), bytea("\x01\x02\x03")}, "", integer(3)},
        {"position absent", 107, {bytea("\x09"), bytea("\x01\x02\x03")}, "", integer(0)},
        {"convert", 112, {bytea("ab"), text("UTF8"), text("utf8")}, "", bytea("ab")},
        {"convert of another encoding", 112, {bytea("ab"), text("latin1"), text("utf8")}, "0A000", noValue},
        {"convert_from", 113, {bytea("ab"), text("utf8")}, "", text("ab")},
        {"convert_to", 114, {text("ab"), text("utf8")}, "", bytea("ab")},
        {"decode hex", 117, {text("4142"), text("hex")}, "", bytea("AB")},
        {"decode bad input", 117, {text("41x"), text("hex")}, "42601", noValue},
        {"encode base64", 118, {bytea("AB"), text("base64")}, "", text("QUI=")},
        {"encode unknown format", 118, {bytea("AB"), text("rot13")}, "0A000", noValue},
        {"get_bit", 120, {bytea("\x02"), integer(1)}, "", integer(1)},
        {"get_bit out of range", 120, {bytea("\x02"), integer(8)}, "42601", noValue},
        {"get_byte", 121, {bytea("\x01\xfe"), integer(1)}, "", integer(254)},
        {"get_byte out of range", 121, {bytea(""), integer(0)}, "42601", noValue},
        {"length with encoding", 124, {bytea("\xc3\xa4x"), text("utf8")}, "", integer(2)},
        {"length with invalid UTF-8", 124, {bytea("\x80"), text("utf8")}, "42601", noValue},
        {"set_bit", 154, {bytea(string("\x00\x00", 2)), integer(9), integer(1)}, "", bytea(string("\x00\x02", 2))},
        {"set_bit bad value", 154, {bytea(string(1, 0)), integer(0), integer(2)}, "42601", noValue},
        {"set_byte", 155, {bytea("\x01\x02"), integer(0), integer(65)}, "", bytea("A\x02")},
        {"set_byte out of range", 155, {bytea("\x01\x02"), integer(2), integer(65)}, "42601", noValue},
        {"substring", 161, {bytea("\x01\x02\x03\x04"), integer(2), integer(2)}, "", bytea("\x02\x03")},
        {"substring to the end", 161, {bytea("\x01\x02\x03\x04"), integer(3)}, "", bytea("\x03\x04")},
        {"substring to the end from the most negative start", 161, {bytea("\x01\x02"), integer(-2147483647)}, "", bytea("\x01\x02")},
        {"trim", 165, {bytea("\x01\x02\x01"), bytea("\x01")}, "", bytea("\x02")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runNary(c.operation, c.arguments);
        // Must stop the test on a mismatch, because the next line dereferences the value when no
        // error is expected.
        ASSERT_EQ(outcome.state, c.state);
        if (!*c.state) expectSameValue(*outcome.value, c.expected);
        // NULL in any argument gives NULL before the run-time function sees it
        for (size_t i = 0; i < c.arguments.size(); ++i) {
            // A fresh copy for each position, so that exactly one argument is NULL at a time.
            vector<Value> arguments = c.arguments;
            // The NULL keeps the argument's type, so the lookup finds the same function as before.
            arguments[i] = Value::makeNull(arguments[i].type);
            Outcome null = runNary(c.operation, arguments);
            // This holds for the failing rows too: encode with the unknown format rot13 raises
            // 0A000 above, but with a NULL bytea it gives NULL and no error.
            ASSERT_EQ(null.state, "");
            EXPECT_TRUE(null.value->isNull);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ByteArrayLogicTest, NaryMatchingAndResultTypes)
// Argument counts outside the entries find nothing; overlay keeps the first argument's type
{
    // The state "none" reports that no function matched. Concatenation needs at least two
    // arguments, and substring needs a start position.
    EXPECT_EQ(runNary(110, {bytea("a")}).state, "none");
    EXPECT_EQ(runNary(161, {bytea("a")}).state, "none");
    vector<TypeWord> parameters;
    // Only the last argument is nullable, which is enough to make the result nullable. The base
    // type still comes from the first argument, so the result is a nullable bytea.
    TypeWord overlayArguments[] = {byteaType, byteaType, integerType, nullableInteger};
    const NaryFunction* overlay = findNaryFunction(106, overlayArguments, 4, parameters);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->resultType(parameters.data(), 4), nullableBytea);
    TypeWord notNull[] = {byteaType, byteaType};
    // The lookup uses the same parameters vector again, so the result type below is worked out
    // from this call's types and not from those of overlay.
    const NaryFunction* concat = findNaryFunction(110, notNull, 2, parameters);
    ASSERT_TRUE(concat);
    EXPECT_EQ(concat->resultType(parameters.data(), 2), byteaType);
    // Runs the concatenation itself on arguments that are not nullable, after the result type
    // alone was checked above.
    Outcome both = runNary(110, {Value::makeText(byteaType, "x"), Value::makeText(byteaType, "y")});
    ASSERT_TRUE(both.value);
    expectSameValue(*both.value, Value::makeText(byteaType, "xy"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
