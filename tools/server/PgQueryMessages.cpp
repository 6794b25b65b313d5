#include "tools/server/PgQueryMessages.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/Statement.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/QueryExecutor.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char pgQueryMessagesSource[] = "tools/server/PgQueryMessages";
//---------------------------------------------------------------------------
[[noreturn]] void refuseQueryMessage(const char* message)
// Unsupported protocol messages
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(pgQueryMessagesSource, message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PgQueryMessages::PgQueryMessages(QueryExecutor& executor)
    : executor(executor), timingLog(&OStreamOutputStream::standardOutput())
// Timing lines to standard output
{
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleQuery(PgConnectionState& state, const QueryMessage& message)
// Only the exactly empty text is answered here; the state stays Ready
{
    if (auto out = state.traceLine()) {
        out->write("<- Query: ").write(message.text);
        out->newline();
    }
    if (message.text.empty()) {
        auto buffer = state.newResponse();
        writeEmptyMessage(buffer.append(5), 'I');
        state.traceText("-> EmptyQueryResponse");
        QueryResponse response(state.getResponsePool(), QueryResponse::Mode::EmptyQuery);
        sendReadyForQuery(state, response, buffer);
        return;
    }
    PgConnectionState* target = &state;
    executor.executeSimpleQuery(
        *state.getSession(), message.text,
        [target](ChunkedBuffer chunk, ResultQueue::Completion written) { target->sendResultChunk(chunk, std::move(written)); },
        [this, target](QueryResponse response) { onQueryDone(*target, std::move(response)); },
        [this, target](const RuntimeException& error) { onQueryError(*target, error); });
}
//---------------------------------------------------------------------------
void PgQueryMessages::onQueryDone(PgConnectionState& state, QueryResponse response)
// COPY FROM STDIN waits for the client's data instead
{
    if (response.mode == QueryResponse::Mode::CopyIn) {
        startCopyInput(state, response);
        return;
    }
    logStatementTiming(response);
    sendReadyForQuery(state, response, state.newResponse());
}
//---------------------------------------------------------------------------
void PgQueryMessages::onQueryError(PgConnectionState& state, const RuntimeException& error)
// The connection stays usable
{
    auto sqlState = error.sqlState();
    if (auto out = state.traceLine()) {
        out->write("-> ERROR: ").write(sqlState).write(": ").writeText(error.what());
        out->newline();
    }
    auto buffer = state.newResponse();
    appendErrorResponse(buffer, "ERROR", sqlState, error.what());
    QueryResponse response(state.getResponsePool(), QueryResponse::Mode::ReadyOnly);
    sendReadyForQuery(state, response, buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::sendReadyForQuery(PgConnectionState& state, QueryResponse& response, ChunkedBuffer buffer)
// One buffer, one write; processing resumes behind the message afterwards
{
    if (response.hasPendingOutput()) buffer.splice(response.pendingOutput);
    if (response.sendsCommandComplete()) {
        std::string tag = commandCompletion(response.statementKind, response.rowCount);
        writeCommandComplete(buffer.append(commandCompleteSize(tag)), tag);
        if (auto out = state.traceLine()) {
            out->write("-> CommandComplete: ").write(tag);
            out->newline();
        }
    }
    writeReadyForQuery(buffer.append(6), state.transactionStatus());
    state.traceText("-> ReadyForQuery");
    state.sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::logStatementTiming(const QueryResponse& response)
// Head, the five durations, the trace suffix
{
    std::string head;
    if (response.rowCount < 0)
        head = commandTag(response.statementKind);
    else
        head = formatText("{0} {1}", static_cast<int64_t>(response.rowCount), response.rowCount == 1 ? "row" : "rows");
    auto& t = response.timings;
    std::string line = formatText("{0} ({1:n} s parsing, {2:n} s compilation, {3:n} s scheduling, {4:n} s execution, {5:n} s transmission", head, t[0], t[1], t[2], t[3], t[4]);
    line += response.traceSuffix;
    line += ")";
    timingLog->write(line);
    timingLog->newline();
    timingLog->flush();
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleParse(PgConnectionState& /*state*/, const ParseMessage& /*message*/)
// Not built yet
{
    refuseQueryMessage("extended query protocol not implemented yet");
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleBind(PgConnectionState& /*state*/, const BindMessage& /*message*/)
// Not built yet
{
    refuseQueryMessage("extended query protocol not implemented yet");
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleDescribe(PgConnectionState& /*state*/, const DescribeMessage& /*message*/)
// Not built yet
{
    refuseQueryMessage("extended query protocol not implemented yet");
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleExecute(PgConnectionState& /*state*/, const ExecuteMessage& /*message*/)
// Not built yet
{
    refuseQueryMessage("extended query protocol not implemented yet");
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleClose(PgConnectionState& /*state*/, const CloseMessage& /*message*/)
// Not built yet
{
    refuseQueryMessage("extended query protocol not implemented yet");
}
//---------------------------------------------------------------------------
void PgQueryMessages::startCopyInput(PgConnectionState& state, const QueryResponse& response)
// Text format for the announced columns
{
    auto columns = static_cast<uint16_t>(response.rowCount);
    auto buffer = state.newResponse();
    writeCopyResponse(buffer.append(copyResponseSize(columns)), 'G', columns);
    state.traceText("-> CopyInResponse");
    state.setState(state.getState() == PgConnectionState::Extended ? PgConnectionState::CopyInExtended : PgConnectionState::CopyInSimple);
    state.sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::leaveCopyState(PgConnectionState& state)
// Back to where the COPY started
{
    state.setState(state.getState() == PgConnectionState::CopyInExtended ? PgConnectionState::Extended : PgConnectionState::Ready);
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyData(PgConnectionState& state, std::string_view data)
// Collected; the next message follows at once
{
    executor.copyData(data);
    state.resume();
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyDone(PgConnectionState& state)
// The load answers COPY with its count, or the error
{
    state.traceText("<- CopyDone");
    PgConnectionState* target = &state;
    executor.copyDone(
        [this, target](QueryResponse response) {
            leaveCopyState(*target);
            logStatementTiming(response);
            sendReadyForQuery(*target, response, target->newResponse());
        },
        [this, target](const RuntimeException& error) {
            leaveCopyState(*target);
            onQueryError(*target, error);
        });
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyFail(PgConnectionState& state, std::string_view message)
// Nothing of the input is loaded; the client's text is the error's
{
    state.traceText("<- CopyFail");
    executor.discardCopy();
    leaveCopyState(state);
    onQueryError(state, RuntimeException(sqlstate::QueryCanceled, sourceMessage(pgQueryMessagesSource, "COPY from stdin failed: ") + std::string(message)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
