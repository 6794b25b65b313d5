#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The code generator of an IR value
CodeGen& codegenOfLookup(IRValue value) { return *value.codegen; }
//---------------------------------------------------------------------------
/// Emits the handling of the iterator's current match
void handleLookupMatch(const RowLayout& keyLayout, IRPtr iterator, IndexMatchHandler& handler)
// The handler gets the global tuple id and a fresh accessor
{
    CodeGen& codegen = codegenOfLookup(iterator);
    IRUInt64 tid(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::AccessGlobalTid, {iterator}).id);
    IndexEntryAccessor accessor(keyLayout, iterator);
    handler.handle(tid, accessor);
}
//---------------------------------------------------------------------------
/// The state of the generation of the loops of one partition's probe
struct LookupLoopState {
    /// The key layout
    const RowLayout* keyLayout;
    /// The run-time iterator
    IRPtr iterator;
    /// The match handler
    IndexMatchHandler* handler;
    /// The bound of the loop's counter
    IRUInt64 bound;
    /// The carried values
    uint32_t values[2];
};
//---------------------------------------------------------------------------
/// Notes a match in a bool variable, then hands it to the wrapped handler
class MatchFoundHandler final : public IndexMatchHandler {
    /// The wrapped handler
    IndexMatchHandler* handler;
    /// The bool variable
    IRPtr matchFound;

    public:
    /// Constructor
    MatchFoundHandler(IndexMatchHandler& handler, IRPtr matchFound) : handler(&handler), matchFound(matchFound) {}

