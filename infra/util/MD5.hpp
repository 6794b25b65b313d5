#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An incremental MD5 digest context (RFC 1321), owned by the caller.
/// final clears it; init starts the next digest.
class MD5 {
    /// The bytes hashed so far, modulo 2^29
    uint32_t lowCount;
    /// The bytes hashed so far, divided by 2^29
    uint32_t highCount;
    /// The chaining state
    uint32_t a, b, c, d;
    /// The bytes of the current, incomplete block
    uint8_t buffer[64];

    /// Process 64-byte blocks
    void processBlocks(const uint8_t* data, uint64_t blockCount);

    public:
    /// Constructor; the context is ready for update
    MD5() { init(); }

    /// Start a new digest
    void init();
    /// Hash more bytes
    void update(const void* data, uint64_t length);
    /// Finish the digest into out and clear the context
    void final(uint8_t out[16]);
};
//---------------------------------------------------------------------------
/// Finishes the digest as 32 lower-case hexadecimal digits
std::string md5Hex(MD5& context);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
