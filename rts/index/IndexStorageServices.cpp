#include "rts/index/IndexStorageServices.hpp"
#include "rts/database/StorageFactory.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSegmentDirectory.hpp"
#include "rts/index/PartitionedIndex.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An opened partition whose root is still the unregistered page, never
/// fixed, drops it
void indexRootUnregistered(PartitionedIndex* index, uint32_t partition, PageId rootPageId)
// Partitions not opened hold no root
{
    BTreeIndexPartition* opened = PartitionedIndex::lookupPartition(index, partition);
    if (opened && opened->root.load() == PageReference::unswizzled(rootPageId)) opened->root.store(PageReference::unswizzled(0));
}
//---------------------------------------------------------------------------
/// The services
const StorageFactory::Indexes indexServices{&BTreeNodeOwner::instance, [] { return std::unique_ptr<SegmentDirectory>(std::make_unique<BTreeSegmentDirectory>()); }, &indexRootUnregistered};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installIndexStorageServices()
// Once for the process; installing again changes nothing
{
    StorageFactory::install(&indexServices);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
