/*
 * Emits the IR for an aggregation's outputs by walking a graph of result nodes whose leaves are
 * constants and component values. The three entry points differ in the component value they pass
 * in: finalize on a state row, emptyValue without a row, or finalizeWithMultiplicity for chosen
 * components. evaluateOutputs runs evaluateResultNode over the outputs with one shared memo, so a
 * subexpression used by several outputs is emitted once. Because memoised values are reused later,
 * operands are emitted before any branch that a node itself opens.
 */
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/types/DecimalFunctions.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <functional>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The value of a componentResult node, given the component index
using ResultLeaf = std::function<SQLValue(uint32_t component)>;
/// The values of the nodes evaluated in one result computation
using ResultMemo = std::unordered_map<uint32_t, SQLValue>;
//---------------------------------------------------------------------------
/// The constant-or-branch of divNullOnZero and select: whenTrue where the
/// condition holds, else the value that elseValue emits in the block "else"
SQLValue chooseNullable(CodeGen& codegen, IRBool condition, const SQLValue& whenTrue, const std::function<SQLValue()>& elseValue)
{
    uint32_t entry = codegen.currentBlock();
    uint32_t elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    // A true condition jumps straight to the join, so whenTrue has to be emitted before this
    // branch; only elseValue's code is skipped.
    codegen.conditionalBranch(condition, contBlock, elseBlock);
    codegen.setInsertBlock(elseBlock);
    SQLValue value = elseValue();
    // elseValue may have opened further blocks, so the block that really reaches the join is read
    // again here rather than taken to be elseBlock.
    uint32_t elseEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    return mergeNullable(codegen, condition.id, entry, elseEnd, whenTrue, value);
}
//---------------------------------------------------------------------------
/// The value of a node, emitted at most once per computation
SQLValue evaluateResultNode(const AggregationLogic& logic, CodeGen& codegen, ResultMemo& memo, uint32_t index, const ResultLeaf& leaf)
{
    if (auto iter = memo.find(index); iter != memo.end()) return iter->second;
    const AggregateResultNode node = logic.getResultNodes()[index];
    // The parameter is the index of another node and hides the node copied above. The recursion
    // needs an acyclic graph, as a node enters the memo only after its operands are done.
    auto operand = [&](uint32_t node) { return evaluateResultNode(logic, codegen, memo, node, leaf); };
    SQLValue result;
    // What a, b and c index depends on the kind: for a Cast, a = 4 and b = 1 mean the value of
    // node 4 cast to entry 1 of the cast types.
    switch (node.kind) {
        case ResultNodeKind::Cast: result = castValue(operand(node.a), logic.getCastTypes()[node.b], 0); break;
        case ResultNodeKind::Constant: result = sqlConstant(codegen, logic.getConstants()[node.a]); break;
        case ResultNodeKind::ComponentResult: result = leaf(node.a); break;
        case ResultNodeKind::Sub: {
            // Separate initialisers fix the order in which the operands' IR is emitted; as call
            // arguments their order would be unspecified.
            SQLValue a = operand(node.a), b = operand(node.b);
            result = emitBinaryFunction(a, operation::Sub, b);
            break;
        }
        case ResultNodeKind::Mul: {
            SQLValue a = operand(node.a), b = operand(node.b);
            result = emitMultiply(a, b);
            break;
        }
        case ResultNodeKind::Div: {
            SQLValue a = operand(node.a), b = operand(node.b);
            result = emitDivide(a, b);
            break;
        }
        case ResultNodeKind::DivAtType: {
            SQLValue a = operand(node.a), b = operand(node.b);
            result = emitDecimalQuotient(a, b, logic.getCastTypes()[node.c]);
            break;
        }
        case ResultNodeKind::DivNullOnZero: {
            SQLValue a = operand(node.a), b = operand(node.b);
            TypeWord type = typeword::withNullable(binaryFunctionResultTypeOf(a, operation::Div, b), true);
            SQLValue zero = zeroValueOf(codegen, typeword::withNullable(b.type, false));
            SQLValue bValue = b;
            // Zero is compared with the bare divisor, and the null term then takes NULL out of the
            // condition: a divisor of 0 gives NULL, 4 gives a / 4, and a NULL whose stored value
            // happens to be 0 still goes to the division.
            bValue.isNull = SQLValue::noValue;
            IRBool condition = conditionValue(emitEqual(bValue, zero, nullptr), false);
            if (b.isNull != SQLValue::noValue) condition = condition.andIfPresent(!IRBool(&codegen, b.isNull));
            SQLValue null = nullValue(codegen, type);
            auto divide = [&] { return emitDivide(a, b); };
            // 1 means known true and 2 known false while generating, so those cases need no extra
            // blocks from chooseNullable; anything else is decided at run time.
            switch (condition.constantValue()) {
                case 1: result = null; break;
                case 2: result = divide(); break;
                default: result = chooseNullable(codegen, condition, null, divide); break;
            }
            break;
        }
        case ResultNodeKind::DivSample: {
            SQLValue a = operand(node.a), b = operand(node.b);
            TypeWord type = typeword::withNullable(binaryFunctionResultTypeOf(a, operation::Div, b), true);
            IRUInt64 count(&codegen, b.value);
            IRBool enough = count > uint64_t(1);
            SQLValue null = nullValue(codegen, type);
            // The count drops by one only where it is above 1: a count of 5 divides by 4, while 1
            // gives NULL, and 0 never reaches the subtraction, which would wrap around.
            auto divide = [&] {
                SQLValue less = b;
                less.value = (count - uint64_t(1)).id;
                return emitDivide(a, less);
            };
            switch (enough.constantValue()) {
                case 1: result = divide(); break;
                case 2: result = null; break;
                // Negated because chooseNullable takes the ready NULL on true and runs the
                // division on false.
                default: result = chooseNullable(codegen, !enough, null, divide); break;
            }
            break;
        }
        case ResultNodeKind::Sqrt: result = emitSqrt(operand(node.a)); break;
        case ResultNodeKind::Equal: {
            SQLValue a = operand(node.a), b = operand(node.b);
            result = emitEqual(a, b, nullptr);
            break;
        }
        case ResultNodeKind::Select: {
            // Both arms are emitted ahead of the branch, so they are computed whatever the
            // condition says, and their memo entries stay usable after the join.
            SQLValue condition = operand(node.a), whenTrue = operand(node.b), whenFalse = operand(node.c);
            IRBool holds = conditionValue(condition, false);
            switch (holds.constantValue()) {
                case 1: result = whenTrue; break;
                case 2: result = whenFalse; break;
                default: result = chooseNullable(codegen, holds, whenTrue, [&] { return whenFalse; }); break;
            }
            break;
        }
    }
    memo.emplace(index, result);
    return result;
}
//---------------------------------------------------------------------------
/// Every output in order with one memo
void evaluateOutputs(const AggregationLogic& logic, CodeGen& codegen, const ResultLeaf& leaf, std::vector<SQLValue>& results)
{
    results.clear();
    ResultMemo memo;
    // Set before reserve, which sizes the table by it: 18 outputs ask for at least 20 buckets.
    // Inner nodes are not counted, so the table may still grow.
    memo.max_load_factor(0.9f);
    memo.reserve(logic.getAggregateResults().size());
    for (uint32_t node : logic.getAggregateResults()) results.push_back(evaluateResultNode(logic, codegen, memo, node, leaf));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void computeAggregateResults(const AggregationLogic& logic, IRBytePtr row, std::vector<SQLValue>& results)
// finalize per component
{
    NullByteCache cache(logic.getStateLayout());
    evaluateOutputs(
        logic, *row.codegen,
        [&](uint32_t index) {
            const AggregateComponent& component = logic.getComponents()[index];
            return component.function->finalize(row, logic.getStateLayout(), component.params, cache);
        },
        results);
    cache.flush();
}
//---------------------------------------------------------------------------
void computeEmptyAggregateResults(const AggregationLogic& logic, CodeGen& codegen, std::vector<SQLValue>& results)
// emptyValue per component
{
    evaluateOutputs(
        logic, codegen,
        [&](uint32_t index) {
            const AggregateComponent& component = logic.getComponents()[index];
            return component.function->emptyValue(codegen, component.params);
        },
        results);
}
//---------------------------------------------------------------------------
void computeAggregateResultsWithMultiplicity(const AggregationLogic& logic, IRBytePtr row, IRUInt64 multiplicity, const std::vector<bool>& componentSet, std::vector<SQLValue>& results)
// finalizeWithMultiplicity for the components of the set
{
    NullByteCache cache(logic.getStateLayout());
    evaluateOutputs(
        logic, *row.codegen,
        [&](uint32_t index) {
            const AggregateComponent& component = logic.getComponents()[index];
            // An index past the end of the set counts as not chosen: with {true, false} and
            // multiplicity 3, component 0 is finalised as if each input came three times,
            // components 1 and 2 as stored.
            if (index < componentSet.size() && componentSet[index]) return component.function->finalizeWithMultiplicity(row, multiplicity, logic.getStateLayout(), component.params, cache);
            return component.function->finalize(row, logic.getStateLayout(), component.params, cache);
        },
        results);
    cache.flush();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
