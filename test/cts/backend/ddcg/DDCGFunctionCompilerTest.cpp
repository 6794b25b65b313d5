/*
 * Drives the register bookkeeping of DDCGFunctionCompiler directly, without compiling whole
 * functions. A test builds a small IR function in a Harness, calls start() to run the loop and
 * liveness analyses, then takes ValueRef and TempRegister handles and watches which registers they
 * get. Results are read from three places: the free, holding and locked masks, the ValueLocation
 * of a value, and the emitted code as bytes and as text. The IR must be finished before start(),
 * and handles must go before the compiler they point into. Many expectations depend on the order
 * in which handles are made, because each live handle narrows the choice for the next one.
 */
#include "cts/backend/ddcg/DDCGFunctionCompiler.hpp"
#include "HexText.hpp"
#include "cts/backend/ddcg/CodeBuffer.hpp"
#include "cts/backend/ddcg/TextBufferSink.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRTestSupport.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ddcgfunctioncompilertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::irtest;
using talvo::test::hexText;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const IRType int64(IRTypeKind::Int64);
const IRType int32(IRTypeKind::Int32);
const IRType doubleType(IRTypeKind::Double);
const IRType data128(IRTypeKind::Data128);
const IRType boolType(IRTypeKind::Bool);
//---------------------------------------------------------------------------
/// Sets optlevel for a scope
struct OptLevelScope {
    Setting& setting = *findSetting("optlevel");
    // A level name that the setting rejects fails the test here but does not stop it. Create the
    // scope before the Harness, so that the level is in force when the compiler is built and
    // analyses the function.
    explicit OptLevelScope(const char* level) { EXPECT_TRUE(setting.set(level)); }
    ~OptLevelScope() { setting.reset(); }
};
//---------------------------------------------------------------------------
/// A function under construction and, once built, a compiler positioned
/// at its first block with liveness computed
struct Harness {
    ProgramWithFunction f;
    // Refers into f, so it must stay declared after it.
    IRProgram& program = f.program;
    CodeBuffer code;
    // Receives the same instructions as the code buffer, but as assembly text. Tests compare both,
    // so an encoding slip and a printing slip can be told apart.
    TextBufferSink text;
    // Declared last and therefore destroyed first, while the program, code buffer and text sink it
    // was given still exist. Empty until start() runs, so location() must not be called earlier.
    std::unique_ptr<DDCGFunctionCompiler> compiler;

    explicit Harness(std::vector<IRType> parameters, IRType returnType = IRType()) : f(std::move(parameters), true, returnType) {}

    /// Analyses the finished function
    DDCGFunctionCompiler& start() {
        // From here on the function must not change: the analyses run once, and the value counter
        // passed to beginFunction is read after them. Blocks are then addressed by their position
        // in blockOrder, not by block id, so beginBlock(0) means the entry.
        compiler = std::make_unique<DDCGFunctionCompiler>(&program, code, &text);
        compiler->analyzeLoops(f.function);
        compiler->computeLiveness(f.function);
        compiler->beginFunction(program.function(f.function).valueCounter);
        compiler->beginBlock(0);
        return *compiler;
    }
    /// The bytes emitted since an offset
    std::string bytesSince(uint64_t offset) const { return hexText(code.data() + offset, code.data() + code.offset()); }
    /// The location of a value
    ValueLocation& location(uint32_t value) { return compiler->valueLocations[compiler->valueNumber(value)]; }
};
//---------------------------------------------------------------------------
/// One block computing v = a + a; started, with v in rbx, unlocked
struct OneValueInRbx : Harness {
    uint32_t v;
    ValueRef ref;

