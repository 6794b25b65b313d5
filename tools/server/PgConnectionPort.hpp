#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/Callback.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What the protocol state machine needs of its connection: writing
/// answers, continuing after a message, and whether SSL is offered. The
/// connection implements it; the state machine tells it where to continue
/// through PgConnectionState::getNext (null: close the connection).
class PgConnectionPort {
    public:
    /// What the connection does once an answer is written
    enum class AfterWrite : uint8_t {
        /// Invoke resume
        Resume,
        /// Invoke resume; an answer within a request, whose bytes may wait
        /// for the next write while the client's next message is already
        /// received (the request's end, Sync, sends them all at once)
        ResumeMayWait,
        /// Switch to SSL, then read again in the same state
        StartSSL
    };

    /// Destructor
    virtual ~PgConnectionPort() = default;

    /// Writes the buffer's bytes to the client, releases its chunks to
    /// their pool and then does what after says. Reads nothing meanwhile.
    virtual void send(ChunkedBuffer buffer, AfterWrite after) = 0;
    /// Writes a chunk of a running statement's result, releases its chunks
    /// and invokes written once the bytes are written, without resuming;
    /// written never runs inside this call (the writer's next chunk would
    /// nest one call deeper per chunk).
    /// Called from any thread; the result queue keeps one write in flight
    virtual void sendChunk(ChunkedBuffer chunk, Callback<void()> written) = 0;
    /// Continues at the state machine's next position: closes the
    /// connection when it is null, reads more bytes when it is the position
    /// of the last processMessage, else processes the bytes from there
    virtual void resume() = 0;
    /// Can the connection switch to SSL?
    virtual bool offersSSL() const = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
