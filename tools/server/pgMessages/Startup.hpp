#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A start-up-phase packet inside the receive buffer (StartupMessage,
/// SSLRequest, GSSENCRequest, CancelRequest): length and code, host order once read,
/// followed by the body; the options of a StartupMessage start at offset 8
struct StartupPacket {
    /// The protocol code of a StartupMessage of version 3.0
    static constexpr uint32_t protocol30 = 196608;
    /// The code of a CancelRequest
    static constexpr uint32_t cancelRequestCode = 80877102;
    /// The code of an SSLRequest
    static constexpr uint32_t sslRequestCode = 80877103;
    /// The code of a GSSENCRequest
    static constexpr uint32_t gssEncRequestCode = 80877104;
    /// The largest declared length accepted; a longer packet is too long
    static constexpr uint32_t maxLength = 10000;

    /// What read found
    enum class Status : uint8_t {
        /// The packet is there and its header is in host order
        Complete,
        /// More bytes are needed
        Incomplete,
        /// The declared length is below 8
        Malformed,
        /// The declared length is above maxLength
        TooLong
    };

    /// The first byte of the packet
    char* data = nullptr;
    /// The length, counting the header
    uint32_t length = 0;
    /// The protocol code
    uint32_t code = 0;

    /// The major half of the code
    uint32_t major() const { return code >> 16; }
    /// The minor half of the code
    uint32_t minor() const { return code & 0xFFFF; }
    /// The first byte behind the packet
    char* end() const { return data + length; }

    /// Reads the packet at bytes: complete only once its whole declared
    /// length is there, which converts the header to host order in place
    static Status read(char* bytes, uint64_t available, StartupPacket& packet);
};
//---------------------------------------------------------------------------
/// One start-up parameter of a StartupMessage
struct StartupOption {
    /// The name
    std::string_view name;
    /// The value
    std::string_view value;
};
//---------------------------------------------------------------------------
/// The options of a StartupMessage in packet order; fails with "startup
/// options not properly terminated" (XX000) unless the packet ends in NUL
std::vector<StartupOption> readStartupOptions(const StartupPacket& packet);
//---------------------------------------------------------------------------
/// A CancelRequest's target
struct CancelRequestPacket {
    /// The process id of the target connection
    int32_t processId = 0;
    /// The secret key of the target connection
    int32_t secretKey = 0;

    /// The target of a packet of exactly 16 bytes, else nothing
    static std::optional<CancelRequestPacket> read(const StartupPacket& packet);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
