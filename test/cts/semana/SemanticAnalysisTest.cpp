#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysistest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeOperators;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A context without catalog
using SemanticAnalysisContext = semanatest::SemanaContextTest;
//---------------------------------------------------------------------------
/// Recurses with a large frame until the context refuses (or a depth far
/// beyond the limit is reached); returns the depth reached
unsigned recurseUntilRefused(SemanticAnalysis& analysis, unsigned depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    analysis.checkRecursionDepth();
    if (depth > 4096) return depth;
    return recurseUntilRefused(analysis, depth + 1) + frame[0] * 0;
}
//---------------------------------------------------------------------------
/// Recurses with a large frame; the depth at which the context refuses
unsigned depthAtRefusal(SemanticAnalysis& analysis, unsigned depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    try {
        analysis.checkRecursionDepth();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "54001");
        return depth;
    }
    return depthAtRefusal(analysis, depth + 1) + frame[0] * 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, DeepRecursionFailsCleanly)
// More than 1 MiB of stack gives 54001 instead of a crash; shallow calls pass
{
    analysis.checkRecursionDepth();
    try {
        recurseUntilRefused(analysis, 0);
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "54001");
        EXPECT_STREQ(e.what(), "query too complex, recursion limited exceeded");
    }
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, DeepRecursionStopsAtTheThreadsStackLimit)
// A thread stack smaller than 1 MiB (a small RLIMIT_STACK) refuses at its own
// limit, 64 KiB below here, instead of overflowing
{
    char here = 0;
    uintptr_t previous = largestack::stackLimit;
    largestack::stackLimit = reinterpret_cast<uintptr_t>(&here) - 65536;
    unsigned refusedAt = depthAtRefusal(analysis, 0);
    largestack::stackLimit = previous;
    EXPECT_GT(refusedAt, 8u);
    EXPECT_LT(refusedAt, 20u);
    analysis.checkRecursionDepth();
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, IdentifiersAndNumericTokens)
// Identifier decoding keeps quoted case; integer and numeric tokens parse with their errors
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> identifiers = {{"\"MiXed\"", "MiXed"}, {"MiXed", "mixed"}, {"\"a\"\"b\"", "a\"b"}, {"\"\xff\"", "error 22021"}};
    for (auto& c : identifiers)
        EXPECT_EQ(outcome([&] { return SemanticAnalysis::identifierText(*expression(c.text).child(0)); }).substr(0, c.expected.size()), c.expected) << c.text;

    EXPECT_EQ(SemanticAnalysis::integerLiteralValue(*expression("2147483647").child(1)), 2147483647);
    EXPECT_EQ(outcome([&] { return std::to_string(SemanticAnalysis::integerLiteralValue(*expression("2147483648").child(1))); }).substr(0, 11), "error 22P02");

    EXPECT_EQ(SemanticAnalysis::numericConstantValue(*expression("1.5").child(1)), 1.5);
    // A unary minus over the token, as the option syntax of CREATE FUNCTION hands it in
    const ParseNode* token = expression("2.5").child(1);
    ParseNode* minus = arena.makeNode(token->length, token->text, parseNodeHeader(ParseNodeKind::UnaryExpression, 11, 1), const_cast<ParseNode*>(token));
    EXPECT_EQ(SemanticAnalysis::numericConstantValue(*minus), -2.5);
    EXPECT_EQ(outcome([&] { return std::to_string(SemanticAnalysis::numericConstantValue(expression("x"))); }), "error XX000 invalid AST node encountered");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, ConstantIntegers)
// Only a non-null integer constant passes; anything else raises the caller's message
{
    const char* message = "expected constant integer as second argument in call to kmeans";
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> cases = {{"2", "2"}, {"true", std::string("error 42601 ") + message}, {"null", std::string("error 42601 ") + message}};
    for (auto& c : cases)
        EXPECT_EQ(outcome([&] { return std::to_string(analysis.constantInteger(expression(c.text), message)); }), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, RaisingHelpers)
// The two forms of notImplemented and invalidAstNode
{
    EXPECT_EQ(outcome([] () -> std::string { SemanticAnalysis::notImplemented("%TYPE is not implemented yet"); }), "error 0A000 %TYPE is not implemented yet");
    EXPECT_EQ(outcome([] () -> std::string { SemanticAnalysis::notImplemented(std::string("Sampling method x not implemented yet")); }), "error 0A000 Sampling method x not implemented yet");
    EXPECT_EQ(outcome([] () -> std::string { SemanticAnalysis::invalidAstNode(); }), "error XX000 invalid AST node encountered");
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, FinishQueryForgetsExpandedViews)
// The view cache lasts one query; a disabled optimizer leaves the plan alone
{
    auto view = std::make_unique<ExpandedView>();
    view->name = "v";
    analysis.viewCache.emplace(7u, std::move(view));
    options.enabled = false;
    OperatorPtr plan;
    analysis.finishQuery(plan);
    EXPECT_TRUE(analysis.viewCache.empty());
    EXPECT_FALSE(plan);
}
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, ExpressionTextsWithoutScope)
// Expression texts are analysed without columns; forms not analysed yet fail instead of guessing
{
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> expressions = {{"1", "integer"}, {"true", "boolean"}, {"1 + 1", "integer"}, {"1 + true", "error 22023"}, {"99999999999", "bigint"}, {"'a'", "text"}, {"x", "error 42703"}, {"t.x + 1", "error 42"}, {"", "error 42601"}, {"1 +", "error 42601"}};
    auto typeOf = [&](const std::string& text) {
        AnalyzedExpression out;
        analysis.analyzeExpressionText(out, text);
        EXPECT_EQ(out.collation.derivation, CollationDerivation::None) << text;
        return sqlTypeSpelling(out.expression->getType());
    };
    for (auto& c : expressions)
        EXPECT_EQ(outcome([&] { return typeOf(c.text); }).substr(0, c.expected.size()), c.expected) << c.text;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// Answers the variable n with the integer 7
class TextTestResolver : public OuterVariableResolver {
    public:
    /// The variable's value
    std::unique_ptr<Expression> resolve(uint64_t length, const char* name) override {
        if (std::string(name, length) != "n") return nullptr;
        return makeIntegerConstant(7);
    }
};
//---------------------------------------------------------------------------
TEST_F(SemanticAnalysisContext, ExpressionTextTrees)
// The tree outlives the text's parse arena; names reach only the outer resolver
{
    TextTestResolver resolver;
    analysis.outer = &resolver;
    struct Case {
        std::string text;
        std::string expected;
    };
    // errors by the start of their SQLSTATE, trees whole
    std::vector<Case> cases = {{"1 + 2", "add(1:integer, 2:integer):integer"}, {"n * 2", "mul(7:integer, 2:integer):integer"}, {"m", "error 42703"}, {"o.n", "error 42"}};
    for (auto& c : cases) {
        std::string text = c.text;
        AnalyzedExpression out;
        std::string result = outcome([&] { analysis.analyzeExpressionText(out, text); return std::string(); });
        text.assign(text.size(), '#');
        if (result.empty()) result = describeOperators(*out.expression);
        bool error = c.expected.starts_with("error");
        EXPECT_EQ(error ? result.substr(0, c.expected.size()) : result, c.expected) << c.text;
    }
}
}
//---------------------------------------------------------------------------
