#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class QueryResponse;
class ResultQueue;
struct MemoryChunk;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Frames the lines of COPY TO STDOUT as CopyData messages: the CSV printer
/// appends a line's text at the end of the stream, behind an open CopyData
/// header ('d' and a placeholder length) that finishData patches, so no line
/// is copied. Full streams go to the statement's result queue, the last one
/// of a serial output to the response. One collector per thread of the
/// output pipeline, placed in its local state by generated code, plus the
/// setup collector in the global state that starts with the CopyOutResponse
/// and is taken over by exactly one thread. Between calls a collector always
/// has one open header, dropped before its stream is handed on. The stream's
/// chunks are charged to the statement's memory through the queue once a
/// line is closed and before the stream is handed on, since the printer
/// takes them by itself.
class CopyResultCollector final {
    public:
    struct Descriptors;

    private:
    /// The statement's queue; not owned
    ResultQueue* queue;
    /// Encoded messages not yet handed on; chunks from the queue's allocator
    ChunkedBuffer stream;
    /// The open CopyData header
    char* messageStart;
    /// The chunk holding the open header
    MemoryChunk* messageChunk;
    /// Set by startMorsel
    uint64_t morselNumber;
    /// Set by startMorsel, never cleared
    uint8_t hasMorsel;
    /// The stream holds a CopyOutResponse not yet handed on
    uint8_t copyOutResponsePending;
    /// CopyData messages closed for tuples
    uint64_t messageCount;
    /// The bytes of the stream's chunks charged through the queue so far
    uint64_t chargedBytes;

    /// Constructor; see init
    explicit CopyResultCollector(ResultQueue* queue);
    /// Appends a CopyData header with a placeholder length
    void openHeader();
    /// Removes the open header and whatever was printed behind it
    void dropHeader();
    /// Charges the chunks the stream took since the last charge; 53200 past a memory limit
    void chargeStream();
    /// Patches the open message's length and opens the next header; a line
    /// too long for a CopyData message raises 54000
    void closeMessage();
    /// Hands the stream to the queue and starts a new one: larger after a full
    /// one, as large as the morsel used after a morsel's last
    void flush(uint64_t morsel, bool last);

    public:
    /// Constructs a collector in place: an empty 1 MiB stream with an open header
    static void init(CopyResultCollector* collector, ResultQueue* queue);
    /// Constructs a collector in place from source, which keeps its queue and an empty stream
    static void moveInit(CopyResultCollector* collector, CopyResultCollector* source);
    /// Morsel 0 of a parallel output: the collector releases its stream and
    /// continues source's messages, keeping the lines it counted so far
    static void takeOver(CopyResultCollector* collector, CopyResultCollector* source);
    /// Releases the stream's chunks
    static void destroy(CopyResultCollector* collector);
    /// Starts a morsel of a parallel output
    static void startMorsel(CopyResultCollector* collector, int64_t morsel);
    /// Hands the stream on as the morsel's last chunk, even without lines
    static void finishMorsel(CopyResultCollector* collector);
    /// Appends a CopyOutResponse (text format) for the columns and marks it pending
    static void writeCopyOutResponse(CopyResultCollector* collector, int16_t columns);
    /// Opens a CopyData header
    static void initHeader(CopyResultCollector* collector);
    /// Closes the open CopyData message as one tuple's line; hands the
    /// stream on when less than two messages of its size still fit
    static void finishData(CopyResultCollector* collector);
    /// Closes the open CopyData message holding the header line; not counted
    static void finishHeader(CopyResultCollector* collector);
    /// Adds the line count to the response, hands the last data on and finishes the queue
    static void finishQueryResult(CopyResultCollector* collector, QueryResponse* response);
    /// Appends the CopyDone that ends the output to the response's pending output
    static void writeCopyDone(QueryResponse* response);
    /// The stream the printer writes into
    static ChunkedBuffer* getStream(CopyResultCollector* collector);

    /// The lines closed by this collector
    uint64_t getMessageCount() const { return messageCount; }
    /// The stream not yet handed on
    const ChunkedBuffer& getBuffer() const { return stream; }
};
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions, registered as "talvo::CopyResultCollector::<name>"
struct CopyResultCollector::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor moveInit;
    static const RuntimeFunctionDescriptor takeOver;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor startMorsel;
    static const RuntimeFunctionDescriptor finishMorsel;
    static const RuntimeFunctionDescriptor writeCopyOutResponse;
    static const RuntimeFunctionDescriptor initHeader;
    static const RuntimeFunctionDescriptor finishData;
    static const RuntimeFunctionDescriptor finishHeader;
    static const RuntimeFunctionDescriptor finishQueryResult;
    static const RuntimeFunctionDescriptor writeCopyDone;
    static const RuntimeFunctionDescriptor getStream;
};
//---------------------------------------------------------------------------
/// "talvo::CopyResultCollector": 88 bytes, alignment 8, opaque to generated code
const IRType& irTypeOfCopyResultCollector();
TALVO_RUNTIME_OBJECT_TYPE(CopyResultCollector, irTypeOfCopyResultCollector);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
