#include "cts/backend/ddcg/UnwindInfoWriter.hpp"
#include "cts/backend/ddcg/UnwindRegistration.hpp"
#include "UnwindTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <sys/mman.h>
#include <unwind.h>
#include <vector>
//---------------------------------------------------------------------------
/// The unwinder's lookup of the record covering a code address (the
/// registered ones first, then those of the loaded objects)
struct UnwindBases {
    void* textBase;
    void* dataBase;
    void* function;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, UnwindBases* bases);
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unwindregistrationtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::unwindtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The record the unwinder finds for a code address, or null
const void* findRecord(uint64_t pc) {
    UnwindBases bases{};
    return _Unwind_Find_FDE(reinterpret_cast<void*>(pc), &bases);
}
//---------------------------------------------------------------------------
/// Machine code written byte by byte
struct Code {
    std::vector<uint8_t> bytes;
    void emit(std::initializer_list<uint8_t> instruction) { bytes.insert(bytes.end(), instruction); }
    void emitImmediate(uint64_t value, unsigned size) {
        for (unsigned index = 0; index < size; ++index) bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
    uint64_t offset() const { return bytes.size(); }

    /// push rbp; mov rbp, rsp; rbx and r12-r15 stored below rbp; sub rsp, frameSize
    void prologue(uint32_t frameSize) {
        std::vector<uint8_t> instructions = prologueBytes(frameSize);
        bytes.insert(bytes.end(), instructions.begin(), instructions.end());
    }
    /// mov rsp, rbp; rbx and r12-r15 reloaded; pop rbp; ret
    void epilogue() {
        emit({0x48, 0x89, 0xEC});
        emit({0x48, 0x8B, 0x5C, 0x24, 0xF8, 0x4C, 0x8B, 0x64, 0x24, 0xF0, 0x4C, 0x8B, 0x6C, 0x24, 0xE8, 0x4C, 0x8B, 0x74, 0x24, 0xE0, 0x4C, 0x8B, 0x7C, 0x24, 0xD8});
        emit({0x5D, 0xC3});
    }
};
//---------------------------------------------------------------------------
/// The values the harness puts into rbx and r12-r15
constexpr uint64_t harnessValues[5] = {0x1111222233334444, 0x5555666677778888, 0x99990000AAAABBBB, 0xCCCCDDDDEEEEFFFF, 0x0123456789ABCDEF};
/// Frame sizes of the function under test and of the harness
constexpr uint32_t calleeFrame = 192, harnessFrame = 64;
//---------------------------------------------------------------------------
/// What the unwinder reports of the harness's frame, seen from the thrower
struct HarnessFrame {
    /// The code range of the harness
    uint64_t start = 0, end = 0;
    /// The code range of the function under test
    uint64_t calleeStart = 0, calleeEnd = 0;
    /// Was the function under test passed on the way?
    bool calleeSeen = false;
    /// Was the harness's frame found?
    bool seen = false;
    /// rbx, r12-r15 and rbp of the harness's frame as the unwinder restores them
    uint64_t registers[6] = {};
};
HarnessFrame observed;
//---------------------------------------------------------------------------
_Unwind_Reason_Code recordFrame(_Unwind_Context* context, void*)
// Stops at the harness's frame
{
    uint64_t ip = _Unwind_GetIP(context);
    if (ip > observed.calleeStart && ip <= observed.calleeEnd) observed.calleeSeen = true;
    if (ip <= observed.start || ip > observed.end) return _URC_NO_REASON;
    observed.seen = true;
    const int registers[6] = {3, 12, 13, 14, 15, 6};
    for (int index = 0; index < 6; ++index) observed.registers[index] = _Unwind_GetGR(context, registers[index]);
    return _URC_END_OF_STACK;
}
//---------------------------------------------------------------------------
void throwThroughGeneratedCode()
// Throws only when the unwinder can walk back to the harness; otherwise the
// exception would end the process
{
    _Unwind_Backtrace(recordFrame, nullptr);
    if (observed.seen) throw std::runtime_error("thrown through generated code");
}
//---------------------------------------------------------------------------
void returnNormally()
// Nothing to do
{
}
//---------------------------------------------------------------------------
/// The function under test (callee (rdi) is called with 16 bytes of stack
/// reserved around the call, after rbx and r12-r15 were overwritten) and a
/// harness (rdi: the function, rsi: its callee, rdx: out) that loads
/// harnessValues into rbx and r12-r15 and stores them to out[0..4] after the
/// call, its rbp to out[5] before it
struct GeneratedFunctions {
    Code code;
    UnwindInfoWriter writer{2};
    UnwindRecordPositions calleeRecords, harnessRecords;
    uint64_t harnessEntry = 0;

