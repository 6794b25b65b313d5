#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/writes/DataModificationOperator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One assignment of an update: the new value of a column
struct UpdateValue {
    /// The index of the assigned column in the target table
    uint32_t column = 0;
    /// The IU under which the new value is produced; may be empty
    std::unique_ptr<IU> iu;
    /// Computes the new value; parent is the update
    ExpressionPtr value;
};
//---------------------------------------------------------------------------
/// For every input tuple, gives the row that the tuple-id expression names
/// new values in the assigned columns. Only the value IUs are visible above
/// the update.
class Update : public DataModificationOperator {
    /// Computes the tuple id of the row to update
    ExpressionPtr tupleId;
    /// The assignments
    std::vector<UpdateValue> values;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; takes the members over as producer and parent
    Update(OperatorPtr input, std::unique_ptr<Expression> tupleId, std::vector<UpdateValue> values, TableObjectId tableObjectRef);
    /// Constructor for reading
    Update();
    /// Destructor
    ~Update() override;

    /// The tuple-id expression
    const ExpressionPtr& getTupleId() const { return tupleId; }
    /// The assignments
    const std::vector<UpdateValue>& getValues() const { return values; }

    const FunctionalDependencies* getFunctionalDependencies() override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
