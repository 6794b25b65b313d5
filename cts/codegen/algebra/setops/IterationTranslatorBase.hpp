#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class ExpressionPtr;
class Iteration;
class IterationIncrementScan;
class TransientValue;
//---------------------------------------------------------------------------
/// The shared part of the translators of a recursive query: the seed is
/// translated in the initial pipeline, one recursive step in the recursive
/// pipeline, which the parent pipeline repeats while the loop test holds.
/// Every pass runs again exactly the pipelines on the way from the recursive
/// pipeline to an increment scan (the reset list); all tuples of all passes
/// end in one result store that the parent pipeline scans after the loop.
class IterationTranslatorBase : public ParallelTranslator {
    public:
    /// The pipeline of the left input (the seed), owned
    std::unique_ptr<Pipeline> initialPipeline;
    /// The pipeline of the right input (one recursive step), owned
    std::unique_ptr<Pipeline> recursivePipeline;
    /// The IUs the parent needs
    IUSet requiredIUs;
    /// The pipelines that depend on the increment, re-run in every pass; sorted by address once the inputs are translated
    std::vector<Pipeline*> resetList;

    /// Constructor; joins the parent pipeline as its source and translates both inputs with their column expressions
    IterationTranslatorBase(CompilationContext& context, Iteration* op, Pipeline& pipeline, IUSet* requiredIUs);
    /// Destructor
    ~IterationTranslatorBase() override;

    /// The iteration
    Iteration& iteration() const;
    /// The type words of the output columns in column order
    std::vector<TypeWord> columnTypes() const;
    /// The column position of an output IU of the iteration; ~0u when it is none
    uint32_t columnPosition(const IU* iu) const;
    /// The column expressions of the pipeline's tuples: leftColumns for the initial, rightColumns for the recursive pipeline, else null
    const std::vector<ExpressionPtr>* columnsOf(const Pipeline& pipeline) const;
    /// Does a reset of the pipeline empty the result? For the parent pipeline
    /// (an outer pass runs the iteration again) and for the initial pipeline
    /// (its seed runs again because it reads an outer iteration's increment)
    bool resetEmptiesResult(const Pipeline& pipeline) const;
    /// Emits the values of a consumed tuple, each column expression evaluated
    /// as its column's type; owned keeps computed strings until they are stored
    std::vector<SQLValue> evaluateColumns(ConsumerContext& consumer, const std::vector<ExpressionPtr>& columns, std::vector<TransientValue>& owned) const;
    /// Appends the pipelines from the recursive pipeline to the top of the state-object stack (an increment scan is being constructed)
    void addResetPipelines();
    /// Emits the pass preparation: the cancellation check, then the reset of every pipeline of the reset list
    void emitPassPreparation();
    /// Emits the binding of the required IUs to the values of their columns and consumes
    void bindAndConsume(ConsumerContext& consumer, const std::vector<SQLValue>& values) const;

    protected:
    /// Sorts the reset list and registers the initial pipeline and the repetition of the recursive one on the parent
    void registerPipelines(PipelineCondition loopTest);
};
//---------------------------------------------------------------------------
/// Binds the IUs of an increment scan, which stand for columns of its
/// iteration, to the values of those columns
class IncrementScanBindings {
    /// Per bound IU: the IU and the column position
    std::vector<std::pair<IU*, uint32_t>> bindings;

    public:
    /// Constructor; every required IU of the scan with the column its "originalIU" names
    IncrementScanBindings(const IterationIncrementScan& scan, const IterationTranslatorBase& iteration, const IUSet& requiredIUs);

    /// Binds the IUs to the values of their columns and consumes
    void bindAndConsume(ConsumerContext& consumer, const std::vector<SQLValue>& values) const;
};
//---------------------------------------------------------------------------
/// Finds the translator of the increment scan's iteration, which is still
/// constructing its recursive input, and gives it the scan's pipeline path
/// for its reset list; XX000 when the scan has no iteration translator
IterationTranslatorBase& attachIncrementScan(CompilationContext& context, IterationIncrementScan& scan);
/// A scan that reads what the pipeline source fills (a join's magic set, fed
/// by the join's left input, or an early probe of the join's hash table) is
/// being constructed: every enclosing iteration
/// that runs source again in each pass gives the scan's pipeline path to its
/// reset list as well, so the scan and what reads it run again too
void attachPassDependentScan(CompilationContext& context, Operator& scanned, Pipeline& source);
/// A further scan of a shared producer (a common table expression read
/// twice) is being constructed: every enclosing iteration whose increment
/// the producer reads, directly or through the producers of its own temp
/// scans, gives the scan's pipeline path to its reset list, so that the
/// scan reads the producer's rows of each pass
void attachProducerScan(CompilationContext& context, Operator& scan, Operator& producer);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
