#include "infra/util/RandomPositionSampler.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include <algorithm>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RandomPositionSampler::DisplacedPositions {
    /// Position to the value at that position
    tsl::hopscotch_map<uint64_t, uint64_t> map;
};
//---------------------------------------------------------------------------
/// Replaces the state 0, which the generator never leaves (every output would be rejected)
static constexpr uint64_t fallbackState = 0x9e3779b97f4a7c15ull;
//---------------------------------------------------------------------------
RandomPositionSampler::RandomPositionSampler(uint64_t state, uint64_t n)
    : state(state ? state : fallbackState), n(n), displaced(std::make_unique<DisplacedPositions>())
// Constructor
{
}
//---------------------------------------------------------------------------
RandomPositionSampler::RandomPositionSampler(RandomPositionSampler&& other) noexcept = default;
//---------------------------------------------------------------------------
RandomPositionSampler::~RandomPositionSampler()
// Destructor
{
}
//---------------------------------------------------------------------------
RandomPositionSampler& RandomPositionSampler::operator=(RandomPositionSampler&& other) noexcept = default;
//---------------------------------------------------------------------------
uint64_t RandomPositionSampler::nextOutput()
// The next generator output minus 1, from 0 to 2^64-2
{
    return nextXorShiftRandom(state) - 1;
}
//---------------------------------------------------------------------------
uint64_t RandomPositionSampler::uniformBetween(uint64_t a, uint64_t b)
// A uniformly distributed integer in [a, b], by downscaling the generator's 2^64-1 outputs
{
    constexpr uint64_t outputRange = ~uint64_t(0) - 1;
    uint64_t range = b - a;
    if (range < outputRange) {
        uint64_t count = range + 1;
        uint64_t scaling = outputRange / count;
        uint64_t limit = count * scaling;
        uint64_t u;
        do {
            u = nextOutput();
        } while (u >= limit);
        return a + u / scaling;
    }
    if (range == outputRange) return a + nextOutput();
    // All 2^64 values: a high part v of 0 or 1 and a low part r with v = 1 only for the largest r
    while (true) {
        uint64_t high = -uniformBetween(0, 1);
        uint64_t result = high + nextOutput();
        if (result >= high) return a + result;
    }
}
//---------------------------------------------------------------------------
uint64_t RandomPositionSampler::next()
// One step of the shuffle: swaps a random later slot into the current slot
{
    if (drawn == n) return ~uint64_t(0);
    auto& map = displaced->map;
    uint64_t chosen = uniformBetween(drawn, n - 1);
    auto current = map.find(drawn);
    uint64_t currentValue = (current != map.end()) ? current->second : drawn;
    auto picked = map.find(chosen);
    uint64_t result = (picked != map.end()) ? picked->second : chosen;
    map[chosen] = currentValue;
    ++drawn;
    return result;
}
//---------------------------------------------------------------------------
std::vector<uint64_t> RandomPositionSampler::sample(uint64_t k)
// Up to k further positions, sorted ascending
{
    uint64_t count = std::min(k, n - drawn);
    std::vector<uint64_t> result;
    result.reserve(count);
    for (uint64_t index = 0; index < count; ++index) result.push_back(next());
    std::sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
