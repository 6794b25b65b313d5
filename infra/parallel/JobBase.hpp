#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct WorkSlice;
enum class PickResult : uint8_t;
//---------------------------------------------------------------------------
/// The amount of work of a job and the part of it already handed out
struct JobProgress {
    /// Total work in the job's own unit
    uint64_t total = 0;
    /// Fraction handed out, 0.0 to 1.0
    double fraction = 0.0;
};
//---------------------------------------------------------------------------
/// The source of the morsels of one parallel step. A job is constructed in
/// place (normally in the 128-byte job area of the run's global state) and
/// destroyed there through its virtual destructor without freeing the
/// storage. A pick never returns the morsel: it writes the morsel's
/// description to the destination, which for plan runs is the start of the
/// picking worker's local state. Picks run concurrently on all workers and
/// must neither block nor allocate. Pick results are those of the scheduler:
/// PickResult::Picked (0, a morsel was written), PickResult::Yield (1, the
/// slice's budget is used up; nothing was taken) and PickResult::NothingLeft
/// (2).
class JobBase {
    public:
    /// The descriptors for generated code, defined by the execution layer
    struct Descriptors;
    /// Bytes of the job area; every job placed there must fit
    static constexpr unsigned jobAreaSize = 128;

    /// Constructor
    JobBase() = default;
    /// Destructor
    virtual ~JobBase();
    JobBase(const JobBase&) = delete;
    JobBase& operator=(const JobBase&) = delete;

    /// Whether at most one morsel remains
    virtual bool isSingleMorsel() = 0;
    /// Takes the next morsel for a worker without any budget check; returns
    /// only Picked or NothingLeft
    virtual PickResult pickStaticMorsel(uint32_t worker, void* destination) = 0;
    /// Takes the next morsel for a slice; by default yields when the
    /// slice's previous run took at least the time left, else picks statically
    virtual PickResult pickMorsel(WorkSlice& slice, void* destination);
    /// Called by the worker that processed the morsel at the destination,
    /// after timed runs only; does nothing by default
    virtual void finishMorsel(WorkSlice& slice, void* destination);
    /// The job's total work and the fraction handed out; may be slightly stale
    virtual JobProgress progress() = 0;
    /// Called, from any thread, when the job's plan stops it early (a limit
    /// that holds its rows); later picks are not asked for. A job whose
    /// picks wait for work ends such waits. Nothing by default.
    virtual void stop();

    /// Asks a job for a morsel for the slice's worker: untimed slices skip
    /// the budget check and pick statically
    static PickResult dispatchPick(JobBase& job, WorkSlice& slice, void* destination);
    /// The entry for generated code: the static pick of the job constructed
    /// at the address, as 0 or 2
    static uint8_t dispatchPickStaticMorsel(uint8_t* job, uint32_t worker, uint8_t* destination);
};
//---------------------------------------------------------------------------
/// Whether a job class fits into the job area
template <class Job>
inline constexpr bool fitsJobArea = sizeof(Job) <= JobBase::jobAreaSize && alignof(Job) <= 8;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
