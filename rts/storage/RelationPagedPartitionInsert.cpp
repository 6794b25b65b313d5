#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char* relationPagedPartitionInsertSource = "rts/storage/RelationPagedPartition";
//---------------------------------------------------------------------------
/// Raises XX000 while the insert is missing
[[noreturn]] void raiseInsertNotImplemented()
// Not yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionInsertSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::insertTuple(RelationPagedPartition*, const std::byte*, StatisticsLocalState*, bool)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::fullPageInsertTuple(RelationPagedPartition*, const std::byte*, FullPageInsertLocalState*, StatisticsLocalState*)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::initializeStatisticsLocalState(WriterGlobalState*, StatisticsLocalState*)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::destroyStatisticsLocalState(WriterGlobalState*, StatisticsLocalState*)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::epochStamp(ExclusiveGuard&)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::init(FullPageInsertLocalState* state)
// Constructed in place
{
    new (state) FullPageInsertLocalState{nullptr, ExclusiveGuard(), nullptr};
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::unlatch(FullPageInsertLocalState*)
// Not yet
{
    raiseInsertNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::FullPageInsertLocalState::destroy(FullPageInsertLocalState* state)
// Destroyed in place
{
    state->~FullPageInsertLocalState();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::WriterGlobalState::init(WriterGlobalState* state, void* value)
// One pointer
{
    state->value = value;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::WriterGlobalState::destroy(WriterGlobalState*)
// Nothing owned
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
