#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The value of thenValue() where the condition holds, else of elseValue(),
/// each generated in a block of its own ("then", "else") and merged in
/// "cont"; when one side ends terminated the other side's value is the result.
/// A constant condition emits the chosen side only
template <typename Then, typename Else>
SQLValue chooseValue(CodeGen& codegen, IRBool condition, Then thenValue, Else elseValue)
// A branch on the condition, then both sides, then the merge
{
    if (uint32_t constant = condition.constantValue()) return constant == 1 ? thenValue() : elseValue();
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(condition, thenBlock, elseBlock);
    codegen.setInsertBlock(thenBlock);
    SQLValue thenResult = thenValue();
    uint32_t thenEnd = codegen.currentBlock();
    bool thenOpen = !codegen.isTerminated();
    if (thenOpen) codegen.branch(contBlock);
    codegen.setInsertBlock(elseBlock);
    SQLValue elseResult = elseValue();
    uint32_t elseEnd = codegen.currentBlock();
    bool elseOpen = !codegen.isTerminated();
    if (elseOpen) codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    if (thenOpen && elseOpen) return mergeNullable(codegen, condition.id, thenEnd, elseEnd, thenResult, elseResult);
    return thenOpen ? thenResult : elseResult;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
