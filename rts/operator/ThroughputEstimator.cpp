#include "rts/operator/ThroughputEstimator.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A non-negative double as an unsigned integer, exact up to 2^64 and
/// saturated above
uint64_t toUnsigned(double value)
// The conversion itself handles the values from 2^63 up
{
    if (!(value > 0.0)) return 0;
    if (value >= 0x1p64) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ThroughputEstimator::~ThroughputEstimator()
// Destructor
{
}
//---------------------------------------------------------------------------
void ThroughputEstimator::update(uint64_t tuples, uint32_t microseconds)
// Blends the sample into the rate by compare-and-swap
{
    double sample = static_cast<double>(tuples) / static_cast<double>(microseconds ? microseconds : 1);
    double old = currentRate.load(std::memory_order_relaxed);
    while (!currentRate.compare_exchange_weak(old, old == 0.0 ? sample : alpha * sample + oneMinusAlpha * old, std::memory_order_relaxed)) {
    }
}
//---------------------------------------------------------------------------
uint64_t ThroughputEstimator::tuplesFor(uint32_t microseconds)
// Never 0, so that a morsel always makes progress
{
    uint64_t tuples = toUnsigned(microseconds * currentRate.load(std::memory_order_relaxed));
    return tuples ? tuples : 1;
}
//---------------------------------------------------------------------------
double ThroughputEstimator::rate()
// The current rate
{
    return currentRate.load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint64_t ThroughputEstimator::microsecondsFor(uint64_t tuples)
// Without a sample the time is unknown, so unbounded
{
    double current = currentRate.load(std::memory_order_relaxed);
    if (current == 0.0) return std::numeric_limits<uint64_t>::max();
    return toUnsigned(static_cast<double>(tuples) * (1.0 / current));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
