#include "cts/codegen/storage/RelationPagedPartitionDeleteLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionDeleteLogicSource[] = "cts/codegen/storage/RelationPagedPartitionDeleteLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a generator that is not built yet
[[noreturn]] void relationPagedPartitionDeleteLogicMissing()
// Raised while the statement compiles
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionDeleteLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionDeleteLogic::RelationPagedPartitionDeleteLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedDeleteLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionDeleteLogic::globalStateSize() const
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionDeleteLogic::localStateSize() const
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::setupGlobalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::cleanupGlobalState(IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::initializeLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::destroyLocalState(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionDeleteLogic::loadAndDelete(IRPtr, IRUInt64, IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::finishDelete(IRPtr, IRPtr)
// Not built yet
{
    relationPagedPartitionDeleteLogicMissing();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
