/*
 * Combines alternative SQL values into one by emitting IR: select without a branch, phiNullable
 * for any number of predecessor blocks, mergeNullable for the two sides of a branch. All three
 * treat the payload and the null indicator as separate IR values and create an indicator only if
 * some input has one, so values that are never NULL cost no extra instruction. Where indicators
 * are mixed, a constant false stands in for the absent one. The result takes its type from the
 * first input, made nullable when an indicator exists, so the inputs are expected to agree in type
 * otherwise.
 */
#include "rts/runtime/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRValue.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SQLValue SQLValue::select(CodeGen& codegen, IRBool condition, const SQLValue& a, const SQLValue& b)
// An indicator is selected only when either side has one
{
    // The smaller lifetime wins: a constant (2) selected against a computed value (0) gives 0.
    SQLValue result{&codegen, condition.select(a.value, b.value), noValue, a.type, std::min(a.lifetime, b.lifetime)};
    if (a.isNull != noValue || b.isNull != noValue) {
        uint32_t notNull = codegen.getProgram().constBool(false);
        result.isNull = condition.select(a.isNull != noValue ? a.isNull : notNull, b.isNull != noValue ? b.isNull : notNull);
        // Needed when only b has an indicator, since a's type may then be not nullable.
        result.type = typeword::withNullable(result.type, true);
    }
    return result;
}
//---------------------------------------------------------------------------
SQLValue phiNullable(CodeGen& codegen, const NullablePhiEntry* entries, uint64_t count)
// A value phi, and a bool phi of the null indicators when any entry has one
{
    // A single predecessor needs no phi. The entry is read unconditionally, here or below, so
    // count must be at least 1.
    if (count == 1) return entries[0].value;
    auto slots = static_cast<uint32_t>(count);
    IRProgram& program = codegen.getProgram();
    SQLValue result = entries[0].value;
    result.codegen = &codegen;
    // The phi is created with all its slots and filled afterwards; its IR type is that of the
    // first entry.
    result.value = program.createPhi(program.typeCodeOf(entries[0].value.value), slots);
    for (uint32_t index = 0; index < slots; ++index) program.setPhiIncoming(result.value, index, entries[index].value.value, entries[index].block);

    bool nullable = std::any_of(entries, entries + count, [](const NullablePhiEntry& entry) { return entry.value.isNull != SQLValue::noValue; });
    // The result began as a copy of entry 0, whose indicator holds for that predecessor alone and
    // must not survive the merge.
    result.isNull = SQLValue::noValue;
    if (nullable) {
        // The merged value may be NULL whichever entry's type came first
        result.type = typeword::withNullable(result.type, true);
        result.isNull = program.createPhi(IRTypeCode::Bool, slots);
        for (uint32_t index = 0; index < slots; ++index) {
            uint32_t indicator = entries[index].value.isNull;
            // With indicators {none, 12} the phi receives false from the first block and 12 from
            // the second.
            if (indicator == SQLValue::noValue) indicator = program.constBool(false);
            program.setPhiIncoming(result.isNull, index, indicator, entries[index].block);
        }
    }
    // Starts at 1 because the copy already carries the lifetime of entry 0.
    for (uint32_t index = 1; index < slots; ++index) result.lifetime = std::min(result.lifetime, entries[index].value.lifetime);
    return result;
}
//---------------------------------------------------------------------------
SQLValue mergeNullable(CodeGen& codegen, uint32_t condition, uint32_t thenBlock, uint32_t elseBlock, SQLValue thenValue, SQLValue elseValue)
// The values by phi2, the null indicators by mergeValues
{
    SQLValue result = thenValue;
    result.value = codegen.phi2(thenBlock, thenValue.value, elseBlock, elseValue.value);
    // Drops the indicator copied from thenValue, which would say nothing about the else side.
    result.isNull = SQLValue::noValue;
    if (thenValue.isNull != SQLValue::noValue || elseValue.isNull != SQLValue::noValue) {
        uint32_t falseId = codegen.getProgram().constBool(false);
        IRBool thenNull(&codegen, thenValue.isNull == SQLValue::noValue ? falseId : thenValue.isNull);
        IRBool elseNull(&codegen, elseValue.isNull == SQLValue::noValue ? falseId : elseValue.isNull);
        result.isNull = codegen.mergeValues(condition, thenBlock, thenNull, elseBlock, elseNull);
        result.type = typeword::withNullable(result.type, true);
    }
    result.lifetime = std::min(thenValue.lifetime, elseValue.lifetime);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
