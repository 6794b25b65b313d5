/*
 * Builds one small IR function per table row, compiles it, calls it once and compares the 64-bit
 * result with a fixed expected value. The helpers above the table return closures that emit the IR
 * for a row, and runOn wraps such a closure in a function whose result comes back through a memory
 * cell, since the function itself returns void. The test runs a row with three choices of constant
 * operands, first on the VM and then on the LLVM translation without and with optimisation.
 * Because all runs are held to the same number, a row pins down one answer where plain LLVM
 * instructions could give different ones.
 */
#include "LLVMTranslationTestSupport.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace llvminstructionstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64(IRTypeKind::Int64);
const IRType bytePointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// Builds the i64 result from the arguments a and b and the output cell
using Computation = std::function<uint32_t(IRProgram& program, uint32_t a, uint32_t b, uint32_t cell)>;
//---------------------------------------------------------------------------
/// One computation with its arguments and the result the VM gives
struct ComputationCase {
    const char* name;
    // Takes and returns value numbers of the program, not the values themselves. The returned
    // value must be an i64, because runOn stores it as one; narrower results have to be widened
    // inside the closure.
    Computation build;
    uint64_t a;
    // The unary rows ignore b and set it to 0.
    uint64_t b;
    uint64_t expected;
};
//---------------------------------------------------------------------------
/// Which operands are IR constants: constants let LLVM's optimiser fold what it leaves undefined
enum class Constants { None, Second, Both };
//---------------------------------------------------------------------------
/// f(handle, a, b, cell): *cell = computation(a, b); compiled on the backend and called once
uint64_t runOn(Backend& backend, const ComputationCase& c, Constants constants) {
    auto program = std::make_shared<IRProgram>(true);
    // The compiled entry is called with four 64-bit words, which line up with the four parameters
    // after the handle. The last one exists only to take up the fourth word.
    const IRFunction::Parameter parameters[] = {{bytePointer, "trampoline"}, {int64, "a"}, {int64, "b"}, {bytePointer, "cell"}, {int64, "unused"}};
    uint32_t function = program->createFunction("f", IRType(), parameters, 5, 1, nullptr, nullptr, 0);
    program->setInsertBlock(program->createBlock(function, "entry"));
    const IRFunction& f = program->function(function);
    // Argument 0 is the handle, so the operands start at index 1.
    uint32_t a = f.arguments[1], b = f.arguments[2], cell = f.arguments[3];
    // Only the value number is replaced here. The call below still passes c.a and c.b, but the
    // computation then reads the constant instead of the argument.
    if (constants == Constants::Both) a = program->constInt64(static_cast<int64_t>(c.a));
    // Second and Both make b constant, so a is never constant alone.
    if (constants != Constants::None) b = program->constInt64(static_cast<int64_t>(c.b));
    uint32_t result = c.build(*program, a, b, cell);
    // The store comes after the whole computation, so a closure may use the cell as scratch memory
    // before: convertBits does, and its leftover bits are overwritten here.
    program->createStore(int64, result, cell, nullptr, 0);
    program->createReturnVoid();
    program->finalize();
    backend.compileOne(std::move(program), function);
    auto entry = backend.lookupTyped<CallSignature::Sort>(function);
    EXPECT_TRUE(entry);
    // EXPECT_TRUE records the failure but goes on, so this return keeps a null entry from being
    // called. A row that expects 0 fails all the same through that record.
    if (!entry) return 0;
    uint64_t out = 0;
    entry(c.a, c.b, reinterpret_cast<uint64_t>(&out), uint64_t(0));
    return out;
}
//---------------------------------------------------------------------------
/// Narrows both arguments, applies a binary creator, widens the result
Computation narrow(IRTypeCode code, uint32_t (IRProgram::*create)(uint32_t, uint32_t, std::string_view)) {
    // The captures are copies, because the table keeps the closure long after the call to narrow
    // has returned and its parameters are gone.
    return [=](IRProgram& p, uint32_t a, uint32_t b, uint32_t) {
        // Truncation keeps the low bits, so an all-ones b is -1 in every width, and a count such
        // as 33 or 9 reaches the creator unreduced.
        uint32_t x = code == IRTypeCode::Int64 ? a : p.createTrunc(a, code), y = code == IRTypeCode::Int64 ? b : p.createTrunc(b, code);
        // Counts beyond the width are the point of many rows. An i64 shift by 65 acts as one by 1,
        // so 1 becomes 2, and an i32 shift by 33 also acts as one by 1. An i8 shift does not wrap
        // at 8: 1 shifted left by 9 gives 0, not 2, and 0x80 shifted right arithmetically by 9
        // gives 0xFF. Rotations do wrap: 0x80000001 rotated left by 33 as i32 gives 3.
        uint32_t r = (p.*create)(x, y, {});
        // The type of the result decides, not code, so a creator may return another width than its
        // operands have. Widening fills with zeros: 7 divided by -1 as i32 is expected as
        // 0xFFFFFFF9, not as a 64-bit -7.
        return p.typeCodeOf(r) == IRTypeCode::Int64 ? r : p.createZExt(r, IRTypeCode::Int64);
    };
}
//---------------------------------------------------------------------------
/// The double whose bits a holds, converted by fptosi to a type code and zero-extended
Computation convertBits(IRTypeCode code) {
    return [=](IRProgram& p, uint32_t a, uint32_t, uint32_t cell) {
        // The cell serves to reinterpret the bits: they are written as an i64 and read back as a
        // double, with no numeric conversion between.
        p.createStore(int64, a, cell, nullptr, 0);
        uint32_t value = p.createLoad(IRType(IRTypeKind::Double), cell, nullptr, 0);
        uint32_t converted = p.createFPToSI(value, code);
        // With zeros in the upper half, the i32 result for 1e30 is 0x80000000 and not its
        // sign-extended form.
        return code == IRTypeCode::Int64 ? converted : p.createZExt(converted, IRTypeCode::Int64);
    };
}
//---------------------------------------------------------------------------
/// Unary creators on a narrowed argument
Computation narrowUnary(IRTypeCode code, uint32_t (IRProgram::*create)(uint32_t, std::string_view)) {
    return [=](IRProgram& p, uint32_t a, uint32_t, uint32_t) {
        // The width matters for the result: counting the leading zeros of 0 gives 64 as i64 but 32
        // as i32.
        uint32_t x = code == IRTypeCode::Int64 ? a : p.createTrunc(a, code);
        uint32_t r = (p.*create)(x, {});
        return p.typeCodeOf(r) == IRTypeCode::Int64 ? r : p.createZExt(r, IRTypeCode::Int64);
    };
}
//---------------------------------------------------------------------------
constexpr uint64_t minInt64 = uint64_t(1) << 63;
// A NaN has no integer value; its row expects the smallest i64, the same bits as minInt64.
const uint64_t nanBits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
//---------------------------------------------------------------------------
/// The results LLVM leaves undefined, and the ordinary ones next to them
const ComputationCase cases[] = {
    {"rotl_i64_by_1", narrow(IRTypeCode::Int64, &IRProgram::createRotl), 1, 1, 2},
    {"rotr_i64_by_1", narrow(IRTypeCode::Int64, &IRProgram::createRotr), 1, 1, minInt64},
    {"rotl_i64_by_0", narrow(IRTypeCode::Int64, &IRProgram::createRotl), 0x1234, 0, 0x1234},
    {"rotr_i64_by_64", narrow(IRTypeCode::Int64, &IRProgram::createRotr), 0x1234, 64, 0x1234},
    {"rotl_i32_by_33", narrow(IRTypeCode::Int32, &IRProgram::createRotl), 0x80000001, 33, 3},
    {"rotr_i8_by_8", narrow(IRTypeCode::Int8, &IRProgram::createRotr), 0x81, 8, 0x81},
    {"ctlz_i64_of_0", narrowUnary(IRTypeCode::Int64, &IRProgram::createCtlz), 0, 0, 64},
    {"ctlz_i32_of_0", narrowUnary(IRTypeCode::Int32, &IRProgram::createCtlz), 0, 0, 32},
    {"ctlz_i64_of_1", narrowUnary(IRTypeCode::Int64, &IRProgram::createCtlz), 1, 0, 63},
    {"shl_i64_by_65", narrow(IRTypeCode::Int64, &IRProgram::createShl), 1, 65, 2},
    {"lshr_i32_by_33", narrow(IRTypeCode::Int32, &IRProgram::createLShr), 0x80000000, 33, 0x40000000},
    {"shl_i8_by_9", narrow(IRTypeCode::Int8, &IRProgram::createShl), 1, 9, 0},
    {"ashr_i8_by_9", narrow(IRTypeCode::Int8, &IRProgram::createAShr), 0x80, 9, 0xFF},
    {"lshr_i16_by_17", narrow(IRTypeCode::Int16, &IRProgram::createLShr), 0x8000, 17, 0},
    {"sdiv_min_by_minus_1", narrow(IRTypeCode::Int64, &IRProgram::createSDiv), minInt64, ~uint64_t(0), minInt64},
    {"srem_min_by_minus_1", narrow(IRTypeCode::Int64, &IRProgram::createSRem), minInt64, ~uint64_t(0), 0},
    {"sdiv_i32_by_minus_1", narrow(IRTypeCode::Int32, &IRProgram::createSDiv), 7, ~uint64_t(0), uint32_t(-7)},
    {"sdiv_ordinary", narrow(IRTypeCode::Int64, &IRProgram::createSDiv), uint64_t(-7), 2, uint64_t(-3)},
    {"srem_ordinary", narrow(IRTypeCode::Int64, &IRProgram::createSRem), uint64_t(-7), 2, uint64_t(-1)},
    {"testbit_5_2", narrow(IRTypeCode::Int64, &IRProgram::createTestBit), 5, 2, 1},
    {"testbit_5_1", narrow(IRTypeCode::Int64, &IRProgram::createTestBit), 5, 1, 0},
    {"testbit_i8_sign_9", narrow(IRTypeCode::Int8, &IRProgram::createTestBit), 0x80, 9, 1},
    {"testbit_i64_by_65", narrow(IRTypeCode::Int64, &IRProgram::createTestBit), 2, 65, 1},
    {"longmulfold_2p32", narrow(IRTypeCode::Int64, &IRProgram::createLongMulFold), uint64_t(1) << 32, uint64_t(1) << 32, 1},
    {"bswap_i8", narrowUnary(IRTypeCode::Int8, &IRProgram::createBswap), 0x12, 0, 0x12},
    {"bswap_i16", narrowUnary(IRTypeCode::Int16, &IRProgram::createBswap), 0x1234, 0, 0x3412},
    {"fptosi_i64_of_nan", convertBits(IRTypeCode::Int64), nanBits, 0, minInt64},
    {"fptosi_i32_of_1e30", convertBits(IRTypeCode::Int32), std::bit_cast<uint64_t>(1e30), 0, 0x80000000},
    {"fptosi_i64_of_minus_3_7", convertBits(IRTypeCode::Int64), std::bit_cast<uint64_t>(-3.7), 0, uint64_t(-3)},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(LLVMInstructions, UndefinedResultsAreTheVMsWithAndWithoutOptimisation) {
    for (auto& c : cases) {
        // None leaves the operation to run time, while constant operands let it be folded during
        // compilation; both ways must give the same number.
        for (Constants constants : {Constants::None, Constants::Second, Constants::Both}) {
            SCOPED_TRACE(std::string(c.name) + " with constants " + std::to_string(static_cast<int>(constants)));
            // Every run gets a new backend and a new program, so no compiled function carries over
            // from one combination to the next.
            VMBackend vm;
            // Checking the VM against the table too tells a wrong expectation from a translation
            // that strays from the VM.
            EXPECT_EQ(runOn(vm, c, constants), c.expected) << "the VM";
            for (bool optimise : {false, true}) {
                llvmtest::TranslationJITBackend translated(optimise);
                // The message is put together only after a failed comparison, so errors already
                // holds what runOn's compilation left there.
                EXPECT_EQ(runOn(translated, c, constants), c.expected) << (optimise ? "optimised" : "plain") << " " << translated.errors;
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
