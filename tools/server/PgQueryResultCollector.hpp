#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class QueryResponse;
class ResultQueue;
struct QueryOutputColumn;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Encodes the rows of a query as DataRow messages straight into a
/// ChunkedBuffer and hands full buffers as chunks to the statement's result
/// queue; the last, partly filled buffer of a serial result goes to the
/// response instead. One collector per thread that runs the output pipeline,
/// placed in its local state by generated code, which calls the static
/// run-time functions below. Type output functions write each value through
/// the OutputTarget interface: prepare reserves the field with its length,
/// write copies the text. Columns the queue marks binary get their text
/// turned into the binary form when the value ends.
class PgQueryResultCollector final : public OutputTarget {
    public:
    struct Descriptors;
    /// The most columns a row may have
    static constexpr int64_t maxColumns = 32766;

    private:
    /// The statement's queue; not owned
    ResultQueue* queue;
    /// Encoded messages not yet handed on; chunks from the queue's allocator
    ChunkedBuffer buffer;
    /// Set by startMorsel
    uint64_t morselNumber;
    /// The field of a binary value whose text is still being written, else null
    char* binaryField;
    /// The first byte of the DataRow being written
    char* rowStart;
    /// Bytes of the current DataRow so far, its type byte included
    uint64_t rowLength;
    /// Where the next value bytes go
    char* valuePosition;
    /// Rows ended by this collector
    uint64_t rowCount;
    /// The column of the next value in the current row
    int16_t valueIndex;
    /// Columns per row
    int16_t columnCount;
    /// Set by startMorsel, never cleared
    uint8_t hasMorsel;
    /// The buffer holds a RowDescription not yet handed on
    uint8_t rowDescriptionPending;

    /// Constructor; see init
    PgQueryResultCollector(int64_t columns, ResultQueue* queue, int64_t rowHint);
    /// Hands the buffer to the queue and starts a new one: larger after a full
    /// one, as large as the morsel used after a morsel's last
    void flush(uint64_t morsel, bool last);
    /// Replaces the text of the pending binary value by its binary form
    void finishBinaryValue();

    public:
    /// Reserves the field of a value of length bytes in the current row
    void prepare(uint64_t length) override;
    /// Copies value bytes into the reserved field
    void write(const char* data, uint64_t length) override;
    /// Binary columns need doubles exactly
    bool wantsExactDouble() const override;

    /// Constructs a collector in place: the first buffer sized from the row
    /// hint (32 bytes a value, 7 a row header, at most 1 MiB); more than
    /// 32766 columns fail with "number of columns overflow" (54000)
    static void init(PgQueryResultCollector* collector, int64_t columns, ResultQueue* queue, int64_t rowHint);
    /// Releases the buffer's chunks
    static void destroy(PgQueryResultCollector* collector);
    /// Starts a morsel of a parallel output
    static void startMorsel(PgQueryResultCollector* collector, int64_t morsel);
    /// Hands the buffer on as the morsel's last chunk, even without rows
    static void finishMorsel(PgQueryResultCollector* collector);
    /// Starts a DataRow
    static void newRow(PgQueryResultCollector* collector);
    /// Completes the DataRow; hands the buffer on when less than two rows of its size still fit
    static void endRow(PgQueryResultCollector* collector);
    /// Writes a NULL field
    static void writeNull(PgQueryResultCollector* collector);
    /// Appends a RowDescription of the columns and marks it pending
    static void writeRowDescription(PgQueryResultCollector* collector, const QueryOutputColumn* columns, int64_t count);
    /// Adds the row count to the response, hands the last data on and finishes the queue
    static void finishQueryResult(PgQueryResultCollector* collector, QueryResponse* response);

    /// The rows ended by this collector
    uint64_t getRowCount() const { return rowCount; }
    /// The buffer not yet handed on
    const ChunkedBuffer& getBuffer() const { return buffer; }
};
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions, registered as "talvo::PgQueryResultCollector::<name>"
struct PgQueryResultCollector::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor startMorsel;
    static const RuntimeFunctionDescriptor finishMorsel;
    static const RuntimeFunctionDescriptor newRow;
    static const RuntimeFunctionDescriptor endRow;
    static const RuntimeFunctionDescriptor writeNull;
    static const RuntimeFunctionDescriptor writeRowDescription;
    static const RuntimeFunctionDescriptor finishQueryResult;
};
//---------------------------------------------------------------------------
/// "talvo::PgQueryResultCollector": 112 bytes, alignment 8, opaque to generated code
const IRType& irTypeOfPgQueryResultCollector();
TALVO_RUNTIME_OBJECT_TYPE(PgQueryResultCollector, irTypeOfPgQueryResultCollector);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
