#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/TempTranslatorBase.hpp"
#include "cts/codegen/types/RowSerializer.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of a temp that keeps its tuples serialised in run-time
/// temp operators: one per thread while the input runs, merged into the
/// global one afterwards, which readers scan one chunk per morsel
class TempTranslator : public TempTranslatorBase {
    public:
    /// The global-state offset of the global temp operator
    uint32_t globalOffset = 0;
    /// The local-state offset of the thread's temp operator in the input pipeline
    uint32_t localOffset = 0;
    /// The serialised form of one stored tuple
    RowSerializer serializer;

    /// Constructor
    TempTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~TempTranslator() override;

    /// 0: run-time temp operators
    uint32_t storageKind() const override;
    /// "temp"
    std::string displayName() override;
    /// Emits the construction of the global temp operator
    void setupGlobalState() override;
    /// Emits the destruction of the global temp operator
    void cleanupGlobalState() override;
    /// Emits the construction of the thread's temp operator of the input pipeline
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the thread's temp operator of the input pipeline
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the merge of every thread's temp operator into the global one after the input pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the emptying of the global temp operator before the input pipeline runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the storing of an input tuple
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of a scan job over the global temp operator
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of one chunk, binding the stored IUs
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// Emits the scan job over the global temp operator at the job area
    void emitScanJob(IRPtr jobArea) const;
    /// Emits the loop "Tuples" over the chunk of the morsel, binding as given with the value flag
    void emitTupleLoop(ConsumerContext& consumer, IRPtr morsel, uint8_t flag, const TempBindings& bindings) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
