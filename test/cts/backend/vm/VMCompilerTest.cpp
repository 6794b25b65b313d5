/*
 * Builds small IR functions, compiles them to VM code and checks both the instructions chosen and
 * the results of running them. Tests go through the fixture: define opens a function and its entry
 * block, the program's create calls fill it, compile hands it to the backend, and single, names or
 * code read the instructions back. The fixture's function and args describe the function defined
 * last, so a test with several functions keeps the other ids itself. Operands compared with
 * parameterRegister are register offsets; those passed to dataWord are offsets into the program's
 * data.
 */
#include "cts/backend/Backend.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/backend/vm/VMDataRecords.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace vmcompilertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Instructions = std::vector<VMInstruction>;
//---------------------------------------------------------------------------
const IRType int8Type(IRTypeKind::Int8), int16Type(IRTypeKind::Int16), int32Type(IRTypeKind::Int32), int64Type(IRTypeKind::Int64);
const IRType boolType(IRTypeKind::Bool), data128Type(IRTypeKind::Data128), pointerType(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// What the native functions called by the tests saw
struct NativeCalls {
    // Static because compiled code calls recordThree through a bare address and passes nothing but
    // the three pointers. The entries keep their values until the next call.
    static inline const void* seen[3] = {};
};
/// A native function of three pointers
void recordThree(const void* a, const void* b, const void* c) {
    NativeCalls::seen[0] = a;
    NativeCalls::seen[1] = b;
    NativeCalls::seen[2] = c;
}
/// A native function reading an i64
int64_t readInt64(const int64_t* p) { return *p; }
/// A native function of three i64 (no VM call signature has this shape)
void takeThreeInt64(int64_t, int64_t, int64_t) {}
//---------------------------------------------------------------------------
/// Builds IR functions whose first parameter is the handle pointer, compiles
/// them with a VMBackend and reads or runs the result
class VMCompilerTest : public ::testing::Test {
    protected:
    std::shared_ptr<IRProgram> program = std::make_shared<IRProgram>(true);
    // Lives for the whole test: restart replaces the program but not the backend, so a test can
    // check what a later compile does to an earlier result.
    VMBackend backend;
    /// The function built last
    uint32_t function = 0;
    /// Its parameters after the handle pointer
    std::vector<uint32_t> args;

    /// Starts a new program
    void restart() {
        // A new object instead of an emptied one, because compile gives the backend a share of the
        // old program. The member function keeps its old id until the next define.
        program = std::make_shared<IRProgram>(true);
        args.clear();
    }
    /// Creates a function (handle pointer first) and makes its entry block the insertion block
    uint32_t define(std::string_view name, const IRType& result, std::vector<IRType> parameters, uint32_t flags = 0) {
        // The handle pointer is parameter 0 of the functions defined here, so IR that calls one of
        // them has to pass it too, as the internal and coroutine calls below do.
        std::vector<IRFunction::Parameter> list{{pointerType, "trampoline"}};
        for (auto& type : parameters) list.push_back({type, {}});
        function = program->createFunction(name, result, list.data(), static_cast<uint32_t>(list.size()), 1, nullptr, nullptr, flags);
        auto& arguments = program->function(function).arguments;
        // Leaves out the handle, so args[0] is the first type the test listed. parameterRegister
        // adds 1 to its index for the same reason.
        args.assign(arguments.begin() + 1, arguments.end());
        program->setInsertBlock(program->createBlock(function, "entry"));
        return function;
    }
    /// Declares a native function
    uint32_t declare(std::string_view name, const IRType& result, std::vector<IRType> parameters, const void* address) {
        // Native functions get exactly the listed parameters, without a handle. function, args and
        // the insertion block stay as they are, so the current function can still be built
        // afterwards.
        std::vector<IRFunction::Parameter> list;
        for (auto& type : parameters) list.push_back({type, {}});
        return program->createFunction(name, result, list.data(), static_cast<uint32_t>(list.size()), 0, address, nullptr, 0);
    }
    /// A new block of the current function
    uint32_t newBlock() { return program->createBlock(function, {}); }
    /// Continues in a block
    void at(uint32_t block) { program->setInsertBlock(block); }
    /// A phi with its incoming pairs
    uint32_t phi(IRTypeCode type, std::vector<std::pair<uint32_t, uint32_t>> incoming) {
        uint32_t id = program->createPhi(type, static_cast<uint32_t>(incoming.size()));
        // A pair is the value first, then the predecessor block it comes from. The values must
        // exist by now; loops call createPhi directly and set the incoming pairs once the body is
        // built.
        for (uint32_t index = 0; index < incoming.size(); ++index) program->setPhiIncoming(id, index, incoming[index].first, incoming[index].second);
        return id;
    }
    /// Compiles functions (the current one by default)
    void compile(std::vector<uint32_t> ids = {}) {
        if (ids.empty()) ids.push_back(function);
        // A second owner is moved into the backend, so the fixture keeps its own pointer to the
        // program.
        std::shared_ptr<IRProgram> handedOver = program;
        backend.compile(std::move(handedOver), ids.data(), static_cast<uint32_t>(ids.size()));
    }
    /// Compiles and expects "compilation failed"
    void expectCompileFailure() {
        // A normal return reaches ADD_FAILURE, and a RuntimeException with another text fails the
        // comparison. Neither is fatal, so the checks that follow still run.
        try {
            compile();
            ADD_FAILURE() << "compiled";
        } catch (const RuntimeException& error) {
            EXPECT_STREQ(error.what(), "compilation failed");
        }
    }
    /// The compiled program
    const VMProgram& vm() { return *backend.getProgram(); }
    /// The compiled function of an IR function
    const VMFunction& compiled(uint32_t id) { return *vm().findFunction(id); }
    /// The code of a compiled function: from its entry to the next function's
    Instructions code(uint32_t id) {
        // Functions share one code array, and the end is taken to be the nearest larger entry or
        // the end of the array. With entries 0 and 3 in 10 instructions, the function at 0 gets 3
        // instructions and the one at 3 gets 7.
        uint32_t begin = compiled(id).entry, end = static_cast<uint32_t>(vm().code.size());
        for (auto& other : vm().functions)
            if (other.entry > begin && other.entry < end) end = other.entry;
        return Instructions(vm().code.begin() + begin, vm().code.begin() + end);
    }
    /// The code of the current function
    Instructions code() { return code(function); }
    /// The opcode names of instructions, separated by blanks
    static std::string names(const Instructions& instructions) {
        std::string result;
        for (auto& instruction : instructions) result += std::string(result.empty() ? "" : " ") + std::string(vmOpcodeName(instruction.opcode));
        return result;
    }
    /// The instructions with an opcode name
    static Instructions named(const Instructions& instructions, std::string_view name) {
        Instructions result;
        for (auto& instruction : instructions)
            if (vmOpcodeName(instruction.opcode) == name) result.push_back(instruction);
        return result;
    }
    /// The single instruction with an opcode name in the current function
    VMInstruction single(std::string_view name) {
        Instructions found = named(code(), name);
        // ASSERT would need a function returning void, so this check is not fatal. When the opcode
        // is missing the caller gets a default instruction and its own checks go on; the message
        // lists the opcodes found instead.
        EXPECT_EQ(found.size(), 1u) << name << " in " << names(code());
        return found.empty() ? VMInstruction{} : found.front();
    }
    /// The position of the first instruction with an opcode in the current function's code; its size when there is none
    size_t firstOf(VMOpcode opcode) {
        Instructions all = code();
        // The position counts from the function's entry. Jump targets inside instructions count
        // from the start of vm().code, so the entry has to be added before the two are compared.
        return std::find_if(all.begin(), all.end(), [&](auto& instruction) { return instruction.opcode == opcode; }) - all.begin();
    }
    /// The register of parameter index (after the handle)
    uint32_t parameterRegister(uint32_t index) { return compiled(function).parameters[index + 1].offset; }
    /// The u32 at a data offset
    uint32_t dataWord(uint32_t offset) { return loadLittleEndian32(vm().data.data() + offset); }
    /// Calls the current function as (handle, u64) -> u64
    uint64_t run(uint64_t argument) { return backend.lookupTyped<CallSignature::Unary64>(function)(argument); }
    /// Returns an i64 constant in a new block
    uint32_t returning(int64_t value) {
        // The insertion point moves to the new block and stays there. A caller that still has to
        // end another block must return to it with at.
        uint32_t block = newBlock();
        at(block);
        program->createReturn(program->constInt64(value));
        return block;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SignedDivisionByConstants) {
    // Marks a c operand the case does not check. For d the value 0 plays that part, so a shift of
    // 0 is listed but not compared.
    constexpr uint32_t anyWord = ~0u;
    struct Case {
        const char* name;
        IRType type;
        int64_t divisor;
        const char* opcode;
        uint32_t c, d;
        bool negated;
    };
    // Powers of two are listed by their shift, -4 as 2 plus a negation. The magic forms multiply
    // and keep the high part: for i16 by 7, 0x4925 is 18725, and 18725 * 7 is 2^17 + 3, so 100 *
    // 18725 shifted right by 16 + 1 gives 14. An i8 multiplier fills the word sign-extended, which
    // turns 0x93 into 0xFFFFFF93.
    const Case cases[] = {
        {"i32 by 2", int32Type, 2, "SDiv32Pow2", 1, 0, false},
        {"i32 by -4", int32Type, -4, "SDiv32Pow2", 2, 0, true},
        {"i32 by 7", int32Type, 7, "SDiv32MagicAdd", 0x92492493u, 2, false},
        {"i32 by 3", int32Type, 3, "SDiv32Magic", 0x55555556u, 0, false},
        {"i32 by -7", int32Type, -7, "SDiv32MagicSub", 0x6DB6DB6Du, 2, false},
        {"i16 by 7", int16Type, 7, "SDiv16Magic", 0x4925u, 1, false},
        {"i8 by 7", int8Type, 7, "SDiv8MagicAdd", 0xFFFFFF93u, 2, false},
        {"i8 by -128", int8Type, -128, "SDiv8Pow2", 7, 0, true},
        // Division by 0 stays a division (0 is register 0); i64 constants are not recognised
        {"i32 by 0", int32Type, 0, "SDiv32", 0, 0, false},
        {"i64 by 7", int64Type, 7, "SDiv64", anyWord, 0, false},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        define("f", test.type, {test.type});
        uint32_t divisor = program->constInt(test.type.typeCode(), static_cast<uint64_t>(test.divisor));
        program->createReturn(program->createSDiv(args[0], divisor));
        compile();
        VMInstruction division = single(test.opcode);
        EXPECT_EQ(division.b, parameterRegister(0));
        if (test.c != anyWord) {
            EXPECT_EQ(division.c, test.c);
        }
        if (test.d) {
            EXPECT_EQ(division.d, test.d);
        }
        // The size is in bytes, so i32 looks for Neg32 and i8 for Neg8.
        Instructions negations = named(code(), std::string("Neg") + std::to_string(test.type.sizeAndAlignment(nullptr) * 8));
        ASSERT_EQ(negations.size(), test.negated ? 1u : 0u);
        if (test.negated) {
            // Power-of-two divisions work on the divisor's magnitude, and the sign follows as a
            // negation in place: source and target are the division's own result register. For -7
            // the sign is already part of the multiplier, so no negation is expected there.
            EXPECT_TRUE(negations[0].a == division.a && negations[0].b == division.a);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ReducedDivisionsRoundTowardZero) {
    // The smallest int32_t is written as a difference because 2147483648 does not fit an int
    // literal. -1 is not among the divisors, so the C++ division used as reference cannot overflow
    // for the smallest dividend.
    const int32_t divisors[] = {2, -4, 3, 5, 7, -7, 10, 641, -2147483647 - 1};
    const int32_t dividends[] = {std::numeric_limits<int32_t>::min(), -1000, -7, -1, 0, 1, 6, 7, 999, std::numeric_limits<int32_t>::max()};
    for (int32_t divisor : divisors) {
        SCOPED_TRACE(divisor);
        restart();
        define("f", int64Type, {int64Type});
        // run passes and returns 64 bits, so the i32 division sits between a truncation and a sign
        // extension.
        uint32_t narrow = program->createTrunc(args[0], IRTypeCode::Int32);
        program->createReturn(program->createSExt(program->createSDiv(narrow, program->constInt32(divisor)), IRTypeCode::Int64));
        compile();
        // C++ division rounds toward zero and serves as the reference. -7 / 2 has to give -3,
        // whereas an arithmetic shift alone would give -4, so a reduced division has to correct
        // negative dividends.
        for (int32_t dividend : dividends) EXPECT_EQ(static_cast<int64_t>(run(static_cast<uint64_t>(static_cast<int64_t>(dividend)))), dividend / divisor) << dividend;
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ComparisonForms) {
    struct Case {
        const char* name;
        IRType type;
        IROpcode comparison;
        const char* opcode;
    };
    // The operand width selects the opcode along with the comparison: bools compare as 1 bit,
    // pointers as 64 bits.
    const Case cases[] = {
        {"cmpult on bools", boolType, IROpcode::CmpULt, "ICmpULt1"},
        {"cmpule on i16", int16Type, IROpcode::CmpULe, "ICmpULe16"},
        {"cmpeq on pointers", pointerType, IROpcode::CmpEq, "ICmpEq64"},
        {"cmpslt on i32", int32Type, IROpcode::CmpSLt, "ICmpSLt32"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        define("f", boolType, {test.type, test.type});
        uint32_t result = (test.comparison == IROpcode::CmpULt) ? program->createCmpULt(args[0], args[1])
                          : (test.comparison == IROpcode::CmpULe) ? program->createCmpULe(args[0], args[1])
                          : (test.comparison == IROpcode::CmpEq) ? program->createCmpEq(args[0], args[1])
                                                                 : program->createCmpSLt(args[0], args[1]);
        program->createReturn(result);
        compile();
        VMInstruction compare = single(test.opcode);
        // The operand order matters, since a swapped cmpult or cmpule would answer a different
        // question.
        EXPECT_EQ(compare.b, parameterRegister(0));
        EXPECT_EQ(compare.c, parameterRegister(1));
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SignedComparisonOfBoolsFails) {
    // The bools that compile with createCmpULt in ComparisonForms are refused in a signed
    // comparison, and the refusal comes at compile time, not when the function runs.
    define("f", boolType, {boolType, boolType});
    program->createReturn(program->createCmpSLt(args[0], args[1]));
    expectCompileFailure();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, CastsCoverBothDirections) {
    define("f", int8Type, {int32Type});
    // createZExt to a narrower type is accepted and becomes a truncation, here from 32 to 8 bits.
    program->createReturn(program->createZExt(args[0], IRTypeCode::Int8));
    compile();
    EXPECT_EQ(single("Trunc32_8").b, parameterRegister(0));

    restart();
    define("f", int64Type, {pointerType});
    // createZExt does not convert pointers in the VM. createPtrToInt is the form that compiles, as
    // GlobalsAndHeaderPointerPairs uses it.
    program->createReturn(program->createZExt(args[0], IRTypeCode::Int64));
    expectCompileFailure();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ConstantsZeroAndOneUseThePresetRegisters) {
    define("f", int64Type, {int64Type});
    uint32_t below = program->createCmpULt(args[0], program->constInt64(0));
    uint32_t sum = program->createAdd(args[0], program->constInt64(1));
    program->createReturn(program->createSelect(below, program->constInt64(0), sum));
    compile();
    // Register 0 holds the constant 0 and register 8 holds 1. Operands with these values name the
    // registers directly, so code that overwrote either one would corrupt later uses of the
    // constant.
    EXPECT_EQ(single("ICmpULt64").c, 0u);
    EXPECT_EQ(single("Add64").c, 8u);
    EXPECT_EQ(single("Select64").c, 0u);
    // The prefix also matches CLoad64 and CLoad128, so a constant load of another width would be
    // noticed too.
    EXPECT_EQ(names(code()).find("CLoad"), std::string::npos) << names(code());
    // 41 is not below 0, so the select takes the sum, 41 + 1.
    EXPECT_EQ(run(41), 42u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, Data128ConstantIsPlacedOnceAndReloadedAfterItsRegisterWasFreed) {
    define("f", int64Type, {int64Type});
    uint32_t wide = program->constData128(5, 6);
    uint32_t zero = program->createIsNull(args[0]);
    // Both selects read the constant, but the pair built here and the first result are 128-bit
    // values as well, and the constant does not keep a register throughout.
    uint32_t first = program->createSelect(zero, wide, program->createBuildData128(args[0], args[0]));
    uint32_t second = program->createSelect(zero, wide, first);
    program->createReturn(program->createAdd(program->createExtractData128(second, 0), program->createExtractData128(second, 1)));
    compile();
    Instructions loads = named(code(), "CLoad128");
    ASSERT_EQ(loads.size(), 2u) << names(code());
    // The two loads name the same data offset, and the data holds a single record of 16 bytes: a
    // reload costs an instruction but no further data.
    EXPECT_EQ(loads[0].b, loads[1].b);
    EXPECT_EQ(vm().data.size(), 16u);
    // With 0 both selects take the constant, and 5 + 6 is 11. With 3 they take the built pair (3,
    // 3), whose halves add up to 6.
    EXPECT_EQ(run(0), 11u);
    EXPECT_EQ(run(3), 6u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, GlobalsAndHeaderPointerPairs) {
    define("f", int64Type, {});
    uint32_t empty = program->createGlobal("empty", nullptr, 0);
    uint32_t text = program->createGlobal("text", "hello", 5);
    uint32_t pair = program->createHeaderPtrPair(5, text);
    uint32_t emptyAddress = program->createPtrToInt(empty, IRTypeCode::Int64);
    program->createReturn(program->createAdd(emptyAddress, program->createExtractData128(pair, 1)));
    compile();
    EXPECT_EQ(single("ConstPtr").b, 0u);
    uint32_t pairOffset = single("CLoad128").b;
    // The pair follows the 5 text bytes at the next aligned offset: run-time
    // functions read constant records in place
    EXPECT_EQ(pairOffset, alignof(std::max_align_t));
    // With a maximum alignment of 16 the text takes bytes 0 to 4, padding follows up to 15, and
    // the pair takes 16 to 31, which makes 32. The empty global adds nothing.
    EXPECT_EQ(vm().data.size(), alignof(std::max_align_t) + 16u);
    EXPECT_EQ(loadLittleEndian64(vm().data.data() + pairOffset), 5u);
    // The second half of the pair is an absolute address, not a data offset, so it can be read
    // directly while the compiled program exists.
    auto address = reinterpret_cast<const char*>(loadLittleEndian64(vm().data.data() + pairOffset + 8));
    EXPECT_EQ(std::string(address, 5), "hello");
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, IndexedLoadsFoldTheirAddresses) {
    IRType array = IRType::makeArray(int64Type, 4);
    IRType members[] = {int64Type, array};
    IRType record = IRType::makeStruct(members, 2, false);

    define("f", int64Type, {pointerType, int64Type});
    uint32_t index = args[1];
    // One index over i64 elements means p + 8 * i. The load does this by itself, with the index
    // register in c and the scale in d, so no separate address instruction is left.
    program->createReturn(program->createLoad(int64Type, args[0], &index, 1));
    compile();
    EXPECT_EQ(names(code()), "Load64Ind64 Return64");
    VMInstruction load = single("Load64Ind64");
    EXPECT_EQ(load.b, parameterRegister(0));
    EXPECT_EQ(load.c, parameterRegister(1));
    EXPECT_EQ(load.d, 8u);

    restart();
    define("f", int64Type, {pointerType, int64Type});
    // The first 0 stays at the record, the 1 selects the array behind the i64 at offset 8, and
    // args[1] selects the element. The constant part ends up in a GEP with displacement 8, the
    // variable part in the load.
    uint32_t path[] = {program->constInt32(0), program->constInt32(1), args[1]};
    program->createReturn(program->createLoad(record, args[0], path, 3));
    compile();
    EXPECT_EQ(names(code()), "GEP Load64Ind64 Return64");
    VMInstruction offset = single("GEP");
    EXPECT_EQ(offset.b, parameterRegister(0));
    EXPECT_EQ(offset.c, 8u);
    EXPECT_EQ(single("Load64Ind64").b, offset.a);

    // p + 8 + 8 * i with an i32 index, run
    restart();
    define("f", int64Type, {pointerType, int32Type});
    uint32_t narrowPath[] = {program->constInt32(0), program->constInt32(1), args[1]};
    program->createReturn(program->createLoad(record, args[0], narrowPath, 3));
    compile();
    EXPECT_EQ(names(code()), "GEP Load64Ind32 Return64");
    int64_t values[] = {1, 2, 3, 4, 5};
    // Index 2 addresses byte 8 + 8 * 2 = 24, the fourth value, which is 4. HashTrie only serves as
    // a call signature that carries a pointer and an index.
    EXPECT_EQ(backend.lookupTyped<CallSignature::HashTrie>(function)(reinterpret_cast<uint64_t>(values), 2), 4u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, StoresOfConstants) {
    define("f", IRType(), {pointerType, int64Type, int32Type});
    uint32_t wideIndex = args[1], narrowIndex = args[2];
    // The i64 constant travels as a 64-bit immediate, and its index is resolved beforehand by a
    // GEP64 with scale 8. The i32 constant below fits the single word b, which leaves c and d for
    // its index register and the scale 4.
    program->createStore(int64Type, program->constInt64(7), args[0], &wideIndex, 1);
    program->createAtomicStore(int32Type, program->constInt32(5), args[0], &narrowIndex, 1);
    program->createReturnVoid();
    compile();
    EXPECT_EQ(names(code()), "GEP64 CStore64 AtomicCStore32Ind32 ReturnVoid");
    VMInstruction scaled = single("GEP64");
    EXPECT_EQ(scaled.c, parameterRegister(1));
    EXPECT_EQ(scaled.d, 8u);
    VMInstruction wide = single("CStore64");
    // The store has to write through the address the GEP64 computed, not through the base pointer.
    EXPECT_EQ(wide.a, scaled.a);
    EXPECT_EQ(wide.immediate(), 7u);
    VMInstruction atomic = single("AtomicCStore32Ind32");
    EXPECT_EQ(atomic.a, parameterRegister(0));
    EXPECT_EQ(atomic.b, 5u);
    EXPECT_EQ(atomic.c, parameterRegister(2));
    EXPECT_EQ(atomic.d, 4u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, AtomicAccessOfSixteenBytesFails) {
    define("f", data128Type, {pointerType});
    // Data128 values can be built and returned, but an atomic load of one is refused. Two loads of
    // 8 bytes would not be a substitute, because another thread could write between them.
    program->createReturn(program->createAtomicLoad(data128Type, args[0], nullptr, 0));
    expectCompileFailure();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, AddressOfConstantIndices) {
    IRType members[] = {int64Type, int32Type};
    IRType record = IRType::makeStruct(members, 2, false);
    define("f", pointerType, {pointerType});
    uint32_t path[] = {program->constInt32(0), program->constInt32(1)};
    // Both indices are constant, so the path folds into the displacement 8, where the i32 follows
    // the i64. No index register takes part.
    program->createReturn(program->createGetElementPtr(record, args[0], path, 2));
    compile();
    EXPECT_EQ(names(code()), "GEP Return64");
    EXPECT_EQ(single("GEP").c, 8u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ConstantOffsetsBeyondThirtyTwoBitsAreAddedFromARegister) {
    // A column past 2 GiB into a block: the instructions' displacement holds 32 bits
    IRType members[] = {int64Type, IRType::makeArray(int64Type, uint64_t(1) << 30)};
    IRType block = IRType::makeStruct(members, 2, false);
    // The addresses are computed but never read. The large base keeps the sum positive for the
    // negative index too.
    const uint64_t base = uint64_t(1) << 44;
    // In bytes the offsets are 2^31, one more than a signed 32-bit number holds; 2^32 + 24, of
    // which the low 32 bits are just 24; and -2^32, whose low 32 bits are 0. A displacement cut to
    // 32 bits would give a wrong address each time.
    for (int64_t index : {int64_t(1) << 28, (int64_t(1) << 29) + 3, -(int64_t(1) << 29)}) {
        SCOPED_TRACE(index);
        restart();
        define("f", pointerType, {pointerType});
        uint32_t path[] = {program->constInt64(index)};
        program->createReturn(program->createGetElementPtr(int64Type, args[0], path, 1));
        compile();
        EXPECT_EQ(run(base), base + static_cast<uint64_t>(index) * 8);
    }
    restart();
    define("f", pointerType, {pointerType});
    // The member offset joins the scaled index: 8 + (2^28 + 1) * 8 is 2^31 + 16, so the sum has to
    // be formed in 64 bits as well.
    uint32_t path[] = {program->constInt32(0), program->constInt32(1), program->constInt64((int64_t(1) << 28) + 1)};
    program->createReturn(program->createGetElementPtr(block, args[0], path, 3));
    compile();
    EXPECT_EQ(run(base), base + 8 + ((uint64_t(1) << 28) + 1) * 8);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, VariablesLiveInRegisters) {
    define("f", int64Type, {int64Type});
    uint32_t variable = program->createFunctionVar(function, int64Type);
    // With an empty path, the store to the variable becomes a copy into its register, and the load
    // below a copy out of it. Memory is not touched.
    program->createStore(int64Type, args[0], variable, nullptr, 0);
    program->createReturn(program->createLoad(int64Type, variable, nullptr, 0));
    compile();
    EXPECT_EQ(names(code()), "Copy64 Copy64 Return64");
    Instructions copies = named(code(), "Copy64");
    EXPECT_EQ(copies[0].b, parameterRegister(0));
    EXPECT_EQ(copies[1].b, copies[0].a);
    EXPECT_EQ(run(17), 17u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, OverflowAndTrappingArithmetic) {
    define("f", int32Type, {int32Type, int32Type});
    uint32_t overflowed;
    uint32_t sum = program->createSAddOverflow(args[0], args[1], &overflowed);
    uint32_t success = newBlock(), failure = newBlock();
    // Ends the entry block: control goes on to success with the product or to failure on overflow.
    // The product is therefore usable in success, but not in failure.
    uint32_t checked = program->createCheckedSMul(sum, args[1], success, failure);
    at(success);
    program->createReturn(program->createSelect(overflowed, args[0], checked));
    at(failure);
    program->createUnreachable();
    compile();
    VMInstruction add = single("SAdd32Overflow");
    // The sum goes to a and the overflow flag to d. In a shared register one would overwrite the
    // other, and both the multiplication and the select still read them.
    EXPECT_NE(add.d, add.a);
    EXPECT_EQ(single("Select32").b, add.d);
    VMInstruction multiply = single("SMul32Trap");
    EXPECT_EQ(multiply.b, add.a);
    // The trap target in d is an index into the whole code array, not into this function's part of
    // it. Here it leads straight to the failure block.
    EXPECT_EQ(vm().code[multiply.d].opcode, VMOpcode::Unreachable);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ReturnsByValueSize) {
    define("f", data128Type, {int64Type});
    program->createReturn(program->createBuildData128(args[0], args[0]));
    compile();
    // A 16-byte result uses the general Return with its size in bytes in b, while i64 results in
    // these tests end in Return64.
    EXPECT_EQ(single("Return").b, 16u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, NativeCallsBySignature) {
    uint32_t record = declare("recordThree", IRType(), {pointerType, pointerType, pointerType}, reinterpret_cast<const void*>(&recordThree));
    uint32_t read = declare("readInt64", int64Type, {pointerType}, reinterpret_cast<const void*>(&readInt64));
    define("f", IRType(), {pointerType, pointerType, pointerType});
    program->createCall(record, args.data(), 3);
    // The result register of the call is the source of the store, with no copy between them.
    program->createStore(int64Type, program->createCall(read, args.data(), 1), args[1], nullptr, 0);
    program->createReturnVoid();
    compile();
    VMInstruction three = single("Call_v_ppp");
    EXPECT_EQ(three.b, 0u);
    EXPECT_EQ(three.immediate(), reinterpret_cast<uint64_t>(&recordThree));
    // Three arguments go through a list in the data: a is its offset, and it holds one u32
    // register offset per argument. The call with a single argument below needs no list and names
    // the register in b.
    for (uint32_t index = 0; index < 3; ++index) EXPECT_EQ(dataWord(three.a + 4 * index), parameterRegister(index));
    VMInstruction one = single("Call_i64_p");
    EXPECT_EQ(one.b, parameterRegister(0));
    EXPECT_EQ(single("Store64").b, one.a);

    int64_t value = 1234, copy = 0;
    // Sort serves as a signature with enough 64-bit arguments; f has no parameter for the fourth.
    // The 3 arrives as a pointer, which is harmless because recordThree stores it without reading
    // through it.
    backend.lookupTyped<CallSignature::Sort>(function)(reinterpret_cast<uint64_t>(&value), reinterpret_cast<uint64_t>(&copy), 3, 0);
    EXPECT_EQ(copy, 1234);
    EXPECT_EQ(NativeCalls::seen[0], &value);
    EXPECT_EQ(NativeCalls::seen[1], &copy);
    EXPECT_EQ(NativeCalls::seen[2], reinterpret_cast<const void*>(3));
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, UnsupportedCallSignatureFails) {
    // Native calls go through opcodes made for particular signatures, such as Call_v_ppp. Three
    // i64 without a result have none, so the compile fails although the address is valid, and
    // takeThreeInt64 is never called.
    uint32_t callee = declare("takeThreeInt64", IRType(), {int64Type, int64Type, int64Type}, reinterpret_cast<const void*>(&takeThreeInt64));
    define("f", IRType(), {int64Type});
    uint32_t arguments[] = {args[0], args[0], args[0]};
    program->createCall(callee, arguments, 3);
    program->createReturnVoid();
    expectCompileFailure();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, InternalCallsPassTheirArgumentsThroughARecord) {
    uint32_t twice = define("twice", int32Type, {int32Type});
    program->createReturn(program->createAdd(args[0], args[0]));
    // From here function and args describe f, so args[0] below is f's parameter and single
    // searches f's code alone. The first function stays reachable through its id in twice.
    uint32_t caller = define("f", int64Type, {int64Type});
    uint32_t handle = program->function(caller).arguments[0];
    // twice was defined with a handle in front, so f passes on its own handle before the truncated
    // argument.
    uint32_t arguments[] = {handle, program->createTrunc(args[0], IRTypeCode::Int32)};
    program->createReturn(program->createSExt(program->createCall(twice, arguments, 2), IRTypeCode::Int64));
    // The call names its callee by the index among the compiled functions, so both functions go
    // into the same compile.
    compile({caller, twice});
    VMInstruction call = single("CallInternal");
    EXPECT_EQ(call.d, vm().functionIndexById[twice]);
    // The record begins with the argument count, followed by a register and a size in bytes for
    // each argument. The handle's pair is at +4 and +8 with size 8, the i32's at +12 and +16 with
    // size 4.
    EXPECT_EQ(dataWord(call.c), 2u);
    EXPECT_EQ(dataWord(call.c + 4), compiled(caller).parameters[0].offset);
    EXPECT_EQ(dataWord(call.c + 8), 8u);
    EXPECT_EQ(dataWord(call.c + 16), 4u);
    EXPECT_EQ(run(21), 42u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, CmpXchgNamesItsResultRegistersThroughARecord) {
    // Returns the value found plus 1000 when the exchange of 7 by 9 succeeded
    define("f", int64Type, {pointerType});
    uint32_t old = 0;
    // The success flag is the return value; the value found in memory comes back through the last
    // parameter.
    uint32_t flag = program->createAtomicCmpXchg(int64Type, program->constInt64(7), program->constInt64(9), args[0], &old);
    program->createReturn(program->createAdd(old, program->createMul(program->createZExt(flag, IRTypeCode::Int64), program->constInt64(1000))));
    compile();
    VMInstruction exchange = single("CmpXchg64");
    EXPECT_EQ(exchange.b, parameterRegister(0));
    // a is a data offset here, not a register. The record there names the two result registers,
    // the value found at +0 and the success flag at +4, and they must differ because the function
    // reads both.
    auto result = readVMRecord<CmpXchgResult>(vm().data.data() + exchange.a);
    EXPECT_EQ(dataWord(exchange.a), result.valueRegister);
    EXPECT_EQ(dataWord(exchange.a + 4), result.successRegister);
    EXPECT_NE(result.valueRegister, result.successRegister);
    EXPECT_EQ(single("ZExt1_64").b, result.successRegister);

    int64_t memory = 7;
    // The first run finds 7, stores 9 and returns 7 + 1000. The second finds 9, so the exchange
    // fails, memory keeps its 9 and the value found comes back without the 1000.
    EXPECT_EQ(run(reinterpret_cast<uint64_t>(&memory)), 1007u);
    EXPECT_EQ(memory, 9);
    EXPECT_EQ(run(reinterpret_cast<uint64_t>(&memory)), 9u);
    EXPECT_EQ(memory, 9);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SwitchTables) {
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
        const char* opcode;
        uint32_t count;
        uint32_t base;
    };
    // The keys 5, 3, 4 fill the range from 3 to 5, whatever their order, so a dense table with
    // base 3 serves them. 3 and 5 leave a gap and take the sparse form. A base of 0 in this list
    // means that the word is not checked.
    const Case cases[] = {
        {"consecutive", {5, 3, 4}, "SwitchDense32", 3, 3},
        {"with a gap", {3, 5}, "Switch32", 2, 0},
        {"single case", {9}, "SwitchDense32", 1, 9},
        {"no cases", {}, "Switch32", 0, 0},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        define("f", int64Type, {int32Type});
        std::vector<IRProgram::SwitchCase> list;
        for (int32_t key : test.keys) list.push_back({program->constInt32(key), returning(key * 10)});
        uint32_t otherwise = returning(-1);
        // returning left the insertion point in the default block, but the switch has to end the
        // entry block.
        at(program->function(function).firstBlock);
        program->createSwitch(args[0], list.data(), static_cast<uint32_t>(list.size()), otherwise);
        compile();
        VMInstruction lookup = single(test.opcode);
        EXPECT_EQ(lookup.a, parameterRegister(0));
        // The table starts with the number of targets, or of keys in the sparse form. Behind it
        // comes the default target, and a dense table has its base at +8.
        EXPECT_EQ(dataWord(lookup.b), test.count);
        if (test.base) {
            EXPECT_EQ(dataWord(lookup.b + 8), test.base);
        }
        // The keys run from below the smallest case to above the largest. With the cases 3 and 5,
        // key 4 lies in the gap and has to reach the default, which returns -1.
        for (int32_t key = 0; key < 12; ++key) {
            bool listed = std::find(test.keys.begin(), test.keys.end(), key) != test.keys.end();
            EXPECT_EQ(static_cast<int64_t>(run(static_cast<uint32_t>(key))), listed ? key * 10 : -1) << key;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SwitchFindsNegativeCases) {
    struct Case {
        const char* name;
        IRType type;
        IRType caseType;
        std::vector<int64_t> keys;
    };
    // In the last case the i32 constants have to be widened with their sign: -5 must match the
    // 64-bit -5 and not 4294967291.
    const Case cases[] = {
        {"i64 around zero", int64Type, int64Type, {-1, 0, 1}},
        {"i32 around zero", int32Type, int32Type, {-1, 0, 1}},
        {"i32 sparse", int32Type, int32Type, {-5, 7}},
        {"i8 sparse", int8Type, int8Type, {-5, 7, -128, 127}},
        {"i64 with i32 case constants", int64Type, int32Type, {-5, -1, 7}},
    };
    // 255 cut to i8 is -1, and 4294967295 and 4294967291 cut to i32 are -1 and -5. A 64-bit switch
    // sees all three as large positive numbers and takes the default.
    const int64_t probes[] = {-128, -6, -5, -4, -2, -1, 0, 1, 2, 6, 7, 8, 127, 255, 4294967295, 4294967291};
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        define("f", int64Type, {int64Type});
        uint32_t index = (test.type.kind() == IRTypeKind::Int64) ? args[0] : program->createTrunc(args[0], test.type.typeCode());
        std::vector<IRProgram::SwitchCase> list;
        // Adding 1000 keeps the results apart from the default's -1: the key -1 itself returns 999
        // and -128 returns 872.
        for (int64_t key : test.keys) list.push_back({program->constInt(test.caseType.typeCode(), static_cast<uint64_t>(key)), returning(1000 + key)});
        uint32_t otherwise = returning(-1);
        at(program->function(function).firstBlock);
        program->createSwitch(index, list.data(), static_cast<uint32_t>(list.size()), otherwise);
        compile();
        uint64_t width = test.type.sizeAndAlignment(nullptr) * 8;
        for (int64_t probe : probes) {
            // The switch sees the probe cut to its width, as a signed number
            int64_t seen = (width == 64) ? probe : static_cast<int64_t>(static_cast<uint64_t>(probe) << (64 - width)) >> (64 - width);
            bool listed = std::find(test.keys.begin(), test.keys.end(), seen) != test.keys.end();
            EXPECT_EQ(static_cast<int64_t>(run(static_cast<uint64_t>(probe))), listed ? 1000 + seen : -1) << probe;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SwitchOfSixteenBytesFails) {
    define("f", IRType(), {int64Type});
    uint32_t wide = program->createBuildData128(args[0], args[0]);
    uint32_t done = newBlock();
    // There are no cases at all, so it is the 16-byte index alone that makes the compile fail.
    program->createSwitch(wide, nullptr, 0, done);
    at(done);
    program->createReturnVoid();
    expectCompileFailure();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, SwitchEdgesIntoPhisShareOneStubPerBlock) {
    define("f", int64Type, {int64Type});
    uint32_t entry = program->function(function).firstBlock;
    uint32_t joined = newBlock(), other = newBlock();
    at(joined);
    // The phi needs its constant placed in a register on the way from entry, which gives the edge
    // work to do. Two cases lead here, but the phi has one pair, because pairs belong to
    // predecessor blocks and not to cases.
    program->createReturn(phi(IRTypeCode::Int64, {{program->constInt64(10), entry}}));
    at(other);
    program->createReturn(phi(IRTypeCode::Int64, {{program->constInt64(20), entry}}));
    at(entry);
    IRProgram::SwitchCase list[] = {{program->constInt64(1), joined}, {program->constInt64(2), joined}};
    program->createSwitch(args[0], list, 2, other);
    compile();
    VMInstruction lookup = single("SwitchDense64");
    // Both case words name the same stub; the default has its own
    uint32_t first = dataWord(lookup.b + 16), second = dataWord(lookup.b + 20), fallback = dataWord(lookup.b + 4);
    // With 64-bit keys the base at +8 takes 8 bytes, so the case targets start at +16 with one u32
    // each.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, fallback);
    // The stub opens with the load of the phi's constant 10, so the table leads to the moves and
    // not directly to the block.
    EXPECT_EQ(vm().code[first].opcode, VMOpcode::CLoad64);
    EXPECT_EQ(run(1), 10u);
    EXPECT_EQ(run(2), 10u);
    EXPECT_EQ(run(3), 20u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, PhiSwapUsesOneTemporary) {
    // a and b swap on every iteration; the loop runs n times
    define("f", int64Type, {int64Type});
    uint32_t entry = program->function(function).firstBlock;
    uint32_t loop = newBlock(), body = newBlock(), exit = newBlock();
    program->createBr(loop);
    at(loop);
    // Created without values, because those of the back edge are computed further down. The pairs
    // are set once all blocks are filled.
    uint32_t a = program->createPhi(IRTypeCode::Int64, 2), b = program->createPhi(IRTypeCode::Int64, 2), n = program->createPhi(IRTypeCode::Int64, 2);
    program->createCondBr(program->createCmpEq(n, program->constInt64(0)), exit, body);
    at(body);
    uint32_t less = program->createSub(n, program->constInt64(1));
    program->createBr(loop);
    at(exit);
    program->createReturn(program->createAdd(program->createMul(a, program->constInt64(10)), b));
    program->setPhiIncoming(a, 0, program->constInt64(1), entry);
    // The phis of a block take their values at the same moment: a gets the old b, and b gets the
    // old a. Plain moves one after the other would leave both with the same value.
    program->setPhiIncoming(a, 1, b, body);
    program->setPhiIncoming(b, 0, program->constInt64(2), entry);
    program->setPhiIncoming(b, 1, a, body);
    program->setPhiIncoming(n, 0, args[0], entry);
    program->setPhiIncoming(n, 1, less, body);
    compile();

    Instructions all = code();
    size_t sub = firstOf(VMOpcode::Sub64);
    // Keeps the slice below, which ends at sub + 5, inside the code.
    ASSERT_LT(sub + 4, all.size());
    // Behind the decrement: n's move, then the swap through a temporary
    Instructions moves(all.begin() + sub + 1, all.begin() + sub + 5);
    EXPECT_EQ(names(moves), "Copy64 Copy64 Copy64 Copy64");
    // save puts one value aside, first overwrites that register with the other value, and second
    // completes the swap from the saved copy. The checks leave open which of a and b is saved.
    const VMInstruction &save = moves[1], &first = moves[2], &second = moves[3];
    EXPECT_EQ(first.a, save.b);
    EXPECT_EQ(second.a, first.b);
    EXPECT_EQ(second.b, save.a);
    EXPECT_NE(save.a, first.a);
    EXPECT_NE(save.a, second.a);
    // Without an iteration the result is 1 * 10 + 2 = 12. One swap makes it 2 * 10 + 1 = 21, and
    // further swaps alternate between the two.
    const uint64_t expected[] = {12, 21, 12, 21};
    for (uint64_t count = 0; count < 4; ++count) EXPECT_EQ(run(count), expected[count]) << count;
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ConstantConditionBranchesOnlyToItsTarget) {
    define("f", int64Type, {});
    uint32_t yes = newBlock(), no = newBlock();
    // The condition is known while compiling, so no test of it may remain in the code, only the
    // way to the false target.
    program->createCondBr(program->constBool(false), yes, no);
    at(yes);
    program->createReturn(program->constInt64(1));
    at(no);
    program->createReturn(program->constInt64(2));
    compile();
    EXPECT_EQ(names(code()).find("CondBr"), std::string::npos) << names(code());
    // f has no parameter besides the handle, so the argument has no effect on the result.
    EXPECT_EQ(run(0), 2u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, PhiReadByTheOtherTargetSplitsTheEdges) {
    // The loop exit reads the header's phi p of the edge's source, while the back edge overwrites p
    define("f", int64Type, {int64Type});
    uint32_t entry = program->function(function).firstBlock;
    uint32_t loop = newBlock(), exit = newBlock();
    program->createBr(loop);
    at(loop);
    uint32_t p = program->createPhi(IRTypeCode::Int64, 2), i = program->createPhi(IRTypeCode::Int64, 2);
    uint32_t sum = program->createAdd(p, i), less = program->createSub(i, program->constInt64(1));
    program->createCondBr(program->createIsNotNull(less), loop, exit);
    at(exit);
    // exit wants p as it was in the last round, while the edge back to loop sets p to the sum. If
    // the back edge's moves ran before the branch, exit would already read the next p.
    program->createReturn(phi(IRTypeCode::Int64, {{p, loop}}));
    program->setPhiIncoming(p, 0, program->constInt64(0), entry);
    program->setPhiIncoming(p, 1, sum, loop);
    program->setPhiIncoming(i, 0, args[0], entry);
    program->setPhiIncoming(i, 1, less, loop);
    compile();
    size_t branch = firstOf(VMOpcode::CondBr);
    ASSERT_LT(branch, code().size());
    // The true target is the code index right behind the branch. That is the stub with the back
    // edge's moves, since the loop header itself lies before the branch.
    EXPECT_EQ(code()[branch].b, compiled(function).entry + branch + 1);
    // Starting from 3, p takes the values 0, 3 and 5 while i takes 3, 2 and 1, and the last round
    // leaves with p = 5. Reading p after the moves would give 6.
    EXPECT_EQ(run(3), 5u);
    EXPECT_EQ(run(1), 0u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ManyPhisSplitTheEdges) {
    struct Case {
        const char* name;
        uint32_t truePhis, falsePhis;
        bool split;
    };
    // The phis of both targets count together: up to six are moved ahead of the branch, while
    // seven get edge stubs, be they on one target or split as 4 and 3.
    const Case cases[] = {{"six phis", 6, 0, false}, {"seven phis", 7, 0, true}, {"seven on both targets", 4, 3, true}};
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        define("f", int64Type, {int64Type});
        uint32_t entry = program->function(function).firstBlock;
        uint32_t yes = newBlock(), no = newBlock();
        // The incoming values x + base + i, computed in the entry block
        auto incoming = [&](uint32_t count, int64_t base) {
            std::vector<uint32_t> values;
            for (uint32_t index = 0; index < count; ++index) values.push_back(program->createAdd(args[0], program->constInt64(base + index)));
            return values;
        };
        // Both lists are computed before the branch ends the entry block, so the edges have only
        // moves left to do.
        std::vector<uint32_t> trueValues = incoming(test.truePhis, 100), falseValues = incoming(test.falsePhis, 200);
        program->createCondBr(program->createIsNotNull(args[0]), yes, no);
        auto fill = [&](uint32_t block, const std::vector<uint32_t>& values) {
            at(block);
            std::vector<uint32_t> phis;
            for (uint32_t value : values) phis.push_back(phi(IRTypeCode::Int64, {{value, entry}}));
            // Starting from 0 lets a target without phis return 0, which is what the formulas
            // below give for a count of 0.
            uint32_t total = program->constInt64(0);
            for (uint32_t value : phis) total = program->createAdd(total, value);
            program->createReturn(total);
        };
        fill(yes, trueValues);
        fill(no, falseValues);
        compile();
        Instructions all = code();
        size_t branch = firstOf(VMOpcode::CondBr);
        ASSERT_LT(branch + 1, all.size());
        // Edge stubs follow the branch; without them the moves precede it
        EXPECT_EQ(all[branch + 1].opcode == VMOpcode::Copy64, test.split) << names(all);
        // For an argument of 2, six phis hold 102 to 107, which add up to 12 + 600 + 15 = 627. For
        // 0, the three phis of the false target hold 200, 201 and 202, which make 603.
        EXPECT_EQ(run(2), test.truePhis * 2 + test.truePhis * 100 + test.truePhis * (test.truePhis - 1) / 2);
        EXPECT_EQ(run(0), test.falsePhis * 200 + test.falsePhis * (test.falsePhis - 1) / 2);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, ConditionThatIsAPhiOfATargetIsReadBeforeTheMoves) {
    // c is the loop header's phi and the branch condition; the back edge gives c its next value.
    // The exit comes after another block, so c's live range does not reach it.
    define("f", int64Type, {int64Type});
    uint32_t entry = program->function(function).firstBlock;
    uint32_t loop = newBlock(), other = newBlock(), exit = newBlock();
    uint32_t variable = program->createFunctionVar(function, int64Type);
    program->createCondBr(program->createIsNotNull(args[0]), loop, other);
    at(loop);
    uint32_t c = program->createPhi(IRTypeCode::Bool, 2), k = program->createPhi(IRTypeCode::Int64, 2);
    uint32_t next = program->createAdd(k, program->constInt64(1));
    uint32_t again = program->createCmpULt(next, program->constInt64(3));
    program->createStore(int64Type, next, variable, nullptr, 0);
    program->createCondBr(c, loop, exit);
    at(other);
    program->createStore(int64Type, program->constInt64(99), variable, nullptr, 0);
    program->createBr(exit);
    at(exit);
    program->createReturn(program->createLoad(int64Type, variable, nullptr, 0));
    program->setPhiIncoming(c, 0, program->constBool(true), entry);
    // The edge that c decides on also overwrites c, so the branch has to use the old value even
    // where the move comes first.
    program->setPhiIncoming(c, 1, again, loop);
    program->setPhiIncoming(k, 0, program->constInt64(0), entry);
    program->setPhiIncoming(k, 1, next, loop);
    compile();
    // The rounds store 1, 2, 3 and 4. again turns false in round 3, so c is false in round 4, and
    // the loop ends there with 4. A branch that read c after the move would leave in round 3 and
    // return 3.
    EXPECT_EQ(run(1), 4u);
    // A zero argument goes through the other block, which stores 99 without entering the loop.
    EXPECT_EQ(run(0), 99u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, FailedCompileKeepsThePreviousProgram) {
    define("f", int64Type, {int64Type});
    program->createReturn(program->createAdd(args[0], program->constInt64(1)));
    compile();
    // Both come from the first compile: the pointer shows whether the program was replaced, the
    // handle whether its code still runs.
    const VMProgram* first = backend.getProgram();
    auto handle = backend.lookupTyped<CallSignature::Unary64>(function);

    restart();
    define("f", boolType, {boolType, boolType});
    program->createReturn(program->createCmpSLt(args[0], args[1]));
    expectCompileFailure();
    EXPECT_EQ(backend.getProgram(), first);
    EXPECT_EQ(handle(1), 2u);

    // A set stop flag ends the compile after the first block
    uint8_t stop = 1;
    // The backend takes a pointer to the flag, so the byte has to exist while compile runs. The
    // function below is simple enough to compile otherwise, so the failure comes from the flag.
    backend.stopFlag = &stop;
    restart();
    define("f", int64Type, {int64Type});
    program->createReturn(args[0]);
    expectCompileFailure();
    EXPECT_EQ(backend.getProgram(), first);
    EXPECT_EQ(handle(5), 6u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, TraceVMWritesNumberedDumps) {
    Setting* setting = findSetting("tracevm");
    ASSERT_TRUE(setting);
    ASSERT_TRUE(setting->set("1"));
    std::vector<std::string> files;
    for (int round = 0; round < 2; ++round) {
        restart();
        define("f", int64Type, {int64Type});
        program->createReturn(program->createAdd(args[0], program->constInt64(3)));
        compile();
        ASSERT_TRUE(vm().traceInfo);
        // Noted inside the loop, because the next compile replaces the program that holds the
        // name.
        files.push_back(vm().traceInfo->fileName);
        // There is one line number per instruction, so an index into the code is also an index
        // into lines.
        EXPECT_EQ(vm().traceInfo->lines.size(), vm().code.size());
        EXPECT_GT(vm().traceInfo->lines.front(), 0u);
    }
    setting->reset();
    // The dumps are deleted before their names are checked, so a wrong name does not leave them
    // behind.
    for (auto& file : files) std::remove(file.c_str());
    ASSERT_EQ(files[0].substr(0, 6), "vmdump");
    // stoul reads the digits behind the six letters of the prefix and stops at the first other
    // character. Two compiles in a row must get consecutive numbers.
    EXPECT_EQ(std::stoul(files[1].substr(6)), std::stoul(files[0].substr(6)) + 1);
    EXPECT_EQ(files[0].substr(files[0].size() - 3), ".ll");
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, TraceIRPrintsOperandsAndResults) {
    Setting* setting = findSetting("traceir");
    ASSERT_TRUE(setting);
    // The setting matters while compiling: it puts the printing into the generated code. That is
    // why it can be reset before the functions run and the output still appears.
    ASSERT_TRUE(setting->set("1"));
    uint32_t adding = define("f", int64Type, {int64Type});
    program->createReturn(program->createAdd(args[0], program->constInt64(3)));
    // A variable written on two exclusive paths: printing its address must not keep it in a
    // register, each of the three blocks computes it
    uint32_t twoPaths = define("g", int64Type, {int64Type});
    uint32_t variable = program->createFunctionVar(twoPaths, int64Type);
    uint32_t left = newBlock(), right = newBlock(), joined = newBlock();
    program->createCondBr(program->createIsNotNull(args[0]), left, right);
    for (uint32_t block : {left, right}) {
        at(block);
        uint32_t first = program->constInt64(0);
        program->createStore(int64Type, program->constInt64((block == left) ? 1 : 2), variable, &first, 1);
        program->createBr(joined);
    }
    at(joined);
    uint32_t first = program->constInt64(0);
    program->createReturn(program->createLoad(int64Type, variable, &first, 1));
    compile({adding, twoPaths});
    setting->reset();
    // g was defined last, so code() is g's code. The two stores and the load lie in three blocks,
    // and an address kept from one branch would be missing on the other path, so at least three
    // RegPtr are needed.
    EXPECT_GE(named(code(), "RegPtr").size(), 3u);

    StringOutputStream out;
    // The trace of the three runs is collected here, and the former stream returns before the
    // checks, while out still exists.
    OutputStream* previous = swapTraceStream(&out);
    uint64_t sum = backend.lookupTyped<CallSignature::Unary64>(adding)(4);
    uint64_t fromRight = run(0), fromLeft = run(1);
    restoreTraceStream(previous);
    EXPECT_EQ(sum, 7u);
    EXPECT_EQ(fromLeft, 1u);
    EXPECT_EQ(fromRight, 2u);
    // A line shows the operands in brackets and then the result: 4 and 3 give 7. The return has an
    // operand but no result, so its line ends at the bracket.
    EXPECT_NE(out.str().find("[4, 3, ] -> 7, \n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("[7, ]\n"), std::string::npos) << out.str();
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, CoroutineSuspendsAndResumesWithItsSavedValues) {
    // The id returned for a coroutine belongs to its launch function. The body has the id just
    // below, which is why the tests reach it as coroutine - 1.
    uint32_t coroutine = define("generate", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t variable = program->createFunctionVar(coroutine, int64Type);
    program->createStore(int64Type, program->constInt64(1), variable, nullptr, 0);
    // Computed before the suspension and read after it. The interpreter returns in between, so the
    // value has to be kept in the coroutine's state and not just in a register.
    uint32_t saved = program->createMul(program->createLoad(int64Type, variable, nullptr, 0), program->constInt64(7));
    program->createResume(program->constInt64(100));
    program->createStore(int64Type, program->constInt64(5), variable, nullptr, 0);
    program->createReturn(program->createAdd(saved, program->createLoad(int64Type, variable, nullptr, 0)));
    compile();

    // The body dispatches on the resume point: count 2, default 0, base 0, then the body's start
    const VMFunction& launch = compiled(coroutine);
    const VMFunction& body = vm().functions[vm().functionIndexById[coroutine - 1]];
    // The launch function consists of one instruction, and the body's code follows right behind
    // it.
    EXPECT_EQ(names(Instructions(vm().code.begin() + launch.entry, vm().code.begin() + body.entry)), "LaunchCoro");
    VMInstruction dispatch = vm().code[body.entry + 1];
    ASSERT_EQ(dispatch.opcode, VMOpcode::SwitchDense32);
    EXPECT_EQ(dataWord(dispatch.b), 2u);
    EXPECT_EQ(dataWord(dispatch.b + 4), 0u);
    EXPECT_EQ(dataWord(dispatch.b + 8), 0u);
    // Resume point 0 starts right behind the switch. Point 1 continues right behind the Return64
    // that handed out the yielded value, which the next check finds by looking one instruction
    // back.
    EXPECT_EQ(dataWord(dispatch.b + 12), body.entry + 2);
    EXPECT_EQ(vm().code[dataWord(dispatch.b + 16) - 1].opcode, VMOpcode::Return64);

    alignas(16) uint64_t state[16] = {};
    // The same address is passed twice, as the handle pointer and as the state parameter.
    const uint64_t arguments[2] = {reinterpret_cast<uint64_t>(state), reinterpret_cast<uint64_t>(state)};
    uint64_t yielded = 0;
    runInterpreter(launch, &yielded, arguments);
    EXPECT_EQ(yielded, 100u);
    // Slot 0 holds the function that resumes the coroutine and slot 2 the next resume point. Slot
    // 3 is what a finished coroutine hands back, and slot 4 receives its result.
    EXPECT_EQ(state[0], reinterpret_cast<uint64_t>(&resumeEntry));
    EXPECT_EQ(state[2], 1u);
    // Fills the slot in which a calling coroutine would store its own state. Getting the marker
    // back shows that the body ran to its end.
    state[3] = 0xABC;
    EXPECT_EQ(resumeEntry(state, state), 0xABCu);
    // 1 * 7 was saved before the suspension, and the 5 stored after it makes 12.
    EXPECT_EQ(state[4], 12u);
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, CoroutineCallsWaitForTheirCallee) {
    struct Case {
        const char* name;
        bool calleeSuspends;
    };
    const Case cases[] = {{"callee finishes", false}, {"callee suspends", true}};
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        restart();
        uint32_t callee = define("callee", int64Type, {pointerType}, IRFunction::coroutineFlag);
        // Only the second case suspends: there the callee hands out 55 first and returns 77 when
        // resumed.
        if (test.calleeSuspends) program->createResume(program->constInt64(55));
        program->createReturn(program->constInt64(77));
        uint32_t caller = define("caller", int64Type, {pointerType}, IRFunction::coroutineFlag);
        // The callee's state is a variable of the caller, 6 slots of 8 bytes. It has to outlast
        // the caller's suspension, because the callee is resumed through it later.
        uint32_t calleeState = program->createFunctionVar(caller, IRType::makeArray(int64Type, 6));
        uint32_t address = program->createGetElementPtr(int8Type, calleeState, nullptr, 0);
        // As with a launch from outside, the state's address goes in twice, as handle and as
        // state.
        uint32_t arguments[] = {address, address};
        uint32_t result = program->createCall(callee, arguments, 2);
        program->createReturn(program->createAdd(result, program->constInt64(1)));
        compile({caller, callee});
        // Link the states, call, and suspend unless the callee handed back this state
        EXPECT_NE(names(code(caller - 1)).find("Store64 Store64 CallInternal ICmpEq64 CondBr CStore64 Return64 Load64 Load64"), std::string::npos) << names(code(caller - 1));

        alignas(16) uint64_t state[32] = {};
        const uint64_t launchArguments[2] = {reinterpret_cast<uint64_t>(state), reinterpret_cast<uint64_t>(state)};
        uint64_t handedUp = 0;
        // Set before the launch, because a callee that finishes lets the caller run to its end
        // within this first call.
        state[3] = 0xABC;
        runInterpreter(compiled(caller), &handedUp, launchArguments);
        if (test.calleeSuspends) {
            // The callee's value goes up; resuming the callee hands back the caller's state, which then finishes
            EXPECT_EQ(handedUp, 55u);
            // While the caller waits, its slot 4 holds the address of the callee's state. The
            // finished caller writes its result 78 to the same slot, so the address has to be read
            // first.
            auto* inner = reinterpret_cast<uint64_t*>(state[4]);
            EXPECT_EQ(inner[3], reinterpret_cast<uint64_t>(state));
            // Finishing hands back slot 3, which for the callee is the caller's state. Whoever
            // drives the coroutines learns from it what to resume next.
            EXPECT_EQ(resumeEntry(inner, inner), reinterpret_cast<uint64_t>(state));
            EXPECT_EQ(resumeEntry(state, state), 0xABCu);
        } else {
            EXPECT_EQ(handedUp, 0xABCu);
        }
        // Both ways end with the callee's 77 plus 1.
        EXPECT_EQ(state[4], 78u);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMCompilerTest, CoroutineKeepsACheckedResultAcrossASuspension) {
    uint32_t coroutine = define("generate", int64Type, {pointerType}, IRFunction::coroutineFlag);
    uint32_t variable = program->createFunctionVar(coroutine, int64Type);
    program->createStore(int64Type, program->constInt64(20), variable, nullptr, 0);
    uint32_t loaded = program->createLoad(int64Type, variable, nullptr, 0);
    uint32_t success = newBlock(), failure = newBlock();
    // The sum is defined by the instruction that ends the entry block and is read in success after
    // the suspension, so it too has to be in the state by the time the coroutine returns.
    uint32_t sum = program->createCheckedSAdd(loaded, loaded, success, failure);
    at(success);
    program->createResume(program->constInt64(100));
    program->createReturn(program->createAdd(sum, program->constInt64(1)));
    at(failure);
    program->createUnreachable();
    compile();

    alignas(16) uint64_t state[16] = {};
    const uint64_t arguments[2] = {reinterpret_cast<uint64_t>(state), reinterpret_cast<uint64_t>(state)};
    uint64_t yielded = 0;
    runInterpreter(compiled(coroutine), &yielded, arguments);
    EXPECT_EQ(yielded, 100u);
    // Slot 3 was left at zero here, so the value handed back says nothing and is ignored.
    resumeEntry(state, state);
    // 20 + 20 is carried across the suspension, and the 1 is added after it.
    EXPECT_EQ(state[4], 41u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
