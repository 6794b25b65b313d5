#include "cts/codegen/storage/RelationMappedScanLogic.hpp"
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationMappedScanLogicSource[] = "cts/codegen/storage/RelationMappedScanLogic";
/// The longest string kept inline in its slot
constexpr uint32_t mappedInlineStringLength = 12;
/// The storage class of a long string loaded from the string file: its
/// bytes are stable storage, never released by a consumer (the class
/// Transient would make a consumer that clears a row slot release them)
constexpr uint64_t mappedStoredStringTag = uint64_t(RuntimeString::Persistent) << RuntimeString::classShift;
//---------------------------------------------------------------------------
/// The position of a named member of a declared run-time type
int32_t mappedMemberIndex(const IRType& type, const char* name)
// A missing member is a fault of the declarations
{
    const auto& members = type.members();
    for (uint32_t index = 0; index < members.size(); ++index)
        if (members[index].name && std::strcmp(members[index].name, name) == 0) return static_cast<int32_t>(index);
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationMappedScanLogicSource, "run-time type member missing"));
}
//---------------------------------------------------------------------------
/// Loads a named member of a declared run-time type
uint32_t loadMappedMember(IRPtr record, const IRType& type, const char* name)
// By its position in the member list
{
    int32_t index = mappedMemberIndex(type, name);
    return record.loadMember(index, type);
}
//---------------------------------------------------------------------------
/// What the scan reads of the reader: the first block and the strings base
struct MappedReaderView {
    /// The first block
    IRPtr data;
    /// The base of long-string offsets
    IRUInt64 strings;
};
//---------------------------------------------------------------------------
/// Loads the reader's data and strings
MappedReaderView loadMappedReader(IRPtr globalState)
// Two member loads
{
    const IRType& reader = irTypeOfRelationMappedReader();
    CodeGen* codegen = globalState.codegen;
    IRPtr data(codegen, loadMappedMember(globalState, reader, "data"));
    IRUInt64 strings(IRPtr(codegen, loadMappedMember(globalState, reader, "strings")));
    return {data, strings};
}
//---------------------------------------------------------------------------
/// The start of block number block: data + block x tupleSize x 65536
IRPtr mappedBlockPointer(IRPtr data, IRUInt64 block, uint64_t tupleSize)
// In u64 arithmetic, the two constants multiplied in this order
{
    CodeGen& codegen = *data.codegen;
    IRUInt64 offset = block * IRUInt64(codegen, tupleSize) * IRUInt64(codegen, RelationMapped::blockSize);
    return IRPtr::fromUInt64(IRUInt64(data) + offset);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The attribute loads of the mapped format for the tuple at position k of
/// a block; the two access paths differ in where a column's array and the
/// null indicators of the block start
class MappedAttributeAccessor : public AttributeAccessor {
    protected:
    /// The row layout of the relation
    const RowLayout& rows;
    /// The relation layout
    const RelationLayout& layout;
    /// The base of long-string offsets
    IRUInt64 strings;
    /// The tuple's position in its block
    IRUInt64 position;

    /// The start of a column's array in the block
    virtual IRPtr columnStart(uint32_t column) = 0;
    /// The start of the block's null indicators
    virtual IRPtr nullIndicatorStart() = 0;

    public:
    /// Constructor
    MappedAttributeAccessor(CodeGen& codegen, const RowLayout& rows, const RelationLayout& layout, IRUInt64 strings, IRUInt64 position)
        : AttributeAccessor(codegen), rows(rows), layout(layout), strings(strings), position(position) {}

    /// The value of a column of the tuple: its null bit when nullable, its
    /// element, a long string rebased on the strings base (a stored string
    /// that readers share, never one they free)
    SQLValue loadAttribute(uint32_t column) override;
};
//---------------------------------------------------------------------------
SQLValue MappedAttributeAccessor::loadAttribute(uint32_t column)
// Loads only the column asked for
{
    if (column >= rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationMappedScanLogicSource, "column index out of range"));
    TypeWord type = rows.getTypes()[column];
    SQLValue result;
    result.codegen = codegen;
    result.type = type;
    if (typeword::isNullable(type)) {
        uint32_t bit = rows.getEntries()[column].nullBit;
        IRUInt64 byteOffset = position * IRUInt64(*codegen, layout.nullBytes) + IRUInt64(*codegen, bit >> 3);
        IRUInt8 byte(codegen, nullIndicatorStart().loadAtValue(byteOffset, IRType(IRTypeKind::Int8)));
        result.nullIndicator = ((byte & static_cast<uint8_t>(1u << (bit & 7))) != IRUInt8(*codegen, 0)).id;
    }
    auto physicalClass = static_cast<uint8_t>(physicalClassOf(type));
    IRPtr element = columnStart(column).elementAtValue(position, irTypeOfPhysicalClass(physicalClass));
    if (physicalClass != static_cast<uint8_t>(PhysicalClass::String)) {
        result.value = element.load(irTypeOfPhysicalClass(physicalClass));
        return result;
    }
    const IRType word(IRTypeKind::Int64);
    IRUInt64 first(codegen, element.loadAt(0, word));
    IRUInt64 second(codegen, element.loadAt(1, word));
    IRBool isLong = IRUInt32(first) > IRUInt32(*codegen, mappedInlineStringLength);
    IRUInt64 rebased = mappedStoredStringTag ? (second + strings) | mappedStoredStringTag : second + strings;
    result.value = IRData128::build(first, IRUInt64(codegen, isLong.select(rebased.id, second.id))).id;
    result.marker = 1;
    return result;
}
//---------------------------------------------------------------------------
/// Reads the tuple at position k of a block in place: column i at block +
/// offset(i) x 65536, the null indicators at block + fixedSize x 65536
class BlockAccessor final : public MappedAttributeAccessor {
    /// The block
    IRPtr block;

