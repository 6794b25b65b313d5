#include "cts/codegen/algebra/expressions/GreatestLeastTranslator.hpp"
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GreatestLeastTranslator::GreatestLeastTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// One per argument, in order
{
    for (const ExpressionPtr& argument : static_cast<GreatestLeastExpression*>(expression)->getValues()) context.createExpressionTranslator(argument.get(), pipeline);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A borrowed nullable string becomes the empty string where it is NULL,
/// and a borrowed transient one a reference that owns nothing
void disownNull(TransientValue& argument)
// Owned values and values that cannot be NULL stay
{
    SQLValue& value = argument.value;
    if (argument.state != TransientValue::ownsNothing || value.isNull == SQLValue::noValue || !isStringRepresentation(value.type)) return;
    value.value = emitRuntimeCall(*value.codegen, TextRuntime::Descriptors::makeTemporaryTransientNull, {value.value, value.isNull}).id;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue GreatestLeastTranslator::evaluate(ConsumerContext& consumer)
// Each argument replaces the running result when it compares beyond it or the result is NULL
{
    auto* greatestLeast = static_cast<GreatestLeastExpression*>(expression);
    const auto& arguments = greatestLeast->getValues();
    const PackingInfo* collation = &greatestLeast->getCollation();
    bool greatest = greatestLeast->getMode() == GreatestLeastMode::Greatest;
    CodeGen& codegen = *context->codegen;
    ConsumerContext nested(consumer);
    TransientValue running = nested.evaluateOwned(arguments[0].get());
    for (size_t index = 1; index < arguments.size(); ++index) {
        TransientValue candidate = nested.evaluateOwned(arguments[index].get());
        SQLValue less = greatest ? emitLess(running.value, candidate.value, collation) : emitLess(candidate.value, running.value, collation);
        IRBool take = conditionValue(less, false);
        if (running.value.isNull != SQLValue::noValue) take = take.orIfPresent(IRBool(&codegen, running.value.isNull));
        bool owns = TransientValue::eitherOwns(running.state, candidate.state);
        // The result is freed as an owned string whichever side it came from:
        // a borrowed NULL (a padded outer-join row) may hold any bytes, which
        // must not look like a string of its own
        if (owns) {
            disownNull(running);
            disownNull(candidate);
        }
        SQLValue result;
        switch (take.constantValue()) {
            case 1:
                running.free();
                result = candidate.value;
                break;
            case 2:
                candidate.free();
                result = running.value;
                break;
            default: {
                uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
                codegen.conditionalBranch(take, thenBlock, elseBlock);
                // One side frees the loser and carries the winner to "cont"; false when the side ended terminated
                auto side = [&](uint32_t block, TransientValue& loser, const SQLValue& winner, SQLValue& value, uint32_t& end) {
                    codegen.setInsertBlock(block);
                    loser.free();
                    value = winner;
                    end = codegen.currentBlock();
                    bool open = !codegen.isTerminated();
                    if (open) codegen.branch(contBlock);
                    return open;
                };
                SQLValue thenValue, elseValue;
                uint32_t thenEnd = 0, elseEnd = 0;
                bool thenOpen = side(thenBlock, running, candidate.value, thenValue, thenEnd);
                bool elseOpen = side(elseBlock, candidate, running.value, elseValue, elseEnd);
                codegen.setInsertBlock(contBlock);
                if (thenOpen && elseOpen) result = mergeNullable(codegen, take.id, thenEnd, elseEnd, thenValue, elseValue);
                else result = thenOpen ? thenValue : elseValue;
            }
        }
        // The chosen argument's copy now belongs to the running result alone
        candidate.state = TransientValue::ownsNothing;
        running.state = TransientValue::ownsNothing;
        running = TransientValue(result, owns ? TransientValue::ownsString : TransientValue::ownsNothing);
    }
    return running.release();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
