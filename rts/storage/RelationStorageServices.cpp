#include "rts/storage/RelationStorageServices.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/StorageFactory.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/TableSample.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The older paged format holds the root of its one partition; a paged
/// relation's opened partition whose root is still the unregistered page,
/// never fixed, drops it
void relationRootUnregistered(Relation* relation, uint32_t partition, PageId rootPageId)
// The format by the relation's logic; the other formats register no roots
{
    StorageKind storageKind = relation->logic ? relation->logic->getStorageKind() : StorageKind::Mapped;
    if (storageKind == StorageKind::PagedOld && partition == 0) static_cast<RelationPagedOld*>(relation)->rootUnregistered(rootPageId);
    if (storageKind == StorageKind::Paged) {
        auto* paged = static_cast<PartitionedRelation*>(relation);
        RelationPagedPartition* opened = partition < paged->slotCount ? PartitionedRelation::lookupPartition(paged, partition) : nullptr;
        if (opened && opened->root.load() == PageReference::unswizzled(rootPageId)) opened->root.store(PageReference::unswizzled(0));
    }
}
//---------------------------------------------------------------------------
/// The services
const StorageFactory::Relations relationServices{
    &PagedPartitionPageKind::instance,
    &RelationPagedOld::TreeOwner::instance,
    &relationRootUnregistered,
    [](uint64_t computedAt) {
        auto sample = std::make_shared<TableSample>();
        sample->computedAt = computedAt;
        return sample;
    },
    [](TableSample& sample) -> uint64_t& { return sample.cardinality; },
    [](TableSample& sample) -> uint64_t& { return sample.computedAt; },
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installRelationStorageServices()
// Once for the process; installing again changes nothing
{
    StorageFactory::install(&relationServices);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
