#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/storage/RelationPagedOldLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/RelationStreamLogic.hpp"
#include "cts/codegen/storage/RelationTilesLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogLogicFactories.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <bit>
#include <string>
//---------------------------------------------------------------------------
// The base of the storage formats' logic objects and the factory by storage
// kind: mapped, older paged, stream, tiles and paged.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationLogicSource[] = "cts/codegen/storage/RelationLogic";
/// The name of a storage kind, its number when it has none
std::string storageKindText(StorageKind storageKind)
// The catalog's names
{
    const char* name = storageKindName(storageKind);
    return name ? name : std::to_string(static_cast<uint32_t>(storageKind));
}
//---------------------------------------------------------------------------
/// Raises 0A000 for a storage kind without a format
[[noreturn]] void raiseUnsupported(StorageKind storageKind)
// Names the kind
{
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(relationLogicSource, "storage {0} not supported"), storageKindText(storageKind)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationLogic::RelationLogic(StorageKind storageKind, uint64_t tableObjectId)
    : CatalogRelationLogic(storageKind, tableObjectId)
// Constructor
{
}
//---------------------------------------------------------------------------
RelationLogic::~RelationLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationLayout> RelationLogic::computeLayout(const RowLayout& rows)
// Offsets, null bits and sizes as the row layout packs them; one copy group
// per (width, nullable) pair, ordered by width x 2 + nullable with strings
// as width 0, the entries of a group in column order
{
    const std::vector<TypeWord>& types = rows.getTypes();
    auto result = std::make_unique<RelationLayout>();
    // The group of each column
    std::vector<uint32_t> kinds(types.size());
    for (uint32_t index = 0; index < types.size(); ++index) {
        TypeWord type = types[index];
        bool nullable = typeword::isNullable(type);
        uint32_t physicalClass = logicForType(type).physicalClass();
        uint32_t kind = physicalClass == static_cast<uint32_t>(PhysicalClass::String) ? static_cast<uint32_t>(RelationLayout::String) : static_cast<uint32_t>(std::countr_zero(physicalClassSizes[physicalClass]));
        kinds[index] = nullable ? kind + RelationLayout::NullableFixed1 : kind;
        auto& position = rows.getEntries()[index];
        result->columns.push_back({type, kinds[index], position.offset << 16, position.nullBit});
    }
    std::vector<uint32_t> kindOrder(RelationLayout::copyKindCount);
    for (uint32_t kind = 0; kind < kindOrder.size(); ++kind) kindOrder[kind] = kind;
    auto orderKey = [](uint32_t kind) { return (RelationLayout::isStringKind(kind) ? 0 : RelationLayout::kindWidth(kind)) * 2 + RelationLayout::isNullableKind(kind); };
    std::sort(kindOrder.begin(), kindOrder.end(), [&](uint32_t a, uint32_t b) { return orderKey(a) < orderKey(b); });
    for (uint32_t kind : kindOrder) {
        uint32_t count = static_cast<uint32_t>(std::count(kinds.begin(), kinds.end(), kind));
        if (!count) continue;
        result->copyProgram.push_back(kind);
        result->copyProgram.push_back(count);
        for (uint32_t index = 0; index < kinds.size(); ++index) {
            if (kinds[index] != kind) continue;
            auto& position = rows.getEntries()[index];
            result->copyProgram.insert(result->copyProgram.end(), {index, position.offset << 16, position.offset});
            if (RelationLayout::isNullableKind(kind)) result->copyProgram.push_back(position.nullBit);
        }
    }
    result->nullBytes = rows.getNullByteCount();
    result->nullOffset = rows.getDataSize();
    result->tupleSize = rows.getTotalSize();
    return result;
}
//---------------------------------------------------------------------------
void RelationLogic::prepareLayout(const CatalogTableObject& entry, RowLayout& rows)
// The types in column order
{
    std::vector<TypeWord> types;
    types.reserve(entry.columns.size());
    for (auto& column : entry.columns) types.push_back(column.type);
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    layout = computeLayout(rows);
}
//---------------------------------------------------------------------------
void RelationLogic::prepare(const CatalogTableObject& entry)
// The row layout of the entry's column types
{
    RowLayout rows;
    prepareLayout(entry, rows);
}
//---------------------------------------------------------------------------
bool RelationLogic::writeSample(Database& database, const TableSample& sample)
// The sample file of the logic's table object
{
    return SampleFile::write(database, tableObjectId, sample);
}
//---------------------------------------------------------------------------
bool RelationLogic::readSample(Database& database, TableSample& sample)
// The sample file of the logic's table object
{
    return SampleFile::read(database, tableObjectId, sample);
}
//---------------------------------------------------------------------------
void RelationLogic::computeSample(Relation* relation, TableSample& sample)
// From the statistics of the base
{
    relation->computeSample(sample);
}
//---------------------------------------------------------------------------
const PagedTupleLayout* RelationLogic::pagedTupleLayout() const
// Only the paged format logs tuples in that layout
{
    return nullptr;
}
//---------------------------------------------------------------------------
bool RelationLogic::isEmpty(Relation* relation)
// From the tuple count
{
    return currentCardinality(relation, 0) == 0;
}
//---------------------------------------------------------------------------
TaskGate* RelationLogic::writerGate(Relation* /*relation*/)
// Writers of most formats never wait for each other
{
    return nullptr;
}
//---------------------------------------------------------------------------
std::shared_ptr<const ColumnEstimate> RelationLogic::expressionStatistics(Relation* /*relation*/, const Expression& /*expression*/)
// No statistics of expressions
{
    return nullptr;
}
//---------------------------------------------------------------------------
double RelationLogic::expressionEstimate(Relation* relation, const Expression& /*expression*/)
// The tuple count of the statistics
{
    return static_cast<double>(relation->cardinality());
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationLogic::createInsertLogic(bool /*exclusiveAccess*/)
// A format without code generation
{
    raiseUnsupported(storageKind);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationUpdateLogic> RelationLogic::createUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool exclusiveAccess)
// The general path
{
    return createKeyUpdateLogic(updatedColumns, exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationUpdateLogic> RelationLogic::createKeyUpdateLogic(const std::vector<uint32_t>& /*updatedColumns*/, bool /*exclusiveAccess*/)
// Raised while the statement is compiled, before any code runs; names the storage
{
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(relationLogicSource, "updates not implemented for storage {0}"), storageKindText(storageKind)));
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationDeleteLogic> RelationLogic::createDeleteLogic(bool /*exclusiveAccess*/)
// Raised while the statement is compiled, before any code runs; names the storage
{
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(relationLogicSource, "deletes not implemented for storage {0}"), storageKindText(storageKind)));
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationLogic::createScanLogic(ScanColumns& /*columns*/)
// A format without code generation
{
    raiseUnsupported(storageKind);
}
//---------------------------------------------------------------------------
void requireStorageSupported(StorageKind storageKind)
// The formats that createRelationLogic can open
{
    if (!storageKindName(storageKind)) raiseUnsupported(storageKind);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationLogic> createRelationLogic(StorageKind storageKind, TableObjectId id)
// Every named kind has its format
{
    switch (storageKind) {
        case StorageKind::Mapped: return std::make_unique<RelationMappedLogic>(id);
        case StorageKind::PagedOld: return std::make_unique<RelationPagedOldLogic>(id);
        case StorageKind::Stream: return std::make_unique<RelationStreamLogic>(id);
        case StorageKind::Tiles: return std::make_unique<RelationTilesLogic>(id);
        case StorageKind::Paged: return std::make_unique<RelationPagedPartitionLogic>(id);
    }
    raiseUnsupported(storageKind);
}
//---------------------------------------------------------------------------
void installCatalogLogic()
// The factories as the catalog declares them
{
    CatalogLogicFactories factories;
    factories.createRelationLogic = [](StorageKind storageKind, TableObjectId id) -> std::unique_ptr<CatalogRelationLogic> { return createRelationLogic(storageKind, id); };
    factories.createIndexLogic = [](IndexMethod method, uint32_t indexNumber) -> std::unique_ptr<IndexLogic> { return makePartitionedIndexLogic(method, indexNumber); };
    factories.createContinuousViewState = []() -> std::unique_ptr<ContinuousViewStateBase> { return std::make_unique<ContinuousViewState>(); };
    CatalogLogicFactories::install(factories);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
