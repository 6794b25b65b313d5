/*
 * Computes MD5 digests over input that arrives in pieces of arbitrary size. The context carries a
 * byte count, four chaining words and a 64-byte buffer; update runs full blocks through
 * processBlocks and keeps the remainder in the buffer, and final pads that remainder, appends the
 * bit length and writes out the chaining words. Since final zeroes the whole context, init must
 * run before the same object hashes anything else. md5Hex wraps final and so ends the digest too.
 */
#include "infra/util/MD5.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The additive constants: floor(|sin(i + 1)| * 2^32)
constexpr uint32_t md5SineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
/// The rotation amounts, four per round
constexpr int md5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void MD5::init()
// Start a new digest
{
    lowCount = 0;
    highCount = 0;
    a = 0x67452301;
    b = 0xefcdab89;
    c = 0x98badcfe;
    d = 0x10325476;
}
//---------------------------------------------------------------------------
void MD5::processBlocks(const uint8_t* data, uint64_t blockCount)
// Process 64-byte blocks
{
    for (; blockCount; --blockCount, data += 64) {
        uint32_t x[16];
        // Loading byte by byte order rather than by host order keeps the digest the same on any
        // machine, and data needs no alignment.
        for (unsigned index = 0; index < 16; ++index) x[index] = loadLittleEndian32(data + 4 * index);

        uint32_t aa = a, bb = b, cc = c, dd = d;
        // Each step adds a mix of b, c, d, a message word and a constant to a,
        // rotates, adds b, and rotates the roles of the four words
        auto step = [&](uint32_t mixed, unsigned index, unsigned word, int shift) {
            // Sums wrap modulo 2^32, as MD5 requires. The argument mixed was computed by the
            // caller from the old words, so the role rotation below cannot disturb it.
            uint32_t next = bb + std::rotl(aa + mixed + x[word] + md5SineTable[index], shift);
            aa = dd;
            dd = cc;
            cc = bb;
            bb = next;
        };
        for (unsigned index = 0; index < 16; ++index) step((bb & cc) | (~bb & dd), index, index, md5Shifts[0][index & 3]);
        // From here on the message words are visited in a different order per round: index 17
        // picks word (5 * 17 + 1) & 15 = 6, index 33 picks 8 and index 49 picks 7.
        for (unsigned index = 16; index < 32; ++index) step((bb & dd) | (cc & ~dd), index, (5 * index + 1) & 15, md5Shifts[1][index & 3]);
        for (unsigned index = 32; index < 48; ++index) step(bb ^ cc ^ dd, index, (3 * index + 5) & 15, md5Shifts[2][index & 3]);
        for (unsigned index = 48; index < 64; ++index) step(cc ^ (bb | ~dd), index, (7 * index) & 15, md5Shifts[3][index & 3]);

        // The block's result is added to the previous state, not stored over it, which chains the
        // blocks together.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
}
//---------------------------------------------------------------------------
void MD5::update(const void* data, uint64_t length)
// Hash more bytes
{
    auto input = static_cast<const uint8_t*>(data);
    // 2^29 is a multiple of 64, so the reduced count still gives the exact fill level of the
    // buffer.
    unsigned used = lowCount & 63;
    uint64_t total = uint64_t(lowCount) + length;
    // Splitting at 2^29 bytes means splitting at 2^32 bits, the form final needs. With lowCount
    // 0x1ffffffe and length 5, total is 0x20000003, so lowCount becomes 3 and highCount grows by
    // 1.
    lowCount = static_cast<uint32_t>(total & 0x1fffffff);
    highCount += static_cast<uint32_t>(total >> 29);

    if (used) {
        unsigned available = 64 - used;
        if (length < available) {
            memcpy(buffer + used, input, length);
            return;
        }
        // Tops up the pending block first, because blocks must be hashed in input order. With 60
        // bytes pending and 10 new ones, 4 complete the block and 6 end up at the start of the
        // buffer.
        memcpy(buffer + used, input, available);
        processBlocks(buffer, 1);
        input += available;
        length -= available;
    }
    processBlocks(input, length / 64);
    if (length & 63) memcpy(buffer, input + (length & ~uint64_t(63)), length & 63);
}
//---------------------------------------------------------------------------
void MD5::final(uint8_t out[16])
// Finish the digest into out and clear the context
{
    unsigned used = lowCount & 63;
    // There is always room for this byte, since update never leaves a full block in the buffer.
    buffer[used++] = 0x80;
    // The length takes the last 8 bytes. With 55 pending bytes the marker ends at 56 and one block
    // suffices; with 56 it ends at 57, so the padding spills into a second block.
    if (used > 56) {
        memset(buffer + used, 0, 64 - used);
        processBlocks(buffer, 1);
        used = 0;
    }
    memset(buffer + used, 0, 56 - used);
    // Bytes times 8 gives the low 32 bits of the bit length; highCount already is the upper half.
    // Padding bypasses update, so neither count includes it.
    storeLittleEndian32(buffer + 56, lowCount << 3);
    storeLittleEndian32(buffer + 60, highCount);
    processBlocks(buffer, 1);

    storeLittleEndian32(out, a);
    storeLittleEndian32(out + 4, b);
    storeLittleEndian32(out + 8, c);
    storeLittleEndian32(out + 12, d);
    memset(static_cast<void*>(this), 0, sizeof(*this));
}
//---------------------------------------------------------------------------
std::string md5Hex(MD5& context)
// Finishes the digest as 32 lower-case hexadecimal digits
{
    uint8_t digest[16];
    context.final(digest);
    std::string result(32, '0');
    for (unsigned index = 0; index < 16; ++index) {
        // The high nibble comes first: byte 0x4f becomes "4f".
        result[2 * index] = "0123456789abcdef"[digest[index] >> 4];
        result[2 * index + 1] = "0123456789abcdef"[digest[index] & 15];
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
