#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/ConditionalValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The SQL value of thenValue() where the condition holds, else of
/// elseValue(), as conditionalValue: values and null indicators merged by
/// mergeNullable, the other side's value where one side ends terminated,
/// the chosen side only for a constant condition
template <typename Then, typename Else>
SQLValue chooseValue(CodeGen& codegen, IRBool condition, Then thenValue, Else elseValue)
// The condition also merges the null indicators
{
    return conditionalValue(codegen, condition, thenValue, elseValue, [&](uint32_t thenEnd, const SQLValue& thenResult, uint32_t elseEnd, const SQLValue& elseResult) {
        return mergeNullable(codegen, condition.id, thenEnd, elseEnd, thenResult, elseResult);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
