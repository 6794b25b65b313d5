#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// sum in the state type through its overflow-checked "sum" operation. A
/// sum of smallint or integer values runs in bigint, so a running or
/// per-worker partial sum may leave the type: only a final value outside
/// it overflows, whatever the order of the rows and of the merges.
class SumAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const SumAggregate instance;

    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    void addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    SQLValue finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const override;
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
