/*
 * Fills buffers with random bytes from the kernel, looping until the request is complete or
 * throwing, so callers never have to handle a short result.
 */
#include "tools/server/SecureRandom.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cerrno>
#include <sys/random.h>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char secureRandomSource[] = "tools/server/SecureRandom";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void secureRandomBytes(void* bytes, uint64_t length)
// getrandom until all bytes are there; interrupted calls are retried
{
    auto out = static_cast<char*>(bytes);
    while (length) {
        // Large requests may come back short: if 1000 bytes yield 256, the loop asks for the other
        // 744 behind them. Flags of 0 mean the call blocks until the kernel's source is
        // initialised.
        ssize_t got = getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The buffer may be partly filled at this point.
            throw RuntimeException(sqlstate::SystemError, sourceMessage(secureRandomSource, "unable to read the random source"));
        }
        out += got;
        length -= static_cast<uint64_t>(got);
    }
}
//---------------------------------------------------------------------------
uint32_t secureRandom32()
// Four random bytes
{
    // Needs no initial value: all four bytes are overwritten or an exception leaves the function.
    uint32_t value;
    secureRandomBytes(&value, sizeof(value));
    return value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
