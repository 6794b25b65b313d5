/*
 * Checks MD5 digests against known hexadecimal texts, for messages around the 64-byte block size,
 * piecewise feeding, unaligned input and a reused context. Two routes lead from a context to text:
 * final writes 16 raw bytes that digestToHex formats, while md5Hex takes the context itself, so
 * the tests cover both. Generated inputs come from md5InputBytes, and the digests listed for them
 * hold only as long as its formula stays the same. A finalised context is fed again only after
 * init.
 */
#include "infra/util/MD5.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace md5test {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A digest as hexadecimal text, formatted independently of md5Hex
std::string digestToHex(const uint8_t digest[16]) {
    std::string result;
    // Room for two hexadecimal digits and the terminating null that snprintf writes.
    char text[3];
    for (unsigned index = 0; index < 16; ++index) {
        // The width of two keeps a leading zero: byte 0x0c becomes "0c", not "c", so the result
        // has 32 characters for any digest.
        snprintf(text, sizeof(text), "%02x", digest[index]);
        result += text;
    }
    return result;
}
//---------------------------------------------------------------------------
/// The digest of bytes fed at once
std::string digestAtOnce(const std::vector<uint8_t>& bytes) {
    MD5 md5;
    md5.update(bytes.data(), bytes.size());
    uint8_t digest[16];
    md5.final(digest);
    return digestToHex(digest);
}
//---------------------------------------------------------------------------
/// The digest of bytes fed in pieces of the given size
std::string digestInPieces(const std::vector<uint8_t>& bytes, uint64_t pieceSize) {
    MD5 md5;
    // The last piece is cut to what is left, so 65 bytes in pieces of 63 are fed as 63 and 2. The
    // piece size must not be 0, or the offset would never advance.
    for (uint64_t offset = 0; offset < bytes.size(); offset += pieceSize) md5.update(bytes.data() + offset, std::min<uint64_t>(pieceSize, bytes.size() - offset));
    return md5Hex(md5);
}
//---------------------------------------------------------------------------
/// Bytes 3, 10, 17, ...; the expected digests come from an independent implementation
std::vector<uint8_t> md5InputBytes(uint64_t length) {
    std::vector<uint8_t> bytes(length);
    // The cast keeps the low 8 bits: index 36 gives 255, and index 37 gives 262 - 256 = 6. As 7 is
    // odd, the pattern repeats only after 256 bytes, so neighbouring 64-byte blocks differ.
    for (uint64_t index = 0; index < length; ++index) bytes[index] = static_cast<uint8_t>(index * 7 + 3);
    return bytes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(MD5, ReferenceSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MD5 md5;
        md5.update(c.text, strlen(c.text));
        uint8_t digest[16];
        md5.final(digest);
        EXPECT_EQ(digestToHex(digest), c.digest);

        // The same object starts over for the same text, which fails if init leaves anything
        // behind from the first pass.
        md5.init();
        md5.update(c.text, strlen(c.text));
        EXPECT_EQ(md5Hex(md5), c.digest);
    }
}
//---------------------------------------------------------------------------
TEST(MD5, PaddingBoundaries) {
    struct Case {
        uint64_t length;
        const char* digest;
    };
    // MD5 appends one marker byte and an 8-byte length: 55 + 1 + 8 = 64 just fills a block, and 56
    // no longer fits. Lengths 119 and 120 are the same pair one block later.
    const Case cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, // padding and length fit the block
        {56, "46c9907fc908ee68b1e7b8e71286a518"}, // the length needs a second block
        {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"}, // padding fills a block of its own
        {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {1000, "10046f077f2082ac19676b8079f1cb1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        auto bytes = md5InputBytes(c.length);
        EXPECT_EQ(digestAtOnce(bytes), c.digest);
        // Sizes 1 and 3 build up a block over many calls, 63 and 65 make pieces straddle block
        // borders, and 64 hands over whole blocks.
        for (uint64_t pieceSize : {1, 3, 63, 64, 65})
            EXPECT_EQ(digestInPieces(bytes, pieceSize), c.digest) << "pieces of " << pieceSize;
    }
}
//---------------------------------------------------------------------------
TEST(MD5, UnalignedInput) {
    auto bytes = md5InputBytes(1001);
    // The copy holds the same 1000 bytes at the start of its own allocation, so the two digests
    // differ only if the address matters.
    std::vector<uint8_t> shifted(bytes.begin() + 1, bytes.end());
    MD5 md5;
    md5.update(bytes.data() + 1, 1000);
    EXPECT_EQ(md5Hex(md5), digestAtOnce(shifted));
}
//---------------------------------------------------------------------------
TEST(MD5, FinalClearsContext) {
    MD5 md5;
    md5.update("some password", 13);
    uint8_t digest[16];
    md5.final(digest);
    uint8_t bytes[sizeof(MD5)];
    // The whole object representation is compared with 0, so any member that keeps a value after
    // final fails the test.
    memcpy(bytes, &md5, sizeof(MD5));
    for (uint8_t byte : bytes) ASSERT_EQ(byte, 0);

    // A cleared context is reused after init
    md5.init();
    md5.update("abc", 3);
    EXPECT_EQ(md5Hex(md5), "900150983cd24fb0d6963f7d28e17f72");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
