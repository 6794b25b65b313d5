/*
 * Checks the analysis of UNION, INTERSECT and EXCEPT: the operator tree, the operation each node
 * carries, the output columns and the errors. Tables of SetOperationCase cover what can be read
 * from text, through the fixture's shape(), columns(), error() and planJson(). The remaining tests
 * open the analysed statement and look at the SetOperation at its plan root, whose arguments hold
 * one list of column expressions per operand and whose own columns feed the query output. The
 * EXPLAIN test depends on a flag in the shared analysis object, which has to be set before a query
 * is analysed.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysissetoperationstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A query and what a check of it gives
struct SetOperationCase {
    /// The query
    const char* query;
    /// The expected outcome, or "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
/// The value of a JSON member written as "name":"value", or "" when missing
std::string jsonMember(const std::string& json, const std::string& name) {
    // The key includes the opening quote of the value. For {"operation":"union"} the 13 character
    // key is found at 1, the value starts at 14, the next quote is at 19, and the 5 characters
    // between them are union. Only the first match counts, spaces around the colon would prevent
    // one, and escaped quotes inside a value are not handled.
    std::string key = "\"" + name + "\":\"";
    size_t at = json.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return json.substr(at, json.find('"', at) - at);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationShapesAndOperations)
// One operator per node, nested for chains; the code follows keyword and ALL
{
    // A chain groups from the left, so the third operand joins the result of the first two, while
    // parentheses on the right keep their own node. TABLE shared is scanned like any SELECT
    // operand, and the subquery around a set operation adds no operator.
    const SetOperationCase shapes[] = {
        {"SELECT id FROM r UNION SELECT id FROM q", "setoperation(tablescan,tablescan)"},
        {"SELECT id FROM r UNION SELECT id FROM q UNION ALL SELECT id FROM x", "setoperation(setoperation(tablescan,tablescan),tablescan)"},
        {"SELECT id FROM r UNION (SELECT id FROM q EXCEPT SELECT id FROM x)", "setoperation(tablescan,setoperation(tablescan,tablescan))"},
        {"SELECT * FROM (SELECT id FROM r INTERSECT TABLE shared) AS s", "setoperation(tablescan,tablescan)"},
    };
    for (auto& c : shapes) EXPECT_EQ(shape(c.query), c.expected) << c.query;

    // Leaving out ALL means the same as writing DISTINCT, so both spellings of UNION give union.
    const SetOperationCase operations[] = {
        {"SELECT 1 UNION ALL SELECT 2", "unionall"},
        {"SELECT 1 UNION SELECT 2", "union"},
        {"SELECT 1 UNION DISTINCT SELECT 2", "union"},
        {"SELECT 1 INTERSECT ALL SELECT 2", "intersectall"},
        {"SELECT 1 INTERSECT SELECT 2", "intersect"},
        {"SELECT 1 EXCEPT ALL SELECT 2", "exceptall"},
        {"SELECT 1 EXCEPT SELECT 2", "except"},
    };
    for (auto& c : operations) EXPECT_EQ(jsonMember(planJson(c.query), "operation"), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationColumns)
// Names from the left operand, the common type of both sides, nullable when either is
{
    // The integer 1 and 2.5 meet in numeric(11,1): ten digits for the whole range of integer plus
    // one decimal place. An untyped NULL takes the text type of the other side and makes the
    // column nullable. In the third case only n is nullable, which is enough for the result.
    const SetOperationCase cases[] = {
        {"SELECT 1 AS a UNION SELECT 2 AS b", "a:integer"},
        {"SELECT id, name FROM r UNION SELECT k, name FROM q", "id:integer,name:text"},
        {"SELECT id FROM r UNION SELECT n FROM r", "id:integer?"},
        {"SELECT 1 UNION SELECT 2.5", "?column?:numeric(11,1)"},
        {"SELECT NULL AS z UNION SELECT 'x'::text", "z:text?"},
        {"TABLE x UNION TABLE x", "id:integer,xmin:integer"},
        {"SELECT s.id FROM (SELECT id FROM r UNION SELECT id FROM q) AS s", "id:integer"},
    };
    for (auto& c : cases) EXPECT_EQ(columns(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationConvertsEachSideKeepingItsNullability)
// A not nullable operand column is read as it is; the widened one is cast
{
    // The left side is a nullable integer that has to be widened to bigint. The right side is
    // already bigint, because its cast belongs to the operand's own select list.
    auto query = analyzeQuery("SELECT n FROM r UNION ALL SELECT id::bigint FROM q");
    // Stops the test on any other operator, since the static_cast below does not check the kind.
    ASSERT_EQ(query->planRoot->getKind(), OperatorKind::SetOperation);
    auto& setOperation = static_cast<SetOperation&>(*query->planRoot);
    ASSERT_EQ(setOperation.getArguments().size(), 2u);
    auto& left = setOperation.getArguments()[0].columns[0];
    auto& right = setOperation.getArguments()[1].columns[0];
    // The cast changes the type only; the column stays nullable as n is.
    EXPECT_EQ(left->getType(), typeword::make(SqlTypeId::BigInt, 0, 0, true));
    // A plain column reference shows that no second cast was put on top.
    EXPECT_EQ(right->getKind(), ExpressionKind::IURef);
    // The operand stays not nullable although the result column is nullable, so nullability is
    // merged in the result and not pushed back into the operands.
    EXPECT_EQ(right->getType(), typeword::make(SqlTypeId::BigInt));
    EXPECT_EQ(setOperation.getColumns()[0].iu->type, typeword::make(SqlTypeId::BigInt, 0, 0, true));
    ASSERT_EQ(query->output.size(), 1u);
    // The query reads the set operation's own column, not one of an operand; those differ in
    // nullability here.
    EXPECT_EQ(query->output[0].expression->getIU(), setOperation.getColumns()[0].iu.get());
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationErrors)
// Column counts, types, parameters and collations
{
    // Count errors name the operation by its code, such as unionall. The operands are analysed
    // before they are compared: the unknown column is reported although the counts differ as well.
    // Two parameters, or a parameter and NULL, give no side a type to borrow. In the last case the
    // explicit collation of the left operand survives the union and the subquery, and so clashes
    // in the WHERE clause.
    const SetOperationCase cases[] = {
        {"SELECT 1 UNION ALL SELECT 1, 2", "error 42601 each unionall query must have the same number of columns"},
        {"SELECT 1 INTERSECT SELECT 1, 2", "error 42601 each intersect query must have the same number of columns"},
        {"SELECT 1, 2 EXCEPT SELECT 1", "error 42601 each except query must have the same number of columns"},
        {"SELECT 1 UNION SELECT DATE '2020-01-01'", "error 42804 data type mismatch, unable to generalize types integer and date"},
        {"SELECT name FROM r UNION SELECT id FROM r", "error 42804 data type mismatch, unable to generalize types text and integer"},
        {"SELECT $1 UNION SELECT $2", "error 42P18 unable to infer data type, use $1::type to specify a type"},
        {"SELECT NULL UNION SELECT $1", "error 42P18 unable to infer data type, use $1::type to specify a type"},
        {"SELECT nothing FROM r UNION SELECT 1, 2", "error 42703 column nothing does not exist"},
        {"SELECT s.id FROM (SELECT 1 AS id UNION SELECT 2) AS t", "error 42P01 missing FROM-clause entry for table \"s\""},
        {"SELECT 1 UNION SELECT 2 ORDER BY 3", "error 42P10 ORDER BY position 3 is not in select list"},
        {"SELECT 'a' COLLATE \"de_DE\" UNION SELECT 'b' COLLATE \"en_US\"", "error 42P21 collation mismatch between explicit collations"},
        {"SELECT * FROM (SELECT 'a' COLLATE \"de_DE\" AS c UNION SELECT name FROM r) AS s WHERE c = 'x' COLLATE \"en_US\"", "error 42P21 collation mismatch between explicit collations"},
    };
    for (auto& c : cases) EXPECT_EQ(error(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationNamesItsColumnsUnderExplain)
// Output IUs carry the left operand's names only while EXPLAIN analyses
{
    analysis->explaining = true;
    auto query = analyzeQuery("SELECT 1 AS a UNION SELECT 2 AS b");
    ASSERT_EQ(query->planRoot->getKind(), OperatorKind::SetOperation);
    EXPECT_EQ(static_cast<SetOperation&>(*query->planRoot).getColumns()[0].iu->name, "a");
    // The flag takes effect during analysis, so the query is analysed again instead of being
    // inspected a second time.
    analysis->explaining = false;
    query = analyzeQuery("SELECT 1 AS a UNION SELECT 2 AS b");
    EXPECT_EQ(static_cast<SetOperation&>(*query->planRoot).getColumns()[0].iu->name, "");
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SetOperationTypesAParameterByTheOtherSide)
// The parameter takes the other operand's type where the select list computes it
{
    // Goes through analyzeStatement() because its result carries the inferred parameter types next
    // to the statement.
    ParseNode* list = parseStatements(arena, "SELECT $1 UNION SELECT id FROM r");
    AnalyzedStatement result = analysis->analyzeStatement(*list->listElement());
    ASSERT_EQ(result.parameterTypes.size(), 1u);
    // Nullable although r.id is not, since a parameter may be given NULL.
    EXPECT_EQ(result.parameterTypes[0], typeword::make(SqlTypeId::Integer, 0, 0, true));
    // Borrowed from result, which keeps owning the statement.
    auto* query = static_cast<QueryStatement*>(result.statement.get());
    // The output is nullable as well, as one operand is the nullable parameter.
    EXPECT_EQ(query->output[0].expression->getType(), typeword::make(SqlTypeId::Integer, 0, 0, true));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
