/*
 * Emits the code of a double sum that also carries its rounding error. Its state is two
 * neighbouring doubles, the sum s at stateAttribute and the compensation c at stateAttribute + 1,
 * and the value they stand for is s - c. The initialisers write both attributes, updateNonNull and
 * mergeNonNull read both before they store either, and the finalisation subtracts c once more. The
 * arithmetic on IRDouble builds IR, so the sums are computed when the generated query runs.
 */
#include "cts/codegen/algebra/aggregation/DoubleSumAggregate.hpp"
#include "cts/codegen/algebra/aggregation/SumAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const DoubleSumAggregate DoubleSumAggregate::instance{};
//---------------------------------------------------------------------------
static IRDouble finiteOrZero(IRDouble compensation)
// Past an infinity or NaN the sum is the plain IEEE sum: a compensation
// (inf - s) - y would be NaN and turn every later sum into NaN
{
    // Overflow shows the need as well: with s = y = 1.5e308, t is inf and (t - s) - y is inf. Kept
    // as c, it would make the next y equal to -inf and the next sum inf + -inf = NaN. With c = 0
    // the sum stays inf.
    CodeGen& codegen = *compensation.codegen;
    IRBool nonFinite = compensation.outOfRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    return IRDouble(&codegen, nonFinite.select(IRDouble(codegen, 0.0).id, compensation.id));
}
//---------------------------------------------------------------------------
const AggregateFunction* DoubleSumAggregate::create(TypeWord argumentType, TypeWord, const Collation& collation, AggregateParams& params) const
// Only a double is compensated
{
    // Both parameters are set before the choice, so SumAggregate finds them filled in as well.
    params.stateType = argumentType;
    params.collation = collation;
    // The caller has to go on with the returned function, not with the one it asked. The other
    // methods here load and store plain doubles without checking the type again, and rely on this
    // test for it.
    if (typeword::isArray(argumentType) || typeword::id(argumentType) != static_cast<uint8_t>(SqlTypeId::Double)) return &SumAggregate::instance;
    return this;
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const
// The sum, then the compensation
{
    // The compensation must directly follow what the base adds, since the other methods address it
    // as stateAttribute + 1. Both lists get it, so that their positions keep matching.
    AggregateFunction::addStateTypes(rowTypes, groupTypes, params);
    rowTypes.push_back(typeword::make(SqlTypeId::Double));
    groupTypes.push_back(typeword::make(SqlTypeId::Double));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// s = v, c = 0
{
    // A NULL input is recorded through the null cache with the sum alone. The compensation is
    // stored in either case, so a later step reads a defined c.
    storeInitial(row, layout, params.stateAttribute, inputs[0], cache);
    storeDouble(row, layout, params.stateAttribute + 1, IRDouble(*row.codegen, 0.0));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// s = NULL, c = 0
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
    storeDouble(row, layout, params.stateAttribute + 1, IRDouble(*row.codegen, 0.0));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// Both attributes
{
    // The base carries over the sum together with its null state; the compensation has no null
    // state and is copied as it is.
    AggregateFunction::initializeFromState(row, layout, params, cache, sourceCache, source);
    storeDouble(row, layout, params.stateAttribute + 1, loadDouble(source, layout, params.stateAttribute + 1));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// Both attributes
{
    // For stateAttribute 3 this copies attributes 3 and 4. Null bits are not touched here.
    for (uint32_t attribute = params.stateAttribute; attribute < params.stateAttribute + 2; ++attribute) storeDouble(row, layout, attribute, loadDouble(source, layout, attribute));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// Kahan's step: y = v - c, t = s + y, c = (t - s) - y, s = t
{
    // With s = 2^53, c = 0 and v = 1, t rounds back to 2^53 and c becomes (2^53 - 2^53) - 1 = -1.
    // A second v = 1 gives y = 2, t = 2^53 + 2 and c = 0, so neither 1 is lost.
    IRDouble s = loadDouble(row, layout, params.stateAttribute), c = loadDouble(row, layout, params.stateAttribute + 1);
    IRDouble y = IRDouble(row.codegen, inputs[0].value) - c;
    IRDouble t = s + y;
    storeDouble(row, layout, params.stateAttribute, t);
    // The brackets matter: algebraically the term is zero, and regrouping it would cancel the very
    // rounding error it recovers.
    storeDouble(row, layout, params.stateAttribute + 1, finiteOrZero((t - s) - y));
}
//---------------------------------------------------------------------------
void DoubleSumAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The source's represented sum s' - c' added by one step; the step's error joins this compensation
{
    IRDouble s = loadDouble(row, layout, params.stateAttribute), c = loadDouble(row, layout, params.stateAttribute + 1);
    // Unlike in updateNonNull, this row's c is not folded into y but added to the new error below.
    // With s = 2^53, c = -1 and a source of 1 and 0, t stays 2^53 and c becomes -1 + -1 = -2,
    // which stands for 2^53 + 2.
    IRDouble y = loadDouble(source, layout, params.stateAttribute) - loadDouble(source, layout, params.stateAttribute + 1);
    IRDouble t = s + y;
    storeDouble(row, layout, params.stateAttribute, t);
    storeDouble(row, layout, params.stateAttribute + 1, finiteOrZero(((t - s) - y) + c));
}
//---------------------------------------------------------------------------
SQLValue DoubleSumAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// The represented sum s - c times n
{
    IRDouble s = loadDouble(row, layout, params.stateAttribute), c = loadDouble(row, layout, params.stateAttribute + 1);
    // The compensation is applied before the multiplication, so that the rounding error it
    // corrects is not multiplied by n.
    IRDouble product = (s - c) * IRDouble::fromInt(multiplicity);
    // The result is typed as not nullable and carries no null flag, so this may only be reached
    // for a state that is not NULL.
    return SQLValue{row.codegen, product.id, SQLValue::noValue, typeword::withNullable(params.stateType, false), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
