#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The measured processing rate of a parallel scan in tuples per
/// microsecond, an exponential moving average over the samples of all
/// workers. Updated lock-free by compare-and-swap; readers may see a
/// slightly stale rate.
class ThroughputEstimator {
    /// Tuples per microsecond, 0 before the first sample; compare-and-swap
    std::atomic<double> currentRate{0.0};
    /// The weight of a new sample
    double alpha;
    /// The weight of the rate so far
    double oneMinusAlpha;

    public:
    /// Constructor; no sample yet
    explicit ThroughputEstimator(double alpha) : alpha(alpha), oneMinusAlpha(1.0 - alpha) {}
    /// Destructor
    virtual ~ThroughputEstimator();

    /// Adds the sample of tuples processed in microseconds (0 counted as 1);
    /// the first sample becomes the rate
    virtual void update(uint64_t tuples, uint32_t microseconds);
    /// The tuples processed in microseconds at the current rate, at least 1
    virtual uint64_t tuplesFor(uint32_t microseconds);
    /// The current rate; 0 before the first sample
    virtual double rate();

    /// The microseconds that tuples take at the current rate; the largest
    /// value before the first sample
    uint64_t microsecondsFor(uint64_t tuples);
};
static_assert(sizeof(ThroughputEstimator) == 32);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