    OneValueInRbx() : Harness({int64}) {
        v = program.createAdd(f.argument(0), f.argument(0));
        program.createReturnVoid();
        start();
        ref = compiler->makeValueRef(static_cast<int32_t>(v));
        // The second argument asks for a load. v has not been computed, so false only hands out a
        // register and emits nothing. In an otherwise empty register file that register is rbx.
        ref.assignRegister(true, false, true);
        // Unlocking keeps v in rbx but lets others take the register away. This is the state the
        // eviction tests start from.
        ref.unlock();
    }
};
//---------------------------------------------------------------------------
/// The name of a register mask index at qword width (xmm for 16-31)
std::string nameOf(unsigned index) { return registerName(registerCodeForMaskIndex(index, SizeCode::Qword)); }
//---------------------------------------------------------------------------
/// Runs a call that must fail with the temporaries error
template <typename Call>
void expectOutOfTemporaries(Call call) {
    // Other exception types pass through and fail the calling test. Both the SQLSTATE and the
    // exact message are checked, because assignRegister reports the same error as the temporaries
    // when no register is left.
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "DDCGBackend ran out of temporary registers");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, FreeRegistersPreferCalleeSavedThenTheLowest) {
    // One block: nothing lives across blocks, so nothing is pinned
    Harness h({int64, int32, doubleType});
    uint32_t a = h.f.argument(0), k = h.f.argument(1), d = h.f.argument(2);
    // Two integer widths and a double, so that both register classes and the width of the printed
    // name are covered.
    uint32_t v = h.program.createAdd(a, a), w = h.program.createAdd(d, d), u = h.program.createAdd(k, k), z = h.program.createAdd(w, d);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    struct Case {
        uint32_t value;
        unsigned index;
        const char* code;
    };
    // The order matters. rbx is taken by v when u asks, so u gets the next callee-saved register,
    // printed as r12d because u has 32 bits. Doubles start at bit 20, which is 16 + 4, since
    // xmm0-xmm3 are not handed to values.
    const Case cases[] = {{v, gpr::rbx, "rbx"}, {w, 20, "xmm4"}, {u, gpr::r12, "r12d"}, {z, 21, "xmm5"}};
    // Keeps the handles alive, and with them the locks, until the test ends. Were they dropped
    // inside the loop, u could no longer be expected in r12.
    std::vector<ValueRef> handles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        handles.push_back(compiler.makeValueRef(static_cast<int32_t>(c.value)));
        handles.back().assignRegister(true, false, true);
        ValueLocation& l = h.location(c.value);
        EXPECT_FALSE(l.has(0, ValueLocation::pinnedFlag));
        EXPECT_EQ(l.registerIndex(0), c.index);
        EXPECT_STREQ(registerName(l.registerCode(0)), c.code);
        // A register that holds a value leaves the free mask. The locked mask is independent of
        // this: it says whether the register may be taken from its holder.
        EXPECT_TRUE(compiler.getHoldingMask() & (1u << c.index));
        EXPECT_FALSE(compiler.getFreeMask() & (1u << c.index));
        EXPECT_TRUE(compiler.getLockedMask() & (1u << c.index)) << "the handle locks it";
        // The record is the reverse link from register to value; eviction needs it to find the
        // location it must update.
        EXPECT_EQ(compiler.registerRecord(c.index).valuePos, static_cast<int32_t>(c.value));
    }
    EXPECT_EQ(h.code.offset(), 0u) << "no load was asked for";
    EXPECT_EQ(compiler.getFreeMask() & compiler.getHoldingMask(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, TemporariesTakeEmptyRegistersFirstAndNeverRspOrRbp) {
    // v sits in rbx, dirty and unlocked: temporaries take it only when nothing else is left
    OneValueInRbx h;
    DDCGFunctionCompiler& compiler = *h.compiler;
    uint32_t v = h.v;
    // Set by hand because no instruction wrote the register. The 0 selects the first part of the
    // value; a 16-byte value has two.
    h.location(v).set(0, ValueLocation::dirtyFlag);
    // The slot is reserved as soon as the value has a location, long before a store, so the offset
    // read here is the one the later spill must use.
    int32_t slot = h.location(v).frameOffset;

    std::vector<std::unique_ptr<TempRegister>> temporaries;
    std::vector<std::string> names;
    // Fourteen is the sixteen general registers less rsp and rbp.
    for (int index = 0; index < 14; ++index) {
        temporaries.push_back(std::make_unique<TempRegister>(compiler));
        // Sizes are in bytes. Only the first request asks for 4, which shows up as eax instead of
        // rax.
        names.push_back(registerName(temporaries.back()->acquireGPR(index == 0 ? 4 : 8)));
    }
    // Empty registers come in ascending order. rbx has bit 3 and would follow rdx, but it holds v
    // and so moves to the end of the list.
    const std::vector<std::string> expected = {"eax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rbx"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(h.text.text(), "mov qword ptr [rsp+" + std::to_string(slot) + "], rbx\n") << "the evicted dirty value is written back";
    EXPECT_FALSE(h.location(v).has(0, ValueLocation::hasRegisterFlag | ValueLocation::dirtyFlag));
    // 0xFFCF has the low sixteen bits set except 4 and 5, which are rsp and rbp. Bit 3 is now
    // locked by a temporary and no longer has anything to do with v.
    EXPECT_EQ(compiler.getLockedMask() & 0xFFFF, 0xFFCFu);
    expectOutOfTemporaries([&] { TempRegister(compiler).acquireGPR(8); });

    // Releasing one makes it the next temporary; a held temporary is returned at the new size
    temporaries[2]->release();
    TempRegister again(compiler);
    EXPECT_STREQ(registerName(again.acquireGPR(2)), "dx");
    // The second call on the same object keeps rdx and changes just the width, here from dx to dl.
    EXPECT_STREQ(registerName(again.acquireGPR(1)), "dl");

    // The xmm class: all sixteen, then the error
    std::vector<std::unique_ptr<TempRegister>> xmms;
    // Temporaries may use xmm0-xmm3 as well, which values do not get, so the sequence starts at
    // mask index 16.
    for (unsigned index = 0; index < 16; ++index) {
        xmms.push_back(std::make_unique<TempRegister>(compiler));
        EXPECT_EQ(nameOf(16 + index), registerName(xmms.back()->acquireXMM()));
    }
    expectOutOfTemporaries([&] { TempRegister(compiler).acquireXMM(); });
    xmms.clear();
    temporaries.clear();
    // `again` still holds rdx. The failed requests for a fifteenth general and a seventeenth xmm
    // temporary must have left no lock behind, or extra bits would show here.
    EXPECT_EQ(compiler.getLockedMask(), 1u << gpr::rdx) << "only the moved-to temporary is left";
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, FixedTemporariesEvictTheirRegister) {
    OneValueInRbx h;
    DDCGFunctionCompiler& compiler = *h.compiler;
    uint32_t v = h.v;
    TempRegister fixed(compiler);
    // The first argument is the register number, the second the width in bytes.
    EXPECT_STREQ(registerName(fixed.acquireFixed(gpr::rcx, 4)), "ecx");
    // The same object asks for another register, so it must first give rcx back. rbx is occupied
    // by v, which was never marked dirty, hence no store is needed before taking it.
    EXPECT_STREQ(registerName(fixed.acquireFixed(gpr::rbx, 8)), "rbx");
    EXPECT_FALSE(h.location(v).has(0, ValueLocation::hasRegisterFlag)) << "clean: evicted without a store";
    EXPECT_EQ(h.code.offset(), 0u);
    EXPECT_EQ(compiler.getLockedMask(), 1u << gpr::rbx) << "rcx was given back";
    // Asking again for the register already held only changes the width; nothing is evicted or
    // locked a second time.
    EXPECT_STREQ(registerName(fixed.acquireFixed(gpr::rbx, 1)), "bl");
    fixed.release();
    EXPECT_EQ(compiler.getLockedMask(), 0u);
    // rbx returns to the free mask and not to v, because the eviction has already cut the link
    // between them.
    EXPECT_TRUE(compiler.getFreeMask() & (1u << gpr::rbx));
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, TwoHandlesLockTheRegisterTwice) {
    Harness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t v = h.program.createAdd(a, a);
    // Both operands are v. Together with its definition that makes three counted uses, which the
    // last checks of this test rely on.
    h.program.createMul(v, v);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ValueRef first = compiler.makeValueRef(static_cast<int32_t>(v));
    first.assignRegister(true, false, true);
    ValueRef second = compiler.makeValueRef(static_cast<int32_t>(v));
    // This time a load is requested, yet none is emitted, because the location already marks the
    // register as current.
    second.assignRegister(true, true, true);
    second.lock();
    EXPECT_EQ(h.code.offset(), 0u) << "the register is current: no reload";
    unsigned r = h.location(v).registerIndex(0);
    // The count is per handle: one lock for `first` and one for `second`, however often lock() is
    // called on either.
    EXPECT_EQ(compiler.registerRecord(r).lockCount, 2u) << "locking a locked handle again counts nothing";

    // A moved handle keeps its lock; the moved-from one has none to give back
    ValueRef moved = std::move(first);
    EXPECT_TRUE(moved.isLocked());
    EXPECT_TRUE(first.isEmpty());
    // Releasing an emptied handle must do nothing. If it gave back a lock, the register could be
    // taken while `moved` still relies on it.
    first.release();
    EXPECT_EQ(compiler.registerRecord(r).lockCount, 2u);

    moved.release();
    // The bit in the locked mask is cleared only when the count reaches zero, so one remaining
    // handle is enough to protect the register.
    EXPECT_EQ(compiler.registerRecord(r).lockCount, 1u);
    EXPECT_TRUE(compiler.getLockedMask() & (1u << r)) << "still locked by the second handle";
    second.release();
    EXPECT_FALSE(compiler.getLockedMask() & (1u << r));
    // Three uses less the two released handles leave one. Until that is consumed, the value keeps
    // its register although nothing locks it.
    EXPECT_EQ(h.location(v).useCount, 1u) << "one use left: the register is still held";
    EXPECT_TRUE(compiler.getHoldingMask() & (1u << r));
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, ReleaseFreesAtTheEndOfTheLastBlock) {
    // entry: x = a + a; H: condbr c, B, X; B: y = x * x, back to H; X: return a.
    // x is live to X (position 3) but last referenced in B (position 2).
    struct Case {
        // The name of the optimization level, passed to the setting as it stands.
        const char* level;
        // Whether register and slot are given back after the last block, and whether the value
        // gets a pinned register when its location is created.
        bool freed, pinned;
    };
    // The levels build on each other: Base keeps register and slot to the end of the test, the
    // next level frees them, and the last one also pins.
    const Case cases[] = {{"Base", false, false}, {"StackSpaceAllocation", true, false}, {"RegisterAllocation", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Declared before the Harness, so the setting is restored only after the compiler of this
        // round is gone.
        OptLevelScope level(c.level);
        Harness h({int64, boolType}, int64);
        IRProgram& program = h.program;
        uint32_t a = h.f.argument(0), cond = h.f.argument(1);
        uint32_t header = program.createBlock(h.f.function, "H"), body = program.createBlock(h.f.function, "B"), exit = program.createBlock(h.f.function, "X");
        uint32_t x = program.createAdd(a, a);
        program.createBr(header);
        program.setInsertBlock(header);
        program.createCondBr(cond, body, exit);
        program.setInsertBlock(body);
        program.createMul(x, x);
        program.createBr(header);
        program.setInsertBlock(exit);
        program.createReturn(a);
        DDCGFunctionCompiler& compiler = h.start();
        // The positions used below hold only for the order entry 0, H 1, B 2, X 3. A different
        // order would make the later beginBlock calls meaningless, so the test stops here instead.
        ASSERT_EQ(compiler.blockOrder[2], body);

        ValueRef definition = compiler.makeValueRef(static_cast<int32_t>(x));
        ValueLocation& l = h.location(x);
        // A position in blockOrder, not a block id.
        EXPECT_EQ(l.lastBlock, 3u);
        EXPECT_EQ(l.has(0, ValueLocation::pinnedFlag), c.pinned);
        EXPECT_EQ(compiler.getPinnedCount(), c.pinned ? 1u : 0u);
        definition.assignRegister(true, false, true);
        unsigned r = l.registerIndex(0);
        EXPECT_EQ(r, gpr::rbx);
        int32_t slot = l.frameOffset;
        definition.release();
        // Called where the code of a block would end. Releasing a handle does not free the value
        // at once; this call decides whether it may go.
        compiler.releaseDeferredLocations();

        compiler.beginBlock(2);
        // Stands for the two operands of the multiplication. Each handle goes out of scope at the
        // end of its round and so consumes one use.
        for (int use = 0; use < 2; ++use) {
            ValueRef ref = compiler.makeValueRef(static_cast<int32_t>(x));
            ref.assignRegister(true, true, true);
        }
        EXPECT_EQ(h.code.offset(), 0u) << "the register stayed current";
        compiler.releaseDeferredLocations();
        // All uses are consumed by now, but position 2 is before lastBlock 3. Freeing here would
        // let another value overwrite x although the loop can run B again.
        EXPECT_EQ(l.frameOffset, slot) << "live in a later block";
        EXPECT_TRUE(compiler.getHoldingMask() & (1u << r));

        // X does not mention x, so no handle triggers anything here. The value has to be freed by
        // the end of its last block alone.
        compiler.beginBlock(3);
        compiler.releaseDeferredLocations();
        // An offset of -1 marks a location without a slot.
        EXPECT_EQ(l.frameOffset == -1, c.freed);
        EXPECT_EQ(static_cast<bool>(compiler.getHoldingMask() & (1u << r)), !c.freed);
        EXPECT_EQ(static_cast<bool>(compiler.getFreeMask() & (1u << r)), c.freed);
        EXPECT_EQ(compiler.getLockedMask(), 0u) << "the pin is given up with the value";
        EXPECT_EQ(compiler.getPinnedCount(), 0u);
        // Asks for a slot of the same size and compares offsets: a freed slot comes back, one
        // still in use cannot. The call changes the frame, so it has to come last.
        EXPECT_EQ(compiler.allocateSlot(8) == static_cast<uint32_t>(slot), c.freed) << "the slot is reused once freed";
    }
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, PinningKeepsToItsLimits) {
    // Eight integers, a double and a 16-byte value, all live from the entry into X
    std::vector<IRType> parameters(8, int64);
    // Arguments 0-7 are the integers, 8 is the double and 9 the 16-byte value.
    parameters.push_back(doubleType);
    parameters.push_back(data128);
    Harness h(parameters, data128);
    IRProgram& program = h.program;
    uint32_t exit = program.createBlock(h.f.function, "X");
    // The branch makes the arguments live across a block boundary. In a single block none of them
    // would be pinned.
    program.createBr(exit);
    program.setInsertBlock(exit);
    for (uint32_t index = 0; index < 9; ++index) program.createAdd(h.f.argument(index), h.f.argument(index));
    program.createReturn(h.f.argument(9));
    DDCGFunctionCompiler& compiler = h.start();
    auto ref = [&](uint32_t index) { return compiler.makeValueRef(static_cast<int32_t>(h.f.argument(index))); };
    // Gives the register index of a pinned value, or -1 if the value is not pinned.
    auto pinnedIn = [&](uint32_t index) -> int {
        ValueLocation& l = h.location(h.f.argument(index));
        return l.has(0, ValueLocation::pinnedFlag) ? static_cast<int>(l.registerIndex(0)) : -1;
    };

    std::vector<ValueRef> refs;
    // Asked for first, while no pin has been given out. The refusal therefore comes from the type
    // and not from a shortage of registers.
    for (uint32_t index : {8u, 9u}) refs.push_back(ref(index));
    EXPECT_EQ(pinnedIn(8), -1) << "a double";
    EXPECT_EQ(pinnedIn(9), -1) << "a 16-byte value";
    EXPECT_EQ(h.location(h.f.argument(9)).partCount(), 2u);

    const int calleeSaved[] = {gpr::rbx, gpr::r12, gpr::r13, gpr::r14, gpr::r15};
    // The handles are kept but never call assignRegister, so the register each integer has comes
    // from its pin.
    for (uint32_t index = 0; index < 5; ++index) {
        refs.push_back(ref(index));
        EXPECT_EQ(pinnedIn(index), calleeSaved[index]) << "integer " << index;
    }
    // 0xF008 is bit 3 for rbx plus bits 12-15 for r12-r15.
    EXPECT_EQ(compiler.getLockedMask(), 0xF008u) << "pins lock without handles";
    refs.push_back(ref(5));
    EXPECT_EQ(pinnedIn(5), -1) << "every callee-saved register is pinned";
    EXPECT_EQ(compiler.getPinnedCount(), 5u);

    // A fixed temporary takes rbx from its pin: the pin still counts, rbx is unlocked again
    TempRegister fixed(compiler);
    // The lock of a pin does not stop a request for this very register. Argument 0 loses rbx, but
    // its location stays counted as pinned.
    fixed.acquireFixed(gpr::rbx, 8);
    fixed.release();
    EXPECT_FALSE(h.location(h.f.argument(0)).has(0, ValueLocation::hasRegisterFlag));
    EXPECT_EQ(compiler.getPinnedCount(), 5u);

    // A dying operand gives its callee-saved register to the result: a sixth pin
    ValueRef donor = ref(1);
    // Starts as true so that the change to false is visible: the register already contains the
    // operand, so the result needs no load.
    bool needsLoad = true;
    ValueLocation& sixth = h.location(h.f.argument(6));
    compiler.initValueLocation(sixth, static_cast<int32_t>(h.f.argument(6)), &donor, &needsLoad);
    EXPECT_EQ(pinnedIn(6), gpr::r12);
    EXPECT_FALSE(needsLoad);
    EXPECT_FALSE(h.location(h.f.argument(1)).has(0, ValueLocation::hasRegisterFlag));
    EXPECT_EQ(compiler.registerRecord(gpr::r12).valuePos, static_cast<int32_t>(h.f.argument(6)));
    // The count follows pins given out, not registers in use. Arguments 0 and 1 have lost their
    // registers but still count, which with arguments 2, 3, 4 and 6 makes six.
    EXPECT_EQ(compiler.getPinnedCount(), 6u);

    // Six pins: no seventh, though rbx is free
    EXPECT_TRUE(compiler.getFreeMask() & (1u << gpr::rbx));
    ValueLocation& seventh = h.location(h.f.argument(7));
    compiler.initValueLocation(seventh, static_cast<int32_t>(h.f.argument(7)), nullptr, nullptr);
    // Being refused a pin is no failure. The location is set up as usual and can get an ordinary
    // register later.
    EXPECT_TRUE(seventh.exists());
    EXPECT_EQ(pinnedIn(7), -1);
    EXPECT_EQ(compiler.getPinnedCount(), 6u);
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, OuterLoopValueReadMostInTheInnerLoopIsPinned) {
    // entry -> O: base = a + a -> I: v0..v5 = a + k; condbr c, B, L. B reads
    // each v once, back to I. L: condbr c, O, X. base is read `reads` times
    // in B (the inner loop) or in L (the outer loop only).
    // The inner loop has six candidates read twice: its pins go to values
    // read at least twice, and base outranks them only when read more often
    // and read in the inner loop itself.
    struct Case {
        // How often `base` is read, apart from its definition.
        int reads;
        // Where these reads stand: in B when true, in L when false.
        bool inInnerLoop;
        bool pinned;
    };
    // The second row differs from the first only in the number of reads and from the third only in
    // the place, so each condition is tested on its own.
    const Case cases[] = {{1, true, false}, {3, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reads) + (c.inInnerLoop ? " inner" : " outer"));
        Harness h({int64, boolType});
        IRProgram& program = h.program;
        uint32_t a = h.f.argument(0), cond = h.f.argument(1);
        uint32_t outer = program.createBlock(h.f.function, "O"), inner = program.createBlock(h.f.function, "I"), body = program.createBlock(h.f.function, "B"), latch = program.createBlock(h.f.function, "L"), exit = program.createBlock(h.f.function, "X");
        program.createBr(outer);
        program.setInsertBlock(outer);
        uint32_t base = program.createAdd(a, a);
        program.createBr(inner);
        program.setInsertBlock(inner);
        std::vector<uint32_t> values;
        // Six candidates for five callee-saved registers: the inner loop alone has more demand
        // than it can satisfy. The constants 1 to 6 keep the additions distinct.
        for (int64_t k = 0; k < 6; ++k) values.push_back(program.createAdd(a, program.constInt64(k + 1)));
        program.createCondBr(cond, body, latch);
        program.setInsertBlock(body);
        for (uint32_t v : values) program.createXor(v, a);
        for (int read = 0; c.inInnerLoop && read < c.reads; ++read) program.createSub(base, a);
        program.createBr(inner);
        program.setInsertBlock(latch);
        for (int read = 0; !c.inInnerLoop && read < c.reads; ++read) program.createSub(base, a);
        program.createCondBr(cond, outer, exit);
        program.setInsertBlock(exit);
        program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        // Has to run before the first handle is made, because makeValueRef already decides about
        // the pin.
        compiler.choosePinThresholds();
        // The only handle in this test. All registers are free, so a missing pin is the work of
        // the thresholds and not of a shortage.
        ValueRef definition = compiler.makeValueRef(static_cast<int32_t>(base));
        EXPECT_EQ(h.location(base).has(0, ValueLocation::pinnedFlag), c.pinned);
    }
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, PinMovesADirtyHolderAsideOnlyForAValueDyingInItsLoop) {
    // entry -> L: t0..t4 = a + k (read in L only), v = a + a; condbr c, B, X.
    // B reads v twice, back to L; X reads v when it lives beyond the loop.
    // The t's hold rbx and r12-r15 dirty when v is defined.
    for (bool livesBeyond : {false, true}) {
        SCOPED_TRACE(livesBeyond ? "live beyond the loop" : "dies in the loop");
        Harness h({int64, boolType});
        IRProgram& program = h.program;
        uint32_t a = h.f.argument(0), cond = h.f.argument(1);
        uint32_t loop = program.createBlock(h.f.function, "L"), body = program.createBlock(h.f.function, "B"), exit = program.createBlock(h.f.function, "X");
        program.createBr(loop);
        program.setInsertBlock(loop);
        std::vector<uint32_t> held;
        // Five values, one for each callee-saved register.
        for (int64_t k = 0; k < 5; ++k) held.push_back(program.createAdd(a, program.constInt64(k + 1)));
        // Their only reads are in L itself, so they do not live across blocks and hold their
        // registers without a pin.
        for (uint32_t t : held) program.createXor(t, a);
        uint32_t v = program.createAdd(a, a);
        program.createCondBr(cond, body, exit);
        program.setInsertBlock(body);
        program.createSub(v, a);
        program.createSub(v, a);
        program.createBr(loop);
        program.setInsertBlock(exit);
        // This one read decides the outcome: with it v is still needed in X, after the loop.
        if (livesBeyond) program.createSub(v, a);
        program.createReturnVoid();
        DDCGFunctionCompiler& compiler = h.start();
        compiler.choosePinThresholds();
        // Position 1 is L, the block that defines both the t's and v.
        compiler.beginBlock(1);
        std::vector<ValueRef> refs;
        for (uint32_t t : held) {
            refs.push_back(compiler.makeValueRef(static_cast<int32_t>(t)));
            refs.back().assignRegister(true, false, true);
            // The registers must be held but not locked, so that the pin could displace a holder
            // if it chose to.
            refs.back().unlock();
            // Dirty and current means that the register has the only valid copy. Whoever takes it
            // must either store the value or move it.
            h.location(t).set(0, ValueLocation::currentFlag | ValueLocation::dirtyFlag);
        }
        // The rest of the test assumes that t0 sits in rbx and that no pin exists yet, so it stops
        // if either is wrong.
        ASSERT_EQ(h.location(held[0]).registerIndex(0), static_cast<unsigned>(gpr::rbx));
        ASSERT_EQ(compiler.getPinnedCount(), 0u);
        uint64_t before = h.code.offset();
        // Making the handle is enough: the choice of the pin and the move of the old holder both
        // happen in this call.
        ValueRef definition = compiler.makeValueRef(static_cast<int32_t>(v));
        ValueLocation& first = h.location(held[0]);
        if (livesBeyond) {
            EXPECT_FALSE(h.location(v).has(0, ValueLocation::pinnedFlag));
            EXPECT_EQ(first.registerIndex(0), static_cast<unsigned>(gpr::rbx));
            // Without a pin, nothing may be emitted and t0 stays where it was.
            EXPECT_EQ(h.bytesSince(before), "");
            continue;
        }
        EXPECT_TRUE(h.location(v).has(0, ValueLocation::pinnedFlag));
        EXPECT_EQ(h.location(v).registerIndex(0), static_cast<unsigned>(gpr::rbx));
        // rbx and r12-r15 are taken, which leaves rdi (7) as the lowest register open to values;
        // rsi (6) is not among them.
        EXPECT_EQ(first.registerIndex(0), static_cast<unsigned>(gpr::rdi)) << "the holder moved to the lowest free register";
        // Both flags travel with the value: after the move rdi has the only valid copy, and the
        // slot is still out of date.
        EXPECT_TRUE(first.has(0, ValueLocation::dirtyFlag | ValueLocation::currentFlag));
        EXPECT_EQ(compiler.registerRecord(gpr::rdi).valuePos, static_cast<int32_t>(held[0]));
        // 48 is REX.W and 89 stores reg into r/m. DF is 11 011 111 in binary, so the source is 3
        // (rbx) and the target 7 (rdi).
        EXPECT_EQ(h.bytesSince(before), "48 89 DF") << "mov rdi, rbx; no spill";
    }
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, RotatingVictimSpillsOnlyDirtyHolders) {
    // Fourteen integers in one block; ten fill rbx, rdi and r8-r15, every second one dirty
    OptLevelScope level("StackSpaceAllocation");
    Harness h({int64});
    uint32_t a = h.f.argument(0);
    std::vector<uint32_t> values;
    // Each value reads the one before it; the first has no predecessor and reads a twice, so
    // back() is never called on an empty vector.
    for (int index = 0; index < 14; ++index) values.push_back(h.program.createAdd(index ? values.back() : a, a));
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    std::vector<ValueRef> refs;
    // Ten is the number of general registers open to values: five callee-saved ones, rdi and
    // r8-r11.
    for (int index = 0; index < 10; ++index) {
        refs.push_back(compiler.makeValueRef(static_cast<int32_t>(values[index])));
        refs.back().assignRegister(true, false, true);
        if (index % 2 == 0) h.location(values[index]).set(0, ValueLocation::dirtyFlag);
        refs.back().unlock();
    }
    // Only the low half is tested, since the xmm registers remain free but cannot take an integer.
    EXPECT_EQ(compiler.getFreeMask() & 0xFFFF, 0u);

    // Callee-saved registers went first, so rdi holds value 5 and r8 value 6.
    // Victims rotate from the cursor: rbx (dirty), rdi (clean), r8 (dirty)
    struct Case {
        // The register expected to be taken, as a mask index.
        unsigned victim;
        // The index in `values` of the value that loses this register.
        int holder;
        bool spilled;
    };
    // The cursor moves by register number and not by age: after rbx (3) comes rdi (7) with value
    // 5, although value 1 in r12 was assigned earlier.
    const Case cases[] = {{gpr::rbx, 0, true}, {gpr::rdi, 5, false}, {gpr::r8, 6, true}};
    for (int index = 0; index < 3; ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(nameOf(c.victim));
        uint64_t before = h.code.offset();
        size_t textBefore = h.text.text().size();
        ValueLocation& holder = h.location(values[c.holder]);
        // Values 10, 11 and 12 are the newcomers, each of which finds the class full and has to
        // displace a holder.
        ValueRef ref = compiler.makeValueRef(static_cast<int32_t>(values[10 + index]));
        ref.assignRegister(true, false, true);
        EXPECT_EQ(h.location(values[10 + index]).registerIndex(0), c.victim);
        EXPECT_FALSE(holder.has(0, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag));
        // A clean holder is dropped without code, because its register was not marked as newer
        // than the slot.
        std::string spill = c.spilled ? "mov qword ptr [rsp+" + std::to_string(holder.frameOffset) + "], " + nameOf(c.victim) + "\n" : "";
        EXPECT_EQ(h.text.text().substr(textBefore), spill);
        if (c.spilled) {
            // mov [rsp+disp8], reg: REX.W (plus REX.R for r8), 89, ModRM 01 reg 100, SIB 24, disp8
            std::string rex = c.victim >= 8 ? "4C" : "48";
            char modrm[4];
            // The shift binds tighter than the or. For rbx this gives 0x44 | 3 << 3 = 0x5C, for r8
            // the low three bits are 0 and the result is 0x44.
            std::snprintf(modrm, sizeof(modrm), "%02X", 0x44 | (c.victim & 7) << 3);
            char displacement[4];
            // Two hex digits match the instruction only while the offset fits a signed byte, that
            // is up to 127. The frame of this test is small enough.
            std::snprintf(displacement, sizeof(displacement), "%02X", static_cast<unsigned>(holder.frameOffset));
            EXPECT_EQ(h.bytesSince(before), rex + " 89 " + modrm + " 24 " + displacement);
        } else {
            EXPECT_EQ(h.code.offset(), before);
        }
        // Left unlocked like the first ten, so the following round again finds every holder
        // evictable.
        ref.unlock();
        refs.push_back(std::move(ref));
    }

    // With every register of the class locked there is no victim
    for (ValueRef& ref : refs) ref.lock();
    ValueRef last = compiler.makeValueRef(static_cast<int32_t>(values[13]));
    // Failing is the only way out: taking a locked register would destroy a value that a handle is
    // still using.
    expectOutOfTemporaries([&] { last.assignRegister(true, false, true); });
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, RegisterMovesAndSlotAccessBytes) {
    // The function has no values of its own, so every register named below is free and any lock
    // seen at the end comes from the emit calls.
    Harness h({int64});
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    auto x = [](unsigned n) { return xmmCodeForMaskIndex(16 + n); };
    // The size here is a code and not a byte count: 0 is a byte, 2 a dword and 3 a qword. The
    // emitStoreToFrame calls below take bytes instead, so 8 there corresponds to 3 here.
    auto r = [](unsigned n, unsigned size) { return registerCodeFor(n, size); };
    struct Case {
        const char* name;
        std::function<void()> emit;
        const char* bytes;
        const char* text;
    };
    // An immediate bound for an xmm register or a slot goes through rax, or eax, as a temporary. A
    // move to itself emits nothing. The store of dil needs the otherwise empty prefix 40, because
    // without it register number 7 at byte width means bh.
    const Case cases[] = {
        {"xmm to general", [&] { compiler.emitMoveRegister(r(gpr::rax, 3), x(3)); }, "C4 E1 F9 7E D8", "vmovq rax, xmm3\n"},
        {"general to xmm", [&] { compiler.emitMoveRegister(x(9), r(gpr::rax, 3)); }, "C4 61 F9 6E C8", "vmovq xmm9, rax\n"},
        {"xmm to itself", [&] { compiler.emitMoveRegister(x(1), x(1)); }, "", ""},
        {"xmm to xmm", [&] { compiler.emitMoveRegister(x(2), x(10)); }, "66 41 0F 10 D2", "movupd xmm2, xmm10\n"},
        {"general to general", [&] { compiler.emitMoveRegister(r(gpr::rbx, 3), r(gpr::rsi, 3)); }, "48 89 F3", "mov rbx, rsi\n"},
        {"immediate -1 into a dword", [&] { compiler.emitLoadOperand(r(gpr::r9, 2), Operand::imm(-1)); }, "41 B9 FF FF FF FF", "mov r9d, -1\n"},
        {"immediate -1 into xmm", [&] { compiler.emitLoadOperand(x(5), Operand::imm(-1)); }, "48 C7 C0 FF FF FF FF C4 E1 F9 6E E8", "mov rax, -1\nvmovq xmm5, rax\n"},
        {"xmm from a slot", [&] { compiler.emitLoadOperand(x(12), Operand::frameSlot(3, 16)); }, "F3 44 0F 7E 64 24 10", "movq xmm12, qword ptr [rsp+16]\n"},
        {"xmm into a slot", [&] { compiler.emitStoreToFrame(24, Operand::reg(x(4)), 8, false); }, "66 0F D6 64 24 18", "movq qword ptr [rsp+24], xmm4\n"},
        {"byte register into a slot", [&] { compiler.emitStoreToFrame(17, Operand::reg(r(gpr::rdi, 0)), 1, false); }, "40 88 7C 24 11", "mov byte ptr [rsp+17], dil\n"},
        {"immediate into a slot", [&] { compiler.emitStoreToFrame(32, Operand::imm(7), 4, false); }, "B8 07 00 00 00 89 44 24 20", "mov eax, 7\nmov dword ptr [rsp+32], eax\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases append to the same buffers, so each is compared from its own starting point.
        uint64_t before = h.code.offset();
        size_t textBefore = h.text.text().size();
        c.emit();
        EXPECT_EQ(h.bytesSince(before), c.bytes);
        EXPECT_EQ(h.text.text().substr(textBefore), c.text);
    }
    EXPECT_EQ(compiler.getLockedMask(), 0u) << "the temporaries were given back";
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, ReloadsReadTheSlotOrItsAddress) {
    OptLevelScope level("StackSpaceAllocation");
    Harness h({int64, doubleType, int32});
    uint32_t a = h.f.argument(0), d = h.f.argument(1), k = h.f.argument(2);
    uint32_t v = h.program.createAdd(a, a), w = h.program.createAdd(d, d), u = h.program.createAdd(k, k);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    struct Case {
        const char* name;
        uint32_t value;
        bool slotAddress;
        const char* text;
    };
    // The handles stay locked in `refs`, which is why the integer cases step through rbx, r12 and
    // r13. The percent sign stands for the frame offset, known only once the location exists.
    const Case cases[] = {
        {"integer", v, false, "mov rbx, qword ptr [rsp+%]\n"},
        {"double", w, false, "movq xmm4, qword ptr [rsp+%]\n"},
        {"dword", u, false, "mov r12d, dword ptr [rsp+%]\n"},
        {"slot address", a, true, "lea r13, byte ptr [rsp+%]\n"},
    };
    std::vector<ValueRef> refs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refs.push_back(compiler.makeValueRef(static_cast<int32_t>(c.value)));
        // Has to be set between making the handle and assigning the register. It says that the
        // value is the address of its slot, so the reload computes this address with lea and does
        // not read memory.
        if (c.slotAddress) h.location(c.value).flags |= ValueLocation::slotAddressFlag;
        size_t textBefore = h.text.text().size();
        // With the load requested, the register is not current yet, so exactly one instruction per
        // case is expected.
        refs.back().assignRegister(true, true, true);
        std::string expected = c.text;
        // Every text in the table must contain the percent sign; otherwise find() returns npos and
        // replace() throws.
        expected.replace(expected.find('%'), 1, std::to_string(h.location(c.value).frameOffset));
        EXPECT_EQ(h.text.text().substr(textBefore), expected);
    }
    // lea r13, [rsp+disp8]: REX.W.R, 8D, ModRM 01 101 100, SIB 24
    char lea[32];
    std::snprintf(lea, sizeof(lea), "4C 8D 6C 24 %02X", static_cast<unsigned>(h.location(a).frameOffset));
    // The instruction is five bytes long: prefix, opcode, ModRM, SIB and an 8-bit displacement. It
    // was emitted last, so it starts five bytes before the end.
    EXPECT_EQ(h.bytesSince(h.code.offset() - 5), lea);
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, StatePointerBecomesTheBaseOfStateSlots) {
    // (context, state, x): x lives in the state frame and is used twice
    Harness h({int64, int64, int64});
    uint32_t context = h.f.argument(0), state = h.f.argument(1), x = h.f.argument(2);
    uint32_t exit = h.program.createBlock(h.f.function, "X");
    // Makes the three parameters live across a block boundary, without which they would not be
    // pinned.
    h.program.createBr(exit);
    h.program.setInsertBlock(exit);
    h.program.createAdd(context, state);
    h.program.createAdd(x, x);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    std::vector<ValueRef> parameters;
    // The handles are made in parameter order, so context is the first to be pinned and gets rbx,
    // the register the state pointer will claim.
    for (uint32_t argument : {context, state, x}) {
        parameters.push_back(compiler.makeValueRef(static_cast<int32_t>(argument)));
        // Marks slots that are addressed from the state pointer and not from rsp. The reload of x
        // below depends on this.
        h.location(argument).set(0, ValueLocation::stateFrameFlag);
    }
    EXPECT_EQ(compiler.getPinnedCount(), 3u) << "all three were pinned at creation";
    // Read before binding, so that the extra use added there can be seen.
    uint32_t stateUses = h.location(state).useCount;
    // The order has to put the state pointer before x, since x can be loaded from the state frame
    // only once rbx contains its address.
    for (uint32_t index = 0; index < 3; ++index) compiler.bindStatePointer(parameters[index], static_cast<int32_t>(h.f.argument(index)));

    ASSERT_TRUE(compiler.hasStateBase());
    EXPECT_STREQ(registerName(compiler.getStateBaseRegister()), "rbx");
    ValueLocation& s = h.location(state);
    EXPECT_EQ(s.registerIndex(0), gpr::rbx);
    EXPECT_TRUE(s.has(0, ValueLocation::currentFlag));
    // The additional use keeps the count from reaching zero when the ordinary uses are consumed,
    // so the base register survives the whole function.
    EXPECT_EQ(s.useCount, stateUses + 1) << "never released";
    EXPECT_TRUE(compiler.getLockedMask() & (1u << gpr::rbx));
    EXPECT_EQ(compiler.registerRecord(gpr::rbx).valuePos, static_cast<int32_t>(state));
    EXPECT_EQ(compiler.getPinnedCount(), 3u) << "the state pointer's own pin was given up for rbx";
    // The first parameter lost rbx to the state pointer; x is pinned and reloaded from the state frame
    ValueLocation& lx = h.location(x);
    ASSERT_TRUE(lx.has(0, ValueLocation::pinnedFlag));
    // rsi is where the System V calling convention passes the second integer argument. The second
    // line uses rbx as its base and is correct only after the first.
    std::string expected = "mov rbx, rsi\nmov " + nameOf(lx.registerIndex(0)) + ", qword ptr [rbx+" + std::to_string(lx.frameOffset) + "]\n";
    EXPECT_EQ(h.text.text(), expected);
    // Three bytes as hex with two blanks are eight characters. F3 is 11 110 011 in binary: source
    // 6 (rsi), target 3 (rbx).
    EXPECT_EQ(h.bytesSince(0).substr(0, 8), "48 89 F3");

    // A handle on the state pointer locks and unlocks without taking rbx out of lockedMask
    ValueRef use = compiler.makeValueRef(static_cast<int32_t>(state));
    use.assignRegister(true, true, true);
    // For an ordinary value, giving back the last lock clears the bit. Here it must stay, or a
    // later request could overwrite the base of all state slots.
    use.release();
    EXPECT_TRUE(compiler.getLockedMask() & (1u << gpr::rbx));
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, EvictionAndDroppedRegisters) {
    OptLevelScope level("StackSpaceAllocation");
    Harness h({int64});
    uint32_t a = h.f.argument(0);
    uint32_t v = h.program.createAdd(a, a), w = h.program.createAdd(v, a), z = h.program.createAdd(w, a);
    h.program.createReturnVoid();
    DDCGFunctionCompiler& compiler = h.start();
    ValueRef rv = compiler.makeValueRef(static_cast<int32_t>(v)), rw = compiler.makeValueRef(static_cast<int32_t>(w)), rz = compiler.makeValueRef(static_cast<int32_t>(z));
    // Assigns rbx, r12 and r13 in this order and marks all three dirty, so that a store, if one
    // were wrongly made, would show in the code offset.
    for (ValueRef* ref : {&rv, &rw, &rz}) {
        ref->assignRegister(true, false, true);
        ref->getLocation().set(0, ValueLocation::dirtyFlag);
    }
    rv.unlock();
    rw.unlock();
    // evictRegisters forgets unlocked registers without a store and leaves the dirty bit
    compiler.evictRegisters(0xFFFFFFFF);
    EXPECT_EQ(h.code.offset(), 0u);
    EXPECT_FALSE(rv.getLocation().has(0, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag));
    // Differs from the eviction of a victim, which stores a dirty value and clears the bit. Here
    // the flag outlives the register, so it must not be read as proof that a register exists.
    EXPECT_TRUE(rv.getLocation().has(0, ValueLocation::dirtyFlag));
    EXPECT_TRUE(rz.getLocation().has(0, ValueLocation::hasRegisterFlag)) << "locked: kept";
    EXPECT_EQ(compiler.getHoldingMask(), 1u << gpr::r13);
    // dropRegister frees without a store and clears the dirty bit
    rz.dropRegister();
    EXPECT_FALSE(rz.getLocation().has(0, ValueLocation::hasRegisterFlag | ValueLocation::currentFlag | ValueLocation::dirtyFlag));
    EXPECT_EQ(compiler.getHoldingMask(), 0u);
    EXPECT_EQ(compiler.getLockedMask(), 0u);
    // The complete set open to values again: bits 3 and 7-15 are rbx, rdi and r8-r15, bits 20-31
    // are xmm4-xmm15. The clear bits are rax, rcx, rdx, rsp, rbp, rsi and xmm0-xmm3.
    EXPECT_EQ(compiler.getFreeMask(), 0xFFF0FF88u);
    EXPECT_EQ(h.code.offset(), 0u);
}
//---------------------------------------------------------------------------
TEST(DDCGFunctionCompiler, NotSupportedCarries0A000) {
    try {
        // Static, so no function or compiler has to be set up. The message must arrive unchanged,
        // and 0A000 is the SQLSTATE for an unsupported feature, distinct from the XX000 of running
        // out of registers.
        DDCGFunctionCompiler::raiseNotSupported("DDCGBackend does not support this");
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
        EXPECT_STREQ(e.what(), "DDCGBackend does not support this");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
