#include "cts/codegen/algebra/sort/SortPartitionFunction.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/ConditionalValue.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRType.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Gathering of equal tuples stops after this many consecutive different ones
constexpr uint32_t duplicateMissLimit = 4;
/// The duplicate pass runs only when the right part spans at least this many positions
constexpr uint64_t duplicatePassMinimum = 5;
//---------------------------------------------------------------------------
/// The body of one "partition" function under construction
class PartitionEmitter {
    public:
    /// The code generator
    CodeGen& codegen;
    /// The number of key positions
    uint32_t n;
    /// The key descriptions
    const SortKeyInfo* keys;
    /// Loads an element's keys
    const SortLoadKeys& loadKeys;
    /// A key position's value
    const SortKeyValue& keyValue;
    /// The pivot's keys
    SQLValueVector& pivot;
    /// The keys of the element under test
    SQLValueVector& element;
    /// The tuple size of the in-place variant; 0 for tuple pointers
    uint32_t size;
    /// Is the pass gathering tuples equal to the pivot emitted?
    bool mayHaveDuplicates;
    /// The parameters
    IRValue tuples, pivotRange, from, to;

    /// The positions found by the scans and the partition
    IRUInt64 prefix, suffix, writer;
    /// The carried values of the loop under construction
    uint32_t values[2] = {};

    /// A single non-nullable key compares with one less-than
    bool singleKey() const { return n == 1 && !typeword::isNullable(keys[0].type); }
    /// The address of element i
    IRPtr elementAddress(IRUInt64 i) const;
    /// Loads the keys of element i into values
    void loadElement(IRUInt64 i, SQLValueVector& values) const;
    /// Does the loaded element sort before the pivot?
    IRBool less() const;
    /// Does the pivot sort before the loaded element?
    IRBool greater() const;
    /// Is the loaded element equal to the pivot?
    IRBool equal() const;
    /// Exchanges elements i and j
    void exchange(IRUInt64 i, IRUInt64 j) const;
    /// Exchanges the size bytes of two tuples stored in place
    void swapTuples(IRBytePtr x, IRBytePtr y) const;
    /// Stores a value at pivotRange[index]
    void storeRange(int32_t index, IRUInt64 value) const { IRPtr(&codegen, pivotRange.id).storeAt(index, IRType(IRTypeKind::Int64), value); }
    /// The middle position of the range
    IRUInt64 middle() const;
    /// Constructor
    PartitionEmitter(CodeGen& codegen, uint32_t n, const SortKeyInfo* keys, const SortLoadKeys& loadKeys, const SortKeyValue& keyValue, SQLValueVector& pivot, SQLValueVector& element, uint32_t size, bool mayHaveDuplicates)
        : codegen(codegen), n(n), keys(keys), loadKeys(loadKeys), keyValue(keyValue), pivot(pivot), element(element), size(size), mayHaveDuplicates(mayHaveDuplicates) {}

