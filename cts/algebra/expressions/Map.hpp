#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class InlineTable;
//---------------------------------------------------------------------------
/// Computes new IUs from expressions over each input tuple and passes the
/// input's IUs through. Its optimisation drops unused values, moves constant
/// and single-use values into their users (a value over a single tuple not
/// across a join), renames pure copies of IUs, moves
/// values that read no IU into a one-row inline table below, and removes the
/// map once nothing is left to compute.
class Map : public UnaryOperator {
    public:
    /// The computed values in output order; the map produces their IUs and parents their expressions
    std::vector<ComputedIU> values;

    /// Constructor; the map becomes the owner of the values
    Map(OperatorPtr input, std::vector<ComputedIU> values);
    /// Constructor for reading
    Map();
    /// Destructor
    ~Map() override;

    /// Puts copies of a constant value's expression in place of the uses of
    /// its IU, the expression itself at the last use, and folds the parents
    /// of the replaced uses. A use that an outer join between its operator and
    /// anchor may turn into NULL stays, as does one outside any expression
    /// slot. A select's comparison that no longer folds is handed to the
    /// predicate push-down. Is no use of the IU left?
    static bool propagateConstant(Operator* anchor, ComputedIU& value);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void collectNarrowableIUs(std::vector<IU*>& narrowable) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;

    private:
    /// Moves the values that read no IU into the one-row table below as new
    /// columns named "v"; the table becomes the producer of their IUs
    void moveConstantsInto(InlineTable& table);
    /// Can the value be dropped after simplifying it: no use left, or its uses took it over?
    bool dissolveValue(OptimizerOptions& context, OptimizerPhase phase, ComputedIU& value);
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
