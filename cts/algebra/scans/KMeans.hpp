#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The table function kmeans: assigns every input tuple to one of a fixed
/// number of clusters computed by k-means over numeric dimensions. The
/// output is the input tuple extended by the dimension IUs and the cluster
/// id. A barrier that refuses the IU rewrite of unnesting.
class KMeans : public UnaryOperator {
    /// The clustering dimensions: the IU and the expression computing it
    std::vector<ComputedIU> dimensions;
    /// The number of clusters
    uint32_t numClusters = 0;
    /// The cluster of the tuple ("clusterId", integer, not nullable)
    std::unique_ptr<IU> clusterId;

    /// The members after the header, in plan order
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor; takes the dimensions over as producer and parent and creates the cluster id
    KMeans(OperatorPtr input, std::vector<ComputedIU> dimensions, uint32_t numClusters);
    /// Constructor for reading
    KMeans();
    /// Destructor; the cluster id dies before the dimensions
    ~KMeans() override;

    /// The dimensions
    const std::vector<ComputedIU>& getDimensions() const { return dimensions; }
    /// The number of clusters
    uint32_t getNumClusters() const { return numClusters; }
    /// The cluster id
    IU* getClusterId() const { return clusterId.get(); }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
