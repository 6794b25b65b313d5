/*
 * Emits the code that gathers, in one pass, the sum of the products of the deviations of y and x
 * from their means. The state is four consecutive attributes from params.stateAttribute on: C,
 * mean of y, mean of x and the count, all doubles, of which only C can be NULL. addStateTypes lays
 * them out, and the other methods rely on that order. Single pairs are folded in by updateNonNull
 * and partial states by mergeNonNull, both moving the means along with C. The final value is C,
 * scaled by a multiplicity and not divided by the count.
 */
#include "cts/codegen/algebra/aggregation/CovarianceAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
// The state attributes behind the first (C): the means of y and x and the count, doubles
static constexpr uint32_t covarianceMeanY = 1, covarianceMeanX = 2, covarianceCount = 3, covarianceAttributes = 4;
//---------------------------------------------------------------------------
const CovarianceAggregate CovarianceAggregate::instance{};
//---------------------------------------------------------------------------
uint32_t CovarianceAggregate::argumentCount() const
// y and x
{
    // The order matters: inputs[0] is y and inputs[1] is x throughout.
    return 2;
}
//---------------------------------------------------------------------------
const AggregateFunction* CovarianceAggregate::create(TypeWord argumentType, TypeWord secondType, const Collation&, AggregateParams& params) const
// Double inputs
{
    // A NULL in either input can leave a group without a complete pair, so one nullable argument
    // is enough to make the state nullable.
    params.stateType = typeword::make(SqlTypeId::Double, 0, 0, typeword::isNullable(argumentType) || typeword::isNullable(secondType));
    return this;
}
//---------------------------------------------------------------------------
void CovarianceAggregate::addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const
// C, then the means and the count
{
    // C has to be added first, since the means and the count are addressed as stateAttribute + 1
    // to + 3 directly behind it.
    AggregateFunction::addStateTypes(rowTypes, groupTypes, params);
    for (uint32_t index = 1; index < covarianceAttributes; ++index) {
        rowTypes.push_back(typeword::make(SqlTypeId::Double));
        groupTypes.push_back(typeword::make(SqlTypeId::Double));
    }
}
//---------------------------------------------------------------------------
void CovarianceAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// C = (y - y) + (x - x) (0, NaN for an infinity or NaN), the means the values, count = 1
{
    CodeGen& codegen = *row.codegen;
    IRDouble y(&codegen, inputs[0].value), x(&codegen, inputs[1].value);
    // A single pair has no deviation, so this is 0 for finite values. An infinity minus itself is
    // NaN, which then stays in C through every later addition.
    IRDouble c = (y - y) + (x - x);
    storeInitial(row, layout, params.stateAttribute, SQLValue{&codegen, c.id, SQLValue::noValue, typeword::make(SqlTypeId::Double), 0}, cache);
    storeDouble(row, layout, params.stateAttribute + covarianceMeanY, y);
    storeDouble(row, layout, params.stateAttribute + covarianceMeanX, x);
    storeDouble(row, layout, params.stateAttribute + covarianceCount, IRDouble(codegen, 1.0));
}
//---------------------------------------------------------------------------
void CovarianceAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// C = NULL, the rest 0
{
    CodeGen& codegen = *row.codegen;
    storeInitial(row, layout, params.stateAttribute, nullValue(codegen, params.stateType), cache);
    // These zeros also form a usable start when C is 0 and not NULL: the pair y = 5, x = 2 gives
    // count 1, means 5 and 2, and adds 2 * (5 - 5) = 0 to C.
    for (uint32_t index = 1; index < covarianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, IRDouble(codegen, 0.0));
}
//---------------------------------------------------------------------------
void CovarianceAggregate::initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// Every attribute
{
    AggregateFunction::initializeFromState(row, layout, params, cache, sourceCache, source);
    // The base class call covers C with its possible NULL; the loop starts at 1 because the other
    // three are plain doubles.
    for (uint32_t index = 1; index < covarianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, loadDouble(source, layout, params.stateAttribute + index));
}
//---------------------------------------------------------------------------
void CovarianceAggregate::copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// Every attribute
{
    // Starts at 0, unlike initializeFromState, because C is known not to be NULL here and can be
    // copied as a plain double. No null byte is written.
    for (uint32_t index = 0; index < covarianceAttributes; ++index) storeDouble(row, layout, params.stateAttribute + index, loadDouble(source, layout, params.stateAttribute + index));
}
//---------------------------------------------------------------------------
void CovarianceAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// n += 1, dx = x - mean_x, mean_x += dx / n, mean_y += (y - mean_y) / n, C += dx * (y - mean_y);
// an infinity or NaN in either makes C NaN (dx * (y - mean_y) alone may give an infinity)
{
    uint32_t base = params.stateAttribute;
    IRDouble y(row.codegen, inputs[0].value), x(row.codegen, inputs[1].value);
    IRDouble c = loadDouble(row, layout, base), meanY = loadDouble(row, layout, base + covarianceMeanY), meanX = loadDouble(row, layout, base + covarianceMeanX);
    // The count already includes the new pair, so the first pair after a count of 0 divides by 1.
    IRDouble count = loadDouble(row, layout, base + covarianceCount) + IRDouble(*row.codegen, 1.0);
    IRDouble dx = x - meanX;
    IRDouble weight = IRDouble(*row.codegen, 1.0) / count;
    IRDouble newMeanX = movedMean(meanX, dx / count, x, weight);
    IRDouble newMeanY = movedMean(meanY, (y - meanY) / count, y, weight);
    // Uses the deviation of x from the old mean but that of y from the new one; old means for both
    // would count too much. After (y, x) = (2, 1), the pair (6, 3) gives dx = 2 and a new mean of
    // y of 4, so C = 0 + 2 * (6 - 4) = 4. The last term is 0 for finite inputs.
    storeDouble(row, layout, base, c + dx * (y - newMeanY) + ((y - y) + (x - x)));
    storeDouble(row, layout, base + covarianceMeanY, newMeanY);
    storeDouble(row, layout, base + covarianceMeanX, newMeanX);
    storeDouble(row, layout, base + covarianceCount, count);
}
//---------------------------------------------------------------------------
void CovarianceAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The pairwise formula: C = Ca + Cb + dx dy na nb / n
{
    uint32_t base = params.stateAttribute;
    IRDouble ca = loadDouble(row, layout, base), meanYA = loadDouble(row, layout, base + covarianceMeanY), meanXA = loadDouble(row, layout, base + covarianceMeanX), na = loadDouble(row, layout, base + covarianceCount);
    IRDouble cb = loadDouble(source, layout, base), meanYB = loadDouble(source, layout, base + covarianceMeanY), meanXB = loadDouble(source, layout, base + covarianceMeanX), nb = loadDouble(source, layout, base + covarianceCount);
    IRDouble n = na + nb;
    IRDouble dy = meanYB - meanYA, dx = meanXB - meanXA;
    // The part of all pairs that source brings, and so how far the means move towards its means.
    // With counts 1 and 3 it is 0.75, taking means 2 and 6 to 2 + 4 * 0.75 = 5.
    IRDouble share = nb / n;
    // na * share equals na * nb / n. Merging the single pairs (y, x) = (2, 1) and (6, 3) gives 0 +
    // 0 + 2 * 4 * 1 * 0.5 = 4, the same as adding the second pair with updateNonNull.
    storeDouble(row, layout, base, ca + cb + dx * dy * na * share);
    storeDouble(row, layout, base + covarianceMeanY, movedMean(meanYA, dy * share, meanYB, share));
    storeDouble(row, layout, base + covarianceMeanX, movedMean(meanXA, dx * share, meanXB, share));
    storeDouble(row, layout, base + covarianceCount, n);
}
//---------------------------------------------------------------------------
SQLValue CovarianceAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// Every pair n times: C grows n-fold
{
    // Repeating all pairs equally leaves the means where they are, so each product just occurs
    // more often: C = 4 with multiplicity 3 gives 12.
    IRDouble c = loadDouble(row, layout, params.stateAttribute) * IRDouble::fromInt(multiplicity);
    return SQLValue{row.codegen, c.id, SQLValue::noValue, typeword::withNullable(params.stateType, false), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
