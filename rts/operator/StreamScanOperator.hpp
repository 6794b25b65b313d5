#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/storage/RelationStream.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileViewChunked;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The scan of a stream relation while producers keep appending to it
class StreamScanOperator {
    public:
    /// The tuple positions of one morsel, to exclusive
    struct Morsel {
        /// The first position
        uint64_t from;
        /// The end position
        uint64_t to;
    };
    /// The job that hands out the positions
    class Job;
};
static_assert(sizeof(StreamScanOperator::Morsel) == 16);
//---------------------------------------------------------------------------
/// Hands out morsels of tuple positions from the reader's first readable
/// one on, follows the stream's growth and ends the scan once timeout
/// milliseconds pass without a morsel. A morsel never crosses a multiple of
/// the stream's capacity, so its strings lie in one string file.
///
/// While every known position is handed out, a timed pick yields, so that
/// the scheduler lets the worker do other work and asks again after a
/// pause; a static pick (a serial loop, an untimed slice) polls every
/// millisecond and ends its wait when the job is stopped (a limit) or the
/// statement's transaction is canceled, which it then raises.
class StreamScanOperator::Job final : public JobBase {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The smallest morsel size
    static constexpr uint32_t minMorselSize = 1000;
    /// The largest morsel size
    static constexpr uint32_t maxMorselSize = 20000;

    private:
    /// What one look at the stream found
    enum class Look : uint8_t {
        /// A morsel was written
        Picked,
        /// The timeout passed without a morsel: the scan is over
        Ended,
        /// Every known position is handed out; more may come
        Waiting
    };

    /// The next position to hand out; compare-and-swap only
    std::atomic<uint64_t> position;
    /// The stream's tuple count as last seen; compare-and-swap only
    std::atomic<uint64_t> limit;
    /// Monotonic nanoseconds of the last morsel handed out (or of init)
    std::atomic<uint64_t> lastActivity;
    /// Positions per morsel
    uint32_t morselSize;
    /// Set by stop: no further morsel is handed out
    std::atomic<bool> stopped{false};
    /// The scan's attached reader
    RelationStream::Reader* reader;
    /// Milliseconds without a morsel after which the scan ends
    uint32_t timeout;

    /// Constructor; the field values are init's
    Job(RelationStream::Reader* reader, uint32_t timeout);
    /// Claims the next positions without waiting
    Look look(void* destination);

    public:
    /// Constructs the job in job storage for an attached reader
    static void init(Job* job, RelationStream::Reader* reader, uint32_t timeoutMs);
    /// Destroys the job in place
    static void destroy(Job* job);

    /// Never: the stream has no known end
    bool isSingleMorsel() override { return false; }
    /// The next positions as a Morsel; waits while none are left, until
    /// tuples arrive, the timeout passes or the job is stopped; raises the
    /// cancellation of the current transaction
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// As the static pick, but yields instead of waiting
    PickResult pickMorsel(WorkSlice& slice, void* destination) override;
    /// No known work
    JobProgress progress() override { return {}; }
    /// Ends the waits of the picks
    void stop() override;

    /// Positions per morsel
    uint32_t getMorselSize() const { return morselSize; }
};
static_assert(fitsJobArea<StreamScanOperator::Job>);
//---------------------------------------------------------------------------
struct StreamScanOperator::Job::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
/// The string file a worker of a stream scan reads a morsel's strings from,
/// held while the morsel's tuples are processed
struct StreamScanStringRegion {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The held string file; null when empty
    std::shared_ptr<FileViewChunked> held;

    /// Empty region
    static void init(StreamScanStringRegion* region);
    /// Holds the string file of the position's generation; raises 22000
    /// "Stream Buffer String Overflow!" when that file already holds the
    /// strings of a newer generation (the region then holds the new file)
    static void checkLimitAndHold(StreamScanStringRegion* region, RelationStream::Reader* reader, uint64_t position);
    /// Drops the held file
    static void release(StreamScanStringRegion* region);
    /// Drops the held file
    static void destroy(StreamScanStringRegion* region);
};
static_assert(sizeof(StreamScanStringRegion) == 16);
//---------------------------------------------------------------------------
struct StreamScanStringRegion::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor checkLimitAndHold;
    static const RuntimeFunctionDescriptor release;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
