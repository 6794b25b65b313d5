/*
 * Checks how comparisons and selects are turned into machine code, both by running the result and
 * by reading its text. Most tests wrap one operation into a function with HandFramedFunction, call
 * it over a grid of inputs and compare with the same operation computed in C++. Where the shape of
 * the code matters, the emitted text is searched for the expected instructions instead. The fusion
 * and 16-byte tests build their own program in a DDCGHarness, start the compiler once the program
 * is complete and then emit single instructions by hand, so that cursor, use counts and frame
 * slots can be looked at in between.
 */
#include "DDCGTestHarness.hpp"
#include "HandFramedCode.hpp"
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgcomparisonstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int8(IRTypeKind::Int8);
const IRType int32(IRTypeKind::Int32);
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
//---------------------------------------------------------------------------
using Create = uint32_t (IRProgram::*)(uint32_t, uint32_t, std::string_view);
//---------------------------------------------------------------------------
/// f(a, b) = op(a, b)
HandFramedFunction::Build compare(Create create) {
    // The builder method is captured by value as a member pointer, so one helper serves every
    // comparison; the empty braces pass an empty name.
    return [create](IRProgram& p, uint32_t a, uint32_t b) { return (p.*create)(a, b, {}); };
}
/// f(a, b) = select(op(a, b), a, b)
HandFramedFunction::Build selectBy(Create create) {
    // Both arguments are used twice, by the comparison and by the select, so the comparison must
    // not destroy them: for a = 3 and b = 7 under a signed less-than the result is 3, a minimum.
    return [create](IRProgram& p, uint32_t a, uint32_t b) { return p.createSelect((p.*create)(a, b, {}), a, b); };
}
//---------------------------------------------------------------------------
/// Sets traceir for a scope
struct TraceScope {
    Setting& setting = *findSetting("traceir");
    TraceScope() { EXPECT_TRUE(setting.set("1")); }
    ~TraceScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// entry: c = a < b; condbr c, yes, no. yes: return 1 (or, with useAfter,
/// the zero-extended c). no: return 0. The entry's instructions are
/// emitted; returns the text and whether the condbr was consumed
struct BranchOnComparison {
    DDCGHarness h{{int32, int32}};
    bool consumed = false;

