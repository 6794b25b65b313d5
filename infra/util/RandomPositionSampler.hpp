#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Draws distinct random positions from 0 to n-1 one at a time by a lazily
/// stored Fisher-Yates shuffle: only the entries of the virtual permutation
/// that differ from the identity are kept.
class RandomPositionSampler {
    /// The entries of the permutation that differ from the identity
    struct DisplacedPositions;

    /// The xorshift64* state; never 0
    uint64_t state;
    /// The population size
    uint64_t n;
    /// The number of positions drawn so far
    uint64_t drawn = 0;
    /// The displaced entries
    std::unique_ptr<DisplacedPositions> displaced;

    /// The next generator output minus 1, from 0 to 2^64-2
    uint64_t nextOutput();

    public:
    /// Constructor; state is the random state (0 is replaced by a fixed non-zero state)
    RandomPositionSampler(uint64_t state, uint64_t n);
    /// Move constructor
    RandomPositionSampler(RandomPositionSampler&& other) noexcept;
    /// Destructor
    ~RandomPositionSampler();

    /// Move assignment
    RandomPositionSampler& operator=(RandomPositionSampler&& other) noexcept;

    /// A uniformly distributed integer in [a, b]
    uint64_t uniformBetween(uint64_t a, uint64_t b);
    /// The next distinct random position, or ~0 when all n were drawn
    uint64_t next();
    /// Up to k further positions, as many as remain, sorted ascending
    std::vector<uint64_t> sample(uint64_t k);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
