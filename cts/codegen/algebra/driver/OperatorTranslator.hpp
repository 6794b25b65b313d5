#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class CompilationContext;
class ConsumerContext;
class Database;
class MorselObserver;
class Operator;
class Pipeline;
class RelationLogic;
struct TableObjectId;
//---------------------------------------------------------------------------
/// The compiler of one logical operator: reserves the global and local state
/// it needs, declares and generates its IR functions in the init step and
/// emits its part of the pipeline code. Created by the translator factory,
/// owned by the compilation context, keyed by its operator.
class OperatorTranslator {
    public:
    /// The compilation context, not owned
    CompilationContext* context;
    /// The translated operator, not owned
    Operator* op;
    /// The pipeline on which this translator consumes (its parent's), not owned
    Pipeline* pipeline;
    /// Was the context's state-object stack non-empty at construction?
    uint8_t insideStateObjectScope;
    /// Global-state offset of the operator's u64 tuple counter; 0 unless analysed
    uint32_t globalCounterOffset = 0;
    /// Local-state offset of the operator's u64 tuple counter; 0 unless analysed
    uint32_t localCounterOffset = 0;

    /// Constructor; findable through the context while the derived constructor runs
    OperatorTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline);
    /// Destructor; leaves the context's construction map
    virtual ~OperatorTranslator();
    OperatorTranslator(const OperatorTranslator&) = delete;
    OperatorTranslator& operator=(const OperatorTranslator&) = delete;

    /// 1 for a hash join, 2 for a sort, 0 otherwise
    virtual int32_t translatorKind();
    /// The morsel-output interface embedded in the translator; null when none
    virtual MorselObserver* morselOutput();
    /// Declares the IR functions (init step)
    virtual void declareFunctions();
    /// Generates the IR functions (init step)
    virtual void generateFunctions();
    /// Sets up the global state (init step)
    virtual void setupGlobalState();
    /// Releases the global state (cleanup step)
    virtual void cleanupGlobalState();
    /// The name that pipeline steps carry
    virtual std::string displayName();
    /// Initialises the pipeline's local state
    virtual void initializeLocalState(Pipeline& pipeline);
    /// Prepares the local state for a preemption
    virtual void preemptLocalState(Pipeline& pipeline);
    /// Destroys the pipeline's local state
    virtual void destroyLocalState(Pipeline& pipeline);
    /// Emitted at the start of the pipeline's code
    virtual void finishPipeline(Pipeline& pipeline);
    /// Emitted after the pipeline's code
    virtual void afterPipeline(Pipeline& pipeline);
    /// Resets the run-time state kept for the pipeline so that it can run again
    virtual void finishPlan(Pipeline& pipeline);
    /// Produces for a continuous-view update: decides whether pipelines are generated now or deferred
    virtual void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) = 0;
    /// Emits the processing of one tuple
    virtual void consume(ConsumerContext& consumer) = 0;

    /// The code generator of the context
    CodeGen& programOf() const;
};
//---------------------------------------------------------------------------
/// The database of the current transaction, whose catalog translators consult; null without one
Database* catalogOfContext();
/// The storage logic of a table of the current transaction's database, for
/// the writers; XX000 without a database or logic
RelationLogic& relationLogicOfTable(TableObjectId table);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
