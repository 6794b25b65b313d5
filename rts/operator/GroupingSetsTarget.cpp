/*
 * Keeps one aggregation target per grouping set behind a common header record and drives the
 * computation of the sets one after another. After prepareGroupingSets, the caller works on the
 * current set through getGroupingSetTarget and setupGroupingSetJob, which scans the groups of the
 * set's source, and then moves on with continueGroupingSets until that returns false. currentSet
 * carries the state between these calls and is not locked here. setupScanJob builds a separate job
 * that walks the groups of the sets in turn, with its position shared by the workers under a
 * position word.
 */
#include "rts/operator/GroupingSetsTarget.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/PositionWord.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char groupingSetsTargetSource[] = "rts/operator/GroupingSetsTarget";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AggregationTarget* GroupingSetsTarget::setTarget(uint32_t index)
// The records follow this one in the same block
{
    // The block must hold sizeof(GroupingSetsTarget) plus setCount records of AggregationTarget;
    // index is not checked here, so callers keep it below setCount.
    return reinterpret_cast<AggregationTarget*>(this + 1) + index;
}
//---------------------------------------------------------------------------
void GroupingSetsTarget::init(GroupingSetsTarget* target, AggregationTarget* mainTarget, uint32_t setCount, uint64_t* setInfos, bool firstScanSet)
// Every set target with the main target's entry size
{
    // Only the pointers to the main target and the set records are stored, so both must outlive
    // this target.
    target->mainTarget = mainTarget;
    target->setCount = setCount;
    target->currentSet = 0;
    target->setInfos = reinterpret_cast<SetInfo*>(setInfos);
    target->firstScanSet = firstScanSet;
    // Reads entrySize from the main target, which therefore has to be initialised before this
    // call.
    for (uint32_t index = 0; index < setCount; ++index) AggregationTarget::init(target->setTarget(index), mainTarget->entrySize);
}
//---------------------------------------------------------------------------
void GroupingSetsTarget::destroy(GroupingSetsTarget* target)
// Clears every set target
{
    // The main target is left alone. clear calls this too and goes on using the records, so they
    // must stay usable afterwards.
    for (uint32_t index = 0; index < target->setCount; ++index) AggregationTarget::clear(target->setTarget(index));
}
//---------------------------------------------------------------------------
void GroupingSetsTarget::clear(GroupingSetsTarget* target)
// Back to set 0 with empty set targets
{
    target->currentSet = 0;
    destroy(target);
}
//---------------------------------------------------------------------------
bool GroupingSetsTarget::prepareGroupingSets(GroupingSetsTarget* target)
// Set 0 is done when this is called
{
    clear(target);
    // Has to follow clear, which sets currentSet to 0. With setCount = 1 the result is false and
    // currentSet already equals setCount, so getGroupingSetTarget returns null.
    target->currentSet = 1;
    return target->setCount > 1;
}
//---------------------------------------------------------------------------
AggregationTarget* GroupingSetsTarget::getGroupingSetTarget(GroupingSetsTarget* target)
// Null once every set is done, never a record behind the block
{
    // Uses >= because prepareGroupingSets stores 1 even when setCount is 0.
    if (target->currentSet >= target->setCount) return nullptr;
    return target->setTarget(target->currentSet);
}
//---------------------------------------------------------------------------
void GroupingSetsTarget::setupGroupingSetJob(GroupingSetsTarget* target, uint8_t* job)
// A scan over the source's groups with the current set's context
{
    uint32_t current = target->currentSet;
    // Both checks come before the placement new, so a throw leaves the job storage untouched.
    if (current >= target->setCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(groupingSetsTargetSource, "no grouping set left"));
    const SetInfo& info = target->setInfos[current];
    auto source = static_cast<uint32_t>(info.sourceIndex);
    if (source >= target->setCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(groupingSetsTargetSource, "invalid grouping set source"));
    // Groups come from the source, the context from the current set: if set 2 has source 0, the
    // job scans the groups of set 0 with the context of set 2. The source must already hold its
    // groups when the job runs.
    new (job) AggregationTarget::ScanJob(target->groupsOfSet(source), info.context);
}
//---------------------------------------------------------------------------
bool GroupingSetsTarget::continueGroupingSets(GroupingSetsTarget* target)
// Never past setCount
{
    // With three sets, prepareGroupingSets leaves 1, the first call moves to 2 and returns true,
    // the second moves to 3 and returns false. Further calls stay at 3 and keep returning false.
    if (target->currentSet < target->setCount) ++target->currentSet;
    return target->currentSet < target->setCount;
}
//---------------------------------------------------------------------------
void GroupingSetsTarget::setupScanJob(GroupingSetsTarget* target, uint8_t* job)
// From firstScanSet, fragment 0, chain 0
{
    // The job keeps a pointer to the target and reads its setCount and setInfos on each pick, so
    // the target must neither move nor be cleared while the scan runs.
    new (job) ScanJob(target, target->firstScanSet);
}
//---------------------------------------------------------------------------
bool GroupingSetsTarget::ScanJob::isSingleMorsel()
// Counts the tables of the sets still to scan
{
    uint64_t tables = 0, largest = 0;
    // countTables adds to both variables across the sets. Sets already passed are left out, but
    // the current one is counted without regard to fragment and slot, so a partly scanned set
    // still counts in full.
    for (uint32_t index = PositionWord<uint32_t>::read(position); index < target->setCount; ++index) target->groupsOfSet(index)->countTables(tables, largest);
    return tables <= 1 && largest <= AggregationTarget::scanMorselChains;
}
//---------------------------------------------------------------------------
PickResult GroupingSetsTarget::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Holding the position word: set after set, fragment after fragment; a morsel never spans two
{
    // fragment and slot are plain fields shared by all workers; they may be touched only between
    // this acquire and the matching release.
    uint32_t set = PositionWord<uint32_t>::acquire(position);
    auto* morsel = static_cast<AggregationTarget::ScanMorsel*>(destination);
    // The reset belongs to the step to the next set: without it, the new set would be entered at
    // the fragment and chain where the previous one ended, and its earlier groups would be missed.
    for (; set < target->setCount; ++set, fragment = 0, slot = 0) {
        if (target->groupsOfSet(set)->nextScanMorsel(fragment, slot, target->setInfos[set].context, *morsel)) {
            // Keeps the same set, since it may have more morsels; fragment and slot hold the place
            // for the next worker.
            PositionWord<uint32_t>::release(position, set);
            return PickResult::Picked;
        }
    }
    // set is no longer below setCount here, so later picks fail the loop condition at once and
    // also report nothing left.
    PositionWord<uint32_t>::release(position, set);
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress GroupingSetsTarget::ScanJob::progress()
// The set index, read under the word's protocol
{
    uint32_t set = PositionWord<uint32_t>::read(position);
    if (!target->setCount) return {0, 1.0};
    // Counts whole sets: during set 1 of 4 this stays at 0.25. The cast forces a floating-point
    // division, as an integer one would give 0 until the end.
    return {target->setCount, static_cast<double>(set) / target->setCount};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &GroupingSetsTarget::init, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &GroupingSetsTarget::destroy, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &GroupingSetsTarget::clear, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::setupScanJob = RuntimeFunctionDescriptor::describe("setupScanJob", &GroupingSetsTarget::setupScanJob, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::prepareGroupingSets = RuntimeFunctionDescriptor::describe("prepareGroupingSets", &GroupingSetsTarget::prepareGroupingSets, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::setupGroupingSetJob = RuntimeFunctionDescriptor::describe("setupGroupingSetJob", &GroupingSetsTarget::setupGroupingSetJob, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::getGroupingSetTarget = RuntimeFunctionDescriptor::describe("getGroupingSetTarget", &GroupingSetsTarget::getGroupingSetTarget, 0);
const RuntimeFunctionDescriptor GroupingSetsTarget::Descriptors::continueGroupingSets = RuntimeFunctionDescriptor::describe("continueGroupingSets", &GroupingSetsTarget::continueGroupingSets, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
