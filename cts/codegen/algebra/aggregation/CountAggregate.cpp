/*
 * Emits the code that counts the values of a nullable argument, with the count held as a bigint at
 * params.stateAttribute and computed as an unsigned 64-bit number. create decides first whether
 * this class is needed at all, and may pass the work to CountStarAggregate. Otherwise a group
 * starts at 1 or 0, grows by one per update and by the other count per merge, and may be scaled by
 * a multiplicity at the end. The input values themselves are not read here.
 */
#include "cts/codegen/algebra/aggregation/CountAggregate.hpp"
#include "cts/codegen/algebra/aggregation/CountStarAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const CountAggregate CountAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* CountAggregate::create(TypeWord argumentType, TypeWord, const Collation&, AggregateParams& params) const
// Counting a value that cannot be NULL is counting tuples
{
    // Set before the choice below, because CountStarAggregate::create does not run on that path
    // and its methods still read stateType from the same params.
    params.stateType = typeword::make(SqlTypeId::BigInt);
    // The caller has to go on with the returned function, not with the one it called. For a
    // non-nullable argument each tuple counts, so no NULL test is needed.
    if (!typeword::isNullable(argumentType)) return &CountStarAggregate::instance;
    return this;
}
//---------------------------------------------------------------------------
bool CountAggregate::isNullOnEmpty() const
// 0 over no rows
{
    return false;
}
//---------------------------------------------------------------------------
SQLValue CountAggregate::emptyValue(CodeGen& codegen, const AggregateParams& params) const
// 0
{
    return zeroValueOf(codegen, typeword::withNullable(params.stateType, false));
}
//---------------------------------------------------------------------------
void CountAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&, const SQLValue*) const
// 1
{
    storeCount(row, layout, params.stateAttribute, IRUInt64(*row.codegen, 1));
}
//---------------------------------------------------------------------------
void CountAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache&) const
// 0
{
    // A real 0 is stored, not NULL, so a later update can add to it directly and reach 1.
    storeCount(row, layout, params.stateAttribute, IRUInt64(*row.codegen, 0));
}
//---------------------------------------------------------------------------
void CountAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue*) const
// s + 1, wrapping
{
    // The load has no NULL check, which fits a state that both initializers fill with a number.
    IRUInt64 count(row.codegen, loadNonNull(row, layout, params.stateAttribute).value);
    storeCount(row, layout, params.stateAttribute, count + uint64_t(1));
}
//---------------------------------------------------------------------------
void CountAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// s + s', wrapping
{
    IRUInt64 count(row.codegen, loadNonNull(row, layout, params.stateAttribute).value);
    IRUInt64 other(row.codegen, loadNonNull(source, layout, params.stateAttribute).value);
    // Both counts are read before the store, and source is left as it was: 3 in row and 4 in
    // source leave 7 in row.
    storeCount(row, layout, params.stateAttribute, count + other);
}
//---------------------------------------------------------------------------
SQLValue CountAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// s * n, wrapping
{
    SQLValue value = loadNonNull(row, layout, params.stateAttribute);
    // Only the number is replaced, so the result keeps the type of the loaded value. A count of 3
    // with multiplicity 2 yields 6, while the stored state stays 3.
    value.value = (IRUInt64(row.codegen, value.value) * multiplicity).id;
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
