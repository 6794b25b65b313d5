#include "cts/codegen/algebra/expressions/InTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TextParameterSupport.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/codegen/algebra/expressions/InLookupTableTranslator.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace intranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableIntegerValue;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
using std::vector;
//---------------------------------------------------------------------------
namespace {
/// A NOT NULL integer
Value integer(int32_t value) { return Value::makeInt32(integerType, value); }
/// A NOT NULL text
Value text(const string& value) { return Value::makeText(typeword::make(SqlTypeId::Text), value); }
/// The integers from 1 to n
vector<Value> integers(int32_t n) {
    vector<Value> values;
    for (int32_t value = 1; value <= n; ++value) values.push_back(integer(value));
    return values;
}
/// inputs IN (values), one collation per input (none)
std::unique_ptr<InExpression> inList(vector<std::unique_ptr<Expression>> inputs, vector<Value> values, bool match = false, Collation collation = {}) {
    vector<ExpressionPtr> owned;
    for (auto& input : inputs) owned.emplace_back(nullptr, std::move(input));
    vector<Collation> collates(owned.size(), collation);
    return std::make_unique<InExpression>(std::move(owned), std::move(values), std::move(collates), match);
}
/// One input
vector<std::unique_ptr<Expression>> one(std::unique_ptr<Expression> input) {
    vector<std::unique_ptr<Expression>> inputs;
    inputs.push_back(std::move(input));
    return inputs;
}
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheListChoosesTheTranslator) {
    using C = InTranslatorClass;
    IU x(nullableIntegerType, "x"), y(nullableIntegerType, "y"), b(typeword::make(SqlTypeId::BigInt, 0, 0, true), "b"), s(nullableTextType, "s");
    vector<Value> strings, withLong = {text("short"), text("thirteen byte")}, withMinimum = integers(5), bigints, bigMinimum, withNull = integers(5), mixed = integers(5), pairs = integers(10);
    for (int32_t index = 0; index < 100; ++index) strings.push_back(text("s" + std::to_string(index)));
    for (int64_t value = 1; value <= 5; ++value) bigints.push_back(Value::makeInt64(bigintType, value << 40));
    bigMinimum = bigints;
    bigMinimum.push_back(Value::makeInt64(bigintType, LLONG_MIN));
    withMinimum.push_back(integer(INT_MIN));
    withNull.push_back(Value::makeNull(nullableIntegerType));
    mixed.push_back(bigints.front());
    vector<std::unique_ptr<Expression>> two;
    two.push_back(ref(x));
    two.push_back(ref(y));
    Collation collation{};
    collation[0] = 1;
    struct Case {
        const char* name;
        std::unique_ptr<InExpression> in;
        uint32_t limit;
        C expected;
    };
    Case cases[] = {
        {"4 integers", inList(one(ref(x)), integers(4)), 4, C::Small},
        {"5 integers", inList(one(ref(x)), integers(5)), 4, C::IntegerTable},
        {"no values", inList(one(ref(x)), {}), 0, C::Small},
        {"one integer, limit 0", inList(one(ref(x)), integers(1)), 0, C::IntegerTable},
        {"a small list with a long string", inList(one(ref(s)), withLong), 4, C::LookupTable},
        {"100 short strings", inList(one(ref(s)), strings), 4, C::TextTable},
        {"100 short strings under a collation", inList(one(ref(s)), strings, false, collation), 4, C::LookupTable},
        {"integers with the smallest", inList(one(ref(x)), withMinimum), 4, C::LookupTable},
        {"bigints", inList(one(ref(b)), bigints), 4, C::BigIntTable},
        {"bigints with the smallest", inList(one(ref(b)), bigMinimum), 4, C::LookupTable},
        {"integers with NULL", inList(one(ref(x)), withNull), 4, C::LookupTable},
        {"mixed types", inList(one(ref(x)), mixed), 4, C::LookupTable},
        {"two inputs", inList(std::move(two), pairs), 4, C::LookupTable},
        {"a small list with positions", inList(one(ref(x)), integers(2), true), 4, C::LookupTable},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseInTranslator(*c.in, c.limit), c.expected) << c.name;
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheSmallListLimitIsASetting) {
    EXPECT_EQ(smallInListLimit(), 4u);
    ASSERT_TRUE(findSetting("smallinexpr")->set("0"));
    EXPECT_EQ(smallInListLimit(), 0u);
    findSetting("smallinexpr")->reset();
    EXPECT_EQ(smallInListLimit(), 4u);
}
//---------------------------------------------------------------------------
TEST(InTranslator, AShortListIsAChainOfComparisonsWithNullsAndFailedCasts) {
    Value null = Value::makeNull(nullableIntegerType);
    TypeWord nullableBigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    struct Case {
        TypeWord inputType;
        vector<Value> values;
        Value input;
        string expected;
    };
    const Case cases[] = {
        {nullableIntegerType, integers(3), nullableIntegerValue(2), "t"},
        {nullableIntegerType, integers(3), nullableIntegerValue(4), "f"},
        {nullableIntegerType, integers(3), null, "NULL"},
        {nullableIntegerType, {}, nullableIntegerValue(1), "f"},
        {nullableIntegerType, {}, null, "NULL"},
        {nullableIntegerType, {integer(7), Value::makeNull(integerType)}, nullableIntegerValue(0), "f"},
        {nullableIntegerType, {integer(7), Value::makeNull(nullableIntegerType)}, nullableIntegerValue(0), "f"},
        {nullableIntegerType, {integer(7), Value::makeNull(nullableIntegerType)}, nullableIntegerValue(7), "t"},
        // Nullable values make a null-matching column: its NULL value matches a NULL input
        {nullableIntegerType, {null, nullableIntegerValue(7)}, null, "t"},
        {nullableIntegerType, {null, nullableIntegerValue(7)}, nullableIntegerValue(7), "t"},
        {nullableIntegerType, {null, nullableIntegerValue(7)}, nullableIntegerValue(0), "f"},
        {nullableIntegerType, {nullableIntegerValue(6), nullableIntegerValue(7)}, null, "f"},
        // A bigint outside the list's integer range fails its cast: false, never an error
        {nullableBigint, integers(3), Value::makeInt64(nullableBigint, 3), "t"},
        {nullableBigint, integers(3), Value::makeInt64(nullableBigint, (int64_t(1) << 32) + 1), "f"},
        {nullableBigint, integers(3), Value::makeNull(nullableBigint), "NULL"},
    };
    for (const Case& c : cases) {
        IU x(c.inputType, "x");
        auto in = inList(one(ref(x)), c.values);
        ExpressionRun run{in.get(), {&x}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.input.toText() << " in " << c.values.size() << " values";
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, LongNumberListsProbeAnOpenAddressingTable) {
    TypeWord nullableBigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    vector<Value> squares, bigints, duplicates;
    for (int32_t value = -50; value <= 50; ++value) squares.push_back(integer(value * value * (value < 0 ? -1 : 1)));
    for (int64_t value = 1; value <= 40; ++value) bigints.push_back(Value::makeInt64(bigintType, value * 1000000007));
    for (int32_t value = 0; value < 30; ++value) duplicates.push_back(integer(value % 3));
    struct Case {
        TypeWord inputType;
        const vector<Value>* values;
        Value input;
        string expected;
    };
    const Case cases[] = {
        {nullableIntegerType, &squares, nullableIntegerValue(2500), "t"},
        {nullableIntegerType, &squares, nullableIntegerValue(-49), "t"},
        {nullableIntegerType, &squares, nullableIntegerValue(0), "t"},
        {nullableIntegerType, &squares, nullableIntegerValue(2), "f"},
        {nullableIntegerType, &squares, nullableIntegerValue(INT_MIN), "f"},
        {nullableIntegerType, &squares, Value::makeNull(nullableIntegerType), "NULL"},
        // A bigint outside the integer range gives false without probing
        {nullableBigint, &squares, Value::makeInt64(nullableBigint, (int64_t(1) << 32) + 4), "f"},
        {nullableBigint, &squares, Value::makeInt64(nullableBigint, 4), "t"},
        {nullableBigint, &bigints, Value::makeInt64(nullableBigint, 40 * int64_t(1000000007)), "t"},
        {nullableBigint, &bigints, Value::makeInt64(nullableBigint, 1000000008), "f"},
        {nullableBigint, &bigints, Value::makeNull(nullableBigint), "NULL"},
        {nullableIntegerType, &duplicates, nullableIntegerValue(2), "t"},
        {nullableIntegerType, &duplicates, nullableIntegerValue(3), "f"},
    };
    for (const Case& c : cases) {
        IU x(c.inputType, "x");
        auto in = inList(one(ref(x)), *c.values);
        ExpressionRun run{in.get(), {&x}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.input.toText() << " in " << c.values->size() << " values";
        // One run-time probe, or generated code for a table with short probe runs
        EXPECT_LE(countOf(run.program, "call bool probeInTable"), 1u) << run.program;
        if (c.values == &duplicates) EXPECT_EQ(countOf(run.program, "call bool probeInTable"), 0u) << run.program;
    }
    // With smallinexpr 0 one value makes a table of two slots
    ASSERT_TRUE(findSetting("smallinexpr")->set("0"));
    IU x(integerType, "x");
    auto in = inList(one(ref(x)), integers(1));
    ExpressionRun run{in.get(), {&x}};
    EXPECT_EQ(textOf(runExpression(run, {integer(1)})), "t");
    EXPECT_EQ(textOf(runExpression(run, {integer(2)})), "f");
    EXPECT_EQ(countOf(run.program, "  condbr "), 0u) << "a NOT NULL input probes unconditionally";
    findSetting("smallinexpr")->reset();
}
//---------------------------------------------------------------------------
TEST(InTranslator, LongListsOfShortTextsProbeATextTable) {
    // Words of up to 12 bytes, the empty text and a multibyte one among them
    vector<Value> words, duplicates;
    for (int32_t value = 0; value < 60; ++value) words.push_back(text("word" + std::to_string(value * 7)));
    for (const char* word : {"", "twelve bytes", "\xC3\xA9t\xC3\xA9"}) words.push_back(text(word));
    for (int32_t value = 0; value < 20; ++value) duplicates.push_back(text(value % 2 ? "odd" : "even"));
    struct Case {
        const vector<Value>* values;
        Value input;
        string expected;
    };
    const Case cases[] = {
        {&words, nullableTextValue("word0"), "t"},
        {&words, nullableTextValue("word413"), "t"},
        {&words, nullableTextValue("word1"), "f"},
        {&words, nullableTextValue(""), "t"},
        {&words, nullableTextValue("twelve bytes"), "t"},
        {&words, nullableTextValue("twelve byteS"), "f"},
        {&words, nullableTextValue("\xC3\xA9t\xC3\xA9"), "t"},
        // Longer than any inline string: never a member
        {&words, nullableTextValue("thirteen byte"), "f"},
        {&words, Value::makeNull(nullableTextType), "NULL"},
        {&duplicates, nullableTextValue("odd"), "t"},
        {&duplicates, nullableTextValue("even"), "t"},
        {&duplicates, nullableTextValue("neither"), "f"},
    };
    for (const Case& c : cases) {
        IU x(nullableTextType, "x");
        auto in = inList(one(ref(x)), *c.values);
        ASSERT_EQ(chooseInTranslator(*in, smallInListLimit()), InTranslatorClass::TextTable);
        ExpressionRun run{in.get(), {&x}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.input.toText() << " in " << c.values->size() << " values";
        EXPECT_EQ(countOf(run.program, "call bool probeInTable"), 1u) << run.program;
    }
    // A computed input, short or long, is released once, by its context
    for (const char* input : {"word7", "a computed text longer than inline"}) {
        IU s(nullableTextType, "s");
        auto in = inList(one(std::make_unique<UnaryExpression>(operation::Lower, ref(s))), words);
        ExpressionRun run{in.get(), {&s}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(input)})), input == string("word7") ? "t" : "f") << input;
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 1u) << run.program;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, ALeadingSubstringProbesThePrefixOfItsString) {
    // Two-byte codes: the prefix is probed in place of the substring
    vector<Value> codes, mixedLengths, withSpace;
    for (const char* code : {"13", "31", "23", "29", "30", "18", "17"}) codes.push_back(text(code));
    mixedLengths = codes;
    mixedLengths.push_back(text("1"));
    withSpace = codes;
    withSpace.push_back(text("1 "));
    struct Case {
        const vector<Value>* values;
        int32_t start;
        const char* input;
        bool isNull;
        string expected;
        bool prefixProbe;
    };
    const Case cases[] = {
        {&codes, 1, "13-555-0101", false, "t", true},
        {&codes, 1, "17", false, "t", true},
        {&codes, 1, "12-555", false, "f", true},
        {&codes, 1, "1", false, "f", true},
        {&codes, 1, "", false, "f", true},
        {&codes, 1, "1\xC3\xA9", false, "f", true},
        {&codes, 1, "29 and a text longer than twelve bytes", false, "t", true},
        {&codes, 1, "", true, "NULL", true},
        // A value of another length or with a space, or another start: the substring itself
        {&mixedLengths, 1, "1", false, "t", false},
        {&withSpace, 1, "1 3", false, "t", false},
        {&codes, 2, "x13", false, "t", false},
    };
    for (const Case& c : cases) {
        IU s(nullableTextType, "s");
        vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, ref(s));
        arguments.emplace_back(nullptr, literal(integer(c.start)));
        arguments.emplace_back(nullptr, literal(integer(2)));
        auto in = inList(one(std::make_unique<NaryExpression>(operation::Substring, std::move(arguments))), *c.values);
        ASSERT_EQ(chooseInTranslator(*in, smallInListLimit()), InTranslatorClass::TextTable);
        ExpressionRun run{in.get(), {&s}};
        Value input = c.isNull ? Value::makeNull(nullableTextType) : nullableTextValue(c.input);
        EXPECT_EQ(textOf(runExpression(run, {input})), c.expected) << c.input;
        // The prefix of at most four bytes is probed by generated code or by one call
        EXPECT_LE(countOf(run.program, "call bool probePrefixInTable"), c.prefixProbe ? 1u : 0u) << c.input << run.program;
        EXPECT_EQ(countOf(run.program, "call d128 substring"), c.prefixProbe ? 0u : 1u) << c.input << run.program;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, RowsOfSeveralInputsMatchAsAWholeWithoutBranchesForNotNullInputs) {
    struct Case {
        int32_t a;
        const char* b;
        string expected;
    };
    const Case cases[] = {{1, "x", "t"}, {2, "y", "t"}, {1, "y", "f"}, {3, "x", "f"}};
    for (const Case& c : cases) {
        IU a(integerType, "a"), b(typeword::make(SqlTypeId::Text), "b");
        vector<std::unique_ptr<Expression>> inputs;
        inputs.push_back(ref(a));
        inputs.push_back(ref(b));
        auto in = inList(std::move(inputs), {integer(1), text("x"), integer(2), text("y")});
        ExpressionRun run{in.get(), {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {integer(c.a), text(c.b)})), c.expected) << c.a << ", " << c.b;
        EXPECT_EQ(countOf(run.program, "  condbr "), 0u) << run.program;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheChainedTableServesEveryOtherList) {
    TypeWord nullableBigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    Value null = Value::makeNull(nullableIntegerType);
    vector<Value> withMinimum = integers(6), withNull = integers(6), mixed = integers(6), longStrings, duplicates;
    withMinimum.push_back(integer(INT_MIN));
    withNull.push_back(null);
    mixed.push_back(Value::makeInt64(bigintType, int64_t(1) << 40));
    for (const char* word : {"thirteen byte", "a", "one string longer than the others"}) longStrings.push_back(text(word));
    for (int32_t value = 0; value < 12; ++value) duplicates.push_back(integer(value % 3));
    struct Case {
        const char* name;
        TypeWord inputType;
        const vector<Value>* values;
        bool match;
        Value input;
        string expected;
    };
    const Case cases[] = {
        {"the smallest integer is found", nullableIntegerType, &withMinimum, false, nullableIntegerValue(INT_MIN), "t"},
        {"a missing integer", nullableIntegerType, &withMinimum, false, nullableIntegerValue(7), "f"},
        {"a NULL input", nullableIntegerType, &withMinimum, false, null, "NULL"},
        {"a NULL in the list matches a NULL input", nullableIntegerType, &withNull, false, null, "t"},
        {"a NULL in the list matches nothing else", nullableIntegerType, &withNull, false, nullableIntegerValue(0), "f"},
        {"mixed types compare in the input's type", nullableIntegerType, &mixed, false, nullableIntegerValue(6), "t"},
        {"mixed types: a bigint input finds the bigint", nullableBigint, &mixed, false, Value::makeInt64(nullableBigint, int64_t(1) << 40), "t"},
        {"mixed types: a bigint input finds an integer", nullableBigint, &mixed, false, Value::makeInt64(nullableBigint, 3), "t"},
        {"a long string", nullableTextType, &longStrings, false, nullableTextValue("one string longer than the others"), "t"},
        {"a short string", nullableTextType, &longStrings, false, nullableTextValue("a"), "t"},
        {"a length between the list's", nullableTextType, &longStrings, false, nullableTextValue("b"), "f"},
        {"a string longer than any", nullableTextType, &longStrings, false, nullableTextValue("one string longer than the others!"), "f"},
        {"positions: the last of equal rows", integerType, &duplicates, true, integer(1), "10"},
        {"positions: none", integerType, &duplicates, true, integer(3), "-1"},
        {"positions: a NULL input", nullableIntegerType, &duplicates, true, null, "-1"},
    };
    for (const Case& c : cases) {
        IU x(c.inputType, "x");
        auto in = inList(one(ref(x)), *c.values, c.match);
        ASSERT_EQ(chooseInTranslator(*in, smallInListLimit()), InTranslatorClass::LookupTable) << c.name;
        ExpressionRun run{in.get(), {&x}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheChainedTableComparesInTypesFromInputAndColumn) {
    TypeWord nullableBigint = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    vector<Value> withNull = integers(3), mixed = integers(3);
    withNull.push_back(Value::makeNull(nullableIntegerType));
    mixed.push_back(Value::makeInt64(bigintType, 5));
    struct Case {
        const char* name;
        TypeWord inputType;
        const vector<Value>* values;
        TypeWord expected;
    };
    const Case cases[] = {
        {"a NULL in the column and a nullable input", nullableIntegerType, &withNull, nullableIntegerType},
        {"a NULL in the column and a NOT NULL input", integerType, &withNull, integerType},
        {"no NULL in the column", nullableIntegerType, &mixed, integerType},
        {"the common key type of input and values", nullableBigint, &withNull, nullableIntegerType},
        {"mixed values: the input's type", integerType, &mixed, integerType},
    };
    for (const Case& c : cases) {
        IU x(c.inputType, "x");
        auto in = inList(one(ref(x)), *c.values);
        EXPECT_EQ(InLookupTableTranslator::inComparisonTypes(*in), vector<TypeWord>{c.expected}) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheChainedTableHasADirectoryOfTwiceTheRowsAndChainsLaterRowsFirst) {
    struct Case {
        uint32_t rows;
        uint32_t shift;
    };
    const Case cases[] = {{0, 62}, {1, 62}, {2, 62}, {3, 61}, {4, 61}, {5, 60}, {100, 56}};
    for (const Case& c : cases) {
        IU x(integerType, "x");
        vector<Value> values;
        // Every row equal: one chain holds them all
        for (uint32_t row = 0; row < c.rows; ++row) values.push_back(integer(7));
        auto in = inList(one(ref(x)), values, true);
        vector<TypeWord> types = InLookupTableTranslator::inComparisonTypes(*in);
        ConstantRowTable rows;
        rows.setTypes(types.data(), 1);
        uint32_t shift = 0;
        vector<uint8_t> bytes = InLookupTableTranslator::buildTable(*in, types, rows, shift);
        EXPECT_EQ(shift, c.shift) << c.rows;
        size_t directory = size_t(1) << (64 - shift);
        vector<int32_t> positions;
        for (size_t slot = 0; slot < directory; ++slot) {
            uint32_t entry = 0;
            std::memcpy(&entry, bytes.data() + 4 * slot, 4);
            while (entry) {
                vector<Value> row;
                const uint8_t* behind = rows.readRow(bytes.data() + entry + 4, row);
                EXPECT_EQ(row.front().getInt32(), 7);
                int32_t position = 0;
                std::memcpy(&position, behind, 4);
                positions.push_back(position);
                std::memcpy(&entry, bytes.data() + entry, 4);
            }
        }
        vector<int32_t> expected;
        for (int32_t row = static_cast<int32_t>(c.rows) - 1; row >= 0; --row) expected.push_back(row);
        EXPECT_EQ(positions, expected) << c.rows;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, TheChainedTableMatchesRowsOfSeveralInputsUnderTheirCollations) {
    Collation caseInsensitive = parseCollationName("en_US_ci");
    struct Case {
        int32_t a;
        const char* b;
        string expected;
    };
    const Case cases[] = {{1, "x", "t"}, {1, "X", "t"}, {4, "Apple", "t"}, {5, "x", "f"}, {9, "pear", "f"}};
    vector<Value> values;
    const char* words[] = {"x", "y", "z", "apple", "banana"};
    for (int32_t row = 0; row < 5; ++row) {
        values.push_back(integer(row + 1));
        values.push_back(text(words[row]));
    }
    for (const Case& c : cases) {
        IU a(integerType, "a"), b(typeword::make(SqlTypeId::Text), "b");
        vector<std::unique_ptr<Expression>> inputs;
        inputs.push_back(ref(a));
        inputs.push_back(ref(b));
        auto in = inList(std::move(inputs), values, false, caseInsensitive);
        ExpressionRun run{in.get(), {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {integer(c.a), text(c.b)})), c.expected) << c.a << ", " << c.b;
    }
}
//---------------------------------------------------------------------------
TEST(InTranslator, AComputedStringInputIsFreedOnceAndAParameterNever) {
    struct Case {
        const char* input;
        string expected;
    };
    const Case cases[] = {{"ab", "t"}, {"xy", "f"}};
    for (const Case& c : cases) {
        IU s(nullableTextType, "s");
        auto in = inList(one(std::make_unique<UnaryExpression>(operation::Upper, ref(s))), {text("AB"), text("CD")});
        ExpressionRun run{in.get(), {&s}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(c.input)})), c.expected) << c.input;
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 1u) << run.program;
    }
    TextParameter parameter("a parameter longer than inline");
    auto in = inList(one(parameter.param()), {text("a"), text("b")});
    ExpressionRun run{in.get(), {}, &parameter.acceptor};
    EXPECT_EQ(textOf(runExpression(run, {})), "f");
    EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << run.program;
    EXPECT_EQ(countOf(run.program, "makeTemporaryTransient"), 0u) << run.program;
    EXPECT_EQ(textOf(runExpression(run, {})), "f") << "the parameter survives its use";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
