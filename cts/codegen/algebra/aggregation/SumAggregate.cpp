#include "cts/codegen/algebra/aggregation/SumAggregate.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const SumAggregate SumAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* SumAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    params.stateType = argumentType;
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void SumAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value
{
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
}
//---------------------------------------------------------------------------
void SumAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void SumAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// The overflow-checked "sum" of the type
{
    combineState(row, layout, params, inputs[0], operation::Sum);
}
//---------------------------------------------------------------------------
void SumAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The overflow-checked "sum" of the type
{
    combineState(row, layout, params, loadNonNull(source, layout, params.stateAttribute), operation::Sum);
}
//---------------------------------------------------------------------------
SQLValue SumAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// s * n as a bigint, cast back to the state type
{
    SQLValue count{row.codegen, multiplicity.id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
    SQLValue product = emitMultiply(finalizeNonNull(row, layout, params), count);
    return castValue(product, typeword::withNullable(params.stateType, false), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
