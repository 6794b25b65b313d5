#include "cts/codegen/index/IndexKeyFunctions.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CarriedLoop.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bits of the tid word that hold the tuple id; the flags above take no part in comparisons
constexpr uint64_t keyTidMask = 0x0fffffffffffffffull;
/// The type of the tid word
constexpr TypeWord keyTidType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// One side of a key comparison: a materialised key, or a page entry whose
/// long strings are offsets into the string area [stringsBegin, stringsEnd)
struct KeySide {
    /// The row base; for a page entry the entry's address minus the offset of its start attribute
    IRBytePtr row;
    /// The begin of the string area; absent for a materialised key
    IRPtr stringsBegin;
    /// The end of the string area
    IRPtr stringsEnd;
    /// The null byte cache of the row
    NullByteCache cache;

    /// Constructor
    KeySide(const RowLayout& layout, IRBytePtr row, IRPtr stringsBegin = IRPtr(), IRPtr stringsEnd = IRPtr()) : row(row), stringsBegin(stringsBegin), stringsEnd(stringsEnd), cache(layout) {}
};
//---------------------------------------------------------------------------
/// Emits the key functions of one index
class KeyFunctionEmitter {
    /// The code generator
    CodeGen& codegen;
    /// The key layout
    const RowLayout& layout;
    /// The orders of the index columns
    const std::vector<KeyColumnOrder>& columns;
    /// The number of key attributes
    uint32_t attributeCount;

    /// The byte pointer type of the parameters
    static IRType bytePointer() { return IRType(IRTypeKind::Int8, 1); }
    /// Loads attribute i of a side
    SQLValue load(KeySide& side, uint32_t i) const;
    /// Emits the order of attribute i of two sides
    IRInt32 compareAttribute(KeySide& lhs, KeySide& rhs, uint32_t i) const;
    /// Is the result of attribute i the function's result? When it differs
    /// or every attribute behind i is ignored
    IRBool decides(IRUInt32 ignoredSuffix, IRInt32 result, uint32_t i) const;
    /// Emits the comparison of attributes s and on, returning from the function
    void emitReturningCompare(KeySide& lhs, KeySide& rhs, uint32_t s, IRUInt32 ignoredSuffix);

    public:
    /// Constructor
    KeyFunctionEmitter(CodeGen& codegen, const RowLayout& layout, const std::vector<KeyColumnOrder>& columns) : codegen(codegen), layout(layout), columns(columns), attributeCount(static_cast<uint32_t>(layout.getTypes().size())) {}

    /// The offset of attribute s
    uint32_t offsetOf(uint32_t s) const { return layout.getEntries()[s].offset; }
    /// The row base of a page entry for start attribute s
    IRBytePtr entryRow(IRPtr entry, uint32_t s) const { return IRBytePtr(&codegen, entry.id, -static_cast<int32_t>(offsetOf(s))); }
    /// Emits the comparison of attributes s and on in blocks of their own
    /// merged in "compare_done"; the merged result
    IRInt32 emitInlineCompare(KeySide& lhs, KeySide& rhs, uint32_t s, IRUInt32 ignoredSuffix);
    /// emitInlineCompare of a page entry for start attribute s and a materialised key
    IRInt32 emitEntryKeyInline(IRPtr entry, uint32_t s, IRUInt32 ignoredSuffix, IRPtr stringsBegin, IRPtr stringsEnd, IRPtr key);

    /// The full compare
    uint32_t emitFullCompare();
    /// The entry-versus-key compare for start attribute s
    uint32_t emitEntryKeyCompare(uint32_t s);
    /// The entry-versus-entry compare for start attribute s
    uint32_t emitEntryEntryCompare(uint32_t s);
    /// The leaf search for start attribute s
    uint32_t emitBinarySearch(uint32_t s);
    /// The leaf search from a known lower position for start attribute s
    uint32_t emitGallopSearch(uint32_t s);
};
//---------------------------------------------------------------------------
/// The state of a leaf search loop, handed to its body
struct SearchLoop {
    /// The emitter
    KeyFunctionEmitter* emitter;
    /// The start attribute
    uint32_t start;
    /// The first entry
    IRPtr entries;
    /// The entry stride
    uint64_t stride;
    /// The number of trailing attributes left out
    IRUInt32 ignoredSuffix;
    /// The begin of the leaf's string area
    IRPtr stringsBegin;
    /// The end of the leaf's string area
    IRPtr stringsEnd;
    /// The searched materialised key
    IRPtr key;
    /// The carried values "pos" and "step"
    uint32_t* values;

