#include "DDCGTestHarness.hpp"
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgbranchestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using Kind = DDCGFunctionCompiler::JumpKind;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64(IRTypeKind::Int64);
const IRType doubleType(IRTypeKind::Double);
const IRType boolType(IRTypeKind::Bool);
const IRType data128(IRTypeKind::Data128);
//---------------------------------------------------------------------------
/// ".L" and a label number
std::string labelText(uint32_t label) { return ".L" + std::to_string(label); }
//---------------------------------------------------------------------------
/// Fills n bytes of code (int3), standing for other instructions
void pad(CodeBuffer& code, uint32_t n) {
    std::memset(code.reserve(n), 0xCC, n);
    code.setCursor(code.getCursor() + n);
}
//---------------------------------------------------------------------------
/// In the insertion block: p = phi [value from entry]; p + p; return. Returns p.
uint32_t addPhiOf(IRProgram& program, uint32_t value, uint32_t entry) {
    uint32_t p = program.createPhi(program.typeCodeOf(value), 1);
    program.setPhiIncoming(p, 0, value, entry);
    program.createAdd(p, p);
    program.createReturnVoid();
    return p;
}
//---------------------------------------------------------------------------
/// The edge move of a phi from an unloaded value: through rax from slot to slot
std::string slotToSlotText(DDCGHarness& h, uint32_t value, uint32_t phi) {
    return "mov rax, qword ptr [rsp+" + std::to_string(h.location(value).frameOffset) + "]\nmov qword ptr [rsp+" + std::to_string(h.location(phi).frameOffset) + "], rax\n";
}
//---------------------------------------------------------------------------
/// Runs the debug text of moves (mov, movq, vmovq, movupd between registers,
/// [rsp+N] slots and immediates) on a model of registers and memory
void simulateMoves(const std::string& text, std::map<std::string, int64_t>& state) {
    std::istringstream lines(text);
    std::string line;
    auto operand = [](std::string text) {
        for (const char* width : {"qword ptr ", "dword ptr ", "word ptr ", "byte ptr "})
            if (text.rfind(width, 0) == 0) text = text.substr(std::strlen(width));
        return text;
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line.back() == ':') continue;
        size_t blank = line.find(' '), comma = line.find(", ");
        std::string mnemonic = line.substr(0, blank);
        ASSERT_TRUE(mnemonic == "mov" || mnemonic == "movq" || mnemonic == "vmovq" || mnemonic == "movupd") << line;
        std::string destination = operand(line.substr(blank + 1, comma - blank - 1)), source = operand(line.substr(comma + 2));
        bool immediate = std::isdigit(static_cast<unsigned char>(source[0])) || source[0] == '-';
        if (!immediate) ASSERT_TRUE(state.count(source)) << "reads " << source << " before any write: " << line;
        state[destination] = immediate ? std::stoll(source) : state[source];
    }
}
//---------------------------------------------------------------------------
/// A loop H whose phis take the argument a on entry and, on the back edge
/// H -> H, the phi of the given index (-1: a again)
struct PhiLoop : DDCGHarness {
    uint32_t a, loop;
    std::vector<uint32_t> phis;
    std::vector<int> inputs;

