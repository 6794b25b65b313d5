#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include <cstdint>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The value of thenArm() where the condition holds, else of elseArm(): a
/// branch to the blocks "then" and "else", each arm emitted in its block,
/// and merge(thenEnd, thenResult, elseEnd, elseResult) in "cont", where
/// thenEnd and elseEnd are the blocks the arms end in. A constant condition
/// emits the chosen arm only, in place; an absent one counts as false. When
/// an arm ends in a terminator the other arm's result is the value (the
/// else arm's when both do).
template <typename Then, typename Else, typename Merge>
std::invoke_result_t<Then&> conditionalValue(CodeGen& codegen, IRBool condition, Then&& thenArm, Else&& elseArm, Merge&& merge)
// The arms in the order then, else
{
    using Result = std::invoke_result_t<Then&>;
    uint32_t constant = condition.isPresent() ? condition.constantValue() : 2;
    if (constant) return constant == 1 ? Result(thenArm()) : Result(elseArm());
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(condition, thenBlock, elseBlock);
    codegen.setInsertBlock(thenBlock);
    Result thenResult = thenArm();
    uint32_t thenEnd = codegen.currentBlock();
    bool thenOpen = !codegen.isTerminated();
    codegen.branch(cont);
    codegen.setInsertBlock(elseBlock);
    Result elseResult = elseArm();
    uint32_t elseEnd = codegen.currentBlock();
    bool elseOpen = !codegen.isTerminated();
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    if (!thenOpen) return elseResult;
    if (!elseOpen) return thenResult;
    return merge(thenEnd, thenResult, elseEnd, elseResult);
}
//---------------------------------------------------------------------------
/// conditionalValue of arms that yield one IR value each, a value id or a
/// typed value, merged by a phi (none for equal values)
template <typename Then, typename Else>
std::invoke_result_t<Then&> conditionalValue(CodeGen& codegen, IRBool condition, Then&& thenArm, Else&& elseArm)
// Typed values are rewrapped around the phi
{
    using Result = std::invoke_result_t<Then&>;
    return conditionalValue(codegen, condition, thenArm, elseArm, [&codegen](uint32_t thenEnd, Result a, uint32_t elseEnd, Result b) {
        if constexpr (std::is_same_v<Result, uint32_t>)
            return codegen.phi2(thenEnd, a, elseEnd, b);
        else
            return Result(&codegen, codegen.phi2(thenEnd, a.id, elseEnd, b.id));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
