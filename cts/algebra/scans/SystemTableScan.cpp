#include "cts/algebra/scans/SystemTableScan.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates system-table scans through this factory
const OperatorFactoryRegistration systemTableScanRegistration(OperatorKind::SystemTableScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<SystemTableScan>(reader); });
/// The rows assumed for every system table
constexpr double systemTableScanRows = 1000.0;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SystemTableScan::SystemTableScan(std::vector<NamedIU> attributes, uint32_t table)
    : Scan(std::move(attributes)), table(table)
// Constructor
{
}
//---------------------------------------------------------------------------
SystemTableScan::SystemTableScan(PlanReader& /*reader*/)
// Constructor
{
}
//---------------------------------------------------------------------------
SystemTableScan::~SystemTableScan()
// Destructor
{
}
//---------------------------------------------------------------------------
void SystemTableScan::visit(const PlanSerializer& serializer)
// The scan's fields, then "table"; the number is not checked against the registry
{
    serializeFields(serializer);
    serializer.member("table", &table, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
uint64_t SystemTableScan::hash(OperatorHashMap* /*records*/) const
// The kind and the table; not the columns or predicates
{
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), table};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void SystemTableScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same table, and equal scan fields
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const SystemTableScan&>(other);
    if (scan.table != table) return;
    auto mapping = equalsBase(scan);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool SystemTableScan::producesSingleTuple(bool /*exactlyOne*/)
// The table's size is not known
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* SystemTableScan::getFunctionalDependencies()
// Those of the predicates
{
    return buildFunctionalDependencies(false);
}
//---------------------------------------------------------------------------
double SystemTableScan::estimateCardinality(OptimizerOptions& context)
// Unknown values in every column; the assumed rows times the predicates' selectivity
{
    if (getCardinality() >= 0) return getCardinality();
    double rows = baseCardinality();
    for (auto& attribute : attributes) attribute.iu->estimate = makeUnknownEstimate();
    setCardinality(std::max(1.0, restrictionSelectivity(context, static_cast<uint64_t>(rows)) * rows));
    return getCardinality();
}
//---------------------------------------------------------------------------
OperatorKind SystemTableScan::getKind() const
// System-table scan
{
    return OperatorKind::SystemTableScan;
}
//---------------------------------------------------------------------------
double SystemTableScan::baseCardinality()
// A fixed assumption
{
    return systemTableScanRows;
}
//---------------------------------------------------------------------------
void SystemTableScan::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void SystemTableScan::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
