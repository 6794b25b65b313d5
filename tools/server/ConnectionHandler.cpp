#include "tools/server/ConnectionHandler.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Provisional handler of the server binary until the protocol state
/// machine serves connections: it ends every connection at its first bytes
class ClosingConnectionHandler : public ConnectionHandler {
    /// Tells the connection to continue
    Completion resume;

    public:
    void setSend(Send) override {}
    void setResume(Completion callback) override { resume = std::move(callback); }
    void setStartSSL(Completion) override {}
    void processMessage(char*, uint64_t) override { resume(); }
    char* nextPosition() const override { return nullptr; }
    std::optional<uint64_t> messageSize(const char*, uint64_t) const override { return std::nullopt; }
    void refuseMessage(const RuntimeException&) override { resume(); }
    void terminateForShutdown() override { resume(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<ConnectionHandler> makeServerConnectionHandler(const std::shared_ptr<PgConnection>& /*connection*/)
// Provisional: the closing handler
{
    return std::make_unique<ClosingConnectionHandler>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
