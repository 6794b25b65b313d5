/*
 * Tests an IN list by direct comparisons, without a lookup structure. evaluate first casts each
 * input and gathers two flags, for failed casts and for NULL inputs, then puts the equality chain
 * behind one test of both. When that test is absent or constant at compile time, just one of the
 * two outcomes is emitted.
 */
#include "cts/codegen/algebra/expressions/SmallInTranslator.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SmallInTranslator::SmallInTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The inputs in order
{
    auto* in = static_cast<InExpression*>(expression);
    for (uint32_t index = 0; index < in->getInputCount(); ++index) context.createExpressionTranslator(in->getInput(index), pipeline);
}
//---------------------------------------------------------------------------
SQLValue SmallInTranslator::evaluate(ConsumerContext& consumer)
// Inputs cast to the first row's types; the chain runs only where no cast failed and no input of a column without NULL
// values is NULL. In a null-matching column a NULL input equals the NULL values, like the lookup table's rows
{
    auto* in = static_cast<InExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    bool nullable = typeword::isNullable(type);
    uint32_t inputCount = in->getInputCount();
    // Values lie row by row: with two inputs, values[2] is the first column of the second row, and
    // values[0] and values[1] give the column types.
    const std::vector<Value>& values = in->getValues();
    std::vector<TransientValue> inputs;
    std::vector<SQLValue> cast;
    IRBool failed, nullSeen;
    for (uint32_t index = 0; index < inputCount; ++index) {
        inputs.push_back(consumer.evaluateOwned(in->getInput(index)));
        bool nullMatching = in->isNullMatching(index);
        // A null-matching column keeps its input's own nullability, as the chain compares its NULL
        // flag; the others follow the result type.
        bool castNullable = nullMatching ? typeword::isNullable(in->getInput(index)->getType()) : nullable;
        TypeWord target = typeword::withNullable(values.empty() ? in->getInput(index)->getType() : values[index].type, castNullable);
        IRBool failure;
        cast.push_back(castValueChecked(inputs.back().value, target, failure));
        failed = failed.orIfPresent(failure);
        if (!nullMatching && cast.back().isNull != SQLValue::noValue) nullSeen = nullSeen.orIfPresent(IRBool(&codegen, cast.back().isNull));
    }
    // The value is FALSE, marked NULL by nullSeen. A failed cast with no NULL flag present gives
    // plain FALSE, as such an input equals no list value.
    auto skipped = [&]() { return SQLValue{&codegen, IRBool(codegen, false).id, nullSeen.isPresent() ? nullSeen.id : SQLValue::noValue, type, 0}; };
    auto chain = [&]() {
        IRBool any(codegen, false);
        for (uint32_t row = 0; row < in->getRowCount(); ++row) {
            IRBool rowMatches;
            bool matchable = true;
            // A NULL in a column that is not null-matching rules out its row at compile time: of
            // (1, NULL) and (1, 2), only the second emits comparisons.
            for (uint32_t index = 0; index < inputCount; ++index) matchable &= !values[row * inputCount + index].isNull || in->isNullMatching(index);
            if (!matchable) continue;
            for (uint32_t index = 0; index < inputCount; ++index) {
                const Value& value = values[row * inputCount + index];
                if (value.isNull) {
                    // An input without a NULL flag cannot equal a NULL list value, so the row
                    // becomes constant false.
                    rowMatches = rowMatches.andIfPresent(cast[index].isNull != SQLValue::noValue ? IRBool(&codegen, cast[index].isNull) : IRBool(codegen, false));
                    continue;
                }
                SQLValue constant = sqlConstant(codegen, value);
                rowMatches = rowMatches.andIfPresent(conditionValue(emitEqual(cast[index], constant, index < in->getCollations().size() ? &in->getCollations()[index] : nullptr), false));
            }
            if (rowMatches.isPresent()) any = any.orIfPresent(rowMatches);
        }
        return SQLValue{&codegen, any.id, SQLValue::noValue, type, 0};
    };
    IRBool skip = failed.orIfPresent(nullSeen);
    if (!skip.isPresent()) return chain();
    // Code 1 means the skip is known to be true and 2 known to be false; otherwise the choice is
    // left to run time.
    switch (skip.constantValue()) {
        case 1: return skipped();
        case 2: return chain();
        default: break;
    }
    return chooseValue(codegen, skip, skipped, chain);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
