#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/semana/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisbuiltinstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The context with builtin calls parsed from text
class BuiltinCalls : public semanatest::SemanaContextTest {
    protected:
    /// The scope of the analysed arguments
    Scope scope{nullptr};
    /// The input operator slot
    OperatorPtr input;

    /// Analyses a call text as a builtin call; "ok" or the error
    std::string analyze(const std::string& text) {
        return outcome([&] {
            const ParseNode& tree = expression(text);
            const ParseNode* clauses = findNode(&tree, ParseNodeKind::FunctionCallFilter);
            const ParseNode* call = findNode(&tree, ParseNodeKind::FunctionCall);
            EXPECT_TRUE(call) << text;
            std::string name = analysis.objectNameFromColumnRef(*call->child(0)).name;
            BuiltinFunctionId id = 0;
            EXPECT_TRUE(lookupBuiltinFunction(name, id, true)) << name;
            std::vector<SemanticAnalysis::FunctionArgument> arguments;
            SemanticAnalysis::collectFunctionArguments(arguments, call->child(1));
            AnalyzedExpression out;
            analysis.analyzeBuiltinCall(out, *call, clauses, id, name, arguments, scope, input);
            return std::string("ok");
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BuiltinCalls, ClausesOnlyAggregatesMayCarry) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (auto& c : std::initializer_list<Case>{
             {"upper(x) FILTER (WHERE x > 1)", "error 42809 FILTER specified, but upper is not an aggregate function"},
             {"abs(DISTINCT x)", "error 42809 DISTINCT specified, but abs is not an aggregate function"},
             {"abs(ALL x)", "error 42809 ALL specified, but abs is not an aggregate function"},
             {"abs(*)", "error 42809 (*) specified, but abs is not an aggregate function"},
             {"abs(x ORDER BY x)", "error 42809 ORDER BY specified, but abs is not an aggregate function"},
             {"abs(x) OVER ()", "error 42809 OVER specified, but abs is not an aggregate function"},
             // With several, ORDER BY is reported first
             {"abs(DISTINCT x ORDER BY x)", "error 42809 ORDER BY specified, but abs is not an aggregate function"},
             {"abs(*) OVER ()", "error 42809 OVER specified, but abs is not an aggregate function"},
             {"generate_series(1, 3) FILTER (WHERE true)", "error 42809 FILTER specified, but generate_series is not an aggregate function"},
             // Table functions are not checked beyond FILTER
             {"generate_series(DISTINCT 1, 3)", "error 0A000 table function generate_series used as a value not implemented yet"},
             // Aggregates and window functions go to their own analyses, whatever they carry
             {"sum(x) FILTER (WHERE x > 1)", "error 0A000 aggregate sum not implemented yet"},
             {"count(*)", "error 0A000 aggregate count not implemented yet"},
             {"rank(DISTINCT x) OVER ()", "error 0A000 window function rank not implemented yet"},
             {"abs(TABLE (t))", "error 0A000 calling scalar function abs with table arguments not implemented yet"},
             {"abs(x => 1)", "error 0A000 function abs not implemented yet"},
         })
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(BuiltinCalls, ArgumentsLoseNamesAndCollations) {
    const ParseNode* call = findNode(&expression("abs(1, x => 2)"), ParseNodeKind::FunctionCall);
    std::vector<SemanticAnalysis::FunctionArgument> arguments;
    SemanticAnalysis::collectFunctionArguments(arguments, call->child(1));
    ASSERT_EQ(arguments.size(), 2u);
    arguments[1].value.emplace(std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), 5)), CollationInfo{{}, CollationDerivation::Explicit});
    auto values = analysis.builtinArguments(arguments, "abs", scope, input);
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(values[0].expression->getKind(), ExpressionKind::Const);
    EXPECT_EQ(static_cast<ConstExpression&>(*values[0].expression).getValue().getInt32(), 1);
    // An argument analysed before is not analysed again
    EXPECT_EQ(static_cast<ConstExpression&>(*values[1].expression).getValue().getInt32(), 5);
    for (auto& value : values) {
        EXPECT_EQ(value.collation.derivation, CollationDerivation::None);
        EXPECT_TRUE(value.expression->getParent().isNull());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
