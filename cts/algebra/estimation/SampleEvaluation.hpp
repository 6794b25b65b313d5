#pragma once
//---------------------------------------------------------------------------
#include "infra/util/BitSet.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Scan;
class TableSample;
//---------------------------------------------------------------------------
/// Use low cardinality correction in sampling (read by the scans' sample estimation)
extern TypedSetting<bool> useSampleCorrectionSetting;
/// Compile code to estimate residuals (read by the scans' sample estimation)
extern TypedSetting<bool> compileSampleResidualsSetting;
//---------------------------------------------------------------------------
/// What evaluating the restrictions and residuals of a scan on every row of
/// a sample yields
struct SampleEvaluation {
    /// The sample rows satisfying each predicate: one set per restriction, in
    /// order, then one per residual, in order
    std::vector<DynamicBitSet> hits;
    /// The number of sample rows satisfying all predicates
    uint64_t qualifying = 0;
};
//---------------------------------------------------------------------------
/// A compiler of sample evaluations: generates a function over the sample
/// rows that evaluates the scan's predicates, runs it once and returns its
/// hits; no value when it cannot
using SampleEvaluationCompiler = std::optional<SampleEvaluation> (*)(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& statistics);
//---------------------------------------------------------------------------
/// Installs the compiler that evaluateSampleCompiled uses; null removes it.
/// The code generator installs its compiler at start-up.
void setSampleEvaluationCompiler(SampleEvaluationCompiler compiler);
/// The predicates of a scan evaluated on a sample by a compiled function; no
/// value while no compiler is installed or when it cannot compile them, and
/// the caller then evaluates the sample otherwise
std::optional<SampleEvaluation> evaluateSampleCompiled(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& statistics);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
