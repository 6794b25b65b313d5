/*
 * Emits the code that joins several inputs through one hash trie per input; the methods here
 * generate runtime calls and do not touch tuples themselves. The constructor fixes tuple layouts
 * and state offsets, and the other emitters address partitions, tries and iterators through them.
 * Tuples reaching consume go into per-thread local partitions, afterPipeline merges these into the
 * input's global partition and trie, and setupJob and produceMorsel then enumerate the tries for
 * the parent pipeline. generateFunctions has to come before setupGlobalState, because the index of
 * the generated hash function is written into each trie descriptor.
 */
#include "cts/codegen/algebra/joins/MultiwayJoinTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/MultiWayJoin.hpp"
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/joins/HashTrieJoinEnumeration.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The radix bits of each of the two partitioning passes
constexpr uint32_t multiwayRadixBits = 7;
/// The member "source" of a RadixPartition::ExchangeMorsel
constexpr int32_t exchangeSourceMember = 0;
/// The member "partition" of a RadixPartition::ExchangeMorsel
constexpr int32_t exchangePartitionMember = 1;
/// The member "from" of a RadixPartition::ScanMorsel
constexpr int32_t partitionScanFromMember = 0;
/// The member "to" of a RadixPartition::ScanMorsel
constexpr int32_t partitionScanToMember = 1;
//---------------------------------------------------------------------------
/// A byte pointer
const IRType& multiwayBytePointer()
// A static
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // so the returned reference stays valid for any caller that keeps it.
    static const IRType type(IRTypeKind::Int8, 1);
    return type;
}
//---------------------------------------------------------------------------
/// The IR type i32
const IRType& multiwayInt32()
// A static
{
    static const IRType type(IRTypeKind::Int32);
    return type;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
MultiwayJoinTranslator::MultiwayJoinTranslator(CompilationContext& context, MultiWayJoin* op, Pipeline* parent, IUSet* requiredIUs)
    : ParallelTranslator(context, op, parent->addSource(this, Pipeline::useParallelInput(op)))
// Residuals, the input pipelines with their keys and translators, the
// layouts, then the state, in the order the pipelines run
{
    // The caller's set is moved from and must not be relied on afterwards. With a null pointer the
    // set starts empty and holds just what the residuals add below.
    if (requiredIUs) required = std::move(*requiredIUs);
    const auto& inputs = op->getInputs();
    const auto& outputs = op->getOutputs();
    inputCount = static_cast<uint32_t>(inputs.size());
    outputCount = static_cast<uint32_t>(outputs.size());
    // State that belongs to the build side is sized by inputs, the iterators by outputs. The two
    // counts can differ, so an output number must not be used to index an input's vector without
    // going through its input member.
    inputPipelines.resize(inputCount);
    layouts.resize(inputCount);
    partitionOffsets.resize(inputCount);
    localPartitionOffsets.resize(inputCount);
    trieOffsets.resize(inputCount);
    iteratorOffsets.resize(outputCount);

    for (const ExpressionPtr& residual : op->getResiduals()) {
        // This has to happen before the per-input sets are computed: an IU used only by a residual
        // would otherwise be neither requested from its input nor stored in the tuple. The
        // translator is registered with the parent pipeline, since residuals are checked during
        // enumeration and not while an input is read.
        residual->collectIUs(required);
        context.createExpressionTranslator(residual.get(), parent);
    }

    std::vector<IUSet> inputRequired(inputCount), payload(inputCount);
    // Running total of key groups over the inputs seen so far, which gives each group a plan-wide
    // number. With inputs of two, zero and two groups the offsets are 0, 2 and 3, as the keyless
    // input still counts for one group.
    uint32_t hashLevel = 0;
    for (uint32_t i = 0; i < inputCount; ++i) {
        inputPipelines[i] = std::make_unique<Pipeline>(this, 0, nullptr);
        // The map is keyed by the Pipeline's address, which is stable because the vector holds
        // owning pointers and not the pipelines themselves.
        pipelineIndex[inputPipelines[i].get()] = i;
        inputRequired[i] = computeAvailableIUs(inputs[i].op.get()).intersection(required);
        // The copy is taken before the key expressions add their IUs to inputRequired. An IU
        // needed only to compute a key is thus requested from the input but not stored as payload;
        // the computed key is stored instead.
        payload[i] = inputRequired[i];
        InputLayout& layout = layouts[i];
        layout.hashLevelOffset = hashLevel;
        for (const auto& group : inputs[i].joinKeys) {
            // Taken before the group's parts are appended, so it is the position of the group's
            // first part. Groups of two parts and one part give the starts 0 and 2, and the
            // closing entry below adds 3.
            layout.groupStarts.push_back(layout.keyCount());
            for (const auto& part : group.key) {
                part.expression->collectIUs(inputRequired[i]);
                layout.keys.push_back({part.expression.get(), part.compareType, Collation{}});
                // Key expressions are evaluated while the input is read, so their translators
                // belong to the input's pipeline and not to the parent.
                context.createExpressionTranslator(part.expression.get(), inputPipelines[i].get());
            }
        }
        // A keyless input's tuples all share the hash of its empty group
        if (layout.groupStarts.empty()) layout.groupStarts.push_back(0);
        // The closing entry lets group g be read as the range from groupStarts[g] to groupStarts[g
        // + 1] without a special case for the last group. For a keyless input the starts are 0 and
        // 0: one group with an empty range.
        layout.groupStarts.push_back(layout.keyCount());
        hashLevel += layout.groupCount();
    }
    classes = op->getEquivalenceClasses();
    // The number stored is the output's, as in the operator's own classes. If the operator has the
    // class {0, 1} and output 2 reads a keyless input, the result is {0, 1}, {2}. The
    // single-member class gives that input a level of its own in the enumeration.
    for (uint32_t k = 0; k < outputCount; ++k)
        if (inputs[outputs[k].input].joinKeys.empty()) classes.push_back({k});
    for (const auto& output : outputs)
        for (const OutputMapping& alias : output.aliases)
            if (required.contains(alias.iu.get())) {
                // The consumer asks for the alias, which the input does not produce, so the
                // request is translated to the IU behind it. The cast is unchecked and relies on
                // originalIU being a plain IU reference.
                IU* source = static_cast<IURefExpression&>(*alias.originalIU).getIU();
                // Both sets need the source: the first makes the input deliver it, the second
                // keeps it in the stored tuple for the enumeration to read.
                inputRequired[output.input].insert(source);
                payload[output.input].insert(source);
            }

    for (uint32_t i = 0; i < inputCount; ++i) {
        {
            // The inner block ends the guard's lifetime before the operator's own state for this
            // input is allocated below.
            StateObjectGuard guard(context, inputPipelines[i].get(), false);
            // The input's translator is created only now because the alias loop above could still
            // enlarge its required set.
            context.createTranslator(inputs[i].op.get(), inputPipelines[i].get(), IUSet(inputRequired[i]));
        }
        InputLayout& layout = layouts[i];
        std::vector<TupleLayout::Key> keys;
        for (const KeyEntry& key : layout.keys) keys.push_back({key.expression, key.compareType});
        // The payload must be complete here, since the layout determines slotSize(). The global
        // partition, the local partitions and the trie descriptor all take their tuple size from
        // it and have to agree.
        layout.tuple.computeLayout(keys.data(), layout.keyCount(), payload[i], true);
        partitionOffsets[i] = context.allocateState(sizeof(RadixPartition), alignof(RadixPartition));
        localPartitionOffsets[i] = inputPipelines[i]->allocateLocalState(sizeof(RadixPartitionLocal), alignof(RadixPartitionLocal));
        trieOffsets[i] = context.allocateState(sizeof(LinearProbingHashTrie), alignof(LinearProbingHashTrie));
    }
    // The pipelines are linked in input order: each one names its predecessor, and the first has
    // none.
    for (uint32_t i = 0; i < inputCount; ++i) parent->addInputPipeline(inputPipelines[i].get(), i ? inputPipelines[i - 1].get() : nullptr);
    // One iterator per output, in the parent's local state, so that each thread walks the tries
    // with its own cursors. Outputs that name the same input get separate iterators over the same
    // trie.
    for (uint32_t k = 0; k < outputCount; ++k) iteratorOffsets[k] = parent->allocateLocalState(sizeof(LinearProbingHashTrie::Iterator), alignof(LinearProbingHashTrie::Iterator));
    joinOperatorOffset = parent->allocateLocalState(sizeof(HashTrieJoinOperator), alignof(HashTrieJoinOperator));
}
//---------------------------------------------------------------------------
MultiwayJoinTranslator::~MultiwayJoinTranslator()
// The pipelines go with the vector
{
}
//---------------------------------------------------------------------------
MultiWayJoin& MultiwayJoinTranslator::join() const
// The translated operator
{
    // The unchecked cast holds because the constructor accepts nothing but a MultiWayJoin as the
    // operator.
    return *static_cast<MultiWayJoin*>(op);
}
//---------------------------------------------------------------------------
IRPtr MultiwayJoinTranslator::partition(uint32_t input) const
// Global state
{
    return context->statePointer(partitionOffsets[input]);
}
//---------------------------------------------------------------------------
IRPtr MultiwayJoinTranslator::localPartition(uint32_t input) const
// The input pipeline's local state
{
    // The address is relative to whichever local state is current in the generated code, so this
    // may be used only where a thread state of that input's pipeline is in effect, as in
    // materialize or inside forEachThreadState.
    return inputPipelines[input]->localStatePointer(*context, localPartitionOffsets[input]);
}
//---------------------------------------------------------------------------
IRPtr MultiwayJoinTranslator::trie(uint32_t input) const
// Global state
{
    return context->statePointer(trieOffsets[input]);
}
//---------------------------------------------------------------------------
IRPtr MultiwayJoinTranslator::iterator(uint32_t output) const
// The parent pipeline's local state
{
    return pipeline->localStatePointer(*context, iteratorOffsets[output]);
}
//---------------------------------------------------------------------------
IRPtr MultiwayJoinTranslator::joinOperator() const
// The parent pipeline's local state
{
    return pipeline->localStatePointer(*context, joinOperatorOffset);
}
//---------------------------------------------------------------------------
IRUInt64 MultiwayJoinTranslator::hashKeyGroup(uint32_t input, uint32_t group, const SQLValue* keyValues) const
// The group's key positions in order, each under its collation
{
    const InputLayout& layout = layouts[input];
    std::vector<PackedValue> packed;
    // The index p is a position among all keys of the input, so callers pass the complete key
    // array and not a slice. With starts 0, 2, 3, group 1 reads keyValues[2]. An empty range packs
    // nothing, which is why all tuples of a keyless input get the same hash.
    for (uint32_t p = layout.groupStarts[group]; p < layout.groupStarts[group + 1]; ++p) {
        PackedValue entry{keyValues[p], {}};
        // A raw copy sized by the destination, so the collation has to provide at least that many
        // bytes.
        std::memcpy(entry.packing.data(), layout.keys[p].collation.data(), entry.packing.size());
        packed.push_back(entry);
    }
    CodeGen& codegen = *context->codegen;
    return IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), false).id);
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::generateFunctions()
// "hash"(tuple, level): a switch over the global key-group numbers, the
// last one also serving as the default
{
    CodeGen& codegen = *context->codegen;
    IRValue tuple, level;
    const FunctionBuilder::Parameter parameters[] = {{"tuple", multiwayBytePointer(), &tuple}, {"level", multiwayInt32(), &level}};
    FunctionBuilder builder(codegen, FunctionName("hash", 1), IRType(IRTypeKind::Int64), parameters, 2, FunctionKind::Trampoline);
    // Kept for setupGlobalState, which passes it to the runtime trie as the function to call for
    // hashing a tuple at a given level.
    hashFunction = builder.getFunctionIndex();
    std::vector<CodeGen::SwitchCase> cases;
    std::vector<std::pair<uint32_t, uint32_t>> groups;
    for (uint32_t i = 0; i < inputCount; ++i)
        for (uint32_t d = 0; d < layouts[i].groupCount(); ++d) {
            // The case value is the global group number. An input with offset 2 handles its group
            // 1 under level 3, so one function serves all the tries. Cases and groups are filled
            // in step, and the same index later finds both.
            cases.push_back({static_cast<int32_t>(layouts[i].hashLevelOffset + d), codegen.createBlock("hash")});
            groups.emplace_back(i, d);
        }
    // Each input has at least one key group, so this happens only for a join without inputs. It
    // also protects the size() - 1 and back() below, which need a non-empty vector.
    if (cases.empty()) {
        codegen.returnValue(IRUInt64(codegen, uint64_t(0)));
        return;
    }
    // The last case is left out of the list and its block is passed as the default. With five
    // groups, levels 0 to 3 are tested and level 4 falls through, as would any other value.
    codegen.switchOn(level, cases.data(), static_cast<uint32_t>(cases.size() - 1), cases.back().block);
    for (size_t c = 0; c < cases.size(); ++c) {
        codegen.setInsertBlock(cases[c].block);
        auto [input, group] = groups[c];
        SQLValueVector values;
        // Keys are read back from the stored row, which starts behind the trie's Tuple header, the
        // same offset materialize writes to. All keys of the input are loaded, although the block
        // hashes only one group.
        layouts[input].tuple.loadKeys(values, 1, IRBytePtr(&codegen, tuple.id, sizeof(LinearProbingHashTrie::Tuple)));
        // Sharing hashKeyGroup with materialize is essential: the hash computed here for an
        // input's group 0 must equal the one its tuples were partitioned by.
        codegen.returnValue(hashKeyGroup(input, group, layouts[input].tuple.keyValues(values).data()));
    }
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::setupGlobalState()
// Per input its partition, its trie descriptor and its trie
{
    CodeGen& codegen = *context->codegen;
    for (uint32_t i = 0; i < inputCount; ++i) {
        const InputLayout& layout = layouts[i];
        initializePartition(i);
        // Zeroed first: the padding is part of the emitted constant
        LinearProbingHashTrie::TrieDescriptor descriptor;
        std::memset(&descriptor, 0, sizeof(descriptor));
        descriptor.levelCount = layout.groupCount();
        descriptor.levelOffset = layout.hashLevelOffset;
        // The descriptor wants the row size without the header, whereas slotSize() includes the
        // link word. A row of 20 bytes is padded to 24 and occupies a slot of 32.
        descriptor.tupleSize = layout.slotSize() - sizeof(LinearProbingHashTrie::Tuple);
        descriptor.hashFunctionId = hashFunction;
        std::string name = "trie_descriptor_" + std::to_string(i);
        // The descriptor is filled in while generating code and embedded as constant data, so
        // every value in it must already be final, the hash function index included.
        IRPtr constant = codegen.globalData(&descriptor, sizeof(descriptor), name.size(), name.data());
        emitRuntimeCall(codegen, LinearProbingHashTrie::Descriptors::init, {trie(i).id, context->globalState().id, constant.id});
    }
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::initializePartition(uint32_t input)
// Tuples of the input's slot size, radix bits on both levels, without headers
{
    CodeGen& codegen = *context->codegen;
    IRUInt64 slotSize(codegen, layouts[input].slotSize());
    // The same bit count is passed to the local partitions and to the histogram sampling, and the
    // three must stay equal. Seven bits split the tuples 128 ways in one pass and 16384 ways over
    // both.
    emitRuntimeCall(codegen, RadixPartition::Descriptors::init, {partition(input).id, slotSize.id, IRUInt32(codegen, multiwayRadixBits).id, IRUInt32(codegen, multiwayRadixBits).id, IRBool(codegen, false).id});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::cleanupGlobalState()
// Partition, then trie, per input
{
    CodeGen& codegen = *context->codegen;
    for (uint32_t i = 0; i < inputCount; ++i) {
        // This balances the init calls of setupGlobalState. finishPlan keeps the balance by
        // pairing its own destroy with a new init.
        emitRuntimeCall(codegen, RadixPartition::Descriptors::destroy, {partition(i).id});
        emitRuntimeCall(codegen, LinearProbingHashTrie::Descriptors::destroy, {trie(i).id});
    }
}
//---------------------------------------------------------------------------
std::string MultiwayJoinTranslator::displayName()
// The operator's name
{
    return "multiwayjoin";
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::initializeLocalState(Pipeline& target)
// The parent's iterators and join operator, or an input's local partition
{
    CodeGen& codegen = *context->codegen;
    if (&target == pipeline) {
        const MultiWayJoin& mwj = join();
        // Iterators come first, then the join operator, then the registrations, because
        // registering uses the address of both objects and they must be initialised by then.
        for (uint32_t k = 0; k < outputCount; ++k) emitRuntimeCall(codegen, LinearProbingHashTrie::Iterator::Descriptors::init, {iterator(k).id, trie(mwj.getOutputs()[k].input).id});
        emitRuntimeCall(codegen, HashTrieJoinOperator::Descriptors::init, {joinOperator().id, IRUInt32(codegen, static_cast<uint32_t>(classes.size())).id});
        // The class index is the level at which the iterator takes part. For classes {0, 1}, {2},
        // iterators 0 and 1 are registered under 0 and iterator 2 under 1. The class count passed
        // above includes the classes added for keyless inputs.
        for (uint32_t c = 0; c < classes.size(); ++c)
            for (uint32_t member : classes[c]) emitRuntimeCall(codegen, HashTrieJoinOperator::Descriptors::registerIterator, {joinOperator().id, iterator(member).id, IRUInt32(codegen, c).id});
        return;
    }
    auto found = pipelineIndex.find(&target);
    // A pipeline that is neither the parent nor one of the inputs has no local state of this
    // operator, so nothing is emitted for it.
    if (found == pipelineIndex.end()) return;
    uint32_t i = found->second;
    emitRuntimeCall(codegen, RadixPartitionLocal::Descriptors::init, {localPartition(i).id, IRUInt64(codegen, layouts[i].slotSize()).id, IRUInt64(codegen, uint64_t(0)).id, Pipeline::threadCount(*context).id, IRUInt32(codegen, multiwayRadixBits).id});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::destroyLocalState(Pipeline& target)
// The parent's iterators and join operator, or an input's local partition
{
    CodeGen& codegen = *context->codegen;
    if (&target == pipeline) {
        for (uint32_t k = 0; k < outputCount; ++k) emitRuntimeCall(codegen, LinearProbingHashTrie::Iterator::Descriptors::destroy, {iterator(k).id});
        emitRuntimeCall(codegen, HashTrieJoinOperator::Descriptors::destroy, {joinOperator().id});
        return;
    }
    auto found = pipelineIndex.find(&target);
    // The same lookup as in initializeLocalState, so that exactly the states initialised there are
    // destroyed here.
    if (found != pipelineIndex.end()) emitRuntimeCall(codegen, RadixPartitionLocal::Descriptors::destroy, {localPartition(found->second).id});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::afterPipeline(Pipeline& target)
// Only input pipelines are followed by work
{
    auto found = pipelineIndex.find(&target);
    // The parent pipeline is not in the map, so its end triggers nothing.
    if (found != pipelineIndex.end()) buildTrie(target, found->second);
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::finishPlan(Pipeline& target)
// The partition and the trie of an input before it runs again; its local
// partitions are re-initialised with the pipeline's local states. The
// partition is made anew: a cleared one keeps its tuple total, which the
// next run's sources would add to, so that every run would size its output
// and its trie for all runs so far
{
    auto found = pipelineIndex.find(&target);
    if (found == pipelineIndex.end()) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, RadixPartition::Descriptors::destroy, {partition(found->second).id});
    initializePartition(found->second);
    // The trie is only cleared, and its init with the descriptor is not emitted again. Its size
    // for the next run is set by prepareForInsertEntries in buildTrie.
    emitRuntimeCall(codegen, LinearProbingHashTrie::Descriptors::clear, {trie(found->second).id});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::consume(ConsumerContext& consumer)
// Tuples of an input pipeline are materialised; the parent pipeline has none
{
    const Pipeline* target = consumer.scope->pipeline;
    if (target == pipeline) return;
    // Unlike the lookups elsewhere, at() throws for an unknown pipeline: a tuple can come only
    // from the parent or from one of the input pipelines.
    materialize(consumer, pipelineIndex.at(target));
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::materialize(ConsumerContext& consumer, uint32_t input)
// Keys cast to their compare types (a tuple whose key cannot be cast, NULL
// for a non-nullable compare type included, is dropped), the hash of key
// group 0, then the tuple behind the entry's link word. Everything is
// evaluated before the branch, so that owned strings are freed on every path
{
    CodeGen& codegen = *context->codegen;
    const InputLayout& layout = layouts[input];
    TransientValueVector values;
    // Both flags start out absent, which is a fact known while generating code and differs from a
    // generated value of false. They become present only if some check has to be done at run time.
    IRBool failed, nullKeys;
    layout.tuple.prepareKeysStrict(consumer, values, failed, &nullKeys);
    layout.tuple.evaluatePayload(consumer, values);
    for (uint32_t a = 0; a < layout.tuple.keyCount; ++a) {
        const SQLValue& key = values[a].value;
        // Applies to a key stored under a non-nullable type whose value still carries a null flag:
        // the flag is added to the reasons for dropping the tuple. Under a nullable compare type
        // NULL is a legal key and the flag is ignored here.
        if (!typeword::isNullable(layout.tuple.attributes[a].type) && key.isNull != SQLValue::noValue) nullKeys = nullKeys.orIfPresent(IRBool(&codegen, key.isNull));
    }
    failed = IRBool::orIfPresentPair(failed, nullKeys);
    struct Store {
        MultiwayJoinTranslator* self;
        TransientValueVector* values;
        uint32_t input;
    } store{this, &values, input};
    // The callback holds a single pointer into this stack frame, so it has to run before
    // materialize returns. Both uses below satisfy that.
    auto body = [state = &store]() {
        MultiwayJoinTranslator& self = *state->self;
        CodeGen& codegen = *self.context->codegen;
        const TupleLayout& tuple = self.layouts[state->input].tuple;
        std::vector<SQLValue> keys;
        // Collected per key position, not per stored attribute, because hashKeyGroup indexes its
        // array by position.
        for (uint32_t p = 0; p < tuple.keyPositionCount(); ++p) keys.push_back(tuple.valueAt(*state->values, p));
        IRUInt64 hash = self.hashKeyGroup(state->input, 0, keys.data());
        // The hash goes in first, as it decides where the entry belongs; the call returns the
        // address of the new entry, whose row is then written in place behind the header.
        IRPtr entry(&codegen, emitRuntimeCall(codegen, RadixPartitionLocal::Descriptors::addEntry, {self.localPartition(state->input).id, hash.id}).id);
        tuple.storeTuple(*state->values, IRBytePtr(&codegen, entry.id, sizeof(LinearProbingHashTrie::Tuple)));
    };
    // Decided while generating code: if no key can fail, the tuple is stored without any branch.
    if (failed.isPresent())
        codegen.ifThen(!failed, body);
    else
        body();
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::buildTrie(Pipeline& target, uint32_t input)
// "sampleHistograms", the sources' registration, "exchangeMorsels", then in
// a new plan step the root table and "mergePartitions"
{
    CodeGen& codegen = *context->codegen;
    // The callbacks below receive only a pointer to this local struct, so it must outlive every
    // addPerObjectStep and addStep call of the function.
    struct Build {
        MultiwayJoinTranslator* self;
        uint32_t input;
    } build{this, input};
    // Runs once per local partition, found by its offset in the thread's local state, and has to
    // precede the exchange.
    target.addPerObjectStep(*context, this, localPartitionOffsets[input], "sampleHistograms", [state = &build](ConsumerContext&, IRPtr local) {
        CodeGen& codegen = *local.codegen;
        emitRuntimeCall(codegen, RadixPartitionLocal::Descriptors::sampleHistogram, {local.id, IRUInt32(codegen, multiwayRadixBits).id});
    });

    // The exchange has a slot for every worker of the run, which may have
    // more workers than the plan was compiled for; the sources are numbered
    // densely over the thread states that exist, at most one per worker
    emitRuntimeCall(codegen, RadixPartition::Descriptors::prepareExchange, {partition(input).id, Pipeline::threadCount(*context).id});
    // The counter is a variable of the generated code, because the number of thread states is
    // known only at run time. Three existing states are registered as sources 0, 1 and 2.
    IRVariable sources(codegen, multiwayInt32(), "sources");
    sources.store(IRUInt32(codegen, 0u));
    struct Register {
        MultiwayJoinTranslator* self;
        IRVariable* counter;
        uint32_t input;
    } registration{this, &sources, input};
    Pipeline::forEachThreadState(*context, [state = &registration]() {
        CodeGen& codegen = *state->counter->codegen;
        IRUInt32 index(&codegen, state->counter->load());
        // Inside the loop localPartition refers to the thread state being visited, so each round
        // registers a different thread's partition under the next number.
        emitRuntimeCall(codegen, RadixPartition::Descriptors::registerSource, {state->self->partition(state->input).id, state->self->localPartition(state->input).id, index.id});
        state->counter->store(index + 1u);
    });
    // Must follow the last registration, since the output is sized by the tuple total the sources
    // have contributed.
    emitRuntimeCall(codegen, RadixPartition::Descriptors::allocate, {partition(input).id});

    target.addStep(
        *context, this, "exchangeMorsels", [state = &build](IRPtr job) { emitRuntimeCall(*job.codegen, RadixPartition::Descriptors::setupExchangeJob, {state->self->partition(state->input).id, job.id}); },
        [state = &build](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *morsel.codegen;
            const IRType& type = irTypeOfRadixPartitionExchangeMorsel();
            // A morsel is one pair of source and partition number, so different workers can move
            // different parts of the same local partition.
            IRPtr source(&codegen, morsel.loadMember(exchangeSourceMember, type));
            IRUInt32 number(&codegen, morsel.loadMember(exchangePartitionMember, type));
            emitRuntimeCall(codegen, RadixPartition::Descriptors::exchange, {state->self->partition(state->input).id, source.id, number.id});
        },
        [state = &build](IRPtr job) { emitRuntimeCall(*job.codegen, RadixPartition::Descriptors::destroyExchangeJob, {state->self->partition(state->input).id, job.id}); });
    // Closes the exchange after its last morsel and before anything reads the partition as a
    // whole.
    emitRuntimeCall(codegen, RadixPartition::Descriptors::finishExchange, {partition(input).id});
    context->beginPlanStep(context->addPlanStep(), "");

    IRUInt64 count(&codegen, emitRuntimeCall(codegen, RadixPartition::Descriptors::getTupleCount, {partition(input).id}).id);
    // The trie is prepared for the full tuple count before the parallel step starts, so that
    // workers insert into a table that already has its size. For an empty input the count is
    // simply 0.
    emitRuntimeCall(codegen, LinearProbingHashTrie::Descriptors::prepareForInsertEntries, {trie(input).id, count.id});
    target.addStep(
        *context, this, "mergePartitions", [state = &build](IRPtr job) { emitRuntimeCall(*job.codegen, RadixPartition::Descriptors::setupScanJob, {state->self->partition(state->input).id, job.id}); },
        [state = &build](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *morsel.codegen;
            const IRType& type = irTypeOfRadixPartitionScanMorsel();
            IRPtr from(&codegen, morsel.loadMember(partitionScanFromMember, type));
            IRPtr to(&codegen, morsel.loadMember(partitionScanToMember, type));
            // The tuples are handed over as the address range of the morsel. They were hashed and
            // laid out by materialize, so this step needs neither the keys nor the layout.
            emitRuntimeCall(codegen, LinearProbingHashTrie::Descriptors::insertEntries, {state->self->trie(state->input).id, from.id, to.id});
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::setupJob(IRPtr jobArea)
// Over the root slots of the input of the first class's first member
{
    // Classes hold output numbers, so the input is found through the output. If the first class is
    // {2, 0} and output 2 reads input 1, the scan runs over trie 1. This requires at least one
    // class with at least one member.
    uint32_t driver = join().getOutputs()[classes[0][0]].input;
    emitRuntimeCall(*context->codegen, LinearProbingHashTrie::ScanJob::Descriptors::init, {jobArea.id, trie(driver).id});
}
//---------------------------------------------------------------------------
void MultiwayJoinTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The level-by-level enumeration of the morsel's root slots
{
    // The enumeration works on this translator by reference and lives only for this call, so
    // whatever must survive between morsels belongs in the local state.
    HashTrieJoinEnumeration enumeration(*this, consumer);
    enumeration.produceMorsel(localState);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
