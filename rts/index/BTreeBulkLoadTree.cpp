#include "rts/index/BTreeBulkLoadOperator.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path for messages
constexpr const char bulkLoadTreeSource[] = "rts/index/BTreeBulkLoadTree";
//---------------------------------------------------------------------------
/// Raised until the tree building is wired to the B-tree
[[noreturn]] void bulkLoadTreeMissing()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(bulkLoadTreeSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::prepareBulkLoad(BTreeBulkLoadOperator* /*global*/)
// Needs the B-tree
{
    bulkLoadTreeMissing();
}
//---------------------------------------------------------------------------
void BTreeBulkLoadOperator::bulkLoad(BTreeBulkLoadOperator* /*global*/, EntryRange* /*range*/)
// Needs the B-tree
{
    bulkLoadTreeMissing();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
