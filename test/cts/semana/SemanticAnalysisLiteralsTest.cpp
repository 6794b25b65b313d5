#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisliteralstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text and the description of its analysis, or its error
struct Case {
    /// The expression text
    std::string text;
    /// The expected outcome
    std::string expected;
};
//---------------------------------------------------------------------------
/// A context without catalog
class SemanticAnalysisLiterals : public semanatest::SemanaContextTest {
    protected:
    /// The outcome of analysing an expression text
    std::string analyze(const std::string& text) {
        return outcome([&] {
            AnalyzedExpression result;
            analysis.analyzeExpressionText(result, text);
            EXPECT_EQ(result.collation.derivation, CollationDerivation::None) << text;
            return describeExpression(*result.expression);
        });
    }
    /// Checks a table of cases
    void check(const std::vector<Case>& cases) {
        for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, IntegerLiterals)
// The smallest of Integer, BigInt and BigNumeric that holds the value, by value rather than by length
{
    check({
        {"12", "12:integer"},
        {"2147483647", "2147483647:integer"},
        {"2147483648", "2147483648:bigint"},
        {"3000000000", "3000000000:bigint"},
        {"9223372036854775807", "9223372036854775807:bigint"},
        {"0000000000000000000001", "1:integer"},
        {"0000000000000000000000000005000000000", "5000000000:bigint"},
        {"1234567890123456789012", "1234567890123456789012:bignumeric(22,0)"},
        {"123456789012345678901234567890123456789", "error 22003 value overflows numeric format"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678:bignumeric(38,0)"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, FractionalLiterals)
// Precision and scale from the digits around the point; exponents and very long texts are doubles
{
    check({
        {"1.50", "1.50:numeric(3,2)"},
        {".5", "0.5:numeric(1,1)"},
        {"5.", "5:numeric(1,0)"},
        {"12345678901234567890.1", "12345678901234567890.1:bignumeric(21,1)"},
        {"1e3", "1000:double precision"},
        {"1.5E-2", "0.015:double precision"},
        {"1234567890123456789012345678901234567890.5", "1.2345678901234568e+39:double precision"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, StringBitBoolAndNullLiterals)
// Strings are Text, only NULL is untyped; bit strings get their length
{
    check({
        {"'abc'", "abc:text"},
        {"''", ":text"},
        {"E'a\\tb'", "a\tb:text"},
        {"B'0101'", "0101:bit(4)"},
        {"X'1F'", "00011111:bit(8)"},
        {"B'012'", "error 22P02 not a valid binary digit"},
        {"true", "t:boolean"},
        {"false", "f:boolean"},
        {"null", "NULL:unknown?"},
    });
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, TypedLiterals)
// Keyword types keep the resolved nullability, generic names do not; the type's input checks the text
{
    check({
        {"date '2024-02-29'", "2024-02-29:date"},
        {"date 'x'", "error 22007 invalid date literal 'x'"},
        {"numeric(5,2) '1.5'", "1.50:numeric(5,2)?"},
        {"char 'abc'", "abc:char(3)?"},
        {"int4 '7'", "7:integer"},
        {"varchar(2) 'ab'", "ab:varchar(2)?"},
        {"varchar(2) 'abc'", "error 22P02 invalid text format: text longer than specified"},
        {"nosuchtype 'x'", "error 42704 type \"nosuchtype\" does not exist"},
        {"interval '1 day'", "1 00:00:00:interval"},
        {"interval '1 2' day to hour", "1 02:00:00:interval"},
        {"interval '3' year", "3-0:interval"},
        {"interval(3) '1 second'", "00:00:01:interval"},
    });
    EXPECT_EQ(analyze("interval 'x' day").substr(0, 11), "error 22P02");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, Parameters)
// References grow the parameter list with unknown entries; known types are used
{
    EXPECT_EQ(analyze("$3"), "$3:unknown?");
    ASSERT_EQ(analysis.parameterTypes.size(), 3u);
    for (TypeWord type : analysis.parameterTypes) EXPECT_EQ(type, typeword::nullableBit);
    analysis.parameterTypes[0] = typeword::make(SqlTypeId::Date, 0, 0, true);
    EXPECT_EQ(analyze("$1"), "$1:date?");
    EXPECT_EQ(analysis.parameterTypes.size(), 3u);
    check({
        {"$0", "error 42P02 invalid parameter value \"0\""},
        {"$32768", "error 42P02 invalid parameter value \"32768\""},
        {"$1[1]", "error 0A000 indirections not implemented yet"},
    });
    EXPECT_EQ(analyze("$32767"), "$32767:unknown?");
    EXPECT_EQ(analysis.parameterTypes.size(), 32767u);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, SystemValues)
// Session names as text constants, the clocks as operations without arguments
{
    settings.database = "db";
    settings.user = "alice";
    std::string localTime = "op" + std::to_string(operation::LocalTime) + "():";
    check({
        {"current_catalog", "db:text"},
        {"current_user", "alice:text"},
        {"current_role", "alice:text"},
        {"session_user", "alice:text"},
        {"user", "alice:text"},
        // Without a catalog no schema of the path exists
        {"current_schema", "NULL:text?"},
    });
    EXPECT_EQ(analyze("current_date").substr(0, 6), "op" + std::to_string(operation::LocalDate) + "(");
    EXPECT_EQ(analyze("current_time").substr(0, localTime.size()), localTime);
    EXPECT_EQ(analyze("localtime(3)").substr(0, localTime.size()), localTime);
    EXPECT_EQ(analyze("current_timestamp").substr(0, 6), "op" + std::to_string(operation::CurrentTimestamp) + "(");
    EXPECT_EQ(analyze("localtimestamp").substr(0, 6), "op" + std::to_string(operation::LocalTimestamp) + "(");
    settings.searchPath.clear();
    EXPECT_EQ(analyze("current_schema"), "NULL:text?");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisLiterals, ConstantBuilders)
// Integer and text constants that are not nullable
{
    EXPECT_EQ(describeExpression(*makeIntegerConstant(-3)), "-3:integer");
    EXPECT_EQ(describeExpression(*makeTextConstant("ab\0c", 4)).size(), std::string("ab?c:text").size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
