#include "cts/codegen/algebra/writes/IndexBuildResultAcceptor.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/writes/IndexOutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The output translator of a bulk load: every row becomes an entry of the
/// worker's bulk-load state; after the pipeline the states are sorted,
/// handed to the global state and written into the trees in two phases
class IndexBuildTranslator final : public IndexOutputTranslator {
    /// The offset of the global bulk-load state
    uint32_t globalStateOffset;
    /// The offset of the thread-local bulk-load state
    uint32_t localStateOffset;

    /// The global bulk-load state
    IRPtr globalOperator() const { return context->statePointer(globalStateOffset); }
    /// The current thread's bulk-load state
    IRPtr localOperator() const { return pipeline->localStatePointer(*context, localStateOffset); }
    /// The run-time index as a constant
    IRPtr indexPointer() const { return IRPtr(*context->codegen, index); }

    public:
    /// Constructor; reserves both states
    IndexBuildTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, PartitionedIndex* index)
        : IndexOutputTranslator(context, pipeline, statement, index), globalStateOffset(context.allocateState(logic->bulkLoadStateSize(), 0)), localStateOffset(pipeline->allocateLocalState(logic->bulkLoadStateSize(), 0)) {}

    /// Constructs the global state
    void setupGlobalState() override { logic->generateBulkLoadInit(globalOperator(), indexPointer()); }
    /// Destroys the global state
    void cleanupGlobalState() override { logic->generateBulkLoadDestroy(globalOperator()); }
    /// Constructs the thread's state
    void initializeLocalState(Pipeline& target) override {
        if (&target == pipeline) logic->generateBulkLoadInit(localOperator(), indexPointer());
    }
    /// Destroys the thread's state
    void destroyLocalState(Pipeline& target) override {
        if (&target == pipeline) logic->generateBulkLoadDestroy(localOperator());
    }
    /// Stores the row's entry
    void consume(ConsumerContext& consumer) override {
        IndexEntryValues entry = evaluateEntry(consumer);
        logic->generateStoreEntry(localOperator(), entry.keys.data(), static_cast<uint32_t>(entry.keys.size()), entry.tid);
    }
    /// Sorts the threads' entries, collects them and builds the trees
    void afterPipeline(Pipeline& target) override;
};
//---------------------------------------------------------------------------
void IndexBuildTranslator::afterPipeline(Pipeline& target)
// Local sorts per thread state, the donations, then one step per phase
{
    if (&target != pipeline) return;
    target.addPerObjectStep(*context, this, localStateOffset, "bulkLoadFinishCollect", [this](ConsumerContext&, IRPtr local) { logic->generateSortLocal(globalOperator(), local); });
    Pipeline::forEachThreadState(*context, [this]() { logic->generateDonateEntryMemory(globalOperator(), localOperator()); });
    for (uint32_t phase = 0; phase != logic->bulkLoadPhaseCount(); ++phase) {
        target.addStep(
            *context, this, "bulkLoadAdditional", [this, phase](IRPtr job) { logic->generatePhaseSetup(phase, globalOperator(), job); },
            [this, phase](ConsumerContext&, IRPtr workItem) { logic->generatePhaseWork(phase, globalOperator(), workItem); },
            [this, phase](IRPtr job) { logic->generatePhaseFinish(phase, globalOperator(), job); });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexBuildResultAcceptor::~IndexBuildResultAcceptor()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputTranslator> IndexBuildResultAcceptor::createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement)
// Over every output column in order: the key columns, then the tuple id
{
    return std::make_unique<IndexBuildTranslator>(context, rootPipeline, statement, index);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
