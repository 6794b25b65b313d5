#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include <algorithm>
#include <iterator>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char relationPagedPartitionScanJobSource[] = "rts/storage/RelationPagedPartitionScanJob";
//---------------------------------------------------------------------------
static_assert(fitsJobArea<RelationPagedPartition::ScanJob>);
//---------------------------------------------------------------------------
/// The end of a partition's scan: its tidBound, else the end of its tree
uint64_t scanEndOf(RelationPagedPartition& partition)
// lastTidPlusOne is 0 without a root
{
    uint64_t bound = partition.tidBound.load(std::memory_order_acquire);
    return bound ? bound : partition.lastTidPlusOne();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartition::ScanJob::MorselSource::MorselSource(RelationPagedPartition& partition)
// The end is fixed when the job is built
    : MorselSource(partition, scanEndOf(partition))
{
}
//---------------------------------------------------------------------------
RelationPagedPartition::ScanJob::MorselSource::MorselSource(RelationPagedPartition& partition, uint64_t end)
// The cursor starts at tuple id 0
    : partition(&partition), morselSize(morselSizeFor(end)), end(end)
{
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::ScanJob::MorselSource::morselSizeFor(uint64_t end)
// A thousandth of the partition, within the bounds
{
    return std::clamp(end / 1000, minimumMorselSize, maximumMorselSize);
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::ScanJob::MorselSource::nextMorsel(Morsel& morsel)
// Compare-and-swap on the cursor; full morsels until fewer than two
// remain, then half of the rest while that exceeds a morsel, then the rest
{
    uint64_t current = cursor.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        if (current >= end) return false;
        uint64_t rest = end - current;
        if (rest < 2 * morselSize)
            next = (morselSize < rest) ? current + rest / 2 : end;
        else
            next = current + morselSize;
    } while (!cursor.compare_exchange_weak(current, next, std::memory_order_relaxed));
    uint64_t partitionBits = uint64_t(partition->partitionIndex) << partitionShift;
    morsel = {partition, current | partitionBits, next | partitionBits};
    return true;
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::ScanJob::MorselSource::pickMorsel(uint32_t /*worker*/, void* destination)
// The morsel goes to the destination
{
    return nextMorsel(*static_cast<Morsel*>(destination));
}
//---------------------------------------------------------------------------
double RelationPagedPartition::ScanJob::MorselSource::progress()
// The cursor itself for an empty partition
{
    double position = static_cast<double>(cursor.load(std::memory_order_relaxed));
    return (end < 1) ? position : position / static_cast<double>(end);
}
//---------------------------------------------------------------------------
std::unique_ptr<PartitionJob> RelationPagedPartition::ScanJob::createPartitionJob(RelationPagedPartition& partition)
// A source over the partition's current tuple ids
{
    return std::make_unique<MorselSource>(partition);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ScanJob::init(uint8_t* job, const ReaderGlobalState* state)
// Constructed in place; a failure while the sources are built destroys it again
{
    if (!state->relation) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionScanJobSource, "scan of a reader that is not attached"));
    ScanJob* scanJob = new (job) ScanJob();
    try {
        scanJob->addPartitionJobs(*state->relation);
    } catch (...) {
        scanJob->~ScanJob();
        throw;
    }
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ScanJob::destroy(uint8_t* job)
// In place; the storage belongs to the job area
{
    reinterpret_cast<ScanJob*>(job)->~ScanJob();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationPagedPartition::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedPartition::ScanJob::init, 0);
const RuntimeFunctionDescriptor RelationPagedPartition::ScanJob::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedPartition::ScanJob::destroy, 0);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The registry keys of the scan job's run-time functions
const RuntimeFunctionRegistry::Entry pagedScanJobFunctions[] = {
    RuntimeFunctionRegistry::entryOf(&RelationPagedPartition::ScanJob::destroy, "talvo::RelationPagedPartition::ScanJob::destroy"),
    RuntimeFunctionRegistry::entryOf(&RelationPagedPartition::ScanJob::init, "talvo::RelationPagedPartition::ScanJob::init"),
};
/// Registers before main, with the other run-time functions
[[maybe_unused]] const bool pagedScanJobFunctionsRegistered = (RuntimeFunctionRegistry::add(pagedScanJobFunctions, std::size(pagedScanJobFunctions)), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
