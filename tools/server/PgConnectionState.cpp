#include "tools/server/PgConnectionState.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Utf8.hpp"
#include "infra/util/Version.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include "tools/server/Authentication.hpp"
#include "tools/server/PgConnectionPort.hpp"
#include "tools/server/PgQueryMessageHandler.hpp"
#include "tools/server/SecureRandom.hpp"
#include "tools/server/ServerOptions.hpp"
#include "tools/server/pgMessages/NetworkOrder.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include "tools/server/pgMessages/Startup.hpp"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char pgConnectionStateSource[] = "tools/server/PgConnectionState";
//---------------------------------------------------------------------------
[[noreturn]] void refuse(int32_t code, const char* message)
// Raise a protocol error
{
    throw RuntimeException(code, sourceMessage(pgConnectionStateSource, message));
}
//---------------------------------------------------------------------------
/// A protocol error of a client that has not authenticated, answered with
/// severity FATAL as the connection ends
class FatalProtocolError : public RuntimeException {
    public:
    using RuntimeException::RuntimeException;
};
//---------------------------------------------------------------------------
[[noreturn]] void refuseFatal(int32_t code, const char* message)
// Raise a fatal protocol error
{
    throw FatalProtocolError(code, sourceMessage(pgConnectionStateSource, message));
}
//---------------------------------------------------------------------------
/// The process-wide map from connection numbers to connections, through
/// which a CancelRequest finds its target
struct ConnectionRegistry {
    /// Guards connections
    std::mutex mutex;
    /// The registered connections
    std::unordered_map<int32_t, PgConnectionState*> connections;
    /// Hands out connection numbers, starting at 0
    std::atomic<uint32_t> counter{0};