    /// The column's array in the block
    IRPtr columnStart(uint32_t column) override { return block.elementAt(static_cast<int32_t>(layout.columns[column].blockOffset), IRType(IRTypeKind::Int8)); }
    /// The null indicators of the block
    IRPtr nullIndicatorStart() override { return IRPtr::fromUInt64(IRUInt64(block) + IRUInt64(*codegen, static_cast<uint64_t>(layout.nullOffset) * RelationMapped::blockSize)); }

    public:
    /// Constructor
    BlockAccessor(const RowLayout& rows, const RelationLayout& layout, IRPtr block, IRUInt64 strings, IRUInt64 position) : MappedAttributeAccessor(*block.codegen, rows, layout, strings, position), block(block) {}
};
//---------------------------------------------------------------------------
/// Reads the tuple at position k through the column pointers and the null
/// indicators that the reader local state publishes for the current block
class ColumnPointerAccessor final : public MappedAttributeAccessor {
    /// The column pointer array
    IRPtr columnPointers;
    /// The null indicators of the block
    IRPtr nullIndicators;

    /// The column's pointer
    IRPtr columnStart(uint32_t column) override { return IRPtr(codegen, columnPointers.loadAt(static_cast<int32_t>(column), IRType(IRTypeKind::Int8, 1))); }
    /// The published null indicators
    IRPtr nullIndicatorStart() override { return nullIndicators; }

