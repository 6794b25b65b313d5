#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionLeafLogSource = "rts/storage/PagedPartitionLeafLog";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionLeafLog::redo(const char* /*payload*/, uint64_t /*length*/, const PagedTupleLayout& /*layout*/, ExclusiveGuard& /*guard*/)
// Not there yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionLeafLogSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