    PhiLoop(IRType type, std::vector<int> inputs) : DDCGHarness({type, boolType}), inputs(inputs) {
        a = f.argument(0);
        loop = program.createBlock(f.function, "H");
        uint32_t exit = program.createBlock(f.function, "X");
        program.createBr(loop);
        program.setInsertBlock(loop);
        IRTypeCode code = program.typeCodeOf(a);
        for (size_t index = 0; index < inputs.size(); ++index) phis.push_back(program.createPhi(code, 2));
        for (size_t index = 0; index < inputs.size(); ++index) {
            program.setPhiIncoming(phis[index], 0, a, f.entry);
            program.setPhiIncoming(phis[index], 1, inputs[index] < 0 ? a : phis[inputs[index]], loop);
        }
        program.createCondBr(f.argument(1), loop, exit);
        program.setInsertBlock(exit);
        program.createReturnVoid();
    }
    /// Where a value's part lives now: its pinned register, else its slot
    std::string home(uint32_t value, unsigned part = 0) {
        ValueLocation& l = location(value);
        if (l.has(part, ValueLocation::pinnedFlag)) return registerOf(value, part);
        return "[rsp+" + std::to_string(l.frameOffset + 8 * static_cast<int32_t>(part)) + "]";
    }
    /// The back edge's moves from a state in which part p of phi k holds 100 + k + 1000 p
    /// and a holds 7 + 1000 p; checks that every phi then holds what its input held before the edge
    /// Returns the number of pinned phis.
    uint32_t checkBackEdge(bool pinnedPhis) {
        DDCGFunctionCompiler& c = start();
        // Locations made in the entry block are pinned when the level allows it
        if (!pinnedPhis) enter(1);
        for (uint32_t value : phis) c.initValueLocation(location(value), static_cast<int32_t>(value), nullptr, nullptr);
        c.initValueLocation(location(a), static_cast<int32_t>(a), nullptr, nullptr);
        if (pinnedPhis) enter(1);
        std::map<std::string, int64_t> state;
        uint32_t pinned = 0;
        unsigned parts = location(a).partCount();
        for (unsigned part = 0; part < parts; ++part) {
            state[home(a, part)] = 7 + 1000 * part;
            for (size_t index = 0; index < phis.size(); ++index) state["[rsp+" + std::to_string(location(phis[index]).frameOffset + 8 * static_cast<int32_t>(part)) + "]"] = 100 + static_cast<int64_t>(index) + 1000 * part;
        }
        for (uint32_t value : phis) pinned += location(value).has(0, ValueLocation::pinnedFlag);
        EmissionMark mark(*this);
        std::vector<ValueRef> kept;
        c.emitEdgeMoves(loop, loop, kept);
        EXPECT_EQ(kept.size(), phis.size());
        simulateMoves(mark.text(), state);
        for (unsigned part = 0; part < parts; ++part) {
            for (size_t index = 0; index < phis.size(); ++index) {
                int64_t expected = (inputs[index] < 0 ? 7 : 100 + inputs[index]) + 1000 * part;
                EXPECT_EQ(state[home(phis[index], part)], expected) << "phi " << index << " part " << part << "\n" << mark.text();
            }
        }
        EXPECT_EQ(c.getLockedMask() & ~registermask::calleeSaved, 0u) << "the temporaries were given back";
        return pinned;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, JumpsAreShortOnlyBackwardsWithinReach) {
    DDCGHarness h({});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    struct Case {
        const char* name;
        uint32_t distance;
        Kind kind;
        const char* bytes;
    };
    const Case cases[] = {
        {"jmp 126 back", 126, Kind::Jmp, "EB 80"},
        {"jmp 127 back", 127, Kind::Jmp, "E9 7C FF FF FF"},
        {"jne 126 back", 126, Kind::Jne, "75 80"},
        {"jne 127 back", 127, Kind::Jne, "0F 85 7B FF FF FF"},
        {"jo 0 back", 0, Kind::Jo, "70 FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t label = compiler.newLabel();
        h.code.bindLabel(label);
        pad(h.code, c.distance);
        EmissionMark mark(h);
        compiler.emitJumpToLabel(c.kind, label);
        EXPECT_EQ(mark.bytes(), c.bytes);
    }

    // Forward: always rel32, also for a label that ends up 2 bytes away
    uint32_t ahead = compiler.newLabel();
    EmissionMark mark(h);
    compiler.emitJumpToLabel(Kind::Ja, ahead);
    pad(h.code, 2);
    h.code.bindLabel(ahead, &h.text);
    EXPECT_EQ(mark.bytes(), "0F 87 02 00 00 00 CC CC");
    EXPECT_EQ(mark.text(), "ja " + labelText(ahead) + "\n" + labelText(ahead) + ":\n");
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, EveryConditionHasItsInverse) {
    // x86 pairs each condition with its negation in the opcode's low bit
    const Kind conditions[] = {Kind::Je, Kind::Jne, Kind::Jz, Kind::Jnz, Kind::Jl, Kind::Jle, Kind::Jg, Kind::Jge, Kind::Jb, Kind::Jbe, Kind::Ja, Kind::Jae, Kind::Jo, Kind::Jno};
    DDCGHarness h({});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    uint32_t label = compiler.newLabel();
    h.code.bindLabel(label);
    for (Kind kind : conditions) {
        SCOPED_TRACE(static_cast<int>(kind));
        Kind inverse = DDCGFunctionCompiler::inverseJump(kind);
        EXPECT_EQ(DDCGFunctionCompiler::inverseJump(inverse), kind);
        uint64_t before = h.code.offset();
        compiler.emitJumpToLabel(kind, label);
        compiler.emitJumpToLabel(inverse, label);
        const uint8_t* bytes = h.code.data() + before;
        EXPECT_EQ(bytes[0] ^ bytes[2], 1) << "short opcodes";
        EXPECT_EQ(bytes[0] & 0xF0, 0x70);
    }
    EXPECT_EQ(DDCGFunctionCompiler::inverseJump(Kind::Jmp), Kind::Jmp);
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, LabelAddressIsRipRelative) {
    DDCGHarness h({});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    // Forward, patched when bound 3 bytes behind the instruction
    uint32_t ahead = compiler.newLabel();
    EmissionMark forward(h);
    compiler.emitLoadLabelAddress(registerCodeFor(gpr::r9, SizeCode::Qword), ahead);
    pad(h.code, 3);
    h.code.bindLabel(ahead);
    EXPECT_EQ(forward.bytes(), "4C 8D 0D 03 00 00 00 CC CC CC");
    EXPECT_EQ(forward.text(), "lea r9, [rip+" + labelText(ahead) + "]\n");
    // Backward: label at the instruction's start, 7 bytes before its end
    uint32_t back = compiler.newLabel();
    h.code.bindLabel(back);
    EmissionMark backward(h);
    compiler.emitLoadLabelAddress(registerCodeFor(gpr::rax, SizeCode::Qword), back);
    EXPECT_EQ(backward.bytes(), "48 8D 05 F9 FF FF FF");
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, JumpToBlockEmitsTheEdgeMovesThenTheJump) {
    // entry: br X; X: p = phi [a from entry]; use p
    for (bool fallThrough : {true, false}) {
        SCOPED_TRACE(fallThrough ? "fall-through" : "jump");
        DDCGOptLevelScope level("StackSpaceAllocation");
        DDCGHarness h({int64});
        uint32_t a = h.f.argument(0);
        uint32_t x = h.program.createBlock(h.f.function, "X");
        h.program.createBr(x);
        h.program.setInsertBlock(x);
        uint32_t p = addPhiOf(h.program, a, h.f.entry);
        DDCGFunctionCompiler& compiler = h.start();
        EmissionMark mark(h);
        compiler.emitJumpToBlock(x, fallThrough);
        std::string moves = slotToSlotText(h, a, p);
        EXPECT_EQ(mark.text(), moves + (fallThrough ? "" : "jmp " + labelText(h.labelOf(x)) + "\n"));
        EXPECT_TRUE(compiler.keptOperands.empty()) << "released after the jump";
        EXPECT_EQ(compiler.getLockedMask(), 0u);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, TwoWayBranchFallsIntoTheNextBlock) {
    // entry: condbr c, X, Y; X and Y return; the order is entry, X, Y
    DDCGHarness h({boolType});
    uint32_t x = h.program.createBlock(h.f.function, "X"), y = h.program.createBlock(h.f.function, "Y");
    h.program.createCondBr(h.f.argument(0), x, y);
    for (uint32_t block : {x, y}) {
        h.program.setInsertBlock(block);
        h.program.createReturnVoid();
    }
    DDCGFunctionCompiler& compiler = h.start();
    ASSERT_EQ(compiler.nextBlockIndex, x);
    struct Case {
        const char* name;
        uint32_t trueBlock, falseBlock;
        std::string text;
    };
    const Case cases[] = {
        {"true target next: the inverse to the false target", x, y, "je " + labelText(h.labelOf(y)) + "\n"},
        {"false target next", y, x, "jne " + labelText(h.labelOf(y)) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmissionMark mark(h);
        compiler.emitTwoWayBranch(Kind::Jne, c.trueBlock, c.falseBlock, false, false);
        EXPECT_EQ(mark.text(), c.text);
        EXPECT_EQ(mark.bytes().substr(0, 5), c.text[1] == 'e' ? "0F 84" : "0F 85") << "a forward jump is near";
        EXPECT_EQ(mark.bytes().size(), std::string("0F 84 00 00 00 00").size());
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, IsolatedConditionalJumpSkipsItsMoves) {
    // entry: condbr c, X, Y; Y: p = phi [a from entry]
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64, boolType});
    uint32_t a = h.f.argument(0);
    uint32_t x = h.program.createBlock(h.f.function, "X"), y = h.program.createBlock(h.f.function, "Y");
    h.program.createCondBr(h.f.argument(1), x, y);
    h.program.setInsertBlock(x);
    h.program.createReturnVoid();
    h.program.setInsertBlock(y);
    uint32_t p = addPhiOf(h.program, a, h.f.entry);
    DDCGFunctionCompiler& compiler = h.start();
    // Both rounds read a: it must outlive its references
    ValueRef input = compiler.operandOf(static_cast<int32_t>(a));
    h.location(a).useCount = 0;
    for (bool isolate : {true, false}) {
        SCOPED_TRACE(isolate ? "isolated" : "moves on both paths");
        uint32_t skip = h.code.labelCount();
        EmissionMark mark(h);
        compiler.emitConditionalJumpToBlock(Kind::Jl, y, false, isolate);
        std::string moves = slotToSlotText(h, a, p);
        std::string jumpToY = labelText(h.labelOf(y)) + "\n";
        if (isolate)
            EXPECT_EQ(mark.text(), "jge " + labelText(skip) + "\n" + moves + "jmp " + jumpToY + labelText(skip) + ":\n");
        else
            EXPECT_EQ(mark.text(), moves + "jl " + jumpToY);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, BackEdgeWritesBackOnlyValuesLiveIntoItsTarget) {
    // entry: m = a + a; br L. L: i = phi [a from entry, n from L]; n = i + a;
    // condbr c, L, X. X: m + n; return. At L's branch the back edge is
    // jumped and X follows: n, defined in L, is not live into L (its next
    // use there follows a new definition); m, defined before the loop, is.
    DDCGOptLevelScope level("StackSpaceAllocation");
    DDCGHarness h({int64, boolType});
    uint32_t a = h.f.argument(0), c = h.f.argument(1);
    uint32_t loop = h.program.createBlock(h.f.function, "L"), exit = h.program.createBlock(h.f.function, "X");
    uint32_t m = h.program.createAdd(a, a);
    h.program.createBr(loop);
    h.program.setInsertBlock(loop);
    uint32_t i = h.program.createPhi(h.program.typeCodeOf(a), 2);
    uint32_t n = h.program.createAdd(i, a);
    h.program.setPhiIncoming(i, 0, a, h.f.entry);
    h.program.setPhiIncoming(i, 1, n, loop);
    h.program.createCondBr(c, loop, exit);
    h.program.setInsertBlock(exit);
    h.program.createAdd(m, n);
    h.program.createReturnVoid();
    struct Case {
        const char* name;
        uint32_t value;
        bool spilled;
    };
    const Case cases[] = {{"defined in the loop block", n, false}, {"defined before the loop", m, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDCGFunctionCompiler& compiler = h.start();
        h.enter(h.positionOf(loop));
        ASSERT_EQ(compiler.nextBlockIndex, exit);
        ValueRef ref = compiler.makeValueRef(static_cast<int32_t>(c.value));
        ref.assignRegister(true, false, true);
        ValueLocation& l = h.location(c.value);
        l.set(0, ValueLocation::dirtyFlag);
        ref.unlock();
        std::string spill = "mov qword ptr [rsp+" + std::to_string(l.frameOffset) + "], " + registerName(l.registerCode(0)) + "\n";
        EmissionMark mark(h);
        uint32_t forget = compiler.prepareRegistersForBranch(nullptr);
        EXPECT_EQ(mark.text(), c.spilled ? spill : "");
        EXPECT_EQ(forget, 0u) << "the fall-through keeps the registers";
        EXPECT_EQ(l.has(0, ValueLocation::dirtyFlag), !c.spilled);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, WriteBacksOnlyTheJumpNeedsGoToAStubBehindTheBlocks) {
    // entry: m = a + a; condbr c, Y, X; X: return; Y: m + a; return. X
    // follows the entry: m is written back on the jump to Y only, in a stub,
    // and stays newer than its slot on the fall-through. (A double: integers
    // would be pinned in callee-saved registers and need no write-back.)
    DDCGOptLevelScope level("FuseComparisonAndBranch");
    DDCGHarness h({doubleType, boolType});
    uint32_t a = h.f.argument(0), c = h.f.argument(1);
    uint32_t x = h.program.createBlock(h.f.function, "X"), y = h.program.createBlock(h.f.function, "Y");
    uint32_t m = h.program.createAdd(a, a);
    h.program.createCondBr(c, y, x);
    h.program.setInsertBlock(x);
    h.program.createReturnVoid();
    h.program.setInsertBlock(y);
    h.program.createAdd(m, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ASSERT_EQ(compiler.nextBlockIndex, x);
    ValueRef ref = compiler.makeValueRef(static_cast<int32_t>(m));
    ref.assignRegister(true, false, true);
    ValueLocation& l = h.location(m);
    l.set(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag);
    ref.unlock();
    std::string spill = "movq qword ptr [rsp+" + std::to_string(l.frameOffset) + "], " + registerName(l.registerCode(0)) + "\n";
    uint32_t stub = h.code.labelCount();
    EmissionMark mark(h);
    compiler.emitTwoWayBranch(Kind::Jne, y, x, false, false);
    EXPECT_EQ(mark.text(), "jne " + labelText(stub) + "\n");
    EXPECT_TRUE(l.has(0, ValueLocation::dirtyFlag | ValueLocation::currentFlag));
    EmissionMark stubMark(h);
    compiler.emitEdgeStubs();
    EXPECT_EQ(stubMark.text(), labelText(stub) + ":\n" + spill + "jmp " + labelText(h.labelOf(y)) + "\n");
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, PhiSwapGoesThroughOneTemporary) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    PhiLoop h(int64, {1, 0});
    h.checkBackEdge(false);
    // The first phi's input to the temporary, the second phi written, then the first from the temporary
    auto slot = [&](int index) { return "qword ptr [rsp+" + std::to_string(h.location(h.phis[index]).frameOffset) + "]"; };
    std::string expected = labelText(h.labelOf(h.loop)) + ":\nmov rax, " + slot(1) + "\nmov rcx, " + slot(0) + "\nmov " + slot(1) + ", rcx\nmov " + slot(0) + ", rax\n";
    EXPECT_EQ(std::string(h.text.text().substr(h.text.text().find(labelText(h.labelOf(h.loop)) + ":"))), expected);
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, ParallelCopyGivesEveryPhiItsInputsOldValue) {
    struct Case {
        const char* name;
        std::vector<int> inputs;
    };
    const Case cases[] = {
        {"swap", {1, 0}},
        {"two swaps and a copy of the second between them", {1, 0, 3, 4, 3}},
        {"rotation of three", {1, 2, 0}},
        {"chain", {1, 2, -1}},
        {"self and a copy of it", {0, 0}},
        {"two cycles interleaved", {2, 3, 0, 1}},
        {"one input read by three", {-1, 0, 0, 0}},
    };
    for (const char* level : {"StackSpaceAllocation", "RegisterAllocation"}) {
        DDCGOptLevelScope scope(level);
        bool pinned = std::strcmp(level, "RegisterAllocation") == 0;
        for (const Case& c : cases) {
            struct Type {
                const char* name;
                IRType type;
                bool pinnable;
            };
            for (const Type& type : {Type{"int64", int64, true}, Type{"double", doubleType, false}, Type{"data128", data128, false}}) {
                SCOPED_TRACE(std::string(level) + " " + c.name + " " + type.name);
                PhiLoop h(type.type, c.inputs);
                uint32_t pinnedPhis = h.checkBackEdge(pinned && type.pinnable);
                if (pinned && type.pinnable && c.inputs.size() == 2) EXPECT_GT(pinnedPhis, 0u) << "the pinned form is covered";
                if (!pinned || !type.pinnable) EXPECT_EQ(pinnedPhis, 0u);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(DDCGBranches, ConditionalBranchIsolatesEdgesWhoseMovesClobberTheOtherEdge) {
    /// Runs emitConditionalBranch at the end of the block at a position; returns the flags
    struct Flags {
        bool isolateTrue, isolateFalse;
    };
    auto flagsOf = [](DDCGHarness& h, uint32_t position, uint32_t condbr, BranchTargets expected, bool withLiveness = true) {
        DDCGFunctionCompiler& compiler = h.start(withLiveness);
        if (position) h.enter(position);
        Flags flags{};
        BranchTargets seen{};
        auto callback = [&](BranchTargets targets, bool trueFlag, bool falseFlag) {
            seen = targets;
            flags = {trueFlag, falseFlag};
        };
        compiler.emitConditionalBranch(static_cast<int32_t>(condbr), BranchCallback(callback));
        EXPECT_EQ(seen.trueBlock, expected.trueBlock);
        EXPECT_EQ(seen.falseBlock, expected.falseBlock);
        EXPECT_EQ(h.code.offset(), 0u) << "the callback emits";
        return flags;
    };

    // entry: condbr c, T, F; T: n phis [a from entry], each used; F: return.
    // No phi is live in F: only a seventh phi makes the true edge isolated.
    // At Base, without liveness, any phi may be live in F.
    struct PhiCase {
        int count;
        bool base;
    };
    for (PhiCase c : {PhiCase{0, false}, PhiCase{6, false}, PhiCase{7, false}, PhiCase{0, true}, PhiCase{1, true}}) {
        int count = c.count;
        SCOPED_TRACE(std::to_string(count) + " phis" + (c.base ? " at Base" : ""));
        std::optional<DDCGOptLevelScope> level;
        if (c.base) level.emplace("Base");
        DDCGHarness h({int64, boolType});
        IRProgram& program = h.program;
        uint32_t t = program.createBlock(h.f.function, "T"), f = program.createBlock(h.f.function, "F");
        uint32_t condbr = program.createCondBr(h.f.argument(1), t, f);
        program.setInsertBlock(t);
        std::vector<uint32_t> phis;
        for (int index = 0; index < count; ++index) {
            phis.push_back(program.createPhi(IRTypeCode::Int64, 1));
            program.setPhiIncoming(phis.back(), 0, h.f.argument(0), h.f.entry);
        }
        for (uint32_t phi : phis) program.createAdd(phi, phi);
        program.createReturnVoid();
        program.setInsertBlock(f);
        program.createReturnVoid();
        Flags flags = flagsOf(h, 0, condbr, {t, f}, !c.base);
        EXPECT_EQ(flags.isolateTrue, count >= 7 || (c.base && count > 0));
        EXPECT_FALSE(flags.isolateFalse);
    }

    // entry: br H; H: p = phi [a from entry, q from H]; q = p + a; condbr c, H, X;
    // X: r = phi [p from H]. The back edge overwrites p, which the edge to X reads.
    DDCGHarness h({int64, boolType});
    IRProgram& program = h.program;
    uint32_t a = h.f.argument(0);
    uint32_t loop = program.createBlock(h.f.function, "H"), exit = program.createBlock(h.f.function, "X");
    program.createBr(loop);
    program.setInsertBlock(loop);
    uint32_t p = program.createPhi(IRTypeCode::Int64, 2);
    uint32_t q = program.createAdd(p, a);
    program.setPhiIncoming(p, 0, a, h.f.entry);
    program.setPhiIncoming(p, 1, q, loop);
    uint32_t condbr = program.createCondBr(h.f.argument(1), loop, exit);
    program.setInsertBlock(exit);
    addPhiOf(program, p, loop);
    EXPECT_TRUE(flagsOf(h, 1, condbr, {loop, exit}).isolateTrue);
}
//---------------------------------------------------------------------------
TEST(DDCGSwitch, EmptySwitchJumpsToTheDefault) {
    DDCGHarness h({int64});
    uint32_t other = h.program.createBlock(h.f.function, "D");
    uint32_t position = h.program.createSwitch(h.f.argument(0), nullptr, 0, other);
    h.program.setInsertBlock(other);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    uint32_t defaultLabel = h.code.labelCount();
    EmissionMark mark(h);
    compiler.emitSwitch(static_cast<int32_t>(position));
    EXPECT_EQ(mark.text(), labelText(defaultLabel) + ":\njmp " + labelText(h.labelOf(other)) + "\n");
    EXPECT_EQ(mark.bytes(), "E9 00 00 00 00");
}
//---------------------------------------------------------------------------
namespace {
/// A function switching over its argument to one block per case value
struct SwitchFunction : DDCGHarness {
    std::vector<uint32_t> blocks;
    uint32_t otherwise, position;
    std::string emitted;

    SwitchFunction(IRType type, const std::vector<int64_t>& values) : DDCGHarness({type}) {
        std::vector<IRProgram::SwitchCase> cases;
        IRTypeCode code = program.typeCodeOf(f.argument(0));
        for (int64_t value : values) {
            blocks.push_back(program.createBlock(f.function, "C" + std::to_string(value)));
            cases.push_back({program.constInt(code, static_cast<uint64_t>(value)), blocks.back()});
        }
        otherwise = program.createBlock(f.function, "D");
        position = program.createSwitch(f.argument(0), cases.data(), static_cast<uint32_t>(cases.size()), otherwise);
        for (uint32_t block : blocks) {
            program.setInsertBlock(block);
            program.createReturnVoid();
        }
        program.setInsertBlock(otherwise);
        program.createReturnVoid();
        DDCGFunctionCompiler& compiler = start();
        // Labels: first the blocks', then the nodes', then the default's
        EmissionMark mark(*this);
        compiler.emitSwitch(static_cast<int32_t>(position));
        emitted = mark.text();
    }
    /// ".L" of the block of a case, in the order given
    std::string caseLabel(size_t index) { return labelText(labelOf(blocks[index])); }
};
}
//---------------------------------------------------------------------------
TEST(DDCGSwitch, ThreeCasesFormABalancedTree) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    SwitchFunction h(int64, {10, 20, 30});
    uint32_t node = static_cast<uint32_t>(h.blocks.size()) + 2;
    auto L = [&](uint32_t n) { return labelText(n); };
    std::string expected = "mov rbx, qword ptr [rsp+" + std::to_string(h.location(h.f.argument(0)).frameOffset) + "]\n";
    expected += L(node) + ":\ncmp rbx, 20\njb " + L(node + 1) + "\nja " + L(node + 2) + "\njmp " + h.caseLabel(1) + "\n";
    expected += L(node + 1) + ":\ncmp rbx, 10\njne " + L(node + 3) + "\njmp " + h.caseLabel(0) + "\n";
    expected += L(node + 2) + ":\ncmp rbx, 30\njne " + L(node + 3) + "\njmp " + h.caseLabel(2) + "\n";
    expected += L(node + 3) + ":\njmp " + labelText(h.labelOf(h.otherwise)) + "\n";
    EXPECT_EQ(h.emitted, expected);
    // cmp rbx, 20 (83 /7 ib), then jb and ja as 6-byte near jumps
    std::string bytes = h.bytesSince(0);
    EXPECT_NE(bytes.find("48 83 FB 14 0F 82 "), std::string::npos);
}
//---------------------------------------------------------------------------
TEST(DDCGSwitch, CaseOrderDoesNotMatter) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    const std::vector<int64_t> orders[] = {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {4, 1, 6, 2, 5, 3}};
    std::string first;
    for (const auto& order : orders) {
        SwitchFunction h(int64, order);
        // The blocks were created in the given order; compare by case value instead of label
        std::string text = h.emitted;
        std::string defaultJump = "jmp " + labelText(h.labelOf(h.otherwise)) + "\n";
        text.replace(text.find(defaultJump), defaultJump.size(), "jmp default\n");
        for (size_t index = 0; index < order.size(); ++index) {
            std::string label = h.caseLabel(index) + "\n";
            for (size_t at = text.find("jmp " + label); at != std::string::npos; at = text.find("jmp " + label)) text.replace(at, 4 + label.size(), "jmp case" + std::to_string(order[index]) + "\n");
        }
        if (first.empty())
            first = text;
        else
            EXPECT_EQ(text, first);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGSwitch, WideCaseValuesAreComparedThroughATemporary) {
    DDCGOptLevelScope level("StackSpaceAllocation");
    const IRType int32(IRTypeKind::Int32);
    {
        SwitchFunction h(int64, {int64_t(1) << 40});
        EXPECT_NE(h.emitted.find("mov rax, 1099511627776\ncmp rbx, rax\njne "), std::string::npos) << h.emitted;
    }
    {
        // -1 is 0xFFFFFFFF unsigned: the root, above 5
        SwitchFunction h(int32, {-1, 5});
        uint32_t node = static_cast<uint32_t>(h.blocks.size()) + 2;
        EXPECT_NE(h.emitted.find(labelText(node) + ":\nmov eax, 4294967295\ncmp ebx, eax\njb " + labelText(node + 1) + "\nja " + labelText(node + 2) + "\njmp " + h.caseLabel(0) + "\n"), std::string::npos) << h.emitted;
        EXPECT_NE(h.emitted.find(labelText(node + 1) + ":\ncmp ebx, 5\njne "), std::string::npos) << h.emitted;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
