#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/UnaryOperator.hpp"
#include "rts/database/CatalogObjects.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The base of the operators that change the rows of a table (Insert,
/// Update, Delete). Each is the sink at the top of its statement's plan: a
/// barrier, so that nothing the IU rewrite finds below it reaches the plan
/// above; never equal to another operator, so that equal-subtree sharing
/// never merges two modifications; and it raises the plan's modification
/// level. The input is optional in plan JSON.
class DataModificationOperator : public UnaryOperator {
    protected:
    /// The target table
    TableObjectId tableObjectRef;

    /// Constructor; the subclass marks the barrier once its members are set
    DataModificationOperator(OperatorPtr input, TableObjectId tableObjectRef);
    /// Constructor for reading
    DataModificationOperator();

    /// The class's members after the header, in plan order
    virtual void visit(const PlanSerializer& serializer) = 0;
    /// The member "input" (optional)
    void visitInput(const PlanSerializer& serializer);
    /// The member "tableObjectRef": {"type": kind name, "id": index}
    void visitTableObjectRef(const PlanSerializer& serializer);

    public:
    /// The target table
    TableObjectId getTableObjectRef() const { return tableObjectRef; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    uint32_t modificationLevel() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
