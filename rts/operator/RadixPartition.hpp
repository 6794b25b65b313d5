#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <atomic>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RadixPartitionLocal;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The shared side of the radix partitioning: gathers the locals of all
/// threads, turns their histograms into offsets per (partition,
/// sub-partition) and lets an exchange job copy every (partition, source)
/// pair into one contiguous output, ordered by partition, sub-partition,
/// then source; a scan job hands the output out. With keepHeader each
/// output entry is the hash followed by the tuple. Tuple numbers and byte
/// positions are 64-bit throughout. Memory comes from the current
/// transaction's pool.
struct RadixPartition {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// One (partition, source) pair to copy
    struct ExchangeMorsel {
        /// The local to copy from
        RadixPartitionLocal* source;
        /// The partition number
        uint32_t partition;
        /// The worker that picked it
        uint32_t worker;
    };
    /// Output entries [from, to)
    struct ScanMorsel {
        /// The first entry
        uint8_t* from;
        /// Behind the last entry
        uint8_t* to;
    };
    /// The job that hands out the (partition, source) pairs
    class ExchangeJob;
    /// The job that hands out the output
    class ScanJob;

    /// Tuple size + 8
    uint64_t inputEntrySize;
    /// Tuple size + 8 with keepHeader, else tuple size
    uint64_t outputEntrySize;
    /// Tuples of all registered sources
    std::atomic<uint64_t> total;
    /// The partitioned entries; null before allocate and after clear
    uint8_t* output;
    /// Prefix sums per (partition, sub-partition), partition-major, then the grand total
    uint64_t* offsets;
    /// The number of sources, set by prepareExchange
    uint32_t sourceCount;
    /// Keep the hash in front of every output entry?
    uint8_t keepHeader;
    /// The locals by source index
    std::vector<RadixPartitionLocal*> sources;
    /// The bits that select the partition
    uint32_t partitionBits;
    /// 2^partitionBits
    uint32_t partitionCount;
    /// partitionCount - 1
    uint32_t partitionMask;
    /// The bits that select the sub-partition
    uint32_t subBits;
    /// 2^subBits
    uint32_t subCount;
    /// subCount - 1
    uint32_t subMask;

    /// The counter of sub-partition q of partition p of a source; 0 when missing
    uint64_t sourceCounter(const RadixPartitionLocal* source, uint32_t p, uint32_t q) const;
    /// Fills offsets from the registered sources' histograms
    void computeOffsets();
    /// The byte positions in the output where the source's entries of
    /// partition p start, one per sub-partition
    void startPositions(const RadixPartitionLocal& source, uint32_t p, uint64_t* positions) const;
    /// The byte offset of output entry number tuple, checked against overflow
    uint64_t bytePosition(uint64_t tuple) const;

    /// Constructs the partition in place
    static void init(RadixPartition* partition, uint64_t tupleSize, uint32_t partitionBits, uint32_t subBits, bool keepHeader);
    /// Sizes the source vector and the exchange's worker slots for count:
    /// the run's worker count, which bounds both the sources and the
    /// worker numbers that pick
    static void prepareExchange(RadixPartition* partition, uint32_t count);
    /// Adds a local's entries to total and records it under index; concurrent
    static void registerSource(RadixPartition* partition, RadixPartitionLocal* local, uint32_t index);
    /// Allocates the output and the offsets and computes the offsets
    static void allocate(RadixPartition* partition);
    /// Constructs the exchange job in job storage
    static void setupExchangeJob(RadixPartition* partition, uint8_t* job);
    /// Copies the local's entries of one partition into the output
    static void exchange(RadixPartition* partition, RadixPartitionLocal* local, uint32_t partitionNumber);
    /// Destroys the exchange job and frees its worker slots
    static void destroyExchangeJob(RadixPartition* partition, uint8_t* job);
    /// Empties the source vector
    static void finishExchange(RadixPartition* partition);
    /// Constructs the scan job over the output in job storage
    static void setupScanJob(RadixPartition* partition, uint8_t* job);
    /// The tuples of all registered sources
    static uint64_t getTupleCount(RadixPartition* partition);
    /// Returns output and offsets to the pool; total stays
    static void clear(RadixPartition* partition);
    /// As clear, then frees the source vector
    static void destroy(RadixPartition* partition);
};
static_assert(sizeof(RadixPartition) == 96);
//---------------------------------------------------------------------------
/// Hands out every (partition, source) pair once. Each worker takes whole
/// partitions and walks their sources; a worker that finds no partition
/// left helps the worker with the most sources left. Slot states and
/// counters change by atomic exchange and increment only.
class RadixPartition::ExchangeJob final : public JobBase {
    public:
    /// A worker's progress
    struct WorkerSlot {
        /// A partition number, looking, helpingFirst - v while helping slot
        /// v, or a number at least the partition count when done
        std::atomic<int64_t> state;
        /// The slot's partition (high 32 bits) and the last source index
        /// taken of it (low 32 bits), so that one increment claims a
        /// source of the partition the word names
        std::atomic<uint64_t> counter;
    };
    /// State: looking for a partition
    static constexpr int64_t looking = -2;
    /// State of a worker helping slot 0; slot v is helpingFirst - v
    static constexpr int64_t helpingFirst = -3;

