#include "infra/parallel/StrideScheduler.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/SchedulingSimulator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <algorithm>
#include <bit>
#include <chrono>
#include <variant>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Worker 0 tunes on every this many passes through its loop
constexpr uint32_t tuningInterval = 256;
/// How long a worker first sets aside a slot whose task waits
constexpr uint64_t minWaitPauseNanos = 500000;
/// The longest pause: tasks that keep waiting double it up to this
constexpr uint64_t maxWaitPauseNanos = 4000000;
/// How long an idle worker watches for a post before it parks: the next
/// parallel step of a plan follows its last one after a short serial step,
/// and a worker still awake then joins it without a wake-up
constexpr uint64_t idleSpinNanos = 50000;
//---------------------------------------------------------------------------
/// Calls the function for every slot of a mask in ascending order
template <typename F>
void forEachSlot(const uint64_t (&words)[2], F function)
// Scans the set bits of both words
{
    for (uint32_t index = 0; index < 2; ++index) {
        for (uint64_t bits = words[index]; bits; bits &= bits - 1) function(index * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
    }
}
//---------------------------------------------------------------------------
/// The stride of a slot with the given tickets
uint64_t strideOf(uint64_t tickets)
// Inversely proportional to tickets + 100
{
    return StrideConstants::strideNumerator / (tickets + StrideConstants::ticketOffset);
}
//---------------------------------------------------------------------------
/// The stride scheduler's entry in a task; a task of another kind raises
/// std::bad_variant_access
StrideSchedulerEntry& strideEntryOf(TaskBase& task)
// Reads the scheduler node
{
    return std::get<StrideSchedulerEntry>(task.schedulerNode);
}
//---------------------------------------------------------------------------
/// The task of a slot word
TaskBase* taskOf(uint64_t word)
// Drops the exhausted bit
{
    return reinterpret_cast<TaskBase*>(word & ~GroupSlot::exhaustedBit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WorkerNotice::postSlot(uint32_t slot, bool newGroup)
// Announces, then wakes a sleeping worker
{
    announceSlot(slot, newGroup);
    wakeIfParked();
}
//---------------------------------------------------------------------------
void WorkerNotice::announceSlot(uint32_t slot, bool newGroup)
// Sets the bit, then advances the generation
{
    std::atomic<uint64_t>* mask = newGroup ? newGroupMask : reactivateMask;
    mask[slot >> 6].fetch_or(uint64_t(1) << (slot & 63));
    wakeGeneration.fetch_add(1);
}
//---------------------------------------------------------------------------
bool WorkerNotice::wakeIfParked()
// Claims the parked flag; only the claiming poster unparks
{
    if (!parked.load() || !parked.exchange(0)) return false;
    ParkingLot::unpark(&wakeGeneration, true);
    return true;
}
//---------------------------------------------------------------------------
void WorkerNotice::postParameters(const StrideParameters& posted)
// Stores them under the mutex; nobody is woken
{
    std::lock_guard lock(mutex);
    parameters = posted;
    parameterGeneration.fetch_add(1);
}
//---------------------------------------------------------------------------
void WorkerNotice::wake()
// Advances the generation first, so that the parked worker sees the change
{
    wakeGeneration.fetch_add(1);
    ParkingLot::unpark(&wakeGeneration, true);
}
//---------------------------------------------------------------------------
bool WorkerNotice::hasNews() const
// Either mask not empty
{
    return reactivateMask[0].load() | reactivateMask[1].load() | newGroupMask[0].load() | newGroupMask[1].load();
}
//---------------------------------------------------------------------------
SchedulingPolicy::~SchedulingPolicy()
// Destructor
{
}
//---------------------------------------------------------------------------
int32_t SchedulingPolicy::quanta(uint32_t /*slot*/) const
// Not counted by default
{
    return -1;
}
//---------------------------------------------------------------------------
void SchedulingPolicy::charge(uint32_t /*slot*/, uint64_t /*micros*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
StridePolicy::StridePolicy(uint32_t worker, uint32_t workerCount, WorkerNotice* notice, const StrideParameters& parameters)
    : worker(worker), workerCount(workerCount), parameters(parameters), notice(notice)
// Constructor
{
    waitPause = minWaitPauseNanos;
}
//---------------------------------------------------------------------------
StridePolicy::~StridePolicy()
// Destructor
{
}
//---------------------------------------------------------------------------
int32_t StridePolicy::quanta(uint32_t slot) const
// The quanta since the slot's task was activated
{
    return quantaRun[slot];
}
//---------------------------------------------------------------------------
SlotPick StridePolicy::pickSlot() const
// The smallest pass among the active slots; the lowest slot on equal passes
{
    SlotPick best{StrideConstants::slotCount, ~uint64_t(0)};
    forEachSlot(active.words, [&](uint32_t slot) {
        if (best.slot == StrideConstants::slotCount || pass[slot] < best.pass) best = {slot, pass[slot]};
    });
    return best;
}
//---------------------------------------------------------------------------
void StridePolicy::deactivate(uint32_t slot)
// Removes the slot's tickets from the total
{
    if (!active.contains(slot)) return;
    active.remove(slot);
    totalTickets -= tickets[slot] + StrideConstants::ticketOffset;
}
//---------------------------------------------------------------------------
void StridePolicy::charge(uint32_t slot, uint64_t micros)
// Advances the slot's and the global pass and counts whole quanta; every
// quantum counted past the threshold decays the slot's tickets. The slot's
// pass grows by at least 1, so that a task that keeps yielding at once does
// not keep the smallest pass and starve the other slots.
{
    pass[slot] += std::max<uint64_t>(micros * strideOf(tickets[slot]) / StrideConstants::quantumMicros, 1);
    globalPass += micros * (StrideConstants::strideNumerator / totalTickets) / StrideConstants::quantumMicros;
    uint64_t rest = remainderMicros[slot] + micros;
    for (; rest >= StrideConstants::quantumMicros; rest -= StrideConstants::quantumMicros) {
        if (static_cast<double>(quantaRun[slot]) > parameters.threshold) {
            auto decayed = static_cast<uint32_t>(tickets[slot] * parameters.decay);
            totalTickets = totalTickets - tickets[slot] + decayed;
            tickets[slot] = decayed;
        }
        if (quantaRun[slot] != UINT16_MAX) ++quantaRun[slot];
    }
    remainderMicros[slot] = static_cast<uint16_t>(rest);
}
//---------------------------------------------------------------------------
void StridePolicy::activate(uint32_t slot)
// Keeps the tickets (a continuing group keeps its aged priority) and starts
// the pass one stride after the global pass
{
    if (!active.contains(slot)) totalTickets += tickets[slot] + StrideConstants::ticketOffset;
    pass[slot] = globalPass + strideOf(tickets[slot]);
    quantaRun[slot] = 0;
    remainderMicros[slot] = 0;
}
//---------------------------------------------------------------------------
void StridePolicy::resetForNewGroup(uint32_t slot)
// Fresh tickets; the pass starts one initial stride after the global pass
{
    if (active.contains(slot)) totalTickets -= tickets[slot] + StrideConstants::ticketOffset;
    totalTickets += StrideConstants::initialTickets + StrideConstants::ticketOffset;
    tickets[slot] = StrideConstants::initialTickets;
    pass[slot] = globalPass + strideOf(StrideConstants::initialTickets);
    quantaRun[slot] = 0;
    remainderMicros[slot] = 0;
}
//---------------------------------------------------------------------------
void StridePolicy::addSlot(uint32_t slot, bool newGroup)
// Resets or reactivates, then marks the slot active
{
    if (newGroup) {
        resetForNewGroup(slot);
    } else {
        activate(slot);
    }
    active.add(slot);
    waiting.remove(slot);
}
//---------------------------------------------------------------------------
void StridePolicy::setAside(uint32_t slot)
// The pause starts with the first slot set aside, later ones wait with it;
// each pause is twice the last until a unit runs
{
    deactivate(slot);
    waiting.add(slot);
    if (retryAt) return;
    retryAt = steadyClockNanos() + waitPause;
    waitPause = std::min(2 * waitPause, maxWaitPauseNanos);
}
//---------------------------------------------------------------------------
void StridePolicy::unitRan()
// The next wait starts with the shortest pause
{
    waitPause = minWaitPauseNanos;
}
//---------------------------------------------------------------------------
void StridePolicy::sleepUntilPosted(uint64_t timeoutNanos)
// A poster that advanced the generation before this sleep began may still
// be on its way to claim parked: its claim of this sleep's flag ends the
// sleep as well, since its unpark may come before the park and nothing
// would wake a worker whose flag is gone. Without a timeout it watches for
// a post a while before it parks.
{
    WorkerNotice* watched = notice;
    uint64_t seen = seenWakeGeneration;
    watched->parked.store(1);
    auto posted = [watched, seen] { return watched->wakeGeneration.load() != seen || !watched->parked.load(); };
    if (timeoutNanos)
        ParkingLot::park(&watched->wakeGeneration, posted, timeoutNanos);
    else
        ParkingLot::spinThenPark(&watched->wakeGeneration, posted, idleSpinNanos);
    watched->parked.store(0);
}
//---------------------------------------------------------------------------
SlotMask StridePolicy::refresh()
// Reactivations come before new groups, so that a slot that got a new group
// and then its next task in between two refreshes ends with fresh tickets.
// Slots set aside come back as continuing groups once their pause is over;
// a worker with nothing else to do sleeps until then, never without a
// timeout while a slot waits: nothing else would bring the slot back.
{
    if (retryAt) {
        uint64_t now = steadyClockNanos();
        if (now < retryAt && !hasActiveSlot()) {
            sleepUntilPosted(retryAt - now);
            now = steadyClockNanos();
        }
        if (now >= retryAt) {
            SlotMask retried = waiting;
            forEachSlot(retried.words, [&](uint32_t slot) { addSlot(slot, false); });
            retryAt = 0;
        }
    }
    SlotMask news;
    uint64_t generation = notice->wakeGeneration.load();
    if (generation == seenWakeGeneration) {
        // A park that ended before the pause was over: the loop parks again
        if (hasActiveSlot() || retryAt) return news;
        sleepUntilPosted(0);
        generation = notice->wakeGeneration.load();
    }
    seenWakeGeneration = generation;

    uint64_t taken[2];
    for (bool newGroups : {false, true}) {
        std::atomic<uint64_t>* mask = newGroups ? notice->newGroupMask : notice->reactivateMask;
        for (uint32_t index = 0; index < 2; ++index) {
            taken[index] = mask[index].load() ? mask[index].exchange(0) : 0;
            news.words[index] |= taken[index];
        }
        uint64_t now = (newGroups && recording) ? steadyClockNanos() : 0;
        forEachSlot(taken, [&](uint32_t slot) {
            addSlot(slot, newGroups);
            if (newGroups && recording) recorder->jobArrived(slot, now);
        });
    }

    uint64_t parameterGeneration = notice->parameterGeneration.load();
    if (parameterGeneration != seenParameterGeneration) {
        std::lock_guard lock(notice->mutex);
        parameters = notice->parameters;
        seenParameterGeneration = notice->parameterGeneration.load();
    }
    return news;
}
//---------------------------------------------------------------------------
void StridePolicy::recordWork(uint32_t slot, uint64_t micros)
// Adds to the slot's job while recording
{
    if (recording) recorder->addWork(slot, micros);
}
//---------------------------------------------------------------------------
StrideScheduler::StrideScheduler(double decay, double threshold, bool fixed)
// The parameters start at the defaults unless fixed
{
    if (fixed) {
        parameters = {decay, threshold};
        fixedParameters = true;
    }
}
//---------------------------------------------------------------------------
StrideScheduler::~StrideScheduler()
// Destructor
{
}
//---------------------------------------------------------------------------
void StrideScheduler::start()
// Starts defaultParallelism() workers and sets up the per-worker records for
// as many as started
{
    numWorkers = defaultParallelism();
    stopping.store(false);
    startWorkers([this] {
        currentSlots = std::make_unique<WorkerSlot[]>(numWorkers);
        notices = std::make_unique<WorkerNotice[]>(numWorkers);
        policies.clear();
        for (uint32_t worker = 0; worker < numWorkers; ++worker) policies.push_back(std::make_unique<StridePolicy>(worker, numWorkers, &notices[worker], parameters));
    });
}
//---------------------------------------------------------------------------
void StrideScheduler::stop()
// The workers end after the slice in hand; groups in slots and in the
// overflow queue stay unfinished
{
    stopping.store(true);
    for (uint32_t worker = 0; worker < numWorkers; ++worker) notices[worker].wake();
    for (auto& thread : workerThreads) thread.join();
    workerThreads.clear();
}
//---------------------------------------------------------------------------
void StrideScheduler::drainAndStop()
// No group is scheduled any more: once every slot is free, the overflow
// queue is empty as well and every group has ended
{
    {
        std::unique_lock lock(mutex);
        allSlotsFree.wait(lock, [this] { return occupiedSlots == 0; });
    }
    stop();
}
//---------------------------------------------------------------------------
void StrideScheduler::schedule(TaskGroup& group)
// Runs the inline tasks here, then takes the lowest free slot or queues the
// group when all are used
{
    switch (runInlineTasks(group, true)) {
        case InlineEnd::Queue: break;
        case InlineEnd::Ended: group.finishGroup(); return;
        case InlineEnd::Waiting: return;
    }
    uint32_t slot = 0;
    {
        std::lock_guard lock(mutex);
        if (occupiedSlots == StrideConstants::slotCount) {
            overflowQueue.push_back(&group);
            return;
        }
        ++occupiedSlots;
        while (slotUsed[slot]) ++slot;
        slotUsed[slot] = true;
    }
    install(slot, group, true);
}
//---------------------------------------------------------------------------
void StrideScheduler::install(uint32_t slot, TaskGroup& group, bool newGroup)
// The entry is complete before the task is published in the slot. Every
// worker is told; of the sleeping ones, a task that one worker serves
// (a single run) wakes one, any other task all of them. Workers that are
// awake take the slot at their next refresh, so a wake-up is spent only
// where it adds a worker. Workers that take a task of every worker wake the
// sleepers as well (passWakeOn): a wake-up costs its waker a system call,
// and this thread may lose its processor among them.
{
    TaskBase* task = group.takeCurrent();
    bool oneWorker = task->inlineOnWorker;
    task->schedulerNode.emplace<StrideSchedulerEntry>().task = task;
    slots[slot].manyWorkers.store(!oneWorker);
    slots[slot].word.exchange(reinterpret_cast<uint64_t>(task));
    for (uint32_t worker = 0; worker < numWorkers; ++worker) notices[worker].announceSlot(slot, newGroup);
    for (uint32_t worker = 0; worker < numWorkers; ++worker)
        if (notices[worker].wakeIfParked() && oneWorker) return;
}
//---------------------------------------------------------------------------
void StrideScheduler::workerLoop(uint32_t worker)
// A worker publishes its current slot before it reads the slot's task, so
// that a worker marking the task exhausted either sees it in the slot or it
// sees the exhausted bit
{
    StridePolicy& policy = *policies[worker];
    std::atomic<uint16_t>& current = currentSlots[worker].slot;
    for (uint32_t round = 1; !stopping.load(); ++round) {
        if (worker == 0 && !fixedParameters && round % tuningInterval == 0) tune(policy);
        SlotMask news = policy.refresh();
        if (!news.empty()) passWakeOn(worker, news);
        if (!policy.hasActiveSlot()) continue;

        uint32_t slot = policy.pickSlot().slot;
        current.exchange(static_cast<uint16_t>(slot));
        uint64_t word = slots[slot].word.load();
        if (word & GroupSlot::exhaustedBit) {
            policy.deactivate(slot);
        } else {
            TaskBase& task = *taskOf(word);
            if (runSlice(worker, slot, task)) markExhausted(slot, task);
        }
        if (current.exchange(noSlot) == leaveSlot) leaveExhaustedSlot(worker, slot);
    }
}
//---------------------------------------------------------------------------
void StrideScheduler::passWakeOn(uint32_t worker, const SlotMask& taken)
// Before the worker's first slice on the task, so that the wake-ups of a
// step's start run on all woken workers at once instead of one after another
// on the installing thread, which still makes them all. The claim of a parked
// flag keeps each wake-up single; a sleeper without news is left asleep.
{
    bool wanted = false;
    forEachSlot(taken.words, [&](uint32_t slot) { wanted |= slots[slot].manyWorkers.load() && !(slots[slot].word.load() & GroupSlot::exhaustedBit); });
    if (!wanted) return;
    for (uint32_t step = 1; step < numWorkers; ++step) {
        WorkerNotice& other = notices[(worker + step) % numWorkers];
        if (other.parked.load() && other.hasNews()) other.wakeIfParked();
    }
}
//---------------------------------------------------------------------------
void StrideScheduler::tune(StridePolicy& policy)
// New parameters reach the workers at their next wake-up
{
    std::optional<StrideParameters> tuned = tuneStrideParameters(policy);
    if (!tuned) return;
    for (uint32_t worker = 0; worker < numWorkers; ++worker) notices[worker].postParameters(*tuned);
}
//---------------------------------------------------------------------------
bool StrideScheduler::runSlice(uint32_t worker, uint32_t slot, TaskBase& task)
// Charges the time spent; a worker that found nothing left stops
// considering the slot, and the first of them claims the exhaustion
{
    StridePolicy& policy = *policies[worker];
    auto start = std::chrono::steady_clock::now();
    bool ran = false;
    bool more = task.runSlices(StrideConstants::quantumMicros, worker, numWorkers, true, &ran);
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    auto micros = static_cast<uint64_t>(std::max<int64_t>(elapsed, 0));
    policy.charge(slot, micros);
    policy.recordWork(slot, micros);
    if (more && !ran) {
        // A task that yields before its first unit waits: trying it again at
        // once would only spin. Nothing ran, so there is nothing to leave
        policy.setAside(slot);
        return false;
    }
    task.leaveInContext(worker);
    if (ran) policy.unitRan();
    if (more) return false;
    policy.deactivate(slot);
    uint8_t unclaimed = 0;
    return strideEntryOf(task).exhaustedClaimed.compare_exchange_strong(unclaimed, 1);
}
//---------------------------------------------------------------------------
void StrideScheduler::markExhausted(uint32_t slot, TaskBase& task)
// Every worker still in the slot (this one included) has to leave it and
// is counted; a worker entering later sees the exhausted bit
{
    slots[slot].word.fetch_or(GroupSlot::exhaustedBit);
    int32_t leaving = 0;
    for (uint32_t worker = 0; worker < numWorkers; ++worker) {
        uint16_t expected = static_cast<uint16_t>(slot);
        if (currentSlots[worker].slot.compare_exchange_strong(expected, leaveSlot)) ++leaving;
    }
    strideEntryOf(task).workersToLeave.fetch_add(leaving);
}
//---------------------------------------------------------------------------
void StrideScheduler::leaveExhaustedSlot(uint32_t worker, uint32_t slot)
// The count may go below 0 before the marking worker has added the workers
// it counted; it reaches 0 only after that, with the last worker to leave
{
    TaskBase& task = *taskOf(slots[slot].word.load());
    policies[worker]->deactivate(slot);
    if (strideEntryOf(task).workersToLeave.fetch_sub(1) != 1) return;

    TaskGroup* group = task.getGroup();
    group->finishCurrentTask();
    bool newGroup = false;
    while (true) {
        InlineEnd end = runInlineTasks(*group, false);
        if (end == InlineEnd::Queue) {
            install(slot, *group, newGroup);
            return;
        }
        if (end == InlineEnd::Ended) group->finishGroup();
        std::lock_guard lock(mutex);
        if (overflowQueue.empty()) {
            slotUsed[slot] = false;
            if (--occupiedSlots == 0) allSlotsFree.notify_all();
            return;
        }
        group = overflowQueue.front();
        overflowQueue.pop_front();
        newGroup = true;
    }
}
//---------------------------------------------------------------------------
uint32_t StrideScheduler::getOccupiedSlots()
// Reads under the mutex
{
    std::lock_guard lock(mutex);
    return occupiedSlots;
}
//---------------------------------------------------------------------------
size_t StrideScheduler::getOverflowCount()
// Reads under the mutex
{
    std::lock_guard lock(mutex);
    return overflowQueue.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