    // Everything happens in the constructor, so a setting that is to influence the emission must
    // be changed before the object is created.
    explicit BranchOnComparison(bool useAfter) {
        IRProgram& p = h.program;
        // The creation order matters to the expected jump: yes comes directly behind the entry and
        // can be fallen into, no comes after it.
        uint32_t yes = p.createBlock(h.f.function, "yes"), no = p.createBlock(h.f.function, "no");
        uint32_t c = p.createCmpSLt(h.f.argument(0), h.f.argument(1));
        p.createCondBr(c, yes, no);
        p.setInsertBlock(yes);
        // The extension is a second use of c, in another block than the branch, so c is then
        // needed as a value and not only as a condition.
        p.createReturn(useAfter ? p.createZExt(c, IRTypeCode::Int32) : p.constInt32(1));
        p.setInsertBlock(no);
        p.createReturn(p.constInt32(0));
        // Started only now that all blocks and uses exist, since whether c has a use besides the
        // branch depends on the whole function.
        DDCGFunctionCompiler& compiler = h.start();
        beginHandFramedFunction(h);
        const IRInstructionList& instructions = p.block(h.f.entry).instructions;
        auto cursor = instructions.begin();
        // The entry holds the comparison and the condbr. The cursor is moved past the comparison,
        // to the instruction that the emitter may take along.
        ++cursor;
        emitIntegerInstruction(compiler, static_cast<int32_t>(c), cursor);
        // A fused condbr moves the cursor on to the end; without fusion it still points at the
        // condbr.
        consumed = cursor == instructions.end();
    }
    /// The entry's text after the parameter stores
    std::string text() const { return std::string(h.text.text()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, IntegerComparisonsAndSelectsComputeTheirResults) {
    struct Case {
        const char* what;
        IRType type;
        HandFramedFunction::Build build;
        // Gets each operand twice, sign-extended and zero-extended from the type's width, so that
        // each case picks the view its comparison is defined on.
        std::function<uint64_t(int64_t a, int64_t b, uint64_t ua, uint64_t ub)> expected;
    };
    auto fromBool = [](bool v) { return uint64_t(v); };
    const Case cases[] = {
        {"cmpeq i8", int8, compare(&IRProgram::createCmpEq), [&](int64_t a, int64_t b, uint64_t, uint64_t) { return fromBool(a == b); }},
        {"cmpne i64", int64, compare(&IRProgram::createCmpNe), [&](int64_t a, int64_t b, uint64_t, uint64_t) { return fromBool(a != b); }},
        {"cmpslt i32", int32, compare(&IRProgram::createCmpSLt), [&](int64_t a, int64_t b, uint64_t, uint64_t) { return fromBool(a < b); }},
        {"cmpult i32", int32, compare(&IRProgram::createCmpULt), [&](int64_t, int64_t, uint64_t a, uint64_t b) { return fromBool(a < b); }},
        {"cmpsle i8", int8, compare(&IRProgram::createCmpSLe), [&](int64_t a, int64_t b, uint64_t, uint64_t) { return fromBool(a <= b); }},
        {"cmpule i64", int64, compare(&IRProgram::createCmpULe), [&](int64_t, int64_t, uint64_t a, uint64_t b) { return fromBool(a <= b); }},
        {"select i8 (16-bit cmov)", int8, selectBy(&IRProgram::createCmpSLt), [&](int64_t, int64_t, uint64_t a, uint64_t b) { return static_cast<int8_t>(a) < static_cast<int8_t>(b) ? a : b; }},
        {"select i32", int32, selectBy(&IRProgram::createCmpULt), [&](int64_t, int64_t, uint64_t a, uint64_t b) { return a < b ? a : b; }},
        {"select i64", int64, selectBy(&IRProgram::createCmpSLe), [&](int64_t a, int64_t b, uint64_t ua, uint64_t ub) { return a <= b ? ua : ub; }},
    };
    // Chosen around the limits of 8, 32 and 64 bits. Each value is cut to the case's type, so 255
    // acts as -1 for i8, and 0x123456789 keeps only its low byte 0x89.
    const int64_t inputs[] = {0, 1, -1, 2, 127, -128, 255, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFFFFFF, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0x123456789};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compiled once per case, then called with all pairs of inputs.
        HandFramedFunction f(c.type, c.type, c.build, emitIntegerInstruction);
        unsigned bits = 8 * typeSize(static_cast<uint32_t>(c.type.typeCode()));
        for (int64_t x : inputs)
            for (int64_t y : inputs) {
                // 64 bits need their own branch because shifting a 64-bit value by 64 is
                // undefined. For i32, -1 becomes 0xFFFFFFFF.
                uint64_t ua = static_cast<uint64_t>(x) & (bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1), ub = static_cast<uint64_t>(y) & (bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1);
                // Shifting the top bit of the narrow value up to bit 63 and arithmetically back
                // extends the sign: for i8, 0xFF is shifted by 56 both ways and gives -1, while
                // 0x7F stays 127.
                int64_t a = bits == 64 ? x : static_cast<int64_t>(ua << (64 - bits)) >> (64 - bits), b = bits == 64 ? y : static_cast<int64_t>(ub << (64 - bits)) >> (64 - bits);
                // With i32 inputs -1 and 1, cmpslt must give 1 but cmpult 0, as 0xFFFFFFFF is the
                // larger unsigned value. A select is expected to return the zero-extended operand.
                EXPECT_EQ(f(ua, ub), c.expected(a, b, ua, ub)) << a << " " << b;
            }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, ConstantFirstOperandsComputeTheMirroredComparison) {
    // op(k, a): the compare takes a first and the constant second
    using Expected = std::function<bool(int64_t k, int64_t a, uint64_t uk, uint64_t ua)>;
    struct Case {
        const char* what;
        Create create;
        Expected expected;
    };
    // The lambdas take the constant first, in the order of the IR operands. Swapping operands
    // without mirroring the condition would show: for k = 5 and a = 4, 5 < 4 is false but 4 < 5 is
    // true.
    const Case cases[] = {
        {"cmpeq", &IRProgram::createCmpEq, [](int64_t k, int64_t a, uint64_t, uint64_t) { return k == a; }},
        {"cmpne", &IRProgram::createCmpNe, [](int64_t k, int64_t a, uint64_t, uint64_t) { return k != a; }},
        {"cmpslt", &IRProgram::createCmpSLt, [](int64_t k, int64_t a, uint64_t, uint64_t) { return k < a; }},
        {"cmpult", &IRProgram::createCmpULt, [](int64_t, int64_t, uint64_t k, uint64_t a) { return k < a; }},
        {"cmpsle", &IRProgram::createCmpSLe, [](int64_t k, int64_t a, uint64_t, uint64_t) { return k <= a; }},
        {"cmpule", &IRProgram::createCmpULe, [](int64_t, int64_t, uint64_t k, uint64_t a) { return k <= a; }},
    };
    // The 32-bit minimum is the lowest value that a sign-extended 32-bit immediate can hold;
    // 0x123456789 and the 64-bit maximum do not fit one and need a register.
    const int64_t constants[] = {0, 5, -1, std::numeric_limits<int32_t>::min(), 0x123456789, std::numeric_limits<int64_t>::max()};
    // 4, 5 and 6 surround the constant 5, which separates strict from non-strict comparisons; the
    // negative values separate signed from unsigned ones.
    const int64_t inputs[] = {0, 4, 5, 6, -1, -2, std::numeric_limits<int32_t>::min(), 0x123456789, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (const Case& c : cases)
        for (int64_t k : constants) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(k));
            Create create = c.create;
            // The constant is part of the program, so every pair of comparison and constant needs
            // a function of its own. The second parameter stays unused and is passed as 0.
            HandFramedFunction f(int64, int64, [create, k](IRProgram& p, uint32_t a, uint32_t) { return (p.*create)(p.constInt64(k), a, {}); }, emitIntegerInstruction);
            for (int64_t a : inputs) EXPECT_EQ(f(static_cast<uint64_t>(a), 0), uint64_t(c.expected(k, a, static_cast<uint64_t>(k), static_cast<uint64_t>(a)))) << a;
        }
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, SixteenByteValuesCountTheirDefinitionOnce) {
    // x = {a, b}; y = {b, a}; s = select(c, x, y); s's two halves are read
    // afterwards. Each half is defined through a handle of its own, yet the
    // definition is one reference: no value may die before its last use.
    DDCGOptLevelScope level("StackSpaceAllocation");
    const IRType boolType(IRTypeKind::Bool);
    DDCGHarness h({boolType, int64, int64});
    IRProgram& p = h.program;
    uint32_t c = h.f.argument(0), a = h.f.argument(1), b = h.f.argument(2);
    // The halves are swapped between x and y, so both 128-bit values depend on both parameters,
    // and each has the select as its single use.
    uint32_t x = p.createBuildData128(a, b), y = p.createBuildData128(b, a);
    uint32_t s = p.createSelect(c, x, y);
    // Reads both halves of s, which gives s two uses. The subtraction is not emitted here; it only
    // has to exist when the uses are counted.
    p.createSub(p.createExtractData128(s, 0), p.createExtractData128(s, 1));
    p.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    // The definitions are emitted by hand in program order, as the select expects its operands to
    // be located already.
    compiler.emitBuildData128(x);
    compiler.emitBuildData128(y);
    for (uint32_t value : {x, y}) {
        SCOPED_TRACE(value == x ? "x" : "y");
        // A frame offset of -1 means that the value has no slot. Were each half's handle counted
        // as a reference, the value would be released right after its definition.
        EXPECT_NE(h.location(value).frameOffset, -1) << "alive until the select";
        // The one use left is the select; the definition's own reference is already gone.
        EXPECT_EQ(h.location(value).useCount, 1u);
    }
    compiler.emitSelect(static_cast<int32_t>(s));
    EXPECT_EQ(h.location(x).frameOffset, -1) << "the select was x's last use";
    EXPECT_NE(h.location(s).frameOffset, -1) << "alive until both extracts";
    // The two extracts are still to come, so defining both halves of s must not have taken
    // anything from their count.
    EXPECT_EQ(h.location(s).useCount, 2u);
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, DoubleComparisonsTreatNaNByTheirOrdering) {
    struct Case {
        const char* what;
        HandFramedFunction::Build build;
        std::function<bool(double a, double b)> expected;
    };
    // A pair with a NaN on either side is unordered; the comparisons with UO in their name hold
    // for such a pair, whatever the other operand is.
    auto unordered = [](double a, double b) { return std::isnan(a) || std::isnan(b); };
    const Case cases[] = {
        {"cmpeq is false with NaN", compare(&IRProgram::createCmpEq), [](double a, double b) { return a == b; }},
        {"cmpne is true with NaN", compare(&IRProgram::createCmpNe), [](double a, double b) { return a != b; }},
        {"cmpslt is false with NaN", compare(&IRProgram::createCmpSLt), [](double a, double b) { return a < b; }},
        {"cmpsuolt is true with NaN", compare(&IRProgram::createCmpSUOLt), [&](double a, double b) { return unordered(a, b) || a < b; }},
        {"cmpsle is false with NaN", compare(&IRProgram::createCmpSLe), [](double a, double b) { return a <= b; }},
        {"cmpsuole is true with NaN", compare(&IRProgram::createCmpSUOLe), [&](double a, double b) { return unordered(a, b) || a <= b; }},
        {"cmpult is cmpslt", compare(&IRProgram::createCmpULt), [](double a, double b) { return a < b; }},
        {"cmpule is cmpsle", compare(&IRProgram::createCmpULe), [](double a, double b) { return a <= b; }},
    };
    // Besides NaN the grid has both zeros, which differ in their bits but compare equal:
    // cmpeq(0.0, -0.0) is 1 and cmpslt(0.0, -0.0) is 0.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double inputs[] = {0.0, -0.0, 1.0, -1.0, 1.5, inf, -inf, nan};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandFramedFunction f(doubleType, doubleType, c.build, emitIntegerInstruction);
        // The pairs include NaN on the left, on the right and on both sides, so a condition that
        // treats only one operand order correctly is noticed.
        for (double a : inputs)
            for (double b : inputs) EXPECT_EQ(f.call(a, b), uint64_t(c.expected(a, b))) << a << " " << b;
    }
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, DoubleSelectBranchesInsteadOfMovingConditionally) {
    HandFramedFunction f(doubleType, doubleType, selectBy(&IRProgram::createCmpSLt), emitIntegerInstruction);
    std::string text(f.h.text.text());
    // x86 has conditional moves for general-purpose registers only, not for xmm registers, so a
    // double is chosen by jumping around a move.
    EXPECT_EQ(text.find("cmov"), std::string::npos) << text;
    EXPECT_NE(text.find("jnz .L"), std::string::npos) << text;
    EXPECT_NE(text.find("jmp .L"), std::string::npos) << text;
    const double inputs[] = {0.0, -1.0, 2.5, -std::numeric_limits<double>::infinity()};
    // The result arrives as raw bits, hence the bit_cast: for a = 2.5 and b = -1.0 the bits of
    // -1.0 are expected.
    for (double a : inputs)
        for (double b : inputs) EXPECT_EQ(f.call(a, b), std::bit_cast<uint64_t>(a < b ? a : b)) << a << " " << b;
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, ComparisonFeedingOnlyTheNextBranchFusesWithIt) {
    // The true block follows: one jump on the inverse condition, no bool
    BranchOnComparison fused(false);
    // The emitter has handled the condbr too, so a caller's loop over the instructions would not
    // emit it a second time.
    EXPECT_TRUE(fused.consumed);
    std::string text = fused.text();
    EXPECT_EQ(text.find("setl"), std::string::npos) << text;
    // a lies at rsp+16 and b at rsp+24; one of the two must be in a register for the cmp. The
    // inverse of a < b is a >= b, hence jge to the no block, the third in block order. Nothing may
    // follow the jump, as the yes block is reached by falling through.
    EXPECT_TRUE(text.ends_with("mov ebx, dword ptr [rsp+24]\ncmp dword ptr [rsp+16], ebx\njge .L" + std::to_string(fused.h.labelOf(fused.h.compiler->blockOrder[2])) + "\n")) << text;

    // Fusion off, or the bool also used behind the branch: SETL materialises it
    {
        // The scope ends before the next variant, so that each one differs from the fused case in
        // a single respect.
        DDCGOptLevelScope level("3");
        BranchOnComparison plain(false);
        // The condbr is left for the caller to emit, and reads the materialised bool.
        EXPECT_FALSE(plain.consumed);
        EXPECT_NE(plain.text().find("setl"), std::string::npos) << plain.text();
    }
    {
        // Tracing prints the values of instructions, so the comparison needs a result that can be
        // printed.
        TraceScope trace;
        BranchOnComparison traced(false);
        EXPECT_FALSE(traced.consumed);
        EXPECT_NE(traced.text().find("setl"), std::string::npos) << traced.text();
    }
    BranchOnComparison usedAfter(true);
    EXPECT_FALSE(usedAfter.consumed);
    EXPECT_NE(usedAfter.text().find("setl"), std::string::npos) << usedAfter.text();
}
//---------------------------------------------------------------------------
TEST(DDCGComparisons, OperandsReachTheCompareInAFormItTakes) {
    // Returns the text of the whole function, frame code included, which is why the cases look for
    // a fragment and not for equality.
    auto textOf = [](IRType type, HandFramedFunction::Build build) {
        HandFramedFunction f(type, type, build, emitIntegerInstruction);
        return std::string(f.h.text.text());
    };
    struct Case {
        const char* what;
        // Computed while the array is initialised, so all functions are compiled before the loop
        // looks at the first text.
        std::string text;
        const char* expected;
    };
    // An x86 cmp takes an immediate only as its second operand and at most one operand from
    // memory. 5 < a therefore becomes a > 5 with setg, and 0x123456789 <= a becomes a >=
    // 4886718345 with setae, whose constant first goes through rax. cmov has no 8-bit form, so
    // bytes are selected with bx.
    const Case cases[] = {
        {"a constant first trades places, the condition mirrored", textOf(int32, [](IRProgram& p, uint32_t a, uint32_t) { return p.createCmpSLt(p.constInt32(5), a); }), "cmp dword ptr [rsp+16], 5\nsetg bl\n"},
        {"a slot first takes the constant second as an immediate", textOf(int32, [](IRProgram& p, uint32_t a, uint32_t) { return p.createCmpSLt(a, p.constInt32(5)); }), "cmp dword ptr [rsp+16], 5\nsetl bl\n"},
        {"a constant beyond 32 bits goes into a register", textOf(int64, [](IRProgram& p, uint32_t a, uint32_t) { return p.createCmpULe(p.constInt64(0x123456789), a); }), "mov rax, 4886718345\ncmp qword ptr [rsp+16], rax\nsetae bl\n"},
        {"two slots: the second is loaded", textOf(int64, compare(&IRProgram::createCmpULt)), "mov rbx, qword ptr [rsp+24]\ncmp qword ptr [rsp+16], rbx\nsetb r12b\n"},
        {"select of bytes moves 16 bits", textOf(int8, [](IRProgram& p, uint32_t a, uint32_t b) { return p.createSelect(p.createIsNull(a), a, b); }), "cmovnz bx, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.text.find(c.expected), std::string::npos) << c.text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
