/*
 * Compiles COALESCE into a chain of tests that leave for one merge block as soon as an argument is
 * not NULL. Evaluation collects a block and a value for each way into that block, and a phi built
 * from this list gives the result. The list has to match the branches really emitted, so it is
 * corrected when a test is decided at compile time.
 */
#include "cts/codegen/algebra/expressions/CoalesceTranslator.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CoalesceTranslator::CoalesceTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// One per argument, in order
{
    for (const ExpressionPtr& argument : static_cast<CoalesceExpression*>(expression)->getArguments()) context.createExpressionTranslator(argument.get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue CoalesceTranslator::evaluate(ConsumerContext& consumer)
// Each argument that may be NULL branches to the merge block when it is not
{
    const auto& arguments = static_cast<CoalesceExpression*>(expression)->getArguments();
    CodeGen& codegen = *context->codegen;
    uint32_t merge = codegen.createBlock("coalesce");
    ConsumerContext nested(consumer);
    std::vector<NullablePhiEntry> incoming;
    SQLValue previous;
    for (size_t index = 0; index < arguments.size(); ++index) {
        // Only reached where the previous argument was NULL
        if (index > 0) freeComputedString(previous);
        // Later arguments run conditionally: their values must not stay in the caller's cache
        SQLValue value = (index == 0) ? consumer.evaluate(arguments[index].get()) : nested.evaluate(arguments[index].get());
        // The block is read after the evaluation, which may have opened new blocks, and before the
        // branch below moves the insertion point on.
        incoming.push_back({codegen.currentBlock(), value});
        // An argument without an indicator ends the chain: COALESCE(a, 0, b) with a nullable a
        // emits code for a and 0 but none for b.
        if (value.isNull == SQLValue::noValue || index + 1 == arguments.size()) break;
        IRBool isNull(&codegen, value.isNull);
        codegen.branchIfNot(isNull, merge);
        // A constant NULL never branches to the merge block, so its phi entry has to go again.
        if (isNull.constantValue() == 1) incoming.pop_back();
        previous = value;
    }
    codegen.branch(merge);
    codegen.setInsertBlock(merge);
    SQLValue result = phiNullable(codegen, incoming.data(), incoming.size());
    if (!typeword::isNullable(expression->getType())) {
        result.type = typeword::withNullable(result.type, false);
        result.isNull = SQLValue::noValue;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
