#include "cts/codegen/storage/RelationPagedOldLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedOldLogicSource[] = "cts/codegen/storage/RelationPagedOldLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a logic used before prepare
[[noreturn]] void raisePagedOldUnprepared()
// One message
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedOldLogicSource, "relation logic used before it was prepared"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedOldLogic::RelationPagedOldLogic(TableObjectId owner)
    : RelationLogic(1, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationPagedOldLogic::~RelationPagedOldLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationPagedOldLogic::prepare(const CatalogTableObject& entry)
// The row layout, then the relation layout built from it
{
    std::vector<TypeWord> types;
    types.reserve(entry.columns.size());
    for (auto& column : entry.columns) types.push_back(column.type);
    rowLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    layout = computeLayout(rowLayout);
}
//---------------------------------------------------------------------------
Relation* RelationPagedOldLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The relation is destroyed again when the open fails
{
    if (!layout) raisePagedOldUnprepared();
    auto relation = std::make_unique<RelationPagedOld>();
    relation->logic = this;
    relation->open(database, *layout, tableObjectId, openExisting, sample);
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationPagedOldLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    delete static_cast<RelationPagedOld*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOldLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The statistics' count
{
    return static_cast<RelationPagedOld*>(relation)->cardinality();
}
//---------------------------------------------------------------------------
bool RelationPagedOldLogic::isEmpty(Relation* relation)
// Before the first page
{
    return static_cast<RelationPagedOld*>(relation)->isEmpty();
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationPagedOldLogic::createInsertLogic(bool exclusiveAccess)
// Not yet generated
{
    return RelationLogic::createInsertLogic(exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationDeleteLogic> RelationPagedOldLogic::createDeleteLogic(bool exclusiveAccess)
// Not yet generated
{
    return RelationLogic::createDeleteLogic(exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationPagedOldLogic::createScanLogic(ScanColumns& columns)
// Not yet generated
{
    return RelationLogic::createScanLogic(columns);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
