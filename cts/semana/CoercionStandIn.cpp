#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/CastExpression.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/codegen/types/TypeLookups.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <string>
//---------------------------------------------------------------------------
// A stand-in for the coercion analysis, which is built separately: it does
// not infer parameter types and knows no special cases beyond untyped NULLs.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* coercionStandInSource = "cts/semana/SemanticAnalysis";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::coerce(ExpressionPtr& expression, TypeWord target, const char* message)
// Nothing for the same type; an untyped NULL constant is replaced, anything else cast
{
    TypeWord type = expression->getType();
    if (type == target) return;
    if (typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Unknown) && !typeword::isArray(type) && expression->getKind() == ExpressionKind::Const && static_cast<ConstExpression*>(expression.get())->getValue().isNull) {
        expression.replace(makeNullConstant(typeword::withNullable(target, true)));
        return;
    }
    if (!findCast(type, target)) {
        if (message) throw RuntimeException(packSqlState("42804"), message);
        throw RuntimeException(packSqlState("42804"), formatText(sourceMessage(coercionStandInSource, "cannot cast type {0} to {1}"), sqlTypeSpelling(type), sqlTypeSpelling(target)));
    }
    ExpressionParent parent = expression->getParent();
    std::unique_ptr<Expression> operand = expression.release();
    expression.assign(parent, std::make_unique<CastExpression>(std::move(operand), target));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::coerceKeepNullability(ExpressionPtr& expression, TypeWord target, const char* message)
// The target takes the expression's nullability
{
    coerce(expression, typeword::withNullable(target, typeword::isNullable(expression->getType())), message);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
