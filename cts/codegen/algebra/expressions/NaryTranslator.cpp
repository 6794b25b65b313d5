#include "cts/codegen/algebra/expressions/NaryTranslator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/BoolLogic.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
NaryTranslator::NaryTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The function first (0A000 when none matches), then the arguments' translators and the constants
{
    auto* nary = static_cast<NaryExpression*>(expression);
    std::vector<TypeWord> argumentTypes;
    for (const ExpressionPtr& argument : nary->getArguments()) argumentTypes.push_back(argument->getType());
    function = &requireNaryFunction(nary->getOperation(), argumentTypes.data(), static_cast<uint32_t>(argumentTypes.size()), targetTypes);
    for (const ExpressionPtr& argument : nary->getArguments()) context.createExpressionTranslator(argument.get(), pipeline);
    for (size_t index = 0; index < nary->getArguments().size(); ++index) {
        const Expression* argument = nary->getArguments()[index].get();
        if (argument->getKind() == ExpressionKind::Const)
            constants.push_back(static_cast<const ConstExpression*>(argument)->getValue().castTo(targetTypes[index]));
        else
            constants.emplace_back();
    }
    if (function->sharesState())
        if (uint32_t size = function->stateSize(constants.data(), static_cast<uint32_t>(constants.size()))) stateOffset = context.allocateState(size, 0);
}
//---------------------------------------------------------------------------
void NaryTranslator::setupGlobalState()
// In the init step
{
    if (stateOffset) function->initState(*context->codegen, context->statePointer(stateOffset), constants.data(), static_cast<uint32_t>(constants.size()));
}
//---------------------------------------------------------------------------
void NaryTranslator::cleanupGlobalState()
// In the cleanup step, which runs after failed runs too
{
    if (stateOffset) function->finishState(*context->codegen, context->statePointer(stateOffset), constants.data(), static_cast<uint32_t>(constants.size()));
}
//---------------------------------------------------------------------------
SQLValue NaryTranslator::evaluateConnective(ConsumerContext& consumer, bool disjunctive)
// Left to right; where the operands so far are FALSE (AND) or TRUE (OR) the
// rest is skipped, so that y <> 0 AND x / y > 1 never divides by a zero y
{
    auto* nary = static_cast<NaryExpression*>(expression);
    const auto& arguments = nary->getArguments();
    CodeGen& codegen = *context->codegen;
    auto operand = [&](size_t index, ConsumerContext& from) {
        SQLValue value = from.evaluate(arguments[index].get());
        return value.type == targetTypes[index] ? value : castValue(value, targetTypes[index], 0);
    };
    uint32_t merge = codegen.createBlock(disjunctive ? "or" : "and");
    // Later operands run conditionally: their values must not stay in the caller's cache
    ConsumerContext nested(consumer);
    std::vector<NullablePhiEntry> incoming;
    SQLValue combined = operand(0, consumer);
    for (size_t index = 1; index < arguments.size(); ++index) {
        IRBool truth(&codegen, combined.value);
        IRBool decided = disjunctive ? truth : !truth;
        if (combined.isNull != SQLValue::noValue) decided = decided.andIfPresent(!IRBool(&codegen, combined.isNull));
        uint32_t constant = decided.constantValue();
        if (constant != 2) incoming.push_back({codegen.currentBlock(), combined});
        if (constant == 1) break;
        if (constant != 2) codegen.branchIf(decided, merge);
        SQLValue pair[2] = {combined, operand(index, nested)};
        combined = disjunctive ? disjunction(pair, 2) : conjunction(pair, 2);
        if (index + 1 == arguments.size()) incoming.push_back({codegen.currentBlock(), combined});
    }
    codegen.branch(merge);
    codegen.setInsertBlock(merge);
    SQLValue result = phiNullable(codegen, incoming.data(), incoming.size());
    result.type = expression->getType();
    if (!typeword::isNullable(result.type)) result.isNull = SQLValue::noValue;
    return result;
}
//---------------------------------------------------------------------------
SQLValue NaryTranslator::evaluate(ConsumerContext& consumer)
// Each argument cast to its parameter type, then the function with its
// shared state, if any. A function that reads an argument in several
// operations gets computed strings owned here and freed after it, as the
// first operation would release them.
{
    auto* nary = static_cast<NaryExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    // AND and OR skip the operands after a deciding one when those may raise
    uint32_t operation = nary->getOperation();
    if ((operation == operation::And || operation == operation::Or) && nary->getArguments().size() > 1 &&
        std::any_of(nary->getArguments().begin() + 1, nary->getArguments().end(), [](const ExpressionPtr& argument) { return mayRaiseError(*argument); }))
        return evaluateConnective(consumer, operation == operation::Or);
    std::vector<SQLValue> arguments;
    std::vector<TransientValue> owned;
    bool repeated = function->readsArgumentsRepeatedly();
    for (size_t index = 0; index < nary->getArguments().size(); ++index) {
        Expression* argument = nary->getArguments()[index].get();
        if (repeated) {
            owned.push_back(TransientValue::fromCast(consumer.evaluate(argument), targetTypes[index], nullptr));
            arguments.push_back(owned.back().value);
            continue;
        }
        SQLValue value = consumer.evaluate(argument);
        arguments.push_back(value.type == targetTypes[index] ? value : castValue(value, targetTypes[index], 0));
    }
    SQLValue result{&codegen};
    // Code outside the plan's steps (the optimizer's sample evaluation) has no global state
    bool shared = stateOffset && context->globalState().isPresent();
    IRPtr state;
    if (shared) state = context->statePointer(stateOffset);
    function->generate(result, codegen, arguments.data(), static_cast<uint32_t>(arguments.size()), expression->getType(), constants.data(), static_cast<uint32_t>(constants.size()), shared ? &state : nullptr, 0, emitmode::Strict, &nary->getCollation());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
