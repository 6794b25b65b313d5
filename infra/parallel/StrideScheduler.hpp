#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/StrideParameters.hpp"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class StridePolicy;
class TaskBase;
class TaskGroup;
class WorkRecorder;
//---------------------------------------------------------------------------
/// A set of the 128 slots
struct SlotMask {
    /// Bit s % 64 of word s / 64 stands for slot s
    uint64_t words[2] = {0, 0};

    /// Whether the slot is in the set
    bool contains(uint32_t slot) const { return (words[slot >> 6] >> (slot & 63)) & 1; }
    /// Adds the slot
    void add(uint32_t slot) { words[slot >> 6] |= uint64_t(1) << (slot & 63); }
    /// Removes the slot
    void remove(uint32_t slot) { words[slot >> 6] &= ~(uint64_t(1) << (slot & 63)); }
    /// Whether the set is empty
    bool empty() const { return !(words[0] | words[1]); }
};
//---------------------------------------------------------------------------
/// One slot of a stride scheduler: the current task of the group that
/// occupies it, bit 63 set once the task is exhausted (no worker may start
/// new work on it). On its own cache line; changed by atomic operations.
struct alignas(64) GroupSlot {
    /// The exhausted bit
    static constexpr uint64_t exhaustedBit = uint64_t(1) << 63;

    /// The task pointer and the exhausted bit
    std::atomic<uint64_t> word{0};
    /// Whether the task serves every worker (not a single run); stored by
    /// the install before the task. A hint for the workers that pass a wake-up
    /// on: a slot installed again meanwhile may give the newer task's
    std::atomic<uint8_t> manyWorkers{0};
};
//---------------------------------------------------------------------------
/// What other threads tell one worker of a stride scheduler: slots to look
/// at again and new parameters. Read and reset only by its worker. A post
/// wakes the worker only when it sleeps: the worker raises parked before it
/// sleeps on wakeGeneration and checks the generation afterwards, a poster
/// advances the generation before it looks at parked (both sequentially
/// consistent), so either the worker sees the post or the poster sees it
/// parked. A poster's claim of parked may come late, after the worker took
/// the post and raised parked for its next sleep: that sleep also ends when
/// parked is taken from it.
struct alignas(64) WorkerNotice {
    /// Slots whose group continues with another task; atomic or and exchange
    std::atomic<uint64_t> reactivateMask[2] = {0, 0};
    /// Slots that received a new group; atomic or and exchange
    std::atomic<uint64_t> newGroupMask[2] = {0, 0};
    /// Incremented on every post; the worker parks on it while idle
    std::atomic<uint64_t> wakeGeneration{0};
    /// Incremented with every new parameters; written under mutex
    std::atomic<uint64_t> parameterGeneration{0};
    /// 1 while the worker sleeps or is about to sleep on wakeGeneration;
    /// set by the worker, cleared by it or by the poster that wakes it
    std::atomic<uint8_t> parked{0};
    /// Guards parameters
    std::mutex mutex;
    /// The latest parameters posted by the tuning worker
    StrideParameters parameters;

    /// Adds the slot to one of the masks and wakes the worker when it sleeps
    void postSlot(uint32_t slot, bool newGroup);
    /// Adds the slot to one of the masks and advances the generation: a
    /// worker that is awake sees it at its next refresh, a sleeping one is
    /// left asleep (wakeIfParked)
    void announceSlot(uint32_t slot, bool newGroup);
    /// Wakes the worker when it sleeps or is about to; true when this call
    /// woke it (another poster's call then finds it awake)
    bool wakeIfParked();
    /// Stores new parameters; the worker takes them at its next wake-up
    void postParameters(const StrideParameters& posted);
    /// Wakes the worker without news (to let it see the stop flag)
    void wake();
    /// Whether a slot was posted that the worker has not taken yet
    bool hasNews() const;
};
//---------------------------------------------------------------------------
/// The slot a policy picked and its pass value
struct SlotPick {
    /// The slot
    uint32_t slot;
    /// Its pass value
    uint64_t pass;
};
//---------------------------------------------------------------------------
/// The private per-worker scheduling state of a slot-based scheduler: which
/// slot the worker serves next and how it charges the time spent
class SchedulingPolicy {
    public:
    /// Destructor
    virtual ~SchedulingPolicy();

