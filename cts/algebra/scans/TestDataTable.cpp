#include "cts/algebra/scans/TestDataTable.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/RandomPositionSampler.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <string>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* testDataTableSource = "cts/algebra/scans/TestDataTable";
/// The most values per column whose hashes the distinct count reads
constexpr uint64_t testDataTableHashedValues = 1000;
/// The seed of the positions drawn from larger tables
constexpr uint64_t testDataTableSampleSeed = 0x1000000000000021ull;
//---------------------------------------------------------------------------
/// Raises the refusal of plan JSON
[[noreturn]] void refuseTestDataTableJson()
// An internal error: only code building plans directly creates the operator
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(testDataTableSource, "TestDataTable doesn't support JSON serialization"));
}
//---------------------------------------------------------------------------
/// The attributes of the type ids: nameless, not nullable IUs named by position
std::vector<NamedIU> testDataTableAttributes(const std::vector<uint8_t>& typeIds)
// "inMemoryTableAttr0", "inMemoryTableAttr1", ...
{
    std::vector<NamedIU> attributes;
    attributes.reserve(typeIds.size());
    for (size_t index = 0; index < typeIds.size(); ++index) attributes.push_back({"inMemoryTableAttr" + std::to_string(index), std::make_unique<IU>(typeword::make(static_cast<SqlTypeId>(typeIds[index])), "")});
    return attributes;
}
//---------------------------------------------------------------------------
/// The number of distinct values of a column of rows rows, by the hashes of
/// their bytes: all values up to 1000 rows, else 1000 positions drawn at random
double testDataTableDistinctCount(const TestDataTable::Column& column, uint64_t rows)
// Colliding hashes count once
{
    uint64_t width = column.byteLength / rows;
    tsl::hopscotch_set<uint64_t> hashes;
    if (rows <= testDataTableHashedValues) {
        for (uint64_t row = 0; row < rows; ++row) hashes.insert(hashBytes(column.data + row * width, width, 0));
    } else {
        RandomPositionSampler positions(testDataTableSampleSeed, rows);
        for (uint64_t drawn = 0; drawn < testDataTableHashedValues; ++drawn) hashes.insert(hashBytes(column.data + positions.next() * width, width, 0));
    }
    return static_cast<double>(hashes.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TestDataTable::TestDataTable(const std::vector<uint8_t>& typeIds, std::vector<Column> columns, uint64_t valueWidth)
    : Scan(testDataTableAttributes(typeIds)), columns(std::move(columns)), rowCount(0)
// The columns must match the attributes: estimation and code generation read them by position
{
    if (this->columns.size() != typeIds.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(testDataTableSource, "TestDataTable needs one column per type"));
    if (!this->columns.empty() && valueWidth) rowCount = this->columns.front().byteLength / valueWidth;
}
//---------------------------------------------------------------------------
TestDataTable::TestDataTable(PlanReader& /*reader*/)
    : rowCount(0)
// Refused
{
    refuseTestDataTableJson();
}
//---------------------------------------------------------------------------
TestDataTable::~TestDataTable()
// The data belongs to the plan's builder
{
}
//---------------------------------------------------------------------------
uint64_t TestDataTable::hash(OperatorHashMap* /*records*/) const
// The kind, the row count and the buffers' addresses
{
    std::vector<uint64_t> words{static_cast<uint64_t>(getKind()), rowCount};
    for (auto& column : columns) words.push_back(reinterpret_cast<uint64_t>(column.data));
    return hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
}
//---------------------------------------------------------------------------
void TestDataTable::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same buffers (not merely equal contents) and equal scan fields
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& table = static_cast<const TestDataTable&>(other);
    if (table.rowCount != rowCount || table.attributes.size() != attributes.size() || table.columns.size() != columns.size()) return;
    for (size_t index = 0; index < columns.size(); ++index)
        if (table.columns[index].data != columns[index].data) return;
    auto mapping = equalsBase(table);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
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
// Distinct counts from the values' hashes, then the row count times the
// predicates' selectivity; no rows, no output
{
    if (getCardinality() >= 0) return getCardinality();
    for (size_t index = 0; index < attributes.size(); ++index) attributes[index].iu->estimate = makeDistinctEstimate((rowCount <= 1) ? 1.0 : testDataTableDistinctCount(columns[index], rowCount));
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
