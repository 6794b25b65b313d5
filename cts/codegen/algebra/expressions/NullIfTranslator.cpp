/*
 * Generates NULLIF as a null-safe comparison of the two operands, whose outcome goes into the null
 * indicator of the input's value. Results that hold no temporary string need no branch. For a
 * temporary string the input is held as owned, and the generated code either frees it or passes it
 * to the consumer.
 */
#include "cts/codegen/algebra/expressions/NullIfTranslator.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
NullIfTranslator::NullIfTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// Input, then compare
{
    auto* nullIf = static_cast<NullIfExpression*>(expression);
    context.createExpressionTranslator(nullIf->getInput().get(), pipeline);
    context.createExpressionTranslator(nullIf->getCompare().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue NullIfTranslator::evaluate(ConsumerContext& consumer)
// Without control flow unless a string the input owns must be freed on the equal path
{
    auto* nullIf = static_cast<NullIfExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    if (!producesTemporaryString(*expression)) {
        SQLValue input = consumer.evaluate(nullIf->getInput().get());
        SQLValue compare = consumer.evaluate(nullIf->getCompare().get());
        // The null-safe comparison yields plain true or false, so only its value is read and no
        // null indicator has to be merged.
        IRBool equal(&codegen, emitIsNotDistinctFrom(input, compare, &nullIf->getCollation()).value);
        SQLValue result = input;
        // NULLIF(5, 5) sets the indicator through equal, NULLIF(5, 3) leaves it clear, and
        // NULLIF(NULL, 3) keeps the input's own NULL.
        result.isNull = (input.isNull == SQLValue::noValue) ? equal.id : IRBool(&codegen, input.isNull).orIfPresent(equal).id;
        result.type = type;
        return result;
    }
    // Ownership keeps the string alive through the comparison, because it may still be the result
    // afterwards.
    TransientValue input = consumer.evaluateOwned(nullIf->getInput().get());
    SQLValue compare = consumer.evaluate(nullIf->getCompare().get());
    IRBool equal(&codegen, emitIsNotDistinctFrom(input.value, compare, &nullIf->getCollation()).value);
    auto handOn = [&]() {
        SQLValue value = input.release();
        value.type = type;
        return value;
    };
    // 1 means known to be true and 2 known to be false while generating code. In both cases one
    // outcome is enough and no blocks are needed.
    switch (equal.constantValue()) {
        case 1: input.free(); return nullValue(codegen, type);
        case 2: return handOn();
        default: break;
    }
    auto freed = [&]() {
        input.free();
        return nullValue(codegen, type);
    };
    // The string is freed where the operands are equal and changes owner where they differ, so
    // neither path leaks it.
    return chooseValue(codegen, equal, freed, handOn);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
