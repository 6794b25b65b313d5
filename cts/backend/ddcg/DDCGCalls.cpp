#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRInstruction.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <bit>
#include <cstddef>
//---------------------------------------------------------------------------
// Calls, returns and the suspension points of coroutines. Calls follow the
// System V convention: integer parts in rdi, rsi, rdx, rcx, r8, r9, doubles
// in xmm0-xmm7, the rest on the stack; results in rax, rdx or xmm0.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The integer argument registers in order
constexpr unsigned integerArguments[6] = {gpr::rdi, gpr::rsi, gpr::rdx, gpr::rcx, gpr::r8, gpr::r9};
/// The mask index of xmm0; the double arguments are xmm0-xmm7
constexpr unsigned xmm0Index = 16;
/// Stack bytes a call may place below rsp before lowering it: the red zone,
/// which no signal handler touches
constexpr uint32_t redZone = 128;
/// Fields of the coroutine state
constexpr int32_t stateResumePoint = offsetof(Backend::CoroutineState, state);
constexpr int32_t statePreviousState = offsetof(Backend::CoroutineState, previousState);
constexpr int32_t stateReturnValues = offsetof(Backend::CoroutineState, returnValues);
//---------------------------------------------------------------------------
constexpr RegisterCode qwordCode(unsigned number) { return registerCodeFor(number, SizeCode::Qword); }
//---------------------------------------------------------------------------
/// The bytes one part of a handle's value occupies
uint32_t partWidth(const ValueRef& handle) {
    if (handle.isConstant()) return handle.getConstantSize();
    uint32_t size = handle.getLocation().byteSize;
    return size < 8 ? size : 8;
}
//---------------------------------------------------------------------------
/// Is the handle's value a double?
bool isDoubleValue(const ValueRef& handle) { return handle.getType() == static_cast<uint8_t>(IRTypeCode::Double); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::noteStackAdjustment(int32_t change)
// The CFA is rsp-based: every move of rsp around a call must be described
{
    if (text) {
        text->write(".cfi_adjust_cfa_offset ").writeInt64(change).write("\n");
    } else if (unwindWriter) {
        unwindWriter->addAdjustment(code->offset(), change);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitEpilogue()
// rsp equals rbp after the first move, so the saved registers lie at [rsp + offset]
{
    RegisterCode rsp = qwordCode(gpr::rsp), rbp = qwordCode(gpr::rbp);
    code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(rsp), Operand::reg(rbp), 0x88));
    traceInstruction(text, "mov", Operand::reg(rsp), Operand::reg(rbp));
    for (const SavedRegister& saved : savedRegisters) {
        Operand slot = Operand::memory(SizeCode::Qword, rsp, saved.offset);
        code->setCursor(encodeTwoOperand(code->reserve(CodeBuffer::instructionSpace), Operand::reg(saved.code), slot, 0x88));
        traceInstruction(text, "mov", Operand::reg(saved.code), slot);
    }
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    *out++ = 0x5D;
    traceInstruction(text, "pop", Operand::reg(rbp));
    *out++ = 0xC3;
    code->setCursor(out);
    traceText(text, "ret");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// xor r, r at 64 bits: clears the bits above a narrow value
void clearRegister64(CodeBuffer& code, OutputStream* text, unsigned number) {
    Operand r = Operand::reg(qwordCode(number));
    code.setCursor(encodeTwoOperand(code.reserve(CodeBuffer::instructionSpace), r, r, 0x30));
    traceInstruction(text, "xor", r, r);
}
//---------------------------------------------------------------------------
/// test rax, s
void testWithState(CodeBuffer& code, OutputStream* text, RegisterCode state) {
    code.setCursor(encodeRegisterForm(code.reserve(CodeBuffer::instructionSpace), state, qwordCode(gpr::rax), 0x84, 0, 0));
    traceInstruction(text, "test", Operand::reg(qwordCode(gpr::rax)), Operand::reg(state));
}
//---------------------------------------------------------------------------
/// sub or add rsp, amount
void moveStackPointer(CodeBuffer& code, OutputStream* text, bool lower, int32_t amount) {
    Operand rsp = Operand::reg(qwordCode(gpr::rsp));
    code.setCursor(encodeImmediateGroup(code.reserve(CodeBuffer::instructionSpace), rsp, amount, lower ? 0x28 : 0x00, lower ? 5 : 0));
    traceInstruction(text, lower ? "sub" : "add", rsp, Operand::imm(amount));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::extendNarrowArgument(const ValueRef& argument, RegisterCode narrow)
// As C passes them: a bool zero-extended, 8 and 16 bits sign-extended to 32
// bits; the 32-bit write clears the upper half as well
{
    uint8_t type = argument.getType();
    bool isBool = type == static_cast<uint8_t>(IRTypeCode::Bool);
    emitIntegerResize(narrow, type, resizeRegister(narrow, SizeCode::Dword), static_cast<uint8_t>(IRTypeCode::Int32), !isBool);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCall(uint64_t target, bool targetIsAddress, std::vector<ValueRef>& arguments, std::vector<ValueRef>& results, bool coroutineCall)
// Arguments below rsp first (their slots are rsp-relative), then rsp lowered
{
    for (ValueRef& result : results) result.unlock();
    if (coroutineCall && !hasStateBaseRegister) throw RuntimeException(sqlstate::InternalError, "DDCGBackend: a coroutine call outside a coroutine body");

    // Stack bytes: the arguments that find their register class exhausted
    uint32_t integers = 0, doubles = 0, stackBytes = 0;
    for (const ValueRef& argument : arguments) {
        bool isDouble = isDoubleValue(argument);
        if (isDouble ? doubles++ < 8 : integers++ < 6) continue;
        stackBytes += 8;
    }
    uint32_t reserved = (stackBytes + 15) & ~uint32_t(15);
    // Stored below rsp before rsp moves, they must stay inside the red zone
    if (reserved > redZone) raiseNotSupported("DDCGBackend does not support calls with more than 16 stack arguments");

    // The argument registers stay locked until the call
    std::vector<TempRegister> placed;
    placed.reserve(14);
    integers = doubles = 0;
    int32_t stackOffset = -static_cast<int32_t>(reserved);
    for (size_t index = 0; index < arguments.size(); ++index) {
        ValueRef& argument = arguments[index];
        uint32_t width = partWidth(argument);
        bool isDouble = isDoubleValue(argument);
        bool inRegister = isDouble ? doubles < 8 : integers < 6;
        if (inRegister) {
            unsigned r = isDouble ? xmm0Index + doubles++ : integerArguments[integers++];
            RegisterCode destination = placed.emplace_back(*this).acquireFixed(r, width);
            loadValueInto(argument, destination);
            if (!isDouble && width < 4) extendNarrowArgument(argument, destination);
            if (coroutineCall && index == 1) {
                // This state remembers the callee's; the callee returns to this state
                RegisterCode callee = qwordCode(r);
                emitStoreRegister(Operand::memory(SizeCode::Qword, stateBaseRegister, stateReturnValues), callee);
                emitStoreRegister(Operand::memory(SizeCode::Qword, callee, statePreviousState), stateBaseRegister);
            }
        } else {
            if (isDouble) ++doubles;
            else ++integers;
            TempRegister temporary(*this);
            Operand source = asOperand(argument, temporary);
            if (!isDouble && width < 4) {
                // The callee reads the whole 32 bits of the extended value
                TempRegister narrow(*this);
                RegisterCode general = narrow.acquireGPR(width);
                emitLoadOperand(general, source);
                extendNarrowArgument(argument, general);
                emitStoreRegister(Operand::frameSlot(SizeCode::Dword, stackOffset), resizeRegister(general, SizeCode::Dword));
            } else {
                emitStoreToFrame(stackOffset, source, width, false);
            }
            stackOffset += 8;
        }
        argument.release();
    }

    // The callee may clobber every register but rbx and r12-r15
    for (uint32_t rest = holdingMask & ~registermask::calleeSaved; rest; rest &= rest - 1) {
        unsigned r = static_cast<unsigned>(std::countr_zero(rest));
        const RegisterRecord& record = registers[r];
        ValueLocation& l = locationAt(record.valuePos);
        auto part = static_cast<unsigned>(record.part);
        if (l.has(part, ValueLocation::dirtyFlag)) {
            l.spillPart(*this, part);
            l.clear(part, ValueLocation::dirtyFlag);
        }
        l.clear(part, ValueLocation::currentFlag);
        if (l.has(part, ValueLocation::pinnedFlag)) continue;
        l.clear(part, ValueLocation::hasRegisterFlag);
        clearRegister(r);
    }
    // A suspension returns: what lives on in the state frame must be there
    if (coroutineCall) writeBackStateFrame(registermask::calleeSaved);

    if (reserved) {
        moveStackPointer(*code, text, true, static_cast<int32_t>(reserved));
        noteStackAdjustment(static_cast<int32_t>(reserved));
    }
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    if (targetIsAddress) {
        Operand rax = Operand::reg(qwordCode(gpr::rax));
        out = encodeMovImmediate(out, rax, static_cast<int64_t>(target));
        traceInstructionImm(text, "mov", rax, static_cast<int64_t>(target));
        *out++ = 0xFF;
        *out++ = 0xD0;
        code->setCursor(out);
        traceInstruction(text, "call", rax);
    } else {
        auto label = static_cast<uint32_t>(target);
        *out++ = 0xE8;
        for (int index = 0; index < 4; ++index) *out++ = 0;
        code->setCursor(out);
        code->addFixup(label, code->offset(), CodeBuffer::rel32Fixup);
        traceJump(text, "call", label);
    }
    if (reserved) {
        moveStackPointer(*code, text, false, static_cast<int32_t>(reserved));
        noteStackAdjustment(-static_cast<int32_t>(reserved));
    }
    placed.clear();

    if (!coroutineCall) {
        if (!results.empty() && isDoubleValue(results[0])) {
            TempRegister xmm0(*this);
            xmm0.acquireFixed(xmm0Index, 8);
            adoptTempRegister(results[0], xmm0);
        } else {
            const unsigned resultRegisters[2] = {gpr::rax, gpr::rdx};
            for (size_t index = 0; index < results.size() && index < 2; ++index) {
                TempRegister fixed(*this);
                fixed.acquireFixed(resultRegisters[index], partWidth(results[index]));
                adoptTempRegister(results[index], fixed);
            }
        }
    } else {
        // The callee hands back its previous state (this one) when it
        // finished, else a value to pass up: both share bits with the state
        // pointer and suspend this state; it continues at the resume label
        suspend();
        if (!results.empty()) {
            TempRegister callee(*this);
            RegisterCode state = callee.acquireGPR(8);
            emitLoadOperand(state, Operand::memory(SizeCode::Qword, stateBaseRegister, stateReturnValues));
            for (size_t index = 0; index < results.size() && index < 2; ++index) {
                ValueRef& result = results[index];
                TempRegister value(*this);
                uint32_t width = partWidth(result);
                RegisterCode destination = isDoubleValue(result) ? value.acquireXMM() : value.acquireGPR(width);
                emitLoadOperand(destination, Operand::memory(sizeCodeForBytes(width), state, stateReturnValues + 8 * static_cast<int32_t>(index)));
                adoptTempRegister(result, value);
            }
        }
    }
    for (ValueRef& result : results) result.release();
    arguments.clear();
    results.clear();
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::writeBackStateFrame(uint32_t mask)
// The registers in mask other than the state base
{
    for (uint32_t rest = holdingMask & mask; rest; rest &= rest - 1) {
        unsigned r = static_cast<unsigned>(std::countr_zero(rest));
        if (hasStateBaseRegister && r == registerNumber(stateBaseRegister)) continue;
        const RegisterRecord& record = registers[r];
        ValueLocation& l = locationAt(record.valuePos);
        auto part = static_cast<unsigned>(record.part);
        if (!l.has(part, ValueLocation::dirtyFlag) || !l.has(part, ValueLocation::stateFrameFlag)) continue;
        l.spillPart(*this, part);
        l.clear(part, ValueLocation::dirtyFlag);
    }
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::suspend()
// rax holds the value handed to the resumer; the registers are dead across
// the return and reloaded where the state resumes
{
    uint32_t goOn = code->newLabel();
    testWithState(*code, text, stateBaseRegister);
    code->jumpToLabel(goOn, 0x74, 0x84, CodeBuffer::JumpForm::Auto);
    traceJump(text, "je", goOn);
    uint32_t point = ++resumeCounter;
    if (point >= resumeLabels.size()) throw RuntimeException(sqlstate::InternalError, "DDCGBackend: more resume points than the coroutine frame describes");
    Operand resumePoint = Operand::memory(SizeCode::Qword, stateBaseRegister, stateResumePoint);
    code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), resumePoint, point));
    traceInstructionImm(text, "mov", resumePoint, point);
    emitEpilogue();
    code->bindLabel(resumeLabels[point], text);
    for (uint32_t rest = holdingMask; rest; rest &= rest - 1) {
        unsigned r = static_cast<unsigned>(std::countr_zero(rest));
        if (r == registerNumber(stateBaseRegister)) continue;
        const RegisterRecord& record = registers[r];
        ValueLocation& l = locationAt(record.valuePos);
        auto part = static_cast<unsigned>(record.part);
        if (l.has(part, ValueLocation::currentFlag) && l.has(part, ValueLocation::stateFrameFlag)) l.reloadPart(*this, part, l.registerCode(part));
    }
    code->bindLabel(goOn, text);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitCallInstruction(int32_t pos)
// Two argument handles per 16-byte value, which counts two references then
{
    IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    auto call = program.operandsOf<IRCallOperands>(id);
    uint32_t callee = call.callee();
    for (uint32_t argumentId : call.arguments()) {
        auto argument = static_cast<int32_t>(argumentId);
        ValueRef first = operandOf(argument);
        bool wide = IRInstruction::typeCode(program.record(static_cast<uint32_t>(argument))) == IRTypeCode::Data128;
        if (wide) first.addReference();
        callArguments.push_back(std::move(first));
        if (wide) callArguments.push_back(operandOfHalf(argument, 1));
    }
    IRTypeCode resultType = IRInstruction::typeCode(program.record(id));
    if (resultType != IRTypeCode::Void) callResults.push_back(defineValueRef(pos, 0));
    if (resultType == IRTypeCode::Data128) {
        // Two handles release the one definition: it must count twice
        callResults[0].addReference();
        callResults.push_back(defineValueRef(pos, 1));
    }

    const IRFunction& function = program.function(callee);
    bool isAddress = function.runtimeAddress != nullptr;
    uint64_t target = isAddress ? reinterpret_cast<uint64_t>(function.runtimeAddress) : functionLabel(callee);
    // Only a coroutine body has the state base; its callee coroutines suspend with it
    bool coroutineCall = function.isCoroutine() && hasStateBaseRegister;
    emitCall(target, isAddress, callArguments, callResults, coroutineCall);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitReturn(int32_t pos, bool hasValue)
// A coroutine hands its result over in its state and returns its previous state
{
    IRProgram& program = getProgram();
    TempRegister first(*this), second(*this);
    if (hasValue) {
        auto value = static_cast<int32_t>(program.operandsOf<IRUnaryOperands>(static_cast<uint32_t>(pos)).operand());
        bool wide = IRInstruction::typeCode(program.record(static_cast<uint32_t>(value))) == IRTypeCode::Data128;
        ValueRef low = operandOf(value);
        ValueRef high = wide ? operandOfHalf(value, 1) : ValueRef();
        if (wide) low.addReference();
        if (hasStateBaseRegister) {
            ValueRef* parts[2] = {&low, &high};
            for (unsigned part = 0; part < (wide ? 2u : 1u); ++part) {
                TempRegister temporary(*this);
                Operand source = asOperand(*parts[part], temporary);
                emitStoreToFrame(stateReturnValues + 8 * static_cast<int32_t>(part), source, partWidth(*parts[part]), true);
            }
        } else if (wide) {
            loadValueInto(low, first.acquireFixed(gpr::rax, 8));
            loadValueInto(high, second.acquireFixed(gpr::rdx, 8));
        } else if (isDoubleValue(low)) {
            loadValueInto(low, first.acquireFixed(xmm0Index, 8));
        } else {
            uint32_t width = partWidth(low);
            first.claim(gpr::rax, width);
            if (width < 4) clearRegister64(*code, text, gpr::rax);
            loadValueInto(low, registerCodeFor(gpr::rax, sizeCodeForBytes(width)));
        }
    }
    if (hasStateBaseRegister) {
        first.acquireFixed(gpr::rax, 8);
        emitLoadOperand(qwordCode(gpr::rax), Operand::memory(SizeCode::Qword, stateBaseRegister, statePreviousState));
    }
    emitEpilogue();
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitResume(int32_t pos)
// Suspends only when the value shares a bit with the state pointer (0 never does)
{
    if (!hasStateBaseRegister) throw RuntimeException(sqlstate::InternalError, "DDCGBackend: resume outside a coroutine body");
    ValueRef value = operandOf(static_cast<int32_t>(getProgram().operandsOf<IRUnaryOperands>(static_cast<uint32_t>(pos)).operand()));
    TempRegister rax(*this);
    rax.claim(gpr::rax, 8);
    loadValueInto(value, qwordCode(gpr::rax));
    value.release();
    writeBackStateFrame(~uint32_t(0));
    suspend();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
