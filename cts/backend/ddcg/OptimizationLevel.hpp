#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The optimisations of the machine-code backend; each level includes all
/// lower ones
enum class OptimizationLevel : uint32_t {
    /// Every value keeps its own frame slot, no use counting, no pinning
    Base = 0,
    /// Frame slots reused by liveness; uses counted down, freed after the last
    StackSpaceAllocation = 1,
    /// Values of at most 8 bytes live across blocks may be pinned in callee-saved registers
    RegisterAllocation = 2,
    /// An address computation directly followed by its access is folded into the access,
    /// also through a constant-offset address right before it
    LazyAddressCalculation = 3,
    /// A comparison, or an overflow pair's flag, feeding only the next conditional
    /// branch becomes compare-and-jump (jo or jc); a branch that falls through
    /// writes back what only its jump needs in a stub behind the blocks
    FuseComparisonAndBranch = 4
};
//---------------------------------------------------------------------------
/// The setting optlevel
OptimizationLevel getOptimizationLevel();
//---------------------------------------------------------------------------
/// Are frame slots reused and uses counted down?
constexpr bool reusesStackSpace(OptimizationLevel level) { return level != OptimizationLevel::Base; }
/// May values be pinned in registers?
constexpr bool pinsRegisters(OptimizationLevel level) { return level >= OptimizationLevel::RegisterAllocation; }
/// Are address computations folded into the following access?
constexpr bool foldsAddresses(OptimizationLevel level) { return level > OptimizationLevel::RegisterAllocation; }
/// Are comparisons fused with the following branch?
constexpr bool fusesComparisons(OptimizationLevel level) { return level > OptimizationLevel::LazyAddressCalculation; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
