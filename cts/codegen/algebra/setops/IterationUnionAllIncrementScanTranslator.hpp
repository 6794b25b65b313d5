#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IterationUnionAllTranslator;
class IterationTranslatorBase;
//---------------------------------------------------------------------------
/// The translator of an increment scan of a UNION ALL iteration: a parallel
/// source over the chunks its iteration's result store received after the
/// start position of the current pass, one chunk per morsel, read in place
class IterationUnionAllIncrementScanTranslator : public ParallelTranslator {
    public:
    /// The iteration's translator, not owned; still under construction when
    /// this scan is made, so it is taken as its base until code is emitted
    IterationTranslatorBase* iteration;
    /// The IUs the parent needs
    IUSet requiredIUs;

    /// Constructor; adds the scan's pipeline path to the iteration's reset list
    IterationUnionAllIncrementScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~IterationUnionAllIncrementScanTranslator() override;

    /// The iteration's translator, fully constructed once code is emitted
    IterationUnionAllTranslator& owner() const;
    /// "iterationincrementscan"
    std::string displayName() override;
    /// Emits a partial scan job from the start chunk to the store's last chunk
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of one chunk, binding the scan's IUs
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
