#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct OuterReferenceRecords;
//---------------------------------------------------------------------------
/// The context of one logical optimisation, handed to Operator::optimize and
/// Operator::estimateCardinality. Minimal for now: the estimation and join
/// ordering state joins it when the optimizer lands.
struct OptimizerOptions {
    /// Is the optimizer enabled? Callers of optimizePlan skip it otherwise.
    bool optimizerEnabled = true;
    /// The outer references found while simplifying, created by the first one
    std::unique_ptr<OuterReferenceRecords> outerReferences;

    /// Constructor
    OptimizerOptions();
    /// Destructor
    ~OptimizerOptions();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
