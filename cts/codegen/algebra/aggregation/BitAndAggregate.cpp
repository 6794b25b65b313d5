/*
 * Emits the code of a bitwise AND over the values of a group, kept as one running value of the
 * argument's type at params.stateAttribute. create writes the type and collation into params, and
 * the other methods take their settings from there. A state starts from a first value or from the
 * empty value; further inputs and partial states are then folded in by the same combineState call.
 * Since AND is associative and commutative, neither the order of the inputs nor their split into
 * partial states changes the result.
 */
#include "cts/codegen/algebra/aggregation/BitAndAggregate.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const BitAndAggregate BitAndAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* BitAndAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    // The AND of two values of one type stays within that type, so no wider state is needed; the
    // nullability comes along and decides what initializeEmpty stores.
    params.stateType = argumentType;
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void BitAndAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value
{
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
}
//---------------------------------------------------------------------------
void BitAndAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void BitAndAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// "bitand"
{
    combineState(row, layout, params, inputs[0], operation::BitAnd);
}
//---------------------------------------------------------------------------
void BitAndAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// "bitand"
{
    // Only row is combined into; source supplies its partial result, read at the same attribute of
    // the same layout. With 12 & 10 = 8 in row and 6 in source, the merged state is 8 & 6 = 0.
    combineState(row, layout, params, loadNonNull(source, layout, params.stateAttribute), operation::BitAnd);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
