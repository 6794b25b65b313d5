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
        // One value handed out of a series of one: nothing left
        new (job) Job(1, 0, 0, 10);
        return;
    }
    if (from == std::numeric_limits<int64_t>::min() && to == std::numeric_limits<int64_t>::max())
        throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(generateSeriesOperatorSource, "generate_series range too large"));
    // More than 2^63 values wrap the count; the morsel size is then merely larger
    uint64_t count = distance(from, to) + 1;
    auto size = static_cast<uint32_t>(std::clamp<uint64_t>(count / 10, minMorselSize, maxMorselSize));
    new (job) Job(0, from, to, size);
}
//---------------------------------------------------------------------------
uint64_t GenerateSeriesOperator::Job::span() const
// Defined for every pair of bounds
{
    return distance(first, last);
}
//---------------------------------------------------------------------------
bool GenerateSeriesOperator::Job::isSingleMorsel()
// False once the series is exhausted
{
    uint64_t current = taken.load(std::memory_order_relaxed);
    return current <= span() && span() - current < morselSize;
}
//---------------------------------------------------------------------------
PickResult GenerateSeriesOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap on taken; the last stretch is split in halves
{
    uint64_t current = taken.load(std::memory_order_relaxed);
    while (true) {
        if (current > span()) return PickResult::NothingLeft;
        // At most span + 1 values, which fits as the whole range is refused
        uint64_t take = morselTake(span() - current + 1, morselSize);
        if (taken.compare_exchange_weak(current, current + take, std::memory_order_relaxed)) {
            auto value = [this](uint64_t offset) { return static_cast<int64_t>(static_cast<uint64_t>(first) + offset); };
            *static_cast<Morsel*>(destination) = {value(current), value(current + take - 1)};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress GenerateSeriesOperator::Job::progress()
// The fraction counts the next value as handed out
{
    uint64_t current = taken.load(std::memory_order_relaxed);
    if (current > span()) return {static_cast<uint64_t>(last), 1.0};
    double done = static_cast<double>(current) + 1.0;
    double values = static_cast<double>(span()) + 1.0;
    return {span(), std::clamp(done / values, 0.0, 1.0)};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor GenerateSeriesOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &GenerateSeriesOperator::Job::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
