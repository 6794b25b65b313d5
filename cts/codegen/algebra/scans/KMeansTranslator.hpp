#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class IUSet;
class KMeans;
class KMeansScanSource;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The fixed number of passes of the k-means iteration; 0: until it converges
extern TypedSetting<uint32_t> kmeansFixedIterations;
//---------------------------------------------------------------------------
/// The translator of kmeans: Lloyd's iteration inside one plan. The input
/// pipeline stores every tuple once in a shared temp operator (the d
/// dimension values as doubles first, then the payload IUs, then two u32
/// cluster slots) and samples k of them per thread as initial centres. The
/// iteration pipeline loops while the done flag is clear; each pass zeroes
/// the per-thread accumulators, computes the means of the clusters (from
/// pass 1 on) and reassigns every tuple to its nearest centre. Pass r reads
/// the assignment from cluster slot r & 1 and writes slot (r + 1) & 1. At
/// last the translator is the source of its parent and passes every stored
/// tuple with its cluster up.
class KMeansTranslator : public ParallelTranslator {
    public:
    /// The bytes of one sample entry: a tuple pointer
    static constexpr uint64_t sampleEntrySize = 8;

    /// "kmeansInput": the input is translated and consumed here
    std::unique_ptr<Pipeline> inputPipeline;
    /// "kmeansIteration": the loop over the passes
    std::unique_ptr<Pipeline> iterationPipeline;
    /// "kmeansCalculateMeans": nested in the iteration pipeline
    std::unique_ptr<Pipeline> meansPipeline;
    /// "kmeansReassociatePoints": nested in the iteration pipeline
    std::unique_ptr<Pipeline> reassociationPipeline;
    /// The source of the three iteration pipelines
    std::unique_ptr<KMeansScanSource> scanSource;
    /// The stored tuple without its cluster slots: d doubles, then the payload IUs
    RowLayout layout;
    /// The payload IUs in set order: the required IUs of the input
    std::vector<IU*> payloadIUs;
    /// Global state: the shared temp operator
    uint32_t tempSlot = 0;
    /// Global state: the i8 spin lock taken while a thread draws its seed
    uint32_t seedLockSlot = 0;
    /// Global state: the u8 done flag of the iteration
    uint32_t doneSlot = 0;
    /// Global state: the u32 number of the current pass
    uint32_t iterationSlot = 0;
    /// Global state: the i64 number of input tuples; its first four bytes
    /// are the id counter of the trivial assignment
    uint32_t tupleCountSlot = 0;
    /// Global state: k + 1 centres of d doubles; entry k is the scratch sum
    uint32_t centresSlot = 0;
    /// Bytes of one centre
    uint64_t centreSize = 0;
    /// Bytes of one accumulator entry: an i64 count, then d double sums
    uint64_t accumulatorSize = 0;
    /// Input local state: the thread's temp operator
    uint32_t localTempSlot = 0;
    /// Input local state: the i64 count of the thread's tuples
    uint32_t localCountSlot = 0;
    /// Input local state: the thread's reservoir of tuple pointers
    uint32_t localSampleSlot = 0;
    /// Iteration local state: k accumulator entries
    uint32_t accumulatorsSlot = 0;
    /// Iteration local state: the i64 count of the thread's tuples that changed their cluster
    uint32_t changedPointsSlot = 0;

    /// Constructor; joins the parent as its source, creates the input's
    /// translator in the input pipeline and lays out the state
    KMeansTranslator(CompilationContext& context, KMeans* op, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~KMeansTranslator() override;

    /// The operator
    KMeans& kmeans() const;
    /// The number of dimensions d
    uint32_t dimensionCount() const;
    /// The number of clusters k
    uint32_t clusterCount() const;
    /// Bytes of a stored tuple: the layout and the two cluster slots
    uint64_t tupleSize() const;

    void setupGlobalState() override;
    void cleanupGlobalState() override;
    std::string displayName() override;
    void initializeLocalState(Pipeline& target) override;
    void destroyLocalState(Pipeline& target) override;
    void afterPipeline(Pipeline& target) override;
    void finishPlan(Pipeline& target) override;
    void consume(ConsumerContext& consumer) override;
    void setupJob(IRPtr jobArea) override;
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    //--- Shared emitters -------------------------------------------------------------
    /// The u32 cluster slot of a stored tuple that pass iteration reads
    IRPtr clusterSlot(IRPtr tuple, IRUInt32 iteration) const;
    /// The u32 cluster slot of a stored tuple that pass iteration writes
    IRPtr nextClusterSlot(IRPtr tuple, IRUInt32 iteration) const;
    /// The first double of a centre
    IRPtr centrePointer(IRUInt32 cluster) const;
    /// The i64 count of a cluster's accumulator in the current local state
    IRPtr accumulatorPointer(IRUInt32 cluster) const;
    /// The dimension values of a stored tuple
    std::vector<IRDouble> loadKeys(IRPtr tuple) const;
    /// The d doubles at a pointer
    std::vector<IRDouble> loadDoubles(IRPtr values) const;
    /// The squared Euclidean distance of a point and a centre
    static IRDouble emitSquaredDistance(const std::vector<IRDouble>& point, const std::vector<IRDouble>& centre);

    //--- Phases --------------------------------------------------------------------------
    /// Stores a tuple of the input and offers it to the thread's reservoir
    void consumeInput(ConsumerContext& consumer);
    /// Merges the threads' stores and samples, sets the initial centres and
    /// branches into the trivial assignment when there are at most k tuples
    void finishInput();
    /// Numbers the stored tuples 0 to n-1 in cluster slot 0
    void generateTrivialAssignment();
    /// Adds the tuples of a morsel to the accumulators of their clusters
    void consumeMeans(ConsumerContext& consumer);
    /// Sets every centre that received tuples to their mean
    void finishMeans();
    /// Assigns the tuples of a morsel to their nearest centres and counts the changes
    void consumeReassociation(ConsumerContext& consumer);
    /// Ends the iteration or starts the next pass
    void finishReassociation();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
