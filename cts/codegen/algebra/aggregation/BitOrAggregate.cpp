/*
 * Emits the code of a bitwise OR over the values of a group. The running value has the argument's
 * type and sits at params.stateAttribute, which create prepares by recording type and collation in
 * params. After a start from the first value or the empty value, single inputs and whole partial
 * states go through the same combineState call with BitOr. OR is associative and commutative, so
 * partial results may be built separately and merged in whatever order they arrive.
 */
#include "cts/codegen/algebra/aggregation/BitOrAggregate.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const BitOrAggregate BitOrAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* BitOrAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    // Both the folded result and the NULL or zero of initializeEmpty are made in this type, so a
    // nullable argument gives a nullable state.
    params.stateType = argumentType;
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void BitOrAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value
{
    // The first value is stored as it is, which equals folding it into 0. For the inputs 12 and 10
    // the state is 12, then 12 | 10 = 14.
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
}
//---------------------------------------------------------------------------
void BitOrAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void BitOrAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// "bitor"
{
    combineState(row, layout, params, inputs[0], operation::BitOr);
}
//---------------------------------------------------------------------------
void BitOrAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// "bitor"
{
    // The source state is loaded as a value that is not NULL and then treated just like an input:
    // 14 in row and 1 in source merge to 15.
    combineState(row, layout, params, loadNonNull(source, layout, params.stateAttribute), operation::BitOr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