    /// Emits the comparison of the entry at position with the key: negative when the entry sorts before it
    IRInt32 compareAt(IRUInt32 position);
    /// Emits the lower bound over the count > 0 entries from base, by
    /// power-of-two steps, floor(log2(count)) + 1 comparisons
    IRUInt32 lowerBound(IRUInt32 base, IRUInt32 count);
};
//---------------------------------------------------------------------------
SQLValue KeyFunctionEmitter::load(KeySide& side, uint32_t i) const
// Page entries read long strings from their string area
{
    if (side.stringsBegin.isPresent()) return layout.loadAttributeRelocated(side.row, side.stringsBegin, i, side.stringsEnd, side.cache, RuntimeString::Borrowed);
    return layout.loadAttribute(side.row, i, side.cache, 1);
}
//---------------------------------------------------------------------------
IRInt32 KeyFunctionEmitter::compareAttribute(KeySide& lhs, KeySide& rhs, uint32_t i) const
// Index columns in their order; the tid word without its flag bits
{
    SQLValue l = load(lhs, i), r = load(rhs, i);
    if (i + 1 == attributeCount) {
        IRUInt64 lt = IRUInt64(&codegen, l.value) & keyTidMask, rt = IRUInt64(&codegen, r.value) & keyTidMask;
        return emitCompare(SQLValue{&codegen, lt.id, SQLValue::noValue, keyTidType, 1}, SQLValue{&codegen, rt.id, SQLValue::noValue, keyTidType, 1}, nullptr, false);
    }
    const KeyColumnOrder& order = columns[i];
    uint64_t collationWord;
    std::memcpy(&collationWord, order.collate.data(), sizeof(collationWord));
    const PackingInfo* collate = collationWord ? &order.collate : nullptr;
    // emitCompare places NULL as the smallest value when asked to; a
    // descending column swaps the operands, which turns that over
    if (order.ascending) return emitCompare(l, r, collate, order.nullsFirst);
    return emitCompare(r, l, collate, !order.nullsFirst);
}
//---------------------------------------------------------------------------
IRBool KeyFunctionEmitter::decides(IRUInt32 ignoredSuffix, IRInt32 result, uint32_t i) const
// A suffix longer than what follows the start attribute still lets that attribute decide
{
    return (result != 0).orIfPresent(ignoredSuffix >= attributeCount - 1 - i);
}
//---------------------------------------------------------------------------
void KeyFunctionEmitter::emitReturningCompare(KeySide& lhs, KeySide& rhs, uint32_t s, IRUInt32 ignoredSuffix)
// One straight piece per attribute, each decision returning
{
    for (uint32_t i = s;; ++i) {
        IRInt32 result = compareAttribute(lhs, rhs, i);
        if (i + 1 == attributeCount) {
            codegen.returnValue(result);
            return;
        }
        uint32_t done = codegen.createBlock("return");
        uint32_t next = codegen.createBlock("next");
        codegen.conditionalBranch(decides(ignoredSuffix, result, i), done, next);
        codegen.setInsertBlock(done);
        codegen.returnValue(result);
        codegen.setInsertBlock(next);
    }
}
//---------------------------------------------------------------------------
IRInt32 KeyFunctionEmitter::emitInlineCompare(KeySide& lhs, KeySide& rhs, uint32_t s, IRUInt32 ignoredSuffix)
// A block per attribute, each decision branching to the merge
{
    uint32_t done = codegen.createBlock("compare_done");
    std::vector<CodeGen::PhiEntry> incoming;
    uint32_t block = codegen.createBlock("compare_attribute");
    codegen.branch(block);
    for (uint32_t i = s;; ++i) {
        codegen.setInsertBlock(block);
        IRInt32 result = compareAttribute(lhs, rhs, i);
        if (i + 1 == attributeCount) {
            incoming.push_back({codegen.currentBlock(), result});
            codegen.branch(done);
            break;
        }
        IRBool decided = decides(ignoredSuffix, result, i);
        block = codegen.createBlock("compare_attribute");
        incoming.push_back({codegen.currentBlock(), result});
        codegen.conditionalBranch(decided, done, block);
    }
    codegen.setInsertBlock(done);
    return IRInt32(&codegen, codegen.phi(incoming.data(), incoming.size()).id);
}
//---------------------------------------------------------------------------
uint32_t KeyFunctionEmitter::emitFullCompare()
// (ignoredSuffix, lhs, rhs): two materialised keys
{
    IRValue ignoredSuffix, lhs, rhs;
    const FunctionBuilder::Parameter parameters[] = {{"ignoredSuffix", IRType(IRTypeKind::Int32), &ignoredSuffix}, {"lhs", bytePointer(), &lhs}, {"rhs", bytePointer(), &rhs}};
    FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 3, FunctionKind::Trampoline);
    KeySide l(layout, IRBytePtr(&codegen, lhs.id, 0)), r(layout, IRBytePtr(&codegen, rhs.id, 0));
    emitReturningCompare(l, r, 0, IRUInt32(&codegen, ignoredSuffix.id));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
