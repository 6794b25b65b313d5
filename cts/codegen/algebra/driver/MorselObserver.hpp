#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The morsel-output interface of an output translator: a pipeline generated
/// as morsel-driven lets it prepare before any of its code is emitted and
/// emit code at the start and at the end of every morsel. Morsel numbers
/// are dense from 0, one per morsel the pipeline's step processes.
class MorselObserver {
    public:
    /// Destructor
    virtual ~MorselObserver() = default;

    /// The pipeline is generated as morsel-driven; called before the output's code
    virtual void prepare() = 0;
    /// Emits the start of a morsel; morsel is an IR u64
    virtual void startMorsel(IRUInt64 morsel) = 0;
    /// Emits the end of the current morsel
    virtual void finishMorsel() = 0;
};
//---------------------------------------------------------------------------
/// A morsel observer embedded in an output translator that forwards to the
/// translator's prepareMorselOutput, startMorsel and finishMorsel
template <class Owner>
class ForwardingMorselObserver final : public MorselObserver {
    /// The translator
    Owner* owner;

    public:
    /// Constructor
    explicit ForwardingMorselObserver(Owner* owner) : owner(owner) {}
    void prepare() override { owner->prepareMorselOutput(); }
    void startMorsel(IRUInt64 morsel) override { owner->startMorsel(morsel); }
    void finishMorsel() override { owner->finishMorsel(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
