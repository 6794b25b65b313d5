/*
 * Keeps all tuples of a UNION ALL iteration, duplicates included, in one global store of
 * serialised rows. Worker threads append to stores of their own, and afterPipeline merges these
 * after the seed and after each recursive pass. The loop test then advances the increment
 * position, which shows whether tuples were added and tells the increment scan where to start.
 * With a row bound, tuple counts take the same way from thread to global state and can end the
 * loop early. After the loop, the parent pipeline scans the whole store.
 */
#include "cts/codegen/algebra/setops/IterationUnionAllTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/setops/TempTranslatorBase.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The loop state of the tuple loop over one chunk
struct IterationChunkLoop {
    /// The translator
    const IterationUnionAllTranslator* translator;
    /// The consumer
    ConsumerContext* consumer;
    /// Binds one tuple
    IterationUnionAllTranslator::TupleBinder binder;
    /// The binder's state
    const void* state;
    /// The end of the chunk
    IRPtr end;
    /// The carried value
    uint32_t* values;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IterationUnionAllTranslator::IterationUnionAllTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : IterationTranslatorBase(context, static_cast<Iteration*>(op), *pipeline, requiredIUs)
// The state after the inputs' translators; the start position is taken before the seed runs
{
    globalOffset = context.allocateState(sizeof(TempOperator), alignof(TempOperator));
    incrementOffset = context.allocateState(sizeof(TempOperator::Increment), alignof(TempOperator::Increment));
    initialLocalOffset = initialPipeline->allocateLocalState(sizeof(TempOperator), alignof(TempOperator));
    recursiveLocalOffset = recursivePipeline->allocateLocalState(sizeof(TempOperator), alignof(TempOperator));
    std::vector<TypeWord> types = columnTypes();
    // Without columns, a row would take no bytes and the tuple loop, which compares addresses,
    // could not tell one tuple from none. A single bool stands in; consume must supply the
    // matching value. On reading, no IU is bound to it, as columnPosition finds no such column.
    if (types.empty()) types.push_back(TempTranslatorBase::plainBoolType);
    serializer.build(types.data(), static_cast<uint32_t>(types.size()));
    // The counters exist only with a row bound, and a rowBound of zero means none. The other
    // methods test storedCountOffset for this, so the count offsets must not be used while it is
    // zero.
    if (static_cast<Iteration*>(op)->rowBound) {
        storedCountOffset = context.allocateState(sizeof(uint64_t), alignof(uint64_t));
        initialCountOffset = initialPipeline->allocateLocalState(sizeof(uint64_t), alignof(uint64_t));
        recursiveCountOffset = recursivePipeline->allocateLocalState(sizeof(uint64_t), alignof(uint64_t));
    }
    // If the position were taken after the seed had been merged, the seed's tuples would not count
    // as an increment and the recursive step would have nothing to start from.
    this->pipeline->addCallback([this]() { emitStartPosition(); });
    // Both lambdas run when code is emitted, after this constructor, so they may use the offsets,
    // the serialiser and the finished reset list.
    registerPipelines([this]() { return emitLoopTest(); });
}
//---------------------------------------------------------------------------
IterationUnionAllTranslator::~IterationUnionAllTranslator()
// The serialiser goes first
{
}
//---------------------------------------------------------------------------
std::string IterationUnionAllTranslator::displayName()
// The operator's name
{
    return "iteration";
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::setupGlobalState()
// Empty result store
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::cleanupGlobalState()
// Releases the chunks
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
IRPtr IterationUnionAllTranslator::localStore(Pipeline& target) const
// The offset of the pipeline's own slot
{
    // Any pipeline other than the initial one gets the recursive offset, so callers check with
    // columnsOf first that it is one of the two inputs.
    return target.localStatePointer(*context, &target == initialPipeline.get() ? initialLocalOffset : recursiveLocalOffset);
}
//---------------------------------------------------------------------------
IRPtr IterationUnionAllTranslator::localCount(Pipeline& target) const
// Beside the store
{
    return target.localStatePointer(*context, &target == initialPipeline.get() ? initialCountOffset : recursiveCountOffset);
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::initializeLocalState(Pipeline& target)
// Only for the two input pipelines
{
    if (!columnsOf(target)) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::init, {localStore(target).id});
    // The count must start at zero because consume only ever increments it.
    if (storedCountOffset) localCount(target).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, uint64_t(0)));
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::destroyLocalState(Pipeline& target)
// Only for the two input pipelines
{
    if (!columnsOf(target)) return;
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {localStore(target).id});
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::afterPipeline(Pipeline& target)
// One thread after the other, as the packed merge requires; a thread that
// stored nothing leaves the store's end alone
{
    if (!columnsOf(target)) return;
    Pipeline* merged = &target;
    Pipeline::forEachThreadState(*context, [this, merged]() {
        emitRuntimeCall(*context->codegen, TempOperator::Descriptors::mergePacked, {localStore(*merged).id, context->statePointer(globalOffset).id});
        if (!storedCountOffset) return;
        IRType i64(IRTypeKind::Int64);
        IRPtr total = context->statePointer(storedCountOffset), local = localCount(*merged);
        // A plain load and store is enough, since the thread states are visited one after the
        // other. With thread counts 4 and 3, the total goes from 0 to 4 to 7.
        total.store(i64, IRUInt64(context->codegen, total.load(i64)) + IRUInt64(context->codegen, local.load(i64)));
        // The thread's state may serve another pass; without this reset its old tuples would be
        // added to the total again.
        local.store(i64, IRUInt64(*context->codegen, uint64_t(0)));
    });
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::finishPlan(Pipeline& target)
// Only when a nested iteration runs again
{
    if (!resetEmptiesResult(target)) return;
    // Without this, the next run of the iteration would append to the tuples of the previous one,
    // and the parent would read both.
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::clear, {context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::consume(ConsumerContext& consumer)
// Serialised into space of the thread's store; the input pipelines end here
{
    // The pipeline in the consumer's scope tells which input the tuple comes from, and with it the
    // column expressions and the thread's store.
    Pipeline& source = *consumer.scope->pipeline;
    const std::vector<ExpressionPtr>* columns = columnsOf(source);
    if (!columns) return;
    CodeGen& codegen = *context->codegen;
    // Declared at function level so that computed strings live until serialize has written them
    // into the store.
    std::vector<TransientValue> owned;
    std::vector<SQLValue> values = evaluateColumns(consumer, *columns, owned);
    // Matches the placeholder type the constructor gave the serialiser for an iteration without
    // columns.
    if (values.empty()) values.push_back(TempTranslatorBase::plainBool(codegen, false));
    // The size is needed first, because storeTuple hands out exactly the space that serialize then
    // fills; both calls must see the same values.
    IRUInt64 size = serializer.serializedSize(codegen, values.data());
    IRPtr space(&codegen, emitRuntimeCall(codegen, TempOperator::Descriptors::storeTuple, {localStore(source).id, size.id}).id);
    serializer.serialize(values.data(), static_cast<uint32_t>(values.size()), IRBytePtr(&codegen, space.id, 0));
    if (storedCountOffset) {
        IRType i64(IRTypeKind::Int64);
        IRPtr count = localCount(source);
        // The count reaches the loop test only after the merge, so the bound is checked between
        // passes and not per tuple. The result may therefore hold more tuples than rowBound.
        count.store(i64, IRUInt64(&codegen, count.load(i64)) + uint64_t(1));
    }
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::setupJob(IRPtr jobArea)
// One morsel per chunk of the whole store
{
    emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {jobArea.id, context->statePointer(globalOffset).id});
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The required IUs bound to their columns
{
    emitTupleLoop(consumer, localState, [this](ConsumerContext& tuple, const std::vector<SQLValue>& values) { bindAndConsume(tuple, values); });
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::emitStartPosition()
// Both positions are the store's end before the seed
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::startIncrement, {context->statePointer(globalOffset).id, context->statePointer(incrementOffset).id});
    // The total starts over together with the position, so a nested iteration that runs again does
    // not begin with the count of its previous run.
    if (storedCountOffset) context->statePointer(storedCountOffset).store(IRType(IRTypeKind::Int64), IRUInt64(*context->codegen, uint64_t(0)));
}
//---------------------------------------------------------------------------
IRBool IterationUnionAllTranslator::emitLoopTest()
// A pass appended tuples exactly when the store's end moved; with a row
// bound, the iteration also ends once the result holds enough tuples
{
    CodeGen& codegen = *context->codegen;
    // This call also moves the increment forward, so it is emitted once per test and ahead of the
    // row bound check. For a bound of 10, a total of 7 allows another pass if tuples were
    // appended, while a total of 12 ends the loop even though they were.
    IRBool appended(&codegen, emitRuntimeCall(codegen, TempOperator::Descriptors::advanceIncrement, {context->statePointer(globalOffset).id, context->statePointer(incrementOffset).id}).id);
    // Enough tuples for the consumer end the iteration as a pass without any would
    if (storedCountOffset) appended = appended.andIfPresent(IRUInt64(&codegen, context->statePointer(storedCountOffset).load(IRType(IRTypeKind::Int64))) < iteration().rowBound);
    // The resets sit inside the branch, so they run only when another pass follows; after the last
    // pass the pipelines are left alone.
    codegen.ifThen(appended, [this]() { emitPassPreparation(); });
    return appended;
}
//---------------------------------------------------------------------------
void IterationUnionAllTranslator::emitChunkLoop(ConsumerContext& consumer, IRPtr morsel, TupleBinder binder, const void* state) const
// "Tuples" carries the address of the next tuple from the chunk's start to its end
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfTupleMaterializationChunkedMorsel();
    // The morsel's first two members are the addresses where the chunk's tuples start and end.
    IRPtr current(&codegen, morsel.loadMember(0, morselType));
    IRPtr end(&codegen, morsel.loadMember(1, morselType));
    CodeGen::CarriedValue carried[] = {{current.id, "tuple"}};
    // The entry value is the chunk's start. Within the loop body, values[0] stands for the address
    // of the current tuple, and the body replaces it with the address of the next.
    uint32_t values[1] = {current.id}, phis[1];
    IterationChunkLoop loop{this, &consumer, binder, state, end, values};
    // The body reads a tuple before it tests for the end, so an empty chunk must be kept out by
    // this entry condition.
    codegen.loopWithValues("Tuples", current != end, 1, carried, values, phis, [loop = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *loop->end.codegen;
        std::vector<SQLValue> attributes;
        IRPtr next = loop->translator->serializer.deserialize(attributes, 1, IRBytePtr(&codegen, loop->values[0], 0));
        {
            // Each tuple gets a consumer context of its own, copied from the outer one, so the IUs
            // bound for it do not stay bound in the caller's context.
            ConsumerContext tuple(*loop->consumer);
            loop->binder(loop->state, tuple, attributes);
        }
        loop->values[0] = next.id;
        // The loop ends on equality, not on passing the end, so the tuples must follow each other
        // without gaps. With rows of 16, 24 and 8 bytes in a chunk of 48, the address goes 0, 16,
        // 40, 48 and stops.
        return {next != loop->end, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
