#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "infra/util/FormatText.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages
constexpr const char partitionAwareIndexLogicSource[] = "cts/codegen/index/PartitionAwareIndexLogic";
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
    std::vector<CodeGen::PartitionKey> keys;
    for (const PartitionColumn& column : partitionColumns) keys.push_back(CodeGen::PartitionKey{column.keyPosition, column.collate});
    return codegen.partitionOfKeys(keys.data(), keys.size(), values);
}
//---------------------------------------------------------------------------
IRPtr PartitionAwareIndexLogic::emitSearchPartitionPointer(CodeGen& /*codegen*/, IRPtr /*index*/, const SQLValue* /*values*/, uint32_t /*count*/) const
// Waits for the run-time partitioned index
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionAwareIndexLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionAwareIndexLogic::generateForEachPartition(CodeGen& /*codegen*/, IRPtr /*index*/, bool /*singleMatch*/, const PartitionLookup& /*lookupInPartition*/) const
// Waits for the run-time partitioned index
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionAwareIndexLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
