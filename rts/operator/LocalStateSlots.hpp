#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/ExecutionPlan.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Calls visit with the address at offset inside every initialised
/// local-state slot of the run's current local-state area: the thread-local
/// collectors of the pipeline that just ended. Nothing without a header, an
/// area or threads.
template <class Visit>
void forEachInitializedLocalState(GlobalStateHeader* header, uint64_t offset, Visit&& visit) {
    if (!header || !header->threadCount || !header->currentArea) return;
    auto* area = reinterpret_cast<LocalStateHeader*>(header->currentArea);
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        uint8_t* slot = area->slot(index);
        if (LocalStateHeader::stateFlag(slot) != LocalStateHeader::Uninitialized) visit(slot + offset);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
