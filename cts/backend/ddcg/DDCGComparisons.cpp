#include "cts/backend/Tracer.hpp"
#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
// Comparisons compile to a compare and either SETcc or, when the bool only
// feeds the condbr right behind, a jump on the flags; select compiles to a
// conditional move, or a small branch for doubles.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// SETcc per set kind: mnemonic and second opcode byte
struct SetForm {
    const char* text;
    uint8_t opcode;
};
constexpr SetForm setForms[] = {{"sete", 0x94}, {"setne", 0x95}, {"setl", 0x9C}, {"setb", 0x92}, {"setle", 0x9E}, {"setbe", 0x96}, {"seta", 0x97}, {"setae", 0x93}, {"setg", 0x9F}, {"setge", 0x9D}};
/// Per integer set kind (0-5), the kind that holds with the operands swapped
constexpr unsigned mirroredSetKinds[] = {0, 1, 8, 6, 9, 7};
//---------------------------------------------------------------------------
/// Set kinds and jump kinds the double comparison picks
constexpr unsigned setBelow = 3, setBelowOrEqual = 5, setAbove = 6, setAboveOrEqual = 7;
/// Double kinds
constexpr unsigned doubleEqual = 0, doubleNotEqual = 1, doubleLessOrEqual = 2, doubleLess = 3;
//---------------------------------------------------------------------------
/// A general register at 16 bits when it is a byte register (cmov has no byte form)
constexpr RegisterCode atLeastWord(RegisterCode code) { return registerSize(code) == SizeCode::Byte ? resizeRegister(code, SizeCode::Word) : code; }
//---------------------------------------------------------------------------
/// The jump that holds with the operands of the compare swapped
DDCGFunctionCompiler::JumpKind mirroredJump(DDCGFunctionCompiler::JumpKind kind)
// Equality is symmetric
{
    using Kind = DDCGFunctionCompiler::JumpKind;
    switch (kind) {
        case Kind::Jl: return Kind::Jg;
        case Kind::Jle: return Kind::Jge;
        case Kind::Jg: return Kind::Jl;
        case Kind::Jge: return Kind::Jle;
        case Kind::Jb: return Kind::Ja;
        case Kind::Jbe: return Kind::Jae;
        case Kind::Ja: return Kind::Jb;
        case Kind::Jae: return Kind::Jbe;
        default: return kind;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitComparison(int32_t position, unsigned setKind, JumpKind jumpKind, unsigned doubleKind, bool ordered, IRInstructionList::Iterator& cursor)
// A constant first operand trades places with a value (the condition mirrored);
// a memory first operand needs a register second
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    int32_t first = static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).left()), second = static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).right());
    if (program.typeCodeOf(static_cast<uint32_t>(first)) == IRTypeCode::Double) return emitDoubleCompare(position, doubleKind, ordered, cursor);
    ValueRef a = operandOf(first), b = operandOf(second);
    TempRegister aTemporary(*this), bTemporary(*this);
    // cmp value, constant with the mirrored condition keeps the constant an immediate
    bool swapped = a.isConstant() && !b.isConstant();
    ValueRef& x = swapped ? b : a;
    ValueRef& y = swapped ? a : b;
    TempRegister& xTemporary = swapped ? bTemporary : aTemporary;
    TempRegister& yTemporary = swapped ? aTemporary : bTemporary;
    Operand left = x.isConstant() ? Operand::reg(loadIntoRegister(x, xTemporary)) : asOperand(x, xTemporary);
    Operand right = (left.isMemory() && !y.isConstant()) ? Operand::reg(loadIntoRegister(y, yTemporary)) : asOperand(y, yTemporary);
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    code->setCursor(right.isImmediate() ? encodeImmediateGroup(out, left, right.immediate(), 0x38, 7) : encodeTwoOperand(out, left, right, 0x38));
    traceInstruction(text, "cmp", left, right);
    aTemporary.release();
    bTemporary.release();
    if (swapped) return emitSetOrFuse(mirroredSetKinds[setKind], mirroredJump(jumpKind), position, cursor, b, &a);
    emitSetOrFuse(setKind, jumpKind, position, cursor, a, &b);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDoubleCompare(int32_t position, unsigned doubleKind, bool ordered, IRInstructionList::Iterator& cursor)
