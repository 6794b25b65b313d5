#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisexpressionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A context without catalog, an empty scope and no input
class SemanticAnalysisExpressions : public semanatest::SemanaContextTest {
    protected:
    /// The scope
    Scope scope{nullptr};
    /// The input slot
    OperatorPtr input;

    /// The outcome of analysing a parsed node
    std::string analyzeNode(const ParseNode& node, CollationInfo* collation = nullptr) {
        return outcome([&] {
            AnalyzedExpression result;
            analysis.analyzeExpression(result, node, scope, input, false);
            if (collation) *collation = result.collation;
            return describeExpression(*result.expression);
        });
    }
    /// The outcome of analysing an expression text
    std::string analyze(const std::string& text, CollationInfo* collation = nullptr) {
        return analyzeNode(expression(text), collation);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisExpressions, FormsNotAnalysedYetAreRefused)
// Every node kind of the dispatch either has its analysis or raises 0A000
{
    struct Case {
        const char* text;
        const char* expected;
    };
    Case cases[] = {
        {"ROW(1, 2)", "error 0A000 ROW not implemented yet"},
        {"(1, 2)", "error 0A000 ROW not implemented yet"},
        // No input operator to join a subquery to
        {"(SELECT 1)", "error 42601 subqueries are not supported in the current context"},
        // Without a grouping context GROUPING is refused as outside GROUP BY
        {"GROUPING(1)", "error 42803 arguments to GROUPING must be grouping expressions of the associated query level"},
        // Without a catalog no function can be found
        {"f(1)", "error 0A000 function calls not implemented yet"},
        {"count(*) WITHIN GROUP (ORDER BY x)", "error 0A000 WITHIN GROUP not implemented yet"},
        {"f(1, VARIADIC x)", "error 0A000 VARIADIC function calls not implemented yet"},
        {"DEFAULT", "error 42601 default not allowed here"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    // A list is no expression
    const ParseNode* list = findNode(&expression("f(1, 2)"), ParseNodeKind::List);
    ASSERT_TRUE(list);
    EXPECT_EQ(analyzeNode(*list), "error XX000 invalid AST node encountered");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisExpressions, CollateMarksTheOperandExplicit)
// The expression stays, the named collation becomes explicit; unknown names fail
{
    CollationInfo collation;
    EXPECT_EQ(analyze("'b' COLLATE \"en_US\"", &collation), "b:text");
    EXPECT_EQ(collation.derivation, CollationDerivation::Explicit);
    EXPECT_EQ(collation.spec, parseCollationName("en_US"));
    EXPECT_EQ(analyze("'b' COLLATE nosuch"), "error 42704 collation \"nosuch\" does not exist");
    EXPECT_EQ(analyze("'b' COLLATE s.nosuch"), "error 42704 collation \"s.nosuch\" does not exist");
    EXPECT_EQ(analyze("'b' COLLATE \"de_DE\" COLLATE \"en_US\"", &collation), "b:text");
    EXPECT_EQ(collation.spec, parseCollationName("en_US"));
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisExpressions, ArgumentsAreAnalysedOnce)
// A second request keeps the first value; parameters seen once stay as typed then
{
    SemanticAnalysis::FunctionArgument argument;
    argument.node = &expression("$2");
    analysis.analyzeArgument(argument, scope, input);
    ASSERT_TRUE(argument.value);
    Expression* first = argument.value->expression.get();
    analysis.analyzeArgument(argument, scope, input);
    EXPECT_EQ(argument.value->expression.get(), first);
    EXPECT_EQ(describeExpression(*first), "$2:unknown?");
    EXPECT_EQ(analysis.parameterTypes.size(), 2u);

    SemanticAnalysis::FunctionArgument table;
    table.isTable = true;
    EXPECT_EQ(outcome([&] { analysis.analyzeArgument(table, scope, input); return std::string(); }), "error XX000 invalid AST node encountered");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisExpressions, GroupingExpressionsReadTheirKeys)
// An expression written in GROUP BY becomes a reference to its key, except
// inside an aggregate's arguments
{
    GroupBy groupBy(OperatorPtr(), GroupingMode::Regular);
    GroupingContext context;
    context.groupBy = &groupBy;
    uint32_t position = 0;
    IU* key = groupBy.findOrAddKey(makeIntegerConstant(2), Collation{}, nullptr, &position);
    context.addGroupingExpression(expression("2"), position);
    scope.grouping = &context;
    AnalyzedExpression grouped;
    analysis.analyzeExpression(grouped, expression("2"), scope, input, false);
    ASSERT_EQ(grouped.expression->getKind(), ExpressionKind::IURef);
    EXPECT_EQ(static_cast<IURefExpression&>(*grouped.expression).getIU(), key);
    EXPECT_EQ(analyze("3"), "3:integer");
    context.inAggregate = true;
    EXPECT_EQ(analyze("2"), "2:integer");
    scope.grouping = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
