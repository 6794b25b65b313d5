/*
 * Generates the code of the max aggregate, whose state is one value of the argument's type. create
 * fixes the state type and the collation in params, an initialize method fills the state, and the
 * base class then sends non-NULL states to updateNonNull or mergeNonNull, which share one
 * compare-and-replace helper. Finalisation is inherited and yields the state itself.
 */
#include "cts/codegen/algebra/aggregation/MaxAggregate.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const MaxAggregate MaxAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* MaxAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    // The type is taken with its nullability: a non-nullable argument gives a state for which the
    // base class emits no NULL tests.
    params.stateType = argumentType;
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void MaxAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value
{
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
}
//---------------------------------------------------------------------------
void MaxAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void MaxAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// Replaced by a strictly greater value
{
    // With candidateFirst false the test is state < candidate: for state 7, input 9 replaces it,
    // while 7 or 5 leaves it alone.
    replaceStateIf(row, layout, params, inputs[0], false);
}
//---------------------------------------------------------------------------
void MaxAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// Replaced by a strictly greater value
{
    // The source state is loaded as non-NULL, so NullableStateAggregate::merge rules out a NULL
    // source first.
    replaceStateIf(row, layout, params, loadNonNull(source, layout, params.stateAttribute), false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
