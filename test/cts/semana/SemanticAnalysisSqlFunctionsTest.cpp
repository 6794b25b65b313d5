/*
 * Checks how calls in SQL's own function syntax are analysed into typed expressions or refused
 * with an error. Each table pairs an input with the text analyze returns for it: the operation
 * with its operands and types, where a trailing ? marks a nullable type, or "error", the SQLSTATE
 * and the message. That text shows no collations, so some tests run analyzeInto as well and read
 * the collation from the AnalyzedExpression it fills.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/ArrayTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysissqlfunctionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using Case = semanatest::ExpressionCase;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The SQL-syntax functions over the tables t and u
using SemanticAnalysisSqlFunctions = semanatest::ArrayTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisSqlFunctions, Substring)
// A missing start is 1, a missing length is left out; one list element is the result itself
{
    // Operands follow the order of the function, not of the text: FOR 3 FROM 2 still gives start
    // 2, then length 3. A nullable operand makes the result nullable, so the start n turns text
    // into text?. An integer source is cast to text, while bytea keeps its type. With one element
    // no function is built, so d stays a date without a cast.
    Case cases[] = {
        {"SUBSTRING(s FROM 2)", "substring(s:text, 2:integer):text"},
        {"SUBSTRING(s FOR 3)", "substring(s:text, 1:integer, 3:integer):text"},
        {"SUBSTRING(s FOR 3 FROM 2)", "substring(s:text, 2:integer, 3:integer):text"},
        {"SUBSTRING(s, n)", "substring(s:text, n:integer?):text?"},
        {"SUBSTRING(i, 1, 2)", "substring(cast(i:integer):text, 1:integer, 2:integer):text"},
        {"SUBSTRING(d)", "d:date"},
        {"SUBSTRING(y FROM 2)", "substring(y:bytea, 2:integer):bytea"},
        {"SUBSTRING(s, 1, 2, 3)", "error 42601 too many argument to SUBSTRING"},
        {"SUBSTRING()", "error 42601 missing argument to SUBSTRING"},
        {"SUBSTRING(s FROM d)", "error 42804 SUBSTRING requires integer arguments"},
    };
    // The streamed text tells which case failed, as they all share this line; EXPECT lets the
    // later cases still run.
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;

    AnalyzedExpression result;
    analyzeInto(result, "SUBSTRING(s FROM 2)");
    // The text result takes its collation from s, the only text operand.
    EXPECT_EQ(result.collation.spec, parseCollationName("en_US"));
    analyzeInto(result, "SUBSTRING(y FROM 2)");
    // A bytea result carries no collation, so its derivation is None.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisSqlFunctions, OverlayAndPosition)
// A bytea operand on either side takes the bytea version; without FOR the
// replacement is one operand, measured where it is evaluated
{
    // One bytea operand pulls the other along by a cast: y turns 'abc' into bytea whether y is the
    // replacement or the string searched for. POSITION keeps the written order, the searched
    // string first.
    Case cases[] = {
        {"OVERLAY(s PLACING 'x' FROM 2 FOR 1)", "overlay(s:text, x:text, 2:integer, 1:integer):text"},
        {"OVERLAY('abc' PLACING y FROM 2)", "bytea_overlay(cast(abc:text):bytea, y:bytea, 2:integer):bytea"},
        {"OVERLAY(s PLACING 'xy' FROM 2)", "overlay(s:text, xy:text, 2:integer):text"},
        {"OVERLAY(s PLACING 'x' FROM d)", "error 42804 OVERLAY requires integer positions"},
        {"POSITION('b' IN 'abc')", "position(b:text, abc:text):integer"},
        {"POSITION(y IN 'abc')", "bytea_position(y:bytea, cast(abc:text):bytea):integer"},
        {"POSITION(s IN g)", "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;

    AnalyzedExpression result;
    analyzeInto(result, "OVERLAY(s PLACING g FROM 2)");
    // s and g have different implicit collations. OVERLAY still succeeds and passes the conflict
    // on in its result, whereas POSITION over the same columns fails above with 42P21.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::ImplicitConflict);
    analyzeInto(result, "POSITION('b' IN s)");
    // The integer result has no collation; the one used for comparing is kept in the expression
    // itself. The cast below is unchecked and relies on POSITION becoming a NaryExpression.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
    EXPECT_EQ(static_cast<NaryExpression&>(*result.expression).getCollation(), parseCollationName("en_US"));
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisSqlFunctions, Trim)
// The source first, then the characters (a space by default); bytea trims both ends only
{
    // The default character prints as a space right after the ", " separator, hence the two blanks
    // before :text. For bytea there is no such default, so TRIM(y) is an error. Bytea on either
    // side casts the other operand.
    Case cases[] = {
        {"TRIM('  x  ')", "trimboth(  x  :text,  :text):text"},
        {"TRIM(LEADING 'x' FROM s)", "trimleading(s:text, x:text):text"},
        {"TRIM(TRAILING FROM n)", "trimtrailing(cast(n:integer?):text?,  :text):text?"},
        {"TRIM(FROM s, g)", "error 42601 TRIM needs a single FROM entry"},
        {"TRIM(y)", "error 42601 TRIM for bytea needs at least 2 arguments"},
        {"TRIM(BOTH z FROM y)", "trimboth(y:bytea, z:bytea):bytea"},
        {"TRIM(LEADING z FROM y)", "error 42601 TRIM for bytea supports only BOTH"},
        {"TRIM(BOTH z FROM s)", "trimboth(cast(s:text):bytea, z:bytea):bytea"},
        {"TRIM(BOTH 'x' FROM y)", "trimboth(y:bytea, cast(x:text):bytea):bytea"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;

    AnalyzedExpression result;
    // g and s conflict in POSITION, but here the source s alone decides, both for the result and
    // for the trimming; the collation of the characters g is ignored.
    analyzeInto(result, "TRIM(g FROM s)");
    EXPECT_EQ(result.collation.spec, parseCollationName("en_US"));
    EXPECT_EQ(static_cast<NaryExpression&>(*result.expression).getCollation(), parseCollationName("en_US"));
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisSqlFunctions, Extract)
// Keyword, identifier and string units alike; the string is taken as written
{
    // The unit becomes part of the operation, not an operand. Keywords and identifiers arrive in
    // lower case, so HOUR is reported as hour, while the string 'YEAR' keeps its case and matches
    // nothing. The message names the full operand type: 1.5 has two digits, one after the point,
    // hence numeric(2,1).
    Case cases[] = {
        {"EXTRACT(YEAR FROM d)", "extractyear(d:date):integer"},
        {"EXTRACT(year FROM d)", "extractyear(d:date):integer"},
        {"EXTRACT('year' FROM d)", "extractyear(d:date):integer"},
        {"EXTRACT('YEAR' FROM d)", "error 22023 \"date\" units \"YEAR\" not recognized"},
        {"EXTRACT(fortnight FROM d)", "error 22023 \"date\" units \"fortnight\" not recognized"},
        {"EXTRACT(fortnight FROM 1.5)", "error 22023 \"numeric(2,1)\" units \"fortnight\" not recognized"},
        {"EXTRACT(HOUR FROM s)", "error 22023 \"text\" units \"hour\" not recognized"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisSqlFunctions, XmlFunctionsAreRefused)
// Refused rather than analysed into anything
{
    EXPECT_EQ(analyze("XMLCONCAT(s, g)"), "error 0A000 XML support not implemented yet");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
