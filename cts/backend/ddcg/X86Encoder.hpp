#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/ddcg/Operand.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The x86-64 instruction encoders. Each writes one instruction at out and
// returns the position just behind it; the caller has made sure that 16
// bytes are free there (CodeBuffer::reserve) and stores the result back as
// the buffer's cursor.
//
// Shared rules: 0x67 when a memory operand's base or index is a 32-bit
// register; 0x66 when one of the two compared sizes (the rm operand and the
// register, or the size-only code, in ModRM.reg) is a word and the other is
// neither dword nor qword; REX = 0x40|W<<3|R<<2|X<<1|B, written when a bit is
// set or a register code carries the REX flag, where W comes from a qword
// register in ModRM.reg (memory form) or either qword register (register
// form). The first opcode byte is op1 | 1 when the ModRM.reg register is not
// a byte register; op2 and op3 follow when they are not 0. A size-only code
// is a register code whose number is the ModRM.reg digit.
//
// Operands an instruction cannot take (an immediate as destination, two
// memory operands, rsp as index, a size outside an encoder's mask) raise a
// RuntimeException: such a request is a fault of the caller, and silently
// wrong code would be worse.
//---------------------------------------------------------------------------
/// The 0x67, 0x66 and REX prefixes of rm (register or memory) with reg in ModRM.reg
uint8_t* encodePrefixes(uint8_t* out, Operand rm, RegisterCode reg);
/// Prefixes, opcode bytes, ModRM with rm = the memory operand m and reg = r, SIB, displacement
uint8_t* encodeMemoryForm(uint8_t* out, Operand m, RegisterCode r, uint8_t op1, uint8_t op2, uint8_t op3);
/// Prefixes, opcode bytes and ModRM 0xC0 | r << 3 | q
uint8_t* encodeRegisterForm(uint8_t* out, RegisterCode r, RegisterCode q, uint8_t op1, uint8_t op2, uint8_t op3);
/// The register form when b is a register operand, else the memory form; ModRM.reg = r
uint8_t* encodeRegOrMemory(uint8_t* out, RegisterCode r, Operand b, uint8_t op1, uint8_t op2);
/// ModRM.reg = 0, rm = a (SETcc); sizeMask has bit s set for every size code s the caller allows, 0 allows all
uint8_t* encodeUnaryForm(uint8_t* out, Operand a, uint32_t sizeMask, uint8_t op1, uint8_t op2);
/// ModRM.reg = the digit n at a's size; use32 turns a qword operation into its 32-bit form
uint8_t* encodeWithRegField(uint8_t* out, Operand a, uint32_t sizeMask, unsigned n, uint8_t op1, uint8_t op2, uint8_t op3, bool use32);
/// The two-operand ALU and MOV pattern of opcode base op (0x00 add, 0x08 or,
/// 0x20 and, 0x28 sub, 0x30 xor, 0x38 cmp, 0x88 mov); one operand may be memory
uint8_t* encodeTwoOperand(uint8_t* out, Operand destination, Operand source, uint8_t op);
/// A group-1 operation with an immediate: (base, digit) = (0x00, 0) add,
/// (0x08, 1) or, (0x20, 4) and, (0x28, 5) sub, (0x30, 6) xor, (0x38, 7) cmp
uint8_t* encodeImmediateGroup(uint8_t* out, Operand operand, int32_t immediate, uint8_t shortBase, unsigned extension);
/// A shift or rotate by count with ModRM digit extension (4 shl, 5 shr, 7 sar, 0 rol, 1 ror)
uint8_t* encodeShift(uint8_t* out, Operand operand, uint8_t count, unsigned extension);
/// F2 0F opcode /r with ModRM.reg = destination (scalar double arithmetic and conversions)
uint8_t* encodeScalarDouble(uint8_t* out, Operand destination, Operand source, uint8_t opcode);
/// ModRM, SIB and displacement of m with reg number n, the displacement
/// compressed to disp8 x scale when it divides (vector encodings); scale 0 compresses nothing
uint8_t* encodeCompressedModRM(uint8_t* out, Operand m, unsigned n, unsigned scale);
//---------------------------------------------------------------------------
/// mov of a 64-bit value into a register or memory, in the shortest form
uint8_t* encodeMovImmediate(uint8_t* out, Operand destination, int64_t value);
/// movsxd register, register or memory (0x63 /r)
uint8_t* encodeMovsxd(uint8_t* out, RegisterCode destination, Operand source);
/// neg (F6/F7 /3)
uint8_t* encodeNeg(uint8_t* out, Operand operand);
/// One-operand signed multiply of the accumulator (F6/F7 /5)
uint8_t* encodeImul(uint8_t* out, Operand operand);
/// imul register, register or memory (0F AF /r)
uint8_t* encodeImul(uint8_t* out, RegisterCode destination, Operand source);
/// imul register, register or memory, immediate (6B /r ib or 69 /r iw/id)
uint8_t* encodeImul(uint8_t* out, RegisterCode destination, Operand source, int32_t immediate);
/// xchg of two registers or a register and memory; 90+r with the accumulator
uint8_t* encodeXchg(uint8_t* out, Operand a, Operand b);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