    /// Emits the whole body
    void emit();
    /// Emits the loop "RightDuplicates"
    void emitDuplicatePass();
    /// Emits the move of the element at reader behind the pivot range
    void gatherDuplicate(IRUInt64 reader);
};
//---------------------------------------------------------------------------
IRPtr PartitionEmitter::elementAddress(IRUInt64 i) const
// In place: tuples + i * size; indirect: the pointer stored at tuples[i]
{
    IRPtr base(&codegen, tuples.id);
    if (size) return base.elementAtValue(i * uint64_t(size), IRType(IRTypeKind::Int8));
    return IRPtr(&codegen, base.loadAtValue(i, IRType(IRTypeKind::Int8, 1)));
}
//---------------------------------------------------------------------------
void PartitionEmitter::loadElement(IRUInt64 i, SQLValueVector& values) const
// The vector is refilled
{
    values.clear();
    loadKeys(IRBytePtr(&codegen, elementAddress(i).id, 0), values);
}
//---------------------------------------------------------------------------
IRBool PartitionEmitter::less() const
// element < pivot
{
    if (singleKey()) return emitSortsBefore(keys[0], keyValue, element, pivot);
    return emitKeyComparison(codegen, keys, keyValue, n, element, pivot) < 0;
}
//---------------------------------------------------------------------------
IRBool PartitionEmitter::greater() const
// pivot < element
{
    if (singleKey()) return emitSortsBefore(keys[0], keyValue, pivot, element);
    return emitKeyComparison(codegen, keys, keyValue, n, element, pivot) > 0;
}
//---------------------------------------------------------------------------
IRBool PartitionEmitter::equal() const
// One non-nullable key: the type's equality; otherwise a comparison of 0
{
    if (singleKey()) {
        return conditionValue(emitEqual(keyValue(element, 0), keyValue(pivot, 0), keys[0].collationOrNull()), false);
    }
    return emitKeyComparison(codegen, keys, keyValue, n, element, pivot) == 0;
}
//---------------------------------------------------------------------------
void PartitionEmitter::exchange(IRUInt64 i, IRUInt64 j) const
// Pointers crosswise; tuples stored in place byte for byte
{
    IRPtr base(&codegen, tuples.id);
    if (!size) {
        const IRType pointerType(IRTypeKind::Int8, 1);
        IRValue a(&codegen, base.loadAtValue(i, pointerType));
        IRValue b(&codegen, base.loadAtValue(j, pointerType));
        base.storeAtValue(i, pointerType, b);
        base.storeAtValue(j, pointerType, a);
        return;
    }
    swapTuples(IRBytePtr(&codegen, elementAddress(i).id, 0), IRBytePtr(&codegen, elementAddress(j).id, 0));
}
//---------------------------------------------------------------------------
void PartitionEmitter::swapTuples(IRBytePtr x, IRBytePtr y) const
// The size is a constant: an unrolled sequence of 8-byte words, then one 4-, 2- and 1-byte word as needed
{
    uint32_t offset = 0;
    for (uint32_t width : {8u, 4u, 2u, 1u}) {
        IRTypeKind kind = width == 8 ? IRTypeKind::Int64 : width == 4 ? IRTypeKind::Int32 : width == 2 ? IRTypeKind::Int16 : IRTypeKind::Int8;
        const IRType type(kind);
        while (size - offset >= width) {
            IRValue a(&codegen, x.load(static_cast<int32_t>(offset), type));
            IRValue b(&codegen, y.load(static_cast<int32_t>(offset), type));
            x.store(static_cast<int32_t>(offset), type, b);
            y.store(static_cast<int32_t>(offset), type, a);
            offset += width;
            if (width != 8) break;
        }
    }
}
//---------------------------------------------------------------------------
IRUInt64 PartitionEmitter::middle() const
// from + ((to - from - 1) >> 1), the run-time caller's middle
{
    IRUInt64 first(&codegen, from.id), last(&codegen, to.id);
    return first + ((last - first - uint64_t(1)) >> uint64_t(1));
}
//---------------------------------------------------------------------------
void PartitionEmitter::emit()
// Scans of the sorted prefix and suffix, a branch-free Lomuto partition of
// the rest, then the optional gathering of tuples equal to the pivot
{
    loadElement(middle(), pivot);

    // "Prefix": the first position whose element does not sort before the pivot
    {
        CodeGen::CarriedValue carried[] = {{(IRUInt64(&codegen, from.id) - uint64_t(1)).id, "prefix"}};
        uint32_t phis[1];
        codegen.loopWithValues("Prefix", IRBool(codegen, true), 1, carried, values, phis, [self = this](LoopContext&) -> CodeGen::LoopBodyResult {
            IRUInt64 next = IRUInt64(&self->codegen, self->values[0]) + uint64_t(1);
            self->loadElement(next, self->element);
            self->values[0] = next.id;
            return {self->less(), 1};
        });
        prefix = IRUInt64(&codegen, values[0]);
    }
    // "Suffix": the last position whose element does not sort after the pivot
    {
        CodeGen::CarriedValue carried[] = {{to.id, "suffix"}};
        uint32_t phis[1];
        codegen.loopWithValues("Suffix", IRBool(codegen, true), 1, carried, values, phis, [self = this](LoopContext&) -> CodeGen::LoopBodyResult {
            IRUInt64 next = IRUInt64(&self->codegen, self->values[0]) - uint64_t(1);
            self->loadElement(next, self->element);
            self->values[0] = next.id;
            return {self->greater(), 1};
        });
        suffix = IRUInt64(&codegen, values[0]);
    }
    // Already partitioned around the pivot
    codegen.ifThen(prefix == suffix, [self = this]() {
        self->storeRange(0, self->prefix);
        self->storeRange(1, self->prefix + uint64_t(1));
        self->codegen.returnVoid();
    });

    exchange(middle(), suffix);
    // "Body": [prefix, writer) sorts before the pivot, [writer, iter) does not
    {
        CodeGen::CarriedValue carried[] = {{prefix.id, "iter"}, {prefix.id, "writer"}};
        uint32_t phis[2];
        codegen.loopWithValues("Body", prefix < suffix, 2, carried, values, phis, [self = this](LoopContext&) -> CodeGen::LoopBodyResult {
            CodeGen& codegen = self->codegen;
            IRUInt64 iter(&codegen, self->values[0]), write(&codegen, self->values[1]);
            self->exchange(iter, write);
            self->loadElement(write, self->element);
            IRUInt64 nextWriter = write + IRUInt64(self->less());
            IRUInt64 nextIter = iter + uint64_t(1);
            self->values[0] = nextIter.id;
            self->values[1] = nextWriter.id;
            return {nextIter < self->suffix, 2};
        });
        writer = IRUInt64(&codegen, values[1]);
    }
    exchange(writer, suffix);
    storeRange(0, writer);
    storeRange(1, writer + uint64_t(1));

    if (mayHaveDuplicates) codegen.ifThen(suffix - writer >= duplicatePassMinimum, [self = this]() { self->emitDuplicatePass(); });
    codegen.returnVoid();
}
//---------------------------------------------------------------------------
void PartitionEmitter::emitDuplicatePass()
// "RightDuplicates" moves tuples equal to the pivot from the start of the
// right part behind the pivot range, until four different ones in a row
{
    CodeGen::CarriedValue carried[] = {{(writer + uint64_t(1)).id, "reader"}, {IRUInt32(codegen, 0u).id, "misses"}};
    uint32_t phis[2];
    codegen.loopWithValues("RightDuplicates", IRBool(codegen, true), 2, carried, values, phis, [self = this](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = self->codegen;
        IRUInt64 reader(&codegen, self->values[0]);
        IRUInt32 misses(&codegen, self->values[1]);
        self->loadElement(reader, self->element);
        IRBool same = self->equal();
        IRUInt32 nextMisses = conditionalValue(
            codegen, same,
            [&] {
                self->gatherDuplicate(reader);
                return IRUInt32(codegen, 0u);
            },
            [&] { return misses + 1u; });
        IRUInt64 nextReader = reader + uint64_t(1);
        self->values[0] = nextReader.id;
        self->values[1] = nextMisses.id;
        IRBool goOn = nextReader <= self->suffix;
        return {goOn.andIfPresent(nextMisses < duplicateMissLimit), 0};
    });
}
//---------------------------------------------------------------------------
void PartitionEmitter::gatherDuplicate(IRUInt64 reader)
// The element moves to pivotRange[1], which grows by one
{
    IRUInt64 hi(&codegen, IRPtr(&codegen, pivotRange.id).loadAt(1, IRType(IRTypeKind::Int64)));
    exchange(reader, hi);
    storeRange(1, hi + uint64_t(1));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t generatePartitionFunction(CodeGen& codegen, uint32_t n, const SortKeyInfo* keys, const SortLoadKeys& loadKeys, const SortKeyValue& keyValue, bool mayHaveDuplicates, SQLValueVector& pivotValues, SQLValueVector& elementValues, uint32_t size)
// One emitter per function; both variants share the algorithm
{
    PartitionEmitter emitter(codegen, n, keys, loadKeys, keyValue, pivotValues, elementValues, size, mayHaveDuplicates);
    const IRType bytePointer(IRTypeKind::Int8, 1), position(IRTypeKind::Int64);
    const FunctionBuilder::Parameter parameters[] = {{"tuples", bytePointer, &emitter.tuples}, {"pivotRange", IRType(IRTypeKind::Int64, 1), &emitter.pivotRange}, {"from", position, &emitter.from}, {"to", position, &emitter.to}};
    FunctionBuilder builder(codegen, FunctionName("partition", 1), IRType(IRTypeKind::Void), parameters, 4, FunctionKind::Trampoline);
    emitter.emit();
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
