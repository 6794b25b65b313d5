/*
 * Checks the typed value wrappers by emitting instructions into a small two-argument function and
 * comparing either the printed program or the value ids. Ids are known only once the code has been
 * emitted, so the expected texts are templates filled in at run time. Constants with equal content
 * share an id, which lets the folding tests compare ids directly. The variable tests follow stack
 * slots instead: a destroyed variable hands its slot back to the function builder it came from,
 * and later temporaries of the same type take it again.
 */
#include "cts/ir/IRValue.hpp"
#include "TypedFunctionSupport.hpp"
#include "infra/util/FormatText.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace irvaluetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
const IRType int32Type(IRTypeKind::Int32), int64Type(IRTypeKind::Int64);
}
//---------------------------------------------------------------------------
TEST(IRValue, BytePointerAccess) {
    const IRType pair = IRType::makeStruct(array<IRType, 2>{int64Type, int64Type}.data(), 2, false);
    struct Case {
        const char* name;
        // One offset goes to the constructor and one to load; only their sum counts, so 4 + 4
        // reads at byte 8.
        int32_t baseOffset, offset;
        IRType type;
        /// The lines, {0} the loaded value, {1} the first instruction
        const char* lines;
    };
    // A sum divisible by the size of the type becomes an index in the load itself: 8 / 4 = 2 for
    // int32 and 32 / 16 = 2 for the pair. 12 is no multiple of 8, so the int64 row needs a
    // byte-wise getelementptr first. Offset 0 gets no index at all. Doubled braces stand for
    // single ones, because these lines pass through formatText.
    const Case cases[] = {
        {"offset 0", 0, 0, int32Type, "  %{0} = load int32 %a\n"},
        {"int32 at 8", 4, 4, int32Type, "  %{0} = load int32 %a, i32 2\n"},
        {"int64 at 12", 12, 0, int64Type, "  %{1} = getelementptr int8 %a, i64 12\n  %{0} = load int64 %{1}\n"},
        {"pair at 32", 0, 32, pair, "  %{0} = load {{ int64 int64 }} %a, i32 2\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f(IRTypeKind::Int8, 1);
        uint32_t loaded = IRBytePtr(&f.codegen, f.a.id, c.baseOffset).load(c.offset, c.type);
        auto& instructions = f.program().block(f.entry()).instructions;
        auto it = instructions.begin();
        // A row that folds into the load has one instruction, so the size is checked before the
        // iterator moves on; first and loaded are then the same id.
        uint32_t first = *it, second = instructions.size() > 1 ? *++it : 0;
        EXPECT_EQ(f.text(), "define void @f(int8* %a, int8* %b) [\n] {\n1:\n" + formatText(c.lines, loaded, first, second) + "}\n");
    }
}
//---------------------------------------------------------------------------
TEST(IRValue, PointerArithmetic) {
    TwoArgumentFunction f(IRTypeKind::Int64, 1);
    IRPtr a(&f.codegen, f.a.id), b(&f.codegen, f.b.id);
    // Element 0 is the pointer itself, without an instruction; the text below accordingly shows no
    // getelementptr with index 0.
    EXPECT_EQ(a.elementAt(0, int64Type).id, a.id);
    // Computed as byte difference divided by element size: two ptrtoint, a sub and an sdiv by 8.
    IRInt64 distance = a.distance(b, int64Type);
    IRPtr third = a.elementAt(3, int64Type);
    // The member is addressed inside the store by the indexes 0 and 1, so no separate address
    // instruction appears.
    a.storeMember(1, IRType::makeStruct(array<IRType, 2>{int32Type, int64Type}.data(), 2, false), IRInt64(f.codegen, 5));
    auto& instructions = f.program().block(f.entry()).instructions;
    auto it = instructions.begin();
    // These three intermediate values have no wrapper in the test, so their ids are read from the
    // block in emission order.
    uint32_t left = *it, right = *++it, bytes = *++it;
    EXPECT_EQ(f.text(), formatText("define void @f(int64* %a, int64* %b) [\n] {{\n1:\n"
                                   "  %{0} = ptrtoint i64 %a\n"
                                   "  %{1} = ptrtoint i64 %b\n"
                                   "  %{2} = sub i64 %{0}, %{1}\n"
                                   "  %{3} = sdiv i64 %{2}, 8\n"
                                   "  %{4} = getelementptr int64 %a, i32 3\n"
                                   "  store {{ int32 int64 }} i64 5, %a, i32 0, i32 1\n"
                                   "}}\n",
                                   left, right, bytes, distance.id, third.id));
}
//---------------------------------------------------------------------------
TEST(IRValue, TemporariesReuseSlots) {
    TwoArgumentFunction f;
    // Plain ids outlive the variables, which is what allows a comparison after the slots were
    // released.
    uint32_t first, named;
    {
        IRVariable a = IRVariable::temp(f.codegen, int64Type);
        IRVariable b = IRVariable::temp(f.codegen, int64Type);
        EXPECT_NE(a.id, b.id);
        first = a.id;
        IRVariable other = IRVariable::temp(f.codegen, int32Type);
        EXPECT_NE(other.id, a.id);
        {
            // The move must clear the source. Otherwise both destructors would release the slot
            // and two later temporaries could share it.
            IRVariable moved = std::move(a);
            EXPECT_EQ(a.id, IRValue::noValue);
        }
        // The first slot is back in the pool
        IRVariable c = IRVariable::temp(f.codegen, int64Type);
        EXPECT_EQ(c.id, first);
    }
    {
        IRVariable v(f.codegen, int64Type, "v");
        named = v.id;
    }
    // A named variable's slot is reused too; the pool holds one slot per type and free slot
    EXPECT_EQ(f.builder->temporaries().size(), 4u);
    // Both int64 slots are free by now, so the check accepts either of them.
    IRVariable reused = IRVariable::temp(f.codegen, int64Type);
    EXPECT_TRUE(reused.id == named || reused.id == first);
}
//---------------------------------------------------------------------------
TEST(IRValue, SlotOfAnEndedFunctionIsNotReusedByTheNext) {
    // A plan step ends while a variable of it is alive; the next step's
    // temporary must be a slot of its own frame
    TwoArgumentFunction f;
    // The optional lets the test destroy the variable at a chosen moment, after its own builder is
    // gone and the next one is active.
    std::optional<IRVariable> kept;
    kept.emplace(f.codegen, int32Type, "kept");
    uint32_t slot = kept->id;
    f.builder.reset();
    FunctionBuilder next(f.codegen, FunctionName("g", 1, 1), IRType(), nullptr, 0, FunctionKind::Plain);
    // The slot belongs to the frame of the ended function, so this release must not put it into
    // the pool of the new builder.
    kept.reset();
    EXPECT_TRUE(next.temporaries().empty());
    IRVariable temp = IRVariable::temp(f.codegen, int32Type);
    EXPECT_NE(temp.id, slot);
    const auto& variables = f.program().function(next.getFunctionIndex()).variables;
    // Being a new id isn't enough: the slot must also be listed among the variables of the new
    // function.
    EXPECT_NE(std::find(variables.begin(), variables.end(), temp.id), variables.end());
}
//---------------------------------------------------------------------------
TEST(IRValue, BoolOperations) {
    TwoArgumentFunction f;
    IRBool x = IRInt64(&f.codegen, f.a.id) < IRInt64(&f.codegen, f.b.id);
    IRBool absent;
    // A default-constructed IRBool counts as absent, and combining with it returns the other
    // operand unchanged.
    EXPECT_EQ(absent.andIfPresent(x).id, x.id);
    EXPECT_EQ(x.orIfPresent(absent).id, x.id);
    EXPECT_EQ(IRBool(f.codegen, false).andIfPresent(x).id, f.program().constBool(false));
    EXPECT_EQ(IRBool(f.codegen, true).select(f.a.id, f.b.id), f.a.id);
    // Three answers: 1 for constant true, 2 for constant false, 0 for not constant. Testing the
    // result as a truth value would take constant false for true.
    EXPECT_EQ(IRBool(f.codegen, true).constantValue(), 1u);
    EXPECT_EQ(IRBool(f.codegen, false).constantValue(), 2u);
    EXPECT_EQ(x.constantValue(), 0u);
    EXPECT_FALSE(x.notOperand());
    EXPECT_EQ((!x).notOperand()->id, x.id);
    uint32_t before = static_cast<uint32_t>(f.program().block(f.entry()).instructions.size());
    // Emitted with swapped operands: x > false becomes false < x, an unsigned less-than whose
    // first operand is the constant.
    IRBool greater = x > IRBool(f.codegen, false);
    EXPECT_EQ(f.program().opcodeOf(greater.id), IROpcode::CmpULt);
    EXPECT_EQ(IRInstruction::word(f.program().record(greater.id), 6), f.program().constBool(false));
    EXPECT_GT(f.program().block(f.entry()).instructions.size(), before);
}
//---------------------------------------------------------------------------
TEST(IRValue, DoubleNegationOfZeroStaysPositive) {
    TwoArgumentFunction f(IRTypeKind::Double);
    // Negation is a subtraction from 0, and 0 - 0.0 is +0.0, whereas flipping the sign bit would
    // give -0.0.
    EXPECT_EQ((-IRDouble(f.codegen, 0.0)).id, f.program().constDouble(0.0));
    IRDouble negated = -IRDouble(&f.codegen, f.a.id);
    EXPECT_EQ(f.text(), formatText("define void @f(double %a, double %b) [\n] {{\n1:\n  %{0} = sub double 0, %a\n}}\n", negated.id));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
