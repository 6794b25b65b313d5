/*
 * Supplies the defaults and the shared load and store helpers for implementations that keep an
 * aggregate's state in a row. The defaults fit a state of one attribute: addStateTypes records
 * where it sits, initializeFromState copies it, and emptyValue derives the result without input
 * from its type. The double, count and non-null helpers work on raw values and leave null bits
 * alone, so the null bit has to be settled by an initial store before they are used.
 */
#include "cts/codegen/algebra/aggregation/AggregateFunction.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
uint32_t AggregateFunction::argumentCount() const
// One input unless overridden
{
    return 1;
}
//---------------------------------------------------------------------------
bool AggregateFunction::isNullOnEmpty() const
// Only the counts are not
{
    return true;
}
//---------------------------------------------------------------------------
SQLValue AggregateFunction::emptyValue(CodeGen& codegen, const AggregateParams& params) const
// NULL of a nullable state type, else its zero
{
    if (typeword::isNullable(params.stateType)) return nullValue(codegen, params.stateType);
    return zeroValueOf(codegen, params.stateType);
}
//---------------------------------------------------------------------------
void AggregateFunction::addStateTypes(std::vector<TypeWord>& rowTypes, std::vector<TypeWord>& groupTypes, AggregateParams& params) const
// The state type alone
{
    // The indices are taken before the appends, so they name the slots about to be filled: with 5
    // row types and 2 group types present, the state gets row attribute 5 and group attribute 2.
    params.stateAttribute = static_cast<uint32_t>(rowTypes.size());
    params.groupAttribute = static_cast<uint32_t>(groupTypes.size());
    rowTypes.push_back(params.stateType);
    groupTypes.push_back(params.stateType);
}
//---------------------------------------------------------------------------
void AggregateFunction::initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// Value and null bit; strings as owned copies
{
    // Both rows share one layout and attribute index, but each needs its own null byte cache. An
    // implementation with more than one state attribute must override this, since only the first
    // is copied.
    SQLValue value = layout.loadAttribute(source, params.stateAttribute, sourceCache, 1);
    layout.storeAttributeOwning(row, params.stateAttribute, value, cache);
}
//---------------------------------------------------------------------------
void AggregateFunction::storeInitial(IRBytePtr row, const RowLayout& layout, uint32_t attribute, const SQLValue& value, NullByteCache& cache)
// Strings through the owning store (which reads the null byte), others raw
{
    if (isStringRepresentation(layout.getTypes()[attribute]))
        layout.storeAttributeOwning(row, attribute, value, cache);
    else
        layout.storeAttributeValue(row, attribute, value, cache);
}
//---------------------------------------------------------------------------
SQLValue AggregateFunction::loadNonNull(IRBytePtr row, const RowLayout& layout, uint32_t attribute)
// Without the null bit
{
    SQLValue value = layout.loadAttributeIgnoringNull(row, attribute, 1);
    // The loaded type can still be the nullable one of the layout; clearing the flag matches a
    // value that is known not to be NULL.
    value.type = typeword::withNullable(value.type, false);
    return value;
}
//---------------------------------------------------------------------------
IRDouble AggregateFunction::loadDouble(IRBytePtr row, const RowLayout& layout, uint32_t attribute)
// The raw value
{
    return IRDouble(row.codegen, layout.loadAttributeIgnoringNull(row, attribute, 1).value);
}
//---------------------------------------------------------------------------
void AggregateFunction::storeDouble(IRBytePtr row, const RowLayout& layout, uint32_t attribute, IRDouble value)
// Raw store
{
    layout.updateAttribute(row, attribute, SQLValue{row.codegen, value.id, SQLValue::noValue, typeword::make(SqlTypeId::Double), 0});
}
//---------------------------------------------------------------------------
IRDouble AggregateFunction::movedMean(IRDouble mean, IRDouble step, IRDouble target, IRDouble weight)
// Branch-free select on the step
{
    CodeGen& codegen = *mean.codegen;
    // With mean -1.5e308, target 1.5e308 and weight 0.5, the spread 3e308 is past the double range
    // and a step built from it is infinite; this form gives -1.5e308 + 0.75e308 + 0.75e308 = 0.
    // Both candidates are computed, and the select picks one.
    IRDouble weighted = mean - mean * weight + target * weight;
    IRBool overflows = step.outOfRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    return IRDouble(&codegen, overflows.select(weighted.id, (mean + step).id));
}
//---------------------------------------------------------------------------
void AggregateFunction::storeCount(IRBytePtr row, const RowLayout& layout, uint32_t attribute, IRUInt64 value)
// Raw store
{
    layout.updateAttribute(row, attribute, SQLValue{row.codegen, value.id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
