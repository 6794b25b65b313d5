#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// The numerically stable second moment of a double input: the state is
/// {M2, mean, count} updated by Welford's step and merged by the pairwise
/// formula; the result is M2, the sum of squared deviations from the mean
class VarianceAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const VarianceAggregate instance;

    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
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
