/*
 * Declares the aggregate function whose state is a sum and its compensation, built on the null
 * handling of NullableStateAggregate. The object has no fields of its own: what differs between
 * uses is passed in through AggregateParams, so one constant instance can serve them.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// The compensated (Kahan) double sum inside composed aggregates: the running sum s and a compensation c, the represented sum being s - c
class DoubleSumAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const DoubleSumAggregate instance;

    // Returns this instance only for a plain double argument and SumAggregate's instance
    // otherwise; the second type is ignored.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    void addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const override;
    void initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    // Expects a source row of the same layout, as one set of attribute numbers addresses both
    // rows.
    void copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    // Reads the source without changing it; the merged state replaces the one in row.
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    // Yields (s - c) * multiplicity and leaves the state as it was.
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
