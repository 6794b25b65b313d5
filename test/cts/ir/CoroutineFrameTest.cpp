/*
 * Checks the frame that finalising computes for a coroutine: how many points it can resume at,
 * which values it saves across them, and where these and the function variables lie. The fixture
 * opens a coroutine with three arguments; a test emits instructions, keeps values alive through
 * use and calls frame last, since that finalises the program. In the expected layouts the first
 * slot is at offset 48, and variables follow the saved values.
 */
#include "cts/ir/CoroutineFrame.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace coroutineframetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Saved = std::vector<std::pair<uint32_t, uint32_t>>;
//---------------------------------------------------------------------------
/// A coroutine function of an i32 x, an i64 y and a pointer p, filled by the test
class CoroutineFrameTest : public ::testing::Test {
    protected:
    IRProgram program{false};
    uint32_t task = 0, x = 0, y = 0, p = 0, entry = 0;

    void SetUp() override {
        const IRFunction::Parameter parameters[3] = {{IRType(IRTypeKind::Int32), {}}, {IRType(IRTypeKind::Int64), {}}, {IRType(IRTypeKind::Int8, 1), {}}};
        task = program.createFunction("task", IRType(), parameters, 3, 1, nullptr, nullptr, IRFunction::coroutineFlag);
        // createFunction adds no leading arguments, unlike a FunctionBuilder of the coroutine
        // kind, so the ids follow the parameter order.
        x = program.function(task).arguments[0];
        y = program.function(task).arguments[1];
        p = program.function(task).arguments[2];
        entry = program.createBlock(task, {});
        program.setInsertBlock(entry);
    }
    /// Keeps a value alive by storing it
    void use(uint32_t value, const IRType& type) { program.createStore(type, value, p, nullptr, 0); }
    /// Finalises and returns the frame
    const CoroutineFrame& frame() {
        program.finalize();
        return *program.function(task).coroutineFrame;
    }
    /// The saved values
    Saved savedOf(const CoroutineFrame& frame) { return Saved(frame.savedValues.begin(), frame.savedValues.end()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CoroutineFrameTest, WithoutSuspensionOnlyVariables) {
    program.createFunctionVar(task, IRType(IRTypeKind::Int8));
    program.createFunctionVar(task, IRType(IRTypeKind::Int64));
    program.createReturnVoid();
    const CoroutineFrame& result = frame();
    EXPECT_EQ(result.resumePointCount, 0u);
    EXPECT_TRUE(result.savedValues.empty());
    // Offsets are listed in creation order but given out by size: the Int64 takes 48 to 55 and the
    // Int8 follows at 56. The frame ends right behind it, at 57, without padding.
    EXPECT_EQ(std::vector<uint32_t>(result.variableOffsets.begin(), result.variableOffsets.end()), (std::vector<uint32_t>{56, 48}));
    EXPECT_EQ(result.frameSize, 57u);
}
//---------------------------------------------------------------------------
TEST_F(CoroutineFrameTest, OnlyValuesUsedAfterASuspensionAreSaved) {
    IRType int32(IRTypeKind::Int32);
    uint32_t kept = program.createAdd(x, x);
    uint32_t before = program.createMul(x, x);
    // kept is read again after the resume, while before and handed have their last use no later
    // than it.
    uint32_t handed = program.createSub(kept, before);
    program.createResume(handed);
    use(program.createAdd(kept, x), int32);
    program.createReturnVoid();
    const CoroutineFrame& result = frame();
    EXPECT_EQ(result.resumePointCount, 1u);
    // x is read after the resume too, but it is an argument and does not appear among the saved
    // values.
    EXPECT_EQ(savedOf(result), (Saved{{kept, 48}}));
    // The Int32 ends at 48 + 4 = 52; the saved part is rounded up to a multiple of 16, hence 64.
    EXPECT_EQ(result.frameSize, 64u);
}
//---------------------------------------------------------------------------
TEST_F(CoroutineFrameTest, RegionsByDecreasingSlotSize) {
    IRType int32(IRTypeKind::Int32), pointer(IRTypeKind::Int8, 1), data128(IRTypeKind::Data128);
    uint32_t one = program.constInt64(1), two = program.constInt64(2);
    uint32_t word = program.createAdd(x, x);
    uint32_t wide = program.createBuildData128(y, y);
    uint32_t first = program.createGetElementPtr(IRType(IRTypeKind::Int8), p, &one, 1);
    uint32_t second = program.createGetElementPtr(IRType(IRTypeKind::Int8), p, &two, 1);
    program.createFunctionVar(task, IRType(IRTypeKind::Int64));
    program.createResume(x);
    use(word, int32);
    use(wide, data128);
    use(first, pointer);
    use(second, pointer);
    program.createReturnVoid();
    const CoroutineFrame& result = frame();
    // Slots do not follow the order of use: first 16 bytes for wide, then 8 for each pointer in
    // order of definition, then 4 for word.
    EXPECT_EQ(savedOf(result), (Saved{{wide, 48}, {first, 64}, {second, 72}, {word, 80}}));
    // word ends at 84, rounded up to 96. The Int64 variable starts there and takes the frame to
    // 104.
    EXPECT_EQ(result.variableOffsets.front(), 96u);
    EXPECT_EQ(result.frameSize, 104u);
}
//---------------------------------------------------------------------------
TEST_F(CoroutineFrameTest, ResultOfASuspendingCallIsNotSavedThere) {
    IRType int64(IRTypeKind::Int64);
    uint32_t inner = program.createFunction("inner", int64, nullptr, 0, 0, nullptr, nullptr, IRFunction::coroutineFlag);
    // A call to a coroutine suspends as well. Its result exists only once the caller resumes, so
    // it needs no slot here, and its last use comes before the second call.
    uint32_t result = program.createCall(inner, nullptr, 0);
    use(result, int64);
    uint32_t later = program.createAdd(y, y);
    // later is live across this call, which makes it the one saved value.
    program.createCall(inner, nullptr, 0);
    use(later, int64);
    program.createReturnVoid();
    const CoroutineFrame& computed = frame();
    EXPECT_EQ(computed.resumePointCount, 2u);
    EXPECT_EQ(savedOf(computed), (Saved{{later, 48}}));
}
//---------------------------------------------------------------------------
TEST_F(CoroutineFrameTest, ValuesLiveAroundALoopStaySaved) {
    // v is defined before the loop, used early in the loop body, and the loop suspends after that use
    IRType int32(IRTypeKind::Int32);
    uint32_t v = program.createMul(x, x);
    uint32_t loop = program.createBlock(task, {}), exit = program.createBlock(task, {});
    program.createBr(loop);
    program.setInsertBlock(loop);
    use(v, int32);
    // In block order nothing reads v after this point, but the branch back to loop leads to the
    // store again. An analysis that ignored the back edge would not save v.
    program.createResume(x);
    uint32_t again = program.createIsNull(program.createLoad(IRType(IRTypeKind::Bool), p, nullptr, 0));
    program.createCondBr(again, loop, exit);
    program.setInsertBlock(exit);
    program.createReturnVoid();
    const CoroutineFrame& result = frame();
    EXPECT_EQ(savedOf(result), (Saved{{v, 48}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
