#include "rts/operator/StreamScanOperator.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/osdep/FileViewChunked.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char streamScanOperatorSource[] = "rts/operator/StreamScanOperator";
/// The positions of one generation of the stream
constexpr uint64_t capacity = RelationStream::streamBufferCapacity;
/// How long a static pick sleeps between looks at a stream without new tuples
constexpr auto pollInterval = std::chrono::milliseconds(1);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StreamScanOperator::Job::Job(RelationStream::Reader* reader, uint32_t timeout)
    : position(reader->firstReadable), limit(reader->tupleCount), lastActivity(monotonicNanos()),
      morselSize(static_cast<uint32_t>(std::clamp<uint64_t>(capacity / 16, minMorselSize, maxMorselSize))), reader(reader), timeout(timeout)
// A sixteenth of the capacity per morsel, between 1,000 and 20,000
{
}
//---------------------------------------------------------------------------
void StreamScanOperator::Job::init(Job* job, RelationStream::Reader* reader, uint32_t timeoutMs)
// The job's storage belongs to generated code
{
    new (job) Job(reader, timeoutMs);
}
//---------------------------------------------------------------------------
void StreamScanOperator::Job::destroy(Job* job)
// In place; the storage stays
{
    job->~Job();
}
//---------------------------------------------------------------------------
StreamScanOperator::Job::Look StreamScanOperator::Job::look(void* destination)
// Claims by compare-and-swap on position; while every known position is
// handed out, reads the stream's count once
{
    while (true) {
        uint64_t seen = lastActivity.load(std::memory_order_acquire);
        // Read after seen: the clock is monotonic, so now >= seen
        if ((monotonicNanos() - seen) / 1000000 >= timeout) return Look::Ended;
        uint64_t current = position.load(std::memory_order_acquire), known = limit.load(std::memory_order_acquire);
        while (current < known) {
            lastActivity.compare_exchange_strong(seen, monotonicNanos(), std::memory_order_acq_rel);
            uint64_t take = std::min(morselTake(known - current, morselSize), capacity - current % capacity);
            if (position.compare_exchange_weak(current, current + take, std::memory_order_acq_rel)) {
                *static_cast<Morsel*>(destination) = {current, current + take};
                return Look::Picked;
            }
        }
        uint64_t live = reader->liveCount();
        if (live <= current) return Look::Waiting;
        limit.compare_exchange_strong(known, live, std::memory_order_acq_rel);
    }
}
//---------------------------------------------------------------------------
PickResult StreamScanOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Polls while the stream has nothing new; the worker stays with the scan
{
    while (!stopped.load(std::memory_order_acquire)) {
        switch (look(destination)) {
            case Look::Picked: return PickResult::Picked;
            case Look::Ended: return PickResult::NothingLeft;
            case Look::Waiting: break;
        }
        if (Transaction* transaction = currentTransaction(); transaction && transaction->canceled.load()) throw transaction->cancelError();
        std::this_thread::sleep_for(pollInterval);
    }
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
PickResult StreamScanOperator::Job::pickMorsel(WorkSlice& slice, void* destination)
// The scheduler asks again after a pause; it also ends the step of a
// canceled transaction
{
    if (stopped.load(std::memory_order_acquire)) return PickResult::NothingLeft;
    if (slice.budget.elapsedMicros >= slice.budget.remainingMicros) return PickResult::Yield;
    switch (look(destination)) {
        case Look::Picked: return PickResult::Picked;
        case Look::Ended: return PickResult::NothingLeft;
        case Look::Waiting: break;
    }
    return PickResult::Yield;
}
//---------------------------------------------------------------------------
void StreamScanOperator::Job::stop()
// Seen by the next look of every waiting pick
{
    stopped.store(true, std::memory_order_release);
}
//---------------------------------------------------------------------------
void StreamScanStringRegion::init(StreamScanStringRegion* region)
// The region's memory belongs to generated code
{
    new (region) StreamScanStringRegion{};
}
//---------------------------------------------------------------------------
void StreamScanStringRegion::checkLimitAndHold(StreamScanStringRegion* region, RelationStream::Reader* reader, uint64_t position)
// The file of the position's generation must still hold that generation
{
    region->held = reader->relation->stringFileOf(position);
    uint64_t first = RelationStream::stringFileFirstTuple(*region->held);
    if (position < first || position - first >= capacity)
        throw RuntimeException(sqlstate::DataException, sourceMessage(streamScanOperatorSource, "Stream Buffer String Overflow!"));
}
//---------------------------------------------------------------------------
void StreamScanStringRegion::release(StreamScanStringRegion* region)
// The file may go once no other region holds it
{
    region->held.reset();
}
//---------------------------------------------------------------------------
void StreamScanStringRegion::destroy(StreamScanStringRegion* region)
// In place
{
    region->~StreamScanStringRegion();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor StreamScanOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &StreamScanOperator::Job::init, 0);
const RuntimeFunctionDescriptor StreamScanOperator::Job::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &StreamScanOperator::Job::destroy, 0);
const RuntimeFunctionDescriptor StreamScanStringRegion::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &StreamScanStringRegion::init, 0);
const RuntimeFunctionDescriptor StreamScanStringRegion::Descriptors::checkLimitAndHold = RuntimeFunctionDescriptor::describe("checkLimitAndHold", &StreamScanStringRegion::checkLimitAndHold, 0);
const RuntimeFunctionDescriptor StreamScanStringRegion::Descriptors::release = RuntimeFunctionDescriptor::describe("release", &StreamScanStringRegion::release, 0);
const RuntimeFunctionDescriptor StreamScanStringRegion::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &StreamScanStringRegion::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
