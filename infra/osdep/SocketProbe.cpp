/*
 * Asks the kernel for the socket type first and the address family second, filling a result that
 * starts as Other in both fields. A failed query returns what is known so far.
 */
#include "infra/osdep/SocketProbe.hpp"
#include <sys/socket.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SocketKind probeSocket(int32_t descriptor)
// Classify a descriptor by its socket type and address family
{
    SocketKind kind;
    int type = 0;
    socklen_t typeLength = sizeof(type);
    // Fails for a descriptor that is no socket, leaving both fields at Other.
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0) return kind;
    switch (type) {
        case SOCK_STREAM: kind.type = SocketType::Stream; break;
        case SOCK_DGRAM: kind.type = SocketType::Datagram; break;
        default: break;
    }

    // Only the family is needed: a short buffer suffices, the kernel truncates
    sockaddr address{};
    socklen_t addressLength = sizeof(address);
    // An IPv6 address needs 28 bytes and sockaddr has 16, but the family sits at the front and
    // survives truncation. On failure the type found above is still returned.
    if (getsockname(descriptor, &address, &addressLength) != 0) return kind;
    switch (address.sa_family) {
        case AF_UNIX: kind.family = SocketFamily::Unix; break;
        case AF_INET: kind.family = SocketFamily::IPv4; break;
        case AF_INET6: kind.family = SocketFamily::IPv6; break;
        default: break;
    }
    return kind;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
