/*
 * Tests the reading of startup packets, from the 8-byte header to the option list and the cancel
 * key. Each test builds the bytes with packet(), hands them to StartupPacket::read, and passes a
 * packet on to readStartupOptions or CancelRequestPacket::read only after the status Complete. The
 * buffer has to outlive the result, because the packet and its options point into it. Fixed cases
 * pin down the exact results, and a seeded random run checks the memory bounds.
 */
#include "tools/server/pgMessages/Startup.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "tools/server/pgMessages/MessageTestSupport.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace startuptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Name/value pairs of options as one text
string optionsText(const vector<StartupOption>& options) {
    string result;
    // Every pair ends in a semicolon, so no options give "" while one empty name with value x
    // gives "=x;".
    for (auto& option : options) result += string(option.name) + "=" + string(option.value) + ";";
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(StartupTest, Read)
{
    // The explicit size 9 is needed, as the constructor without it would stop at the first zero
    // byte. With the 8 header bytes the declared length is 17.
    string text = packet(StartupPacket::protocol30, string("user\0me\0\0", 9));
    StartupPacket result;
    // Short of 8 bytes or of the declared length: incomplete, unchanged
    for (size_t available : {size_t(0), size_t(7), text.size() - 1}) {
        // A fresh copy for each size, because read takes a writable buffer and may change it.
        string copy = text;
        EXPECT_EQ(StartupPacket::read(copy.data(), available, result), StartupPacket::Status::Incomplete);
        EXPECT_EQ(copy, text);
    }
    string copy = text;
    ASSERT_EQ(StartupPacket::read(copy.data(), copy.size(), result), StartupPacket::Status::Complete);
    EXPECT_EQ(result.length, 17u);
    EXPECT_EQ(result.major(), 3u);
    EXPECT_EQ(result.minor(), 0u);
    // A complete read leaves the length in host order in the buffer itself, so the same bytes must
    // not be read a second time.
    EXPECT_EQ(loadHost32(copy.data()), 17u);

    string shortOne = int32(4) + int32(StartupPacket::protocol30);
    // The next call reuses this buffer, so a refusal must leave the length field in network order.
    EXPECT_EQ(StartupPacket::read(shortOne.data(), shortOne.size(), result), StartupPacket::Status::Malformed);
    // The length field alone decides: no wait for bytes that may never come
    EXPECT_EQ(StartupPacket::read(shortOne.data(), 4, result), StartupPacket::Status::Malformed);
    // A length that no receive buffer holds is refused on the header alone
    string longOne = int32(StartupPacket::maxLength + 1) + int32(StartupPacket::protocol30);
    EXPECT_EQ(StartupPacket::read(longOne.data(), longOne.size(), result), StartupPacket::Status::TooLong);
    EXPECT_EQ(StartupPacket::read(longOne.data(), 4, result), StartupPacket::Status::TooLong);

    string ssl = packet(StartupPacket::sslRequestCode, "");
    ASSERT_EQ(StartupPacket::read(ssl.data(), ssl.size(), result), StartupPacket::Status::Complete);
    // The code is split into 16-bit halves: 1234 in the upper one, 5679 in the lower one.
    EXPECT_EQ(result.major(), 1234u);
    EXPECT_EQ(result.minor(), 5679u);
}
//---------------------------------------------------------------------------
TEST(StartupTest, Options)
{
    struct Case {
        string body;
        string options;
        string error;
    };
    // Sizes are explicit because of the embedded zeros, and the literal is split since "\01" and
    // "\02" would be read as single octal escapes.
    Case cases[] = {
        {string("user\0me\0database\0db\0\0", 21), "user=me;database=db;", ""},
        // No terminating empty name
        {string("user\0me\0", 8), "user=me;", ""},
        // A final name without value is dropped
        {string("user\0me\0lonely\0", 15), "user=me;", ""},
        // Duplicates and empty names in the middle stay
        {string("a\0" "1\0a\0" "2\0\0x\0\0", 12), "a=1;a=2;=x;", ""},
        {"", "", ""},
        {string("\0", 1), "", ""},
        {string("user\0me", 7), "", "XX000 startup options not properly terminated"},
    };
    for (auto& c : cases) {
        string text = packet(StartupPacket::protocol30, c.body);
        // A string keeps a zero behind its last character, which would hide a read past the
        // unterminated "user\0me". The exact-size block has no such byte.
        unique_ptr<char[]> bytes(new char[text.size()]);
        memcpy(bytes.get(), text.data(), text.size());
        StartupPacket result;
        ASSERT_EQ(StartupPacket::read(bytes.get(), text.size(), result), StartupPacket::Status::Complete);
        // If the reader throws, options stays empty, so an error case expects "" there.
        string error, options;
        try {
            options = optionsText(readStartupOptions(result));
        } catch (const RuntimeException& e) {
            error = e.sqlState() + " " + e.what();
        }
        EXPECT_EQ(error, c.error) << c.options;
        EXPECT_EQ(options, c.options);
    }
}
//---------------------------------------------------------------------------
TEST(StartupTest, CancelRequest)
{
    // The negative key shows that the value comes back signed.
    string text = packet(StartupPacket::cancelRequestCode, int32(5) + int32(-7));
    StartupPacket result;
    ASSERT_EQ(StartupPacket::read(text.data(), text.size(), result), StartupPacket::Status::Complete);
    auto cancel = CancelRequestPacket::read(result);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->processId, 5);
    EXPECT_EQ(cancel->secretKey, -7);

    // Bodies of 4 and 9 bytes instead of 8: the packet itself is still complete, only the cancel
    // reader refuses it.
    for (string body : {int32(5), int32(5) + int32(6) + "x"}) {
        string wrong = packet(StartupPacket::cancelRequestCode, body);
        ASSERT_EQ(StartupPacket::read(wrong.data(), wrong.size(), result), StartupPacket::Status::Complete);
        EXPECT_FALSE(CancelRequestPacket::read(result));
    }
}
//---------------------------------------------------------------------------
TEST(StartupTest, Fuzz)
{
    // Random packets: options stay inside the packet or the reader refuses;
    // exact-size blocks let the address sanitizer catch overreads
    mt19937_64 random(1234);
    // Counts the rounds that get past the header, so that the test can't pass by rejecting nearly
    // everything.
    unsigned complete = 0;
    for (unsigned round = 0; round < 20000; ++round) {
        string body(random() % 40, '\0');
        // About one byte in three is zero, which yields many short names and values, empty ones
        // and missing terminators.
        for (auto& c : body) c = static_cast<char>(random() % 3 ? 'a' + random() % 4 : 0);
        uint32_t codes[] = {StartupPacket::protocol30, StartupPacket::cancelRequestCode, StartupPacket::sslRequestCode, static_cast<uint32_t>(random())};
        string text = packet(codes[random() % 4], body);
        // Every fourth round declares a length of 0 to 63, whatever the real size. It may be too
        // short for a header, beyond the block, or end inside the body.
        if (round % 4 == 0) storeNetwork32(text.data(), static_cast<uint32_t>(random() % 64));
        unique_ptr<char[]> bytes(new char[text.size()]);
        memcpy(bytes.get(), text.data(), text.size());
        StartupPacket result;
        if (StartupPacket::read(bytes.get(), text.size(), result) != StartupPacket::Status::Complete) continue;
        ++complete;
        ASSERT_LE(result.end(), bytes.get() + text.size());
        // The result doesn't matter here, only that the call stays within the block for any code
        // and body size.
        CancelRequestPacket::read(result);
        try {
            for (auto& option : readStartupOptions(result)) {
                ASSERT_GE(option.name.data(), bytes.get() + 8);
                // The limit is the declared end, not that of the block: with 30 bytes and a
                // declared length of 20, no value may reach past byte 20.
                ASSERT_LE(option.value.data() + option.value.size(), result.end());
            }
        } catch (const RuntimeException&) {
        }
    }
    EXPECT_GT(complete, 1000u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
