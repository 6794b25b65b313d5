#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// The numerically stable co-moment of two double inputs (y, x): the state
/// is {C, mean of y, mean of x, count} with the one-pass update and the
/// pairwise merge; the result is C, the sum of the products of the deviations
class CovarianceAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const CovarianceAggregate instance;

    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    uint32_t argumentCount() const override;
    void addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const override;
    void initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    void copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
