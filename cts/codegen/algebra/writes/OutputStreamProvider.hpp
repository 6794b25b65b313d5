#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Pipeline;
//---------------------------------------------------------------------------
/// The streams a CSV writer prints into, provided by the writer's parent
/// translator (file output, the COPY output of the server). A stream is a
/// ChunkedBuffer ("talvo::OutputStreamChunked"); after every line the
/// parent's consume decides when its contents leave.
class OutputStreamProvider {
    public:
    /// Destructor
    virtual ~OutputStreamProvider();
    /// The stream in the global state; the header is printed into it before
    /// the pipeline's parallel work
    virtual IRPtr globalStream() = 0;
    /// The calling worker's stream in the pipeline's local state
    virtual IRPtr localStream(Pipeline& pipeline) = 0;
    /// Emits the end of the header line printed into the global stream; the
    /// header is no row, and the parent's consume receives rows only
    virtual void finishHeader() = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
