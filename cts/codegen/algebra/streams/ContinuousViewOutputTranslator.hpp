#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/streams/ContinuousViewUpdate.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/writes/WriteStateSlots.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ContinuousViewState;
class Expression;
class RelationInsertLogic;
class RelationLogic;
//---------------------------------------------------------------------------
/// The root of a continuous view's update plan: inserts every result tuple
/// of the view's query into the view's relation through the insert logic of
/// the relation's format, the view state's current version appended behind
/// the output values (the relation's hidden last column), so that scans of
/// the view pass on only the rows of one version.
class ContinuousViewOutputTranslator : public OutputTranslator, public WriteStateSlots {
    public:
    /// The view's run-time state, embedded as a constant
    ContinuousViewState* state;
    /// The logic of the view's relation
    RelationLogic* relationLogic;
    /// The insert code generator of the relation's format
    std::unique_ptr<RelationInsertLogic> insertLogic;
    /// The view query's output expressions in column order, not owned
    std::vector<Expression*> outputs;
    /// Does a row carry the version? Only when an output references an IU:
    /// a query of constants alone writes no version value.
    bool appendVersion = false;

    /// Constructor: the insert logic and its states, then the outputs' translators
    ContinuousViewOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const* outputs, uint32_t outputCount, ContinuousViewState* state, RelationLogic& relationLogic);
    /// Destructor
    ~ContinuousViewOutputTranslator() override;

    /// Emits the insert set-up with the view's relation, when the logic has a global state
    void setupGlobalState() override;
    /// Emits the insert clean-up, when the logic has a global state
    void cleanupGlobalState() override;
    /// Emits the set-up of the worker's insert state, when there is one
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the preemption of the worker's insert state, when there is one
    void preemptLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the worker's insert state, when there is one
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the insertion of the tuple's output values and the version
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
/// The update target of a continuous view: its run-time state, whose lock
/// brackets every update, and its relation, which the view's output
/// translator fills
class ContinuousViewTarget : public ContinuousViewUpdateTarget {
    /// The view's run-time state
    ContinuousViewState* state;
    /// The logic of the view's relation
    RelationLogic* relationLogic;

    public:
    /// Constructor
    ContinuousViewTarget(ContinuousViewState& state, RelationLogic& relationLogic) : state(&state), relationLogic(&relationLogic) {}

    /// The state
    const void* viewState() const override;
    /// A ContinuousViewOutputTranslator into the view's relation
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, Expression* const* outputs, uint32_t outputCount) override;
    /// Emits the exclusive locking of the state, then the clearing of its newEntries
    void emitLock(CodeGen& codegen) override;
    /// Emits the unlocking of the state
    void emitUnlock(CodeGen& codegen) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
