#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/PipelineBreaker.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TempScan;
//---------------------------------------------------------------------------
/// Groups its input by the entries' arguments. Minimal for now: the entries
/// that unnesting needs for the domain of the outer IUs (plain grouping
/// values without aggregate functions), comparison and the scan over the
/// result; the full operator replaces it behind the same name.
class GroupBy : public PipelineBreaker {
    public:
    /// One entry: a value computed per group into its IU
    struct Entry {
        /// The argument; parent is the group by
        ExpressionPtr argument;
        /// The entry's IU, produced by the group by
        std::unique_ptr<IU> iu;
    };

    private:
    /// The entries in creation order
    std::vector<Entry> entries;
    /// The constructor option
    int option;

    public:
    /// Is the group by the boundary of a stream (and so not materialising)?
    bool isStreamBoundary = false;

    /// Constructor; the input may be empty (the domain of unnesting)
    GroupBy(OperatorPtr input, int option);
    /// Destructor
    ~GroupBy() override;

    /// The IU of an entry with an equal argument, or of a new entry over argument
    IU* findOrAddAggregate(std::unique_ptr<Expression> argument);
    /// The entries
    const std::vector<Entry>& getEntries() const { return entries; }
    /// The constructor option
    int getOption() const { return option; }
    /// A new temp scan over groupBy with one column per entry: a reference to
    /// the entry's IU read into a new IU of the same name and type
    static std::unique_ptr<TempScan> makeTempScan(GroupBy& groupBy);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
