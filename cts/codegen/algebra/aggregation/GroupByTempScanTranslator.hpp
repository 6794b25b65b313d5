#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/TempScanTranslator.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GroupByTranslator;
class IUSet;
//---------------------------------------------------------------------------
/// A temp scan over the result of a group by: the group by's own scan code
/// with the temp scan's IUs bound in place of the group by's
class GroupByTempScanTranslator : public TempScanTranslator {
    /// The group by's translator
    GroupByTranslator& producer() const;

    public:
    /// Constructor; the scan of a join's magic group by waits for the join's first input instead
    GroupByTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// "tempscan"
    std::string displayName() override;
    /// Emits the group by's scan job
    void setupJob(IRPtr jobArea) override;
    /// Emits the group by's production of a morsel, renamed
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
