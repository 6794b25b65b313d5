/*
 * Checks how quantified comparisons and BETWEEN are analysed, by comparing the resulting text with
 * a fixed string. The expression tests pass a lone expression to analyze and get it back as
 * operation(operands:type):type, where a question mark stands for nullable, or as an error. A
 * subquery there needs the fixture's input operator, which one test sets and the others leave
 * unset. The query tests analyse whole SELECTs and describe the joins of their plans or search the
 * plan's JSON.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/semana/ConditionalTestSupport.hpp"
#include "cts/semana/SubqueryTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisquantifiedtest {
//---------------------------------------------------------------------------
using namespace talvo;
using Case = semanatest::ExpressionCase;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// IN, ANY / SOME / ALL and BETWEEN over the table t
using SemanticAnalysisQuantified = semanatest::ConditionalTest;
/// Subquery comparisons in queries over the query fixture's tables
using QuantifiedSubqueryTest = semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisQuantified, InLists)
// One quantified comparison over the values generalized to one type
{
    // The constants meet in a numeric that holds both: an integer has up to 10 digits, so with the
    // one fractional digit of 2.5 the common type is numeric(11,1), while i itself stays an
    // integer. NOT IN becomes <>all, since being absent from a list means differing from each
    // value. One nullable operand, such as n or NULL, makes the result boolean?. A subquery's
    // columns are resolved and counted before the subquery is refused, so SELECT 1, 2 and SELECT
    // nosuch report their own errors.
    Case cases[] = {
        {"i IN (1, 2.5)", "=some(i:integer, cast(1:integer):numeric(11,1), cast(2.5:numeric(2,1)):numeric(11,1)):boolean"},
        {"i NOT IN (1, 2)", "<>all(i:integer, 1:integer, 2:integer):boolean"},
        {"n IN (1, 2)", "=some(n:integer?, 1:integer, 2:integer):boolean?"},
        {"i IN (1, NULL)", "=some(i:integer, 1:integer, NULL:integer?):boolean?"},
        // A NULL among string constants leaves them constants of the tested value's type
        {"d IN ('2020-01-02', NULL)", "=some(d:date, 2020-01-02:date, NULL:date?):boolean?"},
        {"NULL IN (1, 2)", "=some(NULL:integer?, 1:integer, 2:integer):boolean?"},
        {"$1 IN (1, 2)", "=some($1:integer?, 1:integer, 2:integer):boolean?"},
        {"'3' IN (i, 2)", "=some(3:integer, i:integer, 2:integer):boolean"},
        {"i IN ('1', '2')", "=some(i:integer, 1:integer, 2:integer):boolean"},
        {"s IN ('a', g)", "error 42P21 collation mismatch between implicit collations"},
        {"i IN (1, d)", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"d IN (1, 2)", "error 42883 cannot compare date and integer"},
        // An untyped tested value takes the values' common type
        {"$2 IN ($3, 2)", "=some($2:integer?, $3:integer?, 2:integer):boolean?"},
        // Without an input only a one-column VALUES list can be compared with
        {"i IN (SELECT 1)", "error 42601 subqueries are not supported in the current context"},
        {"i NOT IN (VALUES (1), (2.5))", "<>all(i:integer, cast(1:integer):numeric(11,1), cast(2.5:numeric(2,1)):numeric(11,1)):boolean"},
        {"i IN (VALUES (1, 2))", "error 42601 subquery has too many columns"},
        {"i IN (SELECT 1, 2)", "error 42601 subquery has too many columns"},
        {"i IN (SELECT nosuch)", "error 42703 column nosuch does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    AnalyzedExpression result;
    analyzeInto(result, "s IN ('a', 'b')");
    // The static_cast below checks nothing itself, so the kind is asserted first; a failed ASSERT
    // leaves the test.
    ASSERT_EQ(result.expression->getKind(), ExpressionKind::Quantified);
    EXPECT_EQ(static_cast<QuantifiedExpression&>(*result.expression).getCollation(), parseCollationName("en_US"));
    // The strings are compared under the collation of s, but the result is a boolean and passes no
    // collation on to an enclosing expression.
    EXPECT_EQ(result.collation.derivation, CollationDerivation::None);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisQuantified, QuantifiedComparisons)
// The operator is checked first, then the form
{
    // The first and the fourth case differ just in the operator: = passes the operator check and
    // stops at the missing input, + never gets that far. A one-column VALUES list needs no join
    // and becomes a list of operands, as for IN. LIKE and NOT ILIKE are refused as operators
    // before their subquery matters.
    Case cases[] = {
        {"i = ANY (SELECT 1)", "error 42601 subqueries are not supported in the current context"},
        {"i > ALL (VALUES (1), (2))", ">all(i:integer, 1:integer, 2:integer):boolean"},
        {"i = ANY (ARRAY[1, 2])", "error 0A000 quantified expressions over arrays not implemented yet"},
        {"i + ANY (SELECT 1)", "error 42601 unsupported operator in quantified expression"},
        {"s LIKE ANY (SELECT 'a')", "error 42601 unsupported operator in quantified expression"},
        {"s NOT ILIKE ALL (SELECT 'a')", "error 42601 unsupported operator in quantified expression"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisQuantified, SubqueryJoinedIntoInput)
// The subquery's plan becomes the right input of a join replacing the input;
// on an error the input keeps its tree
{
    input = OperatorPtr(new InlineTable({}, 1, {}));
    // The raw address identifies the tree later on. It stays valid because the join takes over the
    // old input as its left side instead of copying it.
    Operator* original = input.get();
    // The errors come first because the successful case replaces input. They fail at three
    // different checks: comparable types, collation and column count. A half-built join left by
    // one of them would also change the start of the next.
    const Case errors[] = {
        {"d IN (SELECT 1)", "error 42883 cannot compare date and integer"},
        {"s IN (SELECT g)", "error 42P21 collation mismatch between implicit collations"},
        {"i IN (SELECT 1, 2)", "error 42601 subquery has too many columns"},
    };
    for (auto& c : errors) {
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
        EXPECT_EQ(input.get(), original) << c.text;
    }
    // Exactly one row: an inner join under the plain comparison
    EXPECT_EQ(analyze("i = ANY (SELECT 1)"), "=(i:integer, :integer):boolean");
    // SELECT 1 reads no table and has no filter, so it cannot give zero or several rows. Over a
    // single row ANY means the same as the plain comparison, and no marker is needed.
    ASSERT_EQ(input->getKind(), OperatorKind::Join);
    EXPECT_EQ(semanatest::describeJoinPlan(input.get()), "inner[true](inlinetable,map(select[true](inlinetable)))");
    EXPECT_EQ(input->getInput(0), original);
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedSubqueryTest, SubqueryComparisonPlans)
// A mark join under the comparison; NULL-aware NOT IN and ALL through the
// negated marker, which stays nullable even where NULL counts as false
{
    // ALL is turned into a mark on the opposite comparison: n > ALL fails once some k has n <= k,
    // so the join marks n <= k and the filter negates the marker. With n = 5 and k in 3 and 7, the
    // 7 sets the marker and the row is dropped. An aggregate without GROUP BY gives one row, so
    // max and count need just an inner join; max is nullable because q may be empty, count is not.
    // The correlated condition q.id = r.n stays inside the right input.
    const Case cases[] = {
        {"SELECT id FROM r WHERE n IN (SELECT k FROM q)", "select[marker](leftmark[(n? = k)](tablescan,tablescan))"},
        {"SELECT n IN (SELECT k FROM q) FROM r", "leftmark[(n? = k)](select[true](tablescan),tablescan)"},
        {"SELECT id FROM r WHERE n NOT IN (SELECT k FROM q)", "select[op50(marker?)](leftmark[(n? = k)](tablescan,tablescan))"},
        {"SELECT id FROM r WHERE n > ALL (SELECT k FROM q)", "select[op50(marker?)](leftmark[(n? <= k)](tablescan,tablescan))"},
        {"SELECT id FROM r WHERE n <> ALL (SELECT k FROM q)", "select[op50(marker?)](leftmark[(n? = k)](tablescan,tablescan))"},
        {"SELECT id FROM r WHERE n >= SOME (SELECT k FROM q)", "select[marker](leftmark[(n? >= k)](tablescan,tablescan))"},
        {"SELECT id FROM r WHERE id IN (SELECT k FROM q WHERE q.id = r.n)", "select[marker](leftmark[(id = k)](tablescan,select[(id = n?)](tablescan)))"},
        {"SELECT id FROM r WHERE id = ANY (SELECT max(k) FROM q)", "select[(id = groupby?)](inner[true](tablescan,groupby:static(tablescan)))"},
        {"SELECT id FROM r WHERE id NOT IN (SELECT count(*) FROM q)", "select[op50((id = groupby))](inner[true](tablescan,groupby:static(tablescan)))"},
        {"SELECT id FROM r WHERE id IN (VALUES (1), (2))", "select[=some(id, 1, 2)](tablescan)"},
        {"SELECT id FROM r WHERE id IN (SELECT name FROM q)", "error 42883 cannot compare integer and text"},
    };
    for (auto& c : cases) {
        std::string result = semanatest::outcome([&] { return semanatest::describeJoinPlan(analyzeQuery(c.text)->planRoot.get()); });
        EXPECT_EQ(result, c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(QuantifiedSubqueryTest, MarkerNullabilityInPlanJson)
// The plan states the marker's type: NULL counts as false only for IN and SOME in a predicate
{
    // A filter drops a row for NULL as it does for false, so plain IN can do with a marker that is
    // not nullable. Under NOT the two differ: with n NULL and q not empty, NOT NULL drops the row,
    // while NOT false would keep it. In the select list the NULL itself is visible. The braces
    // right after Bool belong to the searched text, so the first case cannot match a nullable
    // marker.
    const Case cases[] = {
        {"SELECT id FROM r WHERE n IN (SELECT k FROM q)", "\"marker\":{\"iu\":\"marker\", \"type\":{\"type\":\"Bool\"}}"},
        {"SELECT n IN (SELECT k FROM q) FROM r", "\"marker\":{\"iu\":\"marker\", \"type\":{\"type\":\"Bool\", \"nullable\":true}}"},
        {"SELECT id FROM r WHERE n NOT IN (SELECT k FROM q)", "\"marker\":{\"iu\":\"marker\", \"type\":{\"type\":\"Bool\", \"nullable\":true}}"},
    };
    for (auto& c : cases) {
        std::string json = planJson(c.text);
        EXPECT_NE(json.find("\"type\":\"leftmark\""), std::string::npos) << c.text;
        EXPECT_NE(json.find(c.expected), std::string::npos) << c.text << "\n" << json;
    }
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisQuantified, Between)
// One n-ary operation; SYMMETRIC also makes the bounds comparable
{
    // Untyped operands take the type of i: '1' becomes 1:integer and $1 becomes integer?. NOT
    // BETWEEN wraps the operation in not, which keeps its nullability, so the bound n makes both
    // boolean?. An untyped NULL as the tested value folds the whole to NULL, negated or not. A
    // conflict is found at either bound, here d as the lower and g as the upper one.
    Case cases[] = {
        {"i BETWEEN 1 AND 2", "between(i:integer, 1:integer, 2:integer):boolean"},
        {"i NOT BETWEEN 1 AND n", "not(between(i:integer, 1:integer, n:integer?):boolean?):boolean?"},
        {"i BETWEEN SYMMETRIC 1 AND 2", "betweensymmetric(i:integer, 1:integer, 2:integer):boolean"},
        {"i NOT BETWEEN SYMMETRIC 1 AND 2", "not(betweensymmetric(i:integer, 1:integer, 2:integer):boolean):boolean"},
        {"i BETWEEN ASYMMETRIC 1 AND 2", "between(i:integer, 1:integer, 2:integer):boolean"},
        {"NULL BETWEEN 1 AND 2", "NULL:boolean?"},
        {"NULL NOT BETWEEN 1 AND 2", "NULL:boolean?"},
        {"i BETWEEN '1' AND 2", "between(i:integer, 1:integer, 2:integer):boolean"},
        {"i BETWEEN $1 AND $2", "between(i:integer, $1:integer?, $2:integer?):boolean?"},
        {"i BETWEEN d AND 2", "error 42883 cannot compare integer and date"},
        {"s BETWEEN 'a' AND g", "error 42P21 collation mismatch between implicit collations"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
