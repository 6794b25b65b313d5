/*
 * Generates the code of a join that bounds values of its left input by expressions of its right
 * input, searching kd-trees over the stored left tuples. The constructor picks the band predicates
 * as tree dimensions, sorts the needed IUs to the inputs and lays out the stored tuple.
 * consumeBuild stores left tuples in per-worker collectors and, with equality keys, counts them
 * per key; afterwards emitBuildTree places the tuple pointers in one array and has it ordered into
 * one tree or one tree per key group. consumeProbe evaluates a right tuple's bounds and walks the
 * fitting tree, and emitNodeCheck applies the whole condition to the candidates. Join types that
 * output build tuples keep a marker byte ahead of each tuple, which emitFlushLeft reads after the
 * probe.
 */
#include "cts/codegen/algebra/joins/KdBandJoinTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstddef>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char kdBandJoinSource[] = "cts/codegen/algebra/joins/KdBandJoinTranslator";
/// The flag of values loaded from a stored tuple
constexpr uint8_t loadedValueFlag = 1;
/// The words of the probe's search stack: 64 frames of (begin, end, dimension)
constexpr uint32_t searchStackWords = 192;
//---------------------------------------------------------------------------
/// A pointer to bytes
IRType bytePointerType()
{
    return IRType(IRTypeKind::Int8, 1);
}
/// The byte
IRType byteType()
{
    return IRType(IRTypeKind::Int8);
}
/// The 64-bit word
IRType wordType()
{
    return IRType(IRTypeKind::Int64);
}
//---------------------------------------------------------------------------
/// The address bytes behind pointer
IRPtr advance(IRPtr pointer, int32_t bytes)
{
    // A zero offset hands back the same pointer, so no address computation is emitted for it.
    return bytes ? pointer.elementAt(bytes, byteType()) : pointer;
}
/// The pointer stored at address
IRPtr loadPointer(IRPtr address)
{
    return IRPtr(address.codegen, address.load(bytePointerType()));
}
/// The word stored at address
IRUInt64 loadWord(IRPtr address)
{
    return IRUInt64(address.codegen, address.load(wordType()));
}
/// The result of a run-time call as a pointer
IRPtr pointerResult(IRValue value)
{
    return IRPtr(value.codegen, value.id);
}
//---------------------------------------------------------------------------
/// The band predicate's value, lower and upper bound
Expression* bandArgument(Expression* band, uint32_t index)
{
    // Index 0 is the value, 1 the lower and 2 the upper bound. The cast is unchecked, so band must
    // be a NaryExpression with three arguments, as the residuals taken into bandConditions are.
    return static_cast<NaryExpression*>(band)->getArguments()[index].get();
}
/// The collation of the band predicate's comparisons
const PackingInfo* bandCollation(Expression* band)
{
    return &static_cast<NaryExpression*>(band)->getCollation();
}
//---------------------------------------------------------------------------
/// Do all IUs of the expression come from the input?
bool comesFrom(Join& join, Expression* expression, Operator* input)
{
    IUSet ius;
    expression->collectIUs(ius);
    // An expression without IUs, such as a constant, counts as coming from neither input. A band
    // with a constant bound is therefore not accepted by moveLeftValuedBandsFirst.
    if (ius.empty()) return false;
    // A single IU without a producer, made by the join itself or coming from the other input
    // settles the answer as false.
    for (IU* iu : ius)
        if (!iu->producer || iu->producer == &join || join.childTowards(iu->producer) != input) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Moves the BETWEEN residuals whose value comes from the left input and
/// whose bounds come from the right one to the front; returns their number
uint32_t moveLeftValuedBandsFirst(Join& join, JoinKeys& keys)
{
    // placed is both the number of bands found and the slot for the next one, so the residuals
    // before it are accepted bands at every step. With residuals [r, b1, b2], index 1 swaps to
    // [b1, r, b2] and index 2 to [b1, b2, r], and the result is 2. The other residuals may change
    // their order.
    uint32_t placed = 0;
    for (size_t index = 0; index < keys.residuals.size(); ++index) {
        Expression* residual = keys.residuals[index];
        // The kind is tested before the cast, and the argument count before the arguments 1 and 2
        // are read.
        if (residual->getKind() != ExpressionKind::Nary) continue;
        auto* between = static_cast<NaryExpression*>(residual);
        if (between->getOperation() != operation::Between || between->getArguments().size() != 3) continue;
        auto& arguments = between->getArguments();
        if (!comesFrom(join, arguments[0].get(), join.getInput(0)) || !comesFrom(join, arguments[1].get(), join.getInput(1)) || !comesFrom(join, arguments[2].get(), join.getInput(1))) continue;
        std::swap(keys.residuals[index], keys.residuals[placed++]);
    }
    return placed;
}
//---------------------------------------------------------------------------
/// A manual loop: the head block, entered when enter holds, and the exit block
struct LoopBlocks {
    uint32_t head;
    uint32_t done;

    /// Creates the blocks and branches into the loop when enter holds (always without enter)
    LoopBlocks(CodeGen& codegen, std::optional<IRBool> enter) : head(codegen.createBlock("loop")), done(codegen.createBlock("loopDone")) {
        // Without enter the first iteration runs unconditionally, so the body has to handle an
        // empty input itself. A loop over a range that may be empty passes enter, since close
        // tests only after an iteration.
        if (enter)
            codegen.conditionalBranch(*enter, head, done);
        else
            codegen.branch(head);
        // Code emitted after the constructor is the loop body. Loop variables have to be loaded
        // there anew, because every iteration enters through this block.
        codegen.setInsertBlock(head);
    }
    /// Ends an iteration: back to the head while the condition holds, then continues after the loop
    void close(CodeGen& codegen, IRBool again) const {
        // The branch leaves from the block that is current now, which need not be head: the body
        // may have opened blocks of its own.
        codegen.conditionalBranch(again, head, done);
        codegen.setInsertBlock(done);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KdBandJoinTranslator::KdBandJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs)
    : JoinTranslator(context, *join, parent->addTranslator(this, 1), requiredIUs ? IUSet(*requiredIUs) : IUSet()), buildPipeline(this, 1, nullptr), joinKeys(std::make_unique<JoinKeys>())
// The band predicates lead the residuals, oriented with the value on the left
{
    // Input 0 is the build side, whose tuples are stored, and input 1 the probe side, whose tuples
    // run through the parent pipeline.
    Operator* left = join->getInput(0);
    Operator* right = join->getInput(1);
    Expression* condition = join->getCondition();

    join->splitCondition(*joinKeys, false);
    std::vector<BandCondition> bands = join->findBandConditions(context.optimizerOptions, *joinKeys, true);
    dimensionCount = static_cast<uint32_t>(bands.size());
    // The band search never serves a three-valued mark, but the tree needs its dimensions
    if (!dimensionCount && markMode() == 1) dimensionCount = moveLeftValuedBandsFirst(*join, *joinKeys);
    // Later code needs at least one dimension: the partition function takes its default target
    // from cases.back(), and the search takes the next dimension modulo dimensionCount.
    if (!dimensionCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(kdBandJoinSource, "kd-band join without band condition"));
    // Relies on the bands standing first among the residuals, so that dimension d of the tree is
    // residual d. The compare functions, the partition function, the search and the node check
    // index bandConditions by the same d.
    bandConditions.assign(joinKeys->residuals.begin(), joinKeys->residuals.begin() + dimensionCount);
    // The bands may have been turned around: the condition's IUs only now
    condition = join->getCondition();

    // Sort the needed IUs to the sides that produce them
    IUSet needed(this->requiredIUs);
    if (condition) condition->collectIUs(needed);
    for (IU* iu : needed) {
        // IUs made by the join itself or by no operator come from neither input and stay out of
        // both sets.
        if (!iu->producer || iu->producer == join) continue;
        Operator* side = join->childTowards(iu->producer);
        if (side == left)
            leftIUs.insert(iu);
        else if (side == right)
            rightIUs.insert(iu);
    }

    // The left input, then the right one; with a build marker the right input counts as a state object too
    {
        StateObjectGuard guard(context, &buildPipeline, false);
        context.createTranslator(left, &buildPipeline, IUSet(leftIUs));
        if (!needsBuildMarker(join->getType())) guard.release();
        context.createTranslator(right, parent, IUSet(rightIUs));
    }
    if (condition) context.createExpressionTranslator(condition, parent);

    createMagicTranslator(*join, context, buildPipeline, magicPipeline);
    parent->addInputPipeline(&buildPipeline, nullptr);

    // Band values and equality keys in their own types; the groups take the
    // keys in the type both sides are compared in, which a value of either
    // side may lack an image in (a bigint against an integer key)
    std::vector<TupleLayout::Key> keys;
    // Band values come first, in dimension order, then the equality keys. With two bands and one
    // key the positions are 0, 1 and 2, so slot d of the loaded keys is dimension d.
    for (Expression* band : bandConditions) {
        Expression* value = bandArgument(band, 0);
        keys.push_back({value, value->getType()});
    }
    for (auto& key : joinKeys->keys) {
        auto converts = [&key](Expression* side) { return typeword::withNullable(side->getType(), false) != typeword::withNullable(key.keyType, false); };
        // The group key type is nullable as soon as the key or one side can be NULL or a side
        // needs a conversion, because groupKeys turns a failed conversion into NULL. It stays not
        // nullable only if none of this holds.
        bool nullable = typeword::isNullable(key.keyType) || typeword::isNullable(key.left->getType()) || typeword::isNullable(key.right->getType()) || converts(key.left) || converts(key.right);
        equiKeyTypes.push_back(typeword::withNullable(key.keyType, nullable));
        keys.push_back({key.left, key.left->getType()});
    }
    tupleLayout.computeLayout(keys.data(), static_cast<uint32_t>(keys.size()), leftIUs, true);

    // The tree and the cursors live in the state shared by the workers, the collector in the build
    // pipeline's local state. The 8-byte cursors are aligned to 8 because workers advance them
    // with atomic adds.
    treeOffset = context.allocateState(sizeof(KdTreeOperator), alignof(KdTreeOperator));
    treeCursorOffset = context.allocateState(8, 8);
    collectorOffset = buildPipeline.allocateLocalState(sizeof(KdTreeLocalCollector), alignof(KdTreeLocalCollector));
    hasEquiKeys = !joinKeys->keys.empty();
    if (hasEquiKeys) {
        groupCountOffset = context.allocateState(8, 8);
        // The rows of the group tables hold the keys in the common comparison type, while
        // tupleLayout keeps the left keys in their own type. groupKeys converts from one to the
        // other.
        keyRowLayout.setTypes(equiKeyTypes.data(), static_cast<uint32_t>(equiKeyTypes.size()));
    }
    if (padsWithNulls(join->getType())) parent->addRequiredIUs(this->requiredIUs);
    // A three-valued mark must see the candidates whose condition is NULL,
    // which the search by band values and keys skips
    visitEveryTuple = markMode() == 1;
}
//---------------------------------------------------------------------------
KdBandJoinTranslator::~KdBandJoinTranslator()
// Members in reverse order, then the base
{
}
//---------------------------------------------------------------------------
Join& KdBandJoinTranslator::join() const
{
    return static_cast<Join&>(*op);
}
//---------------------------------------------------------------------------
uint32_t KdBandJoinTranslator::markMode() const
// A nullable marker tells NULL from FALSE
{
    // Gives 1 only for a LeftMark or RightMark join whose marker is nullable, and 0 for the rest,
    // including a mark join without a marker IU. The value 1 makes the search visit every tuple.
    JoinType type = join().getType();
    if (type != JoinType::LeftMark && type != JoinType::RightMark) return 0;
    IU* marker = join().getMarker();
    return (marker && typeword::isNullable(marker->type)) ? 1 : 0;
}
//---------------------------------------------------------------------------
IRPtr KdBandJoinTranslator::treePointer()
{
    return context->statePointer(treeOffset);
}
//---------------------------------------------------------------------------
IRPtr KdBandJoinTranslator::collectorPointer()
{
    // This is the running worker's own collector, which is why the counters in its tables are
    // updated without atomics.
    return buildPipeline.localStatePointer(*context, collectorOffset);
}
//---------------------------------------------------------------------------
IRBytePtr KdBandJoinTranslator::tupleData(IRPtr stored) const
// One marker byte for the join types that mark build tuples
{
    // Code that reads or writes tuple values goes through this offset: types with a build marker
    // keep the values from byte 1 on, the others from byte 0. The stored pointer itself addresses
    // the marker byte where there is one.
    return IRBytePtr(stored.codegen, stored.id, needsBuildMarker(join().getType()) ? 1 : 0);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> KdBandJoinTranslator::groupKeys(const std::vector<SQLValue>& values, std::vector<TransientValue>& owned) const
// Failures become NULL: such a value joins no partner by the key, and the
// whole condition decides every candidate of the NULL group
{
    // values must be in the order of equiKeyTypes. The converted keys are appended to owned, which
    // may already hold other values, and the returned keys are those same values. The caller
    // therefore frees owned only after the last use of the keys.
    std::vector<SQLValue> keys;
    for (uint32_t j = 0; j < values.size(); ++j) {
        // The build, the grouped copy and the probe all convert here, so that keys have one type
        // before they are hashed and compared. With an integer key type, the bigint 5000000000 has
        // no 32-bit image and becomes NULL.
        owned.push_back(TransientValue::fromValue(castValue(values[j], equiKeyTypes[j], 1)));
        keys.push_back(owned.back().value);
    }
    return keys;
}
//---------------------------------------------------------------------------
IRUInt64 KdBandJoinTranslator::hashKeys(const std::vector<SQLValue>& keys) const
// The hash-table form of the packing, each key under its collation
{
    CodeGen& codegen = *context->codegen;
    std::vector<PackedValue> records;
    // Each key is packed with the collation that emitKeyCheck later compares it with. Build,
    // grouped copy and probe depend on getting the same hash for the same keys, or a lookup would
    // miss its group.
    for (uint32_t j = 0; j < keys.size(); ++j) records.push_back({keys[j], joinKeys->keys[j].collation});
    return IRUInt64(&codegen, generateValuePacking(codegen, records.data(), static_cast<uint32_t>(records.size()), true).id);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitKeyCheck(IRPtr entry, const std::vector<SQLValue>& keys, uint32_t missBlock)
// The key row starts the entry
{
    // Code emitted after this call runs only when the keys match the stored row; otherwise control
    // goes to missBlock, where the search moves to the next slot. The check is needed because
    // different keys can share a hash word.
    std::vector<SQLValue> stored;
    keyRowLayout.loadRow(stored, loadedValueFlag, IRBytePtr(entry.codegen, entry.id, 0));
    std::vector<Collation> collations;
    for (auto& key : joinKeys->keys) collations.push_back(key.collation);
    combineConditions(keys.data(), stored.data(), collations.data(), static_cast<uint32_t>(keys.size()), missBlock);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::declareFunctions()
// "joined" for the padded join types only
{
    // The helper is declared here and gets its body in generateFunctions. The same padsWithNulls
    // test guards every place that defines it or passes it on.
    if (padsWithNulls(join().getType())) createHelperFunction(joined, *context, "joined");
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::generateFunctions()
// "joined", one "compare" per dimension, "partition"
{
    if (padsWithNulls(join().getType())) generateJoinedFunction(*this, joined, requiredIUs);
    // The list is filled in dimension order, since setupGlobalState copies it into the descriptor
    // by position. Clearing it keeps a second run from appending to old ids.
    compareFunctionIds.clear();
    for (uint32_t dimension = 0; dimension < dimensionCount; ++dimension) compareFunctionIds.push_back(generateCompareFunction(dimension));
    partitionFunctionId = generatePartitionFunction();
}
//---------------------------------------------------------------------------
uint32_t KdBandJoinTranslator::generateCompareFunction(uint32_t dimension)
// ("left", "right"): the three-way order of the two stored tuples' band values
{
    CodeGen& codegen = *context->codegen;
    IRValue left, right;
    const FunctionBuilder::Parameter parameters[] = {{"left", bytePointerType(), &left}, {"right", bytePointerType(), &right}};
    FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 2, FunctionKind::Trampoline);
    SQLValueVector leftValues, rightValues;
    // Both parameters are stored tuple pointers as they lie in the tree array, so tupleData has to
    // skip the marker byte first.
    tupleLayout.loadKeys(leftValues, loadedValueFlag, tupleData(IRPtr(&codegen, left.id)));
    tupleLayout.loadKeys(rightValues, loadedValueFlag, tupleData(IRPtr(&codegen, right.id)));
    Expression* band = bandConditions[dimension];
    // The order uses the band's collation, as the partition function and the search do. The search
    // drops subtrees by this order, so a different comparison here would lose matches.
    codegen.returnValue(emitCompare(tupleLayout.valueSlot(leftValues, dimension), tupleLayout.valueSlot(rightValues, dimension), bandCollation(band), false));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
uint32_t KdBandJoinTranslator::generatePartitionFunction()
// ("tuples", "tuplesEnd", "pivotRange", "dimension", "globalPivot", "unused"):
// below | equal | above the pivot in the dimension, branch-free per element
{
    CodeGen& codegen = *context->codegen;
    IRValue tuplesValue, endValue, rangeValue, dimensionValue, pivotValue, unusedValue;
    const FunctionBuilder::Parameter parameters[] = {{"tuples", bytePointerType(), &tuplesValue}, {"tuplesEnd", bytePointerType(), &endValue}, {"pivotRange", bytePointerType(), &rangeValue}, {"dimension", bytePointerType(), &dimensionValue}, {"globalPivot", bytePointerType(), &pivotValue}, {"unused", bytePointerType(), &unusedValue}};
    FunctionBuilder builder(codegen, FunctionName("partition", 1), IRType(IRTypeKind::Int32), parameters, 6, FunctionKind::Trampoline);
    IRPtr tuples(&codegen, tuplesValue.id), tuplesEnd(&codegen, endValue.id), pivotRange(&codegen, rangeValue.id), pivot(&codegen, pivotValue.id);

    // The dimension arrives as a pointer to a 32-bit number. It is read once and selects a block
    // made for that dimension, so the element loop itself holds no test of it.
    IRInt32 dimension(&codegen, IRPtr(&codegen, dimensionValue.id).load(IRType(IRTypeKind::Int32)));
    std::vector<CodeGen::SwitchCase> cases;
    for (uint32_t d = 0; d < dimensionCount; ++d) cases.push_back({static_cast<int32_t>(d), codegen.createBlock("dim")});
    // The last dimension's block doubles as the default target, so no separate default block is
    // created.
    codegen.switchOn(dimension, cases.data(), static_cast<uint32_t>(cases.size()), cases.back().block);

    for (uint32_t d = 0; d < dimensionCount; ++d) {
        codegen.setInsertBlock(cases[d].block);
        SQLValueVector pivotValues;
        // The pivot is a stored tuple like the elements; its value is loaded once, ahead of the
        // loop.
        tupleLayout.loadKeys(pivotValues, loadedValueFlag, tupleData(pivot));
        SQLValue pivotKey = tupleLayout.valueSlot(pivotValues, d);

        // Between iterations [tuples, writer0) holds values below the pivot, [writer0, writer1)
        // equal ones and [writer1, iter) values above it. All three pointers start at tuples, so
        // an empty input returns the empty range (tuples, tuples).
        IRVariable iter(codegen, bytePointerType(), "iter"), writer0(codegen, bytePointerType(), "writer0"), writer1(codegen, bytePointerType(), "writer1");
        iter.store(tuples);
        writer0.store(tuples);
        writer1.store(tuples);
        LoopBlocks body(codegen, tuples < tuplesEnd);
        IRPtr current(&codegen, iter.load()), less0(&codegen, writer0.load()), less1(&codegen, writer1.load());
        // The element has to be read before the stores below, since the first of them overwrites
        // its slot.
        IRPtr element = loadPointer(current);
        SQLValueVector elementValues;
        tupleLayout.loadKeys(elementValues, loadedValueFlag, tupleData(element));
        // The pivot is the first operand, so a positive order means that the element lies below
        // the pivot. Such an element moves both writers, an equal one only writer1, and one above
        // the pivot moves neither.
        IRInt32 order = emitCompare(pivotKey, tupleLayout.valueSlot(elementValues, d), bandCollation(bandConditions[d]), false);
        IRBool less = order > 0, lessOrEqual = order >= 0;
        IRPtr target(&codegen, less.select(less0.id, less1.id));
        // A rotation: the first above element moves to the current slot, the first equal one to
        // the slot this frees, and the new element to target. For an element not below the pivot
        // target is less1, which makes it a swap. With pivot 5, the keys 7, 5, 3 are unchanged by
        // the first step, become 5, 7, 3 and then 3, 5, 7, with writer0 at 1 and writer1 at 2. The
        // order of the stores matters, as the first two read a slot that the next one overwrites.
        current.store(bytePointerType(), loadPointer(less1));
        less1.store(bytePointerType(), loadPointer(target));
        target.store(bytePointerType(), element);
        // The comparison result is itself the step, 0 or 1 elements, so no branch depends on the
        // data.
        writer0.store(less0.elementAtValue(IRUInt64(less), bytePointerType()));
        writer1.store(less1.elementAtValue(IRUInt64(lessOrEqual), bytePointerType()));
        IRPtr next = current.elementAt(1, bytePointerType());
        iter.store(next);
        body.close(codegen, next < tuplesEnd);

        // The caller gets the two ends of the equal range: elements before the first are below the
        // pivot, those from the second on above it. For the keys 3, 5, 7 and pivot 5 these are the
        // positions 1 and 2.
        pivotRange.storeAt(0, bytePointerType(), IRValue(&codegen, writer0.load()));
        pivotRange.storeAt(1, bytePointerType(), IRValue(&codegen, writer1.load()));
        codegen.returnValue(IRInt32(codegen, 0));
    }
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::setupGlobalState()
// The descriptor names the generated functions for the run-time operator
{
    CodeGen& codegen = *context->codegen;
    std::vector<uint32_t> descriptor;
    // The words are the dimension count, the partition function and one compare function per
    // dimension; two dimensions give 4 words, or 16 bytes. The ids are set by generateFunctions,
    // which has to run first.
    descriptor.push_back(dimensionCount);
    descriptor.push_back(partitionFunctionId);
    descriptor.insert(descriptor.end(), compareFunctionIds.begin(), compareFunctionIds.end());
    static constexpr char name[] = "sortDescriptor";
    IRPtr data = codegen.globalData(descriptor.data(), descriptor.size() * sizeof(uint32_t), sizeof(name) - 1, name);
    emitRuntimeCall(codegen, KdTreeOperator::Descriptors::init, {treePointer().id, context->globalState().id, data.id});
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::cleanupGlobalState()
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, KdTreeOperator::Descriptors::clear, {treePointer().id});
    emitRuntimeCall(codegen, KdTreeOperator::Descriptors::destroy, {treePointer().id});
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::initializeLocalState(Pipeline& pipeline)
// Only the build pipeline has a collector; its tables hold a key row and a counter
{
    if (&pipeline != &buildPipeline) return;
    CodeGen& codegen = *context->codegen;
    // This size leaves out the 8-byte hash word ahead of each entry. A key row of 16 bytes gives
    // 24, and emitGroupSteps walks the workers' tables in steps of 8 + 16 + 8 = 32 bytes, so the
    // two must change together.
    uint64_t entrySize = hasEquiKeys ? keyRowLayout.getTotalSize() + 8 : 8;
    emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::init, {collectorPointer().id, IRUInt64(codegen, entrySize).id});
    magicInitializeLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::destroyLocalState(Pipeline& pipeline)
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, KdTreeLocalCollector::Descriptors::destroy, {collectorPointer().id});
    magicDestroyLocalState(join(), *context, pipeline);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::finishPlan(Pipeline& pipeline)
// Before the build pipeline runs again
{
    if (&pipeline != &buildPipeline) return;
    emitRuntimeCall(*context->codegen, KdTreeOperator::Descriptors::clear, {treePointer().id});
    magicFinishPlan(join(), *context);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::consume(ConsumerContext& consumer)
// By the pipeline the tuple comes from
{
    // The left input feeds buildPipeline and the right one the parent pipeline, so a scope other
    // than the build's means a probe tuple.
    if (consumer.scope->pipeline == &buildPipeline)
        consumeBuild(consumer);
    else
        consumeProbe(consumer);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitGroupLookup(IRPtr table, IRUInt64 hash, GroupCandidate onCandidate)
// Loop "collisions" over the slots with an equal hash word
{
    // The callback's code is emitted once, as the loop body, and runs for one slot after the
    // other. If control falls out of it, the group was found and the loop ends; a jump to
    // missBlock tries the next slot. When no slot matches, control simply goes on behind the loop,
    // so a caller notices a miss only by the callback's missing effects.
    CodeGen& codegen = *context->codegen;
    IRPtr first = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookup, {table.id, hash.id}));
    IRVariable slot(codegen, bytePointerType(), "Ptr");
    slot.store(first);
    LoopBlocks collisions(codegen, first.isNotNull());
    IRPtr current(&codegen, slot.load());
    uint32_t missBlock = codegen.createBlock("missBlock");
    // A slot is the 8-byte hash word followed by the entry, so the callback finds the key row at
    // offset 0.
    onCandidate(advance(current, 8), missBlock);
    codegen.branch(collisions.done);
    codegen.setInsertBlock(missBlock);
    IRPtr next = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookupNext, {table.id, current.id}));
    slot.store(next);
    collisions.close(codegen, next.isNotNull());
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitGroupFindOrInsert(IRPtr table, IRUInt64 hash, GroupInsert onInsert, GroupCandidate onCandidate)
// A table without slot array gets its first one; a search that runs out inserts
{
    CodeGen& codegen = *context->codegen;
    IRPtr slots = loadPointer(advance(table, static_cast<int32_t>(offsetof(RobinHoodHashTable, slots))));
    uint32_t create = codegen.createBlock("then"), search = codegen.createBlock("cont");
    codegen.conditionalBranch(slots.isNull(), create, search);
    codegen.setInsertBlock(create);
    emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::checkSize, {table.id});
    codegen.branch(search);
    codegen.setInsertBlock(search);

    IRPtr first = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookup, {table.id, hash.id}));
    IRVariable slot(codegen, bytePointerType(), "Ptr");
    slot.store(first);
    // The loop is entered without a test, because a null slot is the insert case and is handled
    // inside.
    LoopBlocks collisions(codegen, std::nullopt);
    IRPtr current(&codegen, slot.load());
    uint32_t missBlock = codegen.createBlock("missBlock");
    uint32_t insert = codegen.createBlock("then"), candidate = codegen.createBlock("else");
    codegen.conditionalBranch(current.isNull(), insert, candidate);
    codegen.setInsertBlock(insert);
    emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::checkSize, {table.id});
    // The slot from the search is not used after checkSize; the entry comes from this call. It is
    // the entry's own address, whereas lookup returns the slot, which is why only the candidate
    // path skips 8 bytes.
    IRPtr entry = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::insertStoringInplace, {table.id, hash.id}));
    onInsert(entry);
    codegen.branch(collisions.done);
    codegen.setInsertBlock(candidate);
    onCandidate(advance(current, 8), missBlock);
    codegen.branch(collisions.done);
    codegen.setInsertBlock(missBlock);
    slot.store(pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::lookupNext, {table.id, current.id})));
    // The condition is constantly true: the loop is left only through the insertion or through a
    // candidate whose keys match.
    collisions.close(codegen, IRBool(codegen, true));
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::consumeBuild(ConsumerContext& consumer)
// [marker byte] tuple; with equality keys the worker's group of the tuple counts it
{
    CodeGen& codegen = *context->codegen;
    magicConsume(join(), consumer);
    bool marker = needsBuildMarker(join().getType());
    TransientValueVector values;
    tupleLayout.prepareValues(consumer, values);
    // The marker byte is not part of tupleLayout's size. emitFlushLeft steps from tuple to tuple
    // by the same sum.
    uint64_t size = tupleLayout.getSize() + (marker ? 1 : 0);
    IRPtr stored = pointerResult(emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::storeTuple, {collectorPointer().id, IRUInt64(codegen, size).id}));
    // The byte needs a defined state from the start, since emitFlushLeft also reads it for tuples
    // that no probe tuple reached.
    if (marker) stored.store(byteType(), IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
    tupleLayout.storeLazyTuple(values, tupleData(stored));
    // Without equality keys all tuples go into one tree, and no group has to be counted.
    if (!hasEquiKeys) return;

    std::vector<SQLValue> leftKeys;
    for (uint32_t j = 0; j < joinKeys->keys.size(); ++j) leftKeys.push_back(tupleLayout.valueAt(values, equiKeyPosition(j)));
    std::vector<TransientValue> owned;
    std::vector<SQLValue> keys = groupKeys(leftKeys, owned);
    IRUInt64 hash = hashKeys(keys);
    IRPtr table = pointerResult(emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::getHashTable, {collectorPointer().id, hash.id}));
    // The callbacks hold only a pointer to this record. emitGroupFindOrInsert calls them before it
    // returns, so a local record is enough.
    struct Group {
        KdBandJoinTranslator* translator;
        const std::vector<SQLValue>* keys;
    } group{this, &keys};
    emitGroupFindOrInsert(
        table, hash,
        [g = &group](IRPtr entry) {
            KdBandJoinTranslator& self = *g->translator;
            CodeGen& codegen = *self.context->codegen;
            self.keyRowLayout.storeRow(g->keys->data(), IRBytePtr(&codegen, entry.id, 0));
            // The first tuple of a key writes the key row and a count of 1; later ones add 1 in
            // the other callback. The count sizes the worker's slice of the tree array in the
            // grouped copy.
            advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize())).store(wordType(), IRUInt64(codegen, 1));
        },
        [g = &group](IRPtr entry, uint32_t missBlock) {
            KdBandJoinTranslator& self = *g->translator;
            self.emitKeyCheck(entry, *g->keys, missBlock);
            IRPtr counter = advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()));
            counter.store(wordType(), loadWord(counter) + 1);
        });
    // The converted keys may be freed only here, because both the insertion and the comparison
    // code above still use them.
    for (TransientValue& key : owned) key.free();
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::consumeProbe(ConsumerContext& consumer)
// The box, then the tree or the trees of the groups with the probe's keys
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    std::optional<IRVariable> marker;
    IRPtr probeMarker;
    // The marker is a variable of the generated code and starts as Unmatched for each probe tuple.
    // Types without a probe marker pass a null IRPtr on.
    if (needsProbeMarker(type)) {
        marker.emplace(codegen, byteType(), "rightMarker");
        probeMarker = marker->pointer();
        marker->store(IRUInt8(codegen, static_cast<uint8_t>(MarkerState::Unmatched)));
    }
    std::vector<TransientValue> ownedValues;
    std::vector<SQLValue> lower, upper;
    // The bounds are evaluated once per probe tuple, ahead of the search, and owned because each
    // visited node is compared with them. lower[d] and upper[d] belong to dimension d.
    for (Expression* band : bandConditions) {
        ownedValues.push_back(consumer.evaluateOwned(bandArgument(band, 1)));
        lower.push_back(ownedValues.back().value);
        ownedValues.push_back(consumer.evaluateOwned(bandArgument(band, 2)));
        upper.push_back(ownedValues.back().value);
    }

    IRPtr tree = treePointer();
    // With visitEveryTuple the groups are ignored and the whole array is walked as one range. That
    // works even if the array holds many group trees, because without pruning the split rule in
    // emitTreeSearch reaches each position exactly once.
    if (!hasEquiKeys || visitEveryTuple) {
        IRPtr base = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getTree, {tree.id}));
        IRUInt64 size(&codegen, emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getSize, {tree.id}).id);
        emitTreeSearch(consumer, base, size, lower, upper, probeMarker);
    } else {
        // The probe's keys grouped as the build side's. A computed key string
        // is owned until the tuple is done: every candidate group compares it,
        // and an equality would free a temporary one
        std::vector<SQLValue> probed;
        for (auto& key : joinKeys->keys) {
            ownedValues.push_back(consumer.evaluateOwned(key.right));
            probed.push_back(ownedValues.back().value);
        }
        // The converted keys join the bounds and the unconverted keys in one vector, so the loop
        // at the end of the method frees them all.
        std::vector<SQLValue> keys = groupKeys(probed, ownedValues);
        IRUInt64 hash = hashKeys(keys);
        IRPtr table = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getHashTable, {tree.id, hash.id}));
        // A table without slot array holds no group, so the probe tuple has no candidate there. It
        // skips the lookup but still reaches emitProbeTupleResult.
        IRPtr slots = loadPointer(advance(table, static_cast<int32_t>(offsetof(RobinHoodHashTable, slots))));
        uint32_t lookup = codegen.createBlock("then"), skip = codegen.createBlock("cont");
        codegen.conditionalBranch(slots.isNotNull(), lookup, skip);
        codegen.setInsertBlock(lookup);
        struct Search {
            KdBandJoinTranslator* translator;
            ConsumerContext* consumer;
            const std::vector<SQLValue>* keys;
            const std::vector<SQLValue>* lower;
            const std::vector<SQLValue>* upper;
            IRPtr tree;
            IRPtr probeMarker;
        } search{this, &consumer, &keys, &lower, &upper, tree, probeMarker};
        emitGroupLookup(table, hash, [s = &search](IRPtr entry, uint32_t missBlock) {
            KdBandJoinTranslator& self = *s->translator;
            CodeGen& codegen = *self.context->codegen;
            self.emitKeyCheck(entry, *s->keys, missBlock);
            IRPtr range = advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()));
            // The two words are the group's first index and its end. A group at (10, 15) is
            // searched as a tree of 5 tuples based at element 10, so the frames inside the search
            // count from 0.
            IRUInt64 begin = loadWord(range), end = loadWord(advance(range, 8));
            IRPtr all = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getTree, {s->tree.id}));
            IRPtr base = all.elementAtValue(begin, bytePointerType());
            self.emitTreeSearch(*s->consumer, base, end - begin, *s->lower, *s->upper, s->probeMarker);
        });
        codegen.branch(skip);
        codegen.setInsertBlock(skip);
    }
    // Runs once per probe tuple, behind the search of either branch, when probeMarker has its
    // final state. The owned values are freed only afterwards.
    emitProbeTupleResult(consumer, join(), probeMarker, &leftIUs, &rightIUs, &requiredIUs, padsWithNulls(type) ? &joined : nullptr, markMode());
    for (TransientValue& owned : ownedValues) owned.free();
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitTreeSearch(ConsumerContext& consumer, IRPtr base, IRUInt64 size, const std::vector<SQLValue>& lower, const std::vector<SQLValue>& upper, IRPtr probeMarker)
// Loop "kdLookup": pop a frame, test its node in the node's dimension,
// push the subtrees that may hold points of the box, the left one last. A
// large box visits every node, so each step asks whether the query was
// cancelled, as the hash join's chain walk does
{
    CodeGen& codegen = *context->codegen;
    IRPtr cancelled = context->cancellationFlag();
    // Each subtree has at most half the tuples of its parent's range, and the left one is popped
    // first, so one right subtree per level waits on the stack. The frames in use thus grow with
    // the logarithm of the size: 7 tuples need at most 4 of the 64.
    IRVariable stack(codegen, IRType::makeArray(wordType(), searchStackWords), "stack");
    IRVariable stackPointer(codegen, wordType(), "stackptr");
    IRPtr stackBase = stack.pointer();
    // A frame is pushed as begin, end and dimension, so the pop finds them at sp - 3, sp - 2 and
    // sp - 1.
    auto push = [&](IRUInt64 a, IRUInt64 b, IRUInt64 c) {
        IRUInt64 sp(&codegen, stackPointer.load());
        stackBase.storeAtValue(sp, wordType(), a);
        stackBase.storeAtValue(sp + 1, wordType(), b);
        stackBase.storeAtValue(sp + 2, wordType(), c);
        stackPointer.store(sp + 3);
    };
    stackPointer.store(IRUInt64(codegen, 0));
    // The root frame covers the whole range in dimension 0. A size of 0 gives the frame (0, 0),
    // which is dropped as empty, and the search then ends on the empty stack.
    push(IRUInt64(codegen, 0), size, IRUInt64(codegen, 0));

    LoopBlocks lookup(codegen, std::nullopt);
    IRUInt64 sp(&codegen, stackPointer.load());
    uint32_t pop = codegen.createBlock("cont");
    codegen.conditionalBranch(sp == 0, lookup.done, pop);
    codegen.setInsertBlock(pop);
    IRUInt64 dimension(&codegen, stackBase.loadAtValue(sp - 1, wordType()));
    IRUInt64 end(&codegen, stackBase.loadAtValue(sp - 2, wordType()));
    IRUInt64 begin(&codegen, stackBase.loadAtValue(sp - 3, wordType()));
    stackPointer.store(sp - 3);
    uint32_t visit = codegen.createBlock("cont");
    // Subtrees are pushed without a test for emptiness, so empty frames are dropped here, before a
    // node is read.
    codegen.conditionalBranch(begin >= end, lookup.head, visit);
    codegen.setInsertBlock(visit);

    IRPtr node = loadPointer(base.elementAtValue(begin, bytePointerType()));
    // The node of a range stands at begin, and the rest is divided behind mid. For (0, 7) mid is
    // 3, so the left subtree is (1, 4) and the right one (4, 7). For (0, 2) mid is 0, so the left
    // one is empty and the right one is (1, 2). The run-time operator has to lay out the tree by
    // the same rule.
    IRUInt64 mid = begin + (end - begin - 1) / 2;
    SQLValueVector keys;
    tupleLayout.loadKeys(keys, loadedValueFlag, tupleData(node));

    // The node's position against the box in its dimension: bit 1 above, bit 0 below
    std::vector<CodeGen::SwitchCase> cases;
    for (uint32_t d = 0; d < dimensionCount; ++d) cases.push_back({static_cast<int32_t>(d), codegen.createBlock("dim")});
    uint32_t defaultBlock = codegen.createBlock("default"), breakBlock = codegen.createBlock("break");
    codegen.switchOn(IRInt32(dimension), cases.data(), static_cast<uint32_t>(cases.size()), defaultBlock);
    std::vector<CodeGen::PhiEntry> masks;
    for (uint32_t d = 0; d < dimensionCount; ++d) {
        codegen.setInsertBlock(cases[d].block);
        const SQLValue& value = tupleLayout.valueSlot(keys, d);
        const PackingInfo* collation = bandCollation(bandConditions[d]);
        IRBool above = emitCompare(value, upper[d], collation, false) > 0;
        IRBool below = emitCompare(value, lower[d], collation, false) < 0;
        // With the bounds 3 and 9, the value 12 gives 2, the value 1 gives 1 and the value 5 gives
        // 0.
        IRInt32 mask = (IRInt32(above) << 1) | IRInt32(below);
        // The phi has to name the block that branches to it. Emitting the comparisons may have
        // opened further blocks, so the current one is recorded and not the case's first block.
        masks.push_back({codegen.currentBlock(), mask});
        codegen.branch(breakBlock);
    }
    codegen.setInsertBlock(defaultBlock);
    // The dimension starts at 0 and advances modulo dimensionCount, so one of the cases applies in
    // every frame.
    codegen.unreachable();
    codegen.setInsertBlock(breakBlock);
    IRInt32 mask(&codegen, codegen.phi(masks.data(), masks.size()).id);
    // A constant 0 sends each node to the check and both its subtrees onto the stack.
    if (visitEveryTuple) mask = IRInt32(codegen, 0);

    uint32_t check = codegen.createBlock("then"), descend = codegen.createBlock("cont");
    // Lying outside in this one dimension rules out the node itself, though its subtrees may still
    // hold matches. A node inside it still has to pass the other dimensions in emitNodeCheck.
    codegen.conditionalBranch(mask == 0, check, descend);
    codegen.setInsertBlock(check);
    emitNodeCheck(consumer, node, keys, lower, upper, probeMarker, lookup.done);
    codegen.branch(descend);
    codegen.setInsertBlock(descend);

    IRUInt64 split(&codegen, (mid + 1 > end).select(end.id, (mid + 1).id));
    // Each level tests the next dimension and starts over after the last: with two dimensions 0,
    // 1, 0, 1. The tree must have been built with the same sequence, beginning with dimension 0 at
    // the root.
    IRUInt64 next = (dimension + 1) % IRUInt64(codegen, dimensionCount);
    uint32_t pushRight = codegen.createBlock("then"), afterRight = codegen.createBlock("cont");
    // Right of a node above the upper bound the values are at least as high, so that side is
    // skipped: for 12 against 3 to 9, everything there is 12 or more. This relies on the right
    // subtree holding no smaller value in this dimension.
    codegen.conditionalBranch(mask != 2, pushRight, afterRight);
    codegen.setInsertBlock(pushRight);
    push(split, end, next);
    codegen.branch(afterRight);
    codegen.setInsertBlock(afterRight);
    uint32_t pushLeft = codegen.createBlock("then"), afterLeft = codegen.createBlock("cont");
    // The mirror case: left of a node below the lower bound no value is larger than the node's, so
    // none reaches the box. The left range starts at begin + 1 to leave out the node just visited.
    codegen.conditionalBranch(mask != 1, pushLeft, afterLeft);
    codegen.setInsertBlock(pushLeft);
    push(begin + 1, split, next);
    codegen.branch(afterLeft);
    codegen.setInsertBlock(afterLeft);
    IRUInt8 flag(&codegen, cancelled.atomicLoad(IRType(IRTypeKind::Int8)));
    codegen.branchIf(flag != IRUInt8(codegen, 0), codegen.getFunctionBuilder()->cancellationBlock());
    codegen.branch(lookup.head);
    // LoopBlocks::close is not used here: the loop is left by the test for an empty stack or
    // through the searchDone target given to emitNodeCheck.
    codegen.setInsertBlock(lookup.done);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitNodeCheck(ConsumerContext& consumer, IRPtr node, SQLValueVector& keys, const std::vector<SQLValue>& lower, const std::vector<SQLValue>& upper, IRPtr probeMarker, uint32_t searchDone)
// Inside in every dimension, both ends inclusive; then the whole condition through the join base
{
    CodeGen& codegen = *context->codegen;
    IRBool inside;
    // With a box of 2 to 5 by 1 to 3, the point (5, 1) lies on two borders and passes, while (4,
    // 7) fails in the second dimension. In the first round inside is still unset, which
    // andIfPresent has to accept.
    for (uint32_t d = 0; d < dimensionCount; ++d) {
        const SQLValue& value = tupleLayout.valueSlot(keys, d);
        const PackingInfo* collation = bandCollation(bandConditions[d]);
        IRBool notAbove = emitCompare(value, upper[d], collation, false) <= 0;
        IRBool notBelow = emitCompare(value, lower[d], collation, false) >= 0;
        inside = notAbove.andIfPresent(notBelow).andIfPresent(inside);
    }
    // A tuple outside the box, or one compared with a NULL bound, still goes to the condition,
    // whose result may be NULL rather than FALSE.
    if (visitEveryTuple) inside = IRBool(codegen, true);
    uint32_t match = codegen.createBlock("then"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(inside, match, cont);
    codegen.setInsertBlock(match);

    SQLValueVector values;
    // The full tuple is loaded only behind the box test; until then only the key values were read.
    tupleLayout.loadTuple(values, loadedValueFlag, tupleData(node));
    // The left values are bound in a context of their own, so the bindings for this node do not
    // stay in consumer for the code that follows the search.
    ConsumerContext candidate(consumer);
    tupleLayout.bindValues(candidate, values);
    // The condition is evaluated as a whole, bands and equality keys included. The box and the
    // groups only choose candidates: they may let through too much, but must not drop a match.
    Expression* condition = join().getCondition();
    Expression* residuals[1] = {condition};
    JoinType type = join().getType();
    // For types with a build marker, node is the address of the marker byte; the others pass a
    // null pointer. Of the two targets, cont goes on with this node's subtrees and searchDone
    // leaves the search of this tree.
    emitMatch(*this, candidate, join(), residuals, condition ? 1 : 0, &leftIUs, needsBuildMarker(type) ? node : IRPtr(), probeMarker, &rightIUs, &requiredIUs, [](ConsumerContext&) {}, padsWithNulls(type) ? &joined : nullptr, cont, searchDone, markMode());
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::afterPipeline(Pipeline& pipeline)
// After the build: the trees; after the probe: "flushLeft" for the types that output build tuples
{
    if (&pipeline == &buildPipeline) {
        emitBuildTree();
        magicAfterPipeline(join(), *context, pipeline);
    } else if (&pipeline == this->pipeline && needsBuildScan(join().getType())) {
        // The scan is added as a step after the probe pipeline, because the markers are complete
        // only when all probe tuples have been searched.
        pipeline.addStep(
            *context, this, "flushLeft", [this](IRPtr job) { emitRuntimeCall(*context->codegen, KdTreeOperator::ScanJob::Descriptors::init, {job.id, treePointer().id}); },
            [this](ConsumerContext& consumer, IRPtr morsel) { emitFlushLeft(consumer, morsel); }, [](IRPtr) {});
    }
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitBuildTree()
// Merge the collectors, place every tuple pointer, build the trees
{
    CodeGen& codegen = *context->codegen;
    // The collectors are merged before allocateTree runs, since the array needs room for one
    // pointer per stored tuple of all workers.
    Pipeline::forEachThreadState(*context, [this]() {
        CodeGen& codegen = *context->codegen;
        emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::mergeInto, {collectorPointer().id, treePointer().id});
        if (hasEquiKeys) emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::mergeHashTableInto, {collectorPointer().id, treePointer().id});
    });
    emitRuntimeCall(codegen, KdTreeOperator::Descriptors::allocateTree, {treePointer().id});
    if (hasEquiKeys) {
        emitGroupSteps();
    } else {
        context->statePointer(treeCursorOffset).store(wordType(), IRUInt64(codegen, 0));
        // Every worker's pointers into one slice of the tree, reserved with one atomic add
        buildPipeline.addPerObjectStep(*context, this, collectorOffset, "copy", [this](ConsumerContext&, IRPtr collector) {
            CodeGen& codegen = *context->codegen;
            IRPtr tuples = pointerResult(emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::localTuples, {collector.id}));
            IRUInt64 count(&codegen, emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::localSize, {collector.id}).id);
            // The atomic add returns the cursor's old value, which is where the slice starts. If a
            // worker with 3 tuples adds before one with 5, they get [0, 3) and [3, 8) and can
            // write them without further synchronisation.
            IRUInt64 start(&codegen, context->statePointer(treeCursorOffset).atomicAdd(wordType(), count));
            IRPtr base = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getTree, {treePointer().id}));
            IRPtr end = tuples.elementAtValue(count, bytePointerType());
            IRVariable index(codegen, wordType(), "index"), source(codegen, bytePointerType(), "tuplesBegin");
            index.store(start);
            source.store(tuples);
            LoopBlocks merge(codegen, tuples < end);
            IRUInt64 i(&codegen, index.load());
            IRPtr from(&codegen, source.load());
            // Only the pointer is copied. The tuple stays where storeTuple put it, so that memory
            // has to live as long as the tree.
            base.storeAtValue(i, bytePointerType(), loadPointer(from));
            index.store(i + 1);
            IRPtr next = from.elementAt(1, bytePointerType());
            source.store(next);
            merge.close(codegen, next < end);
        });
        // This runs after the copy step, when every slot of the array holds its pointer.
        emitRuntimeCall(codegen, KdTreeOperator::Descriptors::prepareSingleKdTree, {treePointer().id});
    }
    emitKdStepLoop();
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitKdStepLoop()
// The state machine over plan steps: selection passes for the large ranges near the roots, then the subtree job
{
    CodeGen& codegen = *context->codegen;
    // All four steps are created first, because the branches below name steps whose code is
    // emitted later.
    uint32_t select = context->addPlanStep(), subtrees = context->addPlanStep(), partition = context->addPlanStep(), merge = context->addPlanStep();
    auto call = [&](const RuntimeFunctionDescriptor& function) { return emitRuntimeCall(codegen, function, {treePointer().id}); };
    auto job = [&](const RuntimeFunctionDescriptor& setup, const RuntimeFunctionDescriptor& execute, const RuntimeFunctionDescriptor& destroy) {
        // The three callbacks reach this record through a pointer, so addStep has to call them
        // before the lambda returns.
        struct Job {
            KdBandJoinTranslator* translator;
            const RuntimeFunctionDescriptor* setup;
            const RuntimeFunctionDescriptor* execute;
            const RuntimeFunctionDescriptor* destroy;
        };
        Job record{this, &setup, &execute, &destroy};
        Job* state = &record;
        // The morsel holds a pointer to the work item, so the execute call loads it first, while
        // setup and destroy get the job slot itself.
        buildPipeline.addStep(
            *context, this, "job", [state](IRPtr slot) { emitRuntimeCall(*state->translator->context->codegen, *state->setup, {state->translator->treePointer().id, slot.id}); },
            [state](ConsumerContext&, IRPtr morsel) { emitRuntimeCall(*state->translator->context->codegen, *state->execute, {state->translator->treePointer().id, loadPointer(morsel).id}); },
            [state](IRPtr slot) { emitRuntimeCall(*state->translator->context->codegen, *state->destroy, {state->translator->treePointer().id, slot.id}); });
    };
    // If nextKdStep reports no range for a selection, control goes straight to the subtree job,
    // and select, partition and merge do not run.
    context->returnByCondition(IRBool(&codegen, call(KdTreeOperator::Descriptors::nextKdStep).id), select, subtrees);

    context->beginPlanStep(select, "step");
    call(KdTreeOperator::Descriptors::prepareSelection);
    context->beginPlanStep(partition, "step");
    // This step repeats itself: each round chooses a pivot and partitions around it, and dropSide
    // then decides between another round and the merge. prepareSelection stays outside, so it runs
    // once per range and not once per round.
    call(KdTreeOperator::Descriptors::selectGlobalPivot);
    job(KdTreeOperator::Descriptors::setupPartitionJob, KdTreeOperator::Descriptors::executePartitionJob, KdTreeOperator::Descriptors::destroyPartitionJob);
    context->returnByCondition(IRBool(&codegen, call(KdTreeOperator::Descriptors::dropSide).id), partition, merge);

    context->beginPlanStep(merge, "step");
    job(KdTreeOperator::Descriptors::setupMergeJob, KdTreeOperator::Descriptors::executeMergeJob, KdTreeOperator::Descriptors::destroyMergeJob);
    // finishKdStep has to close the range just merged before nextKdStep is asked for another one,
    // which leads back to select.
    call(KdTreeOperator::Descriptors::finishKdStep);
    context->returnByCondition(IRBool(&codegen, call(KdTreeOperator::Descriptors::nextKdStep).id), select, subtrees);

    context->beginPlanStep(subtrees, "step");
    // No branch follows here: the subtree job is the last step of the build, after all selection
    // passes.
    job(KdTreeOperator::Descriptors::setupSubtreeJob, KdTreeOperator::Descriptors::executeSubtreeJob, KdTreeOperator::Descriptors::destroySubtreeJob);
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitGroupSteps()
// Merge the workers' group tables partition by partition, give every group
// its range, copy every tuple pointer into its group's range, register the groups
{
    CodeGen& codegen = *context->codegen;
    // A slot of a worker's table is hash, key row and one word; a slot of the operator's tables is
    // hash, key row and two words. The worker's word is first a count and, during the copy, a
    // write cursor. The operator's words hold the total in the second one after the merge, then
    // (start, start) after the range job, and (start, end) after the copy. Each job below relies
    // on the state its predecessor left, so their order is fixed.
    int32_t keyRowSize = static_cast<int32_t>(keyRowLayout.getTotalSize());
    context->statePointer(treeCursorOffset).store(wordType(), IRUInt64(codegen, 0));
    context->statePointer(groupCountOffset).store(wordType(), IRUInt64(codegen, 0));
    auto noJobCode = [](IRPtr) {};

    // Merge job: the lists of local tables into the operator's table of their partition
    buildPipeline.addStep(
        *context, this, "job", [this](IRPtr slot) { emitRuntimeCall(*context->codegen, KdTreeOperator::Descriptors::setupMergeHashtableJob, {treePointer().id, slot.id}); },
        [this, keyRowSize](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            IRPtr head = loadPointer(advance(morsel, static_cast<int32_t>(offsetof(KdTreeOperator::MergeGroupMorsel, head))));
            IRUInt64 bucket = loadWord(advance(morsel, static_cast<int32_t>(offsetof(KdTreeOperator::MergeGroupMorsel, bucket))));
            // The bucket number takes the place of a hash and selects the partition's table. The
            // totals are added without atomics, which requires that no two morsels work on one
            // bucket at the same time.
            IRPtr global = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getHashTable, {treePointer().id, bucket.id}));
            IRVariable local(codegen, bytePointerType(), "localHt");
            local.store(head);
            // The list is entered without a test, so head must point to a table; the null test
            // applies to the following ones.
            LoopBlocks tables(codegen, std::nullopt);
            IRPtr table(&codegen, local.load());
            IRPtr begin = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::getBegin, {table.id}));
            IRPtr end = pointerResult(emitRuntimeCall(codegen, RobinHoodHashTable::Descriptors::getEnd, {table.id}));
            IRVariable iter(codegen, bytePointerType(), "iter");
            iter.store(begin);
            LoopBlocks items(codegen, begin < end);
            IRPtr slot(&codegen, iter.load());
            IRUInt64 hash = loadWord(slot);
            uint32_t used = codegen.createBlock("then"), skip = codegen.createBlock("cont");
            // A hash word of 0 marks an unused slot, so the hash of a stored group has to differ
            // from 0.
            codegen.conditionalBranch(hash != 0, used, skip);
            codegen.setInsertBlock(used);
            std::vector<SQLValue> keys;
            keyRowLayout.loadRow(keys, loadedValueFlag, IRBytePtr(&codegen, slot.id, 8));
            IRUInt64 count = loadWord(advance(slot, 8 + keyRowSize));
            struct Merge {
                KdBandJoinTranslator* translator;
                const std::vector<SQLValue>* keys;
                IRUInt64 count;
            } merge{this, &keys, count};
            emitGroupFindOrInsert(
                global, hash,
                [m = &merge](IRPtr entry) {
                    KdBandJoinTranslator& self = *m->translator;
                    self.keyRowLayout.storeRow(m->keys->data(), IRBytePtr(entry.codegen, entry.id, 0));
                    // The total goes into the second word, where the range job reads it. The first
                    // word gets its value only there.
                    advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()) + 8).store(wordType(), m->count);
                },
                [m = &merge](IRPtr entry, uint32_t missBlock) {
                    KdBandJoinTranslator& self = *m->translator;
                    self.emitKeyCheck(entry, *m->keys, missBlock);
                    IRPtr total = advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()) + 8);
                    // Two workers that counted 3 and 2 tuples of a key leave a total of 5 in its
                    // one merged entry.
                    total.store(wordType(), loadWord(total) + m->count);
                });
            codegen.branch(skip);
            codegen.setInsertBlock(skip);
            // The step is the slot size of the workers' tables, with one word behind the key row.
            // The operator's slots are 8 bytes longer.
            IRPtr nextSlot = advance(slot, 8 + keyRowSize + 8);
            iter.store(nextSlot);
            items.close(codegen, nextSlot < end);
            // The table's address is also read as that of its list element, whose next field links
            // the local tables of the partition.
            IRPtr nextTable = loadPointer(advance(IRPtr(&codegen, local.load()), static_cast<int32_t>(offsetof(RobinHoodHashTableListElement, next))));
            local.store(nextTable);
            tables.close(codegen, nextTable.isNotNull());
        },
        noJobCode);

    // Range job: every group's first index in the tree, by one atomic add per group
    addGroupSlotJob(keyRowSize, [this](IRPtr range) {
        CodeGen& codegen = *context->codegen;
        IRUInt64 count = loadWord(advance(range, 8));
        // If a group of 4 tuples adds before one of 6, they start at 0 and 4, and the cursor ends
        // at 10. The ranges therefore lie next to each other without gaps, in the order in which
        // the groups arrive.
        IRUInt64 start(&codegen, context->statePointer(treeCursorOffset).atomicAdd(wordType(), count));
        context->statePointer(groupCountOffset).atomicAdd(wordType(), IRUInt64(codegen, 1));
        range.store(wordType(), start);
        // The total is no longer needed, so its word becomes the group's reservation cursor. The
        // workers add their counts to it during the copy, and it has reached the group's end when
        // all have done so.
        advance(range, 8).store(wordType(), start);
    });

    // Grouped copy: every worker reserves one slice per key it holds and fills it in its own order
    buildPipeline.addPerObjectStep(*context, this, collectorOffset, "copy", [this](ConsumerContext&, IRPtr collector) {
        CodeGen& codegen = *context->codegen;
        IRPtr tuples = pointerResult(emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::localTuples, {collector.id}));
        IRUInt64 count(&codegen, emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::localSize, {collector.id}).id);
        IRPtr end = tuples.elementAtValue(count, bytePointerType());
        IRPtr base = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getTree, {treePointer().id}));
        IRVariable source(codegen, bytePointerType(), "tuplesBegin");
        source.store(tuples);
        LoopBlocks copy(codegen, tuples < end);
        IRPtr from(&codegen, source.load());
        IRPtr record = loadPointer(from);
        SQLValueVector loaded;
        tupleLayout.loadKeys(loaded, loadedValueFlag, tupleData(record));
        std::vector<SQLValue> stored;
        for (uint32_t j = 0; j < joinKeys->keys.size(); ++j) stored.push_back(tupleLayout.valueSlot(loaded, equiKeyPosition(j)));
        std::vector<TransientValue> owned;
        // Conversion and hash repeat what consumeBuild did for this tuple, so the lookup in the
        // same collector finds the entry that counted it.
        std::vector<SQLValue> keys = groupKeys(stored, owned);
        IRUInt64 hash = hashKeys(keys);
        IRPtr local = pointerResult(emitRuntimeCall(codegen, KdTreeLocalCollector::Descriptors::getHashTable, {collector.id, hash.id}));
        struct Copy {
            KdBandJoinTranslator* translator;
            const std::vector<SQLValue>* keys;
            IRUInt64 hash;
            IRPtr base;
            IRPtr record;
        } copyState{this, &keys, hash, base, record};
        emitGroupLookup(local, hash, [c = &copyState](IRPtr entry, uint32_t missBlock) {
            KdBandJoinTranslator& self = *c->translator;
            CodeGen& codegen = *self.context->codegen;
            self.emitKeyCheck(entry, *c->keys, missBlock);
            IRPtr cursor = advance(entry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()));
            // The top bit tells the two uses of the word apart: while it is clear, the word is
            // still the count from the build; once set, the rest is the position for the next
            // tuple. Counts and positions must therefore stay below 2^63.
            constexpr uint64_t reserved = uint64_t(1) << 63;
            IRUInt64 word = loadWord(cursor);
            uint32_t reserve = codegen.createBlock("then"), place = codegen.createBlock("cont");
            codegen.conditionalBranch((word & reserved) == 0, reserve, place);
            codegen.setInsertBlock(reserve);
            // The worker's first tuple of the key: its slice of the group's range
            IRPtr global = pointerResult(emitRuntimeCall(codegen, KdTreeOperator::Descriptors::getHashTable, {self.treePointer().id, c->hash.id}));
            struct Reserve {
                KdBandJoinTranslator* translator;
                const std::vector<SQLValue>* keys;
                IRPtr cursor;
                IRUInt64 count;
            } reserveState{&self, c->keys, cursor, word};
            // The operator's table is searched only for a worker's first tuple of a key. The inner
            // search needs a key check of its own, as other keys may share the hash there too.
            self.emitGroupLookup(global, c->hash, [r = &reserveState](IRPtr globalEntry, uint32_t miss) {
                KdBandJoinTranslator& self = *r->translator;
                CodeGen& codegen = *self.context->codegen;
                self.emitKeyCheck(globalEntry, *r->keys, miss);
                IRPtr endWord = advance(globalEntry, static_cast<int32_t>(self.keyRowLayout.getTotalSize()) + 8);
                // Reserves room for the worker's whole count at once. With a count of 3 and an end
                // word of 10, the worker gets the positions 10 to 12 and the end word becomes 13.
                IRUInt64 old(&codegen, endWord.atomicAdd(wordType(), r->count));
                r->cursor.store(wordType(), old | reserved);
            });
            codegen.branch(place);
            codegen.setInsertBlock(place);
            // Both paths arrive with the top bit set, and the mask removes it. In the example the
            // first tuple goes to 10 and the cursor becomes 11 with the bit set again, so the next
            // tuple of the key skips the reservation.
            IRUInt64 position = loadWord(cursor) & (reserved - 1);
            c->base.storeAtValue(position, bytePointerType(), c->record);
            cursor.store(wordType(), (position + 1) | reserved);
        });
        // The keys are compared in the worker's table and in the operator's, so they are freed
        // only after both lookups.
        for (TransientValue& key : owned) key.free();
        IRPtr next = from.elementAt(1, bytePointerType());
        source.store(next);
        copy.close(codegen, next < end);
    });

    // The count is read here because the range job has by then added 1 for each group. It has to
    // be passed on before the push job hands over the groups.
    emitRuntimeCall(codegen, KdTreeOperator::Descriptors::treeFromGroups, {treePointer().id, loadWord(context->statePointer(groupCountOffset)).id});

    // Push job: every group becomes a tree of its own at depth 0
    addGroupSlotJob(keyRowSize, [this](IRPtr range) {
        // By now the second word has moved to the group's end, so the pair passed on is (start,
        // end) and not a count.
        emitRuntimeCall(*context->codegen, KdTreeOperator::Descriptors::pushBackGroup, {treePointer().id, loadWord(range).id, loadWord(advance(range, 8)).id});
    });
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::addGroupSlotJob(uint64_t keyRowSize, const std::function<void(IRPtr range)>& body)
// A job over the group table's slots; body runs for every used slot with the
// address of its (first, count) range words
{
    // The callback holds body by reference, so addStep has to call it before this method returns.
    buildPipeline.addStep(
        *context, this, "job", [this](IRPtr slot) { emitRuntimeCall(*context->codegen, KdTreeOperator::Descriptors::setupPartitionScanJob, {treePointer().id, slot.id}); },
        [this, keyRowSize, &body](ConsumerContext&, IRPtr morsel) {
            CodeGen& codegen = *context->codegen;
            IRPtr begin = loadPointer(advance(morsel, static_cast<int32_t>(offsetof(KdTreeOperator::PartitionScanMorsel, begin))));
            IRPtr end = loadPointer(advance(morsel, static_cast<int32_t>(offsetof(KdTreeOperator::PartitionScanMorsel, end))));
            IRVariable iter(codegen, bytePointerType(), "iter");
            iter.store(begin);
            LoopBlocks slots(codegen, begin < end);
            IRPtr slot(&codegen, iter.load());
            uint32_t used = codegen.createBlock("then"), skip = codegen.createBlock("cont");
            codegen.conditionalBranch(loadWord(slot) != 0, used, skip);
            codegen.setInsertBlock(used);
            body(advance(slot, 8 + keyRowSize));
            codegen.branch(skip);
            codegen.setInsertBlock(skip);
            // The operator's slots end in two words: a key row of 16 bytes makes them 8 + 16 + 16
            // = 40 bytes, against 32 in the workers' tables.
            IRPtr next = advance(slot, 8 + keyRowSize + 16);
            iter.store(next);
            slots.close(codegen, next < end);
        },
        [](IRPtr) {});
}
//---------------------------------------------------------------------------
void KdBandJoinTranslator::emitFlushLeft(ConsumerContext& consumer, IRPtr morsel)
// Every stored tuple of the morsel by its marker; the right IUs NULL once per morsel
{
    CodeGen& codegen = *context->codegen;
    nullPadIUs(consumer, join(), rightIUs, requiredIUs);
    const IRType& morselType = irTypeOfTupleMaterializationChunkedMorsel();
    IRPtr from(&codegen, morsel.loadMember(0, morselType));
    IRPtr to(&codegen, morsel.loadMember(1, morselType));
    IRVariable tuple(codegen, bytePointerType(), "tuple");
    tuple.store(from);
    // The loop tests for inequality, so to must lie exactly on a tuple boundary; a step beyond it
    // would not end the loop.
    LoopBlocks tuples(codegen, from != to);
    IRPtr current(&codegen, tuple.load());
    IRUInt8 marker(&codegen, current.load(byteType()));
    IRBytePtr data = tupleData(current);
    struct Bind {
        const TupleLayout* layout;
        IRBytePtr data;
    } bind{&tupleLayout, data};
    // The tuple's values are loaded by the callback and not ahead of it, so the load is emitted
    // only where emitBuildEntryResult asks for the values.
    emitBuildEntryResult(consumer, join(), marker, &leftIUs, &rightIUs, &requiredIUs,
                         [bind](ConsumerContext& entry) {
                             SQLValueVector values;
                             bind.layout->loadTuple(values, loadedValueFlag, bind.data);
                             bind.layout->bindValues(entry, values);
                         },
                         padsWithNulls(join().getType()) ? &joined : nullptr);
    // The 1 is the marker byte, so this scan fits only join types whose stored tuples have one.
    // The distance must equal the size that consumeBuild asks storeTuple for.
    IRPtr next = advance(current, static_cast<int32_t>(1 + tupleLayout.getSize()));
    tuple.store(next);
    tuples.close(codegen, next != to);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
