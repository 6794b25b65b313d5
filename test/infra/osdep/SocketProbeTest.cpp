/*
 * Opens descriptors of known kinds and checks that probeSocket reports the matching family and
 * type for each. The fixture's helpers hand every descriptor they open to keep, and TearDown
 * closes what was kept, so a test that ends early leaves none of them open. A helper signals
 * failure with -1, which the table test treats as an error and the IPv6 test as a reason to skip.
 */
#include "infra/osdep/SocketProbe.hpp"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace socketprobetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Descriptors opened by a test, closed at its end
class SocketProbeTest : public ::testing::Test {
    protected:
    /// The descriptors to close
    vector<int> descriptors;

    // googletest runs this after a failed ASSERT and after a skip too, so tests need no cleanup of
    // their own.
    void TearDown() override {
        for (int d : descriptors) close(d);
    }
    /// Keep a descriptor for closing; returns it
    int keep(int descriptor) {
        // A failed call's -1 is passed through unrecorded, so callers can wrap socket() directly
        // and test the result afterwards.
        if (descriptor >= 0) descriptors.push_back(descriptor);
        return descriptor;
    }
    /// A socket of the family and type listening on the loopback address at
    /// an ephemeral port; -1 when the system offers no such socket
    int loopbackSocket(int family, int type) {
        // Kept before bind and listen are tried, so the -1 returns below still leave the
        // descriptor to TearDown.
        int descriptor = keep(socket(family, type, 0));
        if (descriptor < 0) return -1;
        int result;
        if (family == AF_INET) {
            // The zeroed port lets the system choose a free one, so test runs in parallel do not
            // collide on a fixed number.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            result = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        } else {
            // Every family other than AF_INET ends up here and is bound as IPv6.
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            result = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        if (result != 0) return -1;
        // Only stream sockets can listen; for SOCK_DGRAM the short circuit skips the call, which
        // would fail, and the bound socket is returned.
        if (type == SOCK_STREAM && listen(descriptor, 1) != 0) return -1;
        return descriptor;
    }
    /// One end of a Unix socket pair of the type
    int unixPair(int type) {
        int ends[2];
        if (socketpair(AF_UNIX, type, 0, ends) != 0) return -1;
        // The end that is not returned is kept as well, so the peer stays open while the other one
        // is probed.
        keep(ends[1]);
        return keep(ends[0]);
    }
};
//---------------------------------------------------------------------------
TEST_F(SocketProbeTest, Classifies) {
    struct Case {
        const char* label;
        // Called in the loop rather than while the table is built, so a descriptor is probed right
        // after its case opened it.
        function<int()> open;
        SocketFamily family;
        SocketType type;
    };
    // Stream and datagram sockets have a type of their own; seqpacket is expected as Other
    // although its family is still Unix.
    Case cases[] = {
        {"unix stream pair", [&] { return unixPair(SOCK_STREAM); }, SocketFamily::Unix, SocketType::Stream},
        {"unix datagram pair", [&] { return unixPair(SOCK_DGRAM); }, SocketFamily::Unix, SocketType::Datagram},
        {"unix seqpacket pair", [&] { return unixPair(SOCK_SEQPACKET); }, SocketFamily::Unix, SocketType::Other},
        {"tcp listening on 127.0.0.1", [&] { return loopbackSocket(AF_INET, SOCK_STREAM); }, SocketFamily::IPv4, SocketType::Stream},
        {"udp on 127.0.0.1", [&] { return loopbackSocket(AF_INET, SOCK_DGRAM); }, SocketFamily::IPv4, SocketType::Datagram},
        {"unbound udp", [&] { return keep(socket(AF_INET, SOCK_DGRAM, 0)); }, SocketFamily::IPv4, SocketType::Datagram},
        {"pipe", [&] {
             // A valid descriptor that is no socket: both family and type must come back as Other.
             int ends[2];
             if (pipe(ends) != 0) return -1;
             keep(ends[1]);
             return keep(ends[0]);
         },
         SocketFamily::Other, SocketType::Other},
        {"closed descriptor", [&] {
             int ends[2];
             if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
             // These ends bypass keep on purpose: TearDown would close the numbers a second time
             // and could hit an unrelated descriptor that reuses one. The number returned is still
             // non-negative and so passes the check in the loop.
             close(ends[0]);
             close(ends[1]);
             return ends[0];
         },
         SocketFamily::Other, SocketType::Other},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        int descriptor = c.open();
        // A case that cannot be opened ends the whole test, so the cases after it do not run.
        ASSERT_GE(descriptor, 0) << strerror(errno);
        SocketKind kind = probeSocket(descriptor);
        EXPECT_EQ(kind.family, c.family);
        EXPECT_EQ(kind.type, c.type);
    }
}
//---------------------------------------------------------------------------
TEST_F(SocketProbeTest, ListeningTcpOverIPv6) {
    // A failure of socket, bind or listen leads to the skip alike, since each yields -1.
    int descriptor = loopbackSocket(AF_INET6, SOCK_STREAM);
    if (descriptor < 0) GTEST_SKIP() << "no IPv6 loopback";
    SocketKind kind = probeSocket(descriptor);
    EXPECT_EQ(kind.family, SocketFamily::IPv6);
    EXPECT_EQ(kind.type, SocketType::Stream);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
