#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/writes/DataModificationOperator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Inserts every input tuple as a new row of the target table. There is one
/// value per column of the table, in column order; only the value IUs are
/// visible above the insert.
class Insert : public DataModificationOperator {
    /// The new row's values, one per column of the target table
    std::vector<ComputedIU> values;

    void visit(const PlanSerializer& serializer) override;

    public:
    /// Constructor; takes the values over as their producer and parent
    Insert(OperatorPtr input, std::vector<ComputedIU> values, TableObjectId tableObjectRef);
    /// Constructor for reading
    Insert();
    /// Destructor
    ~Insert() override;

    /// The values
    const std::vector<ComputedIU>& getValues() const { return values; }

    const FunctionalDependencies* getFunctionalDependencies() override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
