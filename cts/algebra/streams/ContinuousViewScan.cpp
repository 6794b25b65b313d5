#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/streams/ContinuousViewScan.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* continuousViewScanSource = "cts/algebra/streams/ContinuousViewScan.cpp";
/// Plan reading creates continuous-view scans through this factory
const OperatorFactoryRegistration continuousViewScanRegistration(OperatorKind::ContinuousViewScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<ContinuousViewScan>(reader); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ContinuousViewScan::ContinuousViewScan(CatalogContinuousView* view, std::vector<NamedIU> attributes, TableObjectId viewId)
    : Scan(std::move(attributes)), view(view), viewId(viewId)
// Constructor
{
}
//---------------------------------------------------------------------------
ContinuousViewScan::ContinuousViewScan(PlanReader& /*reader*/)
// Constructor
{
}
//---------------------------------------------------------------------------
ContinuousViewScan::~ContinuousViewScan()
// The view belongs to the catalog
{
}
//---------------------------------------------------------------------------
void ContinuousViewScan::visit(const PlanSerializer& serializer)
// The scan's fields, "continuousview" (the view's index) and, written only,
// "continuousviewname"; reading binds the view through the reader's catalog
{
    serializeFields(serializer);
    uint32_t index = viewId.index();
    serializer.member("continuousview", &index, readJsonUInt32, writeJsonUInt32);
    if (!serializer.isReading()) {
        std::string name = view ? view->name : std::string();
        serializer.member("continuousviewname", &name, readJsonString, writeJsonString);
        return;
    }
    viewId = TableObjectId(viewId.kind(), index);
    Catalog* catalog = serializer.getReader()->catalog;
    if (!catalog) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "a continuous-view scan can only be read with a catalog"));
    view = &static_cast<CatalogContinuousView&>(catalog->tableObject(viewId));
}
//---------------------------------------------------------------------------
uint64_t ContinuousViewScan::hash(OperatorHashMap* /*records*/) const
// The kind and the view; not the columns or predicates
{
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), viewId.index()};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void ContinuousViewScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same view, and equal scan fields
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const ContinuousViewScan&>(other);
    if (!(scan.viewId == viewId)) return;
    auto mapping = equalsBase(scan);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool ContinuousViewScan::producesSingleTuple(bool /*exactlyOne*/)
// The view's size is not fixed
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* ContinuousViewScan::getFunctionalDependencies()
// Those of the predicates
{
    return buildFunctionalDependencies(false);
}
//---------------------------------------------------------------------------
double ContinuousViewScan::estimateCardinality(OptimizerOptions& context)
// From the view's statistics: a distribution per numeric column, a distinct
// count per other column, all sharing one source record; with restrictions
// the count comes from the sample. Then each column estimate records its
// view column and the scan's cardinality.
{
    if (getCardinality() >= 0) return getCardinality();
    Transaction* transaction = currentTransaction();
    if (!view || !transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(continuousViewScanSource, "a continuous-view scan is estimated only with its view inside a transaction"));
    std::shared_ptr<TableSample> statistics = view->getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
    setCardinality(estimateFromStatistics(context, *statistics, *view, !restrictions.empty()));
    return getCardinality();
}
//---------------------------------------------------------------------------
OperatorKind ContinuousViewScan::getKind() const
// Continuous-view scan
{
    return OperatorKind::ContinuousViewScan;
}
//---------------------------------------------------------------------------
void ContinuousViewScan::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void ContinuousViewScan::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
