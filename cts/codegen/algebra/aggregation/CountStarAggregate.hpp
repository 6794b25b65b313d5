/*
 * Declares the tuple count, which derives directly from AggregateFunction because its state cannot
 * be NULL. It therefore implements update, merge and finalize themselves, with no separate path
 * for NULL.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/AggregateFunction.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
/// count(*): the number of tuples as a bigint that is never NULL; also the count of a value that cannot be NULL
class CountStarAggregate final : public AggregateFunction {
    public:
    /// The one instance
    static const CountStarAggregate instance;

    // Reads none of its type or collation arguments, since the state is the same bigint in each
    // case.
    const AggregateFunction* create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const override;
    bool isNullOnEmpty() const override;
    SQLValue emptyValue(CodeGen& codegen, const AggregateParams& params) const override;
    uint32_t argumentCount() const override;
    void initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    void initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    // Neither cache nor inputs is used, as each call stands for exactly one tuple.
    void update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const override;
    // The caches are part of the common interface; a count has no null byte to consult on either
    // side.
    void merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const override;
    SQLValue finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
    // Scales the count as it is read, so the row still holds the unscaled count afterwards.
    SQLValue finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
