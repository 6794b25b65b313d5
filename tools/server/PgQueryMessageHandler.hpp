#pragma once
//---------------------------------------------------------------------------
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PgConnectionState;
class RuntimeException;
struct BindMessage;
struct CloseMessage;
struct DescribeMessage;
struct ExecuteMessage;
struct ParseMessage;
struct QueryMessage;
//---------------------------------------------------------------------------
/// The handlers of the query, extended-query and COPY messages that the
/// state machine dispatches. When one is called the message is decoded,
/// the state is set (Extended for extended-query messages) and the state's
/// next position lies behind the message; the handler answers through
/// PgConnectionState::sendMessages, now or from a callback, or raises.
class PgQueryMessageHandler {
    public:
    /// Destructor
    virtual ~PgQueryMessageHandler() = default;

    /// Query
    virtual void handleQuery(PgConnectionState& state, const QueryMessage& message) = 0;
    /// Parse
    virtual void handleParse(PgConnectionState& state, const ParseMessage& message) = 0;
    /// Bind
    virtual void handleBind(PgConnectionState& state, const BindMessage& message) = 0;
    /// Describe
    virtual void handleDescribe(PgConnectionState& state, const DescribeMessage& message) = 0;
    /// Execute
    virtual void handleExecute(PgConnectionState& state, const ExecuteMessage& message) = 0;
    /// Close
    virtual void handleClose(PgConnectionState& state, const CloseMessage& message) = 0;
    /// CopyData
    virtual void handleCopyData(PgConnectionState& state, std::string_view data) = 0;
    /// CopyDone
    virtual void handleCopyDone(PgConnectionState& state) = 0;
    /// CopyFail with the client's message
    virtual void handleCopyFail(PgConnectionState& state, std::string_view message) = 0;
    /// An extended-query message that is well formed but cannot be served
    /// (more values than the server takes): fails the request as a failed
    /// Bind does, the messages up to Sync are discarded
    virtual void refuseExtendedMessage(PgConnectionState& state, const RuntimeException& error) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
