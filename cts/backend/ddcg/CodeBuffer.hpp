#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/Operand.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The machine code of one module while it is emitted: a growable byte
/// area with a write cursor, and the labels with the fixups that still wait
/// for them. Encoders write at reserve(n) and hand the position behind the
/// instruction back to setCursor. Positions are offsets from the start of
/// the bytes, so the area may move when it grows.
///
/// A label word is position * 2 + 1 once the label is bound; before, it is
/// 2 x the 1-based number of the newest fixup that refers to it (0: none).
/// Fixups of one label form a chain through their link fields, newest
/// first; binding patches the chain and puts its records on a free list
/// that later fixups reuse.
class CodeBuffer {
    public:
    /// A field that waits for a label
    struct Fixup {
        /// The label word when the record was added (link / 2 is the next
        /// record of the chain); for a free record the number of the next free one
        uint32_t link;
        /// The label
        uint32_t label;
        /// Offset of the byte just behind the field
        uint64_t patchEnd;
        /// rel8Fixup, rel32Fixup, or (0 or negative) a 32-bit field holding target + kind
        int64_t kind;
    };
    static_assert(sizeof(Fixup) == 24);
    /// An 8-bit field holding target - patch end
    static constexpr int64_t rel8Fixup = 1;
    /// A 32-bit field holding target - patch end
    static constexpr int64_t rel32Fixup = 4;

    /// How a jump to a label is encoded
    enum class JumpForm : uint8_t {
        /// Short when the label is bound and within reach, else near
        Auto = 0,
        /// Always the 32-bit displacement
        Near = 1,
        /// Short also for an unbound label; its binding must lie within reach
        Short = 2
    };

    /// The largest code size: every 32-bit displacement reaches every byte
    static constexpr uint64_t maxCodeSize = 0x7FFFFFFF;
    /// The free bytes every instruction encoder needs
    static constexpr uint32_t instructionSpace = 16;

    private:
    /// The bytes; their whole size is usable space
    std::vector<uint8_t> bytes;
    /// The write position inside bytes
    uint8_t* cursor = nullptr;
    /// The end of the usable space
    uint8_t* limit = nullptr;
    /// One word per label
    std::vector<uint64_t> labels;
    /// The fixup records, free ones included
    std::vector<Fixup> fixups;
    /// 1-based number of the first free fixup record, 0 when none is free
    uint32_t freeFixupHead = 0;
    /// The size the bytes may not exceed
    uint64_t sizeLimit;

    /// Grows the bytes so that n bytes are free behind the cursor
    void grow(uint64_t n);
    /// The word of a label; raises XX000 for a label that does not exist
    uint64_t labelWordChecked(uint32_t label) const;
    /// Writes the field of a fixup for a label at target
    void patch(const Fixup& fixup, uint64_t target);

    public:
    /// Constructor; sizeLimit lowers maxCodeSize
    explicit CodeBuffer(uint64_t initialSize = 16384, uint64_t sizeLimit = maxCodeSize);
    /// Destructor
    ~CodeBuffer();
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;

    /// Makes n bytes free behind the cursor and returns the cursor; raises
    /// XX000 when the code would outgrow its limit
    uint8_t* reserve(uint64_t n) {
        if (static_cast<uint64_t>(limit - cursor) < n) grow(n);
        return cursor;
    }
    /// Moves the cursor behind what an encoder wrote
    void setCursor(uint8_t* position) { cursor = position; }
    /// The write position
    uint8_t* getCursor() const { return cursor; }
    /// The offset of the write position, the length of the code so far
    uint64_t offset() const { return static_cast<uint64_t>(cursor - bytes.data()); }
    /// The code
    const uint8_t* data() const { return bytes.data(); }
    /// The usable space, written or not
    uint64_t capacity() const { return bytes.size(); }

    /// A new unbound label
    uint32_t newLabel();
    /// The number of labels
    uint32_t labelCount() const { return static_cast<uint32_t>(labels.size()); }
    /// The word of a label
    uint64_t labelWord(uint32_t label) const { return labels[label]; }
    /// Is the label bound?
    bool isBound(uint32_t label) const { return labels[label] & 1; }
    /// The position of a bound label
    uint64_t labelOffset(uint32_t label) const { return labels[label] >> 1; }
    /// Binds the label at the cursor and patches its fixups; writes ".L<n>:"
    /// to text when there is one. A label is bound once.
    void bindLabel(uint32_t label, OutputStream* text = nullptr);
    /// Makes the field that ends at patchEnd refer to the label; patched at
    /// once when the label is bound
    void addFixup(uint32_t label, uint64_t patchEnd, int64_t kind);
    /// The fixup records, free ones included
    const std::vector<Fixup>& getFixups() const { return fixups; }
    /// 1-based number of the first free fixup record, 0 when none is free
    uint32_t getFreeFixupHead() const { return freeFixupHead; }

    /// A jump to a label: short opcode with rel8, or the near form with
    /// rel32: 0xE9 alone for nearOpcode 0xE9 (jmp), else 0x0F nearOpcode
    void jumpToLabel(uint32_t label, uint8_t shortOpcode, uint8_t nearOpcode, JumpForm form);
    /// jne to a label
    void jneToLabel(uint32_t label, JumpForm form) { jumpToLabel(label, 0x75, 0x85, form); }

    /// xor destination, source (one may be memory)
    void xor_(Operand destination, Operand source);
    /// mov destination, source (one may be memory)
    void mov(Operand destination, Operand source);
    /// add destination, source (one may be memory)
    void add(Operand destination, Operand source);
    /// sub destination, source (one may be memory)
    void sub(Operand destination, Operand source);
    /// mov of a 64-bit value in the shortest form
    void movImmediate(Operand destination, int64_t value);
    /// movsxd destination, source
    void movsxd(RegisterCode destination, Operand source);
    /// neg operand
    void neg(Operand operand);
    /// One-operand signed multiply of the accumulator
    void imul(Operand operand);
    /// imul destination, source
    void imul(RegisterCode destination, Operand source);
    /// imul destination, source, immediate
    void imul(RegisterCode destination, Operand source, int32_t immediate);
    /// Arithmetic shift right by count
    void sar(Operand operand, uint8_t count);
    /// Logical shift right by count
    void shr(Operand operand, uint8_t count);
    /// xchg a, b
    void xchg(Operand a, Operand b);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
