/*
 * Declares the string_agg code generator, a stateless singleton whose methods emit code for one
 * group's state in a row. A state is started from an input, as NULL or from another state, then
 * grows by updates and merges, and is finalized once or with a multiplicity. The NonNull methods
 * count on the null handling being done before them.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// string_agg(value, delimiter) in a run-time text aggregation buffer; a NULL delimiter joins without separator
class StringAggAggregate final : public NullableStateAggregate {
    public:
    /// The one instance
    static const StringAggAggregate instance;

    // Ignores both argument types: the state is nullable text in any case.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    uint32_t argumentCount() const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    void initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    // Gives row a separate buffer, so later appends to row leave the source's text alone.
    void copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    // Needs a non-NULL inputs[0], whose null flag is not looked at; inputs[1] may be NULL.
    void updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const override;
    void mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const override;
    SQLValue finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const override;
    SQLValue finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
