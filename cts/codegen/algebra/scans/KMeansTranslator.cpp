/*
 * Runs k-means clustering as a chain of pipelines around one shared tuple store. The input
 * pipeline fills thread-local stores and samples, which are merged to give the starting centres.
 * An iteration pipeline then repeats two nested passes, one computing the means and one
 * reassigning tuples, until a done flag in the global state is set. Finally the translator acts as
 * the source of its parent's pipeline and emits the stored tuples with their cluster ids. A pass
 * number in the global state ties the steps together, as its parity tells which of a tuple's two
 * cluster slots is current. When there are no more tuples than clusters, each tuple simply gets
 * its own id.
 */
#include "cts/codegen/algebra/scans/KMeansTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/operator/SampleOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <limits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<uint32_t> kmeansFixedIterations("kmeansfixediterations", "Fixed number of iterations that the k-means operator should do (0 to disable this)", 0);
//---------------------------------------------------------------------------
/// The source of the iteration pipelines: hands out the chunks of the
/// owner's shared store as morsels and leaves every tuple to the owner's
/// consume, which reads the morsel from the local state
class KMeansScanSource : public ParallelTranslator {
    public:
    /// The owning translator
    KMeansTranslator* owner;

    /// Constructor; joins the iteration pipeline and its two nested pipelines as their source
    KMeansScanSource(CompilationContext& context, KMeansTranslator& owner, uint8_t mode);

