#include "tools/server/PgQueryMessages.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/PgConnectionState.hpp"
#include "tools/server/PgTypeMapping.hpp"
#include "tools/server/QueryExecutor.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <boost/container/small_vector.hpp>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char pgQueryMessagesSource[] = "tools/server/PgQueryMessages";
//---------------------------------------------------------------------------
/// Appends the ErrorResponse of an error
void appendError(PgConnectionState& state, const RuntimeException& error, ChunkedBuffer& buffer)
// Severity ERROR, traced with its SQLSTATE
{
    auto sqlState = error.sqlState();
    if (auto out = state.traceLine()) {
        out->write("-> ERROR: ").write(sqlState).write(": ").writeText(error.what());
        out->newline();
    }
    appendErrorResponse(buffer, "ERROR", sqlState, error.what(), error.getContext());
}
//---------------------------------------------------------------------------
/// An extended-query message failed: ErrorResponse, then the messages up to
/// Sync are discarded
void sendExtendedError(PgConnectionState& state, const RuntimeException& error)
// No ReadyForQuery: that follows at Sync. A job's failure has aborted its
// statement already, as far as it fails the transaction. The shutdown's
// error ends the session instead.
{
    if (state.terminateForShutdown(error)) return;
    state.setState(PgConnectionState::ExtendedFailed);
    auto buffer = state.newResponse();
    appendError(state, error, buffer);
    state.sendWithinRequest(buffer);
}
//---------------------------------------------------------------------------
/// A Bind or Describe failed: a failure inside a block fails the block, then
/// the error is sent as for a job
void sendMessageError(PgConnectionState& state, const RuntimeException& error)
// In the connection's transaction context
{
    if (Transaction* transaction = state.getTransaction()) {
        TransactionContextScope scope(transaction);
        StatementExecution::abortOutsideBracket(*transaction);
    }
    sendExtendedError(state, error);
}
//---------------------------------------------------------------------------
/// Are the names of an extended-query message text? Else the message fails
bool namesAreText(PgConnectionState& state, std::initializer_list<std::string_view> names)
// Names come back in errors and answers, which the client reads as text of
// its encoding
{
    try {
        for (std::string_view name : names) checkUtf8(name.data(), name.data() + name.size());
    } catch (const RuntimeException& error) {
        sendMessageError(state, error);
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// The error callback of a Parse or Execute job
QueryExecutor::ErrorCallback extendedErrorCallback(PgConnectionState& state)
// Processing goes on behind the message that started the job
{
    PgConnectionState* target = &state;
    char* after = state.getNext();
    return [target, after](const RuntimeException& error) {
        target->setNext(after);
        sendExtendedError(*target, error);
    };
}
//---------------------------------------------------------------------------
/// Sends a message without body
void sendEmptyAnswer(PgConnectionState& state, char type, const char* traceText)
// ParseComplete, BindComplete and CloseComplete
{
    auto buffer = state.newResponse();
    writeEmptyMessage(buffer.append(5), type);
    state.traceText(traceText);
    state.sendWithinRequest(buffer);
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
// The connection stays usable, unless the shutdown ended the statement
{
    if (state.terminateForShutdown(error)) return;
    auto buffer = state.newResponse();
    appendError(state, error, buffer);
    QueryResponse response(state.getResponsePool(), QueryResponse::Mode::ReadyOnly);
    sendReadyForQuery(state, response, buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::appendCompletion(PgConnectionState& state, QueryResponse& response, ChunkedBuffer& buffer)
// The pending output first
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
}
//---------------------------------------------------------------------------
void PgQueryMessages::sendReadyForQuery(PgConnectionState& state, QueryResponse& response, ChunkedBuffer buffer)
// One buffer, one write; processing resumes behind the message afterwards
{
    appendCompletion(state, response, buffer);
    state.appendReadyForQuery(buffer);
    state.sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::logStatementTiming(const QueryResponse& response)
// Head, the five durations, the trace suffix. The line goes out in one
// write, so that the lines of statements of other connections, which I/O
// threads of their own may write at the same time, never split it.
{
    std::string head;
    if (response.rowCount < 0)
        head = commandTag(response.statementKind);
    else
        head = formatText("{0} {1}", static_cast<int64_t>(response.rowCount), response.rowCount == 1 ? "row" : "rows");
    auto& t = response.timings;
    std::string line = formatText("{0} ({1:n} s parsing, {2:n} s compilation, {3:n} s scheduling, {4:n} s execution, {5:n} s transmission", head, t[0], t[1], t[2], t[3], t[4]);
    line += response.traceSuffix;
    line += ")\n";
    timingLog->write(line);
    timingLog->flush();
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleParse(PgConnectionState& state, const ParseMessage& message)
// The executor runs a PREPARE of the text; the answer comes from a worker
{
    boost::container::small_vector<TypeWord, 8> types;
    for (unsigned index = 0; index < message.parameterTypeCount; ++index) types.push_back(pgTypeFromOid(static_cast<int32_t>(message.parameterType(index))));
    if (auto out = state.traceLine()) {
        out->write("<- Parse: [PREPARE '").write(message.statementName).write("'");
        for (size_t index = 0; index < types.size(); ++index) out->write(index ? ", " : "(").write(sqlTypeSpelling(types[index]));
        if (!types.empty()) out->write(")");
        out->write(" AS] ").write(message.query);
        out->newline();
    }
    if (!namesAreText(state, {message.statementName})) return;
    boost::container::small_vector<int32_t, 8> declaredOids;
    for (unsigned index = 0; index < message.parameterTypeCount; ++index) declaredOids.push_back(static_cast<int32_t>(message.parameterType(index)));
    // A Parse of the unnamed statement ends the old one first: when it fails,
    // a later Bind must not run the old text in its place
    if (message.statementName.empty()) state.getSession()->deallocate("", false);
    PgConnectionState* target = &state;
    char* after = state.getNext();
    executor.prepare(*state.getSession(), message.statementName, std::move(types), declaredOids, message.query,
                     [this, target, after, name = std::string(message.statementName), declaredOids](QueryResponse response) {
                         // Announced back by Describe
                         if (PreparedStatement* prepared = target->getSession()->findPreparedStatement(name)) prepared->declaredOids = declaredOids;
                         logStatementTiming(response);
                         target->setNext(after);
                         sendEmptyAnswer(*target, '1', "-> ParseComplete");
                     },
                     extendedErrorCallback(state));
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleBind(PgConnectionState& state, const BindMessage& message)
// Synchronous; a failure skips the messages up to Sync
{
    if (auto out = state.traceLine()) {
        out->write("<- Bind: [BIND '").write(message.portalName).write("' AS '").write(message.statementName).write("'");
        for (size_t index = 0; index < message.parameters.size(); ++index) {
            out->write(index ? ", " : "(");
            auto& value = message.parameters[index];
            bool binary = message.formatCount() == 1 ? message.formatCode(0) == 1 : (index < message.formatCount() && message.formatCode(static_cast<unsigned>(index)) == 1);
            out->write(!value ? std::string_view("null") : binary ? std::string_view("<binary>") : *value);
        }
        if (!message.parameters.empty()) out->write(")");
        out->write("]");
        out->newline();
    }
    if (!namesAreText(state, {message.portalName, message.statementName})) return;
    try {
        boost::container::small_vector<int16_t, 8> parameterFormats, resultFormats;
        for (unsigned index = 0; index < message.formatCount(); ++index) parameterFormats.push_back(message.formatCode(index));
        for (unsigned index = 0; index < message.resultFormatCount; ++index) resultFormats.push_back(message.resultFormatCode(index));
        executor.bind(*state.getSession(), message.portalName, message.statementName, std::span<const QueryExecutor::BindValue>(message.parameters.data(), message.parameters.size()), parameterFormats, resultFormats);
    } catch (const RuntimeException& error) {
        sendMessageError(state, error);
        return;
    }
    sendEmptyAnswer(state, '2', "-> BindComplete");
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleDescribe(PgConnectionState& state, const DescribeMessage& message)
// Synchronous, unless the prepared statement must be analysed again first:
// another session may have changed a table it reads since
{
    bool statement = message.kind == 'S';
    if (auto out = state.traceLine()) {
        out->write("<- Describe ").write(statement ? "statement" : "portal").write(" '").write(message.name).write("'");
        out->newline();
    }
    if (!namesAreText(state, {message.name})) return;
    if (auto stale = executor.describeNeedsAnalysis(*state.getSession(), statement, message.name)) {
        PgConnectionState* target = &state;
        char* after = state.getNext();
        executor.analyzeAgain(
            *state.getSession(), std::move(*stale),
            [this, target, after, statement, name = std::string(message.name)](QueryResponse) {
                target->setNext(after);
                sendDescription(*target, statement, name);
            },
            extendedErrorCallback(state));
        return;
    }
    sendDescription(state, statement, message.name);
}
//---------------------------------------------------------------------------
void PgQueryMessages::sendDescription(PgConnectionState& state, bool statement, std::string_view name)
// The answer leaves at once
{
    ChunkedBuffer buffer(state.getResponsePool());
    try {
        auto& session = *state.getSession();
        buffer = statement ? executor.describeStatement(session, name) : executor.describePortal(session, name);
    } catch (const RuntimeException& error) {
        sendMessageError(state, error);
        return;
    }
    state.traceText("-> RowDescription");
    state.sendWithinRequest(buffer);
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleExecute(PgConnectionState& state, const ExecuteMessage& message)
// The portal always runs to completion. When the client sent the request's
// Sync with it, the answer ends the request too, so that the worker that
// completes the statement sends everything at once
{
    if (auto out = state.traceLine()) {
        out->write("<- Execute '").write(message.portalName).write("'");
        out->newline();
        if (message.maxRows) {
            out->write("client wants EXECUTE with maxRows=").writeInt64(message.maxRows).write(". Silently swallowing this option, since JDBC sets this in nonsensical situations.");
            out->newline();
        }
    }
    if (!namesAreText(state, {message.portalName})) return;
    PgConnectionState* target = &state;
    char* after = state.getNext();
    bool syncFollows = state.syncReceivedAt(after);
    executor.executePortal(
        *state.getSession(), message.portalName,
        [target](ChunkedBuffer chunk, ResultQueue::Completion written) { target->sendResultChunk(chunk, std::move(written)); },
        [this, target, after, syncFollows](QueryResponse response) {
            target->setNext(after);
            // COPY FROM STDIN waits for the client's data instead
            if (response.mode == QueryResponse::Mode::CopyIn) {
                startCopyInput(*target, response);
                return;
            }
            logStatementTiming(response);
            auto buffer = target->newResponse();
            appendCompletion(*target, response, buffer);
            if (syncFollows) {
                target->endRequestAt(buffer, after + 5);
                target->sendMessages(buffer);
            } else {
                target->sendWithinRequest(buffer);
            }
        },
        extendedErrorCallback(state));
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleClose(PgConnectionState& state, const CloseMessage& message)
// An unknown name is no error
{
    bool statement = message.kind == 'S';
    if (auto out = state.traceLine()) {
        out->write("<- Close ").write(statement ? "statement" : "portal").write(" '").write(message.name).write("'");
        out->newline();
    }
    if (!namesAreText(state, {message.name})) return;
    // The last Execute's job may still be letting go of its statement
    executor.awaitIdle();
    auto& session = *state.getSession();
    if (statement)
        session.deallocate(message.name, false);
    else
        session.closePortal(message.name);
    sendEmptyAnswer(state, '3', "-> CloseComplete");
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
bool PgQueryMessages::leaveCopyState(PgConnectionState& state)
// Back to where the COPY started
{
    bool extended = state.getState() == PgConnectionState::CopyInExtended;
    state.setState(extended ? PgConnectionState::Extended : PgConnectionState::Ready);
    return extended;
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyData(PgConnectionState& state, std::string_view data)
// Collected; the next message follows at once. Input past the statement's
// memory ends the COPY at once: its error goes out while the client still
// sends, and what the client sends up to the copy's end (simple protocol)
// or the Sync (extended) is dropped
{
    try {
        executor.copyData(data);
    } catch (const RuntimeException& error) {
        executor.discardCopy();
        if (state.getState() == PgConnectionState::CopyInExtended) {
            sendExtendedError(state, error);
            return;
        }
        state.setState(PgConnectionState::CopyInFailed);
        auto buffer = state.newResponse();
        appendError(state, error, buffer);
        state.appendReadyForQuery(buffer);
        state.sendMessages(buffer);
        return;
    }
    state.resume();
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyDone(PgConnectionState& state)
// The load answers COPY with its count, or the error; started by Execute,
// without ReadyForQuery, which follows at Sync
{
    state.traceText("<- CopyDone");
    PgConnectionState* target = &state;
    executor.copyDone(
        [this, target](QueryResponse response) {
            bool extended = leaveCopyState(*target);
            logStatementTiming(response);
            auto buffer = target->newResponse();
            if (!extended) {
                sendReadyForQuery(*target, response, std::move(buffer));
                return;
            }
            appendCompletion(*target, response, buffer);
            target->sendWithinRequest(buffer);
        },
        [this, target](const RuntimeException& error) { onCopyError(*target, error); });
}
//---------------------------------------------------------------------------
void PgQueryMessages::handleCopyFail(PgConnectionState& state, std::string_view message)
// Nothing of the input is loaded; the client's text is the error's
{
    state.traceText("<- CopyFail");
    executor.discardCopy();
    // The text is a string of the client's encoding: it ends at a byte 0,
    // and one that is no UTF-8 fails as such
    message = message.substr(0, message.find('\0'));
    try {
        checkUtf8(message.data(), message.data() + message.size());
    } catch (const RuntimeException& error) {
        onCopyError(state, error);
        return;
    }
    onCopyError(state, RuntimeException(sqlstate::QueryCanceled, sourceMessage(pgQueryMessagesSource, "COPY from stdin failed: ") + std::string(message)));
}
//---------------------------------------------------------------------------
void PgQueryMessages::refuseExtendedMessage(PgConnectionState& state, const RuntimeException& error)
// As a Bind that failed
{
    sendMessageError(state, error);
}
//---------------------------------------------------------------------------
void PgQueryMessages::onCopyError(PgConnectionState& state, const RuntimeException& error)
// The statement is aborted already; started by Execute, the messages up to
// Sync are skipped
{
    if (leaveCopyState(state))
        sendExtendedError(state, error);
    else
        onQueryError(state, error);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
