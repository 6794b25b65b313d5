#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// An expression tree as text: leaves as describeExpression writes them,
/// every other node by its name with its children and ":" and its type
inline std::string describeTree(Expression& e) {
    std::string name;
    switch (e.getKind()) {
        case ExpressionKind::Const:
        case ExpressionKind::Param:
        case ExpressionKind::IURef: return describeExpression(e);
        case ExpressionKind::Cast: name = "cast"; break;
        case ExpressionKind::SimpleCase: name = "case"; break;
        case ExpressionKind::SearchedCase: name = "when"; break;
        case ExpressionKind::Coalesce: name = "coalesce"; break;
        case ExpressionKind::NullIf: name = "nullif"; break;
        case ExpressionKind::GreatestLeast: name = greatestLeastModeName(static_cast<uint32_t>(static_cast<GreatestLeastExpression&>(e).getMode())); break;
        case ExpressionKind::Quantified: name = quantifiedModeName(static_cast<uint32_t>(static_cast<QuantifiedExpression&>(e).getMode())); break;
        case ExpressionKind::Compare: name = comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())); break;
        case ExpressionKind::Nary: name = operationName(static_cast<NaryExpression&>(e).getOperation()).name; break;
        case ExpressionKind::Unary: name = operationName(static_cast<UnaryExpression&>(e).getOperation()).name; break;
        default: name = "?"; break;
    }
    name += "(";
    for (uint32_t index = 0; auto* slot = e.getChildSlot(index); ++index)
        if (*slot) name += (index ? ", " : "") + describeTree(**slot);
    return name + "):" + typeText(e.getType());
}
//---------------------------------------------------------------------------
/// A text and the description of its analysis, or its error
struct ExpressionCase {
    /// The expression text
    const char* text;
    /// The expected outcome
    const char* expected;
};
//---------------------------------------------------------------------------
/// A context with one table t in scope: i integer, n integer nullable, b
/// boolean nullable, s text collated en_US, g text collated de_DE, d date
class ConditionalTest : public SemanaContextTest {
    protected:
    /// The column IUs
    IU i{typeword::make(SqlTypeId::Integer), "i"}, n{typeword::make(SqlTypeId::Integer, 0, 0, true), "n"}, b{typeword::make(SqlTypeId::Bool, 0, 0, true), "b"}, s{typeword::make(SqlTypeId::Text), "s"}, g{typeword::make(SqlTypeId::Text), "g"}, d{typeword::make(SqlTypeId::Date), "d"};
    /// The scope
    Scope scope{nullptr};
    /// The input slot
    OperatorPtr input;

    /// Fills the scope
    void SetUp() override {
        CollationInfo english{parseCollationName("en_US"), CollationDerivation::Implicit}, german{parseCollationName("de_DE"), CollationDerivation::Implicit};
        scope.addTableWithColumns("t", {ColumnBinding{"i", &i, {}, false}, ColumnBinding{"n", &n, {}, false}, ColumnBinding{"b", &b, {}, false}, ColumnBinding{"s", &s, english, false}, ColumnBinding{"g", &g, german, false}, ColumnBinding{"d", &d, {}, false}});
    }
    /// Analyses an expression text into result
    void analyzeInto(AnalyzedExpression& result, const std::string& text, bool nullAsFalse = false) {
        analysis.analyzeExpression(result, expression(text), scope, input, nullAsFalse);
    }
    /// The tree of an expression text, or its error
    std::string analyze(const std::string& text) {
        return outcome([&] {
            AnalyzedExpression result;
            analyzeInto(result, text);
            return describeTree(*result.expression);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
