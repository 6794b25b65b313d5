#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <functional>
#include <memory>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char indexMaintenanceLogicSource[] = "cts/codegen/index/IndexMaintenanceLogic";
//---------------------------------------------------------------------------
/// Emits the raising of a constraint violation found by generated code
void emitIndexViolation(CodeGen& codegen, int32_t code, std::string_view message)
// The SQLSTATE packed, the message a constant string
{
    IRData128 text = codegen.stringValue(message.size(), message.data());
    emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwException, {IRInt32(codegen, code).id, text.id});
}
//---------------------------------------------------------------------------
/// The check of every match of the cross-partition search for a new entry:
/// any entry but the new one has the same index columns
class UniqueCheckHandler final : public IndexMatchHandler {
    /// The lookup generator
    const IndexLookupLogic* lookup;
    /// The run-time iterator
    IRPtr iterator;
    /// The global tuple id of the new entry
    IRUInt64 newTid;

    public:
    /// Constructor
    UniqueCheckHandler(const IndexLookupLogic& lookup, IRPtr iterator, IRUInt64 newTid) : lookup(&lookup), iterator(iterator), newTid(newTid) {}

    /// Raises 23505, or 40001 when a concurrent insert decides
    void handle(IRUInt64 tid, IndexEntryAccessor& accessor) override {
        CodeGen& codegen = *tid.codegen;
        struct Check {
            UniqueCheckHandler* self;
            IndexEntryAccessor* accessor;
        } check{this, &accessor};
        codegen.ifThen(tid != newTid, [state = &check]() {
            CodeGen& cg = *state->self->iterator.codegen;
            IRUInt8 visibility = state->accessor->visibility();
            state->self->lookup->generateDestroyLookup(state->self->iterator);
            cg.ifThenElse(
                visibility == uint8_t(2), [codegen = &cg]() { emitIndexViolation(*codegen, sqlstate::SerializationFailure, "potential unique constraint violation"); },
                [codegen = &cg]() { emitIndexViolation(*codegen, sqlstate::UniqueViolation, "unique constraint violation"); });
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const PartitionedIndexLogic& PartitionedIndexLogic::logicOf(PartitionedIndex& index)
// The factory of every run-time index made by createIndex
{
    auto* logic = dynamic_cast<const PartitionedIndexLogic*>(&index.getFactory());
    if (!logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexMaintenanceLogicSource, "index without index logic"));
    return *logic;
}
//---------------------------------------------------------------------------
PartitionedIndexLogic::IndexTidParts PartitionedIndexLogic::splitTid(IRUInt64 tid) const
// Partition 0 and the whole id, or the top bits and the low 54 bits
{
    if (!partitioned) return {IRUInt64(*tid.codegen, uint64_t(0)), tid};
    return {globalTidPartition(tid), globalTidLocal(tid)};
}
//---------------------------------------------------------------------------
IRVariable PartitionedIndexLogic::materializeKey(const SQLValue* values, uint32_t count, IRUInt64 keyTid) const
// The index columns and the tuple number, stored without owning the strings
{
    CodeGen& codegen = *keyTid.codegen;
    std::vector<SQLValue> attributes(values, values + count);
    attributes.push_back(SQLValue{&codegen, keyTid.id, SQLValue::noValue, keyLayout.getTypes()[count], 0});
    IRVariable key = indexTemporary(codegen, keyLayout.getTotalSize());
    keyLayout.storeRowTransientPrefix(attributes.data(), count + 1, IRBytePtr(&codegen, key.pointer().id, 0));
    return key;
}
//---------------------------------------------------------------------------
IRVariable PartitionedIndexLogic::materializeSearchKey(const SQLValue* values, uint32_t n) const
// The first n index columns; the others are never compared
{
    CodeGen& codegen = *values[0].codegen;
    IRVariable key = indexTemporary(codegen, keyLayout.getTotalSize());
    keyLayout.storeRowTransientPrefix(values, n, IRBytePtr(&codegen, key.pointer().id, 0));
    return key;
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::releaseKey(const IRVariable& key, const SQLValue* values, uint32_t count) const
// Strings of values that are not constants
{
    keyLayout.clearRowPrefix(values, count, IRBytePtr(key.codegen, key.pointer().id, 0));
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::releaseSearchKey(const IRVariable& key, const SQLValue* values, uint32_t n) const
// As releaseKey over the stored prefix
{
    releaseKey(key, values, n);
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePartitionInsert(IRPtr partition, IRPtr key) const
// A run-time call
{
    emitIndexCall(*partition.codegen, IndexRuntimeFunction::Insert, {partition, key});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePartitionInsertUnique(IRPtr partition, IRPtr key) const
// A run-time call; the B-tree raises on a conflicting entry
{
    emitIndexCall(*partition.codegen, IndexRuntimeFunction::InsertUnique, {partition, key});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePartitionRemove(IRPtr partition, IRPtr key) const
// A run-time call
{
    emitIndexCall(*partition.codegen, IndexRuntimeFunction::Remove, {partition, key});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateEntryChange(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid, IndexRuntimeFunction partitionLookup, const std::function<void(IRPtr partition, IRPtr key)>& change) const
// The key lives in a temporary until the change is emitted
{
    CodeGen& codegen = *index.codegen;
    IndexTidParts parts = splitTid(tid);
    IRVariable key = materializeKey(values, count, parts.keyTid);
    IRPtr partition(&codegen, emitIndexCall(codegen, partitionLookup, {index, parts.partition}).id);
    change(partition, key.pointer());
    releaseKey(key, values, count);
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateInsert(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const
// Into the tuple's partition, created on first use
{
    generateEntryChange(index, values, count, tid, IndexRuntimeFunction::LookupOrCreatePartition, [this](IRPtr partition, IRPtr key) { generatePartitionInsert(partition, key); });
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateRemove(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const
// From the tuple's partition, which exists since it holds the entry
{
    generateEntryChange(index, values, count, tid, IndexRuntimeFunction::LookupPartition, [this](IRPtr partition, IRPtr key) { generatePartitionRemove(partition, key); });
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateInsertUnique(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const
// The B-tree checks within the partition when the index columns determine
// it; otherwise the entry goes in unchecked and every partition is searched
// for another entry with the same index columns. NULLs are distinct from
// each other as in SQL: a key with a NULL index column conflicts with
// nothing and goes in unchecked.
{
    CodeGen& codegen = *index.codegen;
    IRBool anyNull;
    for (uint32_t i = 0; i < count; ++i)
        if (values[i].isNull != SQLValue::noValue) anyNull = anyNull.orIfPresent(IRBool(&codegen, values[i].isNull));
    generateEntryChange(index, values, count, tid, IndexRuntimeFunction::LookupOrCreatePartition, [&](IRPtr partition, IRPtr key) {
        auto checked = [&]() {
            if (!partitioned || !partitionColumns.empty()) {
                generatePartitionInsertUnique(partition, key);
                return;
            }
            generatePartitionInsert(partition, key);
            std::unique_ptr<IndexLookupLogic> lookup = createLookup(count);
            IRVariable iterator = indexTemporary(codegen, lookup->iteratorSize());
            IRPtr iteratorPointer = iterator.pointer();
            lookup->generateSetupLookup(index, iteratorPointer, true, false);
            UniqueCheckHandler handler(*lookup, iteratorPointer, tid);
            generateForEachPartition(codegen, index, false, [&](IRPtr each, IRPtr /*matchFound*/) { lookup->generateLookupInPartition(each, iteratorPointer, handler, key, false, IRUInt64(), IRUInt64()); });
            lookup->generateDestroyLookup(iteratorPointer);
        };
        if (!anyNull.isPresent()) {
            checked();
            return;
        }
        struct Branches {
            const PartitionedIndexLogic* self;
            IRPtr partition;
            IRPtr key;
            const std::function<void()>* withCheck;
        };
        const std::function<void()> withCheck = checked;
        Branches branches{this, partition, key, &withCheck};
        codegen.ifThenElse(anyNull, [state = &branches]() { state->self->generatePartitionInsert(state->partition, state->key); }, [state = &branches]() { (*state->withCheck)(); });
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
