#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/writes/WriteStateSlots.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Relation;
class RelationWriteLogic;
//---------------------------------------------------------------------------
/// The base of the translators of inserts, updates and deletes: the
/// format's write logic gets its states (WriteStateSlots), which the
/// translator has the logic set up, preempt and tear down.
class TableWriterTranslator : public OperatorTranslator, public WriteStateSlots {
    public:
    /// Constructor
    TableWriterTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline) : OperatorTranslator(context, op, pipeline) {}

    /// Emits the write logic's set-up with the storage, when it has a global state
    void setupGlobalState() override;
    /// Emits the write logic's clean-up, when it has a global state
    void cleanupGlobalState() override;
    /// Emits the set-up of the worker's write state, when there is one
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the preemption of the worker's write state, when there is one
    void preemptLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the worker's write state, when there is one
    void destroyLocalState(Pipeline& pipeline) override;

    protected:
    /// Asks the write logic for its state sizes and reserves the states;
    /// called once the input's translators exist
    void reserveWriteState(RelationWriteLogic& logic);
    /// The run-time relation handed to the logic's set-up
    virtual Relation* writtenRelation() = 0;
    /// The run-time relation of a table of the current transaction's
    /// database; XX000 without a database
    static Relation* storageOfTable(TableObjectId table);
    /// The global-state pointer of the per-tuple code; null without a global state
    IRPtr tupleGlobalState() const;
    /// The local-state pointer of the per-tuple code; null without a local state
    IRPtr tupleLocalState() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
