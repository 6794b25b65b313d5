#include "cts/codegen/algebra/expressions/SimpleCaseTranslator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/codegen/algebra/expressions/CaseResults.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does the CASE compile to one switch: a 32-bit input compared with more than two constants of its type?
bool simpleCaseUsesSwitch(const SimpleCaseExpression& simple)
// The type words are compared with the nullable bit set
{
    TypeWord inputType = typeword::withNullable(simple.getInput()->getType(), true);
    uint8_t physicalClass = logicForType(inputType).physicalClass();
    if (physicalClass != 2 && physicalClass != 4) return false;
    if (simple.getCases().size() <= 2) return false;
    for (const ExpressionPair& pair : simple.getCases())
        if (pair.first->getKind() != ExpressionKind::Const || typeword::withNullable(pair.first->getType(), true) != inputType) return false;
    return true;
}
//---------------------------------------------------------------------------
/// The chain of equality tests; NULL inputs and NULL values never match
SQLValue simpleCaseByComparisons(const SimpleCaseExpression& simple, ConsumerContext& consumer)
// The input is owned and freed after the join; values after the first are evaluated in the nested copy
{
    CodeGen& codegen = *consumer.getContext().codegen;
    TransientValue input = consumer.evaluateOwned(simple.getInput().get());
    CaseResults results(codegen);
    {
        ConsumerContext nested(consumer);
        bool first = true;
        for (const ExpressionPair& pair : simple.getCases()) {
            SQLValue value = (first ? consumer : nested).evaluate(pair.first.get());
            first = false;
            IRBool condition = conditionValue(emitEqual(input.value, value, &simple.getCollation()), false);
            results.addIf(condition, nested, pair.second.get());
        }
        results.add(nested, simple.getElse().get(), simple.getType());
    }
    return results.finish(simple.getType());
}
//---------------------------------------------------------------------------
/// One switch over the input; equal results share their block
SQLValue simpleCaseBySwitch(const SimpleCaseExpression& simple, ConsumerContext& consumer)
// A NULL input goes to the else block before the switch
{
    CodeGen& codegen = *consumer.getContext().codegen;
    CaseResults results(codegen);
    uint32_t elseBlock = codegen.createBlock("elseCase");
    SQLValue input = consumer.evaluate(simple.getInput().get());
    if (input.isNull != SQLValue::noValue) codegen.branchIf(IRBool(&codegen, input.isNull), elseBlock);
    std::vector<CodeGen::SwitchCase> entries;
    std::vector<std::pair<Expression*, uint32_t>> targets;
    // The results' positions in targets by their hashes: comparing each
    // result with every earlier one costs quadratic time
    ChainedHashIndex<uint32_t> targetsByHash;
    std::unordered_set<int32_t> keys;
    for (const ExpressionPair& pair : simple.getCases()) {
        const Value& constant = static_cast<const ConstExpression&>(*pair.first).getValue();
        if (constant.isNull) continue;
        int32_t key = constant.getInt32();
        if (!keys.insert(key).second) continue;
        uint32_t target = 0;
        uint64_t hash = pair.second->getHash();
        for (auto entry = targetsByHash.find(hash); entry && !target; entry.next())
            if (targets[entry.value()].first->equals(*pair.second)) target = targets[entry.value()].second;
        if (!target) {
            target = codegen.createBlock("case");
            targetsByHash.insert(hash, static_cast<uint32_t>(targets.size()));
            targets.emplace_back(pair.second.get(), target);
        }
        entries.push_back({key, target});
    }
    codegen.switchOn(IRValue(&codegen, input.value), entries.data(), static_cast<uint32_t>(entries.size()), elseBlock);
    for (auto& [result, block] : targets) {
        codegen.setInsertBlock(block);
        results.add(consumer, result, simple.getType());
    }
    codegen.setInsertBlock(elseBlock);
    results.add(consumer, simple.getElse().get(), simple.getType());
    return results.finish(simple.getType());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SimpleCaseTranslator::SimpleCaseTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The input, value then result for each case, the else result last
{
    auto* simple = static_cast<SimpleCaseExpression*>(expression);
    context.createExpressionTranslator(simple->getInput().get(), pipeline);
    for (const ExpressionPair& pair : simple->getCases()) {
        context.createExpressionTranslator(pair.first.get(), pipeline);
        context.createExpressionTranslator(pair.second.get(), pipeline);
    }
    if (simple->getElse()) context.createExpressionTranslator(simple->getElse().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue SimpleCaseTranslator::evaluate(ConsumerContext& consumer)
// The form is chosen by the input's type and the case values
{
    auto& simple = *static_cast<SimpleCaseExpression*>(expression);
    return simpleCaseUsesSwitch(simple) ? simpleCaseBySwitch(simple, consumer) : simpleCaseByComparisons(simple, consumer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
