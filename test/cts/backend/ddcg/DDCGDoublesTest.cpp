/*
 * Checks the code for double arithmetic down to the instruction, and that of pow and remainder by
 * its call sequence. Each case builds a small program whose closing builtin call keeps chosen
 * values in use, starts the compiler, binds the parameters to registers with placeInRegister and
 * emits the one operation under test. The text since the EmissionMark is then compared, for
 * arithmetic also the bytes, and finally the result's location and the register locks are
 * examined. The order of placement matters, because it decides which xmm registers the expected
 * text names.
 */
#include "DDCGEmitterTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgdoublestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::DDCGHarness;
using talvo::test::EmissionMark;
using talvo::test::placeInRegister;
using talvo::test::expectTextAssemblesTo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType doubleType(IRTypeKind::Double);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGDoubles, ArithmeticIsOneScalarInstruction) {
    // Parameters a..f: the fillers c..f are placed first when a and b should sit in xmm8 and xmm9
    using Operation = DDCGFunctionCompiler::DoubleOperation;
    using Create = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
    struct Case {
        const char* name;
        Operation operation;
        Create create;
        // Gives the left operand a use after the operation, so its register must not be
        // overwritten.
        bool leftLivesOn;
        bool highRegisters;
        // Replaces b by the constant 2.0, which has no register yet and has to be materialised.
        bool constantRight;
        const char* text;
        const char* hex;
    };
    // SSE arithmetic overwrites its left operand, so a is reused if it dies here and otherwise
    // copied to the next free register, xmm6. 4611686018427387904 is 0x4000000000000000, the bit
    // pattern of 2.0; it travels through rax because x86 has no move of an immediate into an xmm
    // register.
    const Case cases[] = {
        {"add into the dying left operand's register", Operation::Add, &IRProgram::createAdd, false, false, false, "addsd xmm4, xmm5\n", "F2 0F 58 E5"},
        {"sub of a live left operand: copied first", Operation::Sub, &IRProgram::createSub, true, false, false, "movupd xmm6, xmm4\nsubsd xmm6, xmm5\n", "66 0F 10 F4 F2 0F 5C F5"},
        {"mul in xmm8 and xmm9", Operation::Mul, &IRProgram::createMul, false, true, false, "mulsd xmm8, xmm9\n", "F2 45 0F 59 C1"},
        {"div by a constant", Operation::Div, &IRProgram::createSDiv, false, false, true, "mov rax, 4611686018427387904\nmovq xmm0, rax\ndivsd xmm4, xmm0\n", "48 B8 00 00 00 00 00 00 00 40 66 48 0F 6E C0 F2 0F 5E E0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGHarness h({doubleType, doubleType, doubleType, doubleType, doubleType, doubleType});
        uint32_t right = c.constantRight ? h.program.constDouble(2.0) : h.f.argument(1);
        uint32_t result = (h.program.*c.create)(h.f.argument(0), right, {});
        // These uses keep the fillers and the result alive past the operation. Without a later
        // use, a value could be dropped and its register given away.
        std::vector<uint32_t> later = {h.f.argument(2), h.f.argument(3), h.f.argument(4), h.f.argument(5), result};
        if (c.leftLivesOn) later.push_back(h.f.argument(0));
        // Never emitted, it only contributes uses and must therefore be in the program before the
        // compiler starts.
        h.program.createCallBuiltin(0, later.data(), static_cast<uint32_t>(later.size()));
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        // Without fillers a and b get xmm4 and xmm5. The four fillers take xmm4 to xmm7 first and
        // push a and b to xmm8 and xmm9, whose encoding needs a REX prefix: the 45 in F2 45 0F 59
        // C1.
        if (c.highRegisters)
            for (uint32_t i = 2; i < 6; ++i) placeInRegister(h, h.f.argument(i));
        placeInRegister(h, h.f.argument(0));
        placeInRegister(h, h.f.argument(1));
        compiler.emitDoubleArithmetic(c.operation, static_cast<int32_t>(result));
        std::string text = mark.text();
        // Compared as a whole, so placing the parameters must not have emitted anything either.
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(mark.bytes(), c.hex);
        expectTextAssemblesTo(text, mark.bytes());
        // Current and dirty: the register holds the value, and the frame does not have it yet.
        EXPECT_TRUE(h.location(result).has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
        // A lock left behind would keep its register from being reused by later instructions.
        EXPECT_EQ(compiler.getLockedMask(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGDoubles, PowAndRemainderCallTheLibrary) {
    // The operands go to xmm0 and xmm1, the result comes from xmm0; a constant exponent is no exception
    struct Case {
        const char* name;
        bool remainder;
        bool constantRight;
        uint64_t function;
    };
    // std::pow and std::fmod are overloaded; the cast picks the version for two doubles, whose
    // address must be the one in the emitted code.
    const Case cases[] = {
        {"pow", false, false, reinterpret_cast<uint64_t>(static_cast<double (*)(double, double)>(&std::pow))},
        {"pow by a constant", false, true, reinterpret_cast<uint64_t>(static_cast<double (*)(double, double)>(&std::pow))},
        {"srem as fmod", true, false, reinterpret_cast<uint64_t>(static_cast<double (*)(double, double)>(&std::fmod))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGHarness h({doubleType, doubleType});
        uint32_t right = c.constantRight ? h.program.constDouble(3.0) : h.f.argument(1);
        uint32_t result = c.remainder ? h.program.createSRem(h.f.argument(0), right) : h.program.createPow(h.f.argument(0), right);
        // A result folded to a constant would leave no instruction to emit.
        ASSERT_FALSE(h.program.isConstant(result));
        std::vector<uint32_t> later = {result};
        h.program.createCallBuiltin(0, later.data(), 1);
        h.program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        // a lands in xmm4 and b in xmm5, the sources of the moves expected below.
        placeInRegister(h, h.f.argument(0));
        placeInRegister(h, h.f.argument(1));
        compiler.emitDoubleLibraryCall(c.function, static_cast<int32_t>(result));
        std::string text = mark.text();
        // The target is an absolute 64-bit address, printed in decimal and called through rax.
        std::string call = "mov rax, " + std::to_string(c.function) + "\ncall rax\n";
        EXPECT_NE(text.find(call), std::string::npos) << text;
        EXPECT_NE(text.find("movupd xmm0, xmm4\n"), std::string::npos) << text;
        // A constant is built in rax and moved to xmm1 from there; a parameter is copied between
        // xmm registers.
        EXPECT_NE(text.find(c.constantRight ? "movq xmm1, rax\n" : "movupd xmm1, xmm5\n"), std::string::npos) << text;
        // The second argument has to be in place before rax is loaded with the function's address.
        // A text without xmm1 fails too, since npos is the largest position.
        EXPECT_LT(text.find("xmm1"), text.find(call)) << text;
        ValueLocation& l = h.location(result);
        // The result is kept in a register and not written to the frame, as for plain arithmetic.
        EXPECT_TRUE(l.has(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag));
        EXPECT_EQ(compiler.getLockedMask(), 0u);
        // The lists of arguments and results describe one call; entries left over would leak into
        // the next one.
        EXPECT_TRUE(compiler.callArguments.empty() && compiler.callResults.empty());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
