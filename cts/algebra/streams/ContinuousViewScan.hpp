#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include "rts/database/CatalogObjects.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Reads the current state of a continuous view; its output columns are the
/// view's columns. The catalog owns the view; a plan read from JSON binds it
/// anew by its index through the reader's catalog.
class ContinuousViewScan : public Scan {
    /// The scanned view, not owned
    CatalogContinuousView* view = nullptr;
    /// The view's catalog id
    TableObjectId viewId{TableObjectKind::ContinuousView, 0};

    /// The members of the plan JSON after the operator header
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor
    ContinuousViewScan(CatalogContinuousView* view, std::vector<NamedIU> attributes, TableObjectId viewId);
    /// Constructor for reading
    explicit ContinuousViewScan(PlanReader& reader);
    /// Destructor
    ~ContinuousViewScan() override;

    /// The scanned view
    CatalogContinuousView* getView() const { return view; }
    /// The view's catalog id
    TableObjectId getViewId() const { return viewId; }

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
