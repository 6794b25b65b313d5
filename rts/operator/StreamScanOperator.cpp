#include "rts/operator/StreamScanOperator.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/osdep/FileViewChunked.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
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
PickResult StreamScanOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap on position; polls the stream's count while
// every known position is handed out, until tuples arrive or the timeout passes
{
    while (true) {
        uint64_t seen = lastActivity.load(std::memory_order_acquire);
        // Read after seen: the clock is monotonic, so now >= seen
        if ((monotonicNanos() - seen) / 1000000 >= timeout) return PickResult::NothingLeft;
        uint64_t current = position.load(std::memory_order_acquire), known = limit.load(std::memory_order_acquire);
        while (current < known) {
            lastActivity.compare_exchange_strong(seen, monotonicNanos(), std::memory_order_acq_rel);
            uint64_t take = std::min(morselTake(known - current, morselSize), capacity - current % capacity);
            if (position.compare_exchange_weak(current, current + take, std::memory_order_acq_rel)) {
                *static_cast<Morsel*>(destination) = {current, current + take};
                return PickResult::Picked;
            }
        }
        uint64_t live = reader->liveCount();
        if (live <= current) {
            std::this_thread::yield();
            continue;
        }
        limit.compare_exchange_strong(known, live, std::memory_order_acq_rel);
    }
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
        throw RuntimeException(packSqlState("22000"), sourceMessage(streamScanOperatorSource, "Stream Buffer String Overflow!"));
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
