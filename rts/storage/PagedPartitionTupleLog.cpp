#include "rts/storage/PagedPartitionTupleLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionTupleLogSource = "rts/storage/PagedPartitionTupleLog";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionTupleLog::redo(const char* /*payload*/, uint64_t /*length*/, const PagedTupleLayout& /*layout*/, ExclusiveGuard& /*guard*/)
// Not there yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionTupleLogSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PagedPartitionTupleLog::compensate(RelationPagedPartition& /*partition*/, const PagedPartitionLogTarget& /*target*/, ExclusiveGuard& /*leaf*/, const char* /*payload*/, uint64_t /*length*/, LogRecordWriter& /*writer*/)
// Not there yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionTupleLogSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
