/*
 * Holds the switches for sample estimation and one process-wide slot for a compiler function,
 * through which evaluateSampleCompiled forwards its arguments unchanged. The slot starts empty, so
 * evaluations yield no value until setSampleEvaluationCompiler has run.
 */
#include "cts/algebra/estimation/SampleEvaluation.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> useSampleCorrectionSetting("usesamplecorrection", "Use low cardinality correction in sampling", false);
TypedSetting<bool> compileSampleResidualsSetting("compilesampleresiduals", "Compile code to estimate residuals", true);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The installed compiler; set once at start-up, read by every optimising thread
std::atomic<SampleEvaluationCompiler> installedSampleEvaluationCompiler{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void setSampleEvaluationCompiler(SampleEvaluationCompiler compiler)
// Replaces the installed one
{
    // An evaluation that has already loaded the previous pointer still calls it, so a replaced
    // function must stay callable.
    installedSampleEvaluationCompiler.store(compiler);
}
//---------------------------------------------------------------------------
std::optional<SampleEvaluation> evaluateSampleCompiled(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& statistics)
// Through the installed compiler, if any
{
    // Loaded once into a local, so the null test and the call use the same pointer even when
    // another thread clears the slot in between.
    SampleEvaluationCompiler compiler = installedSampleEvaluationCompiler.load();
    if (!compiler) return std::nullopt;
    return compiler(scan, columnTypes, columnCount, statistics);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
