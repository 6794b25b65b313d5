#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The source of a stream's pipeline in a continuous-view update: the scan
/// of a stream, which the update compilation asks for the registration of
/// its stream with the view, the per-tuple update code and the processing
/// of the queued chunks. The stream scan translator derives from it.
class StreamSourceTranslator : public ParallelTranslator {
    public:
    using ParallelTranslator::ParallelTranslator;

    /// The identifier of the scanned stream
    virtual uint32_t streamIdentifier() const = 0;
    /// Emits the registration of stream streamIndex with the view state
    virtual void emitStreamRegistration(uint32_t streamIndex, IRPtr viewState) = 0;
    /// Emits the update by one arriving tuple into the current "updatefunc"
    virtual void generateTupleUpdate(uint32_t streamIndex, IRPtr tuple, IRPtr viewState) = 0;
    /// Emits the processing of the stream's queued chunks through its pipeline
    virtual void generateQueueProcessing(uint32_t streamIndex, IRPtr viewState) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