    /// The one instance
    static ConnectionRegistry& instance() {
        static ConnectionRegistry registry;
        return registry;
    }
};
//---------------------------------------------------------------------------
std::vector<std::string> splitDateStyle(std::string_view value)
// The comma-separated parts of a DateStyle value, blanks trimmed
{
    std::vector<std::string> parts;
    while (true) {
        auto comma = value.find(',');
        auto part = value.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.emplace_back(part);
        if (comma == std::string_view::npos) return parts;
        value.remove_prefix(comma + 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PgConnectionState::PgConnectionState(PgConnectionPort& connection, Authentication* authentication, Transaction* transaction, Session* session)
    : connection(connection), poolRegion(new char[MemoryPool::initialRegionSize]), responsePool(std::make_unique<MemoryPool>(poolRegion.get(), poolRegion.get() + MemoryPool::initialRegionSize)), authentication(authentication), transaction(transaction), session(session), trace(&OStreamOutputStream::standardError()), verbose(serverOptions().verbose.value)
// Number from the registry counter, key from the secure random source
{
    auto& registry = ConnectionRegistry::instance();
    connectionNumber = static_cast<int32_t>(registry.counter.fetch_add(1));
    secretKey = static_cast<int32_t>(secureRandom32());
    std::lock_guard lock(registry.mutex);
    registry.connections.emplace(connectionNumber, this);
}
//---------------------------------------------------------------------------
PgConnectionState::~PgConnectionState()
// Deregister before anything is freed
{
    auto& registry = ConnectionRegistry::instance();
    std::lock_guard lock(registry.mutex);
    auto iter = registry.connections.find(connectionNumber);
    if (iter != registry.connections.end() && iter->second == this) registry.connections.erase(iter);
}
//---------------------------------------------------------------------------
const std::vector<std::pair<std::string, std::string>>& PgConnectionState::defaultParameterStatus()
// Built once
{
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"client_encoding", "UTF8"},
        {"DateStyle", "ISO, YMD"},
        {"integer_datetimes", "on"},
        {"IntervalStyle", "sql_standard"},
        {"server_encoding", "UTF8"},
        {"server_version", std::string("12.2 talvo ") + buildIdentifier},
        {"standard_conforming_strings", "on"},
        {"TimeZone", "Europe/Berlin"},
    };
    return defaults;
}
//---------------------------------------------------------------------------
OutputStream* PgConnectionState::traceLine()
// The stream when tracing, else null
{
    return verbose ? trace : nullptr;
}
//---------------------------------------------------------------------------
void PgConnectionState::traceText(const char* text)
// One line when tracing
{
    if (!verbose) return;
    trace->writeText(text);
    trace->newline();
}
//---------------------------------------------------------------------------
ChunkedBuffer PgConnectionState::newResponse()
// On the connection's pool
{
    return ChunkedBuffer(responsePool.get());
}
//---------------------------------------------------------------------------
void PgConnectionState::sendMessages(ChunkedBuffer buffer)
// The connection resumes once the bytes are written
{
    connection.send(buffer, PgConnectionPort::AfterWrite::Resume);
}
//---------------------------------------------------------------------------
void PgConnectionState::sendWithinRequest(ChunkedBuffer buffer)
// The connection decides whether the bytes wait
{
    connection.send(buffer, PgConnectionPort::AfterWrite::ResumeMayWait);
}
//---------------------------------------------------------------------------
void PgConnectionState::resume()
// The connection reads on at next
{
    connection.resume();
}
//---------------------------------------------------------------------------
void PgConnectionState::sendResultChunk(ChunkedBuffer chunk, Callback<void()> written)
// Straight to the connection, which does not resume afterwards
{
    connection.sendChunk(chunk, std::move(written));
}
//---------------------------------------------------------------------------
char PgConnectionState::transactionStatus() const
// From the state of the transaction between statements
{
    if (!transaction) return 'I';
    switch (transaction->getState()) {
        case TransactionState::Block: return 'T';
        case TransactionState::Aborted: return 'E';
        default: return 'I';
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::appendReadyForQuery(ChunkedBuffer& buffer)
// The window closes before the client can see the answer; the settings the
// request changed are reported first, as the client reads them with the
// request's end
{
    if (transaction) transaction->closeCancelWindow();
    appendChangedParameters(buffer);
    writeReadyForQuery(buffer.append(6), transactionStatus());
    traceText("-> ReadyForQuery");
}
//---------------------------------------------------------------------------
void PgConnectionState::appendChangedParameters(ChunkedBuffer& buffer)
// A parameter not reported at the start (application_name without a value
// from the client) is reported once the session has a value of its own;
// nothing is reported before the session started.
// The request that changed it has ended, so nothing changes the settings
// meanwhile
{
    if (!session) return;
    auto& settings = session->settings;
    for (size_t index = 0; index < reportedSettings.size(); ++index) {
        auto name = reportedSettings[index];
        auto& reported = reportedValues[index];
        if (!reported && (name != "application_name" || std::none_of(settings.clientValues.begin(), settings.clientValues.end(), [&](auto& entry) { return entry.first == name; }))) continue;
        auto value = settings.show(name);
        if (reported && value == *reported) continue;
        writeParameterStatus(buffer.append(parameterStatusSize(name, value)), name, value);
        if (auto out = traceLine()) {
            out->writeText("-> ParameterStatus ").write(name).writeText(": ").write(value);
            out->newline();
        }
        reported = std::move(value);
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::sendError(const RuntimeException& error, const char* severity)
// Stop the transaction's running work, then one ErrorResponse
{
    auto sqlState = error.sqlState();
    if (auto out = traceLine()) {
        out->write("-> ").writeText(severity).write(": ").write(sqlState).write(": ").writeText(error.what());
        out->newline();
    }
    if (auto current = currentTransaction()) current->cancel();
    auto buffer = newResponse();
    appendErrorResponse(buffer, severity, sqlState, error.what(), error.getContext());
    sendMessages(buffer);
}
//---------------------------------------------------------------------------
uint64_t PgConnectionState::messageLimit() const
// By state
{
    switch (state) {
        case AwaitingStartup: return StartupPacket::maxLength;
        case AwaitingPassword: return passwordMessageLimit;
        default: return uint64_t(1) + maxMessageLength;
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::terminateForShutdown()
// FATAL 57P01, then close
{
    terminateForShutdown(RuntimeException(sqlstate::AdminShutdown, "server side shutdown"));
}
//---------------------------------------------------------------------------
bool PgConnectionState::terminateForShutdown(const RuntimeException& error)
// The session ends with the error, as an idle one does
{
    if (error.getCode() != sqlstate::AdminShutdown) return false;
    traceText("terminating connection");
    if (verbose) trace->flush();
    next = nullptr;
    auto buffer = newResponse();
    appendErrorResponse(buffer, "FATAL", error.sqlState(), error.what());
    sendMessages(buffer);
    return true;
}
//---------------------------------------------------------------------------
void PgConnectionState::closeWithError(const RuntimeException& error, const char* severity)
// The connection learns at resume that the client may still be sending
{
    next = nullptr;
    closingAfterError = true;
    sendError(error, severity);
}
//---------------------------------------------------------------------------
void PgConnectionState::waitForMore(char* position)
// Nothing consumed: the connection reads more bytes
{
    next = position;
    connection.resume();
}
//---------------------------------------------------------------------------
void PgConnectionState::processMessage(char* position, uint64_t available)
// Dispatch by state; an error closes the connection after its ErrorResponse
{
    receivedEnd = position + available;
    try {
        if (state == AwaitingStartup) {
            processStartup(position, available);
            return;
        }
        if (state == AwaitingPassword) checkPasswordHeader(position, available);
        auto message = readMessage(position, available);
        if (!message) {
            waitForMore(position);
            return;
        }
        processRegular(*message);
    } catch (const FatalProtocolError& error) {
        failMessage(error, "FATAL");
    } catch (const RuntimeException& error) {
        failMessage(error, "ERROR");
    } catch (...) {
        next = nullptr;
        connection.resume();
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::failMessage(const RuntimeException& error, const char* severity)
// A start-up that failed leaves nothing of its transaction block
{
    if ((state == AwaitingStartup || state == AwaitingPassword) && transaction && transaction->getState() != TransactionState::Idle) {
        try {
            transaction->rollbackBlock();
        } catch (const RuntimeException&) {
        }
    }
    closeWithError(error, severity);
}
//---------------------------------------------------------------------------
void PgConnectionState::checkPasswordHeader(const char* position, uint64_t available)
// The type from the first byte, the length from the whole header on
{
    if (available >= 1 && *position != 'p') refuse(sqlstate::InvalidAuthorizationSpecification, "unrecognized package in auth process");
    if (available >= 5 && uint64_t(1) + loadNetwork32(position + 1) > passwordMessageLimit) refuseFatal(sqlstate::ProtocolViolation, "invalid length of password message");
}
//---------------------------------------------------------------------------
void PgConnectionState::processStartup(char* position, uint64_t available)
// By protocol code once the whole packet is there
{
    StartupPacket packet;
    switch (StartupPacket::read(position, available, packet)) {
        case StartupPacket::Status::Incomplete: waitForMore(position); return;
        case StartupPacket::Status::Malformed: refuse(sqlstate::FeatureNotSupported, "unrecognized startup message");
        case StartupPacket::Status::TooLong: refuseFatal(sqlstate::ProtocolViolation, "invalid length of startup packet");
        case StartupPacket::Status::Complete: break;
    }
    if (packet.major() == 3) {
        if (packet.minor() != 0) refuse(sqlstate::FeatureNotSupported, "only v3.0 supported");
        handleStartup(packet);
    } else if (packet.code == StartupPacket::cancelRequestCode) {
        handleCancelRequest(packet);
    } else if (packet.code == StartupPacket::sslRequestCode) {
        handleSSLRequest(packet);
    } else if (packet.code == StartupPacket::gssEncRequestCode) {
        handleGSSEncRequest(packet);
    } else if (packet.major() == 1234) {
        refuse(sqlstate::FeatureNotSupported, "invalid package");
    } else {
        refuse(sqlstate::FeatureNotSupported, "only v3.0 supported");
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::handleSSLRequest(const StartupPacket& packet)
// One byte without header; 'S' switches to SSL before reading on; only one request per connection
{
    if (sslRequested) refuse(sqlstate::ProtocolViolation, "duplicate SSLRequest");
    sslRequested = true;
    next = packet.end();
    auto buffer = newResponse();
    bool ssl = connection.offersSSL();
    // Bytes that came in clear behind the request would be taken as if they
    // came through the secured stream: someone between client and server
    // could put them there
    if (ssl && receivedEnd != packet.end()) refuseFatal(sqlstate::ProtocolViolation, "received unencrypted data after SSL request");
    sslActive = ssl;
    if (!ssl) traceText("Declining SSLRequest");
    *buffer.append(1) = ssl ? 'S' : 'N';
    connection.send(buffer, ssl ? PgConnectionPort::AfterWrite::StartSSL : PgConnectionPort::AfterWrite::Resume);
}
//---------------------------------------------------------------------------
void PgConnectionState::handleGSSEncRequest(const StartupPacket& packet)
// One byte without header; only one request per connection, none over SSL
{
    if (gssEncRequested || sslActive) refuse(sqlstate::ProtocolViolation, "unexpected GSSENCRequest");
    gssEncRequested = true;
    next = packet.end();
    traceText("Declining GSSENCRequest");
    auto buffer = newResponse();
    *buffer.append(1) = 'N';
    connection.send(buffer, PgConnectionPort::AfterWrite::Resume);
}
//---------------------------------------------------------------------------
void PgConnectionState::handleCancelRequest(const StartupPacket& packet)
// The target's flag is set under the registry mutex, so it cannot go away meanwhile
{
    next = nullptr;
    auto cancel = CancelRequestPacket::read(packet);
    if (!cancel) refuse(sqlstate::ConnectionException, "invalid cancel request");
    traceText("<- CancelRequest");
    {
        auto& registry = ConnectionRegistry::instance();
        std::lock_guard lock(registry.mutex);
        auto iter = registry.connections.find(cancel->processId);
        if (iter == registry.connections.end() || iter->second->secretKey != cancel->secretKey) refuse(sqlstate::ConnectionException, "invalid cancel request");
        if (auto target = iter->second->transaction) target->requestCancel();
    }
    connection.resume();
}
//---------------------------------------------------------------------------
void PgConnectionState::handleStartup(const StartupPacket& packet)
// Options into the parameters, a start-up transaction block, then the method
{
    if (auto out = traceLine()) out->writeText("<- Startup: ");
    for (auto& option : readStartupOptions(packet)) {
        if (auto out = traceLine()) {
            out->writeText("startup options: '").write(option.name).writeText("': '").write(option.value).writeText("'");
            out->newline();
        }
        // Settings and the start-up answer hand them on as text
        checkUtf8(option.name.data(), option.name.data() + option.name.size());
        checkUtf8(option.value.data(), option.value.data() + option.value.size());
        startupParameters.try_emplace(std::string(option.name), std::string(option.value));
    }
    next = packet.end();
    if (crowded) refuse(sqlstate::TooManyConnections, "sorry, too many clients already");
    if (requireSSL && !sslActive && !authentication->onDomainSocket()) refuse(sqlstate::InvalidAuthorizationSpecification, "SSL connection is required");
    startupParameters.try_emplace("user", std::string());
    startupParameters["database"] = session->settings.database;
    transaction->beginBlock();
    state = AwaitingPassword;

    authentication->userName = startupParameters["user"];
    uint32_t method = authentication->chooseMethod();
    if (method == Authentication::noPassword) {
        startSession();
        return;
    }
    // Every challenge has a fresh salt of its own
    authentication->drawSalt();
    auto buffer = newResponse();
    writeAuthenticationMD5Password(buffer.append(13), authentication->salt);
    if (auto out = traceLine()) {
        int32_t salt;
        memcpy(&salt, authentication->salt, 4);
        out->writeText("-> AuthenticationMD5Password, salt: ").writeInt32(salt);
        out->newline();
    }
    sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgConnectionState::handlePassword(const RegularMessage& message)
// The payload is checked, never traced
{
    traceText("<- PasswordMessage");
    auto text = readTextBody(message);
    authentication->checkPassword(text.size(), text.data());
    next = message.end();
    startSession();
}
//---------------------------------------------------------------------------
void PgConnectionState::applyStartupSettings()
// client_encoding is checked, the reported settings are set like SET; the
// applied values are reported, and reported again when they change
{
    auto& settings = session->settings;
    auto isReportedSetting = [](std::string_view name) { return std::any_of(reportedSettings.begin(), reportedSettings.end(), [&](auto setting) { return equalsAsciiFolded(name, setting); }); };
    for (auto& [name, value] : startupParameters) {
        if (equalsAsciiFolded(name, "client_encoding")) {
            if (!isAcceptedClientEncoding(value)) throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(pgConnectionStateSource, "invalid value for parameter \"client_encoding\": \"{0}\""), value));
        } else if (equalsAsciiFolded(name, "DateStyle")) {
            settings.set("DateStyle", splitDateStyle(value));
        } else if (isReportedSetting(name) || equalsAsciiFolded(name, "extra_float_digits")) {
            settings.set(name, {value});
        }
    }
    // The reported entries are the session's values under the canonical names
    bool applicationName = std::any_of(startupParameters.begin(), startupParameters.end(), [](auto& entry) { return equalsAsciiFolded(entry.first, "application_name"); });
    std::erase_if(startupParameters, [&](auto& entry) { return equalsAsciiFolded(entry.first, "client_encoding") || isReportedSetting(entry.first); });
    startupParameters["client_encoding"] = "UTF8";
    for (size_t index = 0; index < reportedSettings.size(); ++index) {
        auto name = reportedSettings[index];
        // Without a value from the client the session has none of its own
        if (name == "application_name" && !applicationName) continue;
        auto value = settings.show(name);
        reportedValues[index] = value;
        // A session without a time zone reports the default one
        if (!value.empty() || name != "TimeZone") startupParameters[std::string(name)] = std::move(value);
    }
}
//---------------------------------------------------------------------------
void PgConnectionState::startSession()
// Role checks, the settings, then one buffer with the whole start-up answer
{
    auto& user = startupParameters["user"];
    session->settings.user = user;
    auto role = Authentication::lookupRole(user);
    if (!role) refuse(sqlstate::InvalidAuthorizationSpecification, "invalid user name or password");
    if (!role->login) refuse(sqlstate::InvalidAuthorizationSpecification, "user not permitted to login");
    // 0 and -1 both mean no limit: CONNECTION LIMIT -1 is how a client lifts one.
    // A superuser is never limited: a limit on the role that could lift it
    // would lock every login out for good
    bool limited = !role->superUser && role->connectionLimit != 0 && static_cast<int32_t>(role->connectionLimit) != -1;
    if (limited) refuse(sqlstate::FeatureNotSupported, "connection limits not implemented");
    startupParameters["is_superuser"] = role->superUser ? "on" : "off";
    applyStartupSettings();
    transaction->commitBlock();
    for (auto& [name, value] : defaultParameterStatus()) startupParameters.try_emplace(name, value);

    uint64_t size = 9 + 13 + 6;
    for (auto& [name, value] : startupParameters) size += parameterStatusSize(name, value);
    auto buffer = newResponse();
    char* region = buffer.append(size);
    char* position = region + writeAuthenticationRequest(region, 0);
    traceText("-> AuthOk");
    for (auto& [name, value] : startupParameters) {
        position += writeParameterStatus(position, name, value);
        if (auto out = traceLine()) {
            out->writeText("-> ParameterStatus ").write(name).writeText(": ").write(value);
            out->newline();
        }
    }
    position += writeBackendKeyData(position, connectionNumber, secretKey);
    traceText("-> BackendKeyData");
    writeReadyForQuery(position, transactionStatus());
    state = Ready;
    traceText("-> ReadyForQuery");
    sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgConnectionState::handleSync(const RegularMessage& message)
// Ends the request, which clears its cancellations, and reports the
// transaction status
{
    auto buffer = newResponse();
    // Bytes a client put behind the empty body are skipped with it
    endRequestAt(buffer, message.end());
    sendMessages(buffer);
}
//---------------------------------------------------------------------------
void PgConnectionState::skipFailedCopy(const RegularMessage& message)
// The error and ReadyForQuery have been sent already
{
    next = message.end();
    if (message.type() != 'd') {
        traceText(message.type() == 'c' ? "<- CopyDone (dropped)" : "<- CopyFail (dropped)");
        state = Ready;
    }
    connection.resume();
}
//---------------------------------------------------------------------------
bool PgConnectionState::syncReceivedAt(const char* position) const
// A Sync is its type byte and a length of 4
{
    return position && receivedEnd - position >= 5 && position[0] == 'S' && loadNetwork32(position + 1) == 4;
}
//---------------------------------------------------------------------------
void PgConnectionState::endRequestAt(ChunkedBuffer& buffer, char* behindSync)
// As the Sync's own handling does
{
    traceText("<- Sync");
    state = Ready;
    next = behindSync;
    appendReadyForQuery(buffer);
}
//---------------------------------------------------------------------------
void PgConnectionState::dispatchQueryMessage(const RegularMessage& message)
// Decode, then hand over with next behind the message. A Query or an
// extended-query message starts a request of the client, or continues it
{
    if (!queryHandler) refuse(sqlstate::InternalError, "not implemented yet");
    next = message.end();
    if (transaction && std::string_view("QPBDEC").find(message.type()) != std::string_view::npos) transaction->openCancelWindow();
    switch (message.type()) {
        case 'Q': {
            auto query = QueryMessage::read(message);
            queryHandler->handleQuery(*this, query);
            return;
        }
        case 'P': {
            ParseMessage parse;
            if (!decodeWithinRequest([&] { parse = ParseMessage::read(message); })) return;
            queryHandler->handleParse(*this, parse);
            return;
        }
        case 'B': {
            BindMessage bind;
            if (!decodeWithinRequest([&] { bind = BindMessage::read(message); })) return;
            queryHandler->handleBind(*this, bind);
            return;
        }
        case 'D': {
            auto describe = DescribeMessage::read(message);
            state = Extended;
            queryHandler->handleDescribe(*this, describe);
            return;
        }
        case 'E': {
            auto execute = ExecuteMessage::read(message);
            state = Extended;
            queryHandler->handleExecute(*this, execute);
            return;
        }
        case 'C': {
            auto close = CloseMessage::read(message);
            state = Extended;
            queryHandler->handleClose(*this, close);
            return;
        }
        case 'd': queryHandler->handleCopyData(*this, readCopyData(message)); return;
        case 'c': queryHandler->handleCopyDone(*this); return;
        case 'f': queryHandler->handleCopyFail(*this, readTextBody(message)); return;
    }
    refuse(sqlstate::InternalError, "not implemented yet");
}
//---------------------------------------------------------------------------
bool PgConnectionState::decodeWithinRequest(const std::function<void()>& decode)
// The message lies whole in the buffer and next behind it, so the
// connection stays in step with the client; other decoding failures end it
{
    try {
        decode();
    } catch (const ValueCountError& error) {
        state = Extended;
        queryHandler->refuseExtendedMessage(*this, error);
        return false;
    }
    state = Extended;
    return true;
}
//---------------------------------------------------------------------------
void PgConnectionState::processRegular(const RegularMessage& message)
// The state table of the regular messages
{
    char type = message.type();
    // After a COPY of a Query failed, the client's copy messages still on
    // their way are dropped, up to the copy's end; any other message is
    // taken as in Ready, which the error's ReadyForQuery announced
    if (state == CopyInFailed) {
        if (type == 'd' || type == 'c' || type == 'f') {
            skipFailedCopy(message);
            return;
        }
        state = Ready;
    }
    switch (state) {
        case AwaitingPassword:
            // checkPasswordHeader saw the type
            handlePassword(message);
            return;
        case Ready:
            switch (type) {
                case 'P':
                case 'B':
                case 'D':
                case 'E':
                case 'C':
                case 'Q': dispatchQueryMessage(message); return;
                case 'S': handleSync(message); return;
                case 'X':
                    traceText("<- Terminate");
                    next = nullptr;
                    connection.resume();
                    return;
                case 'F': refuse(sqlstate::FeatureNotSupported, "function call not implemented");
                case 'H': refuse(sqlstate::FeatureNotSupported, "flush not implemented");
                case 'c':
                case 'd':
                case 'f': refuse(sqlstate::ProtocolViolation, "unexpected copy message");
                default: refuse(sqlstate::FeatureNotSupported, "unrecognized package");
            }
        case Extended:
            switch (type) {
                case 'P':
                case 'B':
                case 'D':
                case 'E':
                case 'C': dispatchQueryMessage(message); return;
                case 'S': handleSync(message); return;
                default: state = ExtendedFailed; refuse(sqlstate::ProtocolViolation, "invalid message in extended query mode");
            }
        case ExtendedFailed:
            if (type == 'S') {
                handleSync(message);
            } else {
                next = message.end();
                connection.resume();
            }
            return;
        case CopyInExtended:
            // The Sync a client sent behind Execute, and Flush, are ignored
            // until the copy ends
            if (type == 'S' || type == 'H') {
                next = message.end();
                connection.resume();
                return;
            }
            [[fallthrough]];
        case CopyInSimple:
            if (type != 'd' && type != 'c' && type != 'f') refuse(sqlstate::FeatureNotSupported, "invalid package in COPY mode. Expected CopyData, CopyDone, or CopyFail");
            dispatchQueryMessage(message);
            return;
        case CopyInFailed: break;
    }
    refuse(sqlstate::InternalError, "invalid connection state");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
