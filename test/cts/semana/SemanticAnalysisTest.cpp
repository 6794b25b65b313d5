#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysistest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The outcome of a call: the type spelling, or "error <SQLSTATE>"
template <typename Call>
std::string outcome(Call&& call) {
    try {
        return sqlTypeSpelling(call());
    } catch (const RuntimeException& e) {
        return "error " + e.sqlState();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SemanticAnalysis, StandInRefusesWhatItCannotAnalyse)
// Supported forms get their type; the rest fails instead of guessing
{
    SessionSettings settings;
    OptimizerOptions options;
    SemanticAnalysis analysis(&settings, &options, nullptr);
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> expressions = {{"1", "integer"}, {"true", "boolean"}, {"1 + 1", "error 0A000"}, {"99999999999", "error 0A000"}, {"'a'", "error 0A000"}, {"x", "error 42703"}};
    for (auto& c : expressions)
        EXPECT_EQ(outcome([&] { return analysis.analyzeExpressionText(c.text).expression->getType(); }), c.expected) << c.text;
    std::vector<Case> types = {{"int", "integer"}, {"bigint", "bigint"}, {"text", "text"}, {"boolean", "boolean"}, {"numeric", "error 0A000"}, {"varchar(3)", "error 0A000"}, {"time", "error 0A000"}, {"nosuch", "error 42704"}};
    for (auto& c : types)
        EXPECT_EQ(outcome([&] { return analysis.typeFromText(c.text); }), c.expected) << c.text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
