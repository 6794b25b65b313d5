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
constexpr const char* relationPagedPartitionDeleteSource = "rts/storage/RelationPagedPartition";
//---------------------------------------------------------------------------
/// Raises XX000 while the operation is missing
[[noreturn]] void raiseDeleteNotImplemented()
// Not yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionDeleteSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedPartition::deleteTuple(RelationPagedPartition*, uint64_t, DeleteLocalState*, bool)
// Not yet
{
    raiseDeleteNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::finishDeleteTuple(RelationPagedPartition*, DeleteLocalState*)
// Not yet
{
    raiseDeleteNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::updateTuple(RelationPagedPartition*, uint64_t, const std::byte*, const std::byte*)
// Not yet
{
    raiseDeleteNotImplemented();
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::tupleHasWriteConflict(const ExclusiveGuard&, uint64_t) const
// Not yet
{
    raiseDeleteNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::DeleteLocalState::init(DeleteLocalState* state)
// Constructed in place
{
    new (state) DeleteLocalState{nullptr, nullptr, 0, 0, SharedGuard()};
}
//---------------------------------------------------------------------------
void RelationPagedPartition::DeleteLocalState::destroy(DeleteLocalState* state)
// Destroyed in place: a held latch is released
{
    state->~DeleteLocalState();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