    public:
    /// Constructor
    ColumnPointerAccessor(const RowLayout& rows, const RelationLayout& layout, IRPtr columnPointers, IRUInt64 strings, IRPtr nullIndicators, IRUInt64 position)
        : MappedAttributeAccessor(*columnPointers.codegen, rows, layout, strings, position), columnPointers(columnPointers), nullIndicators(nullIndicators) {}
};
//---------------------------------------------------------------------------
RelationMappedScanLogic::RelationMappedScanLogic(RelationMappedLogic& logic, ScanColumns& columns)
    : RelationScanLogic(logic, columns), mappedLogic(logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationMappedScanLogic::globalStateSize() const
// The reader
{
    return sizeof(RelationMapped::Reader);
}
//---------------------------------------------------------------------------
uint32_t RelationMappedScanLogic::localStateSize() const
// The reader local state and its column pointers in filter mode
{
    if (!filterMode()) return 0;
    return static_cast<uint32_t>(sizeof(RelationMapped::ReaderLocalState) + 8 * mappedLogic.getLayout().columns.size());
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    const uint32_t arguments[] = {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id};
    globalState.codegen->callRuntime(RelationMapped::Reader::Descriptors::init, arguments, 6);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationMapped::Reader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::initializeLocalState(IRPtr globalState, IRPtr localState, bool /*sampleScan*/)
// The layout's address is a compile-time constant; it lives as long as the logic
{
    if (!filterMode()) return;
    const uint32_t arguments[] = {localState.id, globalState.id, IRPtr(*globalState.codegen, &mappedLogic.getLayout()).id};
    globalState.codegen->callRuntime(RelationMapped::ReaderLocalState::Descriptors::init, arguments, 3);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr localState)
// One run-time call in filter mode
{
    if (!filterMode()) return;
    const uint32_t arguments[] = {localState.id};
    localState.codegen->callRuntime(RelationMapped::ReaderLocalState::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
IRValue RelationMappedScanLogic::attachReader(IRPtr relation, IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {relation.id, globalState.id};
    return IRValue(relation.codegen, relation.codegen->callRuntime(RelationMapped::Descriptors::attachReader, arguments, 2));
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::detachReader(IRPtr relation, IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {relation.id, globalState.id};
    relation.codegen->callRuntime(RelationMapped::Descriptors::detachReader, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::setupJob(IRPtr job, IRPtr globalState, IRValue /*attached*/)
// Over the tuples the attached reader sees
{
    IRValue count(job.codegen, loadMappedMember(globalState, irTypeOfRelationMappedReader(), "tupleCount"));
    const uint32_t arguments[] = {job.id, count.id};
    job.codegen->callRuntime(TableScanOperator::Job::Descriptors::init, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::destroyJob(IRPtr job, IRPtr /*globalState*/)
// One run-time call
{
    const uint32_t arguments[] = {job.id};
    job.codegen->callRuntime(TableScanOperator::Job::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::consumerChecksRestrictions() const
// The reader filters in filter mode
{
    return !filterMode();
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::supportsRestrictions() const
// In filter mode
{
    return filterMode();
}
//---------------------------------------------------------------------------
bool RelationMappedScanLogic::needsRequiredColumns() const
// In filter mode
{
    return filterMode();
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRangeDirect(IRPtr globalState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// A "Blocks" loop over the blocks the range touches, inside it a "Tuples"
// loop over the range's positions in the block
{
    CodeGen& codegen = *globalState.codegen;
    MappedReaderView reader = loadMappedReader(globalState);
    struct BlocksState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        MappedReaderView reader;
        IRUInt64 last;
        uint32_t values[1];
    } blocks{this, &callback, reader, last, {}};
    const CodeGen::CarriedValue firstTid[] = {{first.id, "firstTid"}};
    uint32_t blockPhis[1];
    codegen.loopWithValues("Blocks", first < last, 1, firstTid, blocks.values, blockPhis, [state = &blocks](LoopContext&) {
        CodeGen& cg = *state->last.codegen;
        IRUInt64 tid(&cg, state->values[0]);
        IRUInt64 block = tid >> uint64_t(RelationMapped::blockShift);
        IRUInt64 blockStart = block << uint64_t(RelationMapped::blockShift);
        IRUInt64 blockEnd = blockStart + RelationMapped::blockSize;
        IRUInt64 end(&cg, (blockEnd > state->last).select(state->last.id, blockEnd.id));
        const RelationLayout& layout = state->self->mappedLogic.getLayout();
        IRPtr blockPointer = mappedBlockPointer(state->reader.data, block, layout.tupleSize);
        struct TuplesState {
            BlocksState* outer;
            IRPtr blockPointer;
            IRUInt64 blockStart;
            IRUInt64 limit;
            uint32_t values[1];
        } tuples{state, blockPointer, blockStart, end - blockStart, {}};
        IRUInt64 localStart = tid - blockStart;
        const CodeGen::CarriedValue localTid[] = {{localStart.id, "localTid"}};
        uint32_t tuplePhis[1];
        cg.loopWithValues("Tuples", localStart != tuples.limit, 1, localTid, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->limit.codegen;
            IRUInt64 local(&c, inner->values[0]);
            RelationMappedScanLogic& self = *inner->outer->self;
            BlockAccessor accessor(self.mappedLogic.getRowLayout(), self.mappedLogic.getLayout(), inner->blockPointer, inner->outer->reader.strings, local);
            inner->outer->callback->consume(local + inner->blockStart, accessor);
            IRUInt64 next = local + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->limit, 0};
        });
        state->values[0] = end.id;
        return CodeGen::LoopBodyResult{end != state->last, 0};
    });
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRangeFiltered(IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// The reader local state hands out the qualifying positions of one block
// per call of next; a "Tuples" loop consumes them
{
    CodeGen& codegen = *localState.codegen;
    const uint32_t setupArguments[] = {localState.id, first.id, last.id};
    codegen.callRuntime(RelationMapped::ReaderLocalState::Descriptors::setupMorsel, setupArguments, 3);
    struct BlocksState {
        RelationMappedScanLogic* self;
        TupleCallback* callback;
        IRPtr localState;
    } blocks{this, &callback, localState};
    codegen.loopWithValues("Blocks", IRBool(codegen, true), 0, nullptr, nullptr, nullptr, [state = &blocks](LoopContext&) {
        IRPtr local = state->localState;
        CodeGen& cg = *local.codegen;
        const uint32_t nextArguments[] = {local.id};
        IRUInt64 count(&cg, cg.callRuntime(RelationMapped::ReaderLocalState::Descriptors::next, nextArguments, 1));
        const IRType& record = irTypeOfRelationMappedReaderLocalState();
        IRPtr columnPointers = local.elementAt(1, record);
        IRPtr nullIndicators(&cg, loadMappedMember(local, record, "nullIndicators"));
        IRUInt64 tidBase(&cg, loadMappedMember(local, record, "blockFirstTuple"));
        IRUInt64 strings(IRPtr(&cg, loadMappedMember(local, record, "strings")));
        IRPtr matches = local.memberElementAt(mappedMemberIndex(record, "positions"), record);
        struct TuplesState {
            BlocksState* outer;
            IRPtr columnPointers;
            IRPtr nullIndicators;
            IRUInt64 tidBase;
            IRUInt64 strings;
            IRPtr matches;
            IRUInt64 count;
            uint32_t values[1];
        } tuples{state, columnPointers, nullIndicators, tidBase, strings, matches, count, {}};
        IRUInt64 zero(cg, 0);
        const CodeGen::CarriedValue localOffset[] = {{zero.id, "localOffset"}};
        uint32_t tuplePhis[1];
        cg.loopWithValues("Tuples", zero < count, 1, localOffset, tuples.values, tuplePhis, [inner = &tuples](LoopContext&) {
            CodeGen& c = *inner->count.codegen;
            IRUInt64 offset(&c, inner->values[0]);
            IRUInt64 position(IRUInt32(&c, inner->matches.loadAtValue(offset, IRType(IRTypeKind::Int32))));
            RelationMappedScanLogic& self = *inner->outer->self;
            ColumnPointerAccessor accessor(self.mappedLogic.getRowLayout(), self.mappedLogic.getLayout(), inner->columnPointers, inner->strings, inner->nullIndicators, position);
            inner->outer->callback->consume(position + inner->tidBase, accessor);
            IRUInt64 next = offset + uint64_t(1);
            inner->values[0] = next.id;
            return CodeGen::LoopBodyResult{next != inner->count, 0};
        });
        return CodeGen::LoopBodyResult{count != IRUInt64(cg, 0), 0};
    });
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanRange(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// By the mode
{
    if (filterMode())
        scanRangeFiltered(localState, callback, first, last);
    else
        scanRangeDirect(globalState, callback, first, last);
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId)
// The range of one tuple
{
    scanRange(globalState, localState, callback, tupleId, tupleId + uint64_t(1));
}
//---------------------------------------------------------------------------
void RelationMappedScanLogic::scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel)
// The morsel's range [from, to)
{
    const IRType& record = irTypeOfTableScanOperatorMorsel();
    IRUInt64 from(morsel.codegen, loadMappedMember(morsel, record, "from"));
    IRUInt64 to(morsel.codegen, loadMappedMember(morsel, record, "to"));
    scanRange(globalState, localState, callback, from, to);
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationMappedScanLogic::loadTuple(IRPtr globalState, IRPtr /*localState*/, IRUInt64 tupleId)
// From the tuple's block, whatever the mode
{
    MappedReaderView reader = loadMappedReader(globalState);
    IRUInt64 block = tupleId >> uint64_t(RelationMapped::blockShift);
    IRUInt64 position = tupleId - (block << uint64_t(RelationMapped::blockShift));
    IRPtr blockPointer = mappedBlockPointer(reader.data, block, mappedLogic.getLayout().tupleSize);
    BlockAccessor accessor(mappedLogic.getRowLayout(), mappedLogic.getLayout(), blockPointer, reader.strings, position);
    std::vector<SQLValue> values;
    values.reserve(columns.requiredColumns.size());
    for (uint32_t column : columns.requiredColumns) values.push_back(accessor.loadAttribute(column));
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
