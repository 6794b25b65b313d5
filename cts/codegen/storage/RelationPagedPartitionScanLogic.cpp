#include "cts/codegen/storage/RelationPagedPartitionScanLogic.hpp"
#include "cts/codegen/storage/PagedTupleAccessor.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionScanLogicSource[] = "cts/codegen/storage/RelationPagedPartitionScanLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a generator that is not built yet
[[noreturn]] void pagedScanMissing()
// Raised while the statement compiles
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionScanLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionScanLogic::RelationPagedPartitionScanLogic(RelationPagedPartitionLogic& logic, ScanColumns& columns)
    : PartitionedScanLogic(logic, columns), pagedLogic(&logic)
// Constructor
{
}
//---------------------------------------------------------------------------
bool RelationPagedPartitionScanLogic::consumerChecksRestrictions() const
// The plain reader does not evaluate them
{
    return !vectorized();
}
//---------------------------------------------------------------------------
bool RelationPagedPartitionScanLogic::supportsRestrictions() const
// Only the vectorized reader evaluates them
{
    return vectorized();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionScanLogic::globalStateSize() const
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionScanLogic::localStateSize() const
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::setupGlobalState(IRPtr, IRPtr, IRUInt32, IRPtr, IRPtr, IRUInt32)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::cleanupGlobalState(IRPtr)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::initializeLocalState(IRPtr, IRPtr, bool)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::destroyLocalState(IRPtr, IRPtr)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
IRValue RelationPagedPartitionScanLogic::attachReader(IRPtr, IRPtr)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::detachReader(IRPtr, IRPtr)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::setupJob(IRPtr, IRPtr, IRValue)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::destroyJob(IRPtr, IRPtr)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::produceTupleInPartition(IRPtr, IRPtr, TupleCallback&, IRPtr, IRUInt64)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionScanLogic::scanPartitionMorsel(IRPtr, IRPtr, TupleCallback&, IRPtr, IRUInt64, IRUInt64)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationPagedPartitionScanLogic::loadTupleInPartition(IRPtr, IRPtr, IRPtr, IRUInt64)
// Not built yet
{
    pagedScanMissing();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
