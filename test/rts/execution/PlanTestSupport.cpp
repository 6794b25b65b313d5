/*
 * Builds small plans out of IR steps and supplies the native hooks through which those steps
 * report to a StepRecorder. PlanBuilder turns each step body into a function kept under its step
 * number; finish() compiles them together and fills the plan's step table. In the pipeline plan,
 * the first step places a CountingJob in the global state, the body step reads the morsel number
 * found at the start of the local state, and the continuation destroys the job before the
 * per-object phase starts. The recorder's address becomes a constant in the code, so the recorder
 * must outlive the plan's runs.
 */
#include "rts/execution/PlanTestSupport.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/FunctionBuilder.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstring>
#include <new>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::plantest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8Type(IRTypeKind::Int8);
const IRType int32Type(IRTypeKind::Int32);
const IRType int64Type(IRTypeKind::Int64);
const IRType bytePointerType(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// Raises the recorder's failure when it is asked for at this point
void failIfAsked(StepRecorder* recorder, uint32_t point)
// The SQLSTATE is the test's
{
    // NoFailure is excluded first because failAt starts out as NoFailure as well. Without that
    // test, a hook called with point 0, as for FirstEvent and FinishEvent, would throw in every
    // run that asks for no failure.
    if (point != NoFailure && recorder->failAt == point) throw RuntimeException(recorder->failCode, "step failed on purpose");
}
//---------------------------------------------------------------------------
/// Records a serial event, then fails when asked; the continuation event
/// also notes the states initialised so far
void noteEvent(StepRecorder* recorder, uint32_t tag, uint32_t point)
// Under the recorder's mutex
{
    {
        // The inner block gives the mutex back before failIfAsked can throw. The event is recorded
        // by then, so a run that fails at InitState still has InitEvent in its list.
        std::lock_guard lock(recorder->mutex);
        recorder->events.push_back(tag);
        // A set folds repeated sightings into one entry, so a size above 1 means that hooks ran
        // under different transactions.
        recorder->transactions.insert(currentTransaction());
        // The slots are copied at this moment because initialized may still grow later. A slot
        // first set up during the per-object phase is therefore absent from the copy.
        if (tag == ContinueEvent)
            for (auto& [slot, count] : recorder->initialized) recorder->initializedBeforeHandout.insert(slot);
    }
    failIfAsked(recorder, point);
}
//---------------------------------------------------------------------------
/// Records the initialisation (destroy = 0) or destruction of a local state;
/// a failing initialisation records nothing
void noteLocal(StepRecorder* recorder, uint8_t* local, uint32_t destroy)
// Under the recorder's mutex
{
    // The check comes before the count, so a failed initialisation leaves no entry and the two
    // maps can be compared slot by slot. Destruction has no fail point here.
    if (!destroy) failIfAsked(recorder, LocalInit);
    std::lock_guard lock(recorder->mutex);
    // The condition selects the map, and operator[] starts an unknown slot at 0. A first
    // initialisation gives 1; a second one at the same address gives 2 and so shows up as a
    // duplicate.
    ++(destroy ? recorder->destroyed : recorder->initialized)[local];
}
//---------------------------------------------------------------------------
/// Counts the visit of the morsel at the start of the local state and takes
/// the recorder's morselPoolBytes from the pool
void visitMorsel(StepRecorder* recorder, uint8_t* local)
// Lock-free; checks that the worker's state is initialised
{
    uint64_t morsel;
    // The first eight bytes of the local state hold the number that CountingJob::pickStaticMorsel
    // wrote. Copying them makes no demand on the alignment of the byte pointer.
    memcpy(&morsel, local, sizeof(morsel));
    // A wrong flag is counted instead of raised, so the run continues and the test can read the
    // total afterwards.
    if (LocalStateHeader::stateFlag(local) != LocalStateHeader::Initialized) ++recorder->uninitializedRuns;
    // The index is not checked here. It stays in range because the job hands out numbers below
    // morselCount, which is also the length of the array.
    recorder->visits[morsel].fetch_add(1);
    if (recorder->morselPoolBytes) currentTransaction()->memoryPool.allocate(recorder->morselPoolBytes);
    // The failure comes after the count, so the failing morsel also has its visit: with failMorsel
    // 3, visits[3] goes up before the throw.
    if (recorder->failAt == Morsel && morsel == recorder->failMorsel) throw RuntimeException(recorder->failCode, "morsel failed on purpose");
}
//---------------------------------------------------------------------------
/// Counts the state that the per-object job handed to this worker
void visitState(StepRecorder* recorder, uint8_t* local)
// The morsel is the state's address plus the per-object offset
{
    uint8_t* morsel;
    // In the per-object phase the local state starts with an address, not with a morsel number as
    // in visitMorsel.
    memcpy(&morsel, local, sizeof(morsel));
    std::lock_guard lock(recorder->mutex);
    // Taking the offset off leads back to the start of the slot, the key that noteLocal uses. A
    // state at 0x1000 is handed out as 0x1040, and 0x1040 - 64 is 0x1000 again.
    ++recorder->handedOut[morsel - pipeline::perObjectOffset];
}
//---------------------------------------------------------------------------
/// Constructs a counting job in the job area
void initCountingJob(StepRecorder* recorder, uint8_t* jobArea)
// As a job class's init does
{
    // The memory belongs to the global state, so the area must be large enough and suitably
    // aligned for a CountingJob. Its lifetime has to be ended by an explicit destructor call, not
    // by delete.
    new (jobArea) CountingJob(*recorder, recorder->morselCount);
}
//---------------------------------------------------------------------------
/// Destroys the job in the job area
void destroyJob(uint8_t* jobArea)
// Through the virtual destructor, without freeing
{
    // The cast relies on the JobBase part lying at the very start of the job area. The virtual
    // call reaches ~CountingJob, which raises jobsDestroyed.
    reinterpret_cast<JobBase*>(jobArea)->~JobBase();
}
//---------------------------------------------------------------------------
/// Takes the recorder's poolBytes from the current transaction's memory pool
void takePoolMemory(StepRecorder* recorder)
// Released by the run's end
{
    if (recorder->poolBytes) currentTransaction()->memoryPool.allocate(recorder->poolBytes);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor noteEventDescriptor = RuntimeFunctionDescriptor::describe("noteEvent", &noteEvent, 0);
// failIfAsked is callable on its own because the first step has to fail after its setup, whereas
// noteEvent would fail right after recording.
const RuntimeFunctionDescriptor failIfAskedDescriptor = RuntimeFunctionDescriptor::describe("failIfAsked", &failIfAsked, 0);
const RuntimeFunctionDescriptor noteLocalDescriptor = RuntimeFunctionDescriptor::describe("noteLocal", &noteLocal, 0);
const RuntimeFunctionDescriptor visitMorselDescriptor = RuntimeFunctionDescriptor::describe("visitMorsel", &visitMorsel, 0);
const RuntimeFunctionDescriptor visitStateDescriptor = RuntimeFunctionDescriptor::describe("visitState", &visitState, 0);
const RuntimeFunctionDescriptor initCountingJobDescriptor = RuntimeFunctionDescriptor::describe("initCountingJob", &initCountingJob, 0);
const RuntimeFunctionDescriptor destroyJobDescriptor = RuntimeFunctionDescriptor::describe("destroyJob", &destroyJob, 0);
const RuntimeFunctionDescriptor takePoolMemoryDescriptor = RuntimeFunctionDescriptor::describe("takePoolMemory", &takePoolMemory, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StepRecorder::StepRecorder(uint64_t morselCount)
    : visits(std::make_unique<std::atomic<uint32_t>[]>(morselCount)), morselCount(morselCount)
// All visit counters 0
{
}
//---------------------------------------------------------------------------
CountingJob::CountingJob(StepRecorder& recorder, uint64_t count)
    : recorder(recorder), count(count)
// Counted
{
    // Compared with jobsDestroyed after a run, this shows whether each constructed job was also
    // destroyed, on failing paths too.
    ++recorder.jobsConstructed;
}
//---------------------------------------------------------------------------
CountingJob::~CountingJob()
// Counted
{
    ++recorder.jobsDestroyed;
}
//---------------------------------------------------------------------------
bool CountingJob::isSingleMorsel()
// At most one left
{
    // With count 5, a cursor of 3 gives 4 >= 5, false, and a cursor of 4 gives true. Adding to the
    // cursor instead of subtracting from count avoids an unsigned wrap when count is 0.
    return next.load(std::memory_order_relaxed) + 1 >= count;
}
//---------------------------------------------------------------------------
PickResult CountingJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// The cursor may pass the count; numbers beyond it are no morsels
{
    // This early exit keeps the cursor from climbing with each further call once the job is used
    // up. It does not decide who gets the last morsel.
    if (next.load(std::memory_order_relaxed) >= count) return PickResult::NothingLeft;
    uint64_t number = next.fetch_add(1);
    // Several workers can pass the first check together. With count 5 and the cursor at 4, one
    // worker draws 4 and the other draws 5, which must be turned down here.
    if (number >= count) return PickResult::NothingLeft;
    memcpy(destination, &number, sizeof(number));
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress CountingJob::progress()
// Morsels handed out
{
    // The cursor can overshoot, for example to 6 with count 5. The minimum keeps the reported
    // share at 1.0 or below.
    uint64_t taken = std::min(next.load(std::memory_order_relaxed), count);
    // An empty job reports 1.0, which also avoids dividing by zero.
    return {count, count ? static_cast<double>(taken) / count : 1.0};
}
//---------------------------------------------------------------------------
uint32_t PlanBuilder::Step::i32(int32_t value)
// A constant
{
    return codegen.getProgram().constInt32(value);
}
//---------------------------------------------------------------------------
uint32_t PlanBuilder::Step::i64(int64_t value)
// A constant
{
    return codegen.getProgram().constInt64(value);
}
//---------------------------------------------------------------------------
uint32_t PlanBuilder::Step::address(const void* pointer)
// A constant address
{
    return IRPtr(codegen, pointer).id;
}
//---------------------------------------------------------------------------
uint32_t PlanBuilder::Step::stateByte(int32_t offset)
// Byte elements from the state
{
    // With a one-byte element type the index equals the byte offset, so offsetof values can be
    // passed unchanged.
    return state.elementAt(offset, int8Type).id;
}
//---------------------------------------------------------------------------
uint32_t PlanBuilder::Step::call(const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> arguments)
// As generated code calls run-time functions
{
    // The arguments are IR value ids, not plain numbers, and must follow the parameter order of
    // the hook.
    return codegen.callRuntime(descriptor, arguments.begin(), static_cast<uint32_t>(arguments.size()));
}
//---------------------------------------------------------------------------
void PlanBuilder::Step::storeStateByte(int32_t offset, int8_t value)
// A plain store
{
    state.elementAt(offset, int8Type).store(int8Type, IRValue(&codegen, codegen.getProgram().constInt8(value)));
}
//---------------------------------------------------------------------------
void PlanBuilder::addStep(uint32_t number, const Body& body)
// A trampoline function (state, local state) -> next step
{
    IRValue state, local;
    // The builder gets the addresses of state and local to fill them in, so their ids may be read
    // only after it has been constructed.
    FunctionBuilder::Parameter parameters[] = {{"state", bytePointerType, &state}, {"local", bytePointerType, &local}};
    std::string name = "step" + std::to_string(number);
    FunctionBuilder builder(codegen, FunctionName(name, 1), int32Type, parameters, 2, FunctionKind::Trampoline);
    Step step{codegen, IRPtr(&codegen, state.id), IRPtr(&codegen, local.id)};
    // The body runs right here while the function is open, so its captures by reference need to
    // live no longer than this call. It returns the id of an IR value that holds the next step
    // number, not the number itself.
    uint32_t next = body(step);
    codegen.returnValue(IRValue(&codegen, next));
    // Adding the same number twice replaces the entry, and finish() then looks up the later
    // function.
    functions[number] = builder.getFunctionIndex();
}
//---------------------------------------------------------------------------
void PlanBuilder::addConstantStep(uint32_t number, int32_t next)
// Returns the constant
{
    addStep(number, [next](Step& step) { return step.i32(next); });
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecutionPlan> PlanBuilder::finish()
// One compilation of all steps; the table has an entry per number up to the largest
{
    auto plan = std::make_unique<ExecutionPlan>();
    plan->backend = std::make_unique<VMBackend>();
    std::vector<uint32_t> ids;
    for (auto& [number, id] : functions) ids.push_back(id);
    plan->backend->compile(codegen.finish(), ids.data(), static_cast<uint32_t>(ids.size()));
    // The map is sorted, so its last key is the largest step number; at least one step must have
    // been added. Steps 1 to 9 give ten entries, and entry 0 stays as resize made it.
    plan->steps.resize(functions.rbegin()->first + 1);
    for (auto& [number, id] : functions) plan->backend->lookup(CallSignature::PlanStep, id, plan->steps[number]);
    return plan;
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecutionPlan> buildPipelinePlan(StepRecorder& recorder)
// The steps as generated code would emit them
{
    using namespace pipeline;
    PlanBuilder builder;
    auto rec = [&recorder](PlanBuilder::Step& s) { return s.address(&recorder); };
    builder.addStep(initState, [&](PlanBuilder::Step& s) {
        s.call(noteEventDescriptor, {rec(s), s.i32(InitEvent), s.i32(InitState)});
        // No step of this plan has the number 0, so 0 names no successor.
        return s.i32(0);
    });
    builder.addStep(first, [&](PlanBuilder::Step& s) {
        s.call(noteEventDescriptor, {rec(s), s.i32(FirstEvent), s.i32(NoFailure)});
        s.call(takePoolMemoryDescriptor, {rec(s)});
        // The local-state steps are passed on as step numbers, which is why localInit and
        // localDestroy need not have been added yet.
        s.call(ExecutionPlan::Descriptors::setupParallelWork, {s.state.id, s.i32(localInit), s.i32(localDestroy), s.i32(0), s.i32(0)});
        s.call(initCountingJobDescriptor, {rec(s), s.stateByte(offsetof(GlobalStateHeader, jobArea))});
        // The flag is set after the construction, so a 1 stands for a live job in the area.
        s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 1);
        s.call(ExecutionPlan::Descriptors::setupParallelStep, {s.state.id, s.i32(continuation)});
        // Failing this late leaves a constructed job with its flag at 1, a situation in which the
        // continuation has not destroyed it.
        s.call(failIfAskedDescriptor, {rec(s), s.i32(FirstStep)});
        return s.i32(body);
    });
    builder.addStep(body, [&](PlanBuilder::Step& s) {
        s.call(visitMorselDescriptor, {rec(s), s.local.id});
        return s.i32(0);
    });
    builder.addStep(localInit, [&](PlanBuilder::Step& s) {
        s.call(noteLocalDescriptor, {rec(s), s.local.id, s.i32(0)});
        return s.i32(0);
    });
    builder.addStep(localDestroy, [&](PlanBuilder::Step& s) {
        s.call(noteLocalDescriptor, {rec(s), s.local.id, s.i32(1)});
        return s.i32(0);
    });
    builder.addStep(continuation, [&](PlanBuilder::Step& s) {
        s.call(destroyJobDescriptor, {s.stateByte(offsetof(GlobalStateHeader, jobArea))});
        // Cleared together with the destruction; a flag left at 1 would announce a job whose
        // lifetime is over.
        s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 0);
        // By now the job is gone and the per-object work is not yet prepared. The snapshot of
        // initialised slots therefore predates the handout, and a failure here finds no job in the
        // area.
        s.call(noteEventDescriptor, {rec(s), s.i32(ContinueEvent), s.i32(Continuation)});
        s.call(ExecutionPlan::Descriptors::preparePerObjectWork, {s.state.id, s.i32(perObjectOffset)});
        s.call(ExecutionPlan::Descriptors::setupParallelStep, {s.state.id, s.i32(finish)});
        return s.i32(perObjectBody);
    });
    builder.addStep(perObjectBody, [&](PlanBuilder::Step& s) {
        s.call(visitStateDescriptor, {rec(s), s.local.id});
        return s.i32(0);
    });
    builder.addStep(finish, [&](PlanBuilder::Step& s) {
        // The phases end in reverse order: the per-object work was set up on top of the parallel
        // work, so it is finished first.
        s.call(ExecutionPlan::Descriptors::finishPerObjectWork, {s.state.id});
        s.call(ExecutionPlan::Descriptors::cleanupParallelWork, {s.state.id});
        s.call(noteEventDescriptor, {rec(s), s.i32(FinishEvent), s.i32(NoFailure)});
        // The index counts eight-byte elements, hence the division by 8; the field's offset must
        // be a multiple of 8.
        s.state.elementAt(offsetof(GlobalStateHeader, resultCount) / 8, int64Type).store(int64Type, IRValue(&s.codegen, s.i64(resultCount)));
        return s.i32(0);
    });
    builder.addStep(destroyState, [&](PlanBuilder::Step& s) {
        s.call(noteEventDescriptor, {rec(s), s.i32(DestroyEvent), s.i32(DestroyState)});
        return s.i32(0);
    });
    auto plan = builder.finish();
    plan->stateSize = sizeof(GlobalStateHeader) + 64;
    // The slot has to reach beyond perObjectOffset, since the per-object phase hands out addresses
    // 64 bytes into it.
    plan->localStateSlotSize = 129;
    plan->initStateStep = initState;
    plan->firstStep = first;
    plan->destroyStateStep = destroyState;
    plan->seed = 0x5EED;
    return plan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
