#include "cts/codegen/storage/RelationTilesLogic.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/storage/RelationTilesScanLogic.hpp"
#include "cts/codegen/storage/TilePathAccess.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/DistinctCount.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileFormat.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationTilesLogicSource[] = "cts/codegen/storage/RelationTilesLogic";
//---------------------------------------------------------------------------
/// Raises the error of a logic used before prepare
[[noreturn]] void raiseUnprepared()
// An internal error: the catalog prepares every logic it creates
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationTilesLogicSource, "relation logic used before it was prepared"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationTilesLogic::RelationTilesLogic(TableObjectId owner)
    : RelationLogic(StorageKind::Tiles, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationTilesLogic::~RelationTilesLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationTilesLogic::prepare(const CatalogTableObject& entry)
// A new tile layout with the setting's tile size, which the relation's own
// replaces once it is open
{
    auto created = std::make_unique<TileLayout>();
    prepareLayout(entry, created->rowLayout);
    created->tileShift = tuplesPerTileShiftSetting.get() % 32;
    created->tileHeaderSize = TileFormat::tileHeaderSize;
    tileLayout = std::move(created);
    const auto* table = dynamic_cast<const CatalogTable*>(&entry);
    hasIndexes = table && !table->indexes.empty();
}
//---------------------------------------------------------------------------
Relation* RelationTilesLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The relation is destroyed again when the open fails. Generated code must
// address the tiles with the size the data file records, which an opened
// relation may have been created with under another setting.
{
    if (!tileLayout) raiseUnprepared();
    auto relation = std::make_unique<RelationTiles>();
    relation->logic = this;
    relation->open(database, *layout, tableObjectId, openExisting, sample);
    relation->setKeepsTupleNumbers(hasIndexes);
    tileLayout->tileShift = relation->getTileShift();
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationTilesLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    delete static_cast<RelationTiles*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationTilesLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The count a reader attached now would see
{
    return static_cast<RelationTiles*>(relation)->tupleCount();
}
//---------------------------------------------------------------------------
TaskGate* RelationTilesLogic::writerGate(Relation* relation)
// The writer lock
{
    return &static_cast<RelationTiles*>(relation)->writerLock;
}
//---------------------------------------------------------------------------
std::shared_ptr<const ColumnEstimate> RelationTilesLogic::expressionStatistics(Relation* relation, const Expression& expression)
// The sketch merged over the tiles that extracted the path
{
    std::string key = tilePathKey(&expression, nullptr);
    if (key.empty()) return nullptr;
    auto* tiles = static_cast<RelationTiles*>(relation);
    uint8_t sketch[64];
    if (!tiles->copyExtractedSketch(static_cast<uint32_t>(key.size()), reinterpret_cast<const uint8_t*>(key.data()), sketch)) return nullptr;
    return makeDistinctEstimate(estimateDistinctCount(sketch));
}
//---------------------------------------------------------------------------
double RelationTilesLogic::expressionEstimate(Relation* relation, const Expression& expression)
// The path's occurrences as the frequent-path summary bounds them
{
    auto* tiles = static_cast<RelationTiles*>(relation);
    std::string key = tilePathKey(&expression, nullptr);
    if (key.empty()) return static_cast<double>(tiles->tupleCount());
    return static_cast<double>(tiles->frequentPathCount(static_cast<uint32_t>(key.size()), reinterpret_cast<const uint8_t*>(key.data())));
}
//---------------------------------------------------------------------------
void RelationTilesLogic::indexAdded(Relation* relation)
// An index's entries must keep finding their tuples
{
    hasIndexes = true;
    if (relation) static_cast<RelationTiles*>(relation)->setKeepsTupleNumbers(true);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationTilesLogic::createInsertLogic(bool /*exclusiveAccess*/)
// Appends need no exclusive path
{
    if (!tileLayout) raiseUnprepared();
    return std::make_unique<RelationTilesInsertLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationTilesLogic::createScanLogic(ScanColumns& columns)
// The consumer evaluates the restrictions
{
    if (!tileLayout) raiseUnprepared();
    return std::make_unique<RelationTilesScanLogic>(*this, columns);
}
//---------------------------------------------------------------------------
uint32_t RelationTilesInsertLogic::globalStateSize() const
// The writer
{
    return sizeof(RelationTiles::Writer);
}
//---------------------------------------------------------------------------
uint32_t RelationTilesInsertLogic::localStateSize() const
// The statistics local state
{
    return RelationTiles::insertLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationTilesInsertLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, relation.id};
    globalState.codegen->callRuntime(RelationTiles::Descriptors::setupInsert, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationTilesInsertLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationTiles::Writer::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationTilesInsertLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationTiles::Descriptors::initializeInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationTilesInsertLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationTiles::Descriptors::destroyInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationTilesInsertLogic::insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState)
// The row image of the relation layout, strings without a copy; the
// writer scatters it into the current tile and stores long strings in the
// string file
{
    CodeGen& codegen = *globalState.codegen;
    insertRowImage(codegen, static_cast<RelationTilesLogic*>(logic)->getTileLayout().rowLayout, values, count, [&](IRPtr row) {
        const uint32_t arguments[] = {globalState.id, row.id, localState.id};
        return IRUInt64(&codegen, codegen.callRuntime(RelationTiles::Descriptors::insert, arguments, 3));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
