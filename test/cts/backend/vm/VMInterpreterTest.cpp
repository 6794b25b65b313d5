/*
 * Tests the VM interpreter by assembling small bytecode programs by hand and running them. A
 * fixture owns one program: a test starts a function, appends its instructions directly after it,
 * puts switch tables, argument lists and text into the data segment, then calls the function with
 * packed arguments. Registers are byte offsets into a register area, where 0 and 8 read as the
 * constants zero and one and parameters start at 16. Results come back in a buffer filled with a
 * known pattern, so the tests also see how many bytes were written. Other tests cover entry stubs,
 * native calls, coroutines, the text dump and the opcode tables.
 */
#include "cts/backend/Backend.hpp"
#include "cts/backend/SignedDivisionMagic.hpp"
#include "cts/backend/vm/VMProgram.hpp"
#include "cts/backend/vm/VMShapes.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace vminterpretertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A 16-byte value as native functions receive it
struct Data128 {
    // The low half comes first, so a 16-byte return from register 32 puts register 32 into low and
    // register 40 into high. Several tests use this to fetch two 64-bit results with one call.
    uint64_t low;
    uint64_t high;
};
//---------------------------------------------------------------------------
VMOpcode opcodeNamed(const std::string& name)
// The opcode of a name; fails the test when there is none
{
    // An unknown name records a failure and yields Unreachable, so the test goes on with a defined
    // opcode. The fatal ASSERT macros cannot be used here because they need a function returning
    // void.
    VMOpcode opcode = VMOpcode::Unreachable;
    EXPECT_TRUE(findVMOpcode(name, opcode)) << name;
    return opcode;
}
//---------------------------------------------------------------------------
/// Builds a VM program by hand: functions, their code and the data segment
class VMInterpreterTest : public ::testing::Test {
    public:
    // GoogleTest creates a new fixture for each test, so every test starts with an empty program.
    // Within one test, functions, code and data only grow, and offsets and indexes handed out
    // earlier stay valid.
    VMProgram program;

