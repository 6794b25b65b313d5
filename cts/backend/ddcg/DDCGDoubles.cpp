#include "cts/backend/ddcg/AssemblyText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "cts/backend/ddcg/X86Encoder.hpp"
#include "cts/ir/IRProgram.hpp"
//---------------------------------------------------------------------------
// Double arithmetic: the scalar SSE2 instructions, and calls of the C
// library's pow and fmod for what has no instruction.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Helpers of double arithmetic, named apart from those of the other emitter files of the unity build
namespace ddcgdoubles {
//---------------------------------------------------------------------------
/// Opcode (behind F2 0F) and mnemonic of each DoubleOperation
struct ScalarDoubleForm {
    uint8_t opcode;
    const char* mnemonic;
};
constexpr ScalarDoubleForm scalarDoubleForms[4] = {{0x58, "addsd"}, {0x5C, "subsd"}, {0x59, "mulsd"}, {0x5E, "divsd"}};
//---------------------------------------------------------------------------
/// The xmm form of a register code
constexpr RegisterCode xmmOf(RegisterCode code) { return static_cast<RegisterCode>(registerNumber(code) * 8 + SizeCode::Xmm); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDoubleArithmetic(DoubleOperation operation, int32_t pos)
// Destination-driven: the result's register starts as the left operand,
// possibly the left operand's own register when it dies here
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    ValueRef left = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(id).left()));
    ValueRef right = operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(id).right()));
    ValueRef result = makeResultRef(pos, 0, left);
    RegisterCode d = ddcgdoubles::xmmOf(result.getLocation().registerCode(0));
    TempRegister temporary(*this);
    RegisterCode b = ddcgdoubles::xmmOf(loadIntoRegister(right, temporary));
    const ddcgdoubles::ScalarDoubleForm& form = ddcgdoubles::scalarDoubleForms[static_cast<unsigned>(operation)];
    code->setCursor(encodeScalarDouble(code->reserve(CodeBuffer::instructionSpace), Operand::reg(d), Operand::reg(b), form.opcode));
    traceInstruction(text, form.mnemonic, Operand::reg(d), Operand::reg(b));
    assignRegisterToValue(result, d);
}
//---------------------------------------------------------------------------
void DDCGFunctionCompiler::emitDoubleLibraryCall(uint64_t functionAddress, int32_t pos)
// An ordinary System V call: the operands in xmm0 and xmm1, the result in xmm0
{
    const IRProgram& program = getProgram();
    auto id = static_cast<uint32_t>(pos);
    callArguments.push_back(operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(id).left())));
    callArguments.push_back(operandOf(static_cast<int32_t>(program.operandsOf<IRBinaryOperands>(id).right())));
    callResults.push_back(defineValueRef(pos, 0));
    emitCall(functionAddress, true, callArguments, callResults, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
