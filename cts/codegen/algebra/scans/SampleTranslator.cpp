#include "cts/codegen/algebra/scans/SampleTranslator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/Sample.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/SampleOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The member of the run-time reservoir holding the count of offered tuples
constexpr int32_t sampleSeenMember = 2;
/// The member of the run-time reservoir holding its row buffer
constexpr int32_t sampleDataMember = 3;
//---------------------------------------------------------------------------
/// The values shared by the branches of the reservoir insertion
struct SampleInsertion {
    /// The translator
    const SampleTranslator* translator;
    /// The values of the required IUs in set order
    const std::vector<SQLValue>* values;
    /// The thread's row buffer
    IRPtr buffer;
    /// The tuples the thread offered before this one
    IRUInt64 count;
    /// The slot the reservoir answered once it is full
    IRUInt64 slot;

    /// Stores the values as the row at a row number; replace releases the
    /// owned strings of the row there
    void storeRow(IRUInt64 row, bool replace) const;
};
//---------------------------------------------------------------------------
/// The state of the loop "tuples"
struct SampleTupleLoop {
    /// The translator
    const SampleTranslator* translator;
    /// The consumer
    ConsumerContext* consumer;
    /// The end of the morsel
    IRPtr end;
    /// The carried row address
    uint32_t values[1];
};
//---------------------------------------------------------------------------
/// The row at a row number of a buffer
IRPtr sampleRowAt(IRPtr buffer, IRUInt64 row, uint64_t rowSize)
// Rows have a fixed size
{
    return buffer.elementAtValue(row * rowSize, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
void SampleInsertion::storeRow(IRUInt64 row, bool replace) const
// Strings as owned copies
{
    IRPtr address = sampleRowAt(buffer, row, translator->rowSize());
    IRBytePtr target(buffer.codegen, address.id, 0);
    if (replace)
        translator->layout.updateRow(values->data(), target);
    else
        translator->layout.storeRow(values->data(), target);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SampleTranslator::SampleTranslator(CompilationContext& context, Sample* op, Pipeline* pipeline, IUSet* requiredIUs)
    : ParallelTranslator(context, op, pipeline->addSource(this, Pipeline::useParallelInput(op))), inputPipeline(std::make_unique<Pipeline>(this, 0, nullptr))
// Source of the parent first, then the state, then the input's translator
// in the input pipeline; the layout last
{
    if (requiredIUs) this->requiredIUs = std::move(*requiredIUs);
    globalOffset = context.allocateState(sizeof(SampleOperator), alignof(SampleOperator));
    localOffset = inputPipeline->allocateLocalState(sizeof(SampleOperator), alignof(SampleOperator));
    countOffset = inputPipeline->allocateLocalState(sizeof(uint64_t), alignof(uint64_t));
    bufferOffset = inputPipeline->allocateLocalState(sizeof(uint8_t*), alignof(uint8_t*));
    {
        StateObjectGuard guard(context, inputPipeline.get(), false);
        IUSet required(this->requiredIUs);
        context.createTranslator(op->getInput(0), inputPipeline.get(), std::move(required));
        pipeline->addInputPipeline(inputPipeline.get(), nullptr);
    }
    std::vector<TypeWord> types;
    for (IU* iu : this->requiredIUs) types.push_back(iu->type);
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
}
//---------------------------------------------------------------------------
SampleTranslator::~SampleTranslator()
// The members go in reverse order
{
}
//---------------------------------------------------------------------------
uint64_t SampleTranslator::rowSize() const
// A sample without columns still keeps one byte per row
{
    return std::max<uint64_t>(layout.getTotalSize(), 1);
}
//---------------------------------------------------------------------------
void SampleTranslator::setupGlobalState()
// init(global, limit, row size, seed) with a seed of its own
{
    CodeGen& codegen = *context->codegen;
    IRPtr global = context->statePointer(globalOffset);
    IRUInt64 limit(codegen, static_cast<Sample*>(op)->limit), size(codegen, rowSize());
    IRUInt64 seed = codegen.randomUInt64();
    emitRuntimeCall(codegen, SampleOperator::Descriptors::init, {global.id, limit.id, size.id, seed.id});
}
//---------------------------------------------------------------------------
void SampleTranslator::finishPlan(Pipeline& target)
// A re-run of the input (a pass of an enclosing iteration) samples its own
// tuples: the reservoirs of the run before would otherwise be merged into
// and handed out again
{
    if (&target != inputPipeline.get()) return;
    cleanupGlobalState();
    setupGlobalState();
}
//---------------------------------------------------------------------------
void SampleTranslator::cleanupGlobalState()
// Frees the global row buffer
{
    emitRuntimeCall(*context->codegen, SampleOperator::Descriptors::destroy, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void SampleTranslator::initializeLocalState(Pipeline& target)
// Only for the input pipeline: the thread's reservoir with a seed of its
// own, count 0 and the row buffer cached in its slot
{
    if (&target != inputPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    IRPtr local = inputPipeline->localStatePointer(*context, localOffset);
    IRUInt64 limit(codegen, static_cast<Sample*>(op)->limit), size(codegen, rowSize());
    IRUInt64 seed = codegen.randomUInt64();
    emitRuntimeCall(codegen, SampleOperator::Descriptors::init, {local.id, limit.id, size.id, seed.id});
    inputPipeline->localStatePointer(*context, countOffset).store(IRType(IRTypeKind::Int64), IRUInt64(codegen, uint64_t(0)));
    IRPtr buffer(&codegen, local.loadMember(sampleDataMember, irTypeOfSampleOperator()));
    inputPipeline->localStatePointer(*context, bufferOffset).store(IRType(IRTypeKind::Int8, 1), buffer);
}
//---------------------------------------------------------------------------
void SampleTranslator::destroyLocalState(Pipeline& target)
// Only for the input pipeline
{
    if (&target != inputPipeline.get()) return;
    emitRuntimeCall(*context->codegen, SampleOperator::Descriptors::destroy, {inputPipeline->localStatePointer(*context, localOffset).id});
}
//---------------------------------------------------------------------------
void SampleTranslator::afterPipeline(Pipeline& target)
// One thread after the other: the count the generated code kept goes into
// the reservoir before it is merged
{
    if (&target != inputPipeline.get()) return;
    Pipeline::forEachThreadState(*context, [this]() {
        CodeGen& codegen = *context->codegen;
        IRPtr local = inputPipeline->localStatePointer(*context, localOffset);
        IRUInt64 count(&codegen, inputPipeline->localStatePointer(*context, countOffset).load(IRType(IRTypeKind::Int64)));
        local.storeMember(sampleSeenMember, irTypeOfSampleOperator(), count);
        emitRuntimeCall(codegen, SampleOperator::Descriptors::mergeInto, {local.id, context->statePointer(globalOffset).id});
    });
}
//---------------------------------------------------------------------------
void SampleTranslator::consume(ConsumerContext& consumer)
// While count < limit the row is stored inline at slot count; afterwards the
// reservoir answers a slot, below limit when the tuple replaces that row.
// A limit of 0 never stores: the fill test fails and no slot is below 0.
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> values;
    for (IU* iu : requiredIUs) values.push_back(consumer.getIU(iu));
    IRPtr countSlot = inputPipeline->localStatePointer(*context, countOffset);
    IRUInt64 count(&codegen, countSlot.load(IRType(IRTypeKind::Int64)));
    IRPtr buffer(&codegen, inputPipeline->localStatePointer(*context, bufferOffset).load(IRType(IRTypeKind::Int8, 1)));
    IRUInt64 limit(codegen, static_cast<Sample*>(op)->limit);
    SampleInsertion insertion{this, &values, buffer, count, IRUInt64()};
    codegen.ifThenElse(
        limit > count, [state = &insertion]() { state->storeRow(state->count, false); },
        [state = &insertion]() {
            const SampleTranslator& self = *state->translator;
            CodeGen& codegen = *state->buffer.codegen;
            IRPtr local = self.inputPipeline->localStatePointer(*self.context, self.localOffset);
            state->slot = IRUInt64(&codegen, emitRuntimeCall(codegen, SampleOperator::Descriptors::getRandomSlot, {local.id}).id);
            codegen.ifThen(state->slot < IRUInt64(codegen, static_cast<Sample*>(self.op)->limit), [state]() { state->storeRow(state->slot, true); });
        });
    countSlot.store(IRType(IRTypeKind::Int64), count + uint64_t(1));
}
//---------------------------------------------------------------------------
void SampleTranslator::setupJob(IRPtr jobArea)
// Morsels of whole rows of the global reservoir
{
    emitRuntimeCall(*context->codegen, SampleOperator::Job::Descriptors::init, {jobArea.id, context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void SampleTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// "tuples" carries the row address from the morsel's first row to its end;
// the loaded values are marked bound (flag 1)
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfSampleOperatorMorsel();
    IRPtr first(&codegen, localState.loadMember(0, morselType));
    IRPtr end(&codegen, localState.loadMember(1, morselType));
    CodeGen::CarriedValue carried[] = {{first.id, "tuple"}};
    uint32_t phis[1];
    SampleTupleLoop loop{this, &consumer, end, {first.id}};
    codegen.loopWithValues("tuples", first != end, 1, carried, loop.values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->end.codegen;
        const SampleTranslator& self = *loop->translator;
        IRBytePtr row(&codegen, loop->values[0], 0);
        std::vector<SQLValue> values;
        self.layout.loadRow(values, 1, row);
        {
            ConsumerContext tuple(*loop->consumer);
            uint32_t index = 0;
            for (IU* iu : self.requiredIUs) tuple.bindIU(iu, values[index++]);
            tuple.consume();
        }
        IRPtr next = IRPtr(&codegen, loop->values[0]).elementAtValue(IRUInt64(codegen, self.rowSize()), IRType(IRTypeKind::Int8));
        loop->values[0] = next.id;
        return {next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
