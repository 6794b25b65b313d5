#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
class Relation;
class RelationWriteLogic;
//---------------------------------------------------------------------------
/// The global and per-worker states that a relation's write logic asks a
/// plan for, shared by every translator that writes through one: a state of
/// size 0 is not reserved, its steps emit nothing and the logic receives
/// the null pointer for it.
class WriteStateSlots {
    /// The write logic, owned by the translator
    RelationWriteLogic* writeLogic = nullptr;

    public:
    /// Bytes of global state the write logic needs; 0 for none
    uint32_t globalStateSize = 0;
    /// Bytes of per-worker local state the write logic needs; 0 for none
    uint32_t localStateSize = 0;
    /// Offset of the reserved global state
    uint32_t globalStateOffset = 0;
    /// Offset of the reserved local state in the pipeline's local state
    uint32_t localStateOffset = 0;

    /// Asks the write logic for its state sizes and reserves the states
    /// (natural alignment), the local one in the pipeline
    void reserveSlots(CompilationContext& context, Pipeline& pipeline, RelationWriteLogic& logic);
    /// Emits the logic's set-up with the relation as a constant, when it has
    /// a global state; the relation's writer gate joins the plan's run gates
    void emitSetupSlots(CompilationContext& context, Relation* relation) const;
    /// Emits the logic's clean-up, when it has a global state
    void emitCleanupSlots(CompilationContext& context) const;
    /// Emits the set-up of a worker's state in target, when there is one
    void emitInitializeLocalSlot(CompilationContext& context, Pipeline& target) const;
    /// Emits the preemption of a worker's state in target, when there is one
    void emitPreemptLocalSlot(CompilationContext& context, Pipeline& target) const;
    /// Emits the destruction of a worker's state in target, when there is one
    void emitDestroyLocalSlot(CompilationContext& context, Pipeline& target) const;
    /// The global-state pointer of the per-tuple code; null without a global state
    IRPtr globalSlot(CompilationContext& context) const;
    /// The local-state pointer of the per-tuple code in pipeline; null without a local state
    IRPtr localSlot(CompilationContext& context, const Pipeline& pipeline) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
