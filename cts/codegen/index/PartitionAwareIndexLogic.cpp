#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages
constexpr const char partitionAwareIndexLogicSource[] = "cts/codegen/index/PartitionAwareIndexLogic";
//---------------------------------------------------------------------------
/// An untyped byte pointer, the type of every run-time object argument below
IRType partitionAwareBytePointer() { return IRType(IRTypeKind::Int8, 1); }
/// The run-time functions that walk and pick the partitions of an index
struct PartitionFunctions {
    /// PartitionedIndex::lookupPartition (index, partition number) -> partition or null
    RuntimeFunctionDescriptor lookupPartition = RuntimeFunctionDescriptor::describe("talvo::PartitionedIndex::lookupPartition", "   ", &PartitionedIndex::lookupPartition, 0, {partitionAwareBytePointer(), partitionAwareBytePointer(), IRType(IRTypeKind::Int64)});
    /// PartitionedIndex::PartitionIterator::init (iterator, index)
    RuntimeFunctionDescriptor iteratorInit = RuntimeFunctionDescriptor::describe("talvo::PartitionedIndex::PartitionIterator::init", "   ", &PartitionedIndex::PartitionIterator::init, 0, {IRType(), partitionAwareBytePointer(), partitionAwareBytePointer()});
    /// PartitionedIndex::PartitionIterator::next (iterator) -> partition or null
    RuntimeFunctionDescriptor iteratorNext = RuntimeFunctionDescriptor::describe("talvo::PartitionedIndex::PartitionIterator::next", "  ", &PartitionedIndex::PartitionIterator::next, 0, {partitionAwareBytePointer(), partitionAwareBytePointer()});
    /// PartitionedIndex::PartitionIterator::destroy (iterator)
    RuntimeFunctionDescriptor iteratorDestroy = RuntimeFunctionDescriptor::describe("talvo::PartitionedIndex::PartitionIterator::destroy", "  ", &PartitionedIndex::PartitionIterator::destroy, 0, {IRType(), partitionAwareBytePointer()});

    /// The functions, built once
    static const PartitionFunctions& get() {
        static const PartitionFunctions functions;
        return functions;
    }
    /// Emits a call; the result's id
    static uint32_t call(CodeGen& codegen, const RuntimeFunctionDescriptor& function, std::initializer_list<IRValue> arguments) {
        uint32_t ids[2];
        uint32_t count = 0;
        for (const IRValue& argument : arguments) ids[count++] = argument.id;
        return codegen.callRuntime(function, ids, count);
    }
};
//---------------------------------------------------------------------------
/// The first word of a packed collation: 0 for none
uint64_t collationFirstWord(const Collation& collate)
// Read unaligned
{
    uint64_t word;
    std::memcpy(&word, collate.data(), sizeof(word));
    return word;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PartitionAwareIndexLogic::preparePartitions(const CatalogTable& table, const CatalogIndex& index)
// In partition-key order, the first index column of each partition column
// whose collation matches the table column's; all of them or none
{
    partitioned = !table.partitionKey.empty();
    partitionColumns.clear();
    for (uint32_t column : table.partitionKey) {
        uint64_t tableCollation = collationFirstWord(table.columns.at(column).collate);
        auto found = std::find_if(index.columns.begin(), index.columns.end(), [&](const IndexColumn& key) { return key.column == column && collationFirstWord(key.collate) == tableCollation; });
        if (found != index.columns.end()) partitionColumns.push_back(PartitionColumn{static_cast<uint32_t>(found - index.columns.begin()), found->collate});
    }
    if (partitionColumns.size() != table.partitionKey.size()) partitionColumns.clear();
}
//---------------------------------------------------------------------------
bool PartitionAwareIndexLogic::searchKnowsPartition(uint32_t valueCount) const
// Every partition column must be among the searched values
{
    if (!partitioned) return true;
    if (partitionColumns.empty()) return false;
    return std::all_of(partitionColumns.begin(), partitionColumns.end(), [&](const PartitionColumn& column) { return column.keyPosition < valueCount; });
}
//---------------------------------------------------------------------------
IRUInt64 PartitionAwareIndexLogic::emitSearchPartition(CodeGen& codegen, const SQLValue* values, uint32_t count) const
// The hash of the partition columns' values in partition-key order, as the relation partitions its tuples
{
    if (!partitioned) return IRUInt64(codegen, uint64_t(0));
    if (!searchKnowsPartition(count)) throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionAwareIndexLogicSource, "search does not determine its partition"));
    std::vector<PartitionKey> keys;
    for (const PartitionColumn& column : partitionColumns) keys.push_back(PartitionKey{column.keyPosition, column.collate});
    return partitionOfKeys(codegen, keys.data(), keys.size(), values);
}
//---------------------------------------------------------------------------
IRPtr PartitionAwareIndexLogic::emitSearchPartitionPointer(CodeGen& codegen, IRPtr index, const SQLValue* values, uint32_t count) const
// The run-time index's slot of that number
{
    IRUInt64 number = emitSearchPartition(codegen, values, count);
    return IRPtr(&codegen, PartitionFunctions::call(codegen, PartitionFunctions::get().lookupPartition, {index, number}));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of the loop over the partitions of an index, handed to its body
struct PartitionLoop {
    /// The lookup of one partition
    const PartitionAwareIndexLogic::PartitionLookup* lookupInPartition;
    /// The partition iterator
    IRPtr iterator;
    /// The flag of a single-match lookup; absent otherwise
    IRPtr matchFound;
    /// The carried value "partition"
    uint32_t* values;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PartitionAwareIndexLogic::generateForEachPartition(CodeGen& codegen, IRPtr index, bool singleMatch, const PartitionLookup& lookupInPartition) const
// A loop carrying the partition, entered when the index has one; a
// single-match lookup ends it once its handler set "matchFound"
{
    const PartitionFunctions& functions = PartitionFunctions::get();
    IRVariable iterator = IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int64), sizeof(PartitionedIndex::PartitionIterator) / 8));
    PartitionFunctions::call(codegen, functions.iteratorInit, {iterator.pointer(), index});
    IRPtr first(&codegen, PartitionFunctions::call(codegen, functions.iteratorNext, {iterator.pointer()}));
    std::optional<IRVariable> matchFound;
    if (singleMatch) {
        matchFound.emplace(codegen, IRType(IRTypeKind::Bool), "matchFound");
        matchFound->store(IRBool(codegen, false));
    }
    const CodeGen::CarriedValue carried[] = {{first.id, "partition"}};
    uint32_t values[1] = {first.id}, phis[1];
    PartitionLoop loop{&lookupInPartition, iterator.pointer(), matchFound ? matchFound->pointer() : IRPtr(), values};
    codegen.loopWithValues("partitions", first.isNotNull(), 1, carried, values, phis, [state = &loop](LoopContext&) -> CodeGen::LoopBodyResult {
        CodeGen& codegen = *state->iterator.codegen;
        (*state->lookupInPartition)(IRPtr(&codegen, state->values[0]), state->matchFound);
        IRPtr next(&codegen, PartitionFunctions::call(codegen, PartitionFunctions::get().iteratorNext, {state->iterator}));
        IRBool more = next.isNotNull();
        if (state->matchFound.isPresent()) more = more.andIfPresent(!IRBool(&codegen, state->matchFound.load(IRType(IRTypeKind::Bool))));
        state->values[0] = next.id;
        return {more, 0};
    });
    PartitionFunctions::call(codegen, functions.iteratorDestroy, {iterator.pointer()});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
