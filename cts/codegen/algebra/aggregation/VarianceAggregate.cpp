/*
 * Emits the IR that keeps a running variance state per group: M2 (the sum of squared deviations
 * from the mean), the mean and the count, in three adjacent double attributes. Only M2 can be
 * NULL, and it stands for the whole state being empty. Inputs are folded in one at a time and
 * partial states pairwise, both without a second pass over the values. The result delivered here
 * is M2 itself; no division by the count takes place.
 */
#include "cts/codegen/algebra/aggregation/VarianceAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
// The state attributes behind the first (M2): the mean and the count, doubles
static constexpr uint32_t varianceMean = 1, varianceCount = 2, varianceAttributes = 3;
//---------------------------------------------------------------------------
const VarianceAggregate VarianceAggregate::instance{};
//---------------------------------------------------------------------------
const AggregateFunction* VarianceAggregate::create(TypeWord argumentType, TypeWord, const Collation&, AggregateParams& params) const
// A double input
{
    // Only the nullability of the argument type is used. The inputs are later read as doubles
    // without a cast, so the caller has to convert them beforehand.
    params.stateType = typeword::make(SqlTypeId::Double, 0, 0, typeword::isNullable(argumentType));
    return this;
}
//---------------------------------------------------------------------------
void VarianceAggregate::addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const
// M2, then mean and count
{
    // The base call must come first: mean and count are addressed as stateAttribute + 1 and + 2
    // and so have to follow M2 directly. With M2 at attribute 4, the mean is 5 and the count 6.
    AggregateFunction::addStateTypes(rowTypes, groupTypes, params);
    for (uint32_t index = 1; index < varianceAttributes; ++index) {
        rowTypes.push_back(typeword::make(SqlTypeId::Double));
        groupTypes.push_back(typeword::make(SqlTypeId::Double));
    }
}
//---------------------------------------------------------------------------
void VarianceAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// M2 = v - v (0, NaN for an infinity or NaN), mean = v, count = 1
{
    CodeGen& codegen = *row.codegen;
    IRDouble v(&codegen, inputs[0].value);
    // A constant 0 would hide an infinite or NaN first value; the subtraction turns it into NaN,
    // which later additions to M2 preserve.
    IRDouble m2 = v - v;
    storeInitial(row, layout, params.stateAttribute, SQLValue{&codegen, m2.id, SQLValue::noValue, typeword::make(SqlTypeId::Double), 0}, cache);
    storeDouble(row, layout, params.stateAttribute + varianceMean, v);
    storeDouble(row, layout, params.stateAttribute + varianceCount, IRDouble(codegen, 1.0));
}
//---------------------------------------------------------------------------
void VarianceAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// M2 = NULL, mean = count = 0
{
    CodeGen& codegen = *row.codegen;
    storeInitial(row, layout, params.stateAttribute, nullValue(codegen, params.stateType), cache);
    // These are written even though M2 is NULL, because initializeFromState copies mean and count
    // without looking at M2.
    for (uint32_t index = 1; index < varianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, IRDouble(codegen, 0.0));
}
//---------------------------------------------------------------------------
void VarianceAggregate::initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// Every attribute
{
    AggregateFunction::initializeFromState(row, layout, params, cache, sourceCache, source);
    for (uint32_t index = 1; index < varianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, loadDouble(source, layout, params.stateAttribute + index));
}
//---------------------------------------------------------------------------
void VarianceAggregate::copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// Every attribute
{
    // Starts at 0, so M2 is copied as a plain double as well. No NullByteCache is available here,
    // so marking the state as non-NULL is not part of this step.
    for (uint32_t index = 0; index < varianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, loadDouble(source, layout, params.stateAttribute + index));
}
//---------------------------------------------------------------------------
void VarianceAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// Welford: n += 1, d = v - mean, mean += d / n, M2 += d * (v - mean); an
// infinity or NaN v gives d * NaN, so M2 turns NaN and stays so
{
    uint32_t base = params.stateAttribute;
    IRDouble v(row.codegen, inputs[0].value);
    IRDouble m2 = loadDouble(row, layout, base), mean = loadDouble(row, layout, base + varianceMean), n = loadDouble(row, layout, base + varianceCount);
    IRDouble count = n + IRDouble(*row.codegen, 1.0);
    IRDouble delta = v - mean;
    // The step is delta / count, and 1 / count is the weight of v in the new mean. From the state
    // of the single value 1 (M2 0, mean 1, count 1), v = 3 gives count 2, delta 2 and mean 2.
    IRDouble newMean = movedMean(mean, delta / count, v, IRDouble(*row.codegen, 1.0) / count);
    // Uses one deviation from the old mean and one from the new; taking the same mean twice would
    // give a wrong sum. In the example M2 becomes 0 + 2 * (3 - 2) = 2.
    storeDouble(row, layout, base, m2 + delta * (v - newMean));
    storeDouble(row, layout, base + varianceMean, newMean);
    storeDouble(row, layout, base + varianceCount, count);
}
//---------------------------------------------------------------------------
void VarianceAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The pairwise formula: M2 = M2a + M2b + d^2 na nb / n, mean = mean_a + d nb / n
{
    uint32_t base = params.stateAttribute;
    IRDouble m2a = loadDouble(row, layout, base), meanA = loadDouble(row, layout, base + varianceMean), na = loadDouble(row, layout, base + varianceCount);
    IRDouble m2b = loadDouble(source, layout, base), meanB = loadDouble(source, layout, base + varianceMean), nb = loadDouble(source, layout, base + varianceCount);
    IRDouble n = na + nb;
    IRDouble delta = meanB - meanA;
    // The source's weight in the combined mean. The division needs n above 0, which holds for
    // non-NULL states, as they start with a count of 1.
    IRDouble share = nb / n;
    // Merging {1, 3} (M2 2, mean 2, count 2) with {5} (0, 5, 1) gives delta 3 and share 1/3, so M2
    // = 2 + 0 + 9 * 2 / 3 = 8 and the mean is 3, the same as for 1, 3, 5 in one state.
    storeDouble(row, layout, base, m2a + m2b + delta * delta * na * share);
    storeDouble(row, layout, base + varianceMean, movedMean(meanA, delta * share, meanB, share));
    storeDouble(row, layout, base + varianceCount, n);
}
//---------------------------------------------------------------------------
SQLValue VarianceAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// Every value n times: the deviations stay, M2 grows n-fold
{
    // The mean is unaffected by repeating all values equally often, so neither it nor the count is
    // read. For {1, 3} with M2 2, a multiplicity of 3 gives 6.
    IRDouble m2 = loadDouble(row, layout, params.stateAttribute) * IRDouble::fromInt(multiplicity);
    return SQLValue{row.codegen, m2.id, SQLValue::noValue, typeword::withNullable(params.stateType, false), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
