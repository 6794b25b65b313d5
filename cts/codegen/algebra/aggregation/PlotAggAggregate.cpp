/*
 * Generates plotagg by delegating to string_agg with a fixed "," as the delimiter. The inherited
 * update, merge and finalisation do the NULL tests and call the methods here, which pass the work
 * to the StringAggAggregate instance. Both share the same params and row layout, so the state has
 * to be set up by string_agg's own create. Where inputs are consumed, withComma first builds the
 * two-element array that string_agg takes.
 */
#include "cts/codegen/algebra/aggregation/PlotAggAggregate.hpp"
#include "cts/codegen/algebra/aggregation/StringAggAggregate.hpp"
#include "cts/ir/CodeGen.hpp"
#include <array>
//---------------------------------------------------------------------------
namespace talvo::codegen {
//---------------------------------------------------------------------------
const PlotAggAggregate PlotAggAggregate::instance{};
//---------------------------------------------------------------------------
/// The value and the constant delimiter "," as the inputs of string_agg
static std::array<SQLValue, 2> withComma(CodeGen& codegen, const SQLValue& value)
{
    // The delimiter is a non-nullable text constant of length 1 without a null flag, so no NULL
    // test is needed for it.
    SQLValue comma{&codegen, codegen.stringValue(1, ",").id, SQLValue::noValue, typeword::make(SqlTypeId::Text), 2};
    return {value, comma};
}
//---------------------------------------------------------------------------
const AggregateFunction* PlotAggAggregate::create(TypeWord argumentType, TypeWord secondType, const Collation& collation, AggregateParams& params) const
// A nullable text buffer
{
    StringAggAggregate::instance.create(argumentType, secondType, collation, params);
    // The instance returned by string_agg's create is ignored on purpose: returning it would
    // bypass the methods here, and nothing would supply the comma as second input.
    return this;
}
//---------------------------------------------------------------------------
void PlotAggAggregate::initializeFromInput(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache, const SQLValue* inputs) const
// string_agg with ","
{
    // Only the first input is read. The array is a local that lives until the end of the method,
    // long enough for the pointer passed below.
    auto arguments = withComma(*row.codegen, inputs[0]);
    StringAggAggregate::instance.initializeFromInput(row, layout, params, cache, arguments.data());
}
//---------------------------------------------------------------------------
void PlotAggAggregate::initializeEmpty(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, NullByteCache& cache) const
// NULL
{
    StringAggAggregate::instance.initializeEmpty(row, layout, params, cache);
}
//---------------------------------------------------------------------------
void PlotAggAggregate::updateNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, const SQLValue* inputs) const
// string_agg with ","
{
    auto arguments = withComma(*row.codegen, inputs[0]);
    // This calls the non-NULL variant directly because the inherited update has already dealt with
    // a NULL state.
    StringAggAggregate::instance.updateNonNull(row, layout, params, arguments.data());
}
//---------------------------------------------------------------------------
void PlotAggAggregate::mergeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params, IRBytePtr source) const
// As string_agg
{
    StringAggAggregate::instance.mergeNonNull(row, layout, params, source);
}
//---------------------------------------------------------------------------
SQLValue PlotAggAggregate::finalizeNonNull(IRBytePtr row, const RowLayout& layout, const AggregateParams& params) const
// As string_agg
{
    // The state is an aggregation buffer and not the finished text, so the base version, which
    // returns the state as loaded, would not do.
    return StringAggAggregate::instance.finalizeNonNull(row, layout, params);
}
//---------------------------------------------------------------------------
SQLValue PlotAggAggregate::finalizeNonNullWithMultiplicity(IRBytePtr row, IRUInt64 multiplicity, const RowLayout& layout, const AggregateParams& params) const
// As string_agg
{
    // The multiplicity is handed on, while the base version would drop it; repeated values do
    // matter to a joined text.
    return StringAggAggregate::instance.finalizeNonNullWithMultiplicity(row, multiplicity, layout, params);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
