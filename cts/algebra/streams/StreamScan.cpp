#include "cts/algebra/streams/StreamScan.hpp"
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
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* streamScanSource = "cts/algebra/streams/StreamScan";
/// Plan reading creates stream scans through this factory
const OperatorFactoryRegistration streamScanRegistration(OperatorKind::StreamScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<StreamScan>(reader); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StreamScan::StreamScan(CatalogTable* stream, std::vector<NamedIU> attributes, TableObjectId streamId, uint32_t timeout)
    : Scan(std::move(attributes)), stream(stream), streamId(streamId), timeout(timeout)
// Constructor
{
}
//---------------------------------------------------------------------------
StreamScan::StreamScan(PlanReader& /*reader*/)
// Constructor
{
}
//---------------------------------------------------------------------------
StreamScan::~StreamScan()
// The stream belongs to the catalog
{
}
//---------------------------------------------------------------------------
void StreamScan::visit(const PlanSerializer& serializer)
// The scan's fields, "stream" (the stream's index), "timeout" and, written
// only, "streamname"; reading binds the stream through the reader's catalog
{
    serializeFields(serializer);
    uint32_t index = streamId.index();
    serializer.member("stream", &index, readJsonUInt32, writeJsonUInt32);
    serializer.member("timeout", &timeout, readJsonUInt32, writeJsonUInt32);
    if (!serializer.isReading()) {
        std::string name = stream ? stream->name : std::string();
        serializer.member("streamname", &name, readJsonString, writeJsonString);
        return;
    }
    streamId = TableObjectId(streamId.kind(), index);
    Catalog* catalog = serializer.getReader()->catalog;
    if (!catalog) throw RuntimeException(sqlstate::InternalError, sourceMessage(streamScanSource, "a stream scan can only be read with a catalog"));
    stream = &catalog->tables.at(index);
}
//---------------------------------------------------------------------------
uint64_t StreamScan::hash(OperatorHashMap* /*records*/) const
// The kind and the stream; not the columns, predicates or timeout
{
    uint64_t words[2] = {static_cast<uint64_t>(getKind()), streamId.index()};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void StreamScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same stream and timeout, and equal scan fields
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& scan = static_cast<const StreamScan&>(other);
    if (!(scan.streamId == streamId) || scan.timeout != timeout) return;
    auto mapping = equalsBase(scan);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool StreamScan::producesSingleTuple(bool /*exactlyOne*/)
// A stream's size is not fixed
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* StreamScan::getFunctionalDependencies()
// Those of the predicates
{
    return buildFunctionalDependencies(false);
}
//---------------------------------------------------------------------------
double StreamScan::estimateCardinality(OptimizerOptions& context)
// From the stream's statistics; restrictions are evaluated on its sample
// unless usesamplestream is off. Residuals alone never use the sample.
{
    if (getCardinality() >= 0) return getCardinality();
    Transaction* transaction = currentTransaction();
    if (!stream || !transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage(streamScanSource, "a stream scan is estimated only with its stream inside a transaction"));
    std::shared_ptr<TableSample> statistics = stream->getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
    setCardinality(estimateFromStatistics(context, *statistics, *stream, !restrictions.empty() && useSampleStreamSetting.get()));
    return getCardinality();
}
//---------------------------------------------------------------------------
OperatorKind StreamScan::getKind() const
// Stream scan
{
    return OperatorKind::StreamScan;
}
//---------------------------------------------------------------------------
void StreamScan::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void StreamScan::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
