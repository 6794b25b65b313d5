#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "HexText.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace codebuffertest {
//---------------------------------------------------------------------------
using namespace talvo;
using JumpForm = CodeBuffer::JumpForm;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends n one-byte nops
void fill(CodeBuffer& code, uint64_t n) {
    uint8_t* out = code.reserve(n);
    std::memset(out, 0x90, n);
    code.setCursor(out + n);
}
//---------------------------------------------------------------------------
/// Hex text of the code from offset begin to end
std::string hexOf(const CodeBuffer& code, uint64_t begin, uint64_t end) { return test::hexText(code.data() + begin, code.data() + end); }
//---------------------------------------------------------------------------
/// The 32-bit field ending at offset end
int32_t fieldBefore(const CodeBuffer& code, uint64_t end) {
    int32_t value;
    std::memcpy(&value, code.data() + end - 4, 4);
    return value;
}
//---------------------------------------------------------------------------
/// Runs action and expects a RuntimeException XX000 whose message contains text
void expectInternalError(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
}
//---------------------------------------------------------------------------
/// A jump to a label: jne through jneToLabel, others through jumpToLabel
struct JumpCase {
    const char* mnemonic;
    uint8_t shortOpcode, nearOpcode;
    JumpForm form;
    uint64_t distance;
    const char* hex;
};
//---------------------------------------------------------------------------
void emitJump(CodeBuffer& code, const JumpCase& c, uint32_t label)
// The jump of a case
{
    if (c.shortOpcode == 0x75) {
        code.jneToLabel(label, c.form);
    } else {
        code.jumpToLabel(label, c.shortOpcode, c.nearOpcode, c.form);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, JumpsBackToBoundLabels) {
    // distance: bytes from the label to the jump's first byte
    const JumpCase cases[] = {
        {"jne", 0x75, 0x85, JumpForm::Auto, 100, "75 9A"},
        {"jne", 0x75, 0x85, JumpForm::Auto, 126, "75 80"},
        {"jne", 0x75, 0x85, JumpForm::Auto, 127, "0F 85 7B FF FF FF"},
        {"jmp", 0xEB, 0xE9, JumpForm::Auto, 126, "EB 80"},
        {"jmp", 0xEB, 0xE9, JumpForm::Auto, 127, "E9 7C FF FF FF"},
        {"jmp", 0xEB, 0xE9, JumpForm::Auto, 0, "EB FE"},
        {"jne", 0x75, 0x85, JumpForm::Near, 0, "0F 85 FA FF FF FF"},
        {"jo", 0x70, 0x80, JumpForm::Short, 10, "70 F4"},
        // A short form asked for but out of reach of a bound label becomes near
        {"jmp", 0xEB, 0xE9, JumpForm::Short, 1000, "E9 13 FC FF FF"},
        {"jae", 0x73, 0x83, JumpForm::Auto, 100000, "0F 83 5A 79 FE FF"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.mnemonic) + " back " + std::to_string(c.distance));
        CodeBuffer code;
        uint32_t label = code.newLabel();
        fill(code, 5);
        code.bindLabel(label);
        fill(code, c.distance);
        uint64_t start = code.offset();
        emitJump(code, c, label);
        EXPECT_EQ(hexOf(code, start, code.offset()), c.hex);
        EXPECT_TRUE(code.getFixups().empty());
    }
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, JumpsAheadArePatchedWhenTheLabelIsBound) {
    // distance: bytes from the jump's end to the label
    const JumpCase cases[] = {
        // Near unless asked for short, even when the label ends up close
        {"jne", 0x75, 0x85, JumpForm::Auto, 2, "0F 85 02 00 00 00"},
        {"jne", 0x75, 0x85, JumpForm::Near, 0, "0F 85 00 00 00 00"},
        {"jne", 0x75, 0x85, JumpForm::Short, 2, "75 02"},
        {"jne", 0x75, 0x85, JumpForm::Short, 127, "75 7F"},
        {"jmp", 0xEB, 0xE9, JumpForm::Auto, 300, "E9 2C 01 00 00"},
        {"jl", 0x7C, 0x8C, JumpForm::Auto, 70000, "0F 8C 70 11 01 00"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.mnemonic) + " ahead " + std::to_string(c.distance));
        CodeBuffer code;
        uint32_t label = code.newLabel();
        fill(code, 3);
        uint64_t start = code.offset();
        emitJump(code, c, label);
        uint64_t end = code.offset();
        EXPECT_FALSE(code.isBound(label));
        ASSERT_EQ(code.getFixups().size(), 1u);
        EXPECT_EQ(code.getFixups()[0].patchEnd, end);
        fill(code, c.distance);
        code.bindLabel(label);
        EXPECT_EQ(hexOf(code, start, end), c.hex);
        EXPECT_EQ(code.labelWord(label), code.offset() * 2 + 1);
    }
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, ShortJumpOutOfReachOfItsLabelIsAnError) {
    // 128 bytes ahead of a short jump's end cannot be reached by rel8
    CodeBuffer code;
    uint32_t label = code.newLabel();
    code.jneToLabel(label, JumpForm::Short);
    fill(code, 128);
    expectInternalError([&] { code.bindLabel(label); }, "label .L0 is out of reach of a short jump");
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, LabelBoundAfterSeveralFixups) {
    // A short and a near jump, a jmp and a 32-bit address field wait for one
    // label; binding patches all four and frees their records, and later
    // fixups reuse the records freed last first
    CodeBuffer code;
    uint32_t other = code.newLabel(), label = code.newLabel();
    code.jneToLabel(label, JumpForm::Short);
    uint64_t shortEnd = code.offset();
    code.jneToLabel(other, JumpForm::Auto);
    code.jneToLabel(label, JumpForm::Auto);
    uint64_t nearEnd = code.offset();
    code.jumpToLabel(label, 0xEB, 0xE9, JumpForm::Auto);
    uint64_t jmpEnd = code.offset();
    fill(code, 4);
    code.addFixup(label, code.offset(), -8);
    uint64_t fieldEnd = code.offset();
    fill(code, 20);
    // Records 1, 3, 4 and 5 belong to the label, 5 heads its chain
    EXPECT_EQ(code.labelWord(label), 2u * 5);
    EXPECT_EQ(code.getFixups()[4].link, 2u * 4);
    EXPECT_EQ(code.getFixups()[2].link, 2u * 1);
    EXPECT_EQ(code.getFixups()[0].link, 0u);

    uint64_t target = code.offset();
    code.bindLabel(label);
    EXPECT_EQ(code.data()[shortEnd - 1], target - shortEnd);
    EXPECT_EQ(fieldBefore(code, nearEnd), static_cast<int32_t>(target - nearEnd));
    EXPECT_EQ(fieldBefore(code, jmpEnd), static_cast<int32_t>(target - jmpEnd));
    EXPECT_EQ(fieldBefore(code, fieldEnd), static_cast<int32_t>(target - 8));
    EXPECT_TRUE(code.isBound(label));
    EXPECT_EQ(code.labelOffset(label), target);
    // The chain is freed newest first, so record 1 heads the free list
    EXPECT_EQ(code.getFreeFixupHead(), 1u);
    EXPECT_FALSE(code.isBound(other));
    EXPECT_EQ(code.labelWord(other), 2u * 2);

    uint32_t later = code.newLabel();
    code.jneToLabel(later, JumpForm::Auto);
    EXPECT_EQ(code.labelWord(later), 2u * 1);
    EXPECT_EQ(code.getFreeFixupHead(), 3u);
    EXPECT_EQ(code.getFixups().size(), 5u);
    code.jneToLabel(later, JumpForm::Auto);
    EXPECT_EQ(code.labelWord(later), 2u * 3);
    EXPECT_EQ(code.getFixups()[2].link, 2u * 1);
    // The other label's pending jump was left alone and is patched when it is bound
    uint64_t otherTarget = code.offset();
    code.bindLabel(other);
    EXPECT_EQ(fieldBefore(code, shortEnd + 6), static_cast<int32_t>(otherTarget - (shortEnd + 6)));
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, FixupOfABoundLabelIsPatchedAtOnce) {
    CodeBuffer code;
    uint32_t label = code.newLabel();
    fill(code, 16);
    code.bindLabel(label);
    fill(code, 8);
    uint64_t relativeEnd = code.offset();
    code.addFixup(label, relativeEnd, CodeBuffer::rel32Fixup);
    fill(code, 4);
    uint64_t absoluteEnd = code.offset();
    code.addFixup(label, absoluteEnd, 0);
    EXPECT_EQ(fieldBefore(code, relativeEnd), 16 - static_cast<int32_t>(relativeEnd));
    EXPECT_EQ(fieldBefore(code, absoluteEnd), 16);
    EXPECT_TRUE(code.getFixups().empty());
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, BindLabelWritesTheLabelLine) {
    CodeBuffer code;
    StringOutputStream text;
    code.newLabel();
    code.newLabel();
    uint32_t label = code.newLabel();
    code.bindLabel(0);
    code.bindLabel(label, &text);
    EXPECT_EQ(text.str(), ".L2:\n");
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, MisusedLabelsAreInternalErrors) {
    CodeBuffer code;
    uint32_t label = code.newLabel();
    code.bindLabel(label);
    expectInternalError([&] { code.bindLabel(label); }, "label .L0 is bound twice");
    expectInternalError([&] { code.bindLabel(7); }, "label .L7 does not exist");
    expectInternalError([&] { code.jneToLabel(1, JumpForm::Auto); }, "label .L1 does not exist");
    expectInternalError([&] { code.addFixup(1, 4, CodeBuffer::rel32Fixup); }, "label .L1 does not exist");
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, GrowsPastItsInitialSpace) {
    // The same code with labels ahead and behind, in a buffer that must grow
    // many times and in one that never grows: the bytes are the same
    auto emit = [](CodeBuffer& code) {
        uint32_t top = code.newLabel();
        code.bindLabel(top);
        for (unsigned i = 0; i < 300; ++i) {
            uint32_t ahead = code.newLabel();
            code.jneToLabel(ahead, JumpForm::Auto);
            code.movImmediate(Operand::reg(registerCodeFor(gpr::r9, SizeCode::Qword)), int64_t(i) << 40);
            fill(code, i % 7);
            code.bindLabel(ahead);
            code.jumpToLabel(top, 0xEB, 0xE9, JumpForm::Auto);
        }
    };
    CodeBuffer small(16), large(1 << 20);
    emit(small);
    emit(large);
    EXPECT_GT(small.capacity(), 16u);
    EXPECT_EQ(large.capacity(), 1u << 20);
    ASSERT_EQ(small.offset(), large.offset());
    EXPECT_EQ(std::memcmp(small.data(), large.data(), small.offset()), 0);

    // Growing adds at least a quarter of the space, and at least what was asked for
    CodeBuffer code(1000);
    fill(code, 990);
    code.reserve(16);
    EXPECT_GE(code.capacity(), 1250u);
    code.reserve(5000);
    EXPECT_GE(code.capacity() - code.offset(), 5000u);
    EXPECT_EQ(code.offset(), 990u);
}
//---------------------------------------------------------------------------
TEST(CodeBufferTest, CodeSizeLimitIsAnInternalError) {
    // Up to the limit the buffer grows; beyond it the compilation fails
    // with a clear error instead of displacements that no longer fit
    CodeBuffer code(64, 256);
    Operand rax = Operand::reg(registerCodeFor(gpr::rax, SizeCode::Qword));
    unsigned moves = 0;
    expectInternalError(
        [&] {
            for (;; ++moves) code.movImmediate(rax, int64_t(1) << 40);
        },
        "DDCGBackend generated code exceeds the limit of 256 bytes");
    EXPECT_EQ(moves, 25u);
    EXPECT_EQ(code.offset(), 250u);
    EXPECT_LE(code.capacity(), 256u);
    // The real limit keeps every offset within a signed 32-bit displacement
    CodeBuffer unbounded(0);
    expectInternalError([&] { unbounded.reserve(CodeBuffer::maxCodeSize + 1); }, "exceeds the limit of 2147483647 bytes");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