    /// The quanta charged to the slot's current task; -1 when not counted
    virtual int32_t quanta(uint32_t slot) const;
    /// The slot to serve next; requires an active slot
    virtual SlotPick pickSlot() const = 0;
    /// Stops considering the slot
    virtual void deactivate(uint32_t slot) = 0;
    /// Charges microseconds spent on the slot
    virtual void charge(uint32_t slot, uint64_t micros);
    /// Starts considering the slot again for its group's next task; the
    /// caller marks it active
    virtual void activate(uint32_t slot) = 0;
    /// Starts considering the slot for a new group; the caller marks it active
    virtual void resetForNewGroup(uint32_t slot) = 0;
};
//---------------------------------------------------------------------------
/// Stride scheduling with aging, private to one worker: every active slot
/// has a pass value, the smallest pass is served next, and a served slot's
/// pass grows by its stride (inversely proportional to its tickets). Tickets
/// decay once a task has run past the threshold.
class StridePolicy final : public SchedulingPolicy {
    friend std::optional<StrideParameters> tuneStrideParameters(StridePolicy& policy, uint64_t nowNanos);

    /// The worker index
    uint32_t worker;
    /// The number of workers
    uint32_t workerCount;
    /// The slots this worker considers
    SlotMask active;
    /// Slots whose task waits (its slice yielded before running a unit),
    /// set aside until retryAt
    SlotMask waiting;
    /// When the waiting slots are considered again, in steady-clock
    /// nanoseconds; 0 while none waits
    uint64_t retryAt = 0;
    /// The pause of the next slot set aside
    uint64_t waitPause;
    /// The parameters in force for this worker
    StrideParameters parameters;
    /// The notice's wake generation at the last refresh
    uint64_t seenWakeGeneration = 0;
    /// The notice's parameter generation whose parameters are in force
    uint64_t seenParameterGeneration = 0;
    /// The worker's notice; not owned, may be null when never refreshed
    WorkerNotice* notice;
    /// Tuning (worker 0 only): the start of the window in steady-clock nanoseconds
    uint64_t windowStart = 0;
    /// Tuning: whether a window is open
    uint8_t windowOpen = 0;
    /// Tuning: whether recorder records
    uint8_t recording = 0;
    /// Tuning: the recorder, present while recording
    std::unique_ptr<WorkRecorder> recorder;
    /// The global pass
    uint64_t globalPass = 0;
    /// The sum of tickets + 100 over the active slots
    uint64_t totalTickets = 0;
    /// The pass per slot
    uint64_t pass[StrideConstants::slotCount] = {};
    /// The tickets per slot
    uint32_t tickets[StrideConstants::slotCount] = {};
    /// Quanta charged per slot since its task was activated; saturates
    uint16_t quantaRun[StrideConstants::slotCount] = {};
    /// Microseconds charged per slot short of a whole quantum
    uint16_t remainderMicros[StrideConstants::slotCount] = {};

    public:
    /// Constructor
    StridePolicy(uint32_t worker, uint32_t workerCount, WorkerNotice* notice, const StrideParameters& parameters);
    /// Destructor
    ~StridePolicy() override;

    int32_t quanta(uint32_t slot) const override;
    SlotPick pickSlot() const override;
    void deactivate(uint32_t slot) override;
    void charge(uint32_t slot, uint64_t micros) override;
    void activate(uint32_t slot) override;
    void resetForNewGroup(uint32_t slot) override;

    /// Activates a slot as continuing group (activate) or new group
    /// (resetForNewGroup) and marks it active
    void addSlot(uint32_t slot, bool newGroup);
    /// Stops considering a slot whose task waits until a short pause has
    /// passed; the pauses grow while nothing runs
    void setAside(uint32_t slot);
    /// A unit ran: the pauses start short again
    void unitRan();
    /// Takes the news of the notice: reactivated slots, new groups, new
    /// parameters (only after a new wake generation), and the slots set
    /// aside once their pause has passed. Without an active slot it first
    /// waits for news or the end of the pause. Returns the slots taken from
    /// the notice's masks.
    SlotMask refresh();
    /// Reports work on a slot to the recorder while recording
    void recordWork(uint32_t slot, uint64_t micros);
    /// Sleeps with parked raised until a post after seenWakeGeneration, a
    /// poster's claim of parked or the timeout (0: none)
    void sleepUntilPosted(uint64_t timeoutNanos);

