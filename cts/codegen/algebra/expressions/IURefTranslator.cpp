/*
 * Resolves a reference to an IU by asking the consumer context for the bound value, so no
 * computation is emitted here. The type may be narrowed to NOT NULL on the way out.
 */
#include "cts/codegen/algebra/expressions/IURefTranslator.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IURefTranslator::IURefTranslator(CompilationContext& context, Expression* expression, Pipeline* /*pipeline*/)
    : ExpressionTranslator(context, expression)
// Nothing to create
{
}
//---------------------------------------------------------------------------
SQLValue IURefTranslator::evaluate(ConsumerContext& consumer)
// A reference typed NOT NULL drops the bound value's indicator
{
    SQLValue value = consumer.getIU(static_cast<IURefExpression*>(expression)->getIU());
    TypeWord type = expression->getType();
    // Applies when the two types differ in nullability alone. With any other difference the value
    // passes through under its bound type, without a cast. The change is made to a local copy, so
    // the binding in the context keeps its indicator.
    if (typeword::isNullable(value.type) && typeword::withNullable(value.type, false) == type) {
        value.isNull = SQLValue::noValue;
        value.type = type;
    }
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
