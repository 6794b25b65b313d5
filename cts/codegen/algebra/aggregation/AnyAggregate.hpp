/*
 * Declares an aggregate that keeps one value per group and does no work for further tuples. The
 * class adds no fields of its own: what varies between uses travels in AggregateParams and the
 * state row, which is why a single constant instance is enough.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/AggregateFunction.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// any: the value of the first tuple of the group, also when it is NULL
class AnyAggregate final : public AggregateFunction {
    public:
    /// The one instance
    static const AnyAggregate instance;

    // Fills params before the emitters use them; secondType plays no part, as only one argument is
    // kept.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    // Emits no code, so inputs is never read here.
    void update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    // The target's value wins and source is not read: merging a partial group holding 9 into one
    // holding 7 leaves 7. The result can therefore depend on the order in which partial groups are
    // merged.
    void merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    SQLValue finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    SQLValue finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
