#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/OperatorTranslator.hpp"
#include <cstdint>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of analyzeplan: measures the plan below it. While it
/// exists the compilation context points to it, and every tracked
/// operator's translator gets tuple counters. This holds what the other
/// translators read; the measuring code comes with the translator itself.
class AnalyzePlanTranslator : public OperatorTranslator {
    public:
    /// The counter index of every tracked operator
    tsl::hopscotch_map<const Operator*, uint32_t> counterIndexes;
    /// The global-state offset of each counter, by counter index
    std::vector<uint32_t> globalCounterOffsets;
    /// The global-state offset of the start clock
    uint32_t startClockOffset = 0;

    using OperatorTranslator::OperatorTranslator;
    /// Destructor
    ~AnalyzePlanTranslator() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
