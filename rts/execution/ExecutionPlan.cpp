#include "rts/execution/ExecutionPlan.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/transaction/ExecutionTrace.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/execution/PerObjectJob.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Rounds up to a multiple of 64
constexpr uint64_t roundUp64(uint64_t value) { return (value + 63) & ~uint64_t(63); }
//---------------------------------------------------------------------------
/// The serial number of the next plan; 0 is no plan's
std::atomic<uint64_t> nextPlanSerial{1};
//---------------------------------------------------------------------------
/// The state flag of a slot, for atomic access
std::atomic_ref<uint8_t> flagOf(uint8_t* slot)
// The byte before the slot
{
    return std::atomic_ref<uint8_t>(LocalStateHeader::stateFlag(slot));
}
//---------------------------------------------------------------------------
/// The mix of a run number into the random state
uint64_t mixRunNumber(uint64_t x)
// Two multiplicative hashes, one of the byte-swapped number
{
    return (x * 0x9e3779b97f4a7c15ull) ^ (__builtin_bswap64(x) * 0x9e3779b97f4a7c55ull);
}
//---------------------------------------------------------------------------
/// Calls a local-state step through a copy of its entry, so that the step
/// table is never changed from here
uint32_t callLocalStep(GlobalStateHeader* header, uint32_t step, uint8_t* slot)
// The copy lives on this stack frame
{
    FunctionHandle entry = header->plan->steps[step];
    return ExecutionPlan::callStep(&entry, header, slot);
}
//---------------------------------------------------------------------------
/// Initialises a slot with the area's init step and marks it initialised
void initializeSlot(GlobalStateHeader* header, LocalStateHeader* area, uint8_t* slot)
// The flag becomes 1 only once the step returned
{
    callLocalStep(header, area->initLocalStep, slot);
    flagOf(slot).exchange(LocalStateHeader::Initialized);
}
//---------------------------------------------------------------------------
/// Selects a work area, makes it current and clears its flags
LocalStateHeader* beginWork(GlobalStateHeader* header, uint32_t workArea)
// Areas beyond the first take the first area's slot size
{
    auto* first = reinterpret_cast<LocalStateHeader*>(header->firstArea);
    LocalStateHeader* area = first;
    if (header->plan->workAreaCount > 1) {
        uint32_t areaBytes = static_cast<uint32_t>(sizeof(LocalStateHeader)) + static_cast<uint32_t>(first->slotSize) * header->threadCount;
        area = reinterpret_cast<LocalStateHeader*>(header->firstArea + uint64_t(workArea * areaBytes));
        area->slotSize = first->slotSize;
    }
    header->currentArea = reinterpret_cast<uint8_t*>(area);
    area->morselNumberOffset = 0;
    for (uint32_t index = 0; index < header->threadCount; ++index) flagOf(area->slot(index)).store(LocalStateHeader::Uninitialized);
    return area;
}
//---------------------------------------------------------------------------
/// The current area's header
LocalStateHeader* currentAreaOf(GlobalStateHeader* header)
// Null when there is no current work
{
    return reinterpret_cast<LocalStateHeader*>(header->currentArea);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ExecutionPlan::ExecutionPlan()
    : serial(nextPlanSerial.fetch_add(1, std::memory_order_relaxed))
// Everything zero or empty, one work area
{
}
//---------------------------------------------------------------------------
ExecutionPlan::~ExecutionPlan()
// The members go in reverse order: names, steps, then the backend
{
}
//---------------------------------------------------------------------------
uint64_t ExecutionPlan::slotSize() const
// Rounded up to whole cache lines; a plan without local state still gets one
{
    return roundUp64(localStateSlotSize ? localStateSlotSize : 1);
}
//---------------------------------------------------------------------------
uint64_t ExecutionPlan::runStorageSize(uint32_t threadCount) const
// The global state, then the areas
{
    return roundUp64(stateSize) + (slotSize() * threadCount + sizeof(LocalStateHeader)) * workAreaCount;
}
//---------------------------------------------------------------------------
GlobalStateHeader* ExecutionPlan::createRunState(Transaction* transactionContext, RunStorage& storage, uint32_t threadCount, uint64_t runNumber)
// Prepares the storage, then runs the init step
{
    GlobalStateHeader* header = prepareRunState(transactionContext, storage, threadCount, runNumber);
    runInitStep(header);
    return header;
}
//---------------------------------------------------------------------------
GlobalStateHeader* ExecutionPlan::prepareRunState(Transaction* transactionContext, RunStorage& storage, uint32_t threadCount, uint64_t runNumber)
// Grows with zero bytes or cuts; bytes already there stay
{
    storage.resize(runStorageSize(threadCount) / sizeof(RunStorageLine));
    auto* header = reinterpret_cast<GlobalStateHeader*>(storage.data());
    initRunState(header, threadCount, runNumber);
    header->transactionContext = transactionContext;
    header->trace = nullptr;
    header->morselTrace = nullptr;
    if (transactionContext && ExecutionTrace::recording()) {
        ExecutionTrace& trace = transactionContext->getExecutionTrace();
        trace.keepNamesOf(serial);
        trace.reset(threadCount, static_cast<uint32_t>(steps.size()));
        header->trace = &trace;
        header->morselTrace = ExecutionTrace::morselsFor(&trace);
    }
    return header;
}
//---------------------------------------------------------------------------
void ExecutionPlan::initRunState(GlobalStateHeader* header, uint32_t threadCount, uint64_t runNumber)
// The header fields of the layout and the random state. Storage reused from
// an earlier run may hold its requests and its count: they are cleared.
{
    header->threadCount = threadCount;
    header->plan = this;
    header->firstArea = reinterpret_cast<uint8_t*>(header) + roundUp64(stateSize);
    reinterpret_cast<LocalStateHeader*>(header->firstArea)->slotSize = slotSize();
    header->currentArea = nullptr;
    header->continuationStep = 0;
    header->preemptStep = 0;
    header->resultCount = 0;
    header->setJobConstructed(0);
    uint64_t random = mixRunNumber(runNumber) ^ seed;
    header->randomState = random ? random : 1;
}
//---------------------------------------------------------------------------
void ExecutionPlan::runInitStep(GlobalStateHeader* header)
// Traced like a serial step
{
    runTracedStep(header, header->plan->initStateStep, nullptr);
    header->currentStep = header->plan->firstStep;
}
//---------------------------------------------------------------------------
uint32_t ExecutionPlan::runTracedStep(GlobalStateHeader* header, uint32_t step, void* localState)
// The scope ends the events on every exit
{
    TraceScope scope;
    if (header->trace) scope.stepEvent = header->trace->beginStep(step);
    if (header->morselTrace) scope.morselEvent = header->morselTrace->beginEvent(TraceEvent::Execution, step, 0);
    return callStep(&header->plan->steps[step], header, localState);
}
//---------------------------------------------------------------------------
uint8_t* ExecutionPlan::workerSlot(GlobalStateHeader* header, uint32_t worker)
// Computed from the slot size; no allocation, no lock
{
    LocalStateHeader* area = currentAreaOf(header);
    return area ? area->slot(worker) : nullptr;
}
//---------------------------------------------------------------------------
uint32_t ExecutionPlan::callStep(FunctionHandle* entry, GlobalStateHeader* header, void* localState)
// The plan-step signature
{
    auto function = reinterpret_cast<CallSignatureType<CallSignature::PlanStep>::type>(entry->entry);
    return function(entry, reinterpret_cast<uint64_t>(header), reinterpret_cast<uint64_t>(localState));
}
//---------------------------------------------------------------------------
void ExecutionPlan::runMorsel(GlobalStateHeader* header, WorkSlice& slice)
// A worker's slot is initialised before its first morsel. The flag is tested
// on every morsel, not only in a worker's first slice: a worker whose first
// slice picked nothing must still find its state initialised later.
{
    uint8_t* slot = workerSlot(header, slice.worker);
    if (slot && flagOf(slot).load(std::memory_order_relaxed) == LocalStateHeader::Uninitialized) initializeSlot(header, currentAreaOf(header), slot);
    // A source set by the morsel's code (the row a COPY reads) names the
    // context of its errors; it ends with the morsel
    ErrorContextSource outer = std::exchange(currentErrorContextSource, {});
    try {
        callStep(&header->plan->steps[header->currentStep], header, slot);
    } catch (RuntimeException& error) {
        addCurrentErrorContext(error);
        currentErrorContextSource = outer;
        throw;
    }
    currentErrorContextSource = outer;
}
//---------------------------------------------------------------------------
PickResult ExecutionPlan::pickMorsel(GlobalStateHeader* header, JobBase* job, WorkSlice& slice)
// The morsel goes to the start of the worker's slot; numbered picks take
// the area's pick lock, so that numbers follow the order of the picks. A
// pick racing with stopJob may still take a morsel, whose tuples the
// consumers then drop.
{
    if (std::atomic_ref<uint8_t>(header->jobStopped).load(std::memory_order_relaxed)) return PickResult::NothingLeft;
    uint8_t* slot = workerSlot(header, slice.worker);
    LocalStateHeader* area = currentAreaOf(header);
    if (!area || !area->morselNumberOffset) return JobBase::dispatchPick(*job, slice, slot);
    std::atomic_ref<uint8_t> lock(area->pickLock);
    while (lock.exchange(1, std::memory_order_acquire))
        while (lock.load(std::memory_order_relaxed)) __builtin_ia32_pause();
    PickResult result = PickResult::NothingLeft;
    try {
        result = JobBase::dispatchPick(*job, slice, slot);
        if (result == PickResult::Picked) {
            uint64_t number = area->nextMorsel++;
            std::memcpy(slot + area->morselNumberOffset, &number, sizeof(number));
        }
    } catch (...) {
        lock.store(0, std::memory_order_release);
        throw;
    }
    lock.store(0, std::memory_order_release);
    return result;
}
//---------------------------------------------------------------------------
void ExecutionPlan::preemptLocalState(GlobalStateHeader* header, uint32_t worker)
// Whatever the slot's flag
{
    if (!header->preemptStep) return;
    callStep(&header->plan->steps[header->preemptStep], header, workerSlot(header, worker));
}
//---------------------------------------------------------------------------
void ExecutionPlan::setupParallelWork(GlobalStateHeader* header, uint32_t initLocalStep, uint32_t destroyLocalStep, uint32_t preemptStep, uint32_t workArea)
// The area records the local steps
{
    header->preemptStep = preemptStep;
    LocalStateHeader* area = beginWork(header, workArea);
    area->initLocalStep = initLocalStep;
    area->destroyLocalStep = destroyLocalStep;
}
//---------------------------------------------------------------------------
void ExecutionPlan::setupParallelStep(GlobalStateHeader* header, uint32_t continuationStep)
// The calling step then returns the parallel body's step
{
    header->continuationStep = continuationStep;
}
//---------------------------------------------------------------------------
void ExecutionPlan::stopJob(GlobalStateHeader* header)
// Any worker may call it while the others pick
{
    if (!header->jobConstructed) return;
    std::atomic_ref<uint8_t>(header->jobStopped).store(1, std::memory_order_relaxed);
    header->job()->stop();
}
//---------------------------------------------------------------------------
void ExecutionPlan::cleanupParallelWork(GlobalStateHeader* header)
// Initialised slots in thread order; the flags stay as they are
{
    LocalStateHeader* area = currentAreaOf(header);
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        uint8_t* slot = area->slot(index);
        if (flagOf(slot).load()) callLocalStep(header, area->destroyLocalStep, slot);
    }
    header->currentArea = nullptr;
}
//---------------------------------------------------------------------------
void ExecutionPlan::setupSerialWork(GlobalStateHeader* header, uint32_t destroyLocalStep, uint32_t workArea)
// Generated code initialises slot 0 itself
{
    header->preemptStep = 0;
    LocalStateHeader* area = beginWork(header, workArea);
    area->initLocalStep = 0;
    area->destroyLocalStep = destroyLocalStep;
}
//---------------------------------------------------------------------------
void ExecutionPlan::finishSerialWork(GlobalStateHeader* header)
// Nothing is destroyed
{
    header->currentArea = nullptr;
}
//---------------------------------------------------------------------------
uint32_t ExecutionPlan::runStepForOneState(GlobalStateHeader* header, uint32_t step)
// The first initialised slot, else slot 0 initialised now
{
    LocalStateHeader* area = currentAreaOf(header);
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        uint8_t* slot = area->slot(index);
        if (flagOf(slot).load()) return callLocalStep(header, step, slot);
    }
    uint8_t* first = area->slot(0);
    initializeSlot(header, area, first);
    return callLocalStep(header, step, first);
}
//---------------------------------------------------------------------------
void ExecutionPlan::runStepForEachState(GlobalStateHeader* header, uint32_t step)
// Initialised slots in thread order
{
    LocalStateHeader* area = currentAreaOf(header);
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        uint8_t* slot = area->slot(index);
        if (flagOf(slot).load()) callLocalStep(header, step, slot);
    }
}
//---------------------------------------------------------------------------
void ExecutionPlan::preparePerObjectWork(GlobalStateHeader* header, uint32_t offset)
// The job lives in the job area
{
    new (header->jobArea) PerObjectJob(header, offset);
    header->setJobConstructed(1);
}
//---------------------------------------------------------------------------
void ExecutionPlan::finishPerObjectWork(GlobalStateHeader* header)
// Handed-out states become initialised states again
{
    LocalStateHeader* area = currentAreaOf(header);
    for (uint32_t index = 0; index < header->threadCount; ++index) {
        auto flag = flagOf(area->slot(index));
        if (flag.load() == LocalStateHeader::HandedOut) flag.store(LocalStateHeader::Initialized);
    }
    header->setJobConstructed(0);
}
//---------------------------------------------------------------------------
bool ExecutionPlan::pickMorselForTests(uint8_t* job, uint8_t* out)
// Worker 0, no budget
{
    return reinterpret_cast<JobBase*>(job)->pickStaticMorsel(0, out) == PickResult::Picked;
}
//---------------------------------------------------------------------------
void ExecutionPlan::numberMorsels(GlobalStateHeader* header, uint32_t offset)
// Before the parallel step, the count starting at 0; offset 0 after it
{
    LocalStateHeader* area = currentAreaOf(header);
    if (offset) area->nextMorsel = 0;
    area->pickLock = 0;
    area->morselNumberOffset = offset;
}
//---------------------------------------------------------------------------
void ExecutionPlan::resumeMorselNumbers(GlobalStateHeader* header, uint32_t offset)
// The count as the last numbered step left it
{
    LocalStateHeader* area = currentAreaOf(header);
    area->pickLock = 0;
    area->morselNumberOffset = offset;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::setupParallelWork = RuntimeFunctionDescriptor::describe("setupParallelWork", &ExecutionPlan::setupParallelWork, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::setupParallelStep = RuntimeFunctionDescriptor::describe("setupParallelStep", &ExecutionPlan::setupParallelStep, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::stopJob = RuntimeFunctionDescriptor::describe("stopJob", &ExecutionPlan::stopJob, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::cleanupParallelWork = RuntimeFunctionDescriptor::describe("cleanupParallelWork", &ExecutionPlan::cleanupParallelWork, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::setupSerialWork = RuntimeFunctionDescriptor::describe("setupSerialWork", &ExecutionPlan::setupSerialWork, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::finishSerialWork = RuntimeFunctionDescriptor::describe("finishSerialWork", &ExecutionPlan::finishSerialWork, 0);
// Generated code ignores the step's result: it is declared without one
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::runStepForOneState = RuntimeFunctionDescriptor::describe("runStepForOneState", "   ", &ExecutionPlan::runStepForOneState, 0, {IRType(), IRType(IRTypeKind::Int8, 1), IRType(IRTypeKind::Int32)});
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::runStepForEachState = RuntimeFunctionDescriptor::describe("runStepForEachState", &ExecutionPlan::runStepForEachState, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::preparePerObjectWork = RuntimeFunctionDescriptor::describe("preparePerObjectWork", &ExecutionPlan::preparePerObjectWork, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::finishPerObjectWork = RuntimeFunctionDescriptor::describe("finishPerObjectWork", &ExecutionPlan::finishPerObjectWork, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::pickMorselForTests = RuntimeFunctionDescriptor::describe("pickMorselForTests", &ExecutionPlan::pickMorselForTests, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::numberMorsels = RuntimeFunctionDescriptor::describe("numberMorsels", &ExecutionPlan::numberMorsels, 0);
const RuntimeFunctionDescriptor ExecutionPlan::Descriptors::resumeMorselNumbers = RuntimeFunctionDescriptor::describe("resumeMorselNumbers", &ExecutionPlan::resumeMorselNumbers, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
