/*
 * Implements how a k-means operator behaves inside a query plan: comparison, dependencies,
 * cardinality, optimisation, IU rewriting and plan reading and writing. The operator keeps its
 * input's tuples and adds one IU per dimension plus a cluster id. It is either built complete from
 * its parts, or created empty by the registered factory and then filled by deserialize. Reading
 * and writing share visit, so both use the same members in the same order. Until an empty operator
 * is filled its cluster id is null, which is why several methods test it first.
 */
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char kMeansSource[] = "cts/algebra/scans/KMeans.cpp";
//---------------------------------------------------------------------------
/// Plan reading creates k-means operators through this factory
const OperatorFactoryRegistration kMeansRegistration(OperatorKind::KMeans, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<KMeans>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
KMeans::KMeans(OperatorPtr input, std::vector<ComputedIU> dimensions, uint32_t numClusters)
    : UnaryOperator(std::move(input)), dimensions(std::move(dimensions)), numClusters(numClusters)
// Constructor
{
    // The parameter of the same name hides the member and has already been moved from, so this->
    // is needed to reach the dimensions actually kept.
    setComputedIUOwner(this->dimensions, this);
    attachIU(clusterId, this, std::make_unique<IU>(typeword::make(SqlTypeId::Integer), "clusterId"));
    markBarrier();
}
//---------------------------------------------------------------------------
KMeans::KMeans()
// Constructor
{
    // visit handles just the inputs, dimensions, cluster count and cluster id, so the barrier mark
    // is set here as in the other constructor.
    markBarrier();
}
//---------------------------------------------------------------------------
KMeans::~KMeans()
// Destructor
{
    // The explicit reset keeps this order even if the fields are declared in another order later.
    clusterId.reset();
}
//---------------------------------------------------------------------------
void KMeans::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs, cluster counts and dimensions; dimension IUs and cluster ids map pairwise
{
    // Cleared first, so that each early return below reports "not equal".
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& kMeans = static_cast<const KMeans&>(other);
    // The size check also keeps the index into the other operator's dimensions within bounds in
    // the loop below.
    if (kMeans.dimensions.size() != dimensions.size() || kMeans.numClusters != numClusters) return;
    // A missing cluster id on either side, or on both, counts as not equal.
    if (!clusterId || !kMeans.clusterId || kMeans.clusterId->type != clusterId->type) return;
    std::optional<IUMapping> mapping = compareOperatorInputs(*this, other, state);
    if (!mapping) return;
    for (size_t index = 0; index < dimensions.size(); ++index) {
        auto& mine = dimensions[index];
        auto& theirs = kMeans.dimensions[index];
        // Dimensions are compared by position: (x, y) against (y, x) tests x with y first and
        // fails unless the mapping makes them equal.
        if (mine.iu->type != theirs.iu->type || !mine.expression->equalsWithMappingGuarded(*theirs.expression, *mapping)) return;
        // Added only after its own expression matched, so an expression is compared under the
        // input's pairs and those of earlier dimensions.
        mapping->add(theirs.iu.get(), mine.iu.get());
    }
    mapping->add(kMeans.clusterId.get(), clusterId.get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool KMeans::producesSingleTuple(bool exactlyOne)
// One output tuple per input tuple
{
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* KMeans::getFunctionalDependencies()
// The input's, and the dimensions determine the cluster
{
    // Built on the first call and served from the cache afterwards.
    if (!getCachedFunctionalDependencies()) {
        auto dependencies = copyInputDependencies(*this);
        IUSet determinant;
        for (auto& dimension : dimensions) determinant.insert(dimension.iu.get());
        // With dimensions x and y this records {x, y} -> clusterId. Without dimensions the
        // determinant is empty, which means one cluster id for all tuples.
        if (clusterId) dependencies->addDependency(determinant, clusterId.get());
        cacheFunctionalDependencies(std::move(dependencies));
    }
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double KMeans::estimateCardinality(OptimizerOptions& context)
// The input's estimate, recomputed on every call and not stored
{
    // The cluster count plays no part: an input estimated at 1000 tuples with 5 clusters gives
    // 1000, not 5.
    return input->estimateCardinalityGuarded(context);
}
//---------------------------------------------------------------------------
void KMeans::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input, the dimensions, then the cluster id
{
    optimizeInputAndMembers(*this, context, phase);
}
//---------------------------------------------------------------------------
void KMeans::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Unless the subtree needs no rewrite, the dimensions are remapped and unnesting fails
{
    // The remapping comes before the throw, so the subtree may already be changed when the
    // exception leaves.
    if (rewriteIUsTransparent(*this, equivalence, self, pinned)) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(kMeansSource, "KMeans does not support unnesting"));
}
//---------------------------------------------------------------------------
OperatorKind KMeans::getKind() const
// K-means
{
    return OperatorKind::KMeans;
}
//---------------------------------------------------------------------------
int KMeans::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The dimension IUs, then the cluster id; the input's pass
{
    // The entries point at the owning pointers inside the vector, so they dangle once dimensions
    // is resized or reallocated.
    for (auto& dimension : dimensions)
        if (!onlyUsed || dimension.iu->firstUse()) ius.push_back(&dimension.iu);
    if (clusterId && (!onlyUsed || clusterId->firstUse())) ius.push_back(&clusterId);
    // Not the number of entries added: it is 1 even when none were.
    return 1;
}
//---------------------------------------------------------------------------
void KMeans::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The dimension expressions
{
    for (auto& dimension : dimensions) expressions.push_back(&dimension.expression);
}
//---------------------------------------------------------------------------
void KMeans::visit(const PlanSerializer& serializer)
// The dimension records hold "iu" and "expr"
{
    serializeInputs(serializer);
    serializer.recordList("dimensions", dimensions, false, [this](ComputedIU& dimension, const PlanSerializer& element) {
        element.iu("iu", this, dimension.iu, false);
        element.expression("expr", dimension.expression, ExpressionParent(this), false);
    });
    serializer.member("numClusters", &numClusters, readJsonUInt32, writeJsonUInt32);
    // When reading, this fills the id that the empty constructor left null.
    serializer.iu("clusterId", this, clusterId, false);
}
//---------------------------------------------------------------------------
void KMeans::deserialize(PlanReader& reader, const JSONValue& object)
// The members; reading makes the operator producer and parent of them
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void KMeans::serialize(PlanWriter& writer)
// The header, then the members
{
    // The scope owns the serializer, so it must live until visit returns.
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
