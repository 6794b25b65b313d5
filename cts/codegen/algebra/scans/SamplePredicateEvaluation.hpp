#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/estimation/SampleEvaluation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Scan;
class TableSample;
//---------------------------------------------------------------------------
/// Evaluates every restriction and residual of a scan on every row of a
/// table's sample by a generated function "evalSample", compiled, run once
/// and dropped. columnTypes holds the sample's column types in attribute
/// order. Empty (nothing compiled) without predicates or sample rows.
SampleEvaluation evaluateSamplePredicates(const Scan& scan, const TypeWord* columnTypes, uint64_t columnCount, const TableSample& sample);
/// Makes evaluateSamplePredicates the optimizer's compiler of sample
/// evaluations (evaluateSampleCompiled); called once at start-up
void installSampleEvaluationCompiler();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
