/*
 * Emits casts, runs them on constants and checks the value, the raised SQLSTATE and, for some,
 * whether the emitted code branches. Two callbacks connect the tests to evaluateValueOperation:
 * emitCast calls the cast object found for a pair of types, and emitTextCast goes through
 * castValue or castValueChecked. Both get their parameters through an untyped state pointer, so
 * the pointer passed along must match the callback. The tests cover NULL and failure by emit mode,
 * then text parsed by the checked, lenient and strict casts, and at the end the exact error for
 * bad text, which constant folding must report as well.
 */
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typecasttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
// The last argument of make sets the nullable flag. The flag decides whether a NULL is a result of
// the cast or the error 23502, so the tables below choose it with care.
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// A cast to emit and the blocks its emission created
struct CastState {
    /// The target type
    TypeWord target;
    /// The emit mode
    uint32_t mode;
    /// Blocks created while emitting
    uint32_t blocks = 0;
};
//---------------------------------------------------------------------------
/// The cast object of argument 0's type into the target
void emitCast(void* state, SQLValue* arguments, SQLValue& output) {
    // The state has to be a CastState, since nothing checks the pointer. It is also the way back
    // to the test, which reads the block count from it.
    auto* cast = static_cast<CastState*>(state);
    IRProgram& program = output.codegen->getProgram();
    // The count is taken right around the cast, so that blocks made by the surrounding function
    // are left out. Straight-line code adds none and gives 0.
    uint32_t before = program.blockCount();
    // The cast object is looked up by both types and called directly, which tests its own handling
    // of NULL and failure without castValue in between.
    output = findCast(arguments[0].type, cast->target)->cast(arguments[0], cast->target, cast->mode);
    cast->blocks = program.blockCount() - before;
}
//---------------------------------------------------------------------------
/// A cast of argument 0 through castValue (policy) or castValueChecked
struct TextCastRun {
    /// The target type
    TypeWord target;
    /// The policy of castValue
    uint32_t policy;
    /// Run castValueChecked instead, its failure replacing argument 1?
    bool checked;
};
//---------------------------------------------------------------------------
/// The cast of a TextCastRun
void emitTextCast(void* state, SQLValue* arguments, SQLValue& output) {
    // The state is only read here. runTextCast removes the const merely to fit the untyped
    // parameter.
    auto* run = static_cast<const TextCastRun*>(state);
    // This path leaves arguments[1] alone, so it keeps the false that runTextCast put there.
    if (!run->checked) {
        output = castValue(arguments[0], run->target, run->policy);
        return;
    }
    // The failure starts out absent, and a cast may leave it so. That case is handled below.
    IRBool failure;
    output = castValueChecked(arguments[0], run->target, failure);
    CodeGen& codegen = *output.codegen;
    // An absent failure is turned into the constant false, as the id of an absent IRBool does not
    // name a usable value. The result replaces the second argument, from which runTextCast reads
    // it after the run.
    arguments[1] = SQLValue{&codegen, (failure.isPresent() ? failure : IRBool(codegen, false)).id, SQLValue::noValue, boolType, 0};
}
//---------------------------------------------------------------------------
/// The text of a cast's result, or "raised" and the SQLSTATE; failed receives the checked failure
string runTextCast(const Value& from, const TextCastRun& run, bool& failed) {
    // Each run has its own transaction. The scope is declared after it and so is destroyed first,
    // which keeps the transaction alive as long as it is the current one.
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    // The second argument is not an input of the cast but the place for its failure. It starts as
    // false, which is also what castValue leaves in it.
    Value arguments[2] = {from, Value::makeBool(boolType, false)};
    try {
        // The result is typed as the target, so toText formats it by the target's rules, for
        // instance with two decimals for numeric(10, 2).
        Value result = evaluateValueOperation(run.target, 2, arguments, &emitTextCast, const_cast<TextCastRun*>(&run), 1);
        failed = arguments[1].getBool();
        return result.toText();
    } catch (const RuntimeException& e) {
        // The prefix keeps an error apart from any text a cast could yield in these tests. On this
        // path failed keeps the value the caller gave it, because only a completed run assigns it.
        return "raised " + e.sqlState();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeCastTest, FamiliesHandleNullAndFailureByMode)
// Simple casts never branch; fallible ones branch only in Strict mode
{
    using emitmode::Lenient;
    using emitmode::Strict;
    using emitmode::Unchecked;
    // Char1 is a type of its own, whose values hold the character as an integer, while a longer
    // char holds text. The tables therefore build the former with makeInt32 and the latter with
    // makeText.
    constexpr TypeWord nullableChar1 = typeword::make(SqlTypeId::Char1, 0, 0, true);
    constexpr TypeWord nullableChar2 = typeword::make(SqlTypeId::Char, 2, 0, true);
    constexpr TypeWord nullableVarchar1 = typeword::make(SqlTypeId::Text, 1, 0, true);
    // A case gives the SQLSTATE it raises or the value it returns, the latter absent when it
    // raises. The flag branches concerns the emitted code and not the path taken in the run.
    struct Case {
        const char* name;
        Value from;
        TypeWord target;
        uint32_t mode;
        const char* state;
        optional<Value> expected;
        bool branches;
    };
    // Branching follows from the types and the mode, not from the value: 5 from a nullable integer
    // into a NOT NULL bigint branches, since the check for NULL has to be there anyway. Lenient
    // does not excuse a NULL in a NOT NULL target, which raises 23502 in that mode too. It does
    // turn 3000000000, too large for an integer, into NULL without a branch, where Strict raises
    // 22003. Formatting into a short type cuts and raises in none of the modes: 12345 becomes 12
    // in char(2).
    Case cases[] = {
        {"simple, NULL stays NULL", Value::makeNull(nullableSmallInt), nullableBigInt, Strict, "", Value::makeNull(nullableBigInt), false},
        {"simple, a value", Value::makeInt16(nullableSmallInt, -7), nullableBigInt, Lenient, "", Value::makeInt64(nullableBigInt, -7), false},
        {"simple, NULL into NOT NULL", Value::makeNull(nullableInteger), bigIntType, Lenient, "23502", nullopt, true},
        {"simple, a value into NOT NULL", Value::makeInt32(nullableInteger, 5), bigIntType, Strict, "", Value::makeInt64(bigIntType, 5), true},
        {"simple into double", Value::makeInt32(nullableInteger, -3), doubleType, Strict, "", Value::makeDouble(doubleType, -3.0), true},
        {"fallible, Strict overflow traps", Value::makeInt64(bigIntType, 3000000000), nullableInteger, Strict, "22003", nullopt, true},
        {"fallible, Strict NULL", Value::makeNull(nullableBigInt), nullableInteger, Strict, "", Value::makeNull(nullableInteger), true},
        {"fallible, Strict NULL into NOT NULL", Value::makeNull(nullableBigInt), integerType, Strict, "23502", nullopt, true},
        {"fallible, Lenient overflow is NULL", Value::makeInt64(nullableBigInt, 3000000000), nullableInteger, Lenient, "", Value::makeNull(nullableInteger), false},
        {"fallible, Lenient NULL", Value::makeNull(nullableBigInt), nullableSmallInt, Lenient, "", Value::makeNull(nullableSmallInt), false},
        {"fallible, Lenient value", Value::makeInt64(nullableBigInt, -32768), nullableSmallInt, Lenient, "", Value::makeInt16(nullableSmallInt, -32768), false},
        {"identity, Strict NULL into NOT NULL", Value::makeNull(nullableInteger), integerType, Strict, "23502", nullopt, true},
        {"format into char(1)", Value::makeInt32(integerType, 7), typeword::make(SqlTypeId::Char1), Strict, "", Value::makeInt32(typeword::make(SqlTypeId::Char1), '7'), false},
        {"format into char(1), Unchecked keeps the first character", Value::makeInt32(integerType, -42), typeword::make(SqlTypeId::Char1), Unchecked, "", Value::makeInt32(typeword::make(SqlTypeId::Char1), '-'), false},
        {"format into char(1), Strict keeps the first character", Value::makeInt32(integerType, -42), typeword::make(SqlTypeId::Char1), Strict, "", Value::makeInt32(typeword::make(SqlTypeId::Char1), '-'), false},
        {"format into char(1), Lenient keeps the first character", Value::makeInt32(integerType, -42), nullableChar1, Lenient, "", Value::makeInt32(nullableChar1, '-'), false},
        {"format into varchar(1), Unchecked cuts", Value::makeInt32(integerType, 42), typeword::make(SqlTypeId::Text, 1), Unchecked, "", Value::makeText(typeword::make(SqlTypeId::Text, 1), "4"), false},
        {"format into varchar(1), Strict cuts", Value::makeInt32(integerType, 42), typeword::make(SqlTypeId::Text, 1), Strict, "", Value::makeText(typeword::make(SqlTypeId::Text, 1), "4"), false},
        {"format into varchar(1), Lenient cuts", Value::makeInt32(integerType, 42), nullableVarchar1, Lenient, "", Value::makeText(nullableVarchar1, "4"), false},
        {"format into varchar(2) that fits", Value::makeInt32(integerType, -4), typeword::make(SqlTypeId::Text, 2), Strict, "", Value::makeText(typeword::make(SqlTypeId::Text, 2), "-4"), false},
        {"format into char(5) drops the padding", Value::makeInt32(integerType, 42), typeword::make(SqlTypeId::Char, 5), Strict, "", Value::makeText(typeword::make(SqlTypeId::Char, 5), "42"), false},
        {"format into char(2), Strict cuts", Value::makeInt32(integerType, 12345), typeword::make(SqlTypeId::Char, 2), Strict, "", Value::makeText(typeword::make(SqlTypeId::Char, 2), "12"), false},
        {"format into char(2), Lenient cuts", Value::makeInt32(integerType, 12345), nullableChar2, Lenient, "", Value::makeText(nullableChar2, "12"), false},
        {"format into text branches around NULL", Value::makeInt64(nullableBigInt, -9000000000), nullableText, Lenient, "", Value::makeText(nullableText, "-9000000000"), true},
        {"parse from char(1)", Value::makeInt32(typeword::make(SqlTypeId::Char1), '9'), integerType, Strict, "", Value::makeInt32(integerType, 9), false},
        {"parse from char(1), Lenient failure", Value::makeInt32(typeword::make(SqlTypeId::Char1), 'x'), nullableInteger, Lenient, "", Value::makeNull(nullableInteger), false},
        {"parse from char(1), Lenient success", Value::makeInt32(typeword::make(SqlTypeId::Char1), '7'), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeDouble(typeword::make(SqlTypeId::Double, 0, 0, true), 7.0), false},
        {"text into double, Lenient success", Value::makeText(textType, "1.5"), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeDouble(typeword::make(SqlTypeId::Double, 0, 0, true), 1.5), false},
        {"text into double, Lenient failure", Value::makeText(textType, "x"), typeword::make(SqlTypeId::Double, 0, 0, true), Lenient, "", Value::makeNull(typeword::make(SqlTypeId::Double, 0, 0, true)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new state, so a block count cannot carry over from the case before.
        CastState state{c.target, c.mode};
        Value arguments[1] = {c.from};
        string raised;
        optional<Value> result;
        try {
            // The emission must finish before the code can run. The block count is therefore set
            // even for the cases whose cast raises while running.
            result = evaluateValueOperation(c.target, 1, arguments, &emitCast, &state, 0);
        } catch (const RuntimeException& e) {
            raised = e.sqlState();
        }
        // raised stays empty unless an exception arrives, so this comparison notices a missing
        // error as well as an unexpected one.
        EXPECT_EQ(raised, c.state);
        EXPECT_EQ(state.blocks != 0, c.branches);
        // A case that raises although a value was expected has no result to compare; the check of
        // raised has already reported it.
        if (c.expected && result) expectSameValue(*result, *c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(TypeCastTest, TextParsesInEveryMode)
// The checked cast parses: text that parses is its value without failure,
// text that does not is the failure; Lenient gives NULL and Strict raises
// where the checked cast fails
{
    constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1);
    constexpr TypeWord char5Type = typeword::make(SqlTypeId::Char, 5);
    // With ten digits and two decimals, eight digits fit before the point. Shorter fractions are
    // filled up, so 7.5 comes back as 7.50.
    constexpr TypeWord nullableNumeric = typeword::make(SqlTypeId::Numeric, 10, 2, true);
    constexpr TypeWord nullableDouble = typeword::make(SqlTypeId::Double, 0, 0, true);
    constexpr TypeWord nullableDate = typeword::make(SqlTypeId::Date, 0, 0, true);
    constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
    constexpr TypeWord nullableInterval = typeword::make(SqlTypeId::Interval, 0, 0, true);
    // This leaves 23 digits before the point. The table has one number with exactly 23, which
    // fits, and one with 24, which fails.
    constexpr TypeWord nullableBigNumeric = typeword::make(SqlTypeId::BigNumeric, 25, 2, true);
    // bit(4) takes exactly four digits, so both three and five fail. The bit varying(3) below
    // takes up to three and fails only at four.
    constexpr TypeWord nullableBit = typeword::make(SqlTypeId::Bit, 4, 0, true);
    constexpr TypeWord nullableBitVarying = typeword::make(SqlTypeId::BitVar, 3, 0, true);
    struct Case {
        /// The source's type and text; no text: NULL
        TypeWord source;
        // A null pointer stands for SQL NULL. That is no failure: the NULL is passed on and
        // appears as the text NULL.
        const char* text;
        TypeWord target;
        /// The text of the exact image; absent: the checked cast fails
        const char* expected;
    };
    // Rows that fail need a nullable target, because the lenient cast of the same row has to be
    // able to return NULL. The numbers sit at the limits: -2147483648 is the smallest integer and
    // parses despite the blanks around it, while 2147483648 is one above the largest and fails. A
    // value that would have to be rounded fails too, such as 12.5 into integer or 1.234 into two
    // decimals.
    const Case cases[] = {
        {nullableText, "12", nullableInteger, "12"},
        {textType, " -2147483648 ", integerType, "-2147483648"},
        {nullableText, "x12", nullableInteger, nullptr},
        {nullableText, "12.5", nullableInteger, nullptr},
        {nullableText, "2147483648", nullableInteger, nullptr},
        {nullableText, "", nullableInteger, nullptr},
        {nullableText, nullptr, nullableInteger, "NULL"},
        {nullableText, "9223372036854775807", nullableBigInt, "9223372036854775807"},
        {nullableText, "9223372036854775808", nullableBigInt, nullptr},
        {nullableText, "7.5", nullableNumeric, "7.50"},
        {nullableText, "1.2.3", nullableNumeric, nullptr},
        {nullableText, "abc", nullableNumeric, nullptr},
        {nullableText, "", nullableNumeric, nullptr},
        {nullableText, " -12.5 ", nullableBigNumeric, "-12.50"},
        {nullableText, "12345678901234567890123.45", nullableBigNumeric, "12345678901234567890123.45"},
        {nullableText, "123456789012345678901234.5", nullableBigNumeric, nullptr},
        {nullableText, "abc", nullableBigNumeric, nullptr},
        {nullableText, "", nullableBigNumeric, nullptr},
        {nullableText, "-", nullableBigNumeric, nullptr},
        {nullableText, "1e", nullableBigNumeric, nullptr},
        {nullableText, "12abc", nullableBigNumeric, nullptr},
        {nullableText, "1.234", nullableBigNumeric, nullptr},
        {nullableText, "1010", nullableBit, "1010"},
        {nullableText, "101", nullableBit, nullptr},
        {nullableText, "10101", nullableBit, nullptr},
        {nullableText, "101", nullableBitVarying, "101"},
        {nullableText, "1", nullableBitVarying, "1"},
        {nullableText, "1010", nullableBitVarying, nullptr},
        {nullableText, "1e3", nullableDouble, "1000"},
        {nullableText, "abc", nullableDouble, nullptr},
        {nullableText, "2024-02-29", nullableDate, "2024-02-29"},
        {nullableText, "2023-02-29", nullableDate, nullptr},
        {nullableText, "true", nullableBool, "t"},
        {nullableText, "maybe", nullableBool, nullptr},
        {nullableText, "1 day 2 hours", nullableInterval, "1 02:00:00"},
        {nullableText, "1 fortnight", nullableInterval, nullptr},
        {char1Type, "9", nullableInteger, "9"},
        {char1Type, "x", nullableInteger, nullptr},
        {char5Type, "42", nullableInteger, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sqlTypeSpelling(c.source) + " " + (c.text ? c.text : "NULL") + " -> " + sqlTypeSpelling(c.target));
        // NULL is tested first because the other two branches read the text. A Char1 constant is
        // made from the first character alone, as it holds no string.
        Value from = !c.text ? Value::makeNull(c.source) : isTypeId(c.source, SqlTypeId::Char1) ? Value::makeInt32(c.source, c.text[0]) : Value::makeText(c.source, c.text);
        bool failed = false;
        string checked = runTextCast(from, {c.target, 0, true}, failed);
        // The failure has to match in both directions, so a valid text reported as failing is an
        // error just like a bad text that passes. The result of a failed cast is only printed and
        // never compared.
        EXPECT_EQ(failed, !c.expected) << checked;
        if (c.expected) EXPECT_EQ(checked, c.expected);
        bool ignored = false;
        // Policy 1 is the lenient cast. A failed parse and a NULL source both give the text NULL
        // here, so only the checked run above tells them apart.
        EXPECT_EQ(runTextCast(from, {c.target, 1, false}, ignored), c.expected ? c.expected : "NULL") << "lenient";
        // Policy 0 is the strict cast. For bad text only the class 22 of the SQLSTATE is checked,
        // because the code within it varies with the target; the next test compares the codes in
        // full.
        string strict = runTextCast(from, {c.target, 0, false}, ignored);
        if (c.expected)
            EXPECT_EQ(strict, c.expected) << "strict";
        else
            EXPECT_TRUE(strict.starts_with("raised 22")) << "strict " << strict;
    }
    // A NULL fails only into a type that is not nullable
    bool failed = false;
    // The policy in the braces has no effect in a checked run. The target is NOT NULL, so the NULL
    // has no place to go and is reported as a failure, not raised as in the strict cast.
    runTextCast(Value::makeNull(nullableText), {integerType, 0, true}, failed);
    EXPECT_TRUE(failed);
    // Strings are no exact image of a value: checked casts into text still fail
    runTextCast(Value::makeInt32(integerType, 12), {nullableText, 0, true}, failed);
    EXPECT_TRUE(failed);
}
//---------------------------------------------------------------------------
TEST(TypeCastTest, TextIntoNumbersAndBitsRaisesItsState)
// The raising cast of text reports syntax (22P02), precision (22003) and bit
// length (22026 bit(n), 22001 bit varying(m)) apart, whichever the texts' type
{
    // Each case raises, so the struct has a state but no expected value.
    struct Case {
        const char* text;
        TypeWord target;
        const char* state;
    };
    // Precision is counted before the point: 123456789 has nine digits where numeric(10, 2) has
    // room for eight, which gives 22003. The 28 digits into a precision of 25 fail likewise. The
    // text 10a is both too short for bit(4) and not binary, and the bad digit wins with 22P02. An
    // exponent as in 1e-2 is a syntax error for this BigNumeric target, although the test above
    // parses 1e3 as a double.
    const Case cases[] = {
        {"abc", typeword::make(SqlTypeId::Numeric, 10, 2), "22P02"},
        {"", typeword::make(SqlTypeId::Numeric, 10, 2), "22P02"},
        {"1.2.3", typeword::make(SqlTypeId::Numeric, 10, 2), "22P02"},
        {"123456789", typeword::make(SqlTypeId::Numeric, 10, 2), "22003"},
        {"abc", typeword::make(SqlTypeId::BigNumeric, 30, 2), "22P02"},
        {"", typeword::make(SqlTypeId::BigNumeric, 30, 2), "22P02"},
        {"  -  ", typeword::make(SqlTypeId::BigNumeric, 30, 2), "22P02"},
        {"12abc", typeword::make(SqlTypeId::BigNumeric, 30, 2), "22P02"},
        {"1e-2", typeword::make(SqlTypeId::BigNumeric, 30, 2), "22P02"},
        {"1234567890123456789012345678", typeword::make(SqlTypeId::BigNumeric, 25, 0), "22003"},
        {"101", typeword::make(SqlTypeId::Bit, 4), "22026"},
        {"10101", typeword::make(SqlTypeId::Bit, 4), "22026"},
        {"10a", typeword::make(SqlTypeId::Bit, 4), "22P02"},
        {"1010", typeword::make(SqlTypeId::BitVar, 3), "22001"},
    };
    for (const Case& c : cases) {
        // The length of 40 holds the longest text of the table, 28 digits, so no text is cut
        // before the cast sees it. Both source types have to raise the same state.
        for (TypeWord source : {textType, typeword::make(SqlTypeId::Char, 40)}) {
            SCOPED_TRACE(sqlTypeSpelling(source) + " '" + c.text + "' -> " + sqlTypeSpelling(c.target));
            bool ignored = false;
            // Comparing with the prefix ensures that the cast has raised; a cast that returned a
            // value would give a text without it.
            EXPECT_EQ(runTextCast(Value::makeText(source, c.text), {c.target, 0, false}, ignored), string("raised ") + c.state);
            // Constant folding reaches the same error
            try {
                // castTo converts the Value without emitting code through the callbacks above, so
                // the error comes from a separate call and has to carry the same state.
                Value::makeText(source, c.text).castTo(c.target, emitmode::Strict);
                // Without this line a conversion that raises nothing would pass unnoticed, as the
                // only comparison sits in the handler.
                ADD_FAILURE() << "no error";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), c.state);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
