#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CorrelationMap;
class ExactCardinalityStore;
class Operator;
class OperatorPtr;
class SubplanExecutor;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// Sees the text of every statement the analysis starts (nested statements
/// of PREPARE and EXPLAIN included), with password literals redacted
class StatementObserver {
    public:
    /// Destructor
    virtual ~StatementObserver() = default;
    /// A statement's text
    virtual void observeStatement(std::string_view text) = 0;
};
//---------------------------------------------------------------------------
/// The join ordering of OrderJoins, which the optimizer above the algebra
/// implements; its driver installs it into the options of its run
class JoinOrderer {
    public:
    /// Destructor
    virtual ~JoinOrderer() = default;
    /// Orders the joins of the region whose top join is in slot, then
    /// replaces groups of inner equi-joins by multi-way joins; the slot may
    /// hold another tree afterwards
    virtual void orderJoins(OptimizerOptions& context, OperatorPtr& slot) = 0;
};
//---------------------------------------------------------------------------
/// The switches and shared state of one optimisation run: every creator of
/// a plan (statement analysis, function compilation, COPY, CREATE INDEX)
/// makes one, hands it to Operator::optimize and
/// Operator::estimateCardinality of the run, and destroys it afterwards.
/// The flags are plain fields that callers change after construction.
struct OptimizerOptions {
    /// The correlated uses recorded while simplifying in UnnestDependentJoins, created by
    /// the first one and taken by the joins that unnest themselves
    std::unique_ptr<CorrelationMap> correlations;
    /// The source of exact cardinalities for join ordering; not owned, null when none
    ExactCardinalityStore* cardinalityProvider = nullptr;
    /// Runs the subplans counted for exact cardinalities; not owned, null
    /// for the default (CardinalityOracle)
    SubplanExecutor* subplanExecutor = nullptr;
    /// Orders the joins in OrderJoins; not owned, null until the optimisation
    /// driver installs it (a join to be ordered without it is an internal error)
    JoinOrderer* joinOrderer = nullptr;
    /// Sees the statement texts; not owned, null when none
    StatementObserver* statementObserver = nullptr;
    /// Does a failed analysis leave the transaction as it was, rather than
    /// abort the statement? For a trial analysis whose failure is not the
    /// statement's
    bool keepTransactionOnFailure = false;
    /// Did an index scan refuse a restriction whose value's type does not
    /// convert exactly into its key column's? Set by the optimisation
    bool refusedIndexKey = false;
    /// The time stamp of the statistics read in this run; 0 until first used
    uint64_t statisticsTimeStamp = 0;
    /// Does the optimizer run over a new plan? Cleared by the setting
    /// disableoptimizer, and by function compilation so that bodies stay as written
    bool enabled = true;
    /// May a hash join insert an early probe into its right input? Cleared
    /// for the query of a view that reads a stream
    bool earlyProbes = true;
    /// May a grouping and a join fuse into a group join? Cleared for the
    /// query of a view that reads a stream, whose maintenance has none
    bool groupJoins = true;
    /// May joins with equality keys use the hash or index nested-loop method?
    /// When clear, every join that is not a band join loops over blocks
    bool hashJoins = true;
    /// May joins with band predicates use the band or k-d band method?
    bool bandJoins = true;
    /// Use the band predicates found without their estimate-based check
    bool unconditionalBandJoins = false;
    /// Choose the k-d band method for a join with a single band predicate
    bool preferKdBandJoin = false;

    /// Constructor; reads the setting disableoptimizer
    OptimizerOptions();
    /// Destructor; frees the correlation record, never the cardinality source
    ~OptimizerOptions();

    /// Has a correlated use been recorded under op and not yet taken?
    bool hasCorrelations(Operator* op) const;
    /// In every entry of the correlation record, the user oldUser becomes
    /// newUser: the new one took over the old one's uses. usersByRoot stays
    void replaceCorrelatedUser(Operator* oldUser, Operator* newUser);
};
//---------------------------------------------------------------------------
/// Does the setting disableoptimizer switch the optimizer off? Unlike a
/// caller that clears `enabled` to see the plan as analysed, the setting
/// still wants runnable plans
bool isOptimizerDisabledBySetting();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
