/*
 * Emits the IR for string_agg: the C++ here runs while a query is compiled, and the text work
 * happens later, in the TextRuntime functions it emits calls to. A group's state is one nullable
 * text attribute, NULL until a value arrives, that otherwise refers to a buffer holding the
 * values, each behind its delimiter. Rows and partial states are appended to that buffer, and the
 * final step leaves out the leading delimiter. The append and merge calls return the buffer to use
 * from then on, so their result has to go back into the row.
 */
#include "cts/codegen/algebra/aggregation/StringAggAggregate.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const StringAggAggregate StringAggAggregate::instance{};
//---------------------------------------------------------------------------
uint32_t StringAggAggregate::argumentCount() const
// Value and delimiter
{
    // The other methods read inputs[0] as the value and inputs[1] as the delimiter, so callers
    // must supply both, in this order.
    return 2;
}
//---------------------------------------------------------------------------
const AggregateFunction* StringAggAggregate::create(TypeWord, TypeWord, const Collation& collation, AggregateParams& params) const
// A nullable text buffer
{
    // Nullable whatever the argument types are, since NULL marks a group that has no value yet.
    // Everything specific to one use goes into params, which is why the shared instance can be
    // returned.
    params.stateType = typeword::make(SqlTypeId::Text, 0, 0, true);
    params.collation = collation;
    return this;
}
//---------------------------------------------------------------------------
void StringAggAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// A new buffer: delimiter, then value (the first delimiter is skipped by the result)
{
    CodeGen& codegen = *row.codegen;
    uint32_t arguments[2] = {inputs[0].value, inputs[1].value};
    // The first delimiter is kept although the result omits it: when this state is merged behind
    // another one, it becomes the separator between the two. For 'a' with ',' the buffer reads
    // ",a".
    uint32_t buffer = codegen.callRuntime(TextRuntime::Descriptors::aggregateInitialize, arguments, 2);
    storeInitial(row, layout, params.stateAttribute, SQLValue{&codegen, buffer, SQLValue::noValue, typeword::make(SqlTypeId::Text), 0}, cache);
}
//---------------------------------------------------------------------------
void StringAggAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL
{
    storeInitial(row, layout, params.stateAttribute, nullValue(*row.codegen, params.stateType), cache);
}
//---------------------------------------------------------------------------
void StringAggAggregate::initializeFromState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, NullByteCache& sourceCache, IRBytePtr source) const
// NULL, then the source's buffer copied into it unless that is NULL
{
    // The NULL has to be stored first, because merge starts from the state already in row, which
    // is not yet defined here.
    initializeEmpty(row, layout, params, cache);
    merge(row, layout, params, cache, sourceCache, source);
}
//---------------------------------------------------------------------------
void StringAggAggregate::copyNonNullState(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// A buffer of its own: appends go into the buffer in place, and the source
// (a grouping set's group that further sets derive from) must stay as it is
{
    CodeGen& codegen = *row.codegen;
    // The source is loaded without a null test, so the emitted code is valid only where the source
    // state is known to be non-NULL.
    uint32_t arguments[1] = {loadNonNull(source, layout, params.stateAttribute).value};
    uint32_t buffer = codegen.callRuntime(TextRuntime::Descriptors::aggregateCopy, arguments, 1);
    layout.storeValueOwning(row, params.stateAttribute, SQLValue{&codegen, buffer, SQLValue::noValue, typeword::make(SqlTypeId::Text), 0});
}
//---------------------------------------------------------------------------
void StringAggAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// Appends delimiter and value; the returned buffer replaces the stored one as it is
{
    CodeGen& codegen = *row.codegen;
    // A delimiter that cannot be NULL has no flag (noValue), and the runtime then gets a constant
    // false.
    IRBool delimiterNull = inputs[1].isNull != SQLValue::noValue ? IRBool(&codegen, inputs[1].isNull) : IRBool(codegen, false);
    uint32_t arguments[4] = {loadNonNull(row, layout, params.stateAttribute).value, inputs[0].value, inputs[1].value, delimiterNull.id};
    // With ",a" stored, the input 'b' with ';' gives ",a;b", which finalizes to "a;b": each value
    // brings the delimiter that stands before it.
    uint32_t buffer = codegen.callRuntime(TextRuntime::Descriptors::aggregateConcat, arguments, 4);
    layout.updateAttribute(row, params.stateAttribute, SQLValue{&codegen, buffer, SQLValue::noValue, typeword::make(SqlTypeId::Text), 0});
}
//---------------------------------------------------------------------------
void StringAggAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// The two buffers concatenated; the returned buffer replaces the stored one as it is
{
    CodeGen& codegen = *row.codegen;
    // The row's buffer comes first, which fixes the order of the text. No delimiter is passed, as
    // the source's leading one separates the parts: ",a;b" and ",c" give ",a;b,c".
    uint32_t arguments[2] = {loadNonNull(row, layout, params.stateAttribute).value, loadNonNull(source, layout, params.stateAttribute).value};
    uint32_t buffer = codegen.callRuntime(TextRuntime::Descriptors::aggregateMerge, arguments, 2);
    layout.updateAttribute(row, params.stateAttribute, SQLValue{&codegen, buffer, SQLValue::noValue, typeword::make(SqlTypeId::Text), 0});
}
//---------------------------------------------------------------------------
SQLValue StringAggAggregate::finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const
// The content behind the first delimiter
{
    CodeGen& codegen = *row.codegen;
    uint32_t arguments[1] = {loadNonNull(row, layout, params.stateAttribute).value};
    return SQLValue{&codegen, codegen.callRuntime(TextRuntime::Descriptors::aggregateFinalize, arguments, 1), SQLValue::noValue, typeword::make(SqlTypeId::Text), 0};
}
//---------------------------------------------------------------------------
SQLValue StringAggAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// The content n times, delimited
{
    CodeGen& codegen = *row.codegen;
    // No delimiter is passed here either, so whatever separates the copies has to come from the
    // buffer itself.
    uint32_t arguments[2] = {loadNonNull(row, layout, params.stateAttribute).value, multiplicity.id};
    return SQLValue{&codegen, codegen.callRuntime(TextRuntime::Descriptors::aggregateDuplicateFinalize, arguments, 2), SQLValue::noValue, typeword::make(SqlTypeId::Text), 0};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
