#include "cts/backend/ddcg/DDCGBackend.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/backend/vm/VMBackend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgendtoendtest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64Type(IRTypeKind::Int64);
const IRType pointerType(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// A function (trampoline, i64 a, i64 b) -> i64 of a program; the builder adds its blocks
uint32_t createBinaryFunction(IRProgram& program, const char* name) {
    const IRFunction::Parameter parameters[3] = {{pointerType, "trampoline"}, {int64Type, "a"}, {int64Type, "b"}};
    return program.createFunction(name, int64Type, parameters, 3, 1, nullptr, nullptr, 0);
}
//---------------------------------------------------------------------------
/// One program: built, then run with every argument pair on the VM and on the machine code
struct Case {
    const char* name;
    /// Builds the program, returns the entry function (trampoline, i64, i64) -> i64
    std::function<uint32_t(IRProgram&)> build;
};
//---------------------------------------------------------------------------
/// The argument pairs every case runs with
const std::pair<int64_t, int64_t> argumentPairs[] = {{0, 0}, {1, 2}, {7, -3}, {-5, 11}, {100, 100}, {INT64_MAX, 1}, {INT64_MIN, -1}, {12, 0}, {0x123456789, 6}};
//---------------------------------------------------------------------------
/// The results of a case's entry on a backend, called as a plan step: (64,
/// 64) -> 32 is the signature whose arguments are all 64 bits wide, so the
/// i64 result is compared in its low half
std::vector<uint32_t> resultsOn(const Case& c, Backend& backend) {
    auto program = std::make_shared<IRProgram>(true);
    uint32_t entry = c.build(*program);
    backend.compileOne(std::move(program), entry);
    auto function = backend.lookupTyped<CallSignature::PlanStep>(entry);
    std::vector<uint32_t> results;
    if (!function) return results;
    for (auto [a, b] : argumentPairs) results.push_back(function(static_cast<uint64_t>(a), static_cast<uint64_t>(b)));
    return results;
}
//---------------------------------------------------------------------------
const Case cases[] = {
    {"constant", [](IRProgram& p) {
         uint32_t f = createBinaryFunction(p, "f");
         p.setInsertBlock(p.createBlock(f, "entry"));
         p.createReturn(p.constInt64(42));
         return f;
     }},
    {"jumps", [](IRProgram& p) {
         // A chain of blocks carrying both arguments through phis, swapped at each edge
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t entry = p.createBlock(f, "entry"), far = p.createBlock(f, "far"), back = p.createBlock(f, "back");
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         p.setInsertBlock(entry);
         p.createBr(back);
         p.setInsertBlock(far);
         uint32_t x = p.createPhi(IRTypeCode::Int64, 1, "x"), y = p.createPhi(IRTypeCode::Int64, 1, "y");
         p.createReturn(y);
         p.setInsertBlock(back);
         uint32_t u = p.createPhi(IRTypeCode::Int64, 1, "u"), v = p.createPhi(IRTypeCode::Int64, 1, "v");
         p.createBr(far);
         p.setPhiIncoming(u, 0, a, entry);
         p.setPhiIncoming(v, 0, b, entry);
         p.setPhiIncoming(x, 0, v, back);
         p.setPhiIncoming(y, 0, u, back);
         return f;
     }},
    {"passing", [](IRProgram& p) {
         // f(a, b) = g(b, a) with g(x, y) = y: arguments and results through a call
         uint32_t g = createBinaryFunction(p, "g");
         p.setInsertBlock(p.createBlock(g, "entry"));
         p.createReturn(p.function(g).arguments[2]);
         uint32_t f = createBinaryFunction(p, "f");
         p.setInsertBlock(p.createBlock(f, "entry"));
         uint32_t trampoline = p.function(f).arguments[0], a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         uint32_t swapped[3] = {trampoline, b, a};
         p.createReturn(p.createCall(g, swapped, 3));
         return f;
     }},
    {"arithmetic", [](IRProgram& p) {
         uint32_t f = createBinaryFunction(p, "f");
         p.setInsertBlock(p.createBlock(f, "entry"));
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         uint32_t sum = p.createAdd(a, b), difference = p.createSub(a, b);
         uint32_t product = p.createMul(sum, difference);
         p.createReturn(p.createXor(p.createNeg(product), p.createNot(a)));
         return f;
     }},
    {"branches", [](IRProgram& p) {
         // max(a, b) through a condbr on a comparison and a phi
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t entry = p.createBlock(f, "entry"), left = p.createBlock(f, "left"), right = p.createBlock(f, "right"), join = p.createBlock(f, "join");
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         p.setInsertBlock(entry);
         p.createCondBr(p.createCmpSLt(a, b), left, right);
         p.setInsertBlock(left);
         p.createBr(join);
         p.setInsertBlock(right);
         p.createBr(join);
         p.setInsertBlock(join);
         uint32_t phi = p.createPhi(IRTypeCode::Int64, 2, "max");
         p.setPhiIncoming(phi, 0, b, left);
         p.setPhiIncoming(phi, 1, a, right);
         p.createReturn(phi);
         return f;
     }},
    {"loop", [](IRProgram& p) {
         // sum of i * b for i in [0, a & 255)
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t entry = p.createBlock(f, "entry"), head = p.createBlock(f, "head"), body = p.createBlock(f, "body"), done = p.createBlock(f, "done");
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         p.setInsertBlock(entry);
         uint32_t n = p.createAnd(a, p.constInt64(255));
         p.createBr(head);
         p.setInsertBlock(head);
         uint32_t i = p.createPhi(IRTypeCode::Int64, 2, "i"), sum = p.createPhi(IRTypeCode::Int64, 2, "sum");
         p.createCondBr(p.createCmpSLt(i, n), body, done);
         p.setInsertBlock(body);
         uint32_t nextSum = p.createAdd(sum, p.createMul(i, b)), nextI = p.createAdd(i, p.constInt64(1));
         p.createBr(head);
         p.setPhiIncoming(i, 0, p.constInt64(0), entry);
         p.setPhiIncoming(i, 1, nextI, body);
         p.setPhiIncoming(sum, 0, p.constInt64(0), entry);
         p.setPhiIncoming(sum, 1, nextSum, body);
         p.setInsertBlock(done);
         p.createReturn(sum);
         return f;
     }},
    {"memory", [](IRProgram& p) {
         // f(a, b) = (i32) a stored to and loaded from byte 4 of a variable, plus b:
         // each address is used once, by the access behind it
         uint32_t f = createBinaryFunction(p, "f");
         p.setInsertBlock(p.createBlock(f, "entry"));
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         uint32_t variable = p.createFunctionVar(f, int64Type, "v");
         uint32_t offset = p.constInt64(4);
         const IRType byteType(IRTypeKind::Int8), int32Type(IRTypeKind::Int32);
         p.createStore(int32Type, p.createTrunc(a, IRTypeCode::Int32), p.createGetElementPtr(byteType, variable, &offset, 1), nullptr, 0);
         uint32_t loaded = p.createLoad(int32Type, p.createGetElementPtr(byteType, variable, &offset, 1), nullptr, 0);
         p.createReturn(p.createAdd(p.createSExt(loaded, IRTypeCode::Int64), b));
         return f;
     }},
    {"checked", [](IRProgram& p) {
         // a + b, or 0 on overflow; the success block is not the next in layout
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t entry = p.createBlock(f, "entry"), overflow = p.createBlock(f, "overflow"), ok = p.createBlock(f, "ok");
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         p.setInsertBlock(entry);
         uint32_t sum = p.createCheckedSAdd(a, b, ok, overflow, "sum");
         p.setInsertBlock(overflow);
         p.createReturn(p.constInt64(0));
         p.setInsertBlock(ok);
         p.createReturn(sum);
         return f;
     }},
    {"constant first branches", [](IRProgram& p) {
         // Bit i set when comparison i of a constant with a branches to its true block
         using Create = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
         const Create comparisons[] = {&IRProgram::createCmpEq, &IRProgram::createCmpNe, &IRProgram::createCmpSLt, &IRProgram::createCmpULt, &IRProgram::createCmpSLe, &IRProgram::createCmpULe};
         const int64_t constants[] = {7, 0x123456789};
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t a = p.function(f).arguments[1];
         uint32_t block = p.createBlock(f, "entry");
         uint32_t bits = p.constInt64(0);
         int64_t bit = 1;
         for (int64_t k : constants)
             for (Create create : comparisons) {
                 uint32_t yes = p.createBlock(f, "yes"), no = p.createBlock(f, "no"), join = p.createBlock(f, "join");
                 p.setInsertBlock(block);
                 p.createCondBr((p.*create)(p.constInt64(k), a, {}), yes, no);
                 p.setInsertBlock(yes);
                 uint32_t withBit = p.createOr(bits, p.constInt64(bit));
                 p.createBr(join);
                 p.setInsertBlock(no);
                 p.createBr(join);
                 p.setInsertBlock(join);
                 uint32_t phi = p.createPhi(IRTypeCode::Int64, 2, "bits");
                 p.setPhiIncoming(phi, 0, withBit, yes);
                 p.setPhiIncoming(phi, 1, bits, no);
                 bits = phi;
                 block = join;
                 bit <<= 1;
             }
         p.createReturn(bits);
         return f;
     }},
    {"calls", [](IRProgram& p) {
         // f(a, b) = g(b, a) + g(a, a) with g(x, y) = x - 2 y
         uint32_t g = createBinaryFunction(p, "g");
         p.setInsertBlock(p.createBlock(g, "entry"));
         uint32_t x = p.function(g).arguments[1], y = p.function(g).arguments[2];
         p.createReturn(p.createSub(x, p.createMul(y, p.constInt64(2))));
         uint32_t f = createBinaryFunction(p, "f");
         p.setInsertBlock(p.createBlock(f, "entry"));
         uint32_t trampoline = p.function(f).arguments[0], a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         uint32_t first[3] = {trampoline, b, a}, second[3] = {trampoline, a, a};
         p.createReturn(p.createAdd(p.createCall(g, first, 3), p.createCall(g, second, 3)));
         return f;
     }},
    {"loops keeping invariants in registers", [](IRProgram& p) {
         // entry: x = 3 a, y = b - 7, z = a ^ b and six more values, more than
         // the callee-saved registers hold; two blocks enter the outer
         // loop O, one falling into it, one jumping; O counts i to 5 around
         // the inner loop I, which counts j to 9 and folds them all into s;
         // the exit reads x, y and z again from behind both loops
         uint32_t f = createBinaryFunction(p, "f");
         uint32_t entry = p.createBlock(f, "entry"), left = p.createBlock(f, "P1"), right = p.createBlock(f, "P2");
         uint32_t outer = p.createBlock(f, "O"), inner = p.createBlock(f, "I"), latch = p.createBlock(f, "N"), exit = p.createBlock(f, "X");
         p.setInsertBlock(entry);
         uint32_t a = p.function(f).arguments[1], b = p.function(f).arguments[2];
         uint32_t x = p.createMul(a, p.constInt64(3)), y = p.createSub(b, p.constInt64(7)), z = p.createXor(a, b);
         uint32_t more[6];
         for (uint32_t k = 0; k < 6; ++k) more[k] = p.createAdd(p.createMul(a, p.constInt64(k + 2)), b);
         p.createCondBr(p.createCmpSLt(a, b), left, right);
         // The block placed first jumps, with values of its own in the registers the loop's values may take
         p.setInsertBlock(left);
         uint32_t busy[8], sum = p.constInt64(0);
         for (uint32_t k = 0; k < 8; ++k) busy[k] = p.createMul(p.createAdd(b, p.constInt64(k + 11)), a);
         for (uint32_t k = 0; k < 8; ++k) sum = p.createXor(p.createAdd(sum, busy[k]), busy[(k + 3) % 8]);
         p.createBr(outer);
         p.setInsertBlock(right);
         p.createBr(outer);
         p.setInsertBlock(outer);
         IRTypeCode type = p.typeCodeOf(a);
         uint32_t i = p.createPhi(type, 3), s = p.createPhi(type, 3);
         p.createBr(inner);
         p.setInsertBlock(inner);
         uint32_t j = p.createPhi(type, 2), t = p.createPhi(type, 2);
         uint32_t folded = p.createAdd(p.createXor(p.createMul(t, y), z), p.createAdd(x, j));
         for (uint32_t k = 0; k < 6; ++k) folded = p.createXor(p.createAdd(folded, more[k]), p.createMul(j, more[(k + 1) % 6]));
         uint32_t nextJ = p.createAdd(j, p.constInt64(1));
         p.createCondBr(p.createCmpSLt(nextJ, p.constInt64(9)), inner, latch);
         p.setPhiIncoming(j, 0, p.constInt64(0), outer);
         p.setPhiIncoming(j, 1, nextJ, inner);
         p.setPhiIncoming(t, 0, s, outer);
         p.setPhiIncoming(t, 1, folded, inner);
         // The inner loop's phi is read behind it: its back edge must leave it intact on the exit
         p.setInsertBlock(latch);
         uint32_t carried = p.createXor(folded, t);
         uint32_t nextI = p.createAdd(i, p.constInt64(1));
         p.createCondBr(p.createCmpSLt(nextI, p.constInt64(5)), outer, exit);
         p.setPhiIncoming(i, 0, p.constInt64(0), left);
         p.setPhiIncoming(i, 1, p.constInt64(1), right);
         p.setPhiIncoming(i, 2, nextI, latch);
         p.setPhiIncoming(s, 0, sum, left);
         p.setPhiIncoming(s, 1, y, right);
         p.setPhiIncoming(s, 2, carried, latch);
         p.setInsertBlock(exit);
         p.createReturn(p.createAdd(p.createXor(folded, x), p.createMul(y, z)));
         return f;
     }},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGEndToEnd, SameResultsAsTheVM) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMBackend vm;
        DDCGBackend machineCode;
        std::vector<uint32_t> expected = resultsOn(c, vm), actual = resultsOn(c, machineCode);
        ASSERT_EQ(expected.size(), std::size(argumentPairs));
        EXPECT_EQ(actual, expected);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGEndToEnd, TracedRunsPrintWhatTheVMPrints) {
    // The same lines, operand values and results; pointers masked, since the handles differ
    Setting& traceIR = *findSetting("traceir");
    Setting& maskPointers = *findSetting("maskpointers");
    ASSERT_TRUE(traceIR.set("1"));
    ASSERT_TRUE(maskPointers.set("1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string traces[2];
        for (int which = 0; which < 2; ++which) {
            TextBufferSink trace;
            OutputStream* saved = swapTraceStream(&trace);
            std::unique_ptr<Backend> backend = which ? std::unique_ptr<Backend>(std::make_unique<DDCGBackend>()) : std::make_unique<VMBackend>();
            resultsOn(c, *backend);
            restoreTraceStream(saved);
            traces[which] = trace.text();
        }
        EXPECT_FALSE(traces[0].empty());
        EXPECT_EQ(traces[1], traces[0]);
    }
    maskPointers.reset();
    traceIR.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
