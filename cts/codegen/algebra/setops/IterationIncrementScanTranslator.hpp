#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IterationTranslator;
class IterationTranslatorBase;
//---------------------------------------------------------------------------
/// The translator of an increment scan of a set iteration: a parallel source
/// over the inserted lists of its iteration's partitions, the tuples the
/// last duplicate elimination found new, one list per morsel, read in place
class IterationIncrementScanTranslator : public ParallelTranslator {
    public:
    /// The iteration's translator, not owned; still under construction when
    /// this scan is made, so it is taken as its base until code is emitted
    IterationTranslatorBase* iteration;
    /// The IUs the parent needs
    IUSet requiredIUs;

    /// Constructor; adds the scan's pipeline path to the iteration's reset list
    IterationIncrementScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~IterationIncrementScanTranslator() override;

    /// The iteration's translator, fully constructed once code is emitted
    IterationTranslator& owner() const;
    /// "iterationincrementscan"
    std::string displayName() override;
    /// Emits a job over the non-empty inserted lists
    void setupJob(IRPtr jobArea) override;
    /// Emits the walk over one inserted list, binding the scan's IUs
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
