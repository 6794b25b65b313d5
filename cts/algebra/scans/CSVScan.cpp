/*
 * Describes a scan of a delimited text file to the optimizer and to the plan JSON, without ever
 * looking at the file. Since the contents are unknown at plan time, the answers on row count, keys
 * and column statistics are fixed and cautious. Reading and writing a plan share one member list
 * in visit, so both directions stay in step. The nullability recorded at construction is kept
 * apart from the attributes' types, which may change later, and visit reconciles the two.
 */
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates CSV scans through this factory
const OperatorFactoryRegistration csvScanRegistration(OperatorKind::CSVScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<CSVScan>(reader); });
/// The cardinality assumed for any file
constexpr double csvScanRows = 100000.0;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVScan::CSVScan(std::string fileName, std::vector<NamedIU> attributes, CSVOptions options)
    : Scan(std::move(attributes)), fileName(std::move(fileName)), options(std::move(options))
// The declared nullability from the attributes' types as analysed
{
    // The parameter attributes hides the member of that name and was already moved into Scan, so
    // the loop has to go through getAttributes(). Entry k belongs to attribute k.
    for (auto& attribute : getAttributes()) declaredNullable.push_back(typeword::isNullable(attribute.iu->type));
}
//---------------------------------------------------------------------------
CSVScan::CSVScan(PlanReader& /*reader*/)
// Constructor
{
}
//---------------------------------------------------------------------------
CSVScan::~CSVScan()
// Destructor
{
}
//---------------------------------------------------------------------------
void CSVScan::visit(const PlanSerializer& serializer)
// The scan's fields, "fileName", "options"
{
    // Must come first: when reading, the attributes exist only after this call, and the
    // nullability below is derived from their types.
    serializeFields(serializer);
    serializer.member("fileName", &fileName, readJsonString, writeJsonString);
    serializer.member("options", &options, readJsonCSVOptions, writeJsonCSVOptions);
    // "nullable" only where a predicate narrowed an attribute's type
    std::vector<bool> typesNullable;
    for (auto& attribute : getAttributes()) typesNullable.push_back(typeword::isNullable(attribute.iu->type));
    if (serializer.isReading()) {
        std::vector<bool> stored;
        serializer.member("nullable", &stored, readJsonBoolVector, writeJsonBoolVector, JSONSerializer::Optional);
        // A missing member leaves stored empty, which means the types still tell the declared
        // nullability. The writing branch omits the member in just that case, so a round trip
        // restores the same vector.
        declaredNullable = stored.empty() ? typesNullable : stored;
    } else if (declaredNullable != typesNullable) {
        // For example, two columns declared {true, true} whose first was narrowed have types
        // {false, true}; the vectors differ, so {true, true} is written.
        serializer.member("nullable", &declaredNullable, readJsonBoolVector, writeJsonBoolVector, JSONSerializer::Optional);
    }
}
//---------------------------------------------------------------------------
void CSVScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same file with the same options, and equal scan fields
{
    // Cleared first, so that each early return below reports the operators as not equal.
    result.reset();
    if (other.getKind() != getKind()) return;
    // The cast relies on the kind check just above.
    auto& scan = static_cast<const CSVScan&>(other);
    if (scan.fileName != fileName || !(scan.options == options)) return;
    auto mapping = equalsBase(scan);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool CSVScan::producesSingleTuple(bool /*exactlyOne*/)
// The file's size is unknown
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* CSVScan::getFunctionalDependencies()
// Those of the predicates
{
    // InlineTable passes true here when it has at most one row; a file gives no such guarantee, in
    // line with producesSingleTuple.
    return buildFunctionalDependencies(false);
}
//---------------------------------------------------------------------------
double CSVScan::estimateCardinality(OptimizerOptions& /*context*/)
// A fixed guess; nothing is known about the columns
{
    // A negative cardinality means that no estimate is stored yet.
    if (getCardinality() >= 0) return getCardinality();
    // The scan's predicates do not lower this number: a filtered scan is also put at 100000 rows.
    setCardinality(csvScanRows);
    for (auto& attribute : attributes) attribute.iu->estimate = makeUnknownEstimate();
    return getCardinality();
}
//---------------------------------------------------------------------------
OperatorKind CSVScan::getKind() const
// CSV scan
{
    return OperatorKind::CSVScan;
}
//---------------------------------------------------------------------------
void CSVScan::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void CSVScan::serialize(PlanWriter& writer)
// The header and the members
{
    // visit writes through the scope's serializer, so the scope must stay alive until visit
    // returns.
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
