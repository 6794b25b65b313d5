/*
 * Emits the code for an aggregate whose state is written once, when a group starts, and then left
 * alone. create records the state's type and collation in the parameters; the initializers store
 * either the first input or a NULL through params.stateAttribute, and finalize reads that same
 * attribute back. update and merge emit nothing, so a group fed 7, NULL, 9 yields 7, and one fed
 * NULL, 5 yields NULL.
 */
#include "cts/codegen/algebra/aggregation/AnyAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const AnyAggregate AnyAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* AnyAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    // The state holds the argument itself, so it takes the argument's type unchanged;
    // initializeEmpty later builds its NULL from this type.
    params.stateType = argumentType;
    params.collation = collation;
    // Everything specific to one use went into params, so the same object serves each of them.
    return this;
}
//---------------------------------------------------------------------------
void AnyAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value, NULL included
{
    // No NULL test comes first: a NULL first input is stored as the group's value and later tuples
    // do not replace it.
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
}
//---------------------------------------------------------------------------
void AnyAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void AnyAggregate::update(IRBytePtr, const RowLayout&, const AggregateParams&, NullByteCache&, const SQLValue*) const
// The kept value stays
{
}
//---------------------------------------------------------------------------
void AnyAggregate::merge(IRBytePtr, const RowLayout&, const AggregateParams&, NullByteCache&, NullByteCache&, IRBytePtr) const
// The kept value stays
{
}
//---------------------------------------------------------------------------
SQLValue AnyAggregate::finalize(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// The value with its null bit
{
    // Reads through the same attribute index that the initializers wrote, so one of them must have
    // run on this row.
    return layout.loadAttribute(row, params.stateAttribute, cache, 1);
}
//---------------------------------------------------------------------------
SQLValue AnyAggregate::finalizeWithMultiplicity(IRBytePtr row, IRUInt64, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// Unchanged by duplicates
{
    // The multiplicity is ignored: a kept 7 counted three times is still 7, where a sum would give
    // 21.
    return finalize(row, layout, params, cache);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
