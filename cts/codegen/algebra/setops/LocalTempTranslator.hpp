#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/TempTranslatorBase.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of a temp whose input yields at most one tuple: the tuple
/// is one row in the global state, the stored IUs followed by a present
/// flag, read back in a step of a single call. The flag reads false before
/// the first store because the global state is zero when a run starts.
class LocalTempTranslator : public TempTranslatorBase {
    public:
    /// The stored row: the stored IUs, then the present flag
    RowLayout layout;
    /// The global-state offset of the row
    uint32_t rowOffset = 0;

    /// Constructor
    LocalTempTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~LocalTempTranslator() override;

    /// 1: one row in the global state
    uint32_t storageKind() const override;
    /// "temp"
    std::string displayName() override;
    /// Emits the clearing of the present flag before the input pipeline runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the storing of the input tuple and the setting of the present flag
    void consume(ConsumerContext& consumer) override;
    /// Emits a job of exactly one morsel
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of the row, binding the stored IUs; the morsel is not used
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// Emits one reading of the row in the current step, without a morsel loop
    void generateMorselLoop(Pipeline& pipeline) override;

    /// Emits the reading of the row, binding as given with the value flag; tests the present flag unless the input yields exactly one tuple
    void emitRowRead(ConsumerContext& consumer, uint8_t flag, const TempBindings& bindings) const;
    /// Emits a step part that calls the reader's produceMorsel once with a null morsel
    static void emitSingleRead(ParallelTranslator& reader);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
