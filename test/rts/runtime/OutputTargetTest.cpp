/*
 * Checks three sinks that take bytes through the same write call: one appends to a growing string,
 * one to a fixed array inside the object, and one just adds up lengths. Space is announced with
 * prepare before the pieces are written. The last test joins two of them: a counting pass over the
 * pieces yields the total that sizes a string before the same pieces are written to it.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace outputtargettest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(StringOutputTarget, PreparesAndAppends) {
    StringOutputTarget target;
    target.prepare(5);
    EXPECT_GE(target.str().capacity(), 5u);
    target.write("ab", 2);
    target.write("cde", 3);
    target.finish();
    EXPECT_EQ(target.str(), "abcde");
    target.prepare(100);
    // Room is asked for on top of the content: 5 bytes are held and 100 announced, so at least 105
    // must fit.
    EXPECT_GE(target.str().capacity(), 105u);
    EXPECT_EQ(target.take(), "abcde");
    EXPECT_TRUE(target.str().empty());
}
//---------------------------------------------------------------------------
TEST(FixedBufferTarget, AppendsIntoItsBufferAndRefusesToGoPastItsEnd) {
    alignas(8) uint8_t storage[sizeof(FixedBufferTarget)];
    // The fill makes untouched memory visible: the zeros expected below must come from init, and a
    // surviving 0xCD marks a byte that was not written.
    memset(storage, 0xCD, sizeof(storage));
    FixedBufferTarget::init(storage);
    auto* target = reinterpret_cast<FixedBufferTarget*>(storage);
    EXPECT_EQ(target->length, 0);
    for (char byte : target->buffer) EXPECT_EQ(byte, 0);
    OutputTarget& output = *target;
    // Announcing more than the buffer holds raises no error; the limit applies to the bytes really
    // written.
    output.prepare(1000);
    output.write("ab", 2);
    output.write("", 0);
    output.write("cd", 2);
    output.finish();
    EXPECT_EQ(target->length, 4);
    EXPECT_EQ(std::string(target->buffer, target->length), "abcd");
    // An append past the 64th byte is refused whole, never cut short
    std::string longText(61, 'x');
    auto expectRefused = [&](const std::string& text) {
        try {
            output.write(text.data(), text.size());
            ADD_FAILURE() << "accepted " << text.size() << " bytes behind " << int(target->length);
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "54000");
        }
    };
    // 4 + 61 = 65 is one byte too many, so length stays 4. The 60 bytes written next fill the
    // buffer to exactly 64.
    expectRefused(longText);
    EXPECT_EQ(target->length, 4);
    output.write(longText.data(), 60);
    EXPECT_EQ(target->length, FixedBufferTarget::capacity);
    EXPECT_EQ(std::string(target->buffer, 4), "abcd");
    expectRefused("y");
    EXPECT_EQ(target->length, FixedBufferTarget::capacity);
    EXPECT_EQ(storage[sizeof(FixedBufferTarget) - 1], 0xCD) << "wrote past the target";
}
//---------------------------------------------------------------------------
TEST(CountingOutputTarget, MeasuresForAStringTargetOfExactSize) {
    const char* pieces[] = {"12", "", "345", "-6789"};
    CountingOutputTarget counting;
    for (const char* piece : pieces) counting.write(piece, strlen(piece));
    EXPECT_EQ(counting.getTotal(), 10u);

    StringOutputTarget target;
    target.prepare(counting.getTotal());
    // Read after prepare, so an equal value at the end shows that the writes caused no further
    // growth.
    size_t capacity = target.str().capacity();
    for (const char* piece : pieces) target.write(piece, strlen(piece));
    EXPECT_EQ(target.str(), "12345-6789");
    EXPECT_EQ(target.str().capacity(), capacity) << "the string grew again";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