uint32_t KeyFunctionEmitter::emitEntryKeyCompare(uint32_t s)
// (ignoredSuffix, lhsStringBegin, lhsStringEnd, lhs, rhs): the entry relative to its start attribute
{
    IRValue ignoredSuffix, begin, end, lhs, rhs;
    const FunctionBuilder::Parameter parameters[] = {{"ignoredSuffix", IRType(IRTypeKind::Int32), &ignoredSuffix}, {"lhsStringBegin", bytePointer(), &begin}, {"lhsStringEnd", bytePointer(), &end}, {"lhs", bytePointer(), &lhs}, {"rhs", bytePointer(), &rhs}};
    FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 5, FunctionKind::Trampoline);
    KeySide l(layout, entryRow(IRPtr(&codegen, lhs.id), s), IRPtr(&codegen, begin.id), IRPtr(&codegen, end.id));
    KeySide r(layout, IRBytePtr(&codegen, rhs.id, 0));
    emitReturningCompare(l, r, s, IRUInt32(&codegen, ignoredSuffix.id));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
uint32_t KeyFunctionEmitter::emitEntryEntryCompare(uint32_t s)
// (ignoredSuffix, lhsStringBegin, lhsStringEnd, lhs, rhsStringBegin, rhsStringEnd, rhs)
{
    IRValue ignoredSuffix, lhsBegin, lhsEnd, lhs, rhsBegin, rhsEnd, rhs;
    const FunctionBuilder::Parameter parameters[] = {{"ignoredSuffix", IRType(IRTypeKind::Int32), &ignoredSuffix}, {"lhsStringBegin", bytePointer(), &lhsBegin}, {"lhsStringEnd", bytePointer(), &lhsEnd}, {"lhs", bytePointer(), &lhs}, {"rhsStringBegin", bytePointer(), &rhsBegin}, {"rhsStringEnd", bytePointer(), &rhsEnd}, {"rhs", bytePointer(), &rhs}};
    FunctionBuilder builder(codegen, FunctionName("compare", 1), IRType(IRTypeKind::Int32), parameters, 7, FunctionKind::Trampoline);
    KeySide l(layout, entryRow(IRPtr(&codegen, lhs.id), s), IRPtr(&codegen, lhsBegin.id), IRPtr(&codegen, lhsEnd.id));
    KeySide r(layout, entryRow(IRPtr(&codegen, rhs.id), s), IRPtr(&codegen, rhsBegin.id), IRPtr(&codegen, rhsEnd.id));
    emitReturningCompare(l, r, s, IRUInt32(&codegen, ignoredSuffix.id));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
IRInt32 SearchLoop::compareAt(IRUInt32 position)
// The entry at position against the key
{
    IRPtr entry = entries.elementAtValue(IRUInt64(position) * stride, IRType(IRTypeKind::Int8));
    return emitter->emitEntryKeyInline(entry, start, ignoredSuffix, stringsBegin, stringsEnd, key);
}
//---------------------------------------------------------------------------
IRInt32 KeyFunctionEmitter::emitEntryKeyInline(IRPtr entry, uint32_t s, IRUInt32 ignoredSuffix, IRPtr stringsBegin, IRPtr stringsEnd, IRPtr key)
// Fresh null byte caches per comparison
{
    KeySide l(layout, entryRow(entry, s), stringsBegin, stringsEnd);
    KeySide r(layout, IRBytePtr(&codegen, key.id, 0));
    return emitInlineCompare(l, r, s, ignoredSuffix);
}
//---------------------------------------------------------------------------
IRUInt32 SearchLoop::lowerBound(IRUInt32 base, IRUInt32 count)
// The first step covers the tail beyond the largest power of two not above
// the count; the position starts one before base (wrapping at 0)
{
    CodeGen& codegen = *key.codegen;
    IRUInt32 leadingZeros(&codegen, irvalue::unary(&codegen, IROpcode::Ctlz, count.id));
    IRUInt32 step = IRUInt32(codegen, 1u) << ((IRUInt32(codegen, 32u) - leadingZeros) - 1u);
    IRUInt32 first = base + (count - step);
    IRUInt32 position(&codegen, (compareAt(first) < 0).select(first.id, (base - 1u).id));
    step = step >> 1u;

    const CodeGen::CarriedValue carried[] = {{position.id, "pos"}, {step.id, "step"}};
    uint32_t current[2] = {position.id, step.id}, phis[2];
    values = current;
    codegen.loopWithValues("search", step != 0u, 2, carried, current, phis, [state = this](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *state->key.codegen;
        IRUInt32 pos(&codegen, state->values[0]), step(&codegen, state->values[1]);
        IRUInt32 mid = pos + step;
        IRUInt32 next(&codegen, (state->compareAt(mid) < 0).select(mid.id, pos.id));
        IRUInt32 half = step >> 1u;
        state->values[0] = next.id;
        state->values[1] = half.id;
        return {half != 0u, 1};
    });
    values = nullptr;
    return IRUInt32(&codegen, current[0]) + 1u;
}
//---------------------------------------------------------------------------
uint32_t KeyFunctionEmitter::emitBinarySearch(uint32_t s)
// (ignoredSuffix, lhsStringBegin, lhsStringEnd, lhsPage, rhsKey): a lower
// bound whose only data-dependent branch is the loop test
{
    IRValue ignoredSuffix, begin, end, page, key;
    const FunctionBuilder::Parameter parameters[] = {{"ignoredSuffix", IRType(IRTypeKind::Int32), &ignoredSuffix}, {"lhsStringBegin", bytePointer(), &begin}, {"lhsStringEnd", bytePointer(), &end}, {"lhsPage", bytePointer(), &page}, {"rhsKey", bytePointer(), &key}};
    FunctionBuilder builder(codegen, FunctionName("binarySearch", 1), IRType(IRTypeKind::Int32), parameters, 5, FunctionKind::Trampoline);
    IRType byte(IRTypeKind::Int8);
    // The leaf's entry count, and its entries behind the header and the lower fence
    static_assert(sizeof(BTreeNodeHeader::count) == 4);
    IRUInt32 count(&codegen, IRBytePtr(&codegen, page.id, 0).load(static_cast<int32_t>(offsetof(BTreeNodeHeader, count)), IRType(IRTypeKind::Int32)));
    uint64_t fullStride = (layout.getTotalSize() + 7) & ~uint64_t(7);
    IRPtr entries = IRPtr(&codegen, page.id).elementAt(static_cast<int32_t>(sizeof(BTreeLeafHeader) + fullStride), byte);
    uint64_t stride = (layout.getTotalSize() - offsetOf(s) + 7) & ~uint64_t(7);

    uint32_t empty = codegen.createBlock("empty");
    uint32_t search = codegen.createBlock("search");
    codegen.conditionalBranch(count == 0u, empty, search);
    codegen.setInsertBlock(empty);
    codegen.returnValue(IRUInt32(codegen, 0u));
    codegen.setInsertBlock(search);
    SearchLoop loop{this, s, entries, stride, IRUInt32(&codegen, ignoredSuffix.id), IRPtr(&codegen, begin.id), IRPtr(&codegen, end.id), IRPtr(&codegen, key.id), nullptr};
    codegen.returnValue(loop.lowerBound(IRUInt32(codegen, 0u), count));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
uint32_t KeyFunctionEmitter::emitGallopSearch(uint32_t s)
// (ignoredSuffix, lhsStringBegin, lhsStringEnd, lhsPage, rhsKey, from, to):
// the lower bound among the entries [from, to) when those before from sort
// before the key. Probes from + 1, 3, 7, ... - 1 until an entry does not sort
// before the key, then searches the last interval; a key k entries on costs
// about 2 log2(k) comparisons within the entries near from
{
    IRValue ignoredSuffix, begin, end, page, key, fromValue, toValue;
    const FunctionBuilder::Parameter parameters[] = {{"ignoredSuffix", IRType(IRTypeKind::Int32), &ignoredSuffix}, {"lhsStringBegin", bytePointer(), &begin}, {"lhsStringEnd", bytePointer(), &end}, {"lhsPage", bytePointer(), &page}, {"rhsKey", bytePointer(), &key}, {"from", IRType(IRTypeKind::Int64), &fromValue}, {"to", IRType(IRTypeKind::Int64), &toValue}};
    FunctionBuilder builder(codegen, FunctionName("gallopSearch", 1), IRType(IRTypeKind::Int32), parameters, 7, FunctionKind::Trampoline);
    IRType byte(IRTypeKind::Int8);
    IRUInt32 count(&codegen, IRBytePtr(&codegen, page.id, 0).load(static_cast<int32_t>(offsetof(BTreeNodeHeader, count)), IRType(IRTypeKind::Int32)));
    uint64_t fullStride = (layout.getTotalSize() + 7) & ~uint64_t(7);
    IRPtr entries = IRPtr(&codegen, page.id).elementAt(static_cast<int32_t>(sizeof(BTreeLeafHeader) + fullStride), byte);
    uint64_t stride = (layout.getTotalSize() - offsetOf(s) + 7) & ~uint64_t(7);
    SearchLoop loop{this, s, entries, stride, IRUInt32(&codegen, ignoredSuffix.id), IRPtr(&codegen, begin.id), IRPtr(&codegen, end.id), IRPtr(&codegen, key.id), nullptr};

    // The bounds within the entries, from not beyond to
    IRUInt32 wantedTo(IRUInt64(&codegen, toValue.id)), wantedFrom(IRUInt64(&codegen, fromValue.id));
    IRUInt32 to(&codegen, (wantedTo < count).select(wantedTo.id, count.id));
    IRUInt32 from(&codegen, (wantedFrom < to).select(wantedFrom.id, to.id));

    // Doubling steps: low is the first position not known to sort before
    // the key, high the first known not to (or to)
    IRUInt32 one(codegen, 1u);
    std::vector<uint32_t> bounds = loopCarrying(codegen, "gallop", from < to, {{from.id, "low"}, {to.id, "high"}, {one.id, "step"}}, allCarriedValuesLive, [&](std::vector<uint32_t>& values) {
        IRUInt32 low(&codegen, values[0]), high(&codegen, values[1]), step(&codegen, values[2]);
        IRUInt32 probe = low + (step - 1u);
        IRBool before = loop.compareAt(probe) < 0;
        IRUInt32 nextLow(&codegen, before.select((probe + 1u).id, low.id));
        IRUInt32 nextHigh(&codegen, before.select(high.id, probe.id));
        IRUInt32 nextStep = step << 1u;
        values = {nextLow.id, nextHigh.id, nextStep.id};
        // Go on while the next probe lies before to (steps stay below 2^31 with pages under 2^31 entries)
        return before.andIfPresent(nextStep - 1u < to - nextLow);
    });
    IRUInt32 low(&codegen, bounds[0]), high(&codegen, bounds[1]);

    uint32_t done = codegen.createBlock("done");
    uint32_t search = codegen.createBlock("search");
    codegen.conditionalBranch(low == high, done, search);
    codegen.setInsertBlock(done);
    codegen.returnValue(low);
    codegen.setInsertBlock(search);
    codegen.returnValue(loop.lowerBound(low, high - low));
    return builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexKeyFunctions IndexKeyFunctions::generate(CodeGen& codegen, const RowLayout& layout, const std::vector<KeyColumnOrder>& columns)
// The full compare first, then the three functions of each start attribute
{
    KeyFunctionEmitter emitter(codegen, layout, columns);
    IndexKeyFunctions result;
    result.fullCompare = emitter.emitFullCompare();
    uint32_t attributeCount = static_cast<uint32_t>(layout.getTypes().size());
    for (uint32_t s = 0; s < attributeCount; ++s) {
        result.entryKeyCompare.push_back(emitter.emitEntryKeyCompare(s));
        result.entryEntryCompare.push_back(emitter.emitEntryEntryCompare(s));
        result.binarySearch.push_back(emitter.emitBinarySearch(s));
        result.gallopSearch.push_back(emitter.emitGallopSearch(s));
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> IndexKeyFunctions::functionIds() const
// In generation order
{
    std::vector<uint32_t> ids{fullCompare};
    for (size_t s = 0; s < binarySearch.size(); ++s) ids.insert(ids.end(), {entryKeyCompare[s], entryEntryCompare[s], binarySearch[s], gallopSearch[s]});
    return ids;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
