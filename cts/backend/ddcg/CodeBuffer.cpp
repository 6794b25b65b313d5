#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The most fixup records: a chain link holds 2 x a record number in 32 bits
constexpr uint64_t maxFixups = 0x7FFFFFFF;
/// The most labels: fixups name their label in 32 bits
constexpr uint64_t maxLabels = 0xFFFFFFFF;
//---------------------------------------------------------------------------
[[noreturn]] void raiseLabelError(uint32_t label, const char* problem)
// A misuse of a label by an emitter
{
    throw RuntimeException(sqlstate::InternalError, "DDCGBackend label .L" + std::to_string(label) + " " + problem);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CodeBuffer::CodeBuffer(uint64_t initialSize, uint64_t sizeLimit)
    : sizeLimit(std::min(sizeLimit, maxCodeSize))
// The initial space, all usable
{
    bytes.resize(std::min(initialSize, this->sizeLimit));
    cursor = bytes.data();
    limit = cursor + bytes.size();
}
//---------------------------------------------------------------------------
CodeBuffer::~CodeBuffer() = default;
//---------------------------------------------------------------------------
void CodeBuffer::grow(uint64_t n)
// Doubles at least, so that growing costs amortised constant time per byte
// and a large function copies its code few times
{
    uint64_t used = offset(), size = bytes.size();
    if (n > sizeLimit - std::min(used, sizeLimit)) {
        throw RuntimeException(sqlstate::InternalError, "DDCGBackend generated code exceeds the limit of " + std::to_string(sizeLimit) + " bytes");
    }
    uint64_t newSize = std::min(size + std::max(n, size), sizeLimit);
    bytes.resize(newSize);
    cursor = bytes.data() + used;
    limit = bytes.data() + newSize;
}
//---------------------------------------------------------------------------
uint32_t CodeBuffer::newLabel()
// An unbound label without fixups
{
    if (labels.size() >= maxLabels) throw RuntimeException(sqlstate::InternalError, "DDCGBackend ran out of labels");
    labels.push_back(0);
    return static_cast<uint32_t>(labels.size() - 1);
}
//---------------------------------------------------------------------------
uint64_t CodeBuffer::labelWordChecked(uint32_t label) const
// Labels come from newLabel; any other number is a fault of the emitter
{
    if (label >= labels.size()) raiseLabelError(label, "does not exist");
    return labels[label];
}
//---------------------------------------------------------------------------
void CodeBuffer::patch(const Fixup& fixup, uint64_t target)
// The field lies just before patchEnd
{
    uint8_t* end = bytes.data() + fixup.patchEnd;
    int64_t distance = static_cast<int64_t>(target) - static_cast<int64_t>(fixup.patchEnd);
    if (fixup.kind == rel8Fixup) {
        // A short jump whose label ended up out of its reach would jump elsewhere
        if (distance < -128 || distance > 127) raiseLabelError(fixup.label, "is out of reach of a short jump");
        end[-1] = static_cast<uint8_t>(distance);
        return;
    }
    uint32_t field = static_cast<uint32_t>(fixup.kind == rel32Fixup ? distance : static_cast<int64_t>(target) + fixup.kind);
    std::memcpy(end - 4, &field, 4);
}
//---------------------------------------------------------------------------
void CodeBuffer::bindLabel(uint32_t label, OutputStream* text)
// Walks the chain newest first, freeing each record
{
    uint64_t word = labelWordChecked(label);
    if (word & 1) raiseLabelError(label, "is bound twice");
    uint64_t position = offset();
    while (word / 2) {
        uint32_t number = static_cast<uint32_t>(word / 2);
        Fixup& fixup = fixups[number - 1];
        patch(fixup, position);
        word = fixup.link;
        fixup.link = freeFixupHead;
        freeFixupHead = number;
    }
    labels[label] = position * 2 + 1;
    if (text) text->write(".L").writeUInt32(label).write(":\n");
}
//---------------------------------------------------------------------------
void CodeBuffer::addFixup(uint32_t label, uint64_t patchEnd, int64_t kind)
// The new record heads the label's chain; free records are reused first
{
    uint64_t word = labelWordChecked(label);
    if (word & 1) {
        patch(Fixup{0, label, patchEnd, kind}, word >> 1);
        return;
    }
    uint32_t number;
    if (freeFixupHead) {
        number = freeFixupHead;
        freeFixupHead = fixups[number - 1].link;
    } else {
        if (fixups.size() >= maxFixups) throw RuntimeException(sqlstate::InternalError, "DDCGBackend ran out of fixups");
        fixups.emplace_back();
        number = static_cast<uint32_t>(fixups.size());
    }
    fixups[number - 1] = Fixup{static_cast<uint32_t>(word), label, patchEnd, kind};
    labels[label] = uint64_t(number) * 2;
}
//---------------------------------------------------------------------------
void CodeBuffer::jumpToLabel(uint32_t label, uint8_t shortOpcode, uint8_t nearOpcode, JumpForm form)
// A bound label lies behind the jump: short when the distance from the
// jump's first byte is -126..129; an unbound one gets a fixup
{
    constexpr uint8_t nearJmp = 0xE9;
    uint8_t* out = reserve(instructionSpace);
    uint64_t start = offset();
    uint64_t word = labelWordChecked(label);
    unsigned nearLength = (nearOpcode == nearJmp) ? 5 : 6;
    auto writeNear = [&](int32_t displacement) {
        if (nearOpcode == nearJmp) {
            *out++ = nearJmp;
        } else {
            *out++ = 0x0F;
            *out++ = nearOpcode;
        }
        std::memcpy(out, &displacement, 4);
        setCursor(out + 4);
    };
    if (word & 1) {
        int64_t distance = static_cast<int64_t>(word >> 1) - static_cast<int64_t>(start);
        if (form != JumpForm::Near && distance >= -126 && distance <= 129) {
            out[0] = shortOpcode;
            out[1] = static_cast<uint8_t>(distance - 2);
            setCursor(out + 2);
        } else {
            writeNear(static_cast<int32_t>(distance - nearLength));
        }
        return;
    }
    if (form == JumpForm::Short) {
        out[0] = shortOpcode;
        out[1] = 0;
        setCursor(out + 2);
        addFixup(label, start + 2, rel8Fixup);
    } else {
        writeNear(0);
        addFixup(label, start + nearLength, rel32Fixup);
    }
}
//---------------------------------------------------------------------------
void CodeBuffer::xor_(Operand destination, Operand source) { setCursor(encodeTwoOperand(reserve(instructionSpace), destination, source, 0x30)); }
void CodeBuffer::mov(Operand destination, Operand source) { setCursor(encodeTwoOperand(reserve(instructionSpace), destination, source, 0x88)); }
void CodeBuffer::add(Operand destination, Operand source) { setCursor(encodeTwoOperand(reserve(instructionSpace), destination, source, 0x00)); }
void CodeBuffer::sub(Operand destination, Operand source) { setCursor(encodeTwoOperand(reserve(instructionSpace), destination, source, 0x28)); }
void CodeBuffer::movImmediate(Operand destination, int64_t value) { setCursor(encodeMovImmediate(reserve(instructionSpace), destination, value)); }
void CodeBuffer::movsxd(RegisterCode destination, Operand source) { setCursor(encodeMovsxd(reserve(instructionSpace), destination, source)); }
void CodeBuffer::neg(Operand operand) { setCursor(encodeNeg(reserve(instructionSpace), operand)); }
void CodeBuffer::imul(Operand operand) { setCursor(encodeImul(reserve(instructionSpace), operand)); }
void CodeBuffer::imul(RegisterCode destination, Operand source) { setCursor(encodeImul(reserve(instructionSpace), destination, source)); }
void CodeBuffer::imul(RegisterCode destination, Operand source, int32_t immediate) { setCursor(encodeImul(reserve(instructionSpace), destination, source, immediate)); }
void CodeBuffer::sar(Operand operand, uint8_t count) { setCursor(encodeShift(reserve(instructionSpace), operand, count, 7)); }
void CodeBuffer::shr(Operand operand, uint8_t count) { setCursor(encodeShift(reserve(instructionSpace), operand, count, 5)); }
void CodeBuffer::xchg(Operand a, Operand b) { setCursor(encodeXchg(reserve(instructionSpace), a, b)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
