#include "rts/storage/PagedPartitionInnerLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionInnerLogSource = "rts/storage/PagedPartitionInnerLog";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionInnerLog::redo(const char* /*payload*/, uint64_t /*length*/, const PagedTupleLayout& /*layout*/, ExclusiveGuard& /*guard*/)
// Not there yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionInnerLogSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
