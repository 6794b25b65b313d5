/*
 * Generates a quantified comparison as a chain of tests that branch to shared outcome blocks. The
 * input is evaluated once and compared with the values in order, and a decisive comparison jumps
 * straight to the true or false block. If none is decisive, the NULLs collected on the way choose
 * between the null block and the default outcome. All outcome blocks meet in one join block, where
 * a phi builds the result.
 */
#include "cts/codegen/algebra/expressions/QuantifiedTranslator.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// input OP value for the comparison of a mode (0 =, 1 <>, 2 <, 3 <=, 4 >, 5 >=)
SQLValue quantifiedComparison(uint32_t comparison, const SQLValue& input, const SQLValue& value, const PackingInfo* collation)
// Greater-than forms are the less-than forms with the operands swapped
{
    // Since a > b equals b < a, modes 4 and 5 need no emitters of their own.
    switch (comparison) {
        case 0: return emitEqual(input, value, collation);
        case 1: return emitNotEqual(input, value, collation);
        case 2: return emitLess(input, value, collation);
        case 3: return emitLessOrEqual(input, value, collation);
        case 4: return emitLess(value, input, collation);
        default: return emitLessOrEqual(value, input, collation);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
QuantifiedTranslator::QuantifiedTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The input, then the values in order
{
    auto* quantified = static_cast<QuantifiedExpression*>(expression);
    context.createExpressionTranslator(quantified->getInput(), pipeline);
    for (uint32_t index = 0; index < quantified->getValueCount(); ++index) context.createExpressionTranslator(quantified->getValue(index), pipeline);
}
//---------------------------------------------------------------------------
SQLValue QuantifiedTranslator::evaluate(ConsumerContext& consumer)
// ALL leaves on a definite false, SOME on a definite true; NULL values only decide at the end
{
    auto* quantified = static_cast<QuantifiedExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    bool nullable = typeword::isNullable(type);
    bool all = isAllMode(quantified->getMode());
    uint32_t comparison = comparisonOfMode(quantified->getMode());
    uint32_t trueBlock = codegen.createBlock("quantifiedTrue"), falseBlock = codegen.createBlock("quantifiedFalse");
    // The 0 is only a placeholder: each use of the null block is guarded by nullable.
    uint32_t nullBlock = nullable ? codegen.createBlock("quantifiedNull") : 0;
    // Owned here because every comparison in the chain reads the input again.
    TransientValue input = consumer.evaluateOwned(quantified->getInput());
    if (nullable && input.value.isNull != SQLValue::noValue) codegen.branchIf(IRBool(&codegen, input.value.isNull), nullBlock);
    SQLValue nonNull = input.value;
    // Past the branch above the input cannot be NULL, so the comparisons need not test it each
    // time.
    nonNull.isNull = SQLValue::noValue;
    IRBool nullSeen;
    {
        // Values run only if no earlier one was decisive, so results cached for them must not
        // reach the caller's context.
        ConsumerContext nested(consumer);
        for (uint32_t index = 0; index < quantified->getValueCount(); ++index) {
            SQLValue value = nested.evaluate(quantified->getValue(index));
            SQLValue compared = quantifiedComparison(comparison, nonNull, value, &quantified->getCollation());
            // The second argument is what a NULL comparison counts as: true for ALL and false for
            // SOME, so that NULL never leaves the chain early.
            if (all)
                codegen.branchIfNot(conditionValue(compared, true), falseBlock);
            else
                codegen.branchIf(conditionValue(compared, false), trueBlock);
            if (value.isNull != SQLValue::noValue) {
                IRBool valueNull(&codegen, value.isNull);
                nullSeen = nullSeen.isPresent() ? nullSeen.orIfPresent(valueNull) : valueNull;
            }
        }
    }
    // 5 = SOME (3, NULL) gets here and yields NULL, whereas 5 = SOME (NULL, 5) has already left
    // for the true block.
    if (nullSeen.isPresent() && nullable) codegen.branchIf(nullSeen, nullBlock);
    // With no values and a non-NULL input this is the whole decision: ALL gives true, SOME gives
    // false.
    codegen.branch(all ? trueBlock : falseBlock);
    uint32_t join = codegen.createBlock("quantified");
    NullablePhiEntry incoming[3];
    uint32_t count = 0;
    // Each outcome block may be entered from several tests but has a single edge to the join, so
    // the phi needs just two or three entries.
    auto outcome = [&](uint32_t block, bool value, bool isNull) {
        codegen.setInsertBlock(block);
        codegen.branch(join);
        SQLValue result{&codegen, IRBool(codegen, value).id, isNull ? IRBool(codegen, true).id : SQLValue::noValue, type, 0};
        incoming[count++] = {block, result};
    };
    outcome(trueBlock, true, false);
    outcome(falseBlock, false, false);
    if (nullable) outcome(nullBlock, false, true);
    // Code emitted from here on, including the release of the input when it goes out of scope,
    // lands in the block that every path reaches.
    codegen.setInsertBlock(join);
    return phiNullable(codegen, incoming, count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
