#include "cts/algebra/TestDataTable.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* testDataTableSource = "cts/algebra/TestDataTable";
//---------------------------------------------------------------------------
/// Raises the refusal of plan JSON
[[noreturn]] void refuseTestDataTableJson()
// An internal error: only code building plans directly creates the operator
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(testDataTableSource, "TestDataTable doesn't support JSON serialization"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TestDataTable::TestDataTable(std::vector<NamedIU> attributes, uint64_t rowCount)
    : Scan(std::move(attributes)), rowCount(rowCount)
// Constructor
{
}
//---------------------------------------------------------------------------
TestDataTable::~TestDataTable()
// The data belongs to the plan's builder
{
}
//---------------------------------------------------------------------------
void TestDataTable::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Never equal until the column buffers can be compared
{
    result.reset();
}
//---------------------------------------------------------------------------
bool TestDataTable::producesSingleTuple(bool exactlyOne)
// By the row count
{
    return producesSingleTupleOf(rowCount, exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestDataTable::getFunctionalDependencies()
// With at most one row, every visible column is constant
{
    return buildFunctionalDependencies(rowCount <= 1);
}
//---------------------------------------------------------------------------
double TestDataTable::estimateCardinality(OptimizerOptions& context)
// The row count times the predicates' selectivity; no rows, no output
{
    if (getCardinality() >= 0) return getCardinality();
    double rows = static_cast<double>(rowCount);
    setCardinality(rowCount ? std::max(1.0, restrictionSelectivity(context, rowCount) * rows) : 0.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
OperatorKind TestDataTable::getKind() const
// Test data table
{
    return OperatorKind::TestDataTable;
}
//---------------------------------------------------------------------------
double TestDataTable::baseCardinality()
// The row count
{
    return static_cast<double>(rowCount);
}
//---------------------------------------------------------------------------
void TestDataTable::deserialize(PlanReader& /*reader*/, const JSONValue& /*object*/)
// Refused
{
    refuseTestDataTableJson();
}
//---------------------------------------------------------------------------
void TestDataTable::serialize(PlanWriter& /*writer*/)
// Refused
{
    refuseTestDataTableJson();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
