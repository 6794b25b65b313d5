#include "tools/server/pgMessages/Startup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char startupSource[] = "tools/server/pgMessages/Startup";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
StartupPacket::Status StartupPacket::read(char* bytes, uint64_t available, StartupPacket& packet)
// Check the declared length against its bounds as soon as it is there, then the bytes there before converting the header
{
    // A client that sent a bad length alone would otherwise wait forever
    if (available < 4) return Status::Incomplete;
    uint32_t length = loadNetwork32(bytes);
    if (length < 8) return Status::Malformed;
    if (length > maxLength) return Status::TooLong;
    if (available < length) return Status::Incomplete;
    uint32_t code = loadNetwork32(bytes + 4);
    memcpy(bytes, &length, 4);
    memcpy(bytes + 4, &code, 4);
    packet = StartupPacket{bytes, length, code};
    return Status::Complete;
}
//---------------------------------------------------------------------------
std::vector<StartupOption> readStartupOptions(const StartupPacket& packet)
// Name/value pairs up to the terminating empty name; a name without value is dropped
{
    std::vector<StartupOption> options;
    if (packet.length == 8) return options;
    char* end = packet.end();
    if (end[-1] != '\0') throw RuntimeException(sqlstate::InternalError, sourceMessage(startupSource, "startup options not properly terminated"));
    char* position = packet.data + 8;
    while (position < end) {
        // The final NUL guarantees both searches a hit
        auto nameEnd = static_cast<char*>(memchr(position, 0, static_cast<size_t>(end - position)));
        if (nameEnd == end - 1) break;
        char* value = nameEnd + 1;
        auto valueEnd = static_cast<char*>(memchr(value, 0, static_cast<size_t>(end - value)));
        options.push_back({std::string_view(position, static_cast<size_t>(nameEnd - position)), std::string_view(value, static_cast<size_t>(valueEnd - value))});
        position = valueEnd + 1;
    }
    return options;
}
//---------------------------------------------------------------------------
std::optional<CancelRequestPacket> CancelRequestPacket::read(const StartupPacket& packet)
// Process id and key follow the code
{
    if (packet.length != 16) return std::nullopt;
    char* body = packet.data + 8;
    uint32_t processId = loadNetwork32(body);
    uint32_t secretKey = loadNetwork32(body + 4);
    memcpy(body, &processId, 4);
    memcpy(body + 4, &secretKey, 4);
    return CancelRequestPacket{static_cast<int32_t>(processId), static_cast<int32_t>(secretKey)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
