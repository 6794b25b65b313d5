#include "cts/codegen/algebra/writes/WriteStateSlots.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/storage/Relation.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void WriteStateSlots::reserveSlots(CompilationContext& context, Pipeline& pipeline, RelationWriteLogic& logic)
// Natural alignment, each only when not empty
{
    writeLogic = &logic;
    globalStateSize = logic.globalStateSize();
    localStateSize = logic.localStateSize();
    if (globalStateSize) globalStateOffset = context.allocateState(globalStateSize, 0);
    if (localStateSize) localStateOffset = pipeline.allocateLocalState(localStateSize, 0);
}
//---------------------------------------------------------------------------
void WriteStateSlots::emitSetupSlots(CompilationContext& context, Relation* relation) const
// The gate once per plan
{
    if (relation && relation->logic) {
        TaskGate* gate = writeLogic ? writeLogic->runGate(relation) : relation->logic->writerGate(relation);
        if (gate && std::find(context.runGates.begin(), context.runGates.end(), gate) == context.runGates.end()) context.runGates.push_back(gate);
    }
    if (globalStateSize) writeLogic->setupGlobalState(context.statePointer(globalStateOffset), IRPtr(*context.codegen, relation));
}
//---------------------------------------------------------------------------
void WriteStateSlots::emitCleanupSlots(CompilationContext& context) const
// Only with a global state
{
    if (globalStateSize) writeLogic->cleanupGlobalState(context.statePointer(globalStateOffset));
}
//---------------------------------------------------------------------------
void WriteStateSlots::emitInitializeLocalSlot(CompilationContext& context, Pipeline& target) const
// Only with a local state
{
    if (localStateSize) writeLogic->initializeLocalState(globalSlot(context), target.localStatePointer(context, localStateOffset));
}
//---------------------------------------------------------------------------
void WriteStateSlots::emitPreemptLocalSlot(CompilationContext& context, Pipeline& target) const
// Only with a local state
{
    if (localStateSize) writeLogic->preemptLocalState(globalSlot(context), target.localStatePointer(context, localStateOffset));
}
//---------------------------------------------------------------------------
void WriteStateSlots::emitDestroyLocalSlot(CompilationContext& context, Pipeline& target) const
// Only with a local state
{
    if (localStateSize) writeLogic->destroyLocalState(globalSlot(context), target.localStatePointer(context, localStateOffset));
}
//---------------------------------------------------------------------------
IRPtr WriteStateSlots::globalSlot(CompilationContext& context) const
// The null pointer without a global state
{
    return globalStateSize ? context.statePointer(globalStateOffset) : IRPtr(*context.codegen);
}
//---------------------------------------------------------------------------
IRPtr WriteStateSlots::localSlot(CompilationContext& context, const Pipeline& pipeline) const
// The null pointer without a local state
{
    return localStateSize ? pipeline.localStatePointer(context, localStateOffset) : IRPtr(*context.codegen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