    private:
    /// The partition
    RadixPartition* partition;
    /// One slot per worker number below the source count; from the transaction's pool
    WorkerSlot* slots;
    /// The number of partitions
    uint32_t partitionCount;
    /// The next partition to take
    std::atomic<uint32_t> nextPartition;

    /// Takes the next source of the slot's partition; false when none is left
    bool takeSource(WorkerSlot& slot, uint32_t worker, void* destination);
    /// Takes the next partition for the worker's slot; false when none is
    /// left. picked tells whether its first pair was written.
    bool takePartition(WorkerSlot& mine, uint32_t worker, void* destination, bool* picked);
    /// Makes the worker help the slot with the most sources left; false
    /// when no slot has any. someLooking tells whether a worker was between partitions.
    bool findSlotToHelp(uint32_t worker, bool* someLooking);

    public:
    /// Constructor; the slots are allocated by setupExchangeJob
    ExchangeJob(RadixPartition* partition, WorkerSlot* slots);
    /// Destructor; frees the slots
    ~ExchangeJob() override;

    /// Whether there is a single pair
    bool isSingleMorsel() override;
    /// The next pair as an ExchangeMorsel; raises an internal error for a
    /// worker number without a slot
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Partitions taken of all partitions
    JobProgress progress() override;
};
static_assert(fitsJobArea<RadixPartition::ExchangeJob>);
//---------------------------------------------------------------------------
/// Hands out the output in morsels of 50,000 tuples
class RadixPartition::ScanJob final : public JobBase {
    public:
    /// Tuples per morsel
    static constexpr uint64_t morselSize = 50000;

    private:
    /// The partition
    RadixPartition* partition;
    /// The next tuple to hand out
    std::atomic<uint64_t> position;
    /// The tuples of the output
    uint64_t total;

    public:
    /// Constructor; total is the grand total of the offsets
    ScanJob(RadixPartition* partition, uint64_t total) : partition(partition), position(0), total(total) {}

    /// Whether fewer than 50,000 tuples are in the output
    bool isSingleMorsel() override;
    /// The next tuples as a ScanMorsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Tuples handed out of all tuples
    JobProgress progress() override;
};
static_assert(fitsJobArea<RadixPartition::ScanJob>);
//---------------------------------------------------------------------------
struct RadixPartition::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
    static const RuntimeFunctionDescriptor getTupleCount;
    static const RuntimeFunctionDescriptor prepareExchange;
    static const RuntimeFunctionDescriptor registerSource;
    static const RuntimeFunctionDescriptor allocate;
    static const RuntimeFunctionDescriptor exchange;
    static const RuntimeFunctionDescriptor finishExchange;
    static const RuntimeFunctionDescriptor setupScanJob;
    static const RuntimeFunctionDescriptor setupExchangeJob;
    static const RuntimeFunctionDescriptor destroyExchangeJob;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(RadixPartition::ExchangeMorsel, irTypeOfRadixPartitionExchangeMorsel);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartition::ScanMorsel, irTypeOfRadixPartitionScanMorsel);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
