#include "cts/codegen/algebra/aggregation/SumAggregate.hpp"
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
namespace {
//---------------------------------------------------------------------------
/// Does a sum of this type run in bigint?
bool isWidened(TypeWord stateType)
{
    return isTypeId(stateType, SqlTypeId::SmallInt) || isTypeId(stateType, SqlTypeId::Integer);
}
//---------------------------------------------------------------------------
/// The type of the state attribute
TypeWord sumAttributeType(TypeWord stateType)
{
    return isWidened(stateType) ? typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(stateType)) : stateType;
}
//---------------------------------------------------------------------------
/// A value of the state type as a value of the attribute's type
SQLValue widened(const SQLValue& value, TypeWord stateType)
{
    if (!isWidened(stateType)) return value;
    return castValue(value, typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(value.type)), 0);
}
//---------------------------------------------------------------------------
/// s := s + v in bigint, leaving to the overflow trap past its range
void addWidened(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue& value)
{
    IRInt64 state(row.codegen, layout.loadAttributeIgnoringNull(row, params.stateAttribute, 1).value);
    IRInt64 sum = state.checkedAdd(IRInt64(row.codegen, value.value));
    layout.updateAttribute(row, params.stateAttribute, SQLValue{row.codegen, sum.id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const AggregateFunction* SumAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// The argument's type
{
    params.stateType = argumentType;
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void SumAggregate::addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const
// The state type, bigint for smallint and integer
{
    params.stateAttribute = static_cast<uint32_t>(rowTypes.size());
    params.groupAttribute = static_cast<uint32_t>(groupTypes.size());
    rowTypes.push_back(sumAttributeType(params.stateType));
    groupTypes.push_back(sumAttributeType(params.stateType));
}
//---------------------------------------------------------------------------
void SumAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// The first value
{
    storeInitial(row, layout, params.stateAttribute, widened(inputs[0], params.stateType), cache);
}
//---------------------------------------------------------------------------
void SumAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL (the zero value of a state that cannot be NULL)
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, sumAttributeType(params.stateType)), cache);
}
//---------------------------------------------------------------------------
void SumAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// The overflow-checked "sum" of the type, or of bigint
{
    if (isWidened(params.stateType)) return addWidened(row, layout, params, widened(inputs[0], params.stateType));
    combineState(row, layout, params, inputs[0], operation::Sum);
}
//---------------------------------------------------------------------------
void SumAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The overflow-checked "sum" of the type, or of bigint
{
    SQLValue partial = loadNonNull(source, layout, params.stateAttribute);
    if (isWidened(params.stateType)) return addWidened(row, layout, params, partial);
    combineState(row, layout, params, partial, operation::Sum);
}
//---------------------------------------------------------------------------
SQLValue SumAggregate::finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const
// A bigint sum cast back, overflowing outside the state type
{
    SQLValue sum = NullableStateAggregate::finalizeNonNull(row, layout, params);
    if (!isWidened(params.stateType)) return sum;
    return castValue(sum, typeword::withNullable(params.stateType, false), 0);
}
//---------------------------------------------------------------------------
SQLValue SumAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// s * n as a bigint, cast back to the state type
{
    SQLValue count{row.codegen, multiplicity.id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
    SQLValue sum = NullableStateAggregate::finalizeNonNull(row, layout, params);
    return castValue(emitMultiply(sum, count), typeword::withNullable(params.stateType, false), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
