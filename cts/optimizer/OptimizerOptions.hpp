#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExactCardinalityStore;
class SubplanExecutor;
struct OuterReferenceRecords;
//---------------------------------------------------------------------------
/// The context of one logical optimisation, handed to Operator::optimize and
/// Operator::estimateCardinality. Minimal for now: the estimation and join
/// ordering state joins it when the optimizer lands.
struct OptimizerOptions {
    /// Is the optimizer enabled? Callers of optimizePlan skip it otherwise.
    bool optimizerEnabled = true;
    /// May hash joins get early probes?
    bool enableEarlyProbe = true;
    /// May joins use the hash method?
    bool enableHashJoin = true;
    /// May joins use the band method?
    bool enableBandJoin = true;
    /// Choose the band method without its cost test
    bool forceBandJoin = false;
    /// Prefer the k-d band method over the band method
    bool preferKdBand = false;
    /// The time stamp of the statistics read in this run; 0 until first used
    uint64_t statisticsTimeStamp = 0;
    /// The source of exact cardinalities for join ordering; not owned, null when none
    ExactCardinalityStore* exactCardinalities = nullptr;
    /// Runs the subplans counted for exact cardinalities; not owned, null
    /// for the default (CardinalityOracle)
    SubplanExecutor* subplanExecutor = nullptr;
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