    GeneratedFunctions() {
        SavedRegisterList saved = prologueRegisters();
        writer.startFunction(0);
        code.prologue(calleeFrame);
        // mov rbx, -1; mov r12, -2; ... mov r15, -5
        code.emit({0x48, 0xC7, 0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0x49, 0xC7, 0xC4, 0xFE, 0xFF, 0xFF, 0xFF, 0x49, 0xC7, 0xC5, 0xFD, 0xFF, 0xFF, 0xFF});
        code.emit({0x49, 0xC7, 0xC6, 0xFC, 0xFF, 0xFF, 0xFF, 0x49, 0xC7, 0xC7, 0xFB, 0xFF, 0xFF, 0xFF});
        // mov rax, rdi; sub rsp, 16; call rax; add rsp, 16
        code.emit({0x48, 0x89, 0xF8, 0x48, 0x83, 0xEC, 0x10});
        writer.addAdjustment(code.offset(), 16);
        code.emit({0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x10});
        writer.addAdjustment(code.offset(), -16);
        code.epilogue();
        writer.writeFunction(code.offset(), calleeRecords, saved, calleeFrame);

        harnessEntry = code.offset();
        writer.startFunction(harnessEntry);
        code.prologue(harnessFrame);
        // mov [rsp+16], rdx; mov [rdx+40], rbp
        code.emit({0x48, 0x89, 0x54, 0x24, 0x10, 0x48, 0x89, 0x6A, 0x28});
        // mov rbx, imm64; mov r12, imm64 ... mov r15, imm64
        const uint8_t loads[5][2] = {{0x48, 0xBB}, {0x49, 0xBC}, {0x49, 0xBD}, {0x49, 0xBE}, {0x49, 0xBF}};
        for (int index = 0; index < 5; ++index) {
            code.emit({loads[index][0], loads[index][1]});
            code.emitImmediate(harnessValues[index], 8);
        }
        // mov rax, rdi; mov rdi, rsi; call rax; mov rax, [rsp+16]
        code.emit({0x48, 0x89, 0xF8, 0x48, 0x89, 0xF7, 0xFF, 0xD0, 0x48, 0x8B, 0x44, 0x24, 0x10});
        // mov [rax], rbx; mov [rax+8], r12; ... mov [rax+32], r15
        code.emit({0x48, 0x89, 0x18, 0x4C, 0x89, 0x60, 0x08, 0x4C, 0x89, 0x68, 0x10, 0x4C, 0x89, 0x70, 0x18, 0x4C, 0x89, 0x78, 0x20});
        code.epilogue();
        writer.writeFunction(code.offset(), harnessRecords, saved, harnessFrame);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UnwindRegistration, TheUnwinderFindsEveryRecordUntilDeregistered) {
    Mapping region(4096);
    const uint64_t base = region.address(0);
    struct Lookup {
        uint64_t offset;
        int record; // index into the record starts, -1 for none
    };
    const Lookup lookups[] = {{0, 0}, {11, 0}, {12, 1}, {19, 1}, {20, 2}, {39, 2}, {40, -1}, {47, -1}, {48, 3}, {89, 3}, {90, -1}};
    auto expectRecords = [&](const UnwindRegistration& registration, const std::vector<uint32_t>& starts) {
        for (auto& lookup : lookups) {
            SCOPED_TRACE(lookup.offset);
            const void* expected = (lookup.record < 0) ? nullptr : registration.getData().data() + starts[lookup.record];
            EXPECT_EQ(findRecord(base + lookup.offset), expected);
        }
    };
    {
        UnwindRegistration registration;
        TwoFunctions functions;
        functions.relocate(base);
        registration.registerRecords(functions.writer);
        ASSERT_TRUE(registration.isRegistered());
        EXPECT_TRUE(functions.writer.getData().empty());
        // The data ends with a zero length word
        auto& data = registration.getData();
        ASSERT_GE(data.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(data.end() - 4, data.end()), std::vector<uint8_t>(4, 0));
        expectRecords(registration, functions.recordStarts);

        registration.deregisterRecords();
        EXPECT_FALSE(registration.isRegistered());
        EXPECT_EQ(findRecord(base + 12), nullptr);

        // Registering again replaces what was registered, even without deregistering first
        TwoFunctions again, third;
        again.relocate(base);
        registration.registerRecords(again.writer);
        expectRecords(registration, again.recordStarts);
        third.relocate(base);
        registration.registerRecords(third.writer);
        expectRecords(registration, third.recordStarts);
    }
    // Destroying the registration deregisters
    EXPECT_EQ(findRecord(base + 12), nullptr);
    EXPECT_EQ(findRecord(base + 48), nullptr);
}
//---------------------------------------------------------------------------
TEST(UnwindRegistration, DataWithoutRecordsIsNotRegistered) {
    UnwindInfoWriter writer;
    UnwindRegistration registration;
    registration.registerRecords(writer);
    EXPECT_FALSE(registration.isRegistered());
    // The common entry and the terminating zero word
    EXPECT_EQ(registration.getData().size(), UnwindInfoWriter::commonEntrySize + 4);
}
//---------------------------------------------------------------------------
TEST(UnwindRegistration, ExceptionsUnwindThroughGeneratedFrames) {
    GeneratedFunctions functions;
    Mapping code(functions.code.bytes);
    functions.writer.relocateFunction(functions.calleeRecords, code.address(0));
    functions.writer.relocateFunction(functions.harnessRecords, code.address(functions.harnessEntry));
    // Declared after the code, so that it is deregistered before the code is unmapped
    UnwindRegistration registration;
    registration.registerRecords(functions.writer);

    using Harness = void (*)(uint64_t function, void (*callee)(), uint64_t* out);
    auto harness = reinterpret_cast<Harness>(code.address(functions.harnessEntry));
    observed = HarnessFrame();
    observed.calleeStart = code.address(0);
    observed.calleeEnd = code.address(functions.harnessEntry);
    observed.start = code.address(functions.harnessEntry);
    observed.end = code.address(functions.code.offset());

    // Without an exception the function under test restores the registers itself
    uint64_t out[6] = {};
    harness(code.address(0), returnNormally, out);
    for (int index = 0; index < 5; ++index) EXPECT_EQ(out[index], harnessValues[index]) << index;

    bool caught = false;
    try {
        harness(code.address(0), throwThroughGeneratedCode, out);
    } catch (const std::runtime_error& error) {
        caught = true;
        EXPECT_STREQ(error.what(), "thrown through generated code");
    }
    ASSERT_TRUE(observed.calleeSeen);
    ASSERT_TRUE(observed.seen);
    EXPECT_TRUE(caught);
    // The unwinder restores the caller's callee-saved registers and frame
    // pointer from where the function under test saved them
    for (int index = 0; index < 5; ++index) EXPECT_EQ(observed.registers[index], harnessValues[index]) << index;
    EXPECT_EQ(observed.registers[5], out[5]);

    registration.deregisterRecords();
    EXPECT_EQ(findRecord(code.address(0)), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
