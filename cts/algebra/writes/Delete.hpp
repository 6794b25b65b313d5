#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/writes/DataModificationOperator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// For every input tuple, deletes the row that the tuple-id expression
/// names. The input's IUs and dependencies stay visible above the delete.
class Delete : public DataModificationOperator {
    /// Computes the tuple id of the row to delete
    ExpressionPtr tid;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; becomes the parent of the tuple-id expression
    Delete(OperatorPtr input, std::unique_ptr<Expression> tid, TableObjectId tableObjectRef);
    /// Constructor for reading
    Delete();
    /// Destructor
    ~Delete() override;

    /// The tuple-id expression
    const ExpressionPtr& getTid() const { return tid; }

    const FunctionalDependencies* getFunctionalDependencies() override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
