#include "cts/codegen/storage/RelationMappedLogic.hpp"
#include "cts/codegen/storage/RelationMappedLayoutDump.hpp"
#include "cts/codegen/storage/RelationMappedScanLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <iostream>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationMappedLogicSource[] = "cts/codegen/storage/RelationMappedLogic";
/// Allows the reader-filter path of mapped scans
TypedSetting<bool> filterMappedSetting("filtermapped", "use filter code in the mapped backend", false);
/// Prints the block layout of every prepared mapped relation
TypedSetting<bool> dumpCppLayoutSetting("dumpcpplayout", "Dump the C++ layout", false);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationMappedLogic::RelationMappedLogic(TableObjectId owner)
    : RelationLogic(StorageKind::Mapped, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationMappedLogic::~RelationMappedLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationMappedLogic::prepare(const CatalogTableObject& entry)
// The row layout and the relation layout built from it, then the dump
{
    prepareLayout(entry, rowLayout);
    if (dumpCppLayoutSetting.get()) dumpMappedLayout(std::cerr, entry, rowLayout);
}
//---------------------------------------------------------------------------
Relation* RelationMappedLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The relation is destroyed again when the open fails
{
    if (!layout) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationMappedLogicSource, "relation logic used before it was prepared"));
    auto relation = std::make_unique<RelationMapped>();
    relation->logic = this;
    relation->open(database, *layout, tableObjectId, openExisting, sample);
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationMappedLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    delete static_cast<RelationMapped*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationMappedLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The count of a snapshot
{
    return static_cast<RelationMapped*>(relation)->tupleCount();
}
//---------------------------------------------------------------------------
TaskGate* RelationMappedLogic::writerGate(Relation* relation)
// The writer lock
{
    return &static_cast<RelationMapped*>(relation)->writerLock;
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationMappedLogic::createInsertLogic(bool /*exclusiveAccess*/)
// Appends need no exclusive path
{
    if (!layout) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationMappedLogicSource, "relation logic used before it was prepared"));
    return std::make_unique<RelationMappedInsertLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationMappedLogic::createScanLogic(ScanColumns& columns)
// The setting is read now; without it every scan takes the direct path
{
    if (!layout) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationMappedLogicSource, "relation logic used before it was prepared"));
    if (!filterMappedSetting.get()) columns.projected = false;
    return std::make_unique<RelationMappedScanLogic>(*this, columns);
}
//---------------------------------------------------------------------------
uint32_t RelationMappedInsertLogic::globalStateSize() const
// The writer
{
    return sizeof(RelationMapped::Writer);
}
//---------------------------------------------------------------------------
uint32_t RelationMappedInsertLogic::localStateSize() const
// The statistics local state
{
    return RelationMapped::insertLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationMappedInsertLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, relation.id};
    globalState.codegen->callRuntime(RelationMapped::Descriptors::setupInsert, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationMappedInsertLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationMapped::Writer::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationMappedInsertLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationMapped::Descriptors::initializeInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationMappedInsertLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationMapped::Descriptors::destroyInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationMappedInsertLogic::insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState)
// The values go into a temporary row image (strings without a copy), the
// writer copies the image into the blocks and the strings into the string
// file; the indexes and foreign keys follow the stored tuple, then the
// temporary strings the image took over are released
{
    CodeGen& codegen = *globalState.codegen;
    insertRowImage(codegen, static_cast<RelationMappedLogic*>(logic)->getRowLayout(), values, count, [&](IRPtr row) {
        const uint32_t arguments[] = {globalState.id, row.id, localState.id};
        return IRUInt64(&codegen, codegen.callRuntime(RelationMapped::Descriptors::insert, arguments, 3));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
