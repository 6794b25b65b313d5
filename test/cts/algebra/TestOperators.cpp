/*
 * Provides a leaf operator whose columns, row count and key a test sets directly, and helpers that
 * build expressions and map values over such columns. The estimate, the single-tuple test and the
 * functional dependencies derive from those few members; the estimate and the dependencies are
 * computed on first request and then kept. Reading and writing plan JSON run through one shared
 * member list, and reading relies on a live TestScanScope, which swaps the factory for the scan's
 * kind.
 */
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Writes a row count, whole counts as integers
void writeTestScanRows(JSONWriter& writer, const void* field)
// Whole counts below 2^53 are exact as integers
{
    double rows = *static_cast<const double*>(field);
    // NaN, infinity and -1 fail the range test and 2.5 the floor test, so they go to writeDouble;
    // 100 passes both and is written as an integer. The range test also keeps the cast below
    // defined.
    if (rows >= 0 && rows < 9007199254740992.0 && std::floor(rows) == rows)
        writer.writeUnsigned(static_cast<uint64_t>(rows));
    else
        writer.writeDouble(rows);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TestScan::TestScan(uint32_t table, unsigned columnCount, double rows, TypeWord type)
    : table(table), rows(rows)
// Names the columns by their positions
{
    columns.resize(columnCount);
    for (unsigned index = 0; index < columnCount; ++index) attachIU(columns[index], this, std::make_unique<IU>(type, "c" + std::to_string(index)));
}
//---------------------------------------------------------------------------
TestScan::TestScan(uint32_t table, std::vector<std::pair<std::string, TypeWord>> columnTypes, double rows, std::vector<uint32_t> key)
    : table(table), rows(rows), key(std::move(key))
// One IU per entry
{
    for (auto& [name, type] : columnTypes) attachIU(columns.emplace_back(), this, std::make_unique<IU>(type, name));
}
//---------------------------------------------------------------------------
IU* TestScan::column(const std::string& name) const
// A linear search
{
    // With duplicate names the first column wins, so the columns of namelessColumns can only be
    // told apart by position.
    for (auto& iu : columns)
        if (iu->name == name) return iu.get();
    return nullptr;
}
//---------------------------------------------------------------------------
void TestScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same table, row count, key and column types; the columns map pairwise
{
    result.reset();
    // The kind is the only check before the cast, so an operator that reports TableScan here must
    // be a TestScan. An early return leaves the result empty, which means not equal.
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const TestScan&>(other);
    // Equal column counts make the indexing in the loop valid. Names are not compared, so scans
    // that differ only in column names are equal.
    if (scan.table != table || scan.rows != rows || scan.key != key || scan.columns.size() != columns.size()) return;
    IUMapping mapping;
    for (size_t index = 0; index < columns.size(); ++index) {
        if (scan.columns[index]->type != columns[index]->type) return;
        mapping.add(scan.columns[index].get(), columns[index].get());
    }
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool TestScan::producesSingleTuple(bool exactlyOne)
// By the row count
{
    // Rows of 0 give false for exactlyOne and true otherwise; rows of 1 give true for both.
    return exactlyOne ? rows == 1 : rows <= 1;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* TestScan::getFunctionalDependencies()
// The key determines every column
{
    // Built once and kept, so a key changed after the first call has no effect. Without a key the
    // object exists but gets no dependency, and callers still receive a non-null pointer.
    if (!dependencies) {
        dependencies = std::make_unique<FunctionalDependencies>();
        if (!key.empty()) {
            IUSet keySet, all;
            // The position picks the overload by index, which does no bounds check, so each key
            // entry must be below the column count. Key {0} over c0, c1, c2 gives the key set {c0}
            // determining all three.
            for (uint32_t position : key) keySet.insert(column(position));
            for (auto& iu : columns) all.insert(iu.get());
            dependencies->addKey(std::move(keySet), all);
        }
    }
    return dependencies.get();
}
//---------------------------------------------------------------------------
double TestScan::estimateCardinality(OptimizerOptions& /*context*/)
// The row count
{
    // A negative cardinality counts as not yet estimated. The first call stores the row count, and
    // later calls return the stored value even if rows has changed.
    if (getCardinality() < 0) setCardinality(rows);
    return getCardinality();
}
//---------------------------------------------------------------------------
void TestScan::optimize(OptimizerOptions& /*context*/, OptimizerPhase phase, OperatorPtr& /*self*/)
// Records the phase
{
    phases.push_back(phase);
}
//---------------------------------------------------------------------------
void TestScan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// As every leaf
{
    equivalence.rewriteLeaf(self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind TestScan::getKind() const
// A table scan
{
    return OperatorKind::TableScan;
}
//---------------------------------------------------------------------------
OperatorShape TestScan::getShape() const
// A leaf
{
    return OperatorShape::Scan;
}
//---------------------------------------------------------------------------
OperatorPtr* TestScan::getInputSlot(unsigned /*index*/)
// No inputs
{
    return nullptr;
}
//---------------------------------------------------------------------------
int TestScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The columns
{
    // The caller gets the addresses of the owning slots, not of the IUs, so columns must not grow
    // or shrink while they are in use.
    for (auto& iu : columns)
        if (!onlyUsed || iu->firstUse()) ius.push_back(&iu);
    return 0;
}
//---------------------------------------------------------------------------
void TestScan::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// None
{
}
//---------------------------------------------------------------------------
void TestScan::propagateBarrier()
// No inputs
{
}
//---------------------------------------------------------------------------
void TestScan::visitFields(const PlanSerializer& serializer)
// Table, columns, rows, key
{
    // Both directions use this list, so a member added here is read and written alike, and its
    // place here is its place in the text.
    serializer.member("table", &table, readJsonUInt32, writeJsonUInt32, table ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.recordList("columns", columns, false, [this](std::unique_ptr<IU>& iu, const PlanSerializer& element) { element.iu("iu", this, iu, false); });
    serializer.member("rows", &rows, readJsonDouble, writeTestScanRows, JSONSerializer::Optional);
    serializer.member("key", &key, readJsonUInt32List, writeJsonUInt32List, key.empty() ? JSONSerializer::Omit : JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
void TestScan::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void TestScan::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
TestScanScope::TestScanScope()
    : previous(replaceOperatorFactory(OperatorKind::TableScan, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<TestScan>(); }))
// Keeps the reader it replaces
{
}
//---------------------------------------------------------------------------
TestScanScope::~TestScanScope()
// Puts the replaced reader back
{
    // Scopes must end in the reverse order of their creation, since each restores the factory it
    // found, which for an inner scope is the outer one's.
    replaceOperatorFactory(OperatorKind::TableScan, previous);
}
//---------------------------------------------------------------------------
std::vector<std::pair<std::string, TypeWord>> namelessColumns(unsigned count, TypeWord type)
// Empty names
{
    return std::vector<std::pair<std::string, TypeWord>>(count, {"", type});
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ref(IU* iu)
// A new reference
{
    return std::make_unique<IURefExpression>(iu);
}
//---------------------------------------------------------------------------
IU* addMapValue(Map& map, std::unique_ptr<Expression> expression, std::string name)
// The map becomes the value's producer and parent
{
    // Taken before the next line moves the expression away and leaves the pointer null.
    TypeWord type = expression->getType();
    map.values.emplace_back(&map, std::make_unique<IU>(type, std::move(name)), std::move(expression));
    // The IU lives on the heap, so this pointer stays valid when later values make the vector
    // reallocate.
    return map.values.back().iu.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
