#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/TempScanTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class SetOperationTranslator;
//---------------------------------------------------------------------------
/// A temp scan over the result of a set operation: the set operation's own
/// group scan with the temp scan's IUs bound in place of its output IUs
class SetOperationTempScanTranslator : public TempScanTranslator {
    /// The set operation's translator
    SetOperationTranslator& producer() const;

    public:
    /// Constructor; creates the set operation's translator or depends on it
    SetOperationTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// "tempscan"
    std::string displayName() override;
    /// Emits the set operation's scan job
    void setupJob(IRPtr jobArea) override;
    /// Emits the set operation's group scan of a morsel, renamed
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