    /// Starts a function at the end of the code
    uint32_t begin(std::vector<VMFunction::Parameter> parameters, uint32_t registerSize) {
        VMFunction function;
        // The function points back to the program that holds its code and data, so the program
        // must stay at this address while the function is in use.
        function.program = &program;
        // The entry is the current end of the code. The instructions of a function must therefore
        // be emitted before the next function is started.
        function.entry = static_cast<uint32_t>(program.code.size());
        function.registerSize = registerSize;
        function.parameters = std::move(parameters);
        program.functions.push_back(std::move(function));
        // An index is returned rather than a pointer, since adding a further function may
        // reallocate the vector.
        return static_cast<uint32_t>(program.functions.size() - 1);
    }
    /// Appends an instruction and returns its index
    uint32_t emit(VMOpcode opcode, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        // Operands that are not given stay 0. As a register, 0 is the constant zero.
        program.code.push_back({opcode, a, b, c, d});
        return static_cast<uint32_t>(program.code.size() - 1);
    }
    /// Appends an instruction with a 64-bit immediate in c and d
    uint32_t emitQ(VMOpcode opcode, uint32_t a, uint32_t b, uint64_t immediate) {
        uint32_t index = emit(opcode, a, b);
        // The immediate takes the place of c and d, which leaves a and b for registers, offsets or
        // small constants.
        program.code[index].setImmediate(immediate);
        return index;
    }
    /// The index the next instruction gets
    uint32_t here() const { return static_cast<uint32_t>(program.code.size()); }
    /// Appends bytes to the data segment and returns their offset
    uint32_t appendData(const void* bytes, size_t size) {
        // Offsets count bytes and nothing is padded, so consecutive appends form one contiguous
        // record. A 32-bit value appended after a single byte starts at an odd offset.
        auto offset = static_cast<uint32_t>(program.data.size());
        auto begin = static_cast<const uint8_t*>(bytes);
        program.data.insert(program.data.end(), begin, begin + size);
        return offset;
    }
    template <typename T>
    uint32_t appendData(const T& value) {
        // The width comes from the type of the argument. Callers therefore write uint32_t(16) and
        // not 16 wherever the table layout needs a particular width.
        return appendData(&value, sizeof(T));
    }
    /// Runs a function with the arguments packed at their widths
    template <typename Result, typename... Arguments>
    Result call(uint32_t function, Arguments... arguments) {
        // The extra byte keeps the array size above zero when there are no arguments. Arguments
        // follow each other without padding: a uint8_t and a uint64_t take bytes 0 and 1 to 8.
        uint8_t block[(sizeof(Arguments) + ... + 0) + 1] = {};
        uint8_t* out = block;
        ((memcpy(out, &arguments, sizeof(arguments)), out += sizeof(arguments)), ...);
        uint8_t buffer[32];
        // The pattern shows which bytes a return instruction wrote. A Return8 of 0 read back as 64
        // bits gives 0xAAAAAAAAAAAAAA00. For void functions, callers pass uint8_t as the result
        // type and ignore the value.
        memset(buffer, 0xAA, sizeof(buffer));
        runInterpreter(program.functions[function], buffer, block);
        Result result;
        // The result type may be wider than what the function returns, but must fit into the 32
        // bytes of the buffer.
        memcpy(&result, buffer, sizeof(Result));
        return result;
    }
    /// A function of two 64-bit parameters x (16) and y (24) that returns
    /// op %32 %16 %24 zero-extended to 64 bits
    uint64_t runBinary(VMOpcode opcode, uint64_t x, uint64_t y) {
        uint32_t function = begin({{16, 8}, {24, 8}}, 40);
        // Clears all eight bytes of the result register from the constant zero at offset 0. An
        // operation of a smaller width may write fewer bytes, and Return64 would otherwise read
        // leftovers. With the clear, Add8 of 0xFF and 2 comes back as exactly 1.
        emit(VMOpcode::Copy64, 32, 0);
        emit(opcode, 32, 16, 24);
        emit(VMOpcode::Return64, 32);
        // Both arguments are passed as 64 bits whatever the width of the operation, so tests can
        // also put bits above the operand width.
        return call<uint64_t>(function, x, y);
    }
    /// A function of one parameter x at 16 that returns op %24 %16 c d
    /// zero-extended to 64 bits
    uint64_t runUnary(VMOpcode opcode, uint64_t x, uint32_t c = 0, uint32_t d = 0) {
        uint32_t function = begin({{16, 8}}, 32);
        // As in runBinary, the result register is cleared first, so that a narrow result arrives
        // zero-extended.
        emit(VMOpcode::Copy64, 24, 0);
        emit(opcode, 24, 16, c, d);
        emit(VMOpcode::Return64, 24);
        return call<uint64_t>(function, x);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, OffsetsZeroAndEightReadZeroAndOneAtEveryWidth) {
    // Leaves other values at offsets 0 and 8 of a stack area that the next
    // calls reuse
    uint32_t scribble = begin({}, 2048);
    // Plants values other than 0 and 1 where the constants belong. If a later call did not set up
    // offsets 0 and 8 itself, it would find these in the reused stack memory.
    emitQ(VMOpcode::CLoad64, 0, 0, 0x1122334455667788);
    emitQ(VMOpcode::CLoad64, 8, 0, 0x99AABBCCDDEEFF00);
    emit(VMOpcode::ReturnVoid);
    const VMOpcode returns[] = {VMOpcode::Return8, VMOpcode::Return16, VMOpcode::Return32, VMOpcode::Return64};
    for (unsigned width = 0; width < 4; ++width) {
        SCOPED_TRACE(8u << width);
        // These functions use the same register size as the scribbling one, 2048 bytes, so that
        // their areas also lie on the stack and can cover the same memory.
        uint32_t zero = begin({}, 2048);
        emit(returns[width], 0);
        uint32_t one = begin({}, 2048);
        emit(returns[width], 8);
        // The scribbling call must come directly before each measured call, because any run in
        // between could restore the constants.
        call<uint8_t>(scribble);
        // The 64-bit case is chosen separately because shifting a 64-bit value by 64 is undefined.
        // For 16 bits the mask is 0xFFFF, so the bytes the return leaves alone are expected as
        // 0xAAAAAAAAAAAA0000.
        uint64_t mask = (width == 3) ? ~uint64_t(0) : ((uint64_t(1) << (8u << width)) - 1);
        uint64_t aa = 0xAAAAAAAAAAAAAAAA & ~mask;
        EXPECT_EQ(call<uint64_t>(zero), aa);
        call<uint8_t>(scribble);
        // Only the low bytes up to the width may change: at 16 bits the expected value is
        // 0xAAAAAAAAAAAA0001.
        EXPECT_EQ(call<uint64_t>(one), aa | 1);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, RegisterAreaOnStackUpTo2048Bytes) {
    // 2048 bytes is the largest area expected on the stack, and 2049 below is the first size
    // expected on the heap. The pair pins the limit from both sides.
    uint32_t stackFunction = begin({}, 2048);
    // Puts the address of register offset 0 into register 16, so the function returns where its
    // own register area lies.
    emit(VMOpcode::RegPtr, 16, 0);
    emit(VMOpcode::Return64, 16);
    uint32_t heapFunction = begin({}, 2049);
    emit(VMOpcode::RegPtr, 16, 0);
    emit(VMOpcode::Return64, 16);
    uint8_t local = 0;
    // The addresses are compared as integers, because ordering pointers into unrelated objects has
    // no guaranteed meaning.
    auto here = reinterpret_cast<uint64_t>(&local);
    uint64_t stackArea = call<uint64_t>(stackFunction);
    uint64_t heapArea = call<uint64_t>(heapFunction);
    // The stack area lies in a deeper frame, just below the caller's locals
    EXPECT_LT(stackArea, here);
    // 64 KiB leaves room for the 2048-byte area and the frames between this test and the
    // interpreter.
    EXPECT_LT(here - stackArea, 64u * 1024);
    // The heap area may lie above the stack or far below it, so the check only rules out the
    // window in which the stack area was found.
    EXPECT_FALSE(heapArea < here && here - heapArea < 64u * 1024);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, HeapRegisterAreaIsZeroFilled) {
    uint32_t writer = begin({}, 4096);
    // Sets the eight bytes at 4000 to 4007 to ones, near the end of the 4096-byte area and far
    // from the parameters and constants.
    emitQ(VMOpcode::CLoad64, 4000, 0, ~uint64_t(0));
    emit(VMOpcode::ReturnVoid);
    uint32_t reader = begin({}, 4096);
    // The reader returns a register that it never wrote, so any value but 0 would be left over
    // from earlier use of the memory.
    emit(VMOpcode::Return64, 4000);
    // Several rounds give the allocator the chance to hand the block freed by the writer to the
    // reader. A single fresh block might be zero by chance.
    for (int round = 0; round < 3; ++round) {
        call<uint8_t>(writer);
        EXPECT_EQ(call<uint64_t>(reader), 0u);
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void throwDivisionByZero(void*)
// A native function that raises an error
{
    throw RuntimeException(sqlstate::DivisionByZero, "division by zero");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, NativeExceptionPassesAndFreesHeapArea) {
    // The rounds turn a leak per call into a large total: 200 areas of 65536 bytes would be
    // 13107200 bytes.
    constexpr unsigned rounds = 200;
    // 64 KiB is above the stack limit of 2048 bytes, so the area comes from the heap. It is also
    // below the 128 KiB at which glibc by default starts to map blocks separately, and mapped
    // blocks would not show up in the counter read below.
    constexpr uint32_t registerSize = 64 * 1024;
    uint32_t inner = begin({{16, 8}}, registerSize);
    // Register 16 holds the pointer argument, and the address of the native function is the 64-bit
    // immediate. The exception leaves the native function and unwinds through the interpreter.
    emitQ(VMOpcode::Call_v_p, 16, 0, reinterpret_cast<uint64_t>(&throwDivisionByZero));
    emit(VMOpcode::ReturnVoid);
    // An outer heap-area function that calls it
    uint32_t list = appendData(uint32_t(1));
    // Completes the argument list of the internal call, which starts with the count 1 above: one
    // pair of source register 16 and width 8.
    appendData(uint32_t(16));
    appendData(uint32_t(8));
    // One byte above the stack limit, so the exception has to release two heap areas on its way
    // out, one for each nested function.
    uint32_t outer = begin({{16, 8}}, 2049);
    emit(VMOpcode::CallInternal, 0, 24, list, inner);
    emit(VMOpcode::ReturnVoid);

    size_t before = mallinfo2().uordblks;
    for (unsigned round = 0; round < rounds; ++round) {
        try {
            call<uint8_t>(outer, uint64_t(0));
            // Reached only when the call returns normally, which would mean that the exception was
            // lost.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::DivisionByZero);
            EXPECT_STREQ(e.what(), "division by zero");
        }
    }
    size_t after = mallinfo2().uordblks;
    // The bound is a quarter of what a full leak of the inner areas would add, 3276800 bytes. That
    // leaves room for allocations of the exceptions and the test framework, yet a leak in every
    // round goes far beyond it.
    EXPECT_LT(after, before + rounds * registerSize / 4);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, UnreachableRaisesInternalError) {
    uint32_t function = begin({}, 16);
    // The comment instruction comes first to show that execution passes over it and reaches the
    // next instruction.
    emit(VMOpcode::Comment);
    emit(VMOpcode::Unreachable);
    try {
        call<uint8_t>(function);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
        EXPECT_STREQ(e.what(), "unreachable code executed");
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Switch tests: a function of a key at 16 that returns entry i + 1 for the
/// target of entry i and 0 for the default
template <typename T>
class SwitchFixture {
    public:
    template <typename Test>
    static uint32_t build(Test& test, const std::vector<T>& keys, bool dense) {
        // Maps the key size to a table index: 1, 2, 4 and 8 bytes give 0, 1, 2 and 3.
        constexpr unsigned index = std::countr_zero(sizeof(T));
        const VMOpcode sparseOpcodes[] = {VMOpcode::Switch8, VMOpcode::Switch16, VMOpcode::Switch32, VMOpcode::Switch64};
        const VMOpcode denseOpcodes[] = {VMOpcode::SwitchDense8, VMOpcode::SwitchDense16, VMOpcode::SwitchDense32, VMOpcode::SwitchDense64};
        uint32_t function = test.begin({{16, sizeof(T)}}, 32);
        // The table offset in operand b is still unknown, since the table needs the branch targets
        // and these follow the switch. The instruction index is kept so that b can be filled in at
        // the end.
        uint32_t switchInstruction = test.emit(dense ? denseOpcodes[index] : sparseOpcodes[index], 16);
        std::vector<uint32_t> targets;
        // Runs one step past the keys: the additional block is the default target and returns 0.
        // Each block is two instructions long, and its first index is recorded before it is
        // emitted.
        for (size_t entry = 0; entry <= keys.size(); ++entry) {
            targets.push_back(test.here());
            test.emit(VMOpcode::CLoad32, 24, static_cast<uint32_t>(entry == keys.size() ? 0 : entry + 1));
            test.emit(VMOpcode::Return32, 24);
        }
        // Both table forms begin with the 32-bit entry count and the 32-bit default target. What
        // follows depends on the form.
        uint32_t table = test.appendData(static_cast<uint32_t>(keys.size()));
        test.appendData(targets.back());
        if (dense) {
            // A dense table stores the first key at its own width and then one target per entry.
            // The other keys are implied, so callers must pass consecutive ascending keys. For the
            // 8-bit keys 100, 101 and 102 the table takes 4 + 4 + 1 + 12 = 21 bytes. An empty
            // table gets the base 0.
            test.appendData(keys.empty() ? T(0) : keys.front());
            for (size_t entry = 0; entry < keys.size(); ++entry) test.appendData(targets[entry]);
        } else {
            for (size_t entry = 0; entry < keys.size(); ++entry) {
                // A sparse table alternates key and target without padding, so an 8-bit entry
                // takes 5 bytes.
                test.appendData(keys[entry]);
                test.appendData(targets[entry]);
            }
        }
        // Only now is the offset of the table known, and the function must not be run before this.
        test.program.code[switchInstruction].b = table;
        return function;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename T>
void checkSparseSwitch(VMInterpreterTest& test, T stride, T first)
// Tables of 1, 9, 10 and 37 keys: every key, the values next to them and
// the extremes; the keys cross the signed maximum
{
    for (unsigned count : {1u, 9u, 10u, 37u}) {
        SCOPED_TRACE("width " + std::to_string(8 * sizeof(T)) + " count " + std::to_string(count));
        std::vector<T> keys;
        // Keys ascend from first in steps of stride, and the caller must choose both so that 37
        // keys fit the type. For 8 bits the last one is 20 + 36 * 6 = 236, and entry 18, at 128,
        // is the first above the signed maximum.
        for (unsigned entry = 0; entry < count; ++entry) keys.push_back(static_cast<T>(first + entry * stride));
        uint32_t function = SwitchFixture<T>::build(test, keys, false);
        // A plain linear search serves as the reference. It numbers entries from 1, like the
        // blocks of the switch, and gives 0 when the default is due.
        auto lookup = [&](T value) {
            for (unsigned entry = 0; entry < count; ++entry)
                if (keys[entry] == value) return entry + 1;
            return 0u;
        };
        for (unsigned entry = 0; entry < count; ++entry) {
            // The neighbours must take the default, as every stride in use is larger than 2. They
            // would expose a search that stops next to the right key without comparing it.
            for (T value : {keys[entry], static_cast<T>(keys[entry] - 1), static_cast<T>(keys[entry] + 1)}) {
                // Converted to 64 bits so that an 8-bit key is printed as a number and not as a
                // character.
                SCOPED_TRACE(uint64_t(value));
                EXPECT_EQ(test.template call<uint32_t>(function, value), lookup(value));
            }
        }
        // 0 lies below the first key and the maximum of the type above the last one in all tables
        // used here, so both ends of the search must fall through to the default.
        EXPECT_EQ(test.template call<uint32_t>(function, T(0)), 0u);
        EXPECT_EQ(test.template call<uint32_t>(function, std::numeric_limits<T>::max()), 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, SparseSwitchFindsEveryKey) {
    checkSparseSwitch<uint8_t>(*this, 6, 20);
    checkSparseSwitch<uint16_t>(*this, 1500, 100);
    checkSparseSwitch<uint32_t>(*this, 100000000, 7);
    // A step of 2^58 spreads the keys over the high bits: entry 32 is 2^63 + 3. A comparison of
    // only the low 32 bits would take all keys for equal.
    checkSparseSwitch<uint64_t>(*this, uint64_t(1) << 58, 3);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, SparseSwitchWithoutEntriesTakesDefault) {
    // The table holds a count of 0 and the default target, with no entry behind them that could be
    // read.
    uint32_t function = SwitchFixture<uint32_t>::build(*this, {}, false);
    EXPECT_EQ(call<uint32_t>(function, uint32_t(0)), 0u);
    EXPECT_EQ(call<uint32_t>(function, uint32_t(5)), 0u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DenseSwitchIndexesFromBase) {
    uint32_t small = SwitchFixture<uint8_t>::build(*this, {100, 101, 102}, true);
    // 99 is one below the base. Its distance to 100 is 255 in unsigned 8-bit arithmetic, far
    // outside the three entries, so it must take the default.
    EXPECT_EQ(call<uint32_t>(small, uint8_t(99)), 0u);
    EXPECT_EQ(call<uint32_t>(small, uint8_t(0)), 0u);
    EXPECT_EQ(call<uint32_t>(small, uint8_t(100)), 1u);
    EXPECT_EQ(call<uint32_t>(small, uint8_t(102)), 3u);
    // The first key past the end: its distance of 3 equals the entry count, which is already
    // outside.
    EXPECT_EQ(call<uint32_t>(small, uint8_t(103)), 0u);
    EXPECT_EQ(call<uint32_t>(small, uint8_t(255)), 0u);
    // These are the two largest 64-bit keys, so base plus count wraps around to 0. A range check
    // that computes this end would go wrong.
    uint32_t wide = SwitchFixture<uint64_t>::build(*this, {~uint64_t(0) - 1, ~uint64_t(0)}, true);
    EXPECT_EQ(call<uint32_t>(wide, ~uint64_t(0)), 2u);
    // Seen from the base, 1 is at distance 3 modulo 2^64, outside the two entries. Had the
    // distance been cut down too far, it could have hit one.
    EXPECT_EQ(call<uint32_t>(wide, uint64_t(1)), 0u);
    EXPECT_EQ(call<uint32_t>(wide, ~uint64_t(0) - 2), 0u);
    // Keys across the signed maximum
    uint32_t crossing = SwitchFixture<uint8_t>::build(*this, {0x7F, 0x80, 0x81}, true);
    // As signed 8-bit values these keys run from 127 to -128 and -127. Their order and distances
    // hold only when they are taken as unsigned.
    EXPECT_EQ(call<uint32_t>(crossing, uint8_t(0x7F)), 1u);
    EXPECT_EQ(call<uint32_t>(crossing, uint8_t(0x81)), 3u);
    EXPECT_EQ(call<uint32_t>(crossing, uint8_t(0x82)), 0u);
    uint32_t middle = SwitchFixture<uint32_t>::build(*this, {0x80000000u, 0x80000001u}, true);
    EXPECT_EQ(call<uint32_t>(middle, 0x80000001u), 2u);
    // One below the base, which is also the step from the signed maximum to the signed minimum.
    EXPECT_EQ(call<uint32_t>(middle, 0x7FFFFFFFu), 0u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, Index32IsUnsignedAndWrapsAt32Bits) {
    // GEP32 with index -1 adds 0xFFFFFFFF * 4 modulo 2^32; GEP64 subtracts 4
    uint32_t gep32 = begin({{16, 8}, {24, 4}}, 40);
    // The operands are destination, base, index and element size.
    emit(VMOpcode::GEP32, 32, 16, 24, 4);
    emit(VMOpcode::Return64, 32);
    // The wrapped offset 0xFFFFFFFC is added to the 64-bit base without sign extension, which
    // gives 0x100000FFC.
    EXPECT_EQ(call<uint64_t>(gep32, uint64_t(0x1000), uint32_t(0xFFFFFFFF)), uint64_t(0x1000) + 0xFFFFFFFC);
    uint32_t gep64 = begin({{16, 8}, {24, 8}}, 40);
    emit(VMOpcode::GEP64, 32, 16, 24, 4);
    emit(VMOpcode::Return64, 32);
    EXPECT_EQ(call<uint64_t>(gep64, uint64_t(0x1000), ~uint64_t(0)), 0xFFCu);
    uint32_t gep = begin({{16, 8}}, 32);
    // The constant offset is held in an unsigned operand but counts as signed: -8 from 0x1000
    // gives 0xFF8.
    emit(VMOpcode::GEP, 24, 16, static_cast<uint32_t>(-8));
    emit(VMOpcode::Return64, 24);
    EXPECT_EQ(call<uint64_t>(gep, uint64_t(0x1000)), 0xFF8u);

    // 0x40000002 * 4 wraps to 8: element 2
    uint32_t buffer[4] = {10, 20, 30, 40};
    auto base = reinterpret_cast<uint64_t>(buffer);
    // The plain and the atomic load must compute the same address, so they run through the same
    // check.
    for (VMOpcode load : {VMOpcode::Load32Ind32, VMOpcode::AtomicLoad32Ind32}) {
        uint32_t function = begin({{16, 8}, {24, 4}}, 40);
        emit(load, 32, 16, 24, 4);
        emit(VMOpcode::Return32, 32);
        // An index that did not wrap would read 4 GiB past the buffer, so the value 30 shows that
        // the product was cut to 32 bits.
        EXPECT_EQ(call<uint32_t>(function, base, uint32_t(0x40000002)), 30u);
    }
    uint32_t load64 = begin({{16, 8}, {24, 8}}, 40);
    emit(VMOpcode::Load32Ind64, 32, 16, 24, 4);
    emit(VMOpcode::Return32, 32);
    EXPECT_EQ(call<uint32_t>(load64, base, uint64_t(3)), 40u);
    uint32_t store = begin({{16, 8}, {24, 4}, {28, 4}}, 40);
    // The operands are base, value, index and element size. The index at 24 and the value at 28
    // are both 4 bytes wide and adjacent, so reading the index as 64 bits would pull in the value.
    emit(VMOpcode::Store32Ind32, 16, 28, 24, 4);
    emit(VMOpcode::ReturnVoid);
    // 0x40000001 * 4 wraps to 4, which is element 1.
    call<uint8_t>(store, base, uint32_t(0x40000001), uint32_t(77));
    EXPECT_EQ(buffer[1], 77u);
    uint32_t constantStore = begin({{16, 8}, {24, 4}}, 40);
    // Here the value is the constant 99 in the instruction itself. The index 0x40000003 used below
    // wraps to byte 12, element 3.
    emit(VMOpcode::AtomicCStore32Ind32, 16, 99, 24, 4);
    emit(VMOpcode::ReturnVoid);
    call<uint8_t>(constantStore, base, uint32_t(0x40000003));
    EXPECT_EQ(buffer[3], 99u);
    // The first element must be untouched, as a store that ignored the index would land there.
    EXPECT_EQ(buffer[0], 10u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, CheckedArithmetic) {
    struct Case {
        const char* operation;
        // The width in bits is appended to the operation and followed by Trap or Overflow to form
        // the opcode name, such as SAdd8Trap.
        unsigned width;
        uint64_t x, y;
        // The operands and the result are raw bits, zero-extended to 64. The result is the value
        // wrapped to the width, and it is expected even when the operation overflows.
        uint64_t result;
        bool overflow;
    };
    // Signed and unsigned overflow differ for the same bits. For SMul at 32 bits, 0xFFFFFFFF *
    // 0x7FFFFFFF is -1 * 2147483647, which fits and gives 0x80000001. For SMul at 16 bits, -1 *
    // -32768 is 32768, one above the maximum, so it wraps to 0x8000 and overflows.
    const Case cases[] = {
        {"SAdd", 8, 0x7F, 1, 0x80, true},
        {"SAdd", 8, 0x7E, 1, 0x7F, false},
        {"SAdd", 16, 0x8000, 0xFFFF, 0x7FFF, true},
        {"SAdd", 32, 0x7FFFFFFF, 1, 0x80000000, true},
        {"SAdd", 64, 0x7FFFFFFFFFFFFFFF, 1, 0x8000000000000000, true},
        {"SAdd", 64, 5, ~uint64_t(0), 4, false},
        {"UAdd", 8, 0xFF, 1, 0, true},
        {"UAdd", 32, 0xFFFFFFFE, 1, 0xFFFFFFFF, false},
        {"UAdd", 64, ~uint64_t(0), 2, 1, true},
        {"SSub", 8, 0x80, 1, 0x7F, true},
        {"SSub", 32, 0, 0x80000000, 0x80000000, true},
        {"SSub", 64, 3, 5, ~uint64_t(0) - 1, false},
        {"USub", 16, 3, 5, 0xFFFE, true},
        {"USub", 64, 5, 3, 2, false},
        {"SMul", 8, 0x10, 0x08, 0x80, true},
        {"SMul", 16, 0xFFFF, 0x8000, 0x8000, true},
        {"SMul", 32, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000001, false},
        {"SMul", 64, 0x100000000, 0x100000000, 0, true},
        {"UMul", 8, 0x10, 0x10, 0, true},
        {"UMul", 32, 0x10000, 0xFFFF, 0xFFFF0000, false},
        {"UMul", 64, 0x100000000, 0x100000000, 0, true},
    };
    for (auto& c : cases) {
        std::string name = c.operation + std::to_string(c.width);
        SCOPED_TRACE(name + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        // Trap: the wrapped result at 32, and 40 set to 1 at the trap target
        uint32_t trap = begin({{16, 8}, {24, 8}}, 48);
        // Both result registers are cleared, because the operation writes at its own width and the
        // flag is set as a single byte below.
        emit(VMOpcode::Copy64, 32, 0);
        emit(VMOpcode::Copy64, 40, 0);
        // The argument here() is evaluated before the instruction is appended, so it is the index
        // of the trap instruction itself. Two further on is the Copy8, past the normal return.
        emit(opcodeNamed(name + "Trap"), 32, 16, 24, here() + 2);
        emit(VMOpcode::Return, 32, 16);
        // Reached only through the trap. It copies the low byte of the constant one at offset 8
        // into the flag register.
        emit(VMOpcode::Copy8, 40, 8);
        emit(VMOpcode::Return, 32, 16);
        Data128 trapped = call<Data128>(trap, c.x, c.y);
        EXPECT_EQ(trapped.low, c.result);
        // The 16 bytes returned from 32 cover both registers, so high is the flag.
        EXPECT_EQ(trapped.high, uint64_t(c.overflow));
        // Overflow: the flag in register d
        uint32_t flagged = begin({{16, 8}, {24, 8}}, 48);
        emit(VMOpcode::Copy64, 32, 0);
        emit(VMOpcode::Copy64, 40, 0);
        // The same operands as in the trap form, but d now names a register that receives the
        // flag, and execution goes on with the next instruction in either case.
        emit(opcodeNamed(name + "Overflow"), 32, 16, 24, 40);
        emit(VMOpcode::Return, 32, 16);
        Data128 written = call<Data128>(flagged, c.x, c.y);
        EXPECT_EQ(written.low, c.result);
        EXPECT_EQ(written.high, uint64_t(c.overflow));
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, CmpXchgReportsValueAndSuccess) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64" : "32");
        // Value register 40, success register 48
        uint32_t record = appendData(uint32_t(40));
        appendData(uint32_t(48));
        // The parameters are the address, the expected value and the new value. All are passed as
        // 64 bits for both widths.
        uint32_t function = begin({{16, 8}, {24, 8}, {32, 8}}, 56);
        // Clearing matters for the 32-bit form and for the success flag, which may fill only part
        // of their 8-byte registers.
        emit(VMOpcode::Copy64, 40, 0);
        emit(VMOpcode::Copy64, 48, 0);
        // With four inputs and outputs besides the success flag there is no operand left, so the
        // first one is the offset of the record that names the two result registers.
        emit(wide ? VMOpcode::CmpXchg64 : VMOpcode::CmpXchg32, record, 16, 24, 32);
        emit(VMOpcode::Return, 40, 16);
        // The halves differ, 5 above and 7 below. The 32-bit form has to compare only the 7 and
        // leave the 5 alone.
        uint64_t memory = 0x0000000500000007;
        uint64_t found = wide ? memory : 7;
        auto address = reinterpret_cast<uint64_t>(&memory);
        // Failure: the value found, success 0, memory unchanged
        Data128 failed = call<Data128>(function, address, uint64_t(8), uint64_t(9));
        // The value found is reported on failure too, so that a caller can retry without another
        // load.
        EXPECT_EQ(failed.low, found);
        EXPECT_EQ(failed.high, 0u);
        EXPECT_EQ(memory, 0x0000000500000007u);
        // Success: the expected value, success 1, memory replaced
        Data128 succeeded = call<Data128>(function, address, found, uint64_t(9));
        EXPECT_EQ(succeeded.low, found);
        EXPECT_EQ(succeeded.high, 1u);
        // The 32-bit form replaces the low half alone, so the 5 in the upper half is still there.
        EXPECT_EQ(memory, wide ? 9u : 0x0000000500000009u);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, AtomicReadModifyWrite) {
    struct Case {
        const char* operation;
        unsigned width;
        uint64_t memory, value;
        // The instruction hands back the value from before the update, and after is what memory
        // must then hold at the given width.
        uint64_t returned, after;
    };
    // The maximum has to compare unsigned: 0x80 beats 0x7F at 8 bits although it is -128 as a
    // signed value. For AtomicAdd at 16 bits, 0xFFFF + 2 wraps to 1 and the carry must not reach
    // the next bytes.
    const Case cases[] = {
        {"AtomicUMax", 8, 0x80, 0x7F, 0x80, 0x80},
        {"AtomicUMax", 8, 0x7F, 0x80, 0x7F, 0x80},
        {"AtomicUMax", 32, 0x80000000, 0x80000000, 0x80000000, 0x80000000},
        {"AtomicUMax", 64, 5, ~uint64_t(0), 5, ~uint64_t(0)},
        {"AtomicUMax", 64, ~uint64_t(0), 5, ~uint64_t(0), ~uint64_t(0)},
        {"AtomicAdd", 16, 0xFFFF, 2, 0xFFFF, 1},
        {"AtomicAdd", 64, 40, 2, 40, 42},
        {"AtomicXchg", 8, 1, 2, 1, 2},
        {"AtomicXchg", 32, 7, 0xFFFFFFFF, 7, 0xFFFFFFFF},
    };
    for (auto& c : cases) {
        std::string name = c.operation + std::to_string(c.width);
        SCOPED_TRACE(name + " " + std::to_string(c.memory) + " " + std::to_string(c.value));
        // The second word is a guard behind the target that no width may touch.
        uint64_t memory[2] = {c.memory, 0x5555555555555555};
        uint64_t mask = (c.width == 64) ? ~uint64_t(0) : ((uint64_t(1) << c.width) - 1);
        // The bits above the width are filled with a pattern too. For 8 bits and the value 0x80
        // the word becomes 0x5555555555555580, so an access that is too wide shows up in the
        // returned value or in memory.
        memory[0] |= 0x5555555555555555 & ~mask;
        // The address goes in as the first operand and the value as the second. The old value
        // arrives in the cleared result register.
        EXPECT_EQ(runBinary(opcodeNamed(name), reinterpret_cast<uint64_t>(memory), c.value), c.returned);
        EXPECT_EQ(memory[0], c.after | (0x5555555555555555 & ~mask));
        EXPECT_EQ(memory[1], 0x5555555555555555u);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, ZeroSizedBlocksMoveNothing) {
    uint8_t bytes[8];
    memset(bytes, 0xAA, sizeof(bytes));
    auto address = reinterpret_cast<uint64_t>(bytes);
    // Memset of 0 and of 3 bytes
    uint32_t fill = begin({{16, 8}, {24, 1}, {25, 8}}, 40);
    // The operands are the registers of the address, the fill byte and the 64-bit size. The size
    // sits at the odd offset 25 because parameters are packed without padding.
    emit(VMOpcode::Memset, 16, 24, 25);
    emit(VMOpcode::ReturnVoid);
    call<uint8_t>(fill, address, uint8_t(0x11), uint64_t(0));
    EXPECT_EQ(bytes[0], 0xAA);
    call<uint8_t>(fill, address, uint8_t(0x11), uint64_t(3));
    EXPECT_EQ(bytes[2], 0x11);
    // Bytes 0 to 2 are filled, and byte 3 is the first that must keep its old value.
    EXPECT_EQ(bytes[3], 0xAA);
    // Store, Load and Copy of 0 bytes
    uint32_t moves = begin({{16, 8}}, 40);
    emitQ(VMOpcode::CLoad64, 24, 0, 0x0102030405060708);
    // The last operand is the size and the one before it the byte offset from the address. Any
    // byte written would change bytes[4].
    emit(VMOpcode::Store, 16, 24, 4, 0);
    // Register 24 holds a known value with eight different bytes. A load or copy that moved even
    // one byte would replace part of it.
    emit(VMOpcode::Load, 24, 16, 0, 0);
    emit(VMOpcode::Copy, 24, 0, 0);
    emit(VMOpcode::Return64, 24);
    EXPECT_EQ(call<uint64_t>(moves, address), 0x0102030405060708u);
    EXPECT_EQ(bytes[4], 0xAA);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes the stub test function stored: its register area from 16
uint8_t capturedBlock[80];
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <CallSignature signature, typename... Arguments>
void checkEntryStub(VMInterpreterTest& test, uint64_t result, Arguments... arguments)
// A VM function whose parameters follow each other from 16 stores its
// area and returns result; the stub must pack the handle address and the
// arguments at their widths
{
    SCOPED_TRACE("signature " + std::to_string(static_cast<unsigned>(signature)));
    using Function = typename CallSignatureType<signature>::type;
    using Result = std::invoke_result_t<Function, FunctionHandle*, Arguments...>;
    // The block is the 8-byte handle address plus the arguments at their own sizes. The largest
    // signature used has 8 + 4 + 6 * 8 = 60 bytes, which leaves space in the 80-byte capture
    // buffer for the guard byte checked at the end.
    constexpr uint32_t blockSize = 8 + (sizeof(Arguments) + ... + 0);
    // The handle address is the first parameter of every stub, at 16. The actual arguments start
    // at 24 and are laid out by the fold below with no gaps.
    std::vector<VMFunction::Parameter> parameters = {{16, 8}};
    uint32_t offset = 24;
    ((parameters.push_back({offset, uint32_t(sizeof(Arguments))}), offset += sizeof(Arguments)), ...);
    uint32_t function = test.begin(parameters, 128);
    // Register 96 lies above the parameters, which end at 76 at most, so loading the address there
    // does not damage the bytes to be captured.
    test.emitQ(VMOpcode::CLoad64, 96, 0, reinterpret_cast<uint64_t>(capturedBlock));
    test.emit(VMOpcode::Store, 96, 16, 0, blockSize);
    // The return instruction has to match the native result type: none, 4 bytes, or 8 bytes for
    // the others.
    if constexpr (std::is_void_v<Result>) {
        test.emit(VMOpcode::ReturnVoid);
    } else if constexpr (sizeof(Result) == 4) {
        test.emit(VMOpcode::CLoad32, 104, static_cast<uint32_t>(result));
        test.emit(VMOpcode::Return32, 104);
    } else {
        test.emitQ(VMOpcode::CLoad64, 104, 0, result);
        test.emit(VMOpcode::Return64, 104);
    }

    // The handle pairs the native entry point with the VM function it stands for. The pointer goes
    // into the functions vector, so no function may be added until the handle has been used for
    // the last time.
    FunctionHandle handle{vmEntryStub(static_cast<uint32_t>(signature)), &test.program.functions[function]};
    ASSERT_NE(handle.entry, nullptr);
    // A fresh pattern for each signature, so bytes captured by the previous check cannot make this
    // one pass.
    memset(capturedBlock, 0xEE, sizeof(capturedBlock));
    auto entry = reinterpret_cast<Function>(handle.entry);
    uint8_t expected[blockSize];
    uint8_t* out = expected;
    FunctionHandle* handleAddress = &handle;
    // The first eight bytes must be the address of this handle object, which the stub receives as
    // its first native argument.
    memcpy(out, &handleAddress, 8);
    out += 8;
    ((memcpy(out, &arguments, sizeof(arguments)), out += sizeof(arguments)), ...);
    if constexpr (std::is_void_v<Result>) {
        // Calls the stub like an ordinary native function of that signature, so the arguments
        // travel by the platform calling convention.
        entry(&handle, arguments...);
    } else {
        EXPECT_EQ(entry(&handle, arguments...), static_cast<Result>(result));
    }
    // Compares the whole block at once, so a swapped argument, a wrong width or a gap between
    // arguments fails here.
    EXPECT_EQ(memcmp(capturedBlock, expected, blockSize), 0);
    // The byte behind the block keeps the pattern, so the store ended exactly at the computed
    // size.
    EXPECT_EQ(capturedBlock[blockSize], 0xEE);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, EntryStubsPackHandleAndArguments) {
    // Each argument repeats its own digit, so a captured block shows which argument was misplaced.
    const uint64_t a = 0x1111111111111111, b = 0x2222222222222222, c = 0x3333333333333333, d = 0x4444444444444444;
    const uint64_t e = 0x5555555555555555, f = 0x6666666666666666;
    // All four bytes differ and the top bit is set, which reveals a wrong byte order or sign
    // extension into neighbouring bytes.
    const uint32_t small = 0x789ABCDE;
    checkEntryStub<CallSignature::Void>(*this, 0);
    checkEntryStub<CallSignature::Unary64>(*this, 0xFEDCBA9876543210, a);
    checkEntryStub<CallSignature::Update>(*this, 0, a);
    checkEntryStub<CallSignature::Sort>(*this, 0, a, b, c, d);
    // 8 + 8 + 4 bytes
    checkEntryStub<CallSignature::HashTrie>(*this, 0x0123456789ABCDEF, a, small);
    checkEntryStub<CallSignature::PlanStep>(*this, 0xCAFEF00D, a, b);
    checkEntryStub<CallSignature::ContinuousView>(*this, 3, a, b, c);
    // -5 is passed as 0xFFFFFFFB and converted back to the result type before it is compared.
    checkEntryStub<CallSignature::Comparator>(*this, static_cast<uint32_t>(-5), a, b);
    checkEntryStub<CallSignature::KdTree>(*this, 7, a, b, c, d, e, f);
    // The 4-byte argument comes first here, so the 64-bit ones follow at 28, 36 and so on,
    // unaligned. A stub that rounded offsets up to 8 would fail.
    checkEntryStub<CallSignature::IndexLogic3>(*this, 8, small, a, b);
    checkEntryStub<CallSignature::IndexLogic5>(*this, 9, small, a, b, c, d);
    checkEntryStub<CallSignature::IndexLogic7>(*this, 10, small, a, b, c, d, e, f);
    // The count is one past the last signature and must yield null rather than a read beyond the
    // stub table.
    EXPECT_EQ(vmEntryStub(callSignatureCount), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, ComparatorStubReturnsNegativeResult) {
    uint32_t function = begin({{16, 8}, {24, 8}, {32, 8}}, 48);
    // Subtracts only the low 32 bits of the two 64-bit arguments, as the result is a 32-bit
    // integer: 3 - 10 gives 0xFFFFFFF9.
    emit(VMOpcode::Sub32, 40, 24, 32);
    emit(VMOpcode::Return32, 40);
    FunctionHandle handle{vmEntryStub(static_cast<uint32_t>(CallSignature::Comparator)), &program.functions[function]};
    auto entry = reinterpret_cast<CallSignatureType<CallSignature::Comparator>::type>(handle.entry);
    // The sign has to survive the way through the stub. Had the result been zero-extended and read
    // as a wider type, -7 would appear as 4294967289.
    EXPECT_EQ(entry(&handle, 3, 10), -7);
    EXPECT_EQ(entry(&handle, 10, 3), 7);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Arguments seen by the native test functions
std::vector<int64_t> seen;
//---------------------------------------------------------------------------
int64_t plusOne(void* p)
// Call_i64_p
{
    // The pointer is used as a plain number, so the argument and the result can be checked
    // together: 41 gives 42.
    return reinterpret_cast<int64_t>(p) + 1;
}
//---------------------------------------------------------------------------
void threePointers(void* a, void* b, void* c)
// Call_v_ppp
{
    // Replaces the recorded list as a whole, so the entries show the order in which the arguments
    // arrived.
    seen = {reinterpret_cast<int64_t>(a), reinterpret_cast<int64_t>(b), reinterpret_cast<int64_t>(c)};
}
//---------------------------------------------------------------------------
Data128 add128(Data128 a, Data128 b)
// Call_d128_d128d128: a 128-bit sum
{
    // Joins the halves of each operand and adds them, so a carry out of the low half reaches the
    // high half. Swapped halves or operands that were cut short change the sum.
    unsigned __int128 sum = ((static_cast<unsigned __int128>(a.high) << 64) | a.low) + ((static_cast<unsigned __int128>(b.high) << 64) | b.low);
    return {static_cast<uint64_t>(sum), static_cast<uint64_t>(sum >> 64)};
}
//---------------------------------------------------------------------------
double hypotenuse(double a, double b)
// Call_d_dd
{
    return std::sqrt(a * a + b * b);
}
//---------------------------------------------------------------------------
void nineArguments(void* a, void* b, int64_t c, void* d, void* e, int64_t f, void* g, int32_t h, uint32_t i)
// Call_v_ppi64ppi64pi32i1: three arguments on the stack; i1 read as 32 bits
{
    seen = {reinterpret_cast<int64_t>(a), reinterpret_cast<int64_t>(b), c, reinterpret_cast<int64_t>(d), reinterpret_cast<int64_t>(e), f, reinterpret_cast<int64_t>(g), h, i};
}
//---------------------------------------------------------------------------
Data128 data128AndStack(void* p, Data128 a, Data128 b, uint32_t flag, int64_t last)
// Call_d128_pd128d128i1i64: the 16-byte values take two registers each, the
// last argument goes on the stack
{
    seen = {reinterpret_cast<int64_t>(p), int64_t(a.low), int64_t(a.high), int64_t(b.low), int64_t(b.high), flag, last};
    // The last argument, which comes over the stack, is returned in the low half, so the 16-byte
    // result depends on it as well.
    return {uint64_t(last), 1};
}
//---------------------------------------------------------------------------
void smallIntegers(void* p, int32_t a, int32_t b)
// Call_v_pi8i8: the 8-bit arguments as the 32-bit registers hold them
{
    // The parameters are declared with 32 bits and not 8, so the recorded values show how the
    // caller extended them.
    seen = {reinterpret_cast<int64_t>(p), a, b};
}
//---------------------------------------------------------------------------
void int16Argument(void* p, int64_t a, int32_t b)
// Call_v_pi64i16
{
    seen = {reinterpret_cast<int64_t>(p), a, b};
}
//---------------------------------------------------------------------------
void boolArgument(void* p, uint32_t b)
// Call_v_pi1
{
    // Read as 32 bits instead of bool, so any bits left above the low byte would show up in the
    // record.
    seen = {reinterpret_cast<int64_t>(p), b};
}
//---------------------------------------------------------------------------
bool returnsTrue(void*)
// Call_i1_p
{
    return true;
}
//---------------------------------------------------------------------------
int8_t returnsMinusTwo(void*)
// Call_i8_p
{
    return -2;
}
//---------------------------------------------------------------------------
int16_t returnsInt16(Data128, int64_t, void*)
// Call_i16_d128i64p
{
    // -300 is 0xFED4 in 16 bits, a value that needs both bytes.
    return -300;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, NativeCalls) {
    // Registers: arguments from 16 on, results at 200
    auto list = [this](std::initializer_list<uint32_t> registers) {
        // For native calls the list consists of register offsets only. It has no count and no
        // widths, unlike the list of CallInternal, because the opcode already fixes the signature.
        uint32_t offset = static_cast<uint32_t>(program.data.size());
        for (uint32_t r : registers) appendData(r);
        return offset;
    };
    {
        uint32_t function = begin({{16, 8}}, 256);
        // A single argument needs no list: a is the result register and b the argument register,
        // with the function address as the immediate.
        emitQ(VMOpcode::Call_i64_p, 200, 16, reinterpret_cast<uint64_t>(&plusOne));
        emit(VMOpcode::Return64, 200);
        EXPECT_EQ(call<int64_t>(function, int64_t(41)), 42);
    }
    {
        uint32_t function = begin({{16, 8}, {24, 8}, {32, 8}}, 256);
        // There is no result, so the list takes operand a. The registers are listed out of order,
        // which is why the values 1, 2, 3 arrive as 3, 1, 2.
        emitQ(VMOpcode::Call_v_ppp, list({32, 16, 24}), 0, reinterpret_cast<uint64_t>(&threePointers));
        emit(VMOpcode::ReturnVoid);
        call<uint8_t>(function, int64_t(1), int64_t(2), int64_t(3));
        EXPECT_EQ(seen, (std::vector<int64_t>{3, 1, 2}));
    }
    {
        uint32_t function = begin({{16, 16}, {32, 16}}, 256);
        // With a result in a, the list moves to b. Each entry names the start of a 16-byte
        // register range.
        emitQ(VMOpcode::Call_d128_d128d128, 200, list({16, 32}), reinterpret_cast<uint64_t>(&add128));
        emit(VMOpcode::Return, 200, 16);
        // The low halves give 2^64 - 1 + 2, which is 1 with a carry, and the high halves 1 + 3
        // plus the carry, which is 5.
        Data128 sum = call<Data128>(function, Data128{~uint64_t(0), 1}, Data128{2, 3});
        EXPECT_EQ(sum.low, 1u);
        EXPECT_EQ(sum.high, 5u);
    }
    {
        uint32_t function = begin({{16, 8}, {24, 8}}, 256);
        emitQ(VMOpcode::Call_d_dd, 200, list({16, 24}), reinterpret_cast<uint64_t>(&hypotenuse));
        emit(VMOpcode::Return64, 200);
        // Doubles are held as raw bits in ordinary registers and must be moved to floating point
        // registers for the call.
        EXPECT_EQ(call<double>(function, 3.0, 4.0), 5.0);
    }
    {
        // Nine arguments; the 32-bit and bool registers hold other bytes above their width
        uint32_t function = begin({{16, 8}, {24, 8}, {32, 8}, {40, 8}, {48, 8}, {56, 8}, {64, 8}, {72, 8}, {80, 8}}, 256);
        emitQ(VMOpcode::Call_v_ppi64ppi64pi32i1, list({16, 24, 32, 40, 48, 56, 64, 72, 80}), 0, reinterpret_cast<uint64_t>(&nineArguments));
        emit(VMOpcode::ReturnVoid);
        // The low 32 bits of the eighth value are 0xFFFFFFF8, which is -8, and the low byte of the
        // ninth is 1. The bytes above must not be passed on.
        call<uint8_t>(function, int64_t(1), int64_t(2), int64_t(-3), int64_t(4), int64_t(5), int64_t(6), int64_t(7), int64_t(0x12345678FFFFFFF8), int64_t(0x7700000000000001));
        EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, -3, 4, 5, 6, 7, -8, 1}));
    }
    {
        // The flag takes one byte at 56 and the next parameter starts at 57, so its eight bytes
        // are read from an unaligned offset.
        uint32_t function = begin({{16, 8}, {24, 16}, {40, 16}, {56, 1}, {57, 8}}, 256);
        emitQ(VMOpcode::Call_d128_pd128d128i1i64, 200, list({16, 24, 40, 56, 57}), reinterpret_cast<uint64_t>(&data128AndStack));
        emit(VMOpcode::Return, 200, 16);
        Data128 returned = call<Data128>(function, int64_t(1), Data128{2, 3}, Data128{4, 5}, uint8_t(1), int64_t(-6));
        EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5, 1, -6}));
        EXPECT_EQ(returned.low, uint64_t(-6));
        EXPECT_EQ(returned.high, 1u);
    }
    {
        // i8 and i16 sign-extended to 32 bits, i1 zero-extended
        uint32_t i8 = begin({{16, 8}, {24, 8}, {32, 8}}, 256);
        emitQ(VMOpcode::Call_v_pi8i8, list({16, 24, 32}), 0, reinterpret_cast<uint64_t>(&smallIntegers));
        emit(VMOpcode::ReturnVoid);
        // Only the low byte counts: 0x80 becomes -128 despite the bits above it, and 0x7F becomes
        // 127 although all higher bits are set.
        call<uint8_t>(i8, int64_t(9), uint64_t(0x12345678ABCDEF80), uint64_t(0xFFFFFFFFFFFFFF7F));
        EXPECT_EQ(seen, (std::vector<int64_t>{9, -128, 127}));
        uint32_t i16 = begin({{16, 8}, {24, 8}, {32, 8}}, 256);
        emitQ(VMOpcode::Call_v_pi64i16, list({16, 24, 32}), 0, reinterpret_cast<uint64_t>(&int16Argument));
        emit(VMOpcode::ReturnVoid);
        // The low 16 bits are 0x8001, which is -32767 when sign-extended.
        call<uint8_t>(i16, int64_t(9), int64_t(-10), uint64_t(0x123456789ABC8001));
        EXPECT_EQ(seen, (std::vector<int64_t>{9, -10, -32767}));
        uint32_t i1 = begin({{16, 8}, {24, 8}}, 256);
        // Two arguments without a result fit into a and b directly, so there is no list.
        emitQ(VMOpcode::Call_v_pi1, 16, 24, reinterpret_cast<uint64_t>(&boolArgument));
        emit(VMOpcode::ReturnVoid);
        // Passing the register on at 32 bits would record 0xFFFFFF01 instead of 1.
        call<uint8_t>(i1, int64_t(9), uint64_t(0xFFFFFFFFFFFFFF01));
        EXPECT_EQ(seen, (std::vector<int64_t>{9, 1}));
    }
    {
        // Results are stored at their own width
        struct Case {
            VMOpcode opcode;
            void* function;
            // Tells whether operand b is the offset of an argument list or directly the argument
            // register.
            bool list;
            uint64_t expected;
        };
        // The result register is filled with 0xAA bytes before the call, so an expected value
        // shows the stored width. The bool and the 8-bit result change one byte, -2 being 0xFE,
        // and the 16-bit result changes two, 0xFED4.
        const Case cases[] = {
            {VMOpcode::Call_i1_p, reinterpret_cast<void*>(&returnsTrue), false, 0xAAAAAAAAAAAAAA01},
            {VMOpcode::Call_i8_p, reinterpret_cast<void*>(&returnsMinusTwo), false, 0xAAAAAAAAAAAAAAFE},
            {VMOpcode::Call_i16_d128i64p, reinterpret_cast<void*>(&returnsInt16), true, 0xAAAAAAAAAAAAFED4},
        };
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(vmOpcodeName(c.opcode)));
            uint32_t function = begin({{16, 8}}, 256);
            emitQ(VMOpcode::CLoad64, 200, 0, 0xAAAAAAAAAAAAAAAA);
            emitQ(c.opcode, 200, c.list ? list({24, 16, 16}) : 16, reinterpret_cast<uint64_t>(c.function));
            emit(VMOpcode::Return64, 200);
            EXPECT_EQ(call<uint64_t>(function, int64_t(0)), c.expected);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, CallInternalRecursion) {
    // f(handle, n) = n <= 1 ? 1 : n * f(handle, n - 1)
    uint32_t arguments = appendData(uint32_t(2));
    // After the count 2 come pairs of source register and width. The handle is passed on from 16
    // and the reduced n from 40, and they become the callee's parameters at 16 and 24.
    appendData(uint32_t(16));
    appendData(uint32_t(8));
    appendData(uint32_t(40));
    appendData(uint32_t(8));
    uint32_t factorial = begin({{16, 8}, {24, 8}}, 80);
    // Offset 8 reads as the constant one, so this is n <= 1 without loading an immediate.
    emit(VMOpcode::ICmpULe64, 32, 24, 8);
    // here() is the index of this branch itself. Adding 1 gives the Return64 that ends the
    // recursion and adding 2 the subtraction.
    emit(VMOpcode::CondBr, 32, here() + 1, here() + 2);
    emit(VMOpcode::Return64, 8);
    emit(VMOpcode::Sub64, 40, 24, 8);
    // The function index is already known from begin, which lets the function call itself. The
    // result is delivered to register 48.
    emit(VMOpcode::CallInternal, 48, 56, arguments, factorial);
    // n is read again after the call. This works only if each call level has a register area of
    // its own.
    emit(VMOpcode::Mul64, 72, 24, 48);
    emit(VMOpcode::Return64, 72);
    // 20! is the largest factorial that fits into 64 bits.
    EXPECT_EQ(call<uint64_t>(factorial, uint64_t(0), uint64_t(20)), 2432902008176640000u);
    EXPECT_EQ(call<uint64_t>(factorial, uint64_t(0), uint64_t(1)), 1u);

    // The same through heap register areas, deep
    uint32_t deep = begin({{16, 8}, {24, 8}}, 4096);
    uint32_t deepArguments = appendData(uint32_t(2));
    appendData(uint32_t(16));
    appendData(uint32_t(8));
    appendData(uint32_t(40));
    appendData(uint32_t(8));
    // This function adds n to the result for n - 1 and ends with 0 at n = 0, so it returns the sum
    // of 1 to n.
    emit(VMOpcode::IsNull64, 32, 24);
    emit(VMOpcode::CondBr, 32, here() + 1, here() + 2);
    emit(VMOpcode::Return64, 0);
    emit(VMOpcode::Sub64, 40, 24, 8);
    emit(VMOpcode::CallInternal, 48, 56, deepArguments, deep);
    emit(VMOpcode::Add64, 72, 24, 48);
    emit(VMOpcode::Return64, 72);
    // 1000 * 1001 / 2 = 500500. At the deepest point 1001 areas of 4096 bytes are alive, about 4
    // MB taken from the heap and not from the native stack.
    EXPECT_EQ(call<uint64_t>(deep, uint64_t(0), uint64_t(1000)), 500500u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, LaunchCoroAndResume) {
    // The body (function 0) stores state 7 into its second parameter, the
    // state, and returns its first, the input; the launch function (function
    // 1) writes the header into the state and runs the body through LaunchCoro
    uint32_t body = begin({{16, 8}, {24, 8}}, 32);
    // Writes the constant 7 at byte 16 of the state, which is word 2, directly behind the two
    // header words.
    emitQ(VMOpcode::CStore64, 24, 16, 7);
    emit(VMOpcode::Return64, 16);
    uint32_t launch = begin({{16, 8}, {24, 8}}, 32);
    // The operand names the register of the input, with the state in the next parameter. No
    // operand names the function to run, so the order in which the two functions are begun
    // matters.
    emit(VMOpcode::LaunchCoro, 16);
    // LaunchCoro ends the function with the result of the body. If execution came back here, the
    // call would raise an error.
    emit(VMOpcode::Unreachable);

    uint64_t record[6] = {1, 2, 3, 4, 5, 6};
    auto address = reinterpret_cast<uint64_t>(record);
    EXPECT_EQ(call<uint64_t>(launch, uint64_t(0xABC), address), 0xABCu);
    // Word 0 of the header is the native address through which a coroutine is resumed, and word 1
    // the VM function to run then. Resuming needs nothing but the state pointer and the input.
    EXPECT_EQ(record[0], reinterpret_cast<uint64_t>(&resumeEntry));
    EXPECT_EQ(record[1], reinterpret_cast<uint64_t>(&program.functions[body]));
    EXPECT_EQ(record[2], 7u);
    // The words behind the one that the body wrote keep their values, so the header is two words
    // long and nothing else is initialised.
    EXPECT_EQ(record[3], 4u);

    // Resumed as callResumeFunc does it: the input, then the state
    record[2] = 0;
    EXPECT_EQ(resumeEntry(reinterpret_cast<void*>(0xDEF), record), 0xDEFu);
    EXPECT_EQ(record[2], 7u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DumpText) {
    // Nine characters and the terminating zero take 10 bytes. The list appended next therefore
    // starts at offset 10, the number printed for the calls that use it.
    uint32_t text = appendData("loop head", 10);
    uint32_t list = appendData(uint32_t(16));
    begin({{16, 8}, {24, 4}}, 40);
    // The immediate of a comment is the offset of its text in the data segment, and the dump
    // prints the text itself.
    emitQ(VMOpcode::Comment, 0, 0, text);
    emit(VMOpcode::Add32, 32, 24, 24);
    emitQ(VMOpcode::CLoad64, 32, 0, 1234567890123);
    // The program is printed and never run, so branch targets, addresses and registers need not
    // make sense.
    emit(VMOpcode::CondBr, 32, 5, 6);
    emit(VMOpcode::Memcpy, 16, 24, 32, 0);
    emit(VMOpcode::Return32, 32);
    emit(VMOpcode::ReturnVoid);
    // Two functions in a row begin at the same code index. The dump must print both headings
    // before the instructions, which belong to the last one.
    begin({}, 2049);
    begin({}, 16);
    emitQ(VMOpcode::Call_v_ppp, list, 0, 4096);
    emitQ(VMOpcode::Call_i64_p, 16, 24, 99);
    emitQ(VMOpcode::Call_i64_pp, 16, list, 98);
    emitQ(VMOpcode::Call_v, 0, 0, 97);
    // The multiplier is printed as an unsigned number: 0x92492493 appears as 2454267027.
    emit(VMOpcode::SDiv32Magic, 16, 24, 0x92492493, 2);
    // The first operand is an offset into the data segment, so it is printed without the register
    // sign.
    emit(VMOpcode::CmpXchg64, 8, 16, 24, 32);
    emit(VMOpcode::Store32Ind64, 16, 24, 32, 4);
    emit(VMOpcode::Br, 0);
    emit(VMOpcode::Unreachable);
    StringOutputStream out;
    program.dump(out);
    // Registers carry a percent sign, while immediates, targets and data offsets are bare numbers.
    // Operands that an instruction does not have are left out, such as the unused zero of Memcpy.
    // A 64-bit immediate is printed as one number.
    EXPECT_EQ(out.str(),
              "function 0(%16,%24)\n"
              "# register size 40\n"
              "# loop head\n"
              "Add32 %32 %24 %24\n"
              "CLoad64 %32 1234567890123\n"
              "CondBr %32 5 6\n"
              "Memcpy %16 %24 %32\n"
              "Return32 %32\n"
              "ReturnVoid\n"
              "function 1()\n"
              "# register size 2049\n"
              "function 2()\n"
              "# register size 16\n"
              "Call_v_ppp 10 4096\n"
              "Call_i64_p %16 %24 99\n"
              "Call_i64_pp %16 10 98\n"
              "Call_v 97\n"
              "SDiv32Magic %16 %24 2454267027 2\n"
              "CmpXchg64 8 %16 %24 %32\n"
              "Store32Ind64 %16 %24 %32 4\n"
              "Br 0\n"
              "Unreachable\n");
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A magic division as the compiler emits it for a divisor of a width
struct DivisionByConstant {
    VMOpcode opcode;
    // For a power of two, c is the shift count and d is unused. Otherwise c holds the multiplier
    // and d the shift that follows the multiplication.
    uint32_t c, d;
    // Set when the quotient still has to be negated afterwards, which happens only for negative
    // powers of two.
    bool negate;
};
//---------------------------------------------------------------------------
template <typename T>
DivisionByConstant divisionFor(int64_t divisor, bool forceMagic = false)
// Powers of two use Pow2 (and Neg for negative divisors), others a multiplier
{
    constexpr unsigned index = std::countr_zero(sizeof(T));
    constexpr unsigned width = 8 * sizeof(T);
    // Negating in unsigned arithmetic also works for the most negative 64-bit divisor, whose
    // magnitude 2^63 has no signed counterpart.
    uint64_t magnitude = divisor < 0 ? uint64_t(0) - uint64_t(divisor) : uint64_t(divisor);
    // With forceMagic a power of two takes the multiplier path as well, so both ways can be
    // compared for the same divisor.
    if (std::has_single_bit(magnitude) && !forceMagic) {
        const VMOpcode pow2[] = {VMOpcode::SDiv8Pow2, VMOpcode::SDiv16Pow2, VMOpcode::SDiv32Pow2, VMOpcode::SDiv64Pow2};
        // For -1024 the magnitude is 1024, so the shift is 10 and a negation follows.
        return {pow2[index], static_cast<uint32_t>(std::countr_zero(magnitude)), 0, divisor < 0};
    }
    int64_t magic;
    int adjust;
    uint32_t shift;
    if constexpr (width == 64) {
        SignedDivisionMagic64 triple = signedDivisionMagic64(divisor);
        magic = triple.magic;
        adjust = triple.adjust;
        shift = triple.shift;
    } else {
        SignedDivisionMagic triple = (width == 8) ? signedDivisionMagic8(static_cast<int8_t>(divisor)) : ((width == 16) ? signedDivisionMagic16(static_cast<int16_t>(divisor)) : signedDivisionMagic32(static_cast<int32_t>(divisor)));
        // The multiplier sign-extended from the width to 32 bits
        magic = static_cast<std::make_signed_t<T>>(static_cast<T>(triple.magic()));
        adjust = triple.adjust();
        shift = triple.shift;
    }
    const VMOpcode plain[] = {VMOpcode::SDiv8Magic, VMOpcode::SDiv16Magic, VMOpcode::SDiv32Magic, VMOpcode::SDiv64Magic};
    const VMOpcode add[] = {VMOpcode::SDiv8MagicAdd, VMOpcode::SDiv16MagicAdd, VMOpcode::SDiv32MagicAdd, VMOpcode::SDiv64MagicAdd};
    const VMOpcode sub[] = {VMOpcode::SDiv8MagicSub, VMOpcode::SDiv16MagicSub, VMOpcode::SDiv32MagicSub, VMOpcode::SDiv64MagicSub};
    // The sign of adjust selects the variant: MagicAdd when positive, MagicSub when negative, and
    // the plain form at 0.
    VMOpcode opcode = (adjust > 0) ? add[index] : ((adjust < 0) ? sub[index] : plain[index]);
    // No negation follows here, since the multiplier and the adjustment already account for the
    // sign of the divisor. For 64 bits this c is only the lower half of the multiplier, and
    // buildDivision puts a register number in its place.
    return {opcode, static_cast<uint32_t>(magic), shift, false};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename T>
uint32_t buildDivision(VMInterpreterTest& test, const DivisionByConstant& division, uint64_t magic64)
// A function of x at 16 returning x divided as the division says; the
// 64-bit multiplier goes to register 32 first
{
    constexpr unsigned index = std::countr_zero(sizeof(T));
    const VMOpcode neg[] = {VMOpcode::Neg8, VMOpcode::Neg16, VMOpcode::Neg32, VMOpcode::Neg64};
    const VMOpcode ret[] = {VMOpcode::Return8, VMOpcode::Return16, VMOpcode::Return32, VMOpcode::Return64};
    uint32_t function = test.begin({{16, sizeof(T)}}, 48);
    // A 64-bit multiplier does not fit into a 32-bit operand, so it has to be loaded into a
    // register first. The shift form needs no multiplier at any width.
    bool wideMagic = sizeof(T) == 8 && division.opcode != VMOpcode::SDiv64Pow2;
    if (wideMagic) test.emitQ(VMOpcode::CLoad64, 32, 0, magic64);
    // Operand c therefore means two things: register 32 for the 64-bit multiplier forms, and the
    // constant itself otherwise.
    test.emit(division.opcode, 24, 16, wideMagic ? 32 : division.c, division.d);
    // Negates in place at the operand width, after the division has rounded towards zero.
    if (division.negate) test.emit(neg[index], 24, 24);
    test.emit(ret[index], 24);
    return function;
}
//---------------------------------------------------------------------------
template <typename T>
void checkDivision(VMInterpreterTest& test, int64_t divisor, const std::vector<T>& dividends, bool forceMagic = false)
// Compares the VM's quotient with true division for every dividend
{
    using S = std::make_signed_t<T>;
    SCOPED_TRACE("width " + std::to_string(8 * sizeof(T)) + " divisor " + std::to_string(divisor));
    DivisionByConstant division = divisionFor<T>(divisor, forceMagic);
    // The 64-bit multiplier is computed for every width, but buildDivision uses it only for 64-bit
    // divisions.
    uint32_t function = buildDivision<T>(test, division, uint64_t(signedDivisionMagic64(divisor).magic));
    unsigned failures = 0;
    for (T x : dividends) {
        // The C++ division truncates towards zero and serves as the reference. The callers never
        // pass -1 as a divisor, so the one overflowing quotient, the most negative value divided
        // by -1, does not occur.
        auto expected = static_cast<T>(static_cast<S>(x) / static_cast<S>(divisor));
        T quotient = test.template call<T>(function, x);
        // At most three mismatches per divisor are printed, as a wrong multiplier could otherwise
        // produce thousands of messages. Values are widened to 64 bits so that 8-bit ones appear
        // as numbers.
        if (quotient != expected && ++failures <= 3) ADD_FAILURE() << "dividend " << int64_t(static_cast<S>(x)) << " gives " << int64_t(static_cast<S>(quotient)) << ", expected " << int64_t(static_cast<S>(expected));
    }
}
//---------------------------------------------------------------------------
template <typename T>
std::vector<T> allValues()
// Every value of an 8- or 16-bit type
{
    std::vector<T> values;
    // The counter is wider than the type on purpose: a counter of type T would wrap from its
    // maximum to 0 and the loop would not end.
    for (uint32_t value = 0; value <= std::numeric_limits<T>::max(); ++value) values.push_back(static_cast<T>(value));
    return values;
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DivisionByConstantsEightBitExhaustive) {
    auto dividends = allValues<uint8_t>();
    // Leaves out 0, which has no quotient, as well as 1 and -1. The remaining 253 divisors each
    // meet all 256 dividends.
    for (int divisor = -128; divisor <= 127; ++divisor)
        if (divisor < -1 || divisor > 1) checkDivision<uint8_t>(*this, divisor, dividends);
    // The most negative divisor through the multiplier as well
    checkDivision<uint8_t>(*this, -128, dividends, true);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DivisionByConstantsSixteenBit) {
    auto dividends = allValues<uint16_t>();
    std::vector<int64_t> divisors = {3, -3, 5, 7, -7, 10, 100, 641, -641, 1000, 32767, -32767, 32766, -32768, 21845, -21846};
    // Adds both signs of the powers of two from 2 to 16384, which take the shift form.
    for (int shift = 1; shift < 15; ++shift) {
        divisors.push_back(int64_t(1) << shift);
        divisors.push_back(-(int64_t(1) << shift));
    }
    // Walks up by a factor of about 5/3 in integer arithmetic: 2, 4, 7, 12, 21 and so on. This
    // samples all magnitudes with few divisors. Some of them are in the list already, which costs
    // time but does no harm.
    for (int64_t divisor = 2; divisor < 32768; divisor = divisor * 5 / 3 + 1) {
        divisors.push_back(divisor);
        divisors.push_back(-divisor);
    }
    for (int64_t divisor : divisors) checkDivision<uint16_t>(*this, divisor, dividends);
    checkDivision<uint16_t>(*this, -32768, dividends, true);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DivisionByConstantsThirtyTwoAndSixtyFourBit) {
    // Starts with the edges: the signed extremes, 0, small values, and values around multiples of
    // 7 in both signs, where an error of one in the quotient shows first.
    std::vector<uint32_t> dividends32 = {0x80000000, 0x80000001, 0x7FFFFFFF, 0x7FFFFFFE, 0, 1, 2, 3, 6, 7, 8, 20, 21, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF9, 0xFFFFFFF8, 0xFFFFFFEB};
    std::vector<uint64_t> dividends64 = {0x8000000000000000, 0x8000000000000001, 0x7FFFFFFFFFFFFFFF, 0, 1, 6, 7, 8, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFF9, 0xFFFFFFFFFFFFFFF8};
    // A fixed start value makes every run use the same dividends. It must not be 0, because the
    // shifts and XORs below would then stay at 0 forever.
    uint64_t state = 0x9E3779B97F4A7C15;
    for (int round = 0; round < 2000; ++round) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        dividends32.push_back(static_cast<uint32_t>(state));
        // The growing shift yields dividends of all magnitudes: none of the bits are dropped at
        // round 0 and all but one at round 63.
        dividends64.push_back(state >> (round % 64));
        dividends64.push_back(state);
    }
    // Every divisor must fit into a signed 32-bit value, because both widths use the list. The
    // last one is exactly the 32-bit minimum.
    const int64_t divisors[] = {3, 7, -7, 5, -3, 2, -2, 1024, -1024, 641, 1000000007, -1000000007, 0x7FFFFFFF, -0x7FFFFFFF, -0x80000000LL};
    for (int64_t divisor : divisors) {
        checkDivision<uint32_t>(*this, divisor, dividends32);
        checkDivision<uint64_t>(*this, divisor, dividends64);
    }
    checkDivision<uint32_t>(*this, -0x80000000LL, dividends32, true);
    // These divisors exceed 32 bits, so they run at 64 bits alone. The magic path is forced
    // because the minimum and 2^40 are powers of two.
    for (int64_t divisor : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), int64_t(1) << 40, -(int64_t(1) << 62) - 1})
        checkDivision<uint64_t>(*this, divisor, dividends64, true);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, IntegerOperationEdges) {
    struct Case {
        const char* opcode;
        // Operands are raw bits in 64-bit registers, and the expected value is the result
        // zero-extended from its own width.
        uint64_t x, y;
        uint64_t expected;
    };
    // Narrow shifts act on values widened to 32 bits and are then cut down: Shl8 of 1 by 9 gives
    // 512, whose low byte is 0, while a count of 33 acts as 1 and gives 2. AShr16 of 0x8000 by 40
    // shifts by 8 and gives 0xFF80. LongMulFold XORs the halves of the 128-bit product: the low
    // half 0x800000000000000F and the high half 1 give 0x800000000000000E.
    const Case cases[] = {
        // The most negative value divided by -1: quotient wraps, remainder 0
        {"SDiv32", 0x80000000, 0xFFFFFFFF, 0x80000000},
        {"SRem32", 0x80000000, 0xFFFFFFFF, 0},
        {"SDiv64", 0x8000000000000000, ~uint64_t(0), 0x8000000000000000},
        {"SRem64", 0x8000000000000000, ~uint64_t(0), 0},
        {"SDiv8", 0x80, 0xFF, 0x80},
        {"SRem16", 0x8000, 0xFFFF, 0},
        {"SDiv32", 0xFFFFFFF9, 2, 0xFFFFFFFD},
        {"SRem32", 0xFFFFFFF9, 2, 0xFFFFFFFF},
        {"UDiv8", 0xFF, 2, 0x7F},
        {"URem64", ~uint64_t(0), 10, 5},
        // Shift counts modulo 32 (8 to 32 bits) and 64 on widened values
        {"Shl8", 1, 9, 0},
        {"Shl8", 1, 33, 2},
        {"LShr8", 0x80, 9, 0},
        {"AShr8", 0x80, 9, 0xFF},
        {"AShr16", 0x8000, 40, 0xFF80},
        {"Shl32", 1, 32, 1},
        {"LShr32", 0x80000000, 63, 1},
        {"Shl64", 1, 65, 2},
        {"AShr64", 0x8000000000000000, 127, ~uint64_t(0)},
        {"Rotl8", 0x81, 9, 0x03},
        {"Rotr16", 0x0001, 17, 0x8000},
        {"Rotl64", 0x8000000000000001, 64, 0x8000000000000001},
        {"Mul16", 0xFFFF, 0xFFFF, 1},
        {"Add8", 0xFF, 0x02, 1},
        {"Sub64", 0, 1, ~uint64_t(0)},
        // TestBit below the width; at or above it (8 to 32 bits) the sign
        {"TestBit8", 0x04, 2, 1},
        {"TestBit8", 0x80, 20, 1},
        {"TestBit16", 0x7FFF, 16, 0},
        {"TestBit64", uint64_t(1) << 40, 40, 1},
        {"TestBit64", uint64_t(1) << 40, 31, 0},
        {"ICmpSLt8", 0x80, 0x7F, 1},
        {"ICmpULt8", 0x80, 0x7F, 0},
        {"ICmpSLe64", ~uint64_t(0), 0, 1},
        {"ICmpULe1", 1, 0, 0},
        {"LongMulFold", 0x8000000000000005, 3, 0x800000000000000E},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(runBinary(opcodeNamed(c.opcode), c.x, c.y), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, TestBitWritesOneByte) {
    uint32_t function = begin({{16, 8}, {24, 8}}, 48);
    // Fills the destination instead of clearing it as runBinary does, since a cleared register
    // would hide a result written too wide.
    emitQ(VMOpcode::CLoad64, 32, 0, 0xAAAAAAAAAAAAAAAA);
    emit(VMOpcode::TestBit64, 32, 16, 24);
    emit(VMOpcode::Return64, 32);
    // Bit 1 of the value 2 is set, so the low byte becomes 1 and the other seven keep the pattern.
    EXPECT_EQ(call<uint64_t>(function, uint64_t(2), uint64_t(1)), 0xAAAAAAAAAAAAAA01u);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, UnaryOperationEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* opcode;
        uint64_t x;
        uint64_t expected;
    };
    // Narrow conversions go through 32 bits: 300.7 becomes 300, or 0x12C, whose low byte is 44,
    // and NaN becomes 0x80000000, whose low byte is 0. Operands are read at the source width, so
    // IsNotNull8 of 0x100 sees 0. Trunc to 1 bit keeps the lowest bit, so 0xFE gives 0.
    const Case cases[] = {
        // Ctlz of zero is the width
        {"Ctlz8", 0, 8},
        {"Ctlz16", 1, 15},
        {"Ctlz32", 0, 32},
        {"Ctlz64", 0, 64},
        {"Ctlz64", 0x00F0000000000000, 8},
        // FPToSI truncates; NaN and out-of-range give the most negative 32- or 64-bit value
        {"FPToSI32", std::bit_cast<uint64_t>(-2.9), 0xFFFFFFFE},
        {"FPToSI8", std::bit_cast<uint64_t>(300.7), 44},
        {"FPToSI16", std::bit_cast<uint64_t>(-1.5), 0xFFFF},
        {"FPToSI32", std::bit_cast<uint64_t>(nan), 0x80000000},
        {"FPToSI64", std::bit_cast<uint64_t>(1e30), 0x8000000000000000},
        {"FPToSI8", std::bit_cast<uint64_t>(nan), 0},
        {"SI8ToFP", 0xFF, std::bit_cast<uint64_t>(-1.0)},
        {"SI64ToFP", uint64_t(-3), std::bit_cast<uint64_t>(-3.0)},
        {"SExt1_32", 1, 0xFFFFFFFF},
        {"SExt1_64", 0, 0},
        {"SExt8_64", 0x80, 0xFFFFFFFFFFFFFF80},
        {"SExt16_32", 0x7FFF, 0x7FFF},
        {"ZExt8_64", 0x80, 0x80},
        {"Trunc64_1", 0xFE, 0},
        {"Trunc32_1", 0x3, 1},
        {"Trunc64_16", 0x123456789, 0x6789},
        {"Not1", 1, 0},
        {"Not16", 0x00FF, 0xFF00},
        {"Neg8", 0x80, 0x80},
        {"Neg32", 1, 0xFFFFFFFF},
        {"IsNull64", 0, 1},
        {"IsNotNull8", 0x100, 0},
        {"Bswap8", 0x12, 0x12},
        {"Bswap16", 0x1234, 0x3412},
        {"Bswap32", 0x12345678, 0x78563412},
        {"Bswap64", 0x0102030405060708, 0x0807060504030201},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " " + std::to_string(c.x));
        EXPECT_EQ(runUnary(opcodeNamed(c.opcode), c.x), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, DoubleComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order of the names is the order of the columns in expected. The O forms are false as
    // soon as one operand is NaN and the U forms are true then. FCmpOrd and FCmpUno test for just
    // that.
    const char* names[] = {"FCmpOEq", "FCmpONe", "FCmpOLt", "FCmpOLe", "FCmpOrd", "FCmpUEq", "FCmpUNe", "FCmpULt", "FCmpULe", "FCmpUno"};
    struct Case {
        double x, y;
        uint8_t expected[10];
    };
    const Case cases[] = {
        {1.0, 2.0, {0, 1, 1, 1, 1, 0, 1, 1, 1, 0}},
        {2.0, 2.0, {1, 0, 0, 1, 1, 1, 0, 0, 1, 0}},
        {3.0, 2.0, {0, 1, 0, 0, 1, 0, 1, 0, 0, 0}},
        {nan, 2.0, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {2.0, nan, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
    };
    for (auto& c : cases) {
        for (unsigned index = 0; index < 10; ++index) {
            SCOPED_TRACE(std::string(names[index]) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
            // Doubles are passed as their bit patterns, and the comparison result is read back
            // zero-extended to 64 bits.
            EXPECT_EQ(runBinary(opcodeNamed(names[index]), std::bit_cast<uint64_t>(c.x), std::bit_cast<uint64_t>(c.y)), c.expected[index]);
        }
    }
    // The remainder is taken from the truncated quotient: 7.5 - 3 * 2 = 1.5.
    EXPECT_EQ(std::bit_cast<double>(runBinary(VMOpcode::FRem, std::bit_cast<uint64_t>(7.5), std::bit_cast<uint64_t>(2.0))), 1.5);
    EXPECT_EQ(std::bit_cast<double>(runBinary(VMOpcode::FPow, std::bit_cast<uint64_t>(2.0), std::bit_cast<uint64_t>(10.0))), 1024.0);
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, Crc32IsCastagnoliWithoutInversion) {
    // A bitwise reference without tables. It starts from the given value and returns the register
    // as it is, so a CRC of 0 over the value 0 stays 0.
    auto reference = [](uint32_t crc, uint64_t value) {
        for (unsigned byte = 0; byte < 8; ++byte) {
            // Takes the bytes from the lowest to the highest, the order in which a little-endian
            // machine stores them.
            crc ^= static_cast<uint8_t>(value >> (8 * byte));
            // The subtraction gives all ones when the lowest bit is set and 0 otherwise, so the
            // polynomial is applied only when a one is shifted out.
            for (unsigned bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78 & (0u - (crc & 1)));
        }
        return crc;
    };
    // The last pair has bits above the low 32 of the running CRC. These must be ignored, which is
    // why the reference gets the value cut to 32 bits.
    const uint64_t values[][2] = {{0, 0}, {0xFFFFFFFF, 0}, {0x12345678, 0x0123456789ABCDEF}, {0xFFFFFFFF00000001, 42}};
    for (auto& v : values) {
        SCOPED_TRACE(v[1]);
        EXPECT_EQ(runBinary(VMOpcode::Crc32, v[0], v[1]), reference(static_cast<uint32_t>(v[0]), v[1]));
    }
}
//---------------------------------------------------------------------------
TEST_F(VMInterpreterTest, SelectAndData128) {
    // The condition takes one byte, so both 16-byte values start at odd offsets, 17 and 33.
    uint32_t function = begin({{16, 1}, {17, 16}, {33, 16}}, 80);
    emit(VMOpcode::Select128, 56, 16, 17, 33);
    // Takes the upper half first. The next instruction writes register 64, which is the upper half
    // of the value at 56, so in the other order this half would be lost.
    emit(VMOpcode::Extract128_64, 72, 56, 1);
    emit(VMOpcode::Extract128_64, 64, 56, 0);
    // Builds the value again with its halves exchanged: the former high half from 72 becomes the
    // low one. A selected {1, 2} is therefore returned as {2, 1}.
    emit(VMOpcode::Build128_64, 56, 72, 64);
    emit(VMOpcode::Return, 56, 16);
    Data128 chosen = call<Data128>(function, uint8_t(1), Data128{1, 2}, Data128{3, 4});
    EXPECT_EQ(chosen.low, 2u);
    EXPECT_EQ(chosen.high, 1u);
    Data128 other = call<Data128>(function, uint8_t(0), Data128{1, 2}, Data128{3, 4});
    EXPECT_EQ(other.low, 4u);
    EXPECT_EQ(other.high, 3u);
}
//---------------------------------------------------------------------------
TEST(VMInstructionTest, OpcodeNumbersNamesAndShapes) {
    // Opcode numbers are stored in compiled programs and dumps: spot checks
    // across every family, with the operand shape each one has
    struct Case {
        uint32_t number;
        const char* name;
        // The letters follow the operands in the order in which the dump prints them: CondBr has
        // the shape RII and appears as %32 5 6.
        VMShape shape;
    };
    // A test that fails here means that an opcode has moved or changed its operands, and programs
    // or dumps stored with the old numbers would then be read wrongly.
    const Case cases[] = {
        {0, "Unreachable", VMShape::None},
        {1, "Comment", VMShape::None},
        {3, "CondBr", VMShape::RII},
        {5, "ConstPtr", VMShape::RI},
        {13, "CLoad64", VMShape::RQ},
        {22, "Load", VMShape::RRII},
        {36, "Load128Ind32", VMShape::RRRI},
        {81, "CStore64", VMShape::RIQ},
        {97, "AtomicCStore32Ind64", VMShape::RIRI},
        {103, "ReturnVoid", VMShape::None},
        {123, "SDiv64Magic", VMShape::RRRI},
        {124, "SDiv8MagicAdd", VMShape::RRII},
        {135, "SDiv64Pow2", VMShape::RRI},
        {183, "TestBit8", VMShape::RRR},
        {230, "FCmpUno", VMShape::RRR},
        {265, "Trunc64_1", VMShape::RR},
        {273, "Select128", VMShape::RRRR},
        {276, "CmpXchg32", VMShape::DRRR},
        {290, "Switch8", VMShape::RI},
        {297, "SwitchDense64", VMShape::RI},
        {299, "Memset", VMShape::RRR},
        {326, "Crc32", VMShape::RRR},
        {350, "UMul64Trap", VMShape::RRRI},
        {374, "UMul64Overflow", VMShape::RRRR},
        {375, "LaunchCoro", VMShape::R},
        {376, "CallInternal", VMShape::RRII},
        {377, "Call_d128_d128d128d128d128", VMShape::RIQ},
        {405, "Call_d128_i32", VMShape::RRQ},
        {416, "Call_d128", VMShape::RQ},
        {507, "Call_v_d128", VMShape::RQ},
        {561, "Call_v_pp", VMShape::RRQ},
        {555, "Call_v_ppp", VMShape::DQ},
        {563, "Call_v", VMShape::Q},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto opcode = static_cast<VMOpcode>(test.number);
        EXPECT_EQ(vmOpcodeName(opcode), test.name);
        VMOpcode found;
        // A fatal check, because found has no value when the lookup fails and must not be compared
        // then.
        ASSERT_TRUE(findVMOpcode(test.name, found));
        EXPECT_EQ(static_cast<uint32_t>(found), test.number);
        EXPECT_EQ(vmOpcodeShape(opcode), test.shape);
    }
}
//---------------------------------------------------------------------------
TEST(VMInstructionTest, EveryNameIsUniqueAndFindsItsOpcode) {
    std::set<std::string> names;
    for (uint32_t number = 0; number < vmOpcodeCount; ++number) {
        auto opcode = static_cast<VMOpcode>(number);
        std::string name(vmOpcodeName(opcode));
        // The insertion reports false for a name that is already in the set. Two opcodes with one
        // name could not both be found again by it.
        EXPECT_TRUE(names.insert(name).second) << name;
        VMOpcode found;
        ASSERT_TRUE(findVMOpcode(name, found)) << name;
        // Looking up the name must lead back to the same number, for every number below the opcode
        // count.
        EXPECT_EQ(found, opcode) << name;
    }
    VMOpcode found;
    // The name begins like an existing family of calls, so a lookup that matched prefixes would
    // wrongly succeed.
    EXPECT_FALSE(findVMOpcode("Call_v_q", found));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
