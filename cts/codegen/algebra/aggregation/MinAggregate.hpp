/*
 * Declares the min aggregate on top of NullableStateAggregate, which tests the state's null bit
 * and calls updateNonNull or mergeNonNull once the state is known to hold a value. Finalisation is
 * inherited: it returns the state and ignores the multiplicity, as duplicates cannot change a
 * minimum.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// min under the collation; the first of equal values stays
class MinAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const MinAggregate instance;

    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    // The base class's update also calls this for a state found NULL, so the row may already have
    // been through initializeEmpty.
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
