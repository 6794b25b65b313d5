/*
 * Lowers single IR instructions to VM opcodes. A typical method reads the instruction's operands
 * from its record, steps from the first opcode of a family to the member for the operand width,
 * obtains registers for operands and result, and emits one instruction. This relies on the opcodes
 * of a family being numbered consecutively by width. Loads, stores and address computations share
 * foldAddress, which turns an index list into a base register plus either a constant offset or one
 * scaled index. Compare-exchange and overflow arithmetic may also produce the result of the
 * following flag instruction, which the caller must then skip.
 */
#include "cts/backend/SignedDivisionMagic.hpp"
#include "cts/backend/vm/VMCompiler.hpp"
#include "cts/backend/vm/VMDataRecords.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The width index of an integer type: i8 0, i16 1, i32 2, i64 3 (and a pointer where it counts as i64); -1 otherwise
int widthIndex(IRTypeCode code, bool pointerAsInt64)
// By type code
{
    // The index is both the log2 of the byte size and the distance from the 8-bit member of an
    // opcode family. An i32 gives 2, which is two steps past the 8-bit opcode and 8 << 2 = 32
    // bits.
    switch (code) {
        case IRTypeCode::Int8: return 0;
        case IRTypeCode::Int16: return 1;
        case IRTypeCode::Int32: return 2;
        case IRTypeCode::Int64: return 3;
        case IRTypeCode::Ptr: return pointerAsInt64 ? 3 : -1;
        default: return -1;
    }
}
//---------------------------------------------------------------------------
/// The position of a type in the cast table: bool 0, i8 1, i16 2, i32 3, i64 4; -1 otherwise
int castIndex(IRTypeCode code)
// By type code
{
    // Relies on the type codes from Bool to Int64 being consecutive and starting at 1, so that
    // subtracting 1 yields a row or column of castTable.
    return (code >= IRTypeCode::Bool && code <= IRTypeCode::Int64) ? static_cast<int>(code) - 1 : -1;
}
//---------------------------------------------------------------------------
/// The casts between bool and the integers, by source and result; the extensions as ZExt
constexpr VMOpcode castTable[5][5] = {
    {VMOpcode::Copy8, VMOpcode::ZExt1_8, VMOpcode::ZExt1_16, VMOpcode::ZExt1_32, VMOpcode::ZExt1_64},
    {VMOpcode::Trunc8_1, VMOpcode::Copy8, VMOpcode::ZExt8_16, VMOpcode::ZExt8_32, VMOpcode::ZExt8_64},
    {VMOpcode::Trunc16_1, VMOpcode::Trunc16_8, VMOpcode::Copy16, VMOpcode::ZExt16_32, VMOpcode::ZExt16_64},
    {VMOpcode::Trunc32_1, VMOpcode::Trunc32_8, VMOpcode::Trunc32_16, VMOpcode::Copy32, VMOpcode::ZExt32_64},
    {VMOpcode::Trunc64_1, VMOpcode::Trunc64_8, VMOpcode::Trunc64_16, VMOpcode::Trunc64_32, VMOpcode::Copy64},
};
/// The distance from each ZExt opcode to its SExt counterpart
constexpr uint32_t zextToSExt = static_cast<uint32_t>(VMOpcode::ZExt1_8) - static_cast<uint32_t>(VMOpcode::SExt1_8);
// compileIntCast uses one distance for all extensions, so the SExt and ZExt opcodes must be listed
// in the same order. This checks that the last pair is as far apart as the first; a new extension
// has to be added at the same place in both runs.
static_assert(static_cast<uint32_t>(VMOpcode::ZExt32_64) - zextToSExt == static_cast<uint32_t>(VMOpcode::SExt32_64));
//---------------------------------------------------------------------------
/// The sign-extension of the low bits of a value to 32 bits
uint32_t signExtendTo32(uint32_t value, uint32_t bits)
// Shifts the sign bit to the top and back
{
    // bits must be between 1 and 32, since 0 would shift by the full word width. For 8 bits the
    // shift is 24: 0x93 becomes 0x93000000, and the arithmetic shift back gives 0xFFFFFF93.
    uint32_t shift = 32 - bits;
    return static_cast<uint32_t>(static_cast<int32_t>(value << shift) >> shift);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void VMCompiler::compileIntBinary(uint32_t id, VMOpcode family, bool hasBoolForm)
// The left operand's type picks the width; other types take the family's first opcode
{
    auto operands = program.operandsOf<IRBinaryOperands>(id);
    uint32_t left = operands.left(), right = operands.right();
    int width = widthIndex(typeOf(left), false);
    // A bool form comes first in its family and moves the integer widths up by one. An i32 is thus
    // 3 steps from the start with a bool form and 2 steps without. A bool has no width index and
    // lands on the first opcode.
    VMOpcode opcode = (width < 0) ? family : vmOpcodeAfter(family, width + (hasBoolForm ? 1 : 0));
    VMOperand lhs = getOperandInSlot(left), rhs = getOperandInSlot(right);
    VMOperand destination = getDestination(id);
    emit(opcode, destination.reg, lhs.reg, rhs.reg);
}
//---------------------------------------------------------------------------
void VMCompiler::compileFloatBinary(uint32_t id, VMOpcode opcode)
// dst, lhs, rhs
{
    compileFixed(id, opcode, 2);
}
//---------------------------------------------------------------------------
void VMCompiler::compileFixed(uint32_t id, VMOpcode opcode, uint32_t operandCount)
// The leading operands in registers
{
    // Room for three operands, which is the upper limit for operandCount. Entries beyond the count
    // keep their default register and are still passed to emit, so the opcode must not depend on
    // them.
    VMOperand operands[3];
    IRWordRange ids = instructionOperands(program.record(id));
    for (uint32_t index = 0; index < operandCount; ++index) operands[index] = getOperandInSlot(ids[index]);
    VMOperand destination = getDestination(id);
    emit(opcode, destination.reg, operands[0].reg, operands[1].reg, operands[2].reg);
}
//---------------------------------------------------------------------------
void VMCompiler::compileSDiv(uint32_t id)
// Constant divisors of up to 32 bits become shifts or magic multiplications
{
    if (typeOf(id) == IRTypeCode::Double) return compileFloatBinary(id, VMOpcode::FDiv);
    auto operands = program.operandsOf<IRBinaryOperands>(id);
    uint32_t left = operands.left(), right = operands.right();
    int width = widthIndex(typeOf(left), false);
    const uint8_t* divisor = program.record(right);
    IRTypeCode divisorCode = IRInstruction::typeCode(divisor);
    // The divisor is recognized by its own type code, which is tested separately from the
    // dividend's width. The 64-bit path further down is therefore reached by an i64 dividend whose
    // constant divisor is typed i8 to i32; a divisor typed i64 takes the general division.
    bool constantDivisor = IRInstruction::opcode(divisor) == IROpcode::Const && divisorCode >= IRTypeCode::Int8 && divisorCode <= IRTypeCode::Int32;
    int64_t d = constantDivisor ? constantSignedValue(divisor) : 0;
    // The divisors -1, 0 and 1 stay with the general opcode: 0 has no multiplier or shift that
    // could replace it, and the magic scheme needs a magnitude of at least 2. d is also 0 when the
    // divisor is not a constant. Types without a width index use the first opcode of the family.
    if (width < 0 || !constantDivisor || d == -1 || d == 0 || d == 1) {
        VMOperand lhs = getOperandInSlot(left), rhs = getOperandInSlot(right);
        VMOperand destination = getDestination(id);
        emit(vmOpcodeAfter(VMOpcode::SDiv8, std::max(width, 0)), destination.reg, lhs.reg, rhs.reg);
        return;
    }

    uint32_t bits = 8u << width;
    // From here on the divisor becomes part of the instruction, so no register is requested for
    // the right operand.
    VMOperand lhs = getOperandInSlot(left);
    VMOperand destination = getDestination(id);
    // The sign is read at the dividend's width, and the magnitude is formed in unsigned arithmetic
    // so that the minimum value does not overflow. For i8, -128 gives 128, which is still a power
    // of two.
    bool negative = (static_cast<uint64_t>(d) >> (bits - 1)) & 1;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
    // Drops bits above the dividend's width. At 8 bits, a d of 200 has its sign bit set; 0 - 200
    // leaves high bits behind, and the mask reduces it to 56, the magnitude of -56.
    if (bits < 64) magnitude &= (uint64_t(1) << bits) - 1;
    if (std::has_single_bit(magnitude)) {
        // Divides by the positive power first and negates the quotient afterwards. For an i32
        // divided by -8 the magnitude is 8, so this emits a shift count of 3 followed by Neg32 in
        // place on the destination.
        emit(vmOpcodeAfter(VMOpcode::SDiv8Pow2, width), destination.reg, lhs.reg, static_cast<uint32_t>(std::countr_zero(magnitude)));
        if (negative) emit(vmOpcodeAfter(VMOpcode::Neg8, width), destination.reg, destination.reg);
        return;
    }
    // The adjustment picks the plain, Add or Sub form
    auto formOf = [&](int adjust) {
        VMOpcode base = (adjust > 0) ? VMOpcode::SDiv8MagicAdd : (adjust < 0) ? VMOpcode::SDiv8MagicSub : VMOpcode::SDiv8Magic;
        return vmOpcodeAfter(base, width);
    };
    if (bits == 64) {
        SignedDivisionMagic64 magic = signedDivisionMagic64(d);
        // A 64-bit multiplier does not fit into a 32-bit instruction operand, so it is loaded into
        // a temporary slot. The slot is needed only by the division emitted next and is given back
        // right after it.
        uint32_t multiplier = allocateSlot(8);
        emitWide(VMOpcode::CLoad64, multiplier, 0, static_cast<uint64_t>(magic.magic));
        emit(formOf(magic.adjust), destination.reg, lhs.reg, multiplier, magic.shift);
        releaseSlot(multiplier, 8);
        return;
    }
    SignedDivisionMagic magic = (bits == 8) ? signedDivisionMagic8(static_cast<int8_t>(d)) : (bits == 16) ? signedDivisionMagic16(static_cast<int16_t>(d)) : signedDivisionMagic32(static_cast<int32_t>(d));
    // Multipliers of up to 32 bits travel inside the instruction. Narrow ones are sign-extended,
    // because they are signed numbers at their own width and would otherwise be read as large
    // positive values.
    emit(formOf(magic.adjust()), destination.reg, lhs.reg, signExtendTo32(magic.magic(), bits), magic.shift);
}
//---------------------------------------------------------------------------
void VMCompiler::compileUnary(uint32_t id, VMOpcode family, bool hasBoolForm)
// The operand's type picks the width, a pointer counting as i64
{
    uint32_t operand = program.operandsOf<IRUnaryOperands>(id).operand();
    IRTypeCode code = typeOf(operand);
    if (family == VMOpcode::Neg8 && code == IRTypeCode::Double) {
        // A double changes its sign bit
        VMOperand value = getOperandInSlot(operand);
        VMOperand destination = getDestination(id);
        uint32_t signBit = allocateSlot(8);
        // Flipping bit 63 negates every double, including 0.0, which becomes -0.0; subtracting
        // from zero would give 0.0 there.
        emitWide(VMOpcode::CLoad64, signBit, 0, uint64_t(1) << 63);
        emit(VMOpcode::Xor64, destination.reg, value.reg, signBit);
        releaseSlot(signBit, 8);
        return;
    }
    VMOpcode opcode = family;
    if (hasBoolForm) {
        int width = widthIndex(code, false);
        // Without a width index the family's first opcode stays in place, which is the bool form.
        if (width >= 0) opcode = vmOpcodeAfter(family, width + 1);
    } else {
        // A bool is one byte, like an i8
        int width = (code == IRTypeCode::Bool) ? 0 : widthIndex(code, true);
        // A double is handled as its 64-bit pattern and takes the fourth member, like an i64.
        // Remaining types without a width fall back to the 8-bit member.
        opcode = vmOpcodeAfter(family, (code == IRTypeCode::Double) ? 3 : std::max(width, 0));
    }
    VMOperand value = getOperandInSlot(operand);
    VMOperand destination = getDestination(id);
    emit(opcode, destination.reg, value.reg);
}
//---------------------------------------------------------------------------
void VMCompiler::compileCompare(uint32_t id, VMOpcode integerFamily, bool hasBoolForm, VMOpcode doubleOpcode)
// The left operand's type picks the form; signed comparisons of bools do not exist
{
    IRTypeCode code = typeOf(program.operandsOf<IRBinaryOperands>(id).left());
    VMOpcode opcode;
    // Doubles do not belong to the integer family, so the caller names their opcode separately.
    if (code == IRTypeCode::Double) {
        opcode = doubleOpcode;
    } else if (code == IRTypeCode::Bool && hasBoolForm) {
        opcode = integerFamily;
    } else {
        int width = widthIndex(code, true);
        // A bool without a bool form ends up here too, because widthIndex returns -1 for it.
        // Pointers pass, compared as 64-bit integers.
        if (width < 0) IRAnalyzerBase::fail("integer comparison not supported");
        opcode = vmOpcodeAfter(integerFamily, width + (hasBoolForm ? 1 : 0));
    }
    compileFixed(id, opcode, 2);
}
//---------------------------------------------------------------------------
void VMCompiler::compileIntCast(uint32_t id)
// One table for zext, SExt and trunc
{
    IROpcode irOpcode = program.opcodeOf(id);
    int source = castIndex(typeOf(program.operandsOf<IRUnaryOperands>(id).operand())), result = castIndex(typeOf(id));
    if (source < 0 || result < 0) IRAnalyzerBase::fail((irOpcode == IROpcode::ZExt) ? "zero extension not supported" : (irOpcode == IROpcode::SExt) ? "sign extension not supported" : "truncation not supported");
    VMOpcode opcode = castTable[source][result];
    // The table holds only the zero extensions, so a sign extension is moved back by the fixed
    // distance: i8 to i32 finds ZExt8_32 and becomes SExt8_32. The range check leaves the copies
    // on the diagonal alone, as equal widths need no extension.
    if (irOpcode == IROpcode::SExt && opcode >= VMOpcode::ZExt1_8 && opcode <= VMOpcode::ZExt32_64) opcode = vmOpcodeBefore(opcode, zextToSExt);
    compileFixed(id, opcode, 1);
}
//---------------------------------------------------------------------------
void VMCompiler::compileOtherCast(uint32_t id)
// Conversions between doubles and integers, and the bit copies
{
    IRTypeCode source = typeOf(program.operandsOf<IRUnaryOperands>(id).operand()), result = typeOf(id);
    // Copy64 remains the choice for FPToBit, which keeps the 64 bits unchanged, and for the
    // opcodes of the default case, whose types are not checked here.
    VMOpcode opcode = VMOpcode::Copy64;
    switch (program.opcodeOf(id)) {
        case IROpcode::FPToSI:
            if (source != IRTypeCode::Double || widthIndex(result, false) < 0) IRAnalyzerBase::fail("unsupported floating point conversion");
            opcode = vmOpcodeAfter(VMOpcode::FPToSI8, widthIndex(result, false));
            break;
        case IROpcode::SIToFP:
            if (result != IRTypeCode::Double || widthIndex(source, false) < 0) IRAnalyzerBase::fail("unsupported floating point conversion");
            opcode = vmOpcodeAfter(VMOpcode::SI8ToFP, widthIndex(source, false));
            break;
        case IROpcode::FPToBit:
            if (source != IRTypeCode::Double || result != IRTypeCode::Int64) IRAnalyzerBase::fail("unsupported floating point conversion");
            break;
        default: break;
    }
    compileFixed(id, opcode, 1);
}
//---------------------------------------------------------------------------
void VMCompiler::compileSelect(uint32_t id)
// Select8..Select128 by the result's size
{
    // The choice depends on the size alone, so a double and an i64 share Select64. A size without
    // a log2 index has no select opcode and is rejected.
    int k = vmSizeLog2(sizeOf(id));
    if (k < 0) IRAnalyzerBase::fail("select operation not supported");
    compileFixed(id, vmOpcodeAfter(VMOpcode::Select8, k), 3);
}
//---------------------------------------------------------------------------
void VMCompiler::compileExtract(uint32_t id)
// dst, value, the half index byte
{
    auto operands = program.operandsOf<IRUnaryOperands>(id);
    // The half is a constant in the IR record and goes into the instruction as an immediate, not
    // as a register.
    uint32_t half = operands.half();
    VMOperand value = getOperandInSlot(operands.operand());
    VMOperand destination = getDestination(id);
    emit(VMOpcode::Extract128_64, destination.reg, value.reg, half);
}
//---------------------------------------------------------------------------
void VMCompiler::foldAddress(AddressParts& parts, uint32_t base, const IRType& type, const uint8_t* indices, uint32_t count, bool allowPending, uint32_t destination)
// Constant indices fold into the offset; one variable index may stay pending for the access
{
    parts.base = base;
    parts.offset = 0;
    // Without indices the address is the base itself; offset 0 and no pending index are already a
    // complete result.
    if (!count) return;
    // Intermediate addresses go to the destination, or to a temporary
    auto work = [&]() {
        // A destination of 0 means that the caller has no register to offer. One temporary is
        // enough for the whole index list, because each step reads the previous base and may
        // overwrite it in place. It stays 0 if no step needed it; otherwise the caller must
        // release it.
        if (destination) return destination;
        if (!parts.temporary) parts.temporary = allocateSlot(8);
        return parts.temporary;
    };
    auto scaleIndex = [&](uint32_t index, uint64_t scale, bool wide) {
        VMOperand operand = getOperandInSlot(index);
        uint32_t target = work();
        emit(wide ? VMOpcode::GEP64 : VMOpcode::GEP32, target, parts.base, operand.reg, static_cast<uint32_t>(scale));
        parts.base = target;
    };
    auto keepPending = [&](uint32_t index, uint64_t scale) {
        // Nothing is emitted here. The caller has to combine base, index and scale in its own
        // instruction, and the operand is kept in parts so that its register stays available until
        // then.
        parts.pendingIndex = getOperandInSlot(index);
        parts.pendingValue = index;
        parts.scale = scale;
    };
    // Instructions carry a displacement of 32 bits, sign-extended; a wider
    // one is added from a register
    auto applyOffset = [&]() {
        uint32_t target = work();
        // The round trip through int32_t tests whether sign extension restores the offset. -4
        // survives as 0xFFFFFFFC, while 2147483648 turns negative and has to go through the
        // register path.
        if (parts.offset == static_cast<int32_t>(parts.offset)) {
            emit(VMOpcode::GEP, target, parts.base, static_cast<uint32_t>(parts.offset));
        } else {
            uint32_t wide = allocateSlot(8);
            emitWide(VMOpcode::CLoad64, wide, 0, static_cast<uint64_t>(parts.offset));
            // With a scale of 1 the indexed form is a plain 64-bit addition of base and offset.
            emit(VMOpcode::GEP64, target, parts.base, wide, 1);
            releaseSlot(wide, 8);
        }
        // The offset now lives in the base. It must be cleared, or the caller would add it a
        // second time.
        parts.base = target;
        parts.offset = 0;
    };

    uint64_t scale = type.sizeAndAlignment(nullptr);
    // The first index steps over whole objects of the type and does not descend into it, so it is
    // scaled by the full size. With 8-byte objects, a constant index of -2 contributes -16.
    uint32_t first = loadLittleEndian32(indices);
    if (program.isConstant(first)) {
        parts.offset += constantSignedValue(program.record(first)) * static_cast<int64_t>(scale);
    } else if (count == 1 && allowPending) {
        return keepPending(first, scale);
    } else {
        scaleIndex(first, scale, typeOf(first) != IRTypeCode::Int32);
    }
    IRType current = type;
    for (uint32_t position = 1; position < count; ++position) {
        uint32_t index = loadLittleEndian32(indices + 4 * position);
        uint64_t offset = 0;
        if (program.isConstant(index)) {
            // Constant indices walk down through the nested type and only add up offsets, without
            // emitting code. In an array of 8-byte structs with two i32 fields, the indices 0, 3,
            // 1 yield 0 + 24 + 4 = 28.
            current = current.elementAt(constantUnsignedValue(program.record(index)), &offset);
            parts.offset += static_cast<int64_t>(offset);
            continue;
        }
        // The indexed instructions have a base, an index and a scale but no displacement, so the
        // offset gathered so far has to enter the base first. For a variable index into an i32
        // array at offset 8, this emits base + 8 and the index then stays pending with scale 4.
        if (parts.offset) applyOffset();
        // A variable index selects among elements of one type, so element 0 supplies the type and
        // the stride. The offset returned for it is not added.
        current = current.elementAt(0, &offset);
        uint64_t elementSize = current.sizeAndAlignment(nullptr);
        if (position + 1 == count && allowPending) return keepPending(index, elementSize);
        scaleIndex(index, elementSize, typeOf(index) != IRTypeCode::Int32);
    }
    // Guarantees to the callers that the remaining offset fits into 32 signed bits, which is why
    // they may cast it to uint32_t.
    if (parts.offset != static_cast<int32_t>(parts.offset)) applyOffset();
}
//---------------------------------------------------------------------------
void VMCompiler::compileGetElementPtr(uint32_t id)
// The folding writes into the destination; a pending index or offset ends it
{
    auto access = program.operandsOf<IRAccessOperands>(id);
    const IRType& type = program.type(access.typeIndex());
    VMOperand base = getOperandInSlot(access.pointer());
    VMOperand destination = getDestination(id);
    AddressParts parts;
    // Intermediate addresses are built in the destination itself, so no temporary is allocated and
    // there is none to release.
    foldAddress(parts, base.reg, type, access.indices().byteBegin(), access.indexCount(), true, destination.reg);
    if (parts.pendingValue != noValue) {
        VMOpcode opcode = (typeOf(parts.pendingValue) == IRTypeCode::Int64) ? VMOpcode::GEP64 : VMOpcode::GEP32;
        emit(opcode, destination.reg, parts.base, parts.pendingIndex.reg, static_cast<uint32_t>(parts.scale));
    } else if (parts.offset || parts.base != destination.reg) {
        emit(VMOpcode::GEP, destination.reg, parts.base, static_cast<uint32_t>(parts.offset));
    }
}
//---------------------------------------------------------------------------
void VMCompiler::compileLoad(uint32_t id, bool atomic)
// Variable loads copy the variable's register; others fold the address into the access
{
    auto access = program.operandsOf<IRAccessOperands>(id);
    const IRType& type = program.type(access.typeIndex());
    uint32_t count = access.indexCount(), pointer = access.pointer();
    const uint8_t* indices = access.indices().byteBegin();
    uint32_t size = sizeOf(id);
    int k = vmSizeLog2(size);
    if (atomic && (k < 0 || k > 3)) IRAnalyzerBase::fail("atomic operation not supported");

    // Direct access to a whole variable needs no address. Indexed and atomic accesses take the
    // general path through the variable's pointer.
    if (!count && !atomic && program.opcodeOf(pointer) == IROpcode::FunctionVar) {
        uint32_t home = analysis.valueSlot(pointer);
        VMOperand destination = getDestination(id);
        // With a state register, home is the variable's offset in the memory it points to; without
        // one, home is itself a register slot.
        if (stateRegister)
            emitSizedLoad(destination.reg, stateRegister, home, size);
        else
            emitCopy(destination.reg, home, size);
        return;
    }

    VMOperand base = getOperandInSlot(pointer);
    AddressParts parts;
    // No destination exists yet, so the 0 directs intermediate addresses to a temporary. A pending
    // index is allowed only for sizes with an indexed opcode; the general Load carries an explicit
    // size and takes just a base and an offset.
    foldAddress(parts, base.reg, type, indices, count, k >= 0, 0);
    VMOperand destination = getDestination(id);
    auto offset = static_cast<uint32_t>(parts.offset);
    if (k < 0) {
        emit(VMOpcode::Load, destination.reg, parts.base, offset, size);
    } else if (parts.pendingValue != noValue) {
        bool wide = typeOf(parts.pendingValue) == IRTypeCode::Int64;
        VMOpcode family = atomic ? (wide ? VMOpcode::AtomicLoad8Ind64 : VMOpcode::AtomicLoad8Ind32) : (wide ? VMOpcode::Load8Ind64 : VMOpcode::Load8Ind32);
        emit(vmOpcodeAfter(family, k), destination.reg, parts.base, parts.pendingIndex.reg, static_cast<uint32_t>(parts.scale));
    } else {
        emit(vmOpcodeAfter(atomic ? VMOpcode::AtomicLoad8 : VMOpcode::Load8, k), destination.reg, parts.base, offset);
    }
    // A temporary of 0 means that none was allocated, and the size is then passed as 0 as well.
    releaseSlot(parts.temporary, parts.temporary ? 8 : 0);
}
//---------------------------------------------------------------------------
void VMCompiler::compileStore(uint32_t id, bool atomic)
// Variable stores write the variable's register; immediates of up to 8 bytes use the C forms
{
    auto access = program.operandsOf<IRStoreOperands>(id);
    const IRType& type = program.type(access.typeIndex());
    uint32_t count = access.indexCount(), stored = access.value(), pointer = access.pointer();
    const uint8_t* indices = access.indices().byteBegin();
    uint32_t size = sizeOf(stored);
    int k = vmSizeLog2(size);
    if (atomic && (k < 0 || k > 3)) IRAnalyzerBase::fail("atomic operation not supported");

    if (!count && !atomic && program.opcodeOf(pointer) == IROpcode::FunctionVar) {
        // getOperand may return a constant instead of a register, so isConstant has to be tested
        // before reg or constant is used.
        VMOperand value = getOperand(stored);
        uint32_t home = analysis.valueSlot(pointer);
        auto low = static_cast<uint32_t>(value.constant);
        if (!stateRegister) {
            if (!value.isConstant)
                emitCopy(home, value.reg, size);
            else if (k >= 0 && k <= 2)
                emit(vmOpcodeAfter(VMOpcode::CLoad8, k), home, low);
            else
                emitWide(VMOpcode::CLoad64, home, 0, value.constant);
        } else {
            if (!value.isConstant)
                emitSizedStore(stateRegister, value.reg, home, size);
            else if (k >= 0 && k <= 2)
                emit(vmOpcodeAfter(VMOpcode::CStore8, k), stateRegister, low, home);
            else
                emitWide(VMOpcode::CStore64, stateRegister, home, value.constant);
        }
        return;
    }

    AddressParts parts;
    if (k < 0) {
        // The sized Store reads its value from a register, so even a constant is placed in a slot
        // here.
        VMOperand value = getOperandInSlot(stored);
        VMOperand base = getOperandInSlot(pointer);
        foldAddress(parts, base.reg, type, indices, count, false, 0);
        emit(VMOpcode::Store, parts.base, value.reg, static_cast<uint32_t>(parts.offset), size);
        releaseSlot(parts.temporary, parts.temporary ? 8 : 0);
        return;
    }
    VMOperand value = getOperand(stored);
    VMOperand base = getOperandInSlot(pointer);
    // An 8-byte immediate is written by the wide form, which takes a base and an offset but no
    // index. For this case the last variable index must be folded into the base, whereas smaller
    // immediates and registers may leave it pending.
    foldAddress(parts, base.reg, type, indices, count, !value.isConstant || k <= 2, 0);
    auto offset = static_cast<uint32_t>(parts.offset);
    auto low = static_cast<uint32_t>(value.constant);
    if (parts.pendingValue != noValue) {
        bool wide = typeOf(parts.pendingValue) == IRTypeCode::Int64;
        VMOpcode family;
        if (value.isConstant)
            family = atomic ? (wide ? VMOpcode::AtomicCStore8Ind64 : VMOpcode::AtomicCStore8Ind32) : (wide ? VMOpcode::CStore8Ind64 : VMOpcode::CStore8Ind32);
        else
            family = atomic ? (wide ? VMOpcode::AtomicStore8Ind64 : VMOpcode::AtomicStore8Ind32) : (wide ? VMOpcode::Store8Ind64 : VMOpcode::Store8Ind32);
        // A pending index comes with an offset of 0, because foldAddress applies any offset before
        // it leaves an index pending. Nothing is lost by not passing the offset here.
        emit(vmOpcodeAfter(family, k), parts.base, value.isConstant ? low : value.reg, parts.pendingIndex.reg, static_cast<uint32_t>(parts.scale));
    } else if (value.isConstant && k <= 2) {
        emit(vmOpcodeAfter(atomic ? VMOpcode::AtomicCStore8 : VMOpcode::CStore8, k), parts.base, low, offset);
    } else if (value.isConstant) {
        emitWide(atomic ? VMOpcode::AtomicCStore64 : VMOpcode::CStore64, parts.base, offset, value.constant);
    } else {
        emit(vmOpcodeAfter(atomic ? VMOpcode::AtomicStore8 : VMOpcode::Store8, k), parts.base, value.reg, offset);
    }
    releaseSlot(parts.temporary, parts.temporary ? 8 : 0);
}
//---------------------------------------------------------------------------
void VMCompiler::compileAtomicRMW(uint32_t id, VMOpcode family)
// dst, pointer, value; the value's type picks the width
{
    auto operands = program.operandsOf<IRStoreOperands>(id);
    uint32_t stored = operands.value(), pointer = operands.pointer();
    // The opcode is chosen by the value's integer width, with pointers exchanged as 64-bit
    // integers. Bools and doubles have no width index and are rejected.
    int width = widthIndex(typeOf(stored), true);
    if (width < 0) IRAnalyzerBase::fail("atomic operation not supported");
    VMOperand address = getOperandInSlot(pointer), value = getOperandInSlot(stored);
    VMOperand destination = getDestination(id);
    emit(vmOpcodeAfter(family, width), destination.reg, address.reg, value.reg);
}
//---------------------------------------------------------------------------
void VMCompiler::compileCmpXchg(uint32_t id, uint32_t next)
// The loaded value and the success flag (the next instruction) are named by a data record
{
    auto operands = program.operandsOf<IRCmpXchgOperands>(id);
    uint32_t expected = operands.expected(), replacement = operands.replacement(), pointer = operands.pointer();
    uint32_t size = sizeOf(replacement);
    if (size != 4 && size != 8) IRAnalyzerBase::fail("atomic exchange not supported");
    VMOperand loaded = getDestination(id);
    // The next instruction is absorbed only if it is the flag of this very instruction; an
    // OverflowResult that refers to another value does not count.
    bool paired = next != noValue && program.opcodeOf(next) == IROpcode::OverflowResult && program.operandsOf<IRUnaryOperands>(next).operand() == id;
    VMOperand flag;
    // The VM instruction writes a flag in any case, so an unpaired exchange gets a one-byte
    // scratch slot for it. The flag operand is declared outside the expression so that it lives
    // until the end of the method.
    uint32_t flagRegister = paired ? (flag = getDestination(next)).reg : allocateSlot(1);
    CmpXchgResult result{loaded.reg, flagRegister};
    // The exchange involves five registers, more than the instruction has operands. The two
    // results therefore go into a record, and the instruction carries its offset in place of a
    // destination.
    uint32_t resultOffset = appendData(&result, sizeof(result));
    VMOperand address = getOperandInSlot(pointer), oldValue = getOperandInSlot(expected), newValue = getOperandInSlot(replacement);
    emit((size == 4) ? VMOpcode::CmpXchg32 : VMOpcode::CmpXchg64, resultOffset, address.reg, oldValue.reg, newValue.reg);
    if (paired) {
        // The use held by the skipped flag instruction
        VMOperand own = getOperand(id);
    } else {
        releaseSlot(flagRegister, 1);
    }
}
//---------------------------------------------------------------------------
void VMCompiler::compileOverflow(uint32_t id, uint32_t next, VMOpcode family)
// dst, lhs, rhs, flag (the next instruction)
{
    int width = widthIndex(typeOf(id), false);
    // Checked arithmetic exists for i8 to i64 only; bools, pointers and doubles are rejected
    // before any operand is requested.
    if (width < 0) IRAnalyzerBase::fail("overflow arithmetic not supported");
    auto operands = program.operandsOf<IRBinaryOperands>(id);
    VMOperand lhs = getOperandInSlot(operands.left()), rhs = getOperandInSlot(operands.right());
    VMOperand destination = getDestination(id);
    bool paired = next != noValue && program.opcodeOf(next) == IROpcode::OverflowResult && program.operandsOf<IRUnaryOperands>(next).operand() == id;
    VMOperand flag;
    uint32_t flagRegister = paired ? (flag = getDestination(next)).reg : allocateSlot(1);
    // The flag register fits as fourth operand, so unlike compileCmpXchg this needs no data
    // record. The flag is written even if the program never asks for it.
    emit(vmOpcodeAfter(family, width), destination.reg, lhs.reg, rhs.reg, flagRegister);
    if (paired) {
        // The use held by the skipped flag instruction
        VMOperand own = getOperand(id);
    } else {
        releaseSlot(flagRegister, 1);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
