#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/TempScanTranslator.hpp"
#include "cts/codegen/algebra/setops/TempTranslatorBase.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of a temp scan over a temp: reads every tuple the temp
/// stored with a job of its own and binds each column's output IU to the
/// stored value of its source IU
class TempTempScanTranslator : public TempScanTranslator {
    public:
    /// Constructor; the required IUs are not needed: every column is bound
    TempTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// "tempscan"
    std::string displayName() override;
    /// Emits the job over the temp's store by its storage kind
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of one morsel (kind 0) or of the single row (kind 1)
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// Emits the morsel loop (kind 0) or the single read (kind 1)
    void generateMorselLoop(Pipeline& pipeline) override;

    /// The temp's translator
    TempTranslatorBase* producer() const;
    /// The scan's columns bound to the positions of their source IUs among the stored attributes
    TempBindings columnBindings() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
