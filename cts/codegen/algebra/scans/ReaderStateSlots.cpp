/*
 * Reserves the state of a relation's reader and emits the calls of its life cycle through the
 * format's scan logic. reserveReader has to come first: it creates that logic and fixes the two
 * offsets from which the other methods derive their state pointers. Set-up and release come in
 * pairs for the global state, the local state and the job, and the morsel scan works on both
 * states. A local offset of 0 turns the local set-up, preemption and destruction into no code at
 * all.
 */
#include "cts/codegen/algebra/scans/ReaderStateSlots.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void ReaderStateSlots::reserveReader(CompilationContext& context, Pipeline& pipeline, RelationLogic& logic)
// The global state always, the local one only when the format has it
{
    // The logic refers to the member columns, not to a list of its own, so this object has to stay
    // in place while scanLogic is in use.
    scanLogic = logic.createScanLogic(columns);
    globalStateOffset = context.allocateState(scanLogic->globalStateSize(), 0);
    // Size 0 leaves the offset at 0, which the other methods test instead of asking for the size
    // again.
    if (uint32_t size = scanLogic->localStateSize()) localStateOffset = pipeline.allocateLocalState(size, 0);
}
//---------------------------------------------------------------------------
IRPtr ReaderStateSlots::readerGlobalState(CompilationContext& context) const
// The reserved offset
{
    // Nothing is cached: each call asks the context for the pointer again.
    return context.statePointer(globalStateOffset);
}
//---------------------------------------------------------------------------
IRPtr ReaderStateSlots::readerLocalState(CompilationContext& context, const Pipeline& pipeline) const
// The null pointer without a local state
{
    // Callers get a pointer value in either case, so emitReaderMorsel needs no branch of its own.
    return localStateOffset ? pipeline.localStatePointer(context, localStateOffset) : IRPtr(*context.codegen);
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderSetup(CompilationContext& context) const
// Required columns as a global data block when the format wants them; no
// restriction arrays
{
    CodeGen& codegen = *context.codegen;
    IRPtr required(codegen);
    uint32_t requiredCount = 0;
    // Otherwise the set-up receives a null pointer and the count 0.
    if (scanLogic->needsRequiredColumns()) {
        const std::vector<uint32_t>& list = columns.requiredColumns;
        static const uint32_t noColumn = 0;
        // data() of an empty vector may be null, so noColumn lends a valid address for a block of
        // 0 bytes. Three required columns make a block of 12 bytes and a count of 3.
        required = codegen.globalData(list.empty() ? &noColumn : list.data(), 4 * list.size(), 15, "requiredColumns");
        requiredCount = static_cast<uint32_t>(list.size());
    }
    scanLogic->setupGlobalState(readerGlobalState(context), required, IRUInt32(codegen, requiredCount), IRPtr(codegen), IRPtr(codegen), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderCleanup(CompilationContext& context) const
// The reader's destruction
{
    scanLogic->cleanupGlobalState(readerGlobalState(context));
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderLocalSetup(CompilationContext& context, Pipeline& target, bool sampleScan) const
// Only for formats with a reader-local state
{
    // The offset comes from the pipeline given to reserveReader, so target has to be one in whose
    // local state that offset denotes this reader.
    if (localStateOffset) scanLogic->initializeLocalState(readerGlobalState(context), target.localStatePointer(context, localStateOffset), sampleScan);
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderLocalDestroy(CompilationContext& context, Pipeline& target) const
// Only for formats with a reader-local state
{
    if (localStateOffset) scanLogic->destroyLocalState(readerGlobalState(context), target.localStatePointer(context, localStateOffset));
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderLocalPreempt(CompilationContext& context, Pipeline& target) const
// Only for formats with a reader-local state
{
    if (localStateOffset) scanLogic->preemptLocalState(readerGlobalState(context), target.localStatePointer(context, localStateOffset));
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderJobSetup(CompilationContext& context, IRPtr jobArea, Relation* relation) const
// Attach, then the job over what the attached reader sees
{
    // The attach result feeds setupJob, which fixes the order of the two. The relation enters the
    // code as a pointer to this very object.
    IRValue attached = scanLogic->attachReader(IRPtr(*context.codegen, relation), readerGlobalState(context));
    scanLogic->setupJob(jobArea, readerGlobalState(context), attached);
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderJobDestroy(CompilationContext& context, IRPtr jobArea, Relation* relation) const
// The job, then the detach
{
    // Reverse order of emitReaderJobSetup: the job was built on the attached reader, so it goes
    // before the detach.
    scanLogic->destroyJob(jobArea, readerGlobalState(context));
    scanLogic->detachReader(IRPtr(*context.codegen, relation), readerGlobalState(context));
}
//---------------------------------------------------------------------------
void ReaderStateSlots::emitReaderMorsel(CompilationContext& context, const Pipeline& pipeline, TupleCallback& callback, IRPtr morsel) const
// The format's loop over the morsel's tuples
{
    scanLogic->scanMorsel(readerGlobalState(context), readerLocalState(context, pipeline), callback, morsel);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
