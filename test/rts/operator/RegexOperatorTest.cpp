#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/operator/RegexOperator.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regexoperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An operator of one function in a current transaction
struct RegexOperatorTest : operatortest::OperatorTest {
    RegexOperator op;

    /// A value of text; long texts refer to the caller's bytes
    static RuntimeString persistent(const string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The rows of the last setup; arrays in their text form, released
    vector<string> rows() {
        vector<string> result;
        for (uint64_t index = 0; index < op.rowCount; ++index) {
            RuntimeString row = op.rows[index];
            if (!op.regexFunction) {
                EXPECT_TRUE(row.isInline() || row.storageClass() == RuntimeString::Borrowed);
                result.emplace_back(row.view());
                continue;
            }
            string bytes(row.view());
            RuntimeString::releaseTemporary(row);
            StringOutputTarget target;
            ArrayRuntime::output(&target, typeword::arrayOf(typeword::make(SqlTypeId::Text)), RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent));
            result.push_back(target.take());
        }
        return result;
    }
    /// The flags word of a flags text
    static int32_t flags(const char* letters) {
        int32_t word = 0;
        for (const char* letter = letters; *letter; ++letter) word |= *letter == 'g' ? 1 : *letter == 'i' ? 2 : 0;
        return word;
    }
    ~RegexOperatorTest() override { RegexOperator::destroy(&op); }
};
//---------------------------------------------------------------------------
/// One input of a table function and its rows
struct RowsCase {
    const char* text;
    const char* pattern;
    const char* flags;
    vector<string> rows;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, SplitsToTable)
// The pieces between matches, empty pieces included
{
    const RowsCase cases[] = {
        {"a,b,,c", ",", "", {"a", "b", "", "c"}},
        {"a,b,", ",", "", {"a", "b", ""}},
        {",a", ",", "", {"", "a"}},
        {"abc", "", "", {"a", "b", "c"}},
        {"axxb", "x*", "", {"a", "b"}},
        {"", ",", "", {""}},
        {"h\xC3\xA9llo", "", "", {"h", "\xC3\xA9", "l", "l", "o"}},
        {"oneXtwoxthree", "x", "i", {"one", "two", "three"}},
        {"a first piece longer than twelve bytes, and a second one, also long", ", ", "", {"a first piece longer than twelve bytes", "and a second one", "also long"}},
    };
    RegexOperator::init(&op, false);
    for (const RowsCase& c : cases) {
        RegexOperator::setup(&op, persistent(c.text), persistent(c.pattern), flags(c.flags));
        EXPECT_EQ(rows(), c.rows) << c.text << " by " << c.pattern;
    }
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("a"), persistent(","), flags("g")); }, "42601", "regexp_split_to_table does not support the \"global\" option");
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("a"), persistent("("), 0); }, "2201B", "invalid regex in regexp_split_to_table");
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, PiecesOutliveATemporaryInput)
// Long pieces point into the operator's copy, not into the released input
{
    RegexOperator::init(&op, false);
    const string text = "the first long piece|the second long piece";
    RuntimeString input = temporary(text);
    const char* block = input.data();
    RegexOperator::setup(&op, input, persistent("\\|"), 0);
    ASSERT_EQ(op.rowCount, 2u);
    for (uint64_t index = 0; index < op.rowCount; ++index) {
        const char* bytes = op.rows[index].data();
        EXPECT_FALSE(bytes >= block && bytes < block + text.size()) << index;
    }
    EXPECT_EQ(rows(), (vector<string>{"the first long piece", "the second long piece"}));
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, Matches)
// One array per match; groups that take no part or match the empty text are
// NULL, an empty whole match is the empty text
{
    const RowsCase cases[] = {
        {"foobarbequebaz", "(bar)(beque)", "", {"{bar,beque}"}},
        {"banana", "a", "g", {"{a}", "{a}", "{a}"}},
        {"banana", "a", "", {"{a}"}},
        {"abc", "x", "", {}},
        {"abc", "^$", "", {}},
        {"abc", "^$", "g", {}},
        {"", "^$", "", {"{\"\"}"}},
        {"abc", "a(x*)b(y)?", "", {"{NULL,NULL}"}},
        {"abc", "a(x*)b(c)", "", {"{NULL,c}"}},
        {"abc", "x*", "g", {"{\"\"}", "{\"\"}", "{\"\"}", "{\"\"}"}},
        {"aaa", "^a", "g", {"{a}"}},
        {"ABC", "abc", "", {}},
        {"ABC", "abc", "i", {"{ABC}"}},
        {"a\nb", "(?n)^b", "g", {"{b}"}},
        {"h\xC3\xA9llo", ".", "g", {"{h}", "{\xC3\xA9}", "{l}", "{l}", "{o}"}},
    };
    RegexOperator::init(&op, true);
    for (const RowsCase& c : cases) {
        RegexOperator::setup(&op, persistent(c.text), persistent(c.pattern), flags(c.flags));
        EXPECT_EQ(rows(), c.rows) << c.text << " ~ " << c.pattern << " " << c.flags;
    }
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("a"), persistent("("), 0); }, "2201B", "invalid regular expression in regexp_matches");
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, RowLimitsAndFailedSetups)
// Too many rows raise 54000; a failed setup keeps the previous rows; temporaries are released
{
    RegexOperator::init(&op, true);
    RegexOperator::setup(&op, persistent("abab"), persistent("a"), flags("g"));
    op.maxRows = 1;
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("abab"), persistent("b"), flags("g")); }, "54000", "too many rows would be generated for regex_matches");
    EXPECT_EQ(rows(), (vector<string>{"{a}", "{a}"}));
    RegexOperator::destroy(&op);

    RegexOperator::init(&op, false);
    RegexOperator::setup(&op, persistent("a,b"), persistent(","), 0);
    op.maxRows = 1;
    RuntimeString pattern = temporary("a pattern longer than 12");
    const void* block = pattern.data();
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("a pattern longer than 12,b"), pattern, 0); }, "54000", "too many rows would be generated for regex_split_to_table");
    EXPECT_TRUE(isReleased(block, pattern.length()));
    EXPECT_EQ(rows(), (vector<string>{"a", "b"}));
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, SplitPiecesComeFromThePool)
// Memory for the pieces that the system refuses raises 53200, as the rows' does
{
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    RegexOperator::init(&op, false);
    // 8 Mi one-character pieces: 64 MiB of offsets, then 128 MiB of rows, under 48 MiB
    string text(size_t(8) << 20, 'a');
    auto outcome = operatortest::runUnderMemoryLimit(uint64_t(48) << 20, [&] { RegexOperator::setup(&op, persistent(text), persistent(""), 0); });
    EXPECT_EQ(outcome, operatortest::LimitedOutcome::OutOfMemory);
}
//---------------------------------------------------------------------------
TEST_F(RegexOperatorTest, ChecksForCancellationBetweenMatches)
// A canceled transaction stops a global scan
{
    RegexOperator::init(&op, true);
    transaction.canceled = true;
    test::expectRuntimeError([&] { RegexOperator::setup(&op, persistent("aaaa"), persistent("a"), flags("g")); }, "57014", "canceled");
    transaction.canceled = false;
    EXPECT_EQ(op.rowCount, 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
