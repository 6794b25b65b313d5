#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/RowLayout.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/SampleFile.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <bit>
#include <string>
//---------------------------------------------------------------------------
// A stand-in of the storage code generation: it computes the relation
// layouts and manages the relation objects, but generates no code yet; the
// code generation of the storage formats replaces the inside.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationLogicSource[] = "cts/codegen/storage/RelationLogic";
/// The names of the storage kinds
constexpr const char* storageKindNames[] = {"mapped", "paged_old", "stream", "tiles", "paged"};
/// The number of storage kinds
constexpr uint32_t storageKindCount = std::size(storageKindNames);
//---------------------------------------------------------------------------
/// Raises 0A000 for a storage kind without a format
[[noreturn]] void raiseUnsupported(uint32_t storageKind)
// Names the kind when it has a name
{
    std::string name = storageKind < storageKindCount ? storageKindNames[storageKind] : std::to_string(storageKind);
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(relationLogicSource, "storage {0} not supported"), name));
}
//---------------------------------------------------------------------------
/// The logic of the mapped format
class MappedRelationLogic : public RelationLogic {
    public:
    /// Constructor
    explicit MappedRelationLogic(uint64_t tableObjectId) : RelationLogic(0, tableObjectId) {}

    /// A mapped relation opened for the database
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the mapped relation
    void closeStorage(Relation* relation) override;
    /// The tuples a reader attached now would see
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;
};
//---------------------------------------------------------------------------
Relation* MappedRelationLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The relation is destroyed again when the open fails
{
    if (!layout) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationLogicSource, "relation logic used before it was prepared"));
    auto relation = std::make_unique<RelationMapped>();
    relation->logic = this;
    relation->open(database, *layout, tableObjectId, openExisting, sample);
    return relation.release();
}
//---------------------------------------------------------------------------
void MappedRelationLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    delete static_cast<RelationMapped*>(relation);
}
//---------------------------------------------------------------------------
uint64_t MappedRelationLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The count of a snapshot
{
    return static_cast<RelationMapped*>(relation)->tupleCount();
}
//---------------------------------------------------------------------------
/// The logic of a storage kind whose format does not exist yet: it computes
/// the layout, but no relation can be opened
class UnsupportedRelationLogic : public RelationLogic {
    public:
    /// Constructor
    UnsupportedRelationLogic(uint32_t storageKind, uint64_t tableObjectId) : RelationLogic(storageKind, tableObjectId) {}

    /// Raises 0A000
    Relation* openStorage(Database&, bool, TableSample*) override { raiseUnsupported(storageKind); }
    /// Never reached: no relation exists
    void closeStorage(Relation*) override { raiseUnsupported(storageKind); }
    /// Never reached: no relation exists
    uint64_t currentCardinality(Relation*, uint64_t) override { raiseUnsupported(storageKind); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationLogic::RelationLogic(uint32_t storageKind, uint64_t tableObjectId)
    : tableObjectId(tableObjectId), storageKind(storageKind)
// Constructor
{
}
//---------------------------------------------------------------------------
RelationLogic::~RelationLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
TableObjectId RelationLogic::getTableObjectId() const
// From the packed bits
{
    return TableObjectId::fromValue(tableObjectId);
}
//---------------------------------------------------------------------------
void RelationLogic::prepare(const CatalogTableObject& entry)
// Offsets, null bits and sizes as the row layout packs them; one copy group
// per (width, nullable) pair, ordered by width x 2 + nullable with strings
// as width 0, the entries of a group in column order
{
    std::vector<TypeWord> types;
    types.reserve(entry.columns.size());
    for (auto& column : entry.columns) types.push_back(column.type);
    RowLayout rows;
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));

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
    layout = std::move(result);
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
std::unique_ptr<RelationLogic> createRelationLogic(uint32_t storageKind, TableObjectId id)
// The mapped format exists; the other kinds get a logic that computes the
// layout but cannot open a relation
{
    if (storageKind == 0) return std::make_unique<MappedRelationLogic>(id.value);
    if (storageKind < storageKindCount) return std::make_unique<UnsupportedRelationLogic>(storageKind, id.value);
    raiseUnsupported(storageKind);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
