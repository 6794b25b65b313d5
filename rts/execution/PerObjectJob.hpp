#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct GlobalStateHeader;
//---------------------------------------------------------------------------
/// The job whose morsels are the initialised local states of an area: each
/// morsel is the address of a state plus a byte offset, written as one
/// pointer. A worker gets its own state first; every state is handed out at
/// most once per per-object phase (its state flag goes from 1 to 2 by atomic
/// exchange until ExecutionPlan::finishPerObjectWork turns it back).
class PerObjectJob final : public JobBase {
    /// The run's header
    GlobalStateHeader* header;
    /// The area whose states are handed out
    uint8_t* area;
    /// Byte offset into each local state
    uint32_t offset;
    /// The next slot to scan; advanced by atomic fetch-and-add, may pass threadCount
    std::atomic<uint32_t> next{0};

    /// Hands out the slot when its flag goes from 1 to 2 here
    bool claim(uint32_t index, void* destination);

    public:
    /// Constructor over the header's current area
    PerObjectJob(GlobalStateHeader* header, uint32_t offset);

    bool isSingleMorsel() override;
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    JobProgress progress() override;
};
static_assert(fitsJobArea<PerObjectJob>);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
