#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char relationPagedPartitionMaintenanceSource[] = "rts/storage/RelationPagedPartitionMaintenance";
//---------------------------------------------------------------------------
[[noreturn]] void raiseMaintenanceNotImplemented()
// XX000 until the tree can grow
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionMaintenanceSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedPartition::formatRootLeaf(ExclusiveGuard& rootGuard)
// Formats the page in place without a record until the leaf records exist
{
    std::byte* page = rootGuard.getPage();
    PagedPage::formatLeaf(page, pageid::pageLength(rootGuard.getFrame()->pageId.load()), 0, PagedPage::infiniteTid, true);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::appendRightLeaf(uint64_t, WriterCacheEntry&, ExclusiveGuard*, ExclusiveGuard*)
// Not yet
{
    raiseMaintenanceNotImplemented();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::growRoot(ExclusiveGuard&)
// Not yet
{
    raiseMaintenanceNotImplemented();
}
//---------------------------------------------------------------------------
OptimisticGuard RelationPagedPartition::innerMergeHook(DescentPath&, OptimisticGuard& node)
// No merges yet: the node while it is valid
{
    OptimisticGuard result;
    if (node.isValid()) result.copyFrom(node);
    return result;
}
//---------------------------------------------------------------------------
SharedGuard RelationPagedPartition::leafHookShared(DescentPath&, OptimisticGuard& leaf)
// No maintenance yet: only the latch
{
    SharedGuard result;
    leaf.tryUpgradeToShared(result);
    return result;
}
//---------------------------------------------------------------------------
ExclusiveGuard RelationPagedPartition::leafHookExclusive(DescentPath&, OptimisticGuard& leaf)
// No maintenance yet: only the latch
{
    ExclusiveGuard result;
    leaf.tryUpgradeToExclusive(result);
    return result;
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::mergeInnerPages(uint32_t, OptimisticGuard&, OptimisticGuard&, OptimisticGuard&)
// No merges yet
{
    return false;
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::mergeLeafPages(uint32_t, OptimisticGuard&, OptimisticGuard&, OptimisticGuard&)
// No merges yet
{
    return false;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::collectLeaf(ExclusiveGuard&)
// Not yet
{
    raiseMaintenanceNotImplemented();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
