#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Address family of a socket
enum class SocketFamily : int32_t { Other = 0, Unix = 1, IPv4 = 2, IPv6 = 3 };
/// Communication type of a socket
enum class SocketType : int32_t { Other = 0, Stream = 1, Datagram = 2 };
//---------------------------------------------------------------------------
/// What kind of socket a descriptor is; Other where it is no socket or
/// could not be determined
struct SocketKind {
    /// The address family
    SocketFamily family = SocketFamily::Other;
    /// The communication type
    SocketType type = SocketType::Other;
};
//---------------------------------------------------------------------------
/// Classifies a descriptor, e.g. one handed over by socket activation
SocketKind probeSocket(int32_t descriptor);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
