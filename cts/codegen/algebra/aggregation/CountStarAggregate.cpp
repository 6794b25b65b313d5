/*
 * Emits the code that counts tuples without looking at any value. The state is one bigint at
 * params.stateAttribute that starts as 1 or 0 and is a number from then on, so update, merge and
 * finalize load it without a NULL check and leave the null byte caches untouched. The same
 * instance also serves counts of non-nullable arguments, which reach it through
 * CountAggregate::create. Arithmetic is done on unsigned 64-bit values.
 */
#include "cts/codegen/algebra/aggregation/CountStarAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const CountStarAggregate CountStarAggregate::instance{};
//---------------------------------------------------------------------------
uint32_t CountStarAggregate::argumentCount() const
// No input
{
    // This also holds when CountAggregate::create hands out this instance: the argument of the
    // original count is then no longer an input.
    return 0;
}
//---------------------------------------------------------------------------
const AggregateFunction* CountStarAggregate::create(TypeWord, TypeWord, const Collation&, AggregateParams& params) const
// A bigint that is never NULL
{
    // Must stay the same type as in CountAggregate::create, which sets it itself and returns this
    // instance without calling this method.
    params.stateType = typeword::make(SqlTypeId::BigInt);
    return this;
}
//---------------------------------------------------------------------------
bool CountStarAggregate::isNullOnEmpty() const
// 0 over no rows
{
    return false;
}
//---------------------------------------------------------------------------
SQLValue CountStarAggregate::emptyValue(CodeGen& codegen, const AggregateParams& params) const
// 0
{
    // The nullable flag is cleared explicitly, so the 0 has a type that cannot be NULL, in
    // agreement with isNullOnEmpty.
    return zeroValueOf(codegen, typeword::withNullable(params.stateType, false));
}
//---------------------------------------------------------------------------
void CountStarAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&, const SQLValue*) const
// 1
{
    storeCount(row, layout, params.stateAttribute, IRUInt64(*row.codegen, 1));
}
//---------------------------------------------------------------------------
void CountStarAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&) const
// 0
{
    // 0 is neutral for both later steps: an update takes it to 1, and merging a count of 4 into it
    // gives 4.
    storeCount(row, layout, params.stateAttribute, IRUInt64(*row.codegen, 0));
}
//---------------------------------------------------------------------------
void CountStarAggregate::update(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&, const SQLValue*) const
// s + 1, wrapping
{
    IRUInt64 count(row.codegen, loadNonNull(row, layout, params.stateAttribute).value);
    // The sum is stored back without an overflow check, as the unsigned addition simply wraps.
    storeCount(row, layout, params.stateAttribute, count + uint64_t(1));
}
//---------------------------------------------------------------------------
void CountStarAggregate::merge(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&, NullByteCache&, IRBytePtr source) const
// s + s', wrapping
{
    // Both rows share one layout and attribute, and only row is written. Counts of 5 and 2 leave 7
    // in row and 2 in source.
    IRUInt64 count(row.codegen, loadNonNull(row, layout, params.stateAttribute).value);
    IRUInt64 other(row.codegen, loadNonNull(source, layout, params.stateAttribute).value);
    storeCount(row, layout, params.stateAttribute, count + other);
}
//---------------------------------------------------------------------------
SQLValue CountStarAggregate::finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&) const
// The count
{
    return loadNonNull(row, layout, params.stateAttribute);
}
//---------------------------------------------------------------------------
SQLValue CountStarAggregate::finalizeWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params, NullByteCache&) const
// s * n, wrapping
{
    SQLValue value = loadNonNull(row, layout, params.stateAttribute);
    // Stands for each counted tuple occurring multiplicity times: 5 tuples with multiplicity 3
    // give 15. The product goes into the returned value only, not into the row.
    value.value = (IRUInt64(row.codegen, value.value) * multiplicity).id;
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
