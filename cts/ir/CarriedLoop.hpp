#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/CodeGen.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The live mask of loopCarrying that keeps every carried value after the loop
inline constexpr uint64_t allCarriedValuesLive = ~uint64_t(0);
//---------------------------------------------------------------------------
/// Emits a loop of CodeGen::loopWithValues named name, entered when enter
/// holds; body(values) gets the current carried values, replaces them by the
/// next ones and returns the condition to go on. Returns the carried values
/// after the loop (those in liveMask; the others are noValue).
template <typename Body>
std::vector<uint32_t> loopCarrying(CodeGen& codegen, const char* name, IRBool enter, std::vector<CodeGen::CarriedValue> carried, uint64_t liveMask, Body&& body)
// One pointer captured, as the callback's storage asks
{
    std::vector<uint32_t> values(carried.size()), phis(carried.size());
    struct Loop {
        Body* body;
        std::vector<uint32_t>* values;
        uint64_t liveMask;
    } loop{&body, &values, liveMask};
    codegen.loopWithValues(name, enter, static_cast<uint32_t>(carried.size()), carried.data(), values.data(), phis.data(), [state = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        IRBool goOn = (*state->body)(*state->values);
        return {goOn, state->liveMask};
    });
    return values;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
