#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionInsertLogicSource[] = "cts/codegen/storage/RelationPagedPartitionInsertLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a generator that is not built yet
[[noreturn]] void relationPagedPartitionInsertLogicMissing()
// Raised while the statement compiles
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionInsertLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionInsertLogic::RelationPagedPartitionInsertLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedInsertLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInsertLogic::globalStateSize() const
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInsertLogic::localStateSize() const
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::setupGlobalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::cleanupGlobalState(IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::initializeLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::preemptLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::destroyLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
IRUInt64 RelationPagedPartitionInsertLogic::insertIntoPartition(IRPtr, const SQLValue*, uint32_t, IRPtr)
// Not built yet
{
    relationPagedPartitionInsertLogicMissing();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
