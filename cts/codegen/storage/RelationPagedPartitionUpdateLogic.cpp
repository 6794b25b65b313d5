#include "cts/codegen/storage/RelationPagedPartitionUpdateLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionUpdateLogicSource[] = "cts/codegen/storage/RelationPagedPartitionUpdateLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a generator that is not built yet
[[noreturn]] void relationPagedPartitionUpdateLogicMissing()
// Raised while the statement compiles
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionUpdateLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionKeyUpdateLogic::RelationPagedPartitionKeyUpdateLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedKeyUpdateLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionKeyUpdateLogic::globalStateSize() const
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionKeyUpdateLogic::localStateSize() const
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::setupGlobalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::cleanupGlobalState(IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::initializeLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::destroyLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionKeyUpdateLogic::loadAndDelete(IRPtr, IRUInt64, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
IRVariable RelationPagedPartitionKeyUpdateLogic::materializeRow(const std::vector<SQLValue>&)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::finishDelete(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionKeyUpdateLogic::mergeUpdate(const IRVariable&, const UpdatedColumn*, uint32_t)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
IRUInt64 RelationPagedPartitionKeyUpdateLogic::insertRow(IRPtr, const IRVariable&, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
RelationPagedPartitionInPlaceUpdateLogic::RelationPagedPartitionInPlaceUpdateLogic(RelationPagedPartitionLogic& logic)
    : PartitionedInPlaceUpdateLogic(logic), pagedLogic(&logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInPlaceUpdateLogic::globalStateSize() const
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInPlaceUpdateLogic::localStateSize() const
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::setupGlobalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::cleanupGlobalState(IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::initializeLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::destroyLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::updateInPartition(IRUInt64, const UpdatedColumn*, uint32_t, IRPtr)
// Not built yet
{
    relationPagedPartitionUpdateLogicMissing();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
