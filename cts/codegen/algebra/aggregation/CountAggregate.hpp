/*
 * Declares the count that create picks for nullable arguments. By deriving from
 * NullableStateAggregate it supplies the variants of update, merge and finalize for the non-NULL
 * case, while the count itself is a plain number from the start.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// count of a nullable value: the number of tuples in which it is not NULL; never NULL itself
class CountAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const CountAggregate instance;

    // May return the CountStarAggregate instance instead of this object; params is filled in
    // either case.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    bool isNullOnEmpty() const override;
    SQLValue emptyValue(CodeGen& codegen, const AggregateParams& params) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    // Adds one whatever inputs holds, so it must be reached only for a tuple whose value is to be
    // counted.
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