// ucomisd sets ZF, PF, CF; unordered sets all three. Ordered comparisons
// compare the second operand with the first, so that "above" (CF and ZF
// clear) excludes NaN; equality needs PF as well and is never fused.
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    ValueRef a = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).left())), b = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(p).right()));
    bool equality = ordered ? doubleKind == doubleEqual : doubleKind == doubleNotEqual;
    if (!equality && doubleKind != doubleLess && doubleKind != doubleLessOrEqual) raiseNotSupported("DDCGBackend does not support this double comparison");
    TempRegister aTemporary(*this), bTemporary(*this);
    RegisterCode reg;
    Operand rm;
    if (ordered) {
        rm = asRegisterOperand(a, aTemporary);
        reg = loadIntoRegister(b, bTemporary);
    } else {
        reg = loadIntoRegister(a, aTemporary);
        rm = asRegisterOperand(b, bTemporary);
    }
    uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
    *out++ = 0x66;
    code->setCursor(encodeRegOrMemory(out, reg, rm, 0x0F, 0x2E));
    traceInstruction(text, "ucomisd", Operand::reg(reg), rm);
    aTemporary.release();
    bTemporary.release();

    if (!equality) {
        bool less = doubleKind == doubleLess;
        if (ordered) return emitSetOrFuse(less ? setAbove : setAboveOrEqual, less ? JumpKind::Ja : JumpKind::Jae, position, cursor, a, &b);
        return emitSetOrFuse(less ? setBelow : setBelowOrEqual, less ? JumpKind::Jb : JumpKind::Jbe, position, cursor, a, &b);
    }
    // equal: not PF, unless not ZF; not equal: PF, or not ZF. mov keeps the flags.
    ValueRef result = makeResultRefInPlace(position, a);
    RegisterCode r = result.getLocation().registerCode(0);
    TempRegister fallback(*this);
    RegisterCode t = fallback.acquireGPR(result.getLocation().byteSize);
    code->setCursor(encodeMovImmediate(code->reserve(CodeBuffer::instructionSpace), Operand::reg(t), ordered ? 0 : 1));
    traceInstructionImm(text, "mov", Operand::reg(t), ordered ? 0 : 1);
    RegisterCode r8 = resizeRegister(r, SizeCode::Byte);
    code->setCursor(encodeUnaryForm(code->reserve(CodeBuffer::instructionSpace), Operand::reg(r8), 0, 0x0F, ordered ? 0x9B : 0x9A));
    traceInstruction(text, ordered ? "setnp" : "setp", Operand::reg(r8));
    RegisterCode rw = atLeastWord(r), tw = atLeastWord(t);
    code->setCursor(encodeRegisterForm(code->reserve(CodeBuffer::instructionSpace), rw, tw, 0x0F, 0x45, 0));
    traceInstruction(text, "cmovne", Operand::reg(rw), Operand::reg(tw));
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitSetOrFuse(unsigned setKind, JumpKind jumpKind, int32_t position, IRInstructionList::Iterator& cursor, ValueRef& first, ValueRef* second)
// Fusion leaves no bool behind: the branch must be the comparison's only use
{
    const IRInstructionList::Iterator blockEnd(nullptr, 0);
    bool fuse = false;
    if (fusesComparisons(optimizationLevel) && !isIRTracing() && !(cursor == blockEnd)) {
        const ValueLiveness* live = livenessOf(static_cast<uint32_t>(position));
        uint32_t next = *cursor;
        const IRProgram& program = getProgram();
        fuse = (!live || !live->seen || live->references <= 2) && program.opcodeOf(next) == IROpcode::CondBr && program.operandsOf<IRCondBranchOperands>(next).condition() == static_cast<uint32_t>(position);
    }
    if (fuse) {
        first.release();
        if (second) second->release();
        uint32_t branch = *cursor;
        auto emitJumps = [this, jumpKind](BranchTargets targets, bool isolateTrue, bool isolateFalse) { emitTwoWayBranch(jumpKind, targets.trueBlock, targets.falseBlock, isolateTrue, isolateFalse); };
        emitConditionalBranch(static_cast<int32_t>(branch), BranchCallback(emitJumps));
        ++cursor;
        return;
    }
    ValueRef result = makeResultRefInPlace(position, first);
    Operand r8 = Operand::reg(resizeRegister(result.getLocation().registerCode(0), SizeCode::Byte));
    const SetForm& form = setForms[setKind];
    code->setCursor(encodeUnaryForm(code->reserve(CodeBuffer::instructionSpace), r8, 0, 0x0F, form.opcode));
    traceInstruction(text, form.text, r8);
    markResultWritten(result);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitSelect(int32_t position)
// Per 8-byte half. Everything the two paths of a double select need is
// loaded before the branch, so that both leave the registers alike.
{
    const IRProgram& program = getProgram();
    uint32_t p = static_cast<uint32_t>(position);
    int32_t condition = static_cast<int32_t>(program.operandsOf<IRSelectOperands>(p).condition()), trueValue = static_cast<int32_t>(program.operandsOf<IRSelectOperands>(p).trueValue()), falseValue = static_cast<int32_t>(program.operandsOf<IRSelectOperands>(p).falseValue());
    IRTypeCode type = program.typeCodeOf(p);
    unsigned halves = type == IRTypeCode::Data128 ? 2 : 1;
    ValueRef c = operandOf(condition);
    TempRegister conditionTemporary(*this);
    Operand conditionOperand = c.isConstant() ? Operand::reg(loadIntoRegister(c, conditionTemporary)) : asRegisterOperand(c, conditionTemporary);
    auto compareCondition = [&] {
        code->setCursor(encodeImmediateGroup(code->reserve(CodeBuffer::instructionSpace), conditionOperand, 1, 0x38, 7));
        traceInstruction(text, "cmp", conditionOperand, Operand::imm(1));
    };
    for (unsigned half = 0; half < halves; ++half) {
        ValueRef t = operandOfHalf(trueValue, half), f = operandOfHalf(falseValue, half);
        if (halves == 2 && half == 0) {
            // Both values must survive the first half
            for (ValueRef* h : {&t, &f})
                h->addReference();
        }
        TempRegister sourceTemporary(*this), falseTemporary(*this);
        if (type == IRTypeCode::Double) {
            Operand q;
            ValueRef result = makeResultRefWithSource(position, half, t, q, sourceTemporary);
            Operand g = asRegisterOperand(f, falseTemporary);
            if (q.isImmediate()) q = Operand::reg(loadIntoRegister(t, sourceTemporary));
            uint32_t elseLabel = newLabel(), endLabel = newLabel();
            compareCondition();
            emitJumpToLabel(JumpKind::Jnz, elseLabel);
            assignOperandToValue(result, q);
            emitJumpToLabel(JumpKind::Jmp, endLabel);
            code->bindLabel(elseLabel, text);
            assignOperandToValue(result, g);
            code->bindLabel(endLabel, text);
            continue;
        }
        compareCondition();
        ValueRef result = makeResultRef(position, half, t);
        // The definition counts one reference for both halves
        if (halves == 2 && half == 0) result.addReference();
        RegisterCode r = result.getLocation().registerCode(half);
        Operand g = f.isConstant() ? Operand::reg(loadIntoRegister(f, falseTemporary)) : asRegisterOperand(f, falseTemporary);
        if (registerSize(r) == SizeCode::Byte) {
            r = atLeastWord(r);
            if (g.isMemory()) g = Operand::reg(loadIntoRegister(f, falseTemporary));
            g = Operand::reg(atLeastWord(g.registerCode()));
        }
        uint8_t* out = code->reserve(CodeBuffer::instructionSpace);
        code->setCursor(g.isMemory() ? encodeMemoryForm(out, g, r, 0x0F, 0x45, 0) : encodeRegisterForm(out, r, g.registerCode(), 0x0F, 0x45, 0));
        traceInstruction(text, "cmovnz", Operand::reg(r), g);
        markResultWritten(result);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
