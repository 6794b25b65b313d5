#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/index/IndexKeyFunctions.hpp"
#include "cts/codegen/index/KeyFunctionCache.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages
constexpr const char partitionedIndexLogicSource[] = "cts/codegen/index/PartitionedIndexLogic";
/// The type of the tuple id that ends every key: a BigInt that is never NULL
constexpr TypeWord tupleIdKeyType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// The description of a key layout without its functions
std::unique_ptr<KeyDescription> describeKey(const RowLayout& layout, bool unique)
// Kinds by width, strings 5, plus 6 for nullable attributes
{
    auto description = std::make_unique<KeyDescription>();
    const auto& types = layout.getTypes();
    const auto& entries = layout.getEntries();
    uint32_t count = static_cast<uint32_t>(types.size());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = entries[i].offset;
        uint32_t width = (i + 1 < count ? entries[i + 1].offset : layout.getDataSize()) - offset;
        uint32_t kind = 5;
        if (!isStringRepresentation(types[i]) && width) {
            kind = 0;
            while ((1u << kind) < width) ++kind;
        } else {
            description->hasStrings = 1;
        }
        if (typeword::isNullable(types[i])) kind += 6;
        description->attributes.push_back(KeyAttribute{kind, offset, entries[i].nullBit});
    }
    description->attributeCount = count;
    description->nullBytes = layout.getNullByteCount();
    description->fixedSize = layout.getDataSize();
    description->keySize = layout.getTotalSize();
    description->unique = unique;
    return description;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PartitionedIndexLogic::PartitionedIndexLogic(uint32_t indexNumber)
    : PartitionAwareIndexLogic(indexNumber)
// Constructor
{
}
//---------------------------------------------------------------------------
PartitionedIndexLogic::~PartitionedIndexLogic()
// The description goes before the code it points into
{
    description.reset();
}
//---------------------------------------------------------------------------
bool PartitionedIndexLogic::keyColumnHoldsNulls(uint32_t position) const
// By the column's declared type
{
    return typeword::isNullable(keyLayout.getTypes()[position]);
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::prepare(const CatalogTable& table, const CatalogIndex& index)
// Layout, description and functions are built aside and replace the old
// ones only once everything compiled
{
    std::vector<TypeWord> types;
    std::vector<KeyColumnOrder> orders;
    for (const IndexColumn& column : index.columns) {
        if (column.column >= table.columns.size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(partitionedIndexLogicSource, "index column {0} missing in its table"), column.column));
        types.push_back(table.columns[column.column].type);
        orders.push_back(KeyColumnOrder{column.ascending, column.nullsFirst, column.collate});
    }
    types.push_back(tupleIdKeyType);
    RowLayout layout;
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    std::unique_ptr<KeyDescription> fresh = describeKey(layout, index.unique);

    std::shared_ptr<const KeyFunctionCode> code = compileKeyFunctions(layout, orders);
    fresh->fullCompare = code->fullCompare;
    fresh->entryKeyCompare = code->entryKeyCompare;
    fresh->entryEntryCompare = code->entryEntryCompare;
    fresh->binarySearch = code->binarySearch;
    fresh->gallopSearch = code->gallopSearch;

    keyLayout = std::move(layout);
    description = std::move(fresh);
    keyCode = std::move(code);
    preparePartitions(table, index);
}
//---------------------------------------------------------------------------
const KeyDescription& PartitionedIndexLogic::keyDescription() const
// Only after prepare
{
    if (!description) throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedIndexLogicSource, "index logic used before it was prepared"));
    return *description;
}
//---------------------------------------------------------------------------
PartitionedIndex* PartitionedIndexLogic::createIndex(Database& database, bool openExisting)
// This object is the index's partition factory; 1024 partition slots for a partitioned table
{
    const KeyDescription& keys = keyDescription();
    auto index = std::make_unique<PartitionedIndex>(*this);
    index->open(database, keys, indexNumber, partitioned ? PartitionedIndex::partitionedSlots : 1, openExisting);
    return index.release();
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::destroyIndex(PartitionedIndex* index)
// The index destroys its partitions through this object
{
    delete index;
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::releaseCode()
// The description points into the code
{
    description.reset();
    keyCode.reset();
}
//---------------------------------------------------------------------------
BTreeIndexPartition* PartitionedIndexLogic::createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot)
// The partition frees itself when attaching fails
{
    return BTreeIndexPartition::create(database, index, partitionNumber, attachRoot);
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::destroyPartition(BTreeIndexPartition* partition)
// Slot first, then the object
{
    BTreeIndexPartition::destroy(partition);
}
//---------------------------------------------------------------------------
IRBool PartitionedIndexLogic::emitSkipsInserts(CodeGen& codegen, IRPtr index)
// Byte 0 of the run-time index, loaded by the generated code
{
    return IRUInt8(&codegen, index.loadAt(0, IRType(IRTypeKind::Int8))) != 0;
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::emitUnlessSkippingInserts(CodeGen& codegen, IRPtr index, const std::function<void()>& maintain)
// The maintenance in a block of its own, skipped while the flag is set
{
    uint32_t insertEntry = codegen.createBlock("insertEntry");
    uint32_t contIndex = codegen.createBlock("contIndex");
    codegen.conditionalBranch(emitSkipsInserts(codegen, index), contIndex, insertEntry);
    codegen.setInsertBlock(insertEntry);
    maintain();
    if (!codegen.isTerminated()) codegen.branch(contIndex);
    codegen.setInsertBlock(contIndex);
}
//---------------------------------------------------------------------------
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod /*method*/, uint32_t indexNumber)
// B-trees are the only method
{
    return std::make_unique<PartitionedIndexLogic>(indexNumber);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
