#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/PgQueryMessageHandler.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
class QueryExecutor;
class QueryResponse;
class RuntimeException;
//---------------------------------------------------------------------------
/// The handlers of the messages that carry statements. A simple Query, a
/// Parse and an Execute go to the connection's QueryExecutor, whose answer
/// comes back through callbacks (possibly on a worker thread) that send the
/// final messages: after a Query the pending output, CommandComplete with
/// the command tag and ReadyForQuery with the transaction status, or
/// ErrorResponse and ReadyForQuery; after Parse ParseComplete, after Execute
/// the pending output and CommandComplete. Bind, Describe and Close are
/// answered at once (a Describe after a worker has analysed a prepared statement
/// that a catalog or settings change left out of date). Any error of an extended-query message is answered by
/// one ErrorResponse, after which the connection discards the messages up to
/// Sync. COPY FROM STDIN asks for the client's data with CopyInResponse and
/// loads it after CopyDone. Every successful statement writes a timing line.
class PgQueryMessages final : public PgQueryMessageHandler {
    /// The connection's executor
    QueryExecutor& executor;
    /// Where the timing lines go; standard output unless replaced
    OutputStream* timingLog;

    /// A statement succeeded: timing line, then its answer
    void onQueryDone(PgConnectionState& state, QueryResponse response);
    /// A statement failed: ErrorResponse and ReadyForQuery
    void onQueryError(PgConnectionState& state, const RuntimeException& error);
    /// COPY FROM STDIN is prepared: CopyInResponse, and the connection enters its COPY state
    void startCopyInput(PgConnectionState& state, const QueryResponse& response);
    /// The load ended (answer or error): the connection leaves its COPY
    /// state; true when Execute started the COPY (the extended protocol)
    static bool leaveCopyState(PgConnectionState& state);
    /// The load failed or the client gave up: the connection leaves its COPY
    /// state with the error, answered as a Query's or an Execute's
    void onCopyError(PgConnectionState& state, const RuntimeException& error);
    /// Describe's answer from the statement or portal as it is now
    void sendDescription(PgConnectionState& state, bool statement, std::string_view name);

    public:
    /// Constructor
    explicit PgQueryMessages(QueryExecutor& executor);

    /// Replaces the stream of the timing lines
    void setTimingLog(OutputStream* log) { timingLog = log; }
    /// Writes the timing line of a finished statement and flushes it
    void logStatementTiming(const QueryResponse& response);

    void handleQuery(PgConnectionState& state, const QueryMessage& message) override;
    void handleParse(PgConnectionState& state, const ParseMessage& message) override;
    void handleBind(PgConnectionState& state, const BindMessage& message) override;
    void handleDescribe(PgConnectionState& state, const DescribeMessage& message) override;
    void handleExecute(PgConnectionState& state, const ExecuteMessage& message) override;
    void handleClose(PgConnectionState& state, const CloseMessage& message) override;
    void handleCopyData(PgConnectionState& state, std::string_view data) override;
    void handleCopyDone(PgConnectionState& state) override;
    void handleCopyFail(PgConnectionState& state, std::string_view message) override;
    void refuseExtendedMessage(PgConnectionState& state, const RuntimeException& error) override;

    /// Appends the pending output of the response and its CommandComplete,
    /// when its mode has them
    static void appendCompletion(PgConnectionState& state, QueryResponse& response, ChunkedBuffer& buffer);
    /// Appends CommandComplete of the response (when its mode sends one) and
    /// ReadyForQuery with the transaction status to the buffer, the pending
    /// output first when it has any, and sends it all in one write
    static void sendReadyForQuery(PgConnectionState& state, QueryResponse& response, ChunkedBuffer buffer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