    /// Sets the flag, then runs the wrapped handler
    void handle(IRUInt64 tid, IndexEntryAccessor& accessor) override {
        matchFound.store(IRType(IRTypeKind::Bool), IRBool(*tid.codegen, true));
        handler->handle(tid, accessor);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexEntryAccessor::IndexEntryAccessor(const RowLayout& keyLayout, IRPtr iterator)
    : keyLayout(&keyLayout), iterator(iterator)
// Constructor
{
}
//---------------------------------------------------------------------------
IRUInt8 IndexEntryAccessor::visibility()
// Asked of the run-time iterator
{
    CodeGen& codegen = codegenOfLookup(iterator);
    return IRUInt8(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::AccessVisibility, {iterator}).id);
}
//---------------------------------------------------------------------------
SQLValue IndexEntryAccessor::attribute(uint32_t i)
// The run-time iterator gives the attribute's address; the row base lies
// the attribute's offset before it, so the key layout's offsets apply. The
// base differs between prefix and entry attributes: a null byte is read per
// attribute.
{
    CodeGen& codegen = codegenOfLookup(iterator);
    IRPtr address(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::AccessAttribute, {iterator, IRUInt32(codegen, i)}).id);
    int32_t offset = static_cast<int32_t>(keyLayout->getEntries()[i].offset);
    IRBytePtr row(&codegen, address.elementAt(-offset, IRType(IRTypeKind::Int8)).id, 0);
    NullByteCache cache(*keyLayout);
    if (physicalClassOf(keyLayout->getTypes()[i]) != PhysicalClass::String) return keyLayout->loadAttribute(row, i, cache, 1);
    if (!stringsBegin.isPresent()) {
        stringsEnd = IRPtr(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::AccessStringsEnd, {iterator}).id);
        stringsBegin = IRPtr(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::AccessStringsBegin, {iterator}).id);
    }
    return keyLayout->loadAttributeRelocated(row, stringsBegin, i, stringsEnd, cache, RuntimeString::Borrowed);
}
//---------------------------------------------------------------------------
IndexMatchHandler::~IndexMatchHandler()
// Destructor
{
}
//---------------------------------------------------------------------------
IndexLookupLogic::~IndexLookupLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void IndexLookupLogic::generateLookup(IRPtr index, IRPtr iterator, IndexMatchHandler& handler, const SQLValue* values, uint32_t count, bool singleMatch, IRUInt64 offset, IRUInt64 limit) const
// One partition when the values determine it, else every partition; the
// search key's owned strings are released afterwards
{
    CodeGen& codegen = codegenOfLookup(index);
    uint32_t keyCount = static_cast<uint32_t>(n);
    IRVariable key = logic->materializeSearchKey(values, keyCount);
    IRPtr keyPointer = key.pointer();
    if (logic->searchKnowsPartition(count)) {
        IRPtr partition = logic->emitSearchPartitionPointer(codegen, index, values, count);
        generateLookupInPartition(partition, iterator, handler, keyPointer, singleMatch, offset, limit);
    } else {
        logic->generateForEachPartition(codegen, index, singleMatch, [&](IRPtr partition, IRPtr matchFound) {
            if (!matchFound.isPresent()) {
                generateLookupInPartition(partition, iterator, handler, keyPointer, false, IRUInt64(), IRUInt64());
                return;
            }
            MatchFoundHandler wrapper(handler, matchFound);
            generateLookupInPartition(partition, iterator, wrapper, keyPointer, true, IRUInt64(), IRUInt64());
        });
    }
    logic->releaseSearchKey(key, values, keyCount);
}
//---------------------------------------------------------------------------
std::unique_ptr<IndexLookupLogic> PartitionedIndexLogic::createLookup(uint32_t n) const
// Positions and matches on the first n attributes
{
    return std::make_unique<BTreeLookupLogic>(*this, n, n, n);
}
//---------------------------------------------------------------------------
std::unique_ptr<IndexLookupLogic> PartitionedIndexLogic::createRangeLookup(uint32_t n) const
// Positions on n attributes, matches on n - 1
{
    return std::make_unique<BTreeLookupLogic>(*this, n, n, n - 1);
}
//---------------------------------------------------------------------------
uint32_t BTreeLookupLogic::iteratorSize() const
// The run-time iterator's size
{
    return IndexRuntimeSizes::lookupIterator();
}
//---------------------------------------------------------------------------
void BTreeLookupLogic::generateSetupLookup(IRPtr index, IRPtr iterator, bool reportConcurrentInsert, bool reportConcurrentRemove) const
// The flags and the two attribute counts go to the run-time lookup
{
    CodeGen& codegen = codegenOfLookup(index);
    emitIndexCall(codegen, IndexRuntimeFunction::SetupLookup, {index, iterator, IRBool(codegen, reportConcurrentInsert), IRBool(codegen, reportConcurrentRemove), IRUInt32(codegen, searchAttributes), IRUInt32(codegen, matchAttributes)});
}
//---------------------------------------------------------------------------
void BTreeLookupLogic::generateDestroyLookup(IRPtr iterator) const
// The run-time lookup releases its leaf
{
    emitIndexCall(codegenOfLookup(iterator), IndexRuntimeFunction::DestroyLookup, {iterator});
}
//---------------------------------------------------------------------------
void BTreeLookupLogic::generateLookupInPartition(IRPtr partition, IRPtr iterator, IndexMatchHandler& handler, IRPtr key, bool singleMatch, IRUInt64 offset, IRUInt64 limit) const
// The first match, matches skipped for the offset, then the matches up to
// the limit, only the first, or all of them
{
    CodeGen& codegen = codegenOfLookup(iterator);
    const RowLayout& keyLayout = logic->getKeyLayout();
    IRBool hasNext(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::Lookup, {partition, iterator, key}).id);
    LookupLoopState state{&keyLayout, iterator, &handler, {}, {}};
    if (offset.isPresent()) {
        state.bound = offset;
        const CodeGen::CarriedValue carried[] = {{hasNext.id, "hasNext"}, {IRUInt64(codegen, uint64_t(0)).id, "offset"}};
        uint32_t phis[2];
        codegen.loopWithValues("offset", hasNext, 2, carried, state.values, phis, [loop = &state](LoopContext&) {
            CodeGen& cg = codegenOfLookup(loop->iterator);
            IRBool next(&cg, emitIndexCall(cg, IndexRuntimeFunction::LookupNext, {loop->iterator}).id);
            IRUInt64 counter = IRUInt64(&cg, loop->values[1]) + uint64_t(1);
            loop->values[0] = next.id;
            loop->values[1] = counter.id;
            return CodeGen::LoopBodyResult{(counter < loop->bound).andIfPresent(next), 1};
        });
        hasNext = IRBool(&codegen, state.values[0]);
    }
    if (limit.isPresent()) {
        state.bound = limit;
        const CodeGen::CarriedValue carried[] = {{hasNext.id, "hasNext"}, {IRUInt64(codegen, uint64_t(0)).id, "limit"}};
        uint32_t phis[2];
        codegen.loopWithValues("matches", hasNext, 2, carried, state.values, phis, [loop = &state](LoopContext&) {
            CodeGen& cg = codegenOfLookup(loop->iterator);
            handleLookupMatch(*loop->keyLayout, loop->iterator, *loop->handler);
            IRBool next(&cg, emitIndexCall(cg, IndexRuntimeFunction::LookupNext, {loop->iterator}).id);
            IRUInt64 counter = IRUInt64(&cg, loop->values[1]) + uint64_t(1);
            loop->values[0] = next.id;
            loop->values[1] = counter.id;
            return CodeGen::LoopBodyResult{(counter < loop->bound).andIfPresent(next), 0};
        });
    } else if (singleMatch) {
        uint32_t matchesDone = codegen.createBlock("matchesDone");
        codegen.ifThen(hasNext, [loop = &state]() { handleLookupMatch(*loop->keyLayout, loop->iterator, *loop->handler); });
        codegen.branch(matchesDone);
        codegen.setInsertBlock(matchesDone);
    } else {
        const CodeGen::CarriedValue carried[] = {{hasNext.id, "hasNext"}};
        uint32_t phis[1];
        codegen.loopWithValues("matches", hasNext, 1, carried, state.values, phis, [loop = &state](LoopContext&) {
            CodeGen& cg = codegenOfLookup(loop->iterator);
            handleLookupMatch(*loop->keyLayout, loop->iterator, *loop->handler);
            IRBool next(&cg, emitIndexCall(cg, IndexRuntimeFunction::LookupNext, {loop->iterator}).id);
            loop->values[0] = next.id;
            return CodeGen::LoopBodyResult{next, 0};
        });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
