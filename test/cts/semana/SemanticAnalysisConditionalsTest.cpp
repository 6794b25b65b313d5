/*
 * Pins down how conditional SQL expressions are analysed: the common type of their branches, the
 * nullability of the result and the collation it carries. Type and error checks are table-driven:
 * a case pairs an expression with the expected tree description, or with an error code and
 * message, and a loop compares them as strings. In a description the type follows the colon, and a
 * trailing question mark means nullable. Collations are not part of that text, so those checks
 * analyse into an AnalyzedExpression and read its collation directly.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/semana/ConditionalTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisconditionalstest {
//---------------------------------------------------------------------------
using namespace talvo;
using Case = semanatest::ExpressionCase;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The conditional forms over the table t
using SemanticAnalysisConditionals = semanatest::ConditionalTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisConditionals, CaseFindsOneResultType)
// A missing ELSE makes the result nullable and is left out of the tree
{
    // Branches are cast to their common type where they differ: 1 and 2.5 meet in numeric(11,1),
    // enough for the ten digits of the largest integer plus one decimal. Nullability belongs to
    // that type, so without an ELSE even the constant 1 is cast to integer?. A nullable input does
    // not make the result nullable, as CASE n with two text constants shows. CASE NULL matches no
    // WHEN, so the ELSE constant is left, or a NULL of the result type.
    Case cases[] = {
        {"CASE WHEN b THEN 1 END", "when(b:boolean?, cast(1:integer):integer?):integer?"},
        {"CASE WHEN b THEN 1 ELSE 2 END", "when(b:boolean?, 1:integer, 2:integer):integer"},
        {"CASE WHEN b THEN 1 ELSE 2.5 END", "when(b:boolean?, cast(1:integer):numeric(11,1), cast(2.5:numeric(2,1)):numeric(11,1)):numeric(11,1)"},
        {"CASE WHEN b THEN n ELSE i END", "when(b:boolean?, n:integer?, cast(i:integer):integer?):integer?"},
        {"CASE WHEN b THEN NULL ELSE 'x' END", "when(b:boolean?, NULL:text?, cast(x:text):text?):text?"},
        {"CASE i WHEN 1 THEN 'a' WHEN 2 THEN 'b' END", "case(i:integer, 1:integer, cast(a:text):text?, 2:integer, cast(b:text):text?):text?"},
        {"CASE n WHEN 1 THEN 'a' ELSE 'b' END", "case(n:integer?, 1:integer, a:text, b:text):text"},
        {"CASE NULL WHEN 1 THEN 'a' ELSE 'b' END", "b:text"},
        {"CASE NULL WHEN 1 THEN 'a' END", "NULL:text?"},
        // Two untyped operands cannot be compared
        {"CASE $1 WHEN $2 THEN 1 WHEN 2 THEN 3 END", "error 42P18 unable to infer data type, use ::type to specify a type"},
        {"CASE $1 WHEN NULL THEN 1 END", "error 42P18 unable to infer data type, use ::type to specify a type"},
        {"CASE WHEN 'true' THEN 1 END", "when(cast(true:text):boolean, cast(1:integer):integer?):integer?"},
        {"CASE WHEN i THEN 1 END", "error 42804 argument of CASE/WHEN must be type boolean"},
        {"CASE WHEN b THEN 1 ELSE d END", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"CASE WHEN b THEN $1 END", "error 42P18 unable to infer data type, use $1::type to specify a type"},
        {"CASE d WHEN 1 THEN 2 END", "error 42883 cannot compare date and integer"},
        {"CASE WHEN b THEN s ELSE g END", "when(b:boolean?, s:text, g:text):text"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisConditionals, CaseCollations)
// A simple CASE compares under the input's and values' collation; a
// searched CASE hands on the results' collation unresolved
{
    AnalyzedExpression result;
    analyzeInto(result, "CASE s WHEN 'a' THEN g END");
    // ASSERT stops the test on another kind of node, since the static_cast that follows does no
    // check of its own.
    ASSERT_EQ(result.expression->getKind(), ExpressionKind::SimpleCase);
    EXPECT_EQ(static_cast<SimpleCaseExpression&>(*result.expression).getCollation(), parseCollationName("en_US"));
    // The collation of g does not come through a simple CASE, unlike in the searched form below.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);

    // s and g carry different implicit collations. Choosing between them needs no comparison, so
    // the conflict is recorded in the derivation and raises no error.
    analyzeInto(result, "CASE WHEN b THEN s ELSE g END");
    EXPECT_EQ(result.collation.derivation, CollationDerivation::ImplicitConflict);
    analyzeInto(result, "CASE WHEN b THEN s END");
    EXPECT_EQ(result.collation.spec, parseCollationName("en_US"));
    EXPECT_EQ(result.collation.derivation, CollationDerivation::Implicit);

    // Here s and g are compared with each other, which needs one collation, so the same conflict
    // becomes an error.
    EXPECT_EQ(analyze("CASE s WHEN g THEN 1 END"), "error 42P21 collation mismatch between implicit collations");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisConditionals, CoalesceGreatestLeast)
// COALESCE keeps each element's nullability; GREATEST and LEAST convert all to the common type
{
    // COALESCE is not nullable once one element is not: n with 0 gives integer, n with n gives
    // integer?. GREATEST over n and 0 stays nullable, and the constant is cast to match. GREATEST
    // has to order s and g and fails on their collations, whereas COALESCE merely picks one and
    // accepts the pair.
    Case cases[] = {
        {"COALESCE(n, 0)", "coalesce(n:integer?, 0:integer):integer"},
        {"COALESCE(n, n)", "coalesce(n:integer?, n:integer?):integer?"},
        {"COALESCE(n, 2.5)", "coalesce(cast(n:integer?):numeric(11,1)?, cast(2.5:numeric(2,1)):numeric(11,1)):numeric(11,1)"},
        {"COALESCE(NULL, 'x')", "coalesce(NULL:text?, x:text):text"},
        {"GREATEST(n, 0)", "greatest(n:integer?, cast(0:integer):integer?):integer?"},
        {"LEAST(i, 2.5)", "least(cast(i:integer):numeric(11,1), cast(2.5:numeric(2,1)):numeric(11,1)):numeric(11,1)"},
        {"LEAST(i, d)", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"COALESCE(i, d)", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"COALESCE(NULL, $1)", "error 42P18 unable to infer data type, use $1::type to specify a type"},
        {"GREATEST(s, g)", "error 42P21 collation mismatch between implicit collations"},
        {"COALESCE(s, g)", "coalesce(s:text, g:text):text"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    AnalyzedExpression result;
    // The literal brings no competing collation, so that of s stands.
    analyzeInto(result, "COALESCE(s, 'x')");
    EXPECT_EQ(result.collation.spec, parseCollationName("en_US"));
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisConditionals, NullIf)
// The second argument is brought to the first one's type; the result is nullable
{
    // Calls analyzeNullIf directly instead of the fixture's analyze, and returns the described
    // tree, or the error text when the analysis fails.
    auto nullIf = [&](const std::string& text) {
        return semanatest::outcome([&] {
            AnalyzedExpression result;
            analysis.analyzeNullIf(result, expression(text), scope, input);
            return semanatest::describeTree(*result.expression);
        });
    };
    // Even two operands that are not nullable give integer?, because equal operands yield NULL. An
    // untyped NULL takes integer from i, while 2.5 appears in the tree as numeric(2,1) with no
    // cast around it. Two bare NULLs leave nothing to infer a type from.
    Case cases[] = {
        {"NULLIF(i, 1)", "nullif(i:integer, 1:integer):integer?"},
        {"NULLIF(i, NULL)", "nullif(i:integer, NULL:integer?):integer?"},
        {"NULLIF(i, 2.5)", "nullif(i:integer, 2.5:numeric(2,1)):integer?"},
        {"NULLIF(NULL, NULL)", "error 42P18 unable to infer data type, use ::type to specify a type"},
        {"NULLIF(i, d)", "error 42883 cannot compare integer and date"},
        {"NULLIF(s, g)", "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) EXPECT_EQ(nullIf(c.text), c.expected) << c.text;
    AnalyzedExpression result;
    analysis.analyzeNullIf(result, expression("NULLIF(s, 'x')"), scope, input);
    EXPECT_EQ(result.collation.spec, parseCollationName("en_US"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
