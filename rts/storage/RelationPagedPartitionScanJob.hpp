#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The job of a scan of a paged relation: one morsel source per partition
/// that existed when the job was built, drained in partition order. A
/// morsel is a range of tuple ids of one partition, written for generated
/// code as a Morsel whose bounds carry the partition number in bits 54-63.
class RelationPagedPartition::ScanJob final : public PartitionScanJob {
    public:
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    class MorselSource;

    /// What a pick writes for generated code
    struct Morsel {
        /// The partition
        RelationPagedPartition* partition;
        /// The first tuple id, with the partition number in bits 54-63
        uint64_t first;
        /// The end tuple id (exclusive), with the partition number in bits 54-63
        uint64_t end;
    };
    /// The shift of the partition number in the bounds of a morsel
    static constexpr unsigned partitionShift = 54;

    /// The fewest tuple ids of a morsel (unless the partition has fewer)
    static constexpr uint64_t minimumMorselSize = 1000;
    /// The most tuple ids of a morsel
    static constexpr uint64_t maximumMorselSize = 20000;

    /// Constructor; no sources yet
    ScanJob() = default;

    protected:
    /// The morsel source of one partition
    std::unique_ptr<PartitionJob> createPartitionJob(RelationPagedPartition& partition) override;

    public:

    /// Constructs the job in the job area over the partitions of the relation the reader is attached to
    static void init(uint8_t* job, const ReaderGlobalState* state);
    /// Destroys the job and its sources
    static void destroy(uint8_t* job);
};
//---------------------------------------------------------------------------
/// The morsels of one partition: ranges of tuple ids [0, end) handed out
/// lock-free by compare-and-swap on a cursor; morsels shrink to halves of
/// the rest towards the end so that workers finish together
class RelationPagedPartition::ScanJob::MorselSource final : public PartitionJob {
    /// The partition
    RelationPagedPartition* partition;
    /// The next tuple id to hand out
    std::atomic<uint64_t> cursor{0};
    /// The tuple ids of a full morsel
    uint64_t morselSize;
    /// The first tuple id not scanned
    uint64_t end;

    public:
    /// Constructor; end from the partition's tidBound, else from its tree
    explicit MorselSource(RelationPagedPartition& partition);
    /// Constructor for a given end
    MorselSource(RelationPagedPartition& partition, uint64_t end);

    /// The morsel size for an end: end / 1000 within [1000, 20000]
    static uint64_t morselSizeFor(uint64_t end);
    /// The first tuple id not scanned
    uint64_t getEnd() const { return end; }

    /// Writes the next morsel to the destination; false when none is left
    bool nextMorsel(Morsel& morsel);
    /// Hands out a morsel to the destination (a Morsel)
    bool pickMorsel(uint32_t worker, void* destination) override;
    /// cursor / end
    double progress() override;
};
//---------------------------------------------------------------------------
struct RelationPagedPartition::ScanJob::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
