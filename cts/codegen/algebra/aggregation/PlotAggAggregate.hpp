/*
 * Declares plotagg, which gets its NULL handling from NullableStateAggregate and supplies the
 * operations on a text buffer. For the inputs "a" and "b" the result is "a,b".
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// plotagg: the values joined by "," in a run-time text aggregation buffer
class PlotAggAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const PlotAggAggregate instance;

    // This must run before the other methods, as it fills the params they read, including the
    // state type that decides whether NULL tests are emitted.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    // Overridden because the state is a buffer that has to be turned into a text value.
    SQLValue finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const override;
    // Overridden because the inherited version ignores the multiplicity, which is right only where
    // duplicates leave the result unchanged.
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
