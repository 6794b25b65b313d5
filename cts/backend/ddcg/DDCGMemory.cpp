#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <bit>
//---------------------------------------------------------------------------
// Memory access of the function compiler: the folding of base pointers and
// index lists into x86-64 addressing modes, getelementptr, loads and stores.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Helpers of memory access, named apart from those of the other emitter files of the unity build
namespace ddcgmemory {
//---------------------------------------------------------------------------
/// The access size code of a type of byteSize bytes: 0 counts as 1, wider
/// than 8 as 8, other sizes round up to a power of two
constexpr unsigned accessSizeCode(uint64_t byteSize) { return byteSize <= 1 ? SizeCode::Byte : (byteSize <= 2 ? SizeCode::Word : (byteSize <= 4 ? SizeCode::Dword : SizeCode::Qword)); }
//---------------------------------------------------------------------------
/// Does a signed value fit a 32-bit displacement or immediate?
constexpr bool fitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }
//---------------------------------------------------------------------------
/// Does a memory operand address through a register (as base or index)?
constexpr bool addressesThrough(Operand m, RegisterCode r) {
    return registerNumber(m.base()) == registerNumber(r) || (m.hasIndex() && registerNumber(m.index()) == registerNumber(r));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DDCGFunctionCompiler::IndexList DDCGFunctionCompiler::indexListOf(int32_t pos) const
// Getelementptr and the loads are accesses; stores and the atomic read-modify-writes store
{
    const uint8_t* record = getProgram().record(static_cast<uint32_t>(pos));
    if (formatOf(record) == IRFormat::Store) {
        IRStoreOperands store(record);
        return IndexList{store.typeIndex(), store.indices().byteBegin(), store.indexCount()};
    }
    IRAccessOperands access(record);
    return IndexList{access.typeIndex(), access.indices().byteBegin(), access.indexCount()};
}
//---------------------------------------------------------------------------
Operand DDCGFunctionCompiler::emitAddress(Operand base, RegisterCode work, const IndexList& first, const IndexList* second, bool materialise, AddressRegisters& keep, const IndexList* outer)
// Constant indices add up in one offset; one computed index of an element
// size 1, 2, 4 or 8 stays pending as the scaled index of the operand, any
// other is scaled and added into the work register, which then holds the base
{
    const IRProgram& program = getProgram();
    RegisterCode workRegister = resizeRegister(work, SizeCode::Qword);
    RegisterCode baseRegister;
    if (base.isRegister()) {
        baseRegister = resizeRegister(base.registerCode(), SizeCode::Qword);
    } else {
        emitLoadOperand(workRegister, base);
        baseRegister = workRegister;
    }
    // Offsets wrap like the address arithmetic they stand for
    uint64_t offset = 0;
    Operand pending;

    auto emitLea = [&](Operand m) {
        Operand address = m.withSize(SizeCode::Qword);
        code->setCursor(encodeMemoryForm(code->reserve(CodeBuffer::instructionSpace), address, workRegister, 0x8D, 0, 0));
        traceInstruction(text, "lea", Operand::reg(workRegister), address);
        baseRegister = workRegister;
    };
    auto moveBaseIntoWork = [&]() {
        emitMoveRegister(workRegister, baseRegister);
        baseRegister = workRegister;
    };
    auto addRegister = [&](RegisterCode source) {
        code->add(Operand::reg(workRegister), Operand::reg(source));
        traceInstruction(text, "add", Operand::reg(workRegister), Operand::reg(source));
    };
    // The pending scaled index is added into the work register before anything else needs it
    auto flushPending = [&]() {
        if (!pending.isPresent()) return;
        emitLea(pending);
        pending = Operand{};
        keep.index.release();
        keep.extended.release();
    };
    // An offset beyond 32 bits goes through a 64-bit immediate
    auto addLargeOffset = [&]() {
        if (baseRegister != workRegister) moveBaseIntoWork();
        TempRegister temporary(*this);
        RegisterCode t = temporary.acquireGPR(8);
        code->movImmediate(Operand::reg(t), static_cast<int64_t>(offset));
        traceInstructionImm(text, "mov", Operand::reg(t), static_cast<int64_t>(offset));
        addRegister(t);
    };

    IRType type;
    const IndexList* lists[3] = {outer, second, &first};
    for (const IndexList* list : lists) {
        if (!list) continue;
        type = program.type(list->typeIndex);
        for (uint32_t k = 0; k < list->count; ++k) {
            uint32_t id = loadLittleEndian32(list->indices + 4 * k);
            if (program.isConstant(id)) {
                const uint8_t* constant = program.record(id);
                if (k == 0) {
                    // The first index steps over whole objects and may be negative, as computed indices are
                    offset += static_cast<uint64_t>(constantSignedValue(constant)) * type.sizeAndAlignment(nullptr);
                } else {
                    uint64_t memberOffset = 0;
                    type = type.elementAt(constantUnsignedValue(constant), &memberOffset);
                    offset += memberOffset;
                }
                continue;
            }
            if (k > 0) type = type.elementAt(0, nullptr);
            flushPending();
            ValueRef index = operandOf(static_cast<int32_t>(id));
            TempRegister extended(*this);
            RegisterCode i = loadIntoRegister(index, extended);
            unsigned width = registerSize(i);
            if (width != SizeCode::Qword) {
                RegisterCode x = extended.acquireGPR(8);
                if (width == SizeCode::Dword) {
                    code->movsxd(x, Operand::reg(i));
                    traceInstruction(text, "movsxd", Operand::reg(x), Operand::reg(i));
                } else {
                    Operand narrow = Operand::reg(byteNormalised(i));
                    code->setCursor(encodeRegOrMemory(code->reserve(CodeBuffer::instructionSpace), x, narrow, 0x0F, width == SizeCode::Byte ? 0xBE : 0xBF));
                    traceInstruction(text, "movsx", Operand::reg(x), narrow);
                }
                i = x;
            }
            uint64_t elementSize = type.sizeAndAlignment(nullptr);
            if (elementSize == 1 || elementSize == 2 || elementSize == 4 || elementSize == 8) {
                pending = Operand::memory(SizeCode::Qword, baseRegister, i, static_cast<unsigned>(std::countr_zero(elementSize)), 0);
                keep.index = std::move(index);
                keep.extended = std::move(extended);
                continue;
            }
            // The index register is overwritten: a value's own register only
            // when the value dies here (never at Base, which knows no use counts)
            bool ownRegister = extended.maskIndex() < 0;
            bool overwriteValue = false;
            if (ownRegister) {
                const ValueLocation& l = index.getLocation();
                overwriteValue = reusesStackSpace(optimizationLevel) && !index.isConstant() && !l.has(index.getPart(), ValueLocation::pinnedFlag) && l.useCount == 1 && currentBlock >= l.lastBlock;
                if (!overwriteValue) {
                    RegisterCode x = extended.acquireGPR(8);
                    emitMoveRegister(x, i);
                    i = x;
                }
            }
            if (std::has_single_bit(elementSize)) {
                auto shift = static_cast<uint8_t>(std::countr_zero(elementSize));
                code->setCursor(encodeShift(code->reserve(CodeBuffer::instructionSpace), Operand::reg(i), shift, 4));
                traceInstruction(text, "shl", Operand::reg(i), Operand::imm(shift));
            } else {
                if (!ddcgmemory::fitsInt32(static_cast<int64_t>(elementSize))) raiseNotSupported("DDCGBackend does not support elements of " + std::to_string(elementSize) + " bytes");
                auto factor = static_cast<int32_t>(elementSize);
                code->imul(i, Operand::reg(i), factor);
                traceInstruction(text, "imul", Operand::reg(i), Operand::reg(i), Operand::imm(factor));
            }
            if (baseRegister != workRegister) moveBaseIntoWork();
            addRegister(i);
            if (overwriteValue) index.dropRegister();
        }
    }

    unsigned sizeCode = ddcgmemory::accessSizeCode(type.sizeAndAlignment(nullptr));
    Operand inWork = Operand::memory(sizeCode, workRegister, 0);
    bool fits = ddcgmemory::fitsInt32(static_cast<int64_t>(offset));
    if (pending.isPresent()) {
        if (fits) {
            pending = pending.withDisplacement(static_cast<int32_t>(offset)).withSize(sizeCode);
            if (!materialise) return pending;
            flushPending();
            return inWork;
        }
        flushPending();
        addLargeOffset();
        return inWork;
    }
    if (!fits) {
        addLargeOffset();
        return inWork;
    }
    if (!materialise) return Operand::memory(sizeCode, baseRegister, static_cast<int32_t>(offset));
    if (offset != 0)
        emitLea(Operand::memory(sizeCode, baseRegister, static_cast<int32_t>(offset)));
    else if (baseRegister != workRegister)
        moveBaseIntoWork();
    return inWork;
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitElementAddress(int32_t pos, int32_t outerAddress)
// The result register is the work register; a dying base passes its register on
{
    IndexList outer;
    if (outerAddress >= 0) outer = indexListOf(outerAddress);
    ValueRef base = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRAccessOperands>(static_cast<uint32_t>(outerAddress >= 0 ? outerAddress : pos)).pointer()));
    Operand source;
    TempRegister temporary(*this);
    ValueRef result = makeResultRefWithSource(pos, 0, base, source, temporary);
    RegisterCode work = result.getLocation().registerCode(0);
    AddressRegisters keep(*this);
    emitAddress(source, work, indexListOf(pos), nullptr, true, keep, outerAddress >= 0 ? &outer : nullptr);
    assignRegisterToValue(result, work);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitLoad(int32_t pos, int32_t fusedAddress, int32_t outerAddress)
// The result's register doubles as work register, so the address costs no
// further register; a variable read without indices is a load from its slot
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    IndexList list = indexListOf(pos), fused, outer;
    if (fusedAddress >= 0) fused = indexListOf(fusedAddress);
    if (outerAddress >= 0) outer = indexListOf(outerAddress);
    int32_t addressed = outerAddress >= 0 ? outerAddress : fusedAddress >= 0 ? fusedAddress : pos;
    uint32_t pointer = program.operandsOf<IRAccessOperands>(static_cast<uint32_t>(addressed)).pointer();
    bool wide = program.typeCodeOf(id) == IRTypeCode::Data128;
    ValueRef address = operandOf(static_cast<int32_t>(pointer));

    if (!wide && fusedAddress < 0 && list.count == 0 && !address.isConstant() && (address.getLocation().flags & ValueLocation::slotAddressFlag)) {
        const ValueLocation& variable = address.getLocation();
        ValueRef result = resultOperand(pos);
        Operand slot = Operand::memory(result.getLocation().partSizeCode(), frameBase(variable.has(0, ValueLocation::stateFrameFlag)), variable.frameOffset);
        assignOperandToValue(result, slot);
        return;
    }

    Operand source;
    TempRegister pointerTemporary(*this), workTemporary(*this);
    ValueRef result = makeResultRefWithSource(pos, 0, address, source, pointerTemporary);
    const ValueLocation& l = result.getLocation();
    ValueRef high;
    RegisterCode work;
    if (wide) {
        high = defineValueRef(pos, 1);
        // Both halves stand for one reference of the instruction's definition
        high.addReference();
        high.assignRegister(true, false, true);
        work = l.registerCode(1);
    } else if (l.isDouble()) {
        work = workTemporary.acquireGPR(8);
    } else {
        work = l.registerCode(0);
    }
    AddressRegisters keep(*this);
    Operand m = emitAddress(source, work, list, fusedAddress >= 0 ? &fused : nullptr, false, keep, outerAddress >= 0 ? &outer : nullptr);
    if (!wide) {
        assignOperandToValue(result, m.withSize(l.partSizeCode()));
        return;
    }
    Operand low = m.withSize(SizeCode::Qword), upper = low.withDisplacement(low.displacement() + 8);
    // The half whose register the address uses is loaded last
    if (ddcgmemory::addressesThrough(low, l.registerCode(0))) {
        assignOperandToValue(high, upper);
        assignOperandToValue(result, low);
    } else {
        assignOperandToValue(result, low);
        assignOperandToValue(high, upper);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitStore(int32_t pos, bool atomic, int32_t fusedAddress, int32_t outerAddress)
// Constants that fit 32 signed bits are stored as immediates; an atomic
// store is an exchange, which locks the bus implicitly
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    IndexList list = indexListOf(pos), fused, outer;
    if (fusedAddress >= 0) fused = indexListOf(fusedAddress);
    if (outerAddress >= 0) outer = indexListOf(outerAddress);
    uint32_t stored = program.operandsOf<IRStoreOperands>(id).value();
    int32_t addressed = outerAddress >= 0 ? outerAddress : fusedAddress;
    uint32_t pointer = addressed >= 0 ? program.operandsOf<IRAccessOperands>(static_cast<uint32_t>(addressed)).pointer() : program.operandsOf<IRStoreOperands>(id).pointer();
    ValueRef value = operandOf(static_cast<int32_t>(stored));
    ValueRef address = operandOf(static_cast<int32_t>(pointer));
    uint32_t byteSize = value.isConstant() ? value.getConstantSize() : value.getLocation().byteSize;
    if (program.typeCodeOf(stored) == IRTypeCode::Data128) byteSize = 16;
    unsigned sizeCode = sizeCodeForBytes(byteSize);

    TempRegister work(*this), pointerTemporary(*this);
    AddressRegisters keep(*this);
    Operand m;
    if (fusedAddress < 0 && list.count == 0 && !address.isConstant() && (address.getLocation().flags & ValueLocation::slotAddressFlag)) {
        const ValueLocation& variable = address.getLocation();
        m = Operand::memory(sizeCode, frameBase(variable.has(0, ValueLocation::stateFrameFlag)), variable.frameOffset);
    } else {
        RegisterCode r = work.acquireGPR(8);
        m = emitAddress(asOperand(address, pointerTemporary), r, list, fusedAddress >= 0 ? &fused : nullptr, false, keep, outerAddress >= 0 ? &outer : nullptr).withSize(sizeCode);
    }

    if (atomic) {
        if (byteSize > 8) raiseNotSupported("DDCGBackend does not support atomic stores of 16-byte values");
        TempRegister temporary(*this);
        RegisterCode t = loadValueInto(value, temporary.acquireGPR(byteSize));
        code->xchg(m, Operand::reg(t));
        traceInstruction(text, "xchg", m, Operand::reg(t));
        return;
    }
    auto storePart = [&](ValueRef& part, Operand destination) {
        if (part.isConstant()) {
            // Sign-extended from the access width, a narrow constant always fits
            unsigned unusedBits = 64 - (8u << destination.sizeCode());
            int64_t immediate = static_cast<int64_t>(part.getConstantBits() << unusedBits) >> unusedBits;
            if (ddcgmemory::fitsInt32(immediate)) {
                code->movImmediate(destination, immediate);
                traceInstructionImm(text, "mov", destination, immediate);
                return;
            }
        }
        TempRegister temporary(*this);
        emitStoreRegister(destination, loadIntoRegister(part, temporary));
    };
    storePart(value, m);
    if (byteSize > 8) {
        ValueRef upper = operandOfHalf(static_cast<int32_t>(stored), 1);
        // Both halves stand for the one use of this instruction
        upper.addReference();
        storePart(upper, m.withDisplacement(m.displacement() + 8));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
