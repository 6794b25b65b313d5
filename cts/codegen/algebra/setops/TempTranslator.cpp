/*
 * Materialises the input's tuples in run-time TempOperator stores and reads them back. The methods
 * emit code rather than do the work themselves: consume serialises each tuple into the thread's
 * local store, afterPipeline merges the local stores into the global one, and scan jobs read the
 * global store alone. The merge must therefore come before a scan. One serializer, built in the
 * constructor, both writes and reads the rows, so the two sides agree on the layout. Temp scans
 * reuse emitScanJob and emitTupleLoop with their own bindings.
 */
#include "cts/codegen/algebra/setops/TempTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The loop state of the tuple loop
struct TempTupleLoop {
    /// The translator
    const TempTranslator* translator;
    /// The consumer
    ConsumerContext* consumer;
    /// The bindings
    const TempBindings* bindings;
    /// The end of the chunk
    IRPtr end;
    /// The value flag
    uint8_t flag;
    /// The carried value
    uint32_t* values;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TempTranslator::TempTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : TempTranslatorBase(context, static_cast<Temp*>(op), *pipeline, requiredIUs)
// The state after the input's translators, then the serialiser
{
    // Global and local stores have the same type but live in different states: one for the query,
    // and one per thread in the input pipeline's local state.
    globalOffset = context.allocateState(sizeof(TempOperator), alignof(TempOperator));
    localOffset = inputPipeline->allocateLocalState(sizeof(TempOperator), alignof(TempOperator));
    std::vector<TypeWord> types = storedTypes();
    // A temp without stored columns still has to keep its number of rows, so each row gets one
    // placeholder bool. consume adds the matching value; the two must change together.
    if (types.empty()) types.push_back(plainBoolType);
    serializer.build(types.data(), static_cast<uint32_t>(types.size()));
}
//---------------------------------------------------------------------------
TempTranslator::~TempTranslator()
// The serialiser goes first
{
}
//---------------------------------------------------------------------------
uint32_t TempTranslator::storageKind() const
// Run-time temp operators
{
    // Temp scans cast to TempTranslator when they see 0, so this number must agree with the cases
    // of their switches.
    return 0;
}
//---------------------------------------------------------------------------
std::string TempTranslator::displayName()
// The operator's name
{
    return "temp";
}
//---------------------------------------------------------------------------
void TempTranslator::setupGlobalState()
// Empty global store
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::cleanupGlobalState()
// Releases the chunks
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::initializeLocalState(Pipeline& target)
// Only for the input pipeline
{
    // localOffset was allocated in the input pipeline's local state and means nothing in that of
    // another pipeline.
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {inputPipeline->localStatePointer(*context, localOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::destroyLocalState(Pipeline& target)
// Only for the input pipeline
{
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {inputPipeline->localStatePointer(*context, localOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::afterPipeline(Pipeline& target)
// One thread after the other
{
    if (&target != inputPipeline.get()) return;
    Pipeline::forEachThreadState(*context, [this]() {
        // The local store is the source and the global store the target. The local pointer is
        // formed inside the callback, as it differs from one thread state to the next.
        emitRuntimeCall(*context->codegen, TempOperator::Descriptors::mergeInto, {inputPipeline->localStatePointer(*context, localOffset).id, context->statePointer(globalOffset).id});
    });
}
//---------------------------------------------------------------------------
void TempTranslator::finishPlan(Pipeline& target)
// Before the input runs again
{
    if (&target != inputPipeline.get()) return;
    // Without this, the rows of the previous run would remain in the global store and be scanned
    // again together with the new ones.
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::clear, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::consume(ConsumerContext& consumer)
// Serialised into space of the thread's store; the input pipeline ends here
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> values;
    // The values must come in the order of the types the serializer was built with, since the
    // stored row is read back by position.
    for (IU* iu : storedIUs) values.push_back(consumer.getIU(iu));
    // Three input tuples without columns thus become three stored rows holding false, and the
    // tuple loop later runs its consumer three times.
    if (values.empty()) values.push_back(plainBool(codegen, false));
    // The size is computed at run time from the values themselves, and the same values must then
    // be serialised, because only this much space is requested from the store.
    IRUInt64 size = serializer.serializedSize(codegen, values.data());
    IRPtr space(&codegen, emitRuntimeCall(codegen, TempOperator::Descriptors::storeTuple, {inputPipeline->localStatePointer(*context, localOffset).id, size.id}).id);
    serializer.serialize(values.data(), static_cast<uint32_t>(values.size()), IRBytePtr(&codegen, space.id, 0));
}
//---------------------------------------------------------------------------
void TempTranslator::emitScanJob(IRPtr jobArea) const
// Over all chunks of the global store
{
    emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {jobArea.id, context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void TempTranslator::setupJob(IRPtr jobArea)
// One morsel per chunk
{
    emitScanJob(jobArea);
}
//---------------------------------------------------------------------------
void TempTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The stored IUs bound to their own attributes, values marked as bound
{
    emitTupleLoop(consumer, localState, 1, ownBindings());
}
//---------------------------------------------------------------------------
void TempTranslator::emitTupleLoop(ConsumerContext& consumer, IRPtr morsel, uint8_t flag, const TempBindings& bindings) const
// "Tuples" carries the address of the next tuple from the chunk's start to its end
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfTupleMaterializationChunkedMorsel();
    // Member 0 of the morsel is the address of its first tuple, member 1 the address just past its
    // last.
    IRPtr current(&codegen, morsel.loadMember(0, morselType));
    IRPtr end(&codegen, morsel.loadMember(1, morselType));
    CodeGen::CarriedValue carried[] = {{current.id, "tuple"}};
    // values[0] holds the address of the tuple to read when the body starts and that of the
    // following tuple when it ends.
    uint32_t values[1] = {current.id}, phis[1];
    TempTupleLoop loop{this, &consumer, &bindings, end, flag, values};
    // The check before the loop skips a chunk whose start equals its end; the body is then never
    // entered, so no tuple is read from it.
    codegen.loopWithValues("Tuples", current != end, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->end.codegen;
        std::vector<SQLValue> attributes;
        // Returns the address behind the tuple just read, which is how rows of varying length are
        // walked without an index. With rows of 24 and 40 bytes in a chunk from 1000 to 1064, next
        // is 1024 and then 1064, which ends the loop.
        IRPtr next = loop->translator->serializer.deserialize(attributes, loop->flag, IRBytePtr(&codegen, loop->values[0], 0));
        {
            // Each tuple gets a context of its own, so its bindings stay out of the caller's
            // context and end before the step to the next tuple is emitted.
            ConsumerContext tuple(*loop->consumer);
            TempTranslatorBase::bindAndConsume(tuple, *loop->bindings, attributes);
        }
        loop->values[0] = next.id;
        // The loop goes on while next differs from the end. The test is for inequality, so the
        // rows must fill the chunk exactly up to that address.
        return {next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
