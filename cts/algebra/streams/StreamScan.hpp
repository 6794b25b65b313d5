#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include "rts/database/CatalogObjects.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PlanReader;
//---------------------------------------------------------------------------
/// The timeout of the stream scan of a query that names a stream
constexpr uint32_t streamQueryTimeout = 50000;
//---------------------------------------------------------------------------
/// Reads a stream: a catalog table whose rows are appended continuously.
/// The run-time scan hands out new rows until none arrived for timeout
/// milliseconds. The catalog owns the stream; a plan read from JSON binds it
/// anew by its index through the reader's catalog.
class StreamScan : public Scan {
    /// The scanned stream, not owned
    CatalogTable* stream = nullptr;
    /// The stream's catalog id
    TableObjectId streamId{TableObjectKind::Stream, 0};
    /// The milliseconds without a new row after which the run-time scan ends
    uint32_t timeout = 10000;

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; the attributes are the stream's columns in catalog order
    StreamScan(CatalogTable* stream, std::vector<NamedIU> attributes, TableObjectId streamId, uint32_t timeout);
    /// Constructor for reading
    explicit StreamScan(PlanReader& reader);
    /// Destructor
    ~StreamScan() override;

    /// The scanned stream
    CatalogTable* getStream() const { return stream; }
    /// The stream's catalog id
    TableObjectId getStreamId() const { return streamId; }
    /// The timeout in milliseconds
    uint32_t getTimeout() const { return timeout; }

    uint64_t hash(OperatorHashMap* records) const override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    OperatorKind getKind() const override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