    /// Whether any slot is active
    bool hasActiveSlot() const { return !active.empty(); }
    /// Whether the slot is active
    bool isActive(uint32_t slot) const { return active.contains(slot); }
    /// The parameters in force
    const StrideParameters& getParameters() const { return parameters; }
    /// The tickets of a slot
    uint32_t getTickets(uint32_t slot) const { return tickets[slot]; }
    /// The pass of a slot
    uint64_t getPass(uint32_t slot) const { return pass[slot]; }
    /// The global pass
    uint64_t getGlobalPass() const { return globalPass; }
    /// The sum of tickets + 100 over the active slots
    uint64_t getTotalTickets() const { return totalTickets; }
    /// Whether the tuning records work now
    bool isRecording() const { return recording; }
    /// The recorder, present while recording
    const WorkRecorder* getRecorder() const { return recorder.get(); }
};
//---------------------------------------------------------------------------
/// The scheduler kind of the settings Stride and Fair: up to 128 groups run
/// at the same time, one per slot, and every worker shares its time between
/// the slots by its own stride policy in slices of 2000 microseconds. Groups
/// beyond 128 wait in the overflow queue for a free slot.
class alignas(64) StrideScheduler final : public Scheduler {
    /// A worker's current slot when it is in no slot
    static constexpr uint16_t noSlot = 0x7fff;
    /// A worker's current slot after another worker marked its slot's task exhausted
    static constexpr uint16_t leaveSlot = 0x8000;

    /// The current slot of one worker, on its own cache line; changed by
    /// atomic exchange and compare-and-swap
    struct alignas(64) WorkerSlot {
        /// The slot, noSlot or leaveSlot
        std::atomic<uint16_t> slot{noSlot};
    };

    /// The number of used slots; guarded by mutex
    uint16_t occupiedSlots = 0;
    /// Groups waiting for a free slot; guarded by mutex
    std::deque<TaskGroup*> overflowQueue;
    /// Guards occupiedSlots, slotUsed and overflowQueue
    std::mutex mutex;
    /// Signalled under mutex when the last used slot was freed
    std::condition_variable allSlotsFree;
    /// The slots
    GroupSlot slots[StrideConstants::slotCount];
    /// The current slot per worker
    std::unique_ptr<WorkerSlot[]> currentSlots;
    /// The notice per worker
    std::unique_ptr<WorkerNotice[]> notices;
    /// The policy per worker; each private to its worker
    std::vector<std::unique_ptr<StridePolicy>> policies;
    /// The parameters the policies start with
    StrideParameters parameters;
    /// Whether a slot is used; guarded by mutex
    bool slotUsed[StrideConstants::slotCount] = {};
    /// Set by stop: the workers end after the slice in hand
    std::atomic<bool> stopping{false};
    /// Whether the parameters are fixed (never tuned)
    bool fixedParameters = false;

    /// The loop of worker w
    void workerLoop(uint32_t worker) override;
    /// Tunes the parameters on worker 0 and posts new ones to every worker
    void tune(StridePolicy& policy);
    /// Runs one slice of the slot's task; true when this worker was the
    /// first to find the task exhausted
    bool runSlice(uint32_t worker, uint32_t slot, TaskBase& task);
    /// Marks the slot's task exhausted and turns the workers in the slot
    /// into workers that have to leave it
    void markExhausted(uint32_t slot, TaskBase& task);
    /// Run by every worker that had to leave the slot's exhausted task: the
    /// last one finishes the task and moves the slot on
    void leaveExhaustedSlot(uint32_t worker, uint32_t slot);
    /// Puts the group's current task into the slot and tells every worker
    void install(uint32_t slot, TaskGroup& group, bool newGroup);
    /// Run by a worker that took news of the slots: when one of them holds
    /// an open task that serves every worker, wakes the sleeping workers
    /// that have news too
    void passWakeOn(uint32_t worker, const SlotMask& taken);

    public:
    /// Constructor; with fixed set the given parameters are used and never
    /// tuned, else tuning starts from 0.95 and 10.0
    StrideScheduler(double decay, double threshold, bool fixed);
    /// Destructor
    ~StrideScheduler() override;

    void start() override;
    void stop() override;
    void schedule(TaskGroup& group) override;
    void drainAndStop() override;

    /// The parameters the policies start with
    const StrideParameters& getParameters() const { return parameters; }
    /// Whether the parameters are fixed
    bool hasFixedParameters() const { return fixedParameters; }
    /// The number of used slots
    uint32_t getOccupiedSlots();
    /// The number of groups waiting for a slot
    size_t getOverflowCount();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
