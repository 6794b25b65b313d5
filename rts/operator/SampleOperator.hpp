#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A uniform random sample of k tuples over a stream (reservoir sampling),
/// for the sample operator of queries and for k-means. Every worker fills
/// its own reservoir; generated code counts each offered tuple in seen,
/// puts the first k into slots 0 .. k - 1 and asks getRandomSlot for every
/// later one. Once full, the reservoir draws how many tuples to pass over
/// before the next replacement (the skip method with a running maximum
/// weight w), so passed-over tuples cost one decrement. The reservoirs are
/// then merged pairwise and a Job hands the stored tuples out. The seed
/// decides every draw. A plain record that generated code places in its
/// state; one thread per reservoir.
struct SampleOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// A morsel: whole stored tuples in the byte range [begin, end)
    struct Morsel {
        /// The first byte
        uint8_t* begin;
        /// Behind the last byte
        uint8_t* end;
    };
    /// The job that hands out the stored tuples
    class Job;

    /// Bytes of the engine's state: 312 words and the index of the next one
    static constexpr uint64_t engineBytes = 2504;

    /// The sample size k
    uint64_t capacity;
    /// Bytes per stored tuple
    uint64_t tupleSize;
    /// Tuples offered so far, counted by generated code; min(seen, k) are stored
    uint64_t seen;
    /// k slots of tupleSize bytes; null when k or tupleSize is 0
    uint8_t* data;
    /// The 64-bit Mersenne Twister of all draws
    alignas(8) uint8_t engine[engineBytes];
    /// The usable size of data as the pool reported it
    uint64_t allocatedSize;
    /// The bounds of uniform real draws, {0.0, 1.0}
    double realBounds[2];
    /// The bounds of uniform slot draws, {0, k - 1}
    uint64_t slotBounds[2];
    /// Tuples still to pass over before the next replacement
    uint64_t skip;
    /// The running maximum weight
    double w;

    /// Constructs the reservoir, allocating k slots, and draws the first skip
    static void init(SampleOperator* op, uint64_t capacity, uint64_t tupleSize, uint64_t seed);
    /// For a tuple offered after the reservoir is full: the slot to
    /// overwrite, or a value >= k when the tuple is passed over
    static uint64_t getRandomSlot(SampleOperator* op);
    /// Merges source into target with the source's draws; the source is
    /// left unusable (its memory stays until destroy)
    static void mergeInto(SampleOperator* source, SampleOperator* target);
    /// Frees the slots
    static void destroy(SampleOperator* op);

    /// The number of stored tuples
    uint64_t storedCount() const { return seen < capacity ? seen : capacity; }
    /// The slot at a position
    uint8_t* slot(uint64_t index) const { return data + index * tupleSize; }
};
static_assert(sizeof(SampleOperator) == 2592);
//---------------------------------------------------------------------------
/// Hands out the stored tuples in morsels of whole tuples of about 20000 bytes
class SampleOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The bytes of a morsel, rounded down to whole tuples (at least one)
    static constexpr uint64_t morselBytes = 20000;

    private:
    /// The next byte to hand out; advanced by compare-and-swap
    std::atomic<uint8_t*> current;
    /// The first byte
    uint8_t* begin;
    /// Behind the last stored tuple
    uint8_t* end;
    /// Bytes per morsel, a multiple of the tuple size
    uint64_t step;

    /// Constructor
    Job(uint8_t* begin, uint8_t* end, uint64_t step) : current(begin), begin(begin), end(end), step(step) {}

    public:
    /// Constructs the job over the operator's stored tuples in job storage
    static void init(uint8_t* job, SampleOperator* op);

    /// Whether at most one morsel is left
    bool isSingleMorsel() override;
    /// The next tuples as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The bytes and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(SampleOperator::Job) == 40);
static_assert(fitsJobArea<SampleOperator::Job>);
//---------------------------------------------------------------------------
struct SampleOperator::Descriptors {
    static const RuntimeFunctionDescriptor getRandomSlot;
    static const RuntimeFunctionDescriptor mergeInto;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct SampleOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
