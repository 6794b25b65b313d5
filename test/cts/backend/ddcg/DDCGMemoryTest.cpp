#include "DDCGEmitterTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgmemorytest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::expectTextAssemblesTo;
using talvo::test::DDCGHarness;
using talvo::test::EmissionMark;
using talvo::test::placeInRegister;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8(IRTypeKind::Int8);
const IRType int32(IRTypeKind::Int32);
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
const IRType data128(IRTypeKind::Data128);
const IRType pointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// A struct of count members of one type
IRType structOf(const IRType& member, unsigned count) {
    std::vector<IRType> members(count, member);
    return IRType::makeStruct(members.data(), count, false);
}
//---------------------------------------------------------------------------
/// How a case's instruction is emitted
enum class Emit { ElementAddress, Load, FusedLoad, Store, AtomicStore, FusedStore };
//---------------------------------------------------------------------------
/// A function f(p, ...) whose parameters sit in rbx, r12, r13, ... (placed
/// in order) and one memory instruction; the parameters stay live after it
/// unless the case says otherwise
struct Case {
    const char* name;
    std::vector<IRType> parameters;
    /// Builds the instruction (and for the fused forms the getelementptr before it); returns {instruction, fused address or 0}
    std::function<std::pair<uint32_t, uint32_t>(DDCGHarness&)> build;
    Emit emit;
    const char* text;
    bool parametersDie = false;
};
//---------------------------------------------------------------------------
/// The index ids of a list
std::vector<uint32_t> ids(std::initializer_list<uint32_t> list) { return list; }
//---------------------------------------------------------------------------
/// Runs a case: the emitted text, and the bytes the assembler makes of that text
void runCase(const Case& c) {
    SCOPED_TRACE(c.name);
    DDCGHarness h(c.parameters);
    auto [instruction, fused] = c.build(h);
    if (!c.parametersDie) {
        // One later use keeps every parameter alive behind the instruction
        std::vector<uint32_t> arguments;
        for (uint32_t i = 0; i < c.parameters.size(); ++i) arguments.push_back(h.f.argument(i));
        h.program.createCallBuiltin(0, arguments.data(), static_cast<uint32_t>(arguments.size()));
    }
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    for (uint32_t i = 0; i < c.parameters.size(); ++i) placeInRegister(h, h.f.argument(i));
    auto pos = static_cast<int32_t>(instruction);
    auto fusedPos = fused ? static_cast<int32_t>(fused) : -1;
    switch (c.emit) {
        case Emit::ElementAddress: compiler.emitElementAddress(pos); break;
        case Emit::Load:
        case Emit::FusedLoad: compiler.emitLoad(pos, fusedPos); break;
        case Emit::Store:
        case Emit::FusedStore: compiler.emitStore(pos, false, fusedPos); break;
        case Emit::AtomicStore: compiler.emitStore(pos, true, fusedPos); break;
    }
    std::string text = mark.text();
    EXPECT_EQ(text, c.text);
    expectTextAssemblesTo(text, mark.bytes());
    EXPECT_EQ(compiler.getLockedMask(), 0u) << "every handle and temporary is given back";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGMemory, AddressForms) {
    // p in rbx, an index i in r12(d), j in r13(d); results take the next callee-saved register
    const Case cases[] = {
        {"constant indices (0, 3) into a struct: one lea", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt32(0), h.program.constInt32(3)});
             return std::pair{h.program.createGetElementPtr(structOf(int64, 4), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::ElementAddress, "lea r12, qword ptr [rbx+24]\n"},
        {"no offset left: the base is copied", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt32(0), h.program.constInt32(0)});
             return std::pair{h.program.createGetElementPtr(structOf(int64, 4), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::ElementAddress, "mov r12, rbx\n"},
        {"i32 index over 4-byte elements: movsxd and a scaled index", {pointer, int32},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1)});
             return std::pair{h.program.createLoad(int32, h.f.argument(0), list.data(), 1), 0u};
         },
         Emit::Load, "movsxd rax, r12d\nmov r13d, dword ptr [rbx+rax*4]\n"},
        {"scaled index and member offset materialised", {pointer, int32},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.program.constInt32(1)});
             return std::pair{h.program.createGetElementPtr(structOf(int32, 2), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::ElementAddress, "movsxd rax, r12d\nlea r13, qword ptr [rbx+rax*8+4]\n"},
        {"element size 12: imul and add", {pointer, int32},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.program.constInt32(2)});
             return std::pair{h.program.createLoad(structOf(int32, 3), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::Load, "movsxd rax, r12d\nimul rax, rax, 12\nmov r13, rbx\nadd r13, rax\nmov r13d, dword ptr [r13+8]\n"},
        {"element size 16: shl and add", {pointer, int32},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.program.constInt32(1)});
             return std::pair{h.program.createLoad(structOf(int64, 2), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::Load, "movsxd rax, r12d\nshl rax, 4\nmov r13, rbx\nadd r13, rax\nmov r13, qword ptr [r13+8]\n"},
        {"a live i64 index is copied before it is scaled", {pointer, int64},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.program.constInt32(0)});
             return std::pair{h.program.createLoad(structOf(int32, 3), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::Load, "mov rax, r12\nimul rax, rax, 12\nmov r13, rbx\nadd r13, rax\nmov r13d, dword ptr [r13]\n"},
        {"a dying i64 index is scaled in place", {pointer, int64},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.program.constInt32(0)});
             return std::pair{h.program.createLoad(structOf(int32, 3), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::Load, "imul r12, r12, 12\nadd rbx, r12\nmov ebx, dword ptr [rbx]\n", true},
        {"a pending index is added before the next computed one", {pointer, int32, int32},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1), h.f.argument(2)});
             return std::pair{h.program.createLoad(IRType::makeArray(int32, 2), h.f.argument(0), list.data(), 2), 0u};
         },
         Emit::Load, "movsxd rax, r12d\nlea r14, qword ptr [rbx+rax*8]\nmovsxd rax, r13d\nmov r14d, dword ptr [r14+rax*4]\n"},
        {"constant offset 2^32: a 64-bit mov and an add", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt64(int64_t(1) << 32)});
             return std::pair{h.program.createLoad(int8, h.f.argument(0), list.data(), 1), 0u};
         },
         Emit::Load, "mov r12, rbx\nmov rax, 4294967296\nadd r12, rax\nmov r12b, byte ptr [r12]\n"},
        {"a negative first index steps backwards", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt32(-2)});
             return std::pair{h.program.createLoad(int64, h.f.argument(0), list.data(), 1), 0u};
         },
         Emit::Load, "mov r12, qword ptr [rbx-16]\n"},
        {"a constant base pointer", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt64(1)});
             return std::pair{h.program.createLoad(int64, h.program.constPointer(0x1000), list.data(), 1), 0u};
         },
         Emit::Load, "mov r12, 4096\nmov r12, qword ptr [r12+8]\n"},
        {"a double loads into an xmm register", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createLoad(doubleType, h.f.argument(0), nullptr, 0), 0u}; }, Emit::Load, "movq xmm4, qword ptr [rbx]\n"},
        {"data128 halves", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createLoad(data128, h.f.argument(0), nullptr, 0), 0u}; }, Emit::Load,
         "mov r12, qword ptr [rbx]\nmov r13, qword ptr [rbx+8]\n"},
        {"data128 halves over the dying pointer's register: high half first", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createLoad(data128, h.f.argument(0), nullptr, 0), 0u}; }, Emit::Load,
         "mov r12, qword ptr [rbx+8]\nmov rbx, qword ptr [rbx]\n", true},
        {"a fused getelementptr adds both lists into one operand", {pointer},
         [](DDCGHarness& h) {
             auto outer = ids({h.program.constInt32(0), h.program.constInt32(2)});
             uint32_t address = h.program.createGetElementPtr(structOf(int64, 4), h.f.argument(0), outer.data(), 2);
             auto inner = ids({h.program.constInt32(1)});
             return std::pair{h.program.createLoad(int64, address, inner.data(), 1), address};
         },
         Emit::FusedLoad, "mov r12, qword ptr [rbx+24]\n"},
    };
    for (const Case& c : cases) runCase(c);
}
//---------------------------------------------------------------------------
TEST(DDCGMemory, Stores) {
    // p in rbx, a value v in r12; the work register is rax
    const Case cases[] = {
        {"an i64 constant beyond 32 bits goes through a register", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createStore(int64, h.program.constInt64(int64_t(1) << 32), h.f.argument(0), nullptr, 0), 0u}; }, Emit::Store,
         "mov rcx, 4294967296\nmov qword ptr [rbx], rcx\n"},
        {"-1 is a sign-extended immediate", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createStore(int64, h.program.constInt64(-1), h.f.argument(0), nullptr, 0), 0u}; }, Emit::Store,
         "mov qword ptr [rbx], -1\n"},
        {"an i32 -1 at a constant index", {pointer},
         [](DDCGHarness& h) {
             auto list = ids({h.program.constInt32(2)});
             return std::pair{h.program.createStore(int32, h.program.constInt32(-1), h.f.argument(0), list.data(), 1), 0u};
         },
         Emit::Store, "mov dword ptr [rbx+8], -1\n"},
        {"a value in a register", {pointer, int64},
         [](DDCGHarness& h) { return std::pair{h.program.createStore(int64, h.f.argument(1), h.f.argument(0), nullptr, 0), 0u}; }, Emit::Store, "mov qword ptr [rbx], r12\n"},
        {"a double", {pointer, doubleType},
         [](DDCGHarness& h) { return std::pair{h.program.createStore(doubleType, h.f.argument(1), h.f.argument(0), nullptr, 0), 0u}; }, Emit::Store, "movq qword ptr [rbx], xmm4\n"},
        {"data128 halves", {pointer, data128},
         [](DDCGHarness& h) { return std::pair{h.program.createStore(data128, h.f.argument(1), h.f.argument(0), nullptr, 0), 0u}; }, Emit::Store,
         "mov qword ptr [rbx], r12\nmov r13, qword ptr [rsp+40]\nmov qword ptr [rbx+8], r13\n"},
        {"atomicstore exchanges", {pointer, int64},
         [](DDCGHarness& h) { return std::pair{h.program.createAtomicStore(int64, h.f.argument(1), h.f.argument(0), nullptr, 0), 0u}; }, Emit::AtomicStore,
         "mov rcx, r12\nxchg qword ptr [rbx], rcx\n"},
        {"atomicstore of a constant exchanges too", {pointer},
         [](DDCGHarness& h) { return std::pair{h.program.createAtomicStore(int32, h.program.constInt32(7), h.f.argument(0), nullptr, 0), 0u}; }, Emit::AtomicStore,
         "mov ecx, 7\nxchg dword ptr [rbx], ecx\n"},
        {"a fused getelementptr with a computed index", {pointer, int32, int64},
         [](DDCGHarness& h) {
             auto list = ids({h.f.argument(1)});
             uint32_t address = h.program.createGetElementPtr(int64, h.f.argument(0), list.data(), 1);
             return std::pair{h.program.createStore(int64, h.f.argument(2), address, nullptr, 0), address};
         },
         Emit::FusedStore, "movsxd rcx, r12d\nmov qword ptr [rbx+rcx*8], r13\n"},
    };
    for (const Case& c : cases) runCase(c);
}
//---------------------------------------------------------------------------
TEST(DDCGMemory, VariablesWithoutIndicesAreTheirSlots) {
    // A function variable's value is the address of its slot: reading and writing it needs no address register
    DDCGHarness h({int64});
    uint32_t variable = h.program.createFunctionVar(h.f.function, int64, "v");
    uint32_t storeValue = h.program.createStore(int64, h.f.argument(0), variable, nullptr, 0);
    uint32_t load = h.program.createLoad(int64, variable, nullptr, 0);
    uint32_t storeConstant = h.program.createStore(int64, h.program.constInt64(5), variable, nullptr, 0);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    ValueLocation& l = h.location(variable);
    l.frameOffset = 48;
    l.byteSize = 8;
    l.flags = ValueLocation::slotAddressFlag;
    placeInRegister(h, h.f.argument(0));
    compiler.emitStore(static_cast<int32_t>(storeValue), false, -1);
    compiler.emitLoad(static_cast<int32_t>(load), -1);
    compiler.emitStore(static_cast<int32_t>(storeConstant), false, -1);
    std::string text = mark.text();
    // The parameter dies in the first store, so the loaded value takes its register
    EXPECT_EQ(text, "mov qword ptr [rsp+48], rbx\nmov rbx, qword ptr [rsp+48]\nmov qword ptr [rsp+48], 5\n");
    expectTextAssemblesTo(text, mark.bytes());
}
//---------------------------------------------------------------------------
TEST(DDCGMemory, TheScaledIndexKeepsItsRegisterUntilTheAccess) {
    // Every value register is taken and the stored value still has to be
    // loaded: the victim must not be the index register the operand uses
    std::vector<IRType> parameters = {pointer, int64, int64};
    for (int i = 0; i < 8; ++i) parameters.push_back(int64);
    DDCGHarness h(parameters);
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < parameters.size(); ++i) all.push_back(h.f.argument(i));
    auto list = ids({h.f.argument(1)});
    uint32_t address = h.program.createGetElementPtr(int64, h.f.argument(0), list.data(), 1);
    uint32_t store = h.program.createStore(int64, h.f.argument(2), address, nullptr, 0);
    h.program.createCallBuiltin(0, all.data(), static_cast<uint32_t>(all.size()));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    EmissionMark mark(h);
    // p in rbx, four fillers in r12-r15, the index in rdi, four fillers in r8-r11; the value stays in its slot
    placeInRegister(h, h.f.argument(0));
    for (uint32_t i = 3; i < 7; ++i) placeInRegister(h, h.f.argument(i));
    EXPECT_STREQ(registerName(placeInRegister(h, h.f.argument(1))), "rdi");
    for (uint32_t i = 7; i < 11; ++i) placeInRegister(h, h.f.argument(i));
    ASSERT_EQ(compiler.getFreeMask() & registermask::general, 0u);
    compiler.emitStore(static_cast<int32_t>(store), false, static_cast<int32_t>(address));
    std::string text = mark.text();
    std::string slot = std::to_string(h.location(h.f.argument(2)).frameOffset);
    EXPECT_EQ(text, "mov r8, qword ptr [rsp+" + slot + "]\nmov qword ptr [rbx+rdi*8], r8\n");
    expectTextAssemblesTo(text, mark.bytes());
    EXPECT_EQ(compiler.getLockedMask(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
