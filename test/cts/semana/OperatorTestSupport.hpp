#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// An expression tree as text with operations by name: name(children):type,
/// comparisons by their code name, or-null casts as castornull; leaves as
/// describeExpression writes them
inline std::string describeOperators(Expression& e) {
    std::string type = ":" + typeText(e.getType());
    std::string name;
    switch (e.getKind()) {
        case ExpressionKind::Unary: name = operationName(static_cast<UnaryExpression&>(e).getOperation()).name; break;
        case ExpressionKind::Binary: name = operationName(static_cast<BinaryExpression&>(e).getOperation()).name; break;
        case ExpressionKind::Nary: name = operationName(static_cast<NaryExpression&>(e).getOperation()).name; break;
        case ExpressionKind::Compare: name = comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())); break;
        case ExpressionKind::Cast: name = static_cast<CastExpression&>(e).isOrNull() ? "castornull" : "cast"; break;
        default: return describeExpression(e);
    }
    std::string text = name + "(";
    for (uint32_t index = 0; auto* slot = e.getChildSlot(index); ++index) text += (index ? ", " : "") + describeOperators(**slot);
    return text + ")" + type;
}
//---------------------------------------------------------------------------
/// A text and the description of its analysis, or its error
struct OperatorCase {
    /// The expression text
    std::string text;
    /// The expected outcome
    std::string expected;
};
//---------------------------------------------------------------------------
/// A scope with one table t: a integer, n nullable integer, b bool, nb
/// nullable bool, s text collated de_DE, u nullable text, d and e dates,
/// arr an integer array, c char(3)
class OperatorAnalysisTest : public SemanaContextTest {
    protected:
    /// The column IUs
    IU a{typeword::make(SqlTypeId::Integer), "a"}, n{typeword::make(SqlTypeId::Integer, 0, 0, true), "n"}, b{typeword::make(SqlTypeId::Bool), "b"}, nb{typeword::make(SqlTypeId::Bool, 0, 0, true), "nb"},
        s{typeword::make(SqlTypeId::Text), "s"}, u{typeword::make(SqlTypeId::Text, 0, 0, true), "u"}, d{typeword::make(SqlTypeId::Date), "d"}, e{typeword::make(SqlTypeId::Date), "e"},
        arr{typeword::arrayOf(typeword::make(SqlTypeId::Integer, 0, 0, true)), "arr"}, c{typeword::make(SqlTypeId::Char, 3), "c"};
    /// The scope
    Scope scope{nullptr};
    /// The input slot
    OperatorPtr input;
    /// The collation of s
    CollationInfo german{parseCollationName("de_DE"), CollationDerivation::Implicit};

    /// Fills the scope
    void SetUp() override {
        scope.addTableWithColumns("t", {ColumnBinding{"a", &a, {}, false}, ColumnBinding{"n", &n, {}, false}, ColumnBinding{"b", &b, {}, false}, ColumnBinding{"nb", &nb, {}, false}, ColumnBinding{"s", &s, german, false},
                                        ColumnBinding{"u", &u, {}, false}, ColumnBinding{"d", &d, {}, false}, ColumnBinding{"e", &e, {}, false}, ColumnBinding{"arr", &arr, {}, false}, ColumnBinding{"c", &c, {}, false}});
    }
    /// The outcome of analysing an expression text
    std::string analyze(const std::string& text, CollationInfo* collation = nullptr) {
        return outcome([&] {
            AnalyzedExpression result;
            analysis.analyzeExpression(result, expression(text), scope, input, false);
            if (collation) *collation = result.collation;
            return describeOperators(*result.expression);
        });
    }
    /// Checks a table of cases
    void check(const std::vector<OperatorCase>& cases) {
        for (auto& one : cases) EXPECT_EQ(analyze(one.text), one.expected) << one.text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
