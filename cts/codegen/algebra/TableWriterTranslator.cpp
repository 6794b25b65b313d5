#include "cts/codegen/algebra/TableWriterTranslator.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void TableWriterTranslator::reserveWriteState(RelationWriteLogic& logic)
// Natural alignment, each only when not empty
{
    writeLogic = &logic;
    globalStateSize = logic.globalStateSize();
    localStateSize = logic.localStateSize();
    if (globalStateSize) globalStateOffset = context->allocateState(globalStateSize, 0);
    if (localStateSize) localStateOffset = pipeline->allocateLocalState(localStateSize, 0);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::setupGlobalState()
// With the relation as a constant pointer
{
    if (globalStateSize) writeLogic->setupGlobalState(context->statePointer(globalStateOffset), IRPtr(*context->codegen, writtenRelation()));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::cleanupGlobalState()
// Only with a global state
{
    if (globalStateSize) writeLogic->cleanupGlobalState(context->statePointer(globalStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::initializeLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->initializeLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::preemptLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->preemptLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::destroyLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->destroyLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleGlobalState() const
// The null pointer without a global state
{
    return globalStateSize ? context->statePointer(globalStateOffset) : IRPtr(*context->codegen);
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleLocalState() const
// The null pointer without a local state
{
    return localStateSize ? pipeline->localStatePointer(*context, localStateOffset) : IRPtr(*context->codegen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