    void setupJob(IRPtr jobArea) override;
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* kmeansTranslatorSource = "cts/codegen/algebra/scans/KMeansTranslator";
/// A double that cannot be NULL: the type of a stored dimension value
constexpr TypeWord kmeansDimensionType = 0x0800000000000000;
/// An integer that cannot be NULL: the type of the cluster id
constexpr TypeWord kmeansClusterType = 0x0400000000000000;
/// The member of the run-time reservoir holding the count of offered tuples
constexpr int32_t kmeansSampleSeenMember = 2;
/// The member of the run-time reservoir holding its row buffer
constexpr int32_t kmeansSampleDataMember = 3;
/// A cluster slot that matches no cluster
constexpr uint32_t kmeansNoCluster = 0xFFFFFFFF;
//---------------------------------------------------------------------------
/// The IR type i64
const IRType& kmeansInt64()
// A static
{
    // Built on first use, so the reference stays valid afterwards and no initialisation order
    // between source files matters. The sibling helpers below work alike.
    static const IRType type(IRTypeKind::Int64);
    return type;
}
/// The IR type i32
const IRType& kmeansInt32()
// A static
{
    static const IRType type(IRTypeKind::Int32);
    return type;
}
/// The IR type i8
const IRType& kmeansInt8()
// A static
{
    static const IRType type(IRTypeKind::Int8);
    return type;
}
/// The IR type double
const IRType& kmeansDouble()
// A static
{
    static const IRType type(IRTypeKind::Double);
    return type;
}
/// A byte pointer, the type of a sample entry
const IRType& kmeansPointer()
// A static
{
    static const IRType type(IRTypeKind::Int8, 1);
    return type;
}
//---------------------------------------------------------------------------
/// A state size that must fit into 32 bits
uint32_t kmeansStateSize(uint64_t size)
// The allocators' own error past the limit
{
    // Callers multiply in 64 bits so that this test sees the full product. With 100 dimensions an
    // accumulator takes 808 bytes, so 5315553 clusters still fit while one more throws.
    if (size > std::numeric_limits<uint32_t>::max()) throw RuntimeException(sqlstate::InternalError, sourceMessage(kmeansTranslatorSource, "state size exceeded"));
    return static_cast<uint32_t>(size);
}
//---------------------------------------------------------------------------
/// The pointer a byte offset behind another
IRPtr kmeansByteOffset(IRPtr base, IRUInt64 offset)
// Byte elements
{
    // Indexing with i8 elements makes the offset count bytes, whatever the pointer refers to.
    return base.elementAtValue(offset, kmeansInt8());
}
//---------------------------------------------------------------------------
/// Emits the loop "clusters" over the u32 loop value "clusterId" from first
/// to k - 1; body(cluster) emits the work of one cluster
template <typename Body>
void kmeansClusterLoop(CodeGen& codegen, uint32_t first, uint32_t k, Body& body)
// The entry condition is a constant
{
    // The loop state sits in a local struct that the callback reaches by pointer, which works
    // because the loop's code is emitted before this function returns.
    struct Loop {
        Body* body;
        CodeGen* codegen;
        uint32_t k;
        uint32_t values[1];
    } loop{&body, &codegen, k, {IRUInt32(codegen, first).id}};
    CodeGen::CarriedValue carried[] = {{loop.values[0], "clusterId"}};
    uint32_t phis[1];
    // Both first and k are known when the code is generated. With k = 1 and first = 1, as in the
    // search for a nearer centre, the body is skipped at run time.
    codegen.loopWithValues("clusters", IRBool(codegen, first < k), 1, carried, loop.values, phis, [state = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        IRUInt32 cluster(state->codegen, state->values[0]);
        (*state->body)(cluster);
        IRUInt32 next = cluster + 1u;
        state->values[0] = next.id;
        return {next < state->k, 0};
    });
}
//---------------------------------------------------------------------------
/// Emits a loop over the stored tuples from begin to end with the loop
/// value named after the loop; body(tuple) emits the work of one tuple
template <typename Body>
void kmeansTupleLoop(const char* name, const char* valueName, IRPtr begin, IRPtr end, uint64_t tupleSize, Body& body)
// Entered when the range is not empty
{
    // The end test is an inequality of pointers, so the range must be a whole multiple of
    // tupleSize; otherwise the loop would step over end and go on. With 48-byte tuples, a range of
    // 144 bytes gives three rounds.
    CodeGen& codegen = *begin.codegen;
    struct Loop {
        Body* body;
        IRPtr end;
        uint64_t tupleSize;
        uint32_t values[1];
    } loop{&body, end, tupleSize, {begin.id}};
    CodeGen::CarriedValue carried[] = {{begin.id, valueName}};
    uint32_t phis[1];
    codegen.loopWithValues(name, begin != end, 1, carried, loop.values, phis, [state = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *state->end.codegen;
        IRPtr tuple(&codegen, state->values[0]);
        (*state->body)(tuple);
        // The step comes after the body, so the body may open blocks of its own; the successor is
        // computed wherever it finished.
        IRPtr next = kmeansByteOffset(tuple, IRUInt64(codegen, state->tupleSize));
        state->values[0] = next.id;
        return {next != state->end, 0};
    });
}
//---------------------------------------------------------------------------
/// The bounds of a morsel of the shared store
std::pair<IRPtr, IRPtr> kmeansMorselBounds(IRPtr morsel)
// A "talvo::TupleMaterializationChunked::Morsel"
{
    CodeGen& codegen = *morsel.codegen;
    const IRType& morselType = irTypeOfTupleMaterializationChunkedMorsel();
    return {IRPtr(&codegen, morsel.loadMember(0, morselType)), IRPtr(&codegen, morsel.loadMember(1, morselType))};
}
//---------------------------------------------------------------------------
/// The bounds of the current morsel of an iteration pipeline, which the
/// scan source's morsel loop places at the start of the local state
std::pair<IRPtr, IRPtr> kmeansCurrentMorsel(CompilationContext& context)
// The morsel area leads the local state
{
    // The consume methods of the nested passes receive no morsel pointer, so they fetch the range
    // from here.
    return kmeansMorselBounds(IRPtr(context.codegen, context.localState().id));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KMeansScanSource::KMeansScanSource(CompilationContext& context, KMeansTranslator& owner, uint8_t mode)
    : ParallelTranslator(context, owner.op, owner.iterationPipeline->addSource(this, mode)), owner(&owner)
// The iteration pipeline first, then its nested ones
{
    // The base class initialiser has already joined the iteration pipeline, so the owner must have
    // created all three pipelines before it constructs this source.
    owner.meansPipeline->addSource(this, mode);
    owner.reassociationPipeline->addSource(this, mode);
}
//---------------------------------------------------------------------------
void KMeansScanSource::setupJob(IRPtr jobArea)
// One morsel per chunk of the shared store
{
    // The slot is looked up when this code is emitted, not in the constructor: the owner allocates
    // its state only after it has created this source.
    emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {jobArea.id, context->statePointer(owner->tempSlot).id});
}
//---------------------------------------------------------------------------
void KMeansScanSource::produceMorsel(ConsumerContext& consumer, IRPtr /*localState*/)
// The owner walks the morsel itself
{
    // One call stands for the whole morsel, not for one tuple. No values are bound, and the
    // owner's consume picks the work by pipeline.
    consumer.consume();
}
//---------------------------------------------------------------------------
KMeansTranslator::KMeansTranslator(CompilationContext& context, KMeans* op, Pipeline* parent, IUSet* requiredIUs)
    : ParallelTranslator(context, op, parent->addSource(this, Pipeline::useParallelInput(op)))
// Pipelines, scan source, layout, the input's translators, the pipeline
// order, then the state
{
    // The iteration pipeline and its nested passes share the mode that the parent's source gets,
    // while the input pipeline is created with 0.
    uint8_t mode = Pipeline::useParallelInput(op);
    inputPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    iterationPipeline = std::make_unique<Pipeline>(this, mode, nullptr);
    meansPipeline = std::make_unique<Pipeline>(this, mode, iterationPipeline.get());
    reassociationPipeline = std::make_unique<Pipeline>(this, mode, iterationPipeline.get());
    scanSource = std::make_unique<KMeansScanSource>(context, *this, mode);
    // The scan source shares the operator: the operator stays this translator's
    context.translatorsUnderConstruction[op] = this;
    scanSource->globalCounterOffset = 0;
    if (AnalyzePlanTranslator* analyze = context.analyzePlan) {
        // Two translators share this operator, so the analysis entry found under it is pointed at
        // this translator's counters. An operator without an index, or with one past the end of
        // the offsets, is left alone.
        auto iter = analyze->counterIndexes.find(op);
        if (iter != analyze->counterIndexes.end() && iter->second < analyze->globalCounterOffsets.size()) analyze->globalCounterOffsets[iter->second] = globalCounterOffset;
    }

    // The input delivers the IUs the parent needs and those of the dimensions
    IUSet inputIUs;
    // The set may be null, which leaves only the IUs read by the dimension expressions.
    if (requiredIUs) inputIUs = *requiredIUs;
    // This operator makes the cluster id and the dimension outputs itself, so the input must not
    // be asked for them. The dimension expressions are collected after the removals so that
    // nothing they read is lost. If the parent needs a, the cluster id and a dimension computed
    // from x, the input is asked for a and x.
    inputIUs.erase(op->getClusterId());
    for (auto& dimension : op->getDimensions()) inputIUs.erase(dimension.iu.get());
    for (auto& dimension : op->getDimensions()) dimension.expression->collectIUs(inputIUs);
    // The dimensions come first in the layout so that loadKeys can read them as a prefix. The
    // payload follows in the order of payloadIUs, which makes payloadIUs[i] column d + i;
    // consumeInput and produceMorsel both depend on that.
    std::vector<TypeWord> types(op->getDimensions().size(), kmeansDimensionType);
    for (IU* iu : inputIUs) {
        payloadIUs.push_back(iu);
        types.push_back(iu->type);
    }
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    {
        StateObjectGuard guard(context, inputPipeline.get(), false);
        // The set is moved away here, so the payload list and the layout have to be complete
        // before this call.
        context.createTranslator(op->getInput(0), inputPipeline.get(), std::move(inputIUs));
    }
    for (auto& dimension : op->getDimensions()) context.createExpressionTranslator(dimension.expression.get(), inputPipeline.get());

    // These links fix the order: input, then iteration, then the parent. Within a pass the
    // reassociation depends on the means, so it measures distances to the centres just updated.
    iterationPipeline->addInputPipeline(inputPipeline.get(), nullptr);
    parent->addInputPipeline(iterationPipeline.get(), nullptr);
    iterationPipeline->addSubPipeline(meansPipeline.get(), nullptr);
    iterationPipeline->addSubPipeline(reassociationPipeline.get(), meansPipeline.get());
    // The iteration goes on while the done flag is 0. The flag is raised by finishReassociation,
    // or by the trivial step when there is nothing to iterate.
    iterationPipeline->setLoopCondition([this]() {
        CodeGen& codegen = *this->context->codegen;
        IRUInt8 done(&codegen, this->context->statePointer(doneSlot).load(kmeansInt8()));
        return done == 0;
    });
    // Pass 0 skips the means, since the centres then come straight from the sample. Its cluster
    // slots still hold kmeansNoCluster, which would address an accumulator far outside the array.
    meansPipeline->setCondition([this]() {
        CodeGen& codegen = *this->context->codegen;
        IRUInt32 iteration(&codegen, this->context->statePointer(iterationSlot).load(kmeansInt32()));
        return iteration > 0u;
    });

    uint32_t k = clusterCount();
    // With 3 dimensions a centre takes 24 bytes and an accumulator 32, namely a count of 8 bytes
    // followed by the three sums.
    centreSize = uint64_t(dimensionCount()) * 8;
    accumulatorSize = 8 + centreSize;
    tempSlot = context.allocateState(sizeof(TempOperator), alignof(TempOperator));
    seedLockSlot = context.allocateState(1, 1);
    doneSlot = context.allocateState(1, 1);
    iterationSlot = context.allocateState(4, 4);
    tupleCountSlot = context.allocateState(8, 8);
    // One entry more than there are clusters: entry k is the scratch space in which finishMeans
    // adds up the sums. For k = 5 and 3 dimensions that makes 6 * 24 = 144 bytes.
    centresSlot = context.allocateState(kmeansStateSize((uint64_t(k) + 1) * centreSize), alignof(double));
    localTempSlot = inputPipeline->allocateLocalState(sizeof(TempOperator), alignof(TempOperator));
    localCountSlot = inputPipeline->allocateLocalState(8, 8);
    localSampleSlot = inputPipeline->allocateLocalState(sizeof(SampleOperator), alignof(SampleOperator));
    // Each thread has its own k accumulators, which spares the means pass any atomic updates; for
    // k = 5 and 3 dimensions they take 160 bytes per thread. The two nested pipelines use this
    // local state of the iteration pipeline too.
    accumulatorsSlot = iterationPipeline->allocateLocalState(kmeansStateSize(uint64_t(k) * accumulatorSize), alignof(int64_t));
    changedPointsSlot = iterationPipeline->allocateLocalState(8, 8);
}
//---------------------------------------------------------------------------
KMeansTranslator::~KMeansTranslator()
// The scan source before the pipelines it joined
{
    scanSource.reset();
}
//---------------------------------------------------------------------------
KMeans& KMeansTranslator::kmeans() const
// The translated operator
{
    return *static_cast<KMeans*>(op);
}
//---------------------------------------------------------------------------
uint32_t KMeansTranslator::dimensionCount() const
// The dimension pairs
{
    return static_cast<uint32_t>(kmeans().getDimensions().size());
}
//---------------------------------------------------------------------------
uint32_t KMeansTranslator::clusterCount() const
// "numClusters"
{
    return kmeans().getNumClusters();
}
//---------------------------------------------------------------------------
uint64_t KMeansTranslator::tupleSize() const
// The layout and two u32 cluster slots
{
    // A layout of 40 bytes gives tuples of 48, with the cluster slots at bytes 40 and 44. The
    // store's allocation, the loops' step and the division that counts a morsel's tuples must all
    // use this same size.
    return uint64_t(layout.getTotalSize()) + 8;
}
//---------------------------------------------------------------------------
void KMeansTranslator::setupGlobalState()
// Empty store, free lock, not done, pass 0
{
    // The tuple count and the centres are not set here, because finishInput writes them before
    // anything reads them.
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, TempOperator::Descriptors::init, {context->statePointer(tempSlot).id});
    context->statePointer(seedLockSlot).store(kmeansInt8(), IRUInt8(codegen, uint8_t(0)));
    context->statePointer(doneSlot).store(kmeansInt8(), IRUInt8(codegen, uint8_t(0)));
    context->statePointer(iterationSlot).store(kmeansInt32(), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void KMeansTranslator::cleanupGlobalState()
// Releases the shared store
{
    emitRuntimeCall(*context->codegen, TempOperator::Descriptors::destroy, {context->statePointer(tempSlot).id});
}
//---------------------------------------------------------------------------
std::string KMeansTranslator::displayName()
// The operator's name
{
    return "kmeans";
}
//---------------------------------------------------------------------------
void KMeansTranslator::initializeLocalState(Pipeline& target)
// The input's store, count and reservoir (seeded under the lock); the
// iteration's accumulators and change count
{
    CodeGen& codegen = *context->codegen;
    if (&target == inputPipeline.get()) {
        emitRuntimeCall(codegen, TempOperator::Descriptors::init, {inputPipeline->localStatePointer(*context, localTempSlot).id});
        inputPipeline->localStatePointer(*context, localCountSlot).store(kmeansInt64(), IRUInt64(codegen, uint64_t(0)));
        IRPtr lock = context->statePointer(seedLockSlot);
        // The lock is held just for drawing the seed, so threads that start together take their
        // random numbers one after another.
        codegen.acquireSpinlock(lock, 0);
        IRUInt64 seed = codegen.randomUInt64();
        codegen.releaseSpinlock(lock, 0);
        IRPtr sample = inputPipeline->localStatePointer(*context, localSampleSlot);
        // The reservoir is created for k entries, the same bound that consumeInput compares
        // against when it writes entries directly.
        emitRuntimeCall(codegen, SampleOperator::Descriptors::init, {sample.id, IRUInt64(codegen, uint64_t(clusterCount())).id, IRUInt64(codegen, sampleEntrySize).id, seed.id});
        return;
    }
    // The nested pipelines have nothing of their own to prepare, as they work on the iteration
    // pipeline's local state.
    if (&target != iterationPipeline.get()) return;
    // finishMeans and finishReassociation read the accumulators and the change count without
    // resetting them, so the sums of a pass rest on the zeros written here.
    auto zero = [this](IRUInt32 cluster) {
        CodeGen& codegen = *context->codegen;
        IRPtr count = accumulatorPointer(cluster);
        count.store(kmeansInt64(), IRUInt64(codegen, uint64_t(0)));
        IRPtr sums = kmeansByteOffset(count, IRUInt64(codegen, uint64_t(8)));
        for (uint32_t j = 0; j < dimensionCount(); ++j) sums.storeAt(static_cast<int32_t>(j), kmeansDouble(), IRDouble(codegen, 0.0));
    };
    kmeansClusterLoop(codegen, 0, clusterCount(), zero);
    iterationPipeline->localStatePointer(*context, changedPointsSlot).store(kmeansInt64(), IRUInt64(codegen, uint64_t(0)));
}
//---------------------------------------------------------------------------
void KMeansTranslator::destroyLocalState(Pipeline& target)
// Only the input's reservoir and store
{
    if (&target != inputPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    // The reservoir goes before the store, since its entries are pointers to tuples. The
    // iteration's local state consists of plain numbers and needs no release.
    emitRuntimeCall(codegen, SampleOperator::Descriptors::destroy, {inputPipeline->localStatePointer(*context, localSampleSlot).id});
    emitRuntimeCall(codegen, TempOperator::Descriptors::destroy, {inputPipeline->localStatePointer(*context, localTempSlot).id});
}
//---------------------------------------------------------------------------
void KMeansTranslator::afterPipeline(Pipeline& target)
// By pipeline; nothing after the iteration pipeline itself
{
    // These steps run between pipelines and merge what the threads gathered on their own. The new
    // centres, for instance, are complete before the reassociation reads them.
    if (&target == inputPipeline.get())
        finishInput();
    else if (&target == meansPipeline.get())
        finishMeans();
    else if (&target == reassociationPipeline.get())
        finishReassociation();
}
//---------------------------------------------------------------------------
void KMeansTranslator::finishPlan(Pipeline& target)
// Before the input runs again (a pass of an enclosing iteration): the
// store empty, the iteration not done and at pass 0, as set up
{
    if (&target != inputPipeline.get()) return;
    CodeGen& codegen = *context->codegen;
    // The store is emptied but stays initialised, so cleanupGlobalState can still destroy it. The
    // tuple count needs no reset, as finishInput starts it from zero.
    emitRuntimeCall(codegen, TempOperator::Descriptors::clear, {context->statePointer(tempSlot).id});
    context->statePointer(doneSlot).store(kmeansInt8(), IRUInt8(codegen, uint8_t(0)));
    context->statePointer(iterationSlot).store(kmeansInt32(), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void KMeansTranslator::consume(ConsumerContext& consumer)
// By the pipeline being produced
{
    // The same method receives real tuples from the input and whole morsels from the scan source,
    // and the pipeline is what tells them apart.
    Pipeline* target = consumer.scope->pipeline;
    if (target == inputPipeline.get())
        consumeInput(consumer);
    else if (target == meansPipeline.get())
        consumeMeans(consumer);
    else if (target == reassociationPipeline.get())
        consumeReassociation(consumer);
}
//---------------------------------------------------------------------------
IRPtr KMeansTranslator::clusterSlot(IRPtr tuple, IRUInt32 iteration) const
// Behind the layout, slot iteration & 1
{
    // The parity of the pass selects the slot holding the assignment a pass starts from. With a
    // layout of 40 bytes, pass 6 reads byte 40 and pass 7 byte 44.
    CodeGen& codegen = *tuple.codegen;
    IRUInt64 offset = IRUInt64(codegen, uint64_t(layout.getTotalSize())) + IRUInt64((iteration & 1u) * 4u);
    return kmeansByteOffset(tuple, offset);
}
//---------------------------------------------------------------------------
IRPtr KMeansTranslator::nextClusterSlot(IRPtr tuple, IRUInt32 iteration) const
// Behind the layout, slot (iteration + 1) & 1
{
    // This is the slot clusterSlot will return once the pass number has grown by one. A pass can
    // therefore write new assignments while the old ones stay readable, and stepping the number
    // swaps the two without copying.
    CodeGen& codegen = *tuple.codegen;
    IRUInt64 offset = IRUInt64(codegen, uint64_t(layout.getTotalSize())) + IRUInt64(((iteration + 1u) & 1u) * 4u);
    return kmeansByteOffset(tuple, offset);
}
//---------------------------------------------------------------------------
IRPtr KMeansTranslator::centrePointer(IRUInt32 cluster) const
// centreSize bytes per centre
{
    // The cluster is widened before the multiplication, so the product is formed in 64 bits. With
    // 24-byte centres, cluster 2 starts at byte 48. The value k is allowed too and gives the
    // scratch entry.
    CodeGen& codegen = *cluster.codegen;
    return kmeansByteOffset(context->statePointer(centresSlot), IRUInt64(cluster) * IRUInt64(codegen, centreSize));
}
//---------------------------------------------------------------------------
IRPtr KMeansTranslator::accumulatorPointer(IRUInt32 cluster) const
// accumulatorSize bytes per cluster in the current local state
{
    // The address depends on whose local state is current when this is emitted. Inside
    // Pipeline::forEachThreadState it has to be computed within the callback, or it would not
    // follow from thread to thread. With 32-byte accumulators, cluster 2 has its count at byte 64
    // and its sums from byte 72.
    CodeGen& codegen = *cluster.codegen;
    return kmeansByteOffset(iterationPipeline->localStatePointer(*context, accumulatorsSlot), IRUInt64(cluster) * IRUInt64(codegen, accumulatorSize));
}
//---------------------------------------------------------------------------
std::vector<IRDouble> KMeansTranslator::loadKeys(IRPtr tuple) const
// The key part leads the layout
{
    CodeGen& codegen = *tuple.codegen;
    std::vector<SQLValue> values;
    // Reading just the prefix avoids loading the payload, which the distance and mean computations
    // do not need. The NULL flags can be ignored because the dimension type excludes NULL.
    layout.loadRowPrefix(values, dimensionCount(), 1, IRBytePtr(&codegen, tuple.id, 0));
    std::vector<IRDouble> keys;
    for (auto& value : values) keys.emplace_back(&codegen, value.value);
    return keys;
}
//---------------------------------------------------------------------------
std::vector<IRDouble> KMeansTranslator::loadDoubles(IRPtr values) const
// d consecutive doubles
{
    std::vector<IRDouble> result;
    for (uint32_t j = 0; j < dimensionCount(); ++j) result.emplace_back(values.codegen, values.loadAt(static_cast<int32_t>(j), kmeansDouble()));
    return result;
}
//---------------------------------------------------------------------------
IRDouble KMeansTranslator::emitSquaredDistance(const std::vector<IRDouble>& point, const std::vector<IRDouble>& centre)
// Summed from 0.0 in dimension order, without a square root
{
    // The square root would not change which centre is nearest, so it is left out: (1, 2) and (4,
    // 6) give 9 + 16 = 25. At least one dimension is required, as the first coordinate supplies
    // the code generator.
    IRDouble sum(*point.front().codegen, 0.0);
    for (size_t j = 0; j < point.size(); ++j) {
        IRDouble difference = centre[j] - point[j];
        sum = sum + difference * difference;
    }
    return sum;
}
//---------------------------------------------------------------------------
void KMeansTranslator::consumeInput(ConsumerContext& consumer)
// Evaluates and stores the tuple with free cluster slots; the thread's
// first k tuples fill its reservoir, later ones ask it for a slot
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> values;
    std::vector<TransientValue> owned;
    // The cast to a double that cannot be NULL refuses a NULL coordinate
    for (auto& dimension : kmeans().getDimensions()) {
        // The values are gathered in layout order, dimensions before payload, because storeRow
        // takes them by position.
        owned.push_back(consumer.evaluateAs(dimension.expression.get(), kmeansDimensionType, nullptr, nullptr));
        values.push_back(owned.back().value);
    }
    for (IU* iu : payloadIUs) values.push_back(consumer.getIU(iu));
    // The store provides tupleSize() bytes, which covers the two cluster slots that the layout
    // itself knows nothing about.
    IRPtr tuple(&codegen, emitRuntimeCall(codegen, TempOperator::Descriptors::storeTuple, {inputPipeline->localStatePointer(*context, localTempSlot).id, IRUInt64(codegen, tupleSize()).id}).id);
    layout.storeRow(values.data(), IRBytePtr(&codegen, tuple.id, 0));
    IRUInt32 first(codegen, 0u);
    // For pass 0 the two helpers address the even and the odd slot, so together they initialise
    // both. The marker matches no cluster id, which makes every tuple count as changed in the
    // first pass.
    clusterSlot(tuple, first).store(kmeansInt32(), IRUInt32(codegen, kmeansNoCluster));
    nextClusterSlot(tuple, first).store(kmeansInt32(), IRUInt32(codegen, kmeansNoCluster));

    IRPtr countSlot = inputPipeline->localStatePointer(*context, localCountSlot);
    // Before the increment the count is this tuple's number within its thread, starting at 0, and
    // so also its place in the reservoir while that is filling.
    IRUInt64 count(&codegen, countSlot.load(kmeansInt64()));
    IRPtr sample = inputPipeline->localStatePointer(*context, localSampleSlot);
    // The reservoir's buffer is written directly and holds pointers, not copies. The stored tuples
    // must therefore stay where they are until finishInput has read the sample.
    IRPtr storage(&codegen, sample.loadMember(kmeansSampleDataMember, irTypeOfSampleOperator()));
    struct Offer {
        const KMeansTranslator* self;
        IRPtr sample;
        IRPtr storage;
        IRPtr tuple;
        IRUInt64 count;
    } offer{this, sample, storage, tuple, count};
    IRUInt64 k(codegen, uint64_t(clusterCount()));
    // With k = 3, tuples 0, 1 and 2 go to entries 0, 1 and 2 without a runtime call, and tuple 3
    // is the first to ask for a random slot.
    codegen.ifThenElse(
        count < k, [state = &offer]() { state->storage.storeAtValue(state->count, kmeansPointer(), state->tuple); },
        [state = &offer]() {
            CodeGen& codegen = *state->tuple.codegen;
            IRUInt64 slot(&codegen, emitRuntimeCall(codegen, SampleOperator::Descriptors::getRandomSlot, {state->sample.id}).id);
            struct Replace {
                IRPtr storage;
                IRPtr tuple;
                IRUInt64 slot;
            } replace{state->storage, state->tuple, slot};
            // A slot of k or more means that the tuple is not sampled; a smaller one replaces the
            // entry held there.
            codegen.ifThen(slot < IRUInt64(codegen, uint64_t(state->self->clusterCount())), [replace = &replace]() { replace->storage.storeAtValue(replace->slot, kmeansPointer(), replace->tuple); });
        });
    countSlot.store(kmeansInt64(), count + uint64_t(1));
}
//---------------------------------------------------------------------------
void KMeansTranslator::finishInput()
// Merges thread by thread, copies the first min(n, k) sampled tuples into
// the centres and continues in the trivial assignment when n <= k
{
    CodeGen& codegen = *context->codegen;
    IRPtr tupleCount = context->statePointer(tupleCountSlot);
    // The count starts from zero here and not in setupGlobalState, so a repeated run of the input
    // does not add to an older total.
    tupleCount.store(kmeansInt64(), IRUInt64(codegen, uint64_t(0)));
    // A null pointer means that no thread's reservoir has been seen yet. This variable lives in
    // the generated code because the loop over the threads runs there.
    IRVariable mergedSample(codegen, IRType(IRTypeKind::Int8, 1), "mergedSample");
    mergedSample.store(IRPtr(codegen));
    IRVariable sampleClusterId(codegen, kmeansInt32(), "sampleClusterId");
    sampleClusterId.store(IRUInt32(codegen, 0u));

    struct Merge {
        KMeansTranslator* self;
        IRVariable* mergedSample;
        IRPtr sample;
    } merge{this, &mergedSample, IRPtr()};
    Pipeline::forEachThreadState(*context, [state = &merge]() {
        KMeansTranslator& self = *state->self;
        CompilationContext& context = *self.context;
        CodeGen& codegen = *context.codegen;
        // The thread's tuples move into the shared store, which is what all later scans read.
        emitRuntimeCall(codegen, TempOperator::Descriptors::mergeInto, {self.inputPipeline->localStatePointer(context, self.localTempSlot).id, context.statePointer(self.tempSlot).id});
        IRPtr total = context.statePointer(self.tupleCountSlot);
        IRUInt64 count(&codegen, self.inputPipeline->localStatePointer(context, self.localCountSlot).load(kmeansInt64()));
        total.store(kmeansInt64(), IRUInt64(&codegen, total.load(kmeansInt64())) + count);
        state->sample = self.inputPipeline->localStatePointer(context, self.localSampleSlot);
        // The first k tuples were put in without telling the runtime, so the thread's true count
        // is written into the reservoir before it takes part in a merge.
        state->sample.storeMember(kmeansSampleSeenMember, irTypeOfSampleOperator(), count);
        IRPtr merged(&codegen, state->mergedSample->load());
        // The first thread's reservoir becomes the target and the others are merged into it. The
        // result thus lives in that thread's local state, and has to be read before the state is
        // destroyed.
        codegen.ifThenElse(
            merged.isNull(), [state]() { state->mergedSample->store(state->sample); },
            [state]() {
                CodeGen& codegen = *state->sample.codegen;
                emitRuntimeCall(codegen, SampleOperator::Descriptors::mergeInto, {state->sample.id, state->mergedSample->load()});
            });
    });

    // Without any initialised thread state there is no sample to read
    struct Centres {
        KMeansTranslator* self;
        IRVariable* mergedSample;
        IRVariable* sampleClusterId;
        IRPtr end;
        uint32_t values[1];
    } centres{this, &mergedSample, &sampleClusterId, IRPtr(), {}};
    codegen.ifThen(IRPtr(&codegen, mergedSample.load()).isNotNull(), [state = &centres]() {
        KMeansTranslator& self = *state->self;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 total(&codegen, self.context->statePointer(self.tupleCountSlot).load(kmeansInt64()));
        IRPtr merged(&codegen, state->mergedSample->load());
        IRPtr storage(&codegen, merged.loadMember(kmeansSampleDataMember, irTypeOfSampleOperator()));
        IRUInt64 limit(codegen, uint64_t(self.clusterCount()));
        // Fewer tuples than clusters leave the rest of the buffer unfilled, so reading stops at
        // the smaller number: with k = 5 and 3 tuples, three entries are visited.
        IRUInt64 n(&codegen, (total < limit).select(total.id, limit.id));
        state->end = storage.elementAtValue(n, kmeansPointer());
        state->values[0] = storage.id;
        CodeGen::CarriedValue carried[] = {{storage.id, "samplePtr"}};
        uint32_t phis[1];
        codegen.loopWithValues("clusterSamples", storage != state->end, 1, carried, state->values, phis, [state](LoopContext& loop) -> CodeGen::LoopBodyResult {
            KMeansTranslator& self = *state->self;
            CodeGen& codegen = *state->end.codegen;
            IRPtr samplePtr(&codegen, state->values[0]);
            IRPtr tuple(&codegen, samplePtr.load(kmeansPointer()));
            // An empty entry ends the copying before the pointer is followed.
            loop.exitIf(tuple.isNull(), state->values, 1);
            IRUInt32 cluster(&codegen, state->sampleClusterId->load());
            std::vector<IRDouble> keys = self.loadKeys(tuple);
            IRPtr centre = self.centrePointer(cluster);
            // The coordinates are copied out of the tuple, since the centres move away from the
            // sampled points in later passes.
            for (uint32_t j = 0; j < keys.size(); ++j) centre.storeAt(static_cast<int32_t>(j), kmeansDouble(), keys[j]);
            IRUInt32 nextCluster = cluster + 1u;
            state->sampleClusterId->store(nextCluster);
            // This second bound keeps the writes within the k centres; entry k is reserved as
            // scratch space.
            loop.exitIf(nextCluster >= self.clusterCount(), state->values, 1);
            IRPtr next = samplePtr.elementAt(1, kmeansPointer());
            state->values[0] = next.id;
            return {next != state->end, 0};
        });
    });

    // Both steps are created up front because each is a jump target: the trivial step returns to
    // next, and the test below chooses between the two.
    uint32_t next = context->addPlanStep();
    uint32_t trivial = context->addPlanStep();
    {
        PlanStepScope scope(*context, trivial, "assignTrivialClusters");
        // Raising the flag makes the iteration's loop condition false, as there is nothing left to
        // improve. The pass number stays 0, so the output reads slot 0, the one the trivial
        // assignment fills.
        context->statePointer(doneSlot).store(kmeansInt8(), IRUInt8(codegen, uint8_t(1)));
        generateTrivialAssignment();
        context->emitReturn(next);
    }
    // This load belongs to the current step, so at run time it happens before the trivial step
    // reuses the same state slot as its id counter.
    IRUInt64 stored(&codegen, tupleCount.load(kmeansInt64()));
    // With k = 5, an input of 5 tuples still takes the trivial path and 6 tuples start the
    // iteration. An empty input is trivial as well.
    context->returnByCondition(stored <= IRUInt64(codegen, uint64_t(clusterCount())), trivial, next);
    context->beginPlanStep(next, "planStep");
}
//---------------------------------------------------------------------------
void KMeansTranslator::generateTrivialAssignment()
// Each morsel reserves a block of consecutive ids with one atomic add
{
    CodeGen& codegen = *context->codegen;
    // From here the slot serves as a 32-bit counter of handed-out ids. The total it held is no
    // longer needed on this path, and at most k ids are given out.
    context->statePointer(tupleCountSlot).atomicStore(kmeansInt32(), IRUInt32(codegen, 0u));
    inputPipeline->addStep(
        *context, this, "assignTrivialClusters", [this](IRPtr jobArea) { emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {jobArea.id, context->statePointer(tempSlot).id}); },
        [this](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            auto [begin, end] = kmeansMorselBounds(morsel);
            // Dividing the byte length by the tuple size gives the number of tuples, so 144 bytes
            // of 48-byte tuples make 3.
            IRUInt32 count(IRUInt64(end.distance(begin, kmeansInt8())) / IRUInt64(codegen, tupleSize()));
            // The add yields the value from before it, which is the first id of the block. Two
            // morsels of 3 and 2 tuples get 0 to 2 and 3 to 4, or 2 to 4 and 0 to 1 if the second
            // comes first; ids are distinct but their order is not fixed.
            IRUInt32 first(&codegen, context->statePointer(tupleCountSlot).atomicAdd(kmeansInt32(), count));
            struct Numbering {
                KMeansTranslator* self;
                IRPtr end;
                uint32_t values[2];
            } numbering{this, end, {begin.id, first.id}};
            CodeGen::CarriedValue carried[] = {{begin.id, "tuple"}, {first.id, "clusterId"}};
            uint32_t phis[2];
            // Pointer and id advance together as two carried values, so the shared counter is
            // touched once per morsel and not once per tuple.
            codegen.loopWithValues("tuples", begin != end, 2, carried, numbering.values, phis, [state = &numbering](LoopContext&) -> CodeGen::LoopBodyResult {
                CodeGen& codegen = *state->end.codegen;
                IRPtr tuple(&codegen, state->values[0]);
                IRUInt32 cluster(&codegen, state->values[1]);
                state->self->clusterSlot(tuple, IRUInt32(codegen, 0u)).store(kmeansInt32(), cluster);
                IRPtr next = kmeansByteOffset(tuple, IRUInt64(codegen, state->self->tupleSize()));
                state->values[0] = next.id;
                state->values[1] = (cluster + 1u).id;
                return {next != state->end, 0};
            });
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void KMeansTranslator::consumeMeans(ConsumerContext& /*consumer*/)
// Count and sums of the tuple's current cluster in the thread's accumulators
{
    CodeGen& codegen = *context->codegen;
    // The pass number is loaded once per morsel, which is enough because it changes between
    // passes, in finishReassociation.
    IRUInt32 iteration(&codegen, context->statePointer(iterationSlot).load(kmeansInt32()));
    auto [begin, end] = kmeansCurrentMorsel(*context);
    auto add = [this, iteration](IRPtr point) {
        CodeGen& codegen = *context->codegen;
        std::vector<IRDouble> keys = loadKeys(point);
        // The slot holds a real cluster here, since the means run from pass 1 on and the pass
        // before has assigned every tuple.
        IRUInt32 cluster(&codegen, clusterSlot(point, iteration).load(kmeansInt32()));
        IRPtr count = accumulatorPointer(cluster);
        // A plain load and store suffice, as the accumulator belongs to the running thread alone.
        count.store(kmeansInt64(), IRUInt64(&codegen, count.load(kmeansInt64())) + uint64_t(1));
        IRPtr sums = kmeansByteOffset(count, IRUInt64(codegen, uint64_t(8)));
        for (uint32_t j = 0; j < keys.size(); ++j) {
            auto index = static_cast<int32_t>(j);
            sums.storeAt(index, kmeansDouble(), IRDouble(&codegen, sums.loadAt(index, kmeansDouble())) + keys[j]);
        }
    };
    kmeansTupleLoop("points", "point", begin, end, tupleSize(), add);
}
//---------------------------------------------------------------------------
void KMeansTranslator::finishMeans()
// Per cluster: the threads' counts and sums added into the scratch entry k,
// then divided once; a cluster without tuples keeps its centre
{
    CodeGen& codegen = *context->codegen;
    IRVariable numPoints(codegen, kmeansInt64(), "numPoints");
    // The centres 0 to k - 1 stay untouched while a cluster is being summed, because the additions
    // go into the entry behind them.
    IRPtr scratch = centrePointer(IRUInt32(codegen, clusterCount()));
    auto merge = [this, &numPoints, scratch](IRUInt32 cluster) {
        CodeGen& codegen = *context->codegen;
        struct Check {
            CodeGen* codegen;
        } check{&codegen};
        // Cancellation is checked in every tenth round, first at cluster 9 and then at 19, which
        // keeps the call's cost small for many clusters.
        codegen.ifThen(((cluster + 1u) % 10u) == 0u, [state = &check]() { emitRuntimeCall(*state->codegen, RuntimeFunctions::Descriptors::checkForCancellation, {}); });
        // The count and the scratch sums are shared by all rounds, so they are cleared before each
        // cluster.
        numPoints.store(IRUInt64(codegen, uint64_t(0)));
        for (uint32_t j = 0; j < dimensionCount(); ++j) scratch.storeAt(static_cast<int32_t>(j), kmeansDouble(), IRDouble(codegen, 0.0));
        struct Sum {
            KMeansTranslator* self;
            IRVariable* numPoints;
            IRPtr scratch;
            IRUInt32 cluster;
        } sum{this, &numPoints, scratch, cluster};
        Pipeline::forEachThreadState(*context, [state = &sum]() {
            CodeGen& codegen = *state->scratch.codegen;
            // Computed inside the callback so that it refers to the thread whose state is being
            // visited.
            IRPtr count = state->self->accumulatorPointer(state->cluster);
            state->numPoints->store(IRUInt64(&codegen, state->numPoints->load()) + IRUInt64(&codegen, count.load(kmeansInt64())));
            IRPtr sums = kmeansByteOffset(count, IRUInt64(codegen, uint64_t(8)));
            for (uint32_t j = 0; j < state->self->dimensionCount(); ++j) {
                auto index = static_cast<int32_t>(j);
                state->scratch.storeAt(index, kmeansDouble(), IRDouble(&codegen, state->scratch.loadAt(index, kmeansDouble())) + IRDouble(&codegen, sums.loadAt(index, kmeansDouble())));
            }
        });
        IRUInt64 points(&codegen, numPoints.load());
        // The test avoids dividing by zero and leaves the centre of an empty cluster where it was.
        // As an example, one thread with 2 points summing to 6 and another with 3 points summing
        // to 9 give 15 / 5 = 3.
        codegen.ifThen(points > uint64_t(0), [state = &sum]() {
            CodeGen& codegen = *state->scratch.codegen;
            IRDouble n = IRDouble::fromInt(IRValue(&codegen, state->numPoints->load()));
            IRPtr centre = state->self->centrePointer(state->cluster);
            for (uint32_t j = 0; j < state->self->dimensionCount(); ++j) {
                auto index = static_cast<int32_t>(j);
                centre.storeAt(index, kmeansDouble(), IRDouble(&codegen, state->scratch.loadAt(index, kmeansDouble())) / n);
            }
        });
    };
    kmeansClusterLoop(codegen, 0, clusterCount(), merge);
}
//---------------------------------------------------------------------------
void KMeansTranslator::consumeReassociation(ConsumerContext& /*consumer*/)
// The nearest centre by squared distance, the lowest cluster among equals;
// the new assignment goes into the other cluster slot
{
    CodeGen& codegen = *context->codegen;
    IRUInt32 iteration(&codegen, context->statePointer(iterationSlot).load(kmeansInt32()));
    // The best cluster and its distance are variables, not carried values, because the update
    // inside the cluster loop happens under a condition. They are created once per morsel and
    // reset for each tuple.
    IRVariable currentCluster(codegen, kmeansInt32(), "currentCluster");
    IRVariable currentDistance(codegen, kmeansDouble(), "currentDistance");
    IRPtr changed = iterationPipeline->localStatePointer(*context, changedPointsSlot);
    auto [begin, end] = kmeansCurrentMorsel(*context);
    auto assign = [this, iteration, &currentCluster, &currentDistance, changed](IRPtr point) {
        CodeGen& codegen = *context->codegen;
        std::vector<IRDouble> keys = loadKeys(point);
        // Cluster 0 serves as the first candidate, so no artificial starting distance is needed
        // and the search can begin at cluster 1.
        currentCluster.store(IRUInt32(codegen, 0u));
        currentDistance.store(emitSquaredDistance(keys, loadDoubles(centrePointer(IRUInt32(codegen, 0u)))));
        auto nearer = [this, &keys, &currentCluster, &currentDistance](IRUInt32 cluster) {
            CodeGen& codegen = *context->codegen;
            IRDouble distance = emitSquaredDistance(keys, loadDoubles(centrePointer(cluster)));
            struct Better {
                IRVariable* currentCluster;
                IRVariable* currentDistance;
                IRUInt32 cluster;
                IRDouble distance;
            } better{&currentCluster, &currentDistance, cluster, distance};
            // The strict comparison keeps the earlier cluster on a tie. If clusters 1 and 3 are
            // both at distance 4, cluster 1 stays.
            codegen.ifThen(distance < IRDouble(&codegen, currentDistance.load()), [state = &better]() {
                state->currentCluster->store(state->cluster);
                state->currentDistance->store(state->distance);
            });
        };
        kmeansClusterLoop(codegen, 1, clusterCount(), nearer);
        IRUInt32 previous(&codegen, clusterSlot(point, iteration).load(kmeansInt32()));
        IRUInt32 current(&codegen, currentCluster.load());
        // The old slot is left alone, so the comparison below still has the assignment this pass
        // started from.
        nextClusterSlot(point, iteration).store(kmeansInt32(), current);
        struct Count {
            IRPtr changed;
        } count{changed};
        // In pass 0 the old value is the no-cluster marker, so the count then equals the number of
        // tuples.
        codegen.ifThen(current != previous, [state = &count]() {
            CodeGen& codegen = *state->changed.codegen;
            state->changed.store(kmeansInt64(), IRUInt64(&codegen, state->changed.load(kmeansInt64())) + uint64_t(1));
        });
    };
    kmeansTupleLoop("points", "point", begin, end, tupleSize(), assign);
}
//---------------------------------------------------------------------------
void KMeansTranslator::finishReassociation()
// A fixed number of passes when the setting asks for one, else until at
// most a thousandth of the tuples changed their cluster in a pass after
// the first
{
    CodeGen& codegen = *context->codegen;
    IRVariable totalChangedPoints(codegen, kmeansInt64(), "totalChangedPoints");
    totalChangedPoints.store(IRUInt64(codegen, uint64_t(0)));
    struct Total {
        KMeansTranslator* self;
        IRVariable* totalChangedPoints;
    } total{this, &totalChangedPoints};
    // The threads' change counts are added into one total, which is used by the convergence test
    // but not by the fixed number of passes.
    Pipeline::forEachThreadState(*context, [state = &total]() {
        KMeansTranslator& self = *state->self;
        CodeGen& codegen = *self.context->codegen;
        IRUInt64 changed(&codegen, self.iterationPipeline->localStatePointer(*self.context, self.changedPointsSlot).load(kmeansInt64()));
        state->totalChangedPoints->store(IRUInt64(&codegen, state->totalChangedPoints->load()) + changed);
    });
    IRPtr iterationPointer = context->statePointer(iterationSlot);
    IRUInt32 iteration(&codegen, iterationPointer.load(kmeansInt32()));
    struct Check {
        KMeansTranslator* self;
        IRPtr iterationPointer;
        IRUInt32 iteration;
    } check{this, iterationPointer, iteration};
    auto setDone = [state = &check]() { state->self->context->statePointer(state->self->doneSlot).store(kmeansInt8(), IRUInt8(*state->iteration.codegen, uint8_t(1))); };
    // The setting is read while the code is generated, so the chosen way of stopping is built into
    // the plan.
    uint32_t fixed = kmeansFixedIterations.get();
    if (fixed) {
        // The number grows before the test, but the test uses the value loaded earlier. With a
        // setting of 3 the passes are numbered 0 to 3, and as pass 0 skips the means, the centres
        // are updated three times.
        iterationPointer.store(kmeansInt32(), iteration + 1u);
        codegen.ifThen(iteration >= fixed, setDone);
        return;
    }
    IRUInt64 tuples(&codegen, context->statePointer(tupleCountSlot).load(kmeansInt64()));
    IRUInt64 changed(&codegen, totalChangedPoints.load());
    // The division is on integers: 5000 tuples allow 5 changes, while 999 tuples allow none and so
    // need a pass in which nothing moved.
    IRBool converged = (iteration > 0u).andIfPresent(changed <= tuples / uint64_t(1000));
    // The pass number grows only when another pass follows. On convergence it stays, so the output
    // reads the slot this pass started from, the assignment its centres were computed from.
    codegen.ifThenElse(converged, setDone, [state = &check]() { state->iterationPointer.store(kmeansInt32(), state->iteration + 1u); });
}
//---------------------------------------------------------------------------
void KMeansTranslator::setupJob(IRPtr jobArea)
// One morsel per chunk of the shared store
{
    emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::init, {jobArea.id, context->statePointer(tempSlot).id});
}
//---------------------------------------------------------------------------
void KMeansTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Every stored tuple with its payload, its dimension values and the cluster
// of the final assignment bound
{
    CodeGen& codegen = *context->codegen;
    // The number left by the last pass selects the slot to report; after the trivial assignment it
    // is still 0.
    IRUInt32 iteration(&codegen, context->statePointer(iterationSlot).load(kmeansInt32()));
    auto [begin, end] = kmeansMorselBounds(localState);
    auto pass = [this, &consumer, iteration](IRPtr tuple) {
        CodeGen& codegen = *context->codegen;
        std::vector<SQLValue> values;
        layout.loadRow(values, 1, IRBytePtr(&codegen, tuple.id, 0));
        // A nested context per tuple keeps the bindings from reaching the surrounding consumer.
        ConsumerContext output(consumer);
        uint32_t d = dimensionCount();
        // The payload sits behind the dimensions: with 2 dimensions and 3 payload columns, values
        // 0 and 1 are coordinates and values 2 to 4 the payload.
        for (uint32_t i = 0; i < payloadIUs.size(); ++i) output.bindIU(payloadIUs[i], values[d + i]);
        IRUInt32 cluster(&codegen, clusterSlot(tuple, iteration).load(kmeansInt32()));
        // The id is bound without a NULL flag, as its type excludes NULL.
        output.bindIU(kmeans().getClusterId(), SQLValue{&codegen, cluster.id, SQLValue::noValue, kmeansClusterType, 0});
        for (uint32_t j = 0; j < d; ++j) output.bindIU(kmeans().getDimensions()[j].iu.get(), values[j]);
        output.consume();
    };
    kmeansTupleLoop("tuples", "tuple", begin, end, tupleSize(), pass);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
