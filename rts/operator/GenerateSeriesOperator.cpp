#include "rts/operator/GenerateSeriesOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <limits>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char generateSeriesOperatorSource[] = "rts/operator/GenerateSeriesOperator";
//---------------------------------------------------------------------------
/// The distance b - a of two values as an unsigned number, defined for every pair
constexpr uint64_t distance(int64_t a, int64_t b) { return static_cast<uint64_t>(b) - static_cast<uint64_t>(a); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void GenerateSeriesOperator::Job::init(uint8_t* job, int64_t from, int64_t to)
// A tenth of the values per morsel, between 100 and 1,000
{
    if (from > to) {
        new (job) Job(1, 0, 10);
        return;
    }
    if (to == std::numeric_limits<int64_t>::max())
        throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(generateSeriesOperatorSource, "generate_series range too large"));
    // More than 2^63 values wrap the count; the morsel size is then merely larger
    uint64_t count = distance(from, to) + 1;
    auto size = static_cast<uint32_t>(std::clamp<uint64_t>(count / 10, minMorselSize, maxMorselSize));
    new (job) Job(from, to, size);
}
//---------------------------------------------------------------------------
bool GenerateSeriesOperator::Job::isSingleMorsel()
// False once next has passed last, as the difference then wraps
{
    return distance(next.load(std::memory_order_relaxed), last) < morselSize;
}
//---------------------------------------------------------------------------
PickResult GenerateSeriesOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap on next; the last stretch is split in halves
{
    int64_t current = next.load(std::memory_order_relaxed);
    while (true) {
        if (current > last) return PickResult::NothingLeft;
        uint64_t take = morselTake(distance(current, last) + 1, morselSize);
        // last < the largest int64, so current + take cannot overflow
        auto following = static_cast<int64_t>(static_cast<uint64_t>(current) + take);
        if (next.compare_exchange_weak(current, following, std::memory_order_relaxed)) {
            *static_cast<Morsel*>(destination) = {current, following - 1};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress GenerateSeriesOperator::Job::progress()
// The fraction counts the value at next as handed out
{
    int64_t current = next.load(std::memory_order_relaxed);
    if (current > last) return {static_cast<uint64_t>(last), 1.0};
    double done = static_cast<double>(distance(first, current)) + 1.0;
    double span = static_cast<double>(distance(first, last)) + 1.0;
    return {distance(first, last), std::clamp(done / span, 0.0, 1.0)};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor GenerateSeriesOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &GenerateSeriesOperator::Job::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
