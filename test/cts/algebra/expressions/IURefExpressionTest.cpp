/*
 * Checks how a reference registers itself with its IU and how its type, hash and estimate follow
 * that IU. The IU tracks its uses, so the tests look at the use count and the first use after
 * moves, clones, rebinding and remaps. The reference also keeps its own copy of the type, which
 * can become stale when the IU changes and needs an explicit refresh. The last test sends a
 * reference through the JSON plan text and back.
 */
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "test/cts/algebra/ExpressionTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iurefexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::TestNode;
//---------------------------------------------------------------------------
namespace {
// The form without NULLs. Setting the lowest bit, as in integerType | 1 below, gives the nullable
// type.
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Maps one IU onto another
struct SwapMapper : IUMapper {
    IU* from;
    IU* to;
    SwapMapper(IU* from, IU* to) : from(from), to(to) {}
    // Works in one direction only: the target maps to itself. The target may be null, which leaves
    // a reference without an IU.
    IU* map(IU* iu) override { return iu == from ? to : iu; }
};
}
//---------------------------------------------------------------------------
TEST(IURefExpression, MovesLeaveOneReferenceAtTheFront) {
    IU iu(integerType, "a");
    // A second use keeps the list from having just one entry, so the checks on the first use
    // really test the position.
    IURefExpression older(&iu);
    IURefExpression source(&iu);
    IURefExpression moved(std::move(source));
    // Reading the moved-from object is intended: the move must leave it without an IU, or the IU
    // would count three uses instead of two.
    EXPECT_EQ(source.getIU(), nullptr);
    EXPECT_EQ(iu.firstUse(), &moved);
    EXPECT_EQ(iu.countUses(10), 2u);

    IURefExpression assigned;
    // Without an IU there is no type to copy, so a placeholder stands in until the assignment
    // brings both.
    EXPECT_EQ(assigned.getType(), IURefExpression::placeholderType);
    assigned = std::move(moved);
    EXPECT_EQ(moved.getIU(), nullptr);
    EXPECT_EQ(iu.firstUse(), &assigned);
    EXPECT_EQ(assigned.getType(), integerType);
    EXPECT_EQ(iu.countUses(10), 2u);
    // A move assignment that first takes the IU and then clears its source would lose the binding
    // here, as both are the same object.
    assigned = std::move(assigned);
    EXPECT_EQ(assigned.getIU(), &iu);
}
//---------------------------------------------------------------------------
TEST(IURefExpression, RemapIUs) {
    // The types differ in nullability, so that a remap from one IU to the other shows up in the
    // type too.
    IU a(integerType, "a"), b(integerType | 1, "b");
    TestNode parent;
    // The parent takes ownership, and the raw pointer stays usable as long as the parent keeps the
    // node.
    auto* ref = static_cast<IURefExpression*>(parent.add(std::make_unique<IURefExpression>(&a)));
    // Fills the cached estimate and, with the next line, the parent's hash. Without both, the
    // checks for kept or dropped state would say nothing.
    ref->getEstimate(nullptr);
    parent.updateHash();

    // The reference points at a, which this mapper returns unchanged. A remap that changes nothing
    // must keep the caches.
    SwapMapper same(&b, &a);
    ref->remapIUs(same);
    EXPECT_TRUE(ref->getCachedEstimate());
    EXPECT_TRUE(parent.hasValidHash());

    SwapMapper toB(&a, &b);
    // A real change has to drop the estimate taken from the old IU and invalidate hashes up to the
    // parent. The type follows at once, with no separate updateType call.
    ref->remapIUs(toB);
    EXPECT_EQ(ref->getIU(), &b);
    EXPECT_EQ(ref->getType(), integerType | 1);
    EXPECT_FALSE(ref->getCachedEstimate());
    EXPECT_FALSE(parent.hasValidHash());

    SwapMapper toNull(&b, nullptr);
    ref->remapIUs(toNull);
    EXPECT_EQ(ref->getIU(), nullptr);
    // Unbinding also removes the reference from the IU's uses.
    EXPECT_EQ(b.firstUse(), nullptr);
}
//---------------------------------------------------------------------------
TEST(IURefExpression, EqualityHashingAndCloning) {
    // Both IUs have the same type, so only their identity can make the references unequal.
    IU a(integerType, "a"), b(integerType, "b");
    IURefExpression ra(&a), ra2(&a), rb(&b);
    EXPECT_TRUE(ra.equals(ra2));
    EXPECT_EQ(ra.getHash(), ra2.getHash());
    EXPECT_FALSE(ra.equals(rb));
    EXPECT_EQ(ra.getFlags(), expressionflags::isStrict | expressionflags::isValid);

    SwapMapper bToA(&b, &a);
    // The mapping applies to the argument: rb refers to b, which becomes a and then equals ra.
    EXPECT_TRUE(ra.equalsWithMapping(rb, bToA));
    // The mapped hash must equal the plain hash of the mapped form, otherwise a hash lookup would
    // miss what equalsWithMapping accepts.
    EXPECT_EQ(rb.hashWithMapping(bToA), ra.getHash());

    auto copy = ra.clone(nullptr);
    EXPECT_TRUE(copy->equals(ra));
    // Counts ra, ra2 and the clone; rb is registered with the other IU.
    EXPECT_EQ(a.countUses(10), 3u);
    EXPECT_FALSE(ra.evaluateConstant(false).has_value());
}
//---------------------------------------------------------------------------
TEST(IURefExpression, EstimateIsSharedFromTheIU) {
    IU a(integerType, "a"), b(integerType, "b");
    a.estimate = makeDistinctEstimate(7);
    IURefExpression ra(&a), rb(&b);
    EXPECT_EQ(ra.getEstimate(nullptr), a.estimate);
    // An IU without an estimate still yields an object to call, of kind Unknown.
    EXPECT_EQ(rb.getEstimate(nullptr)->kind(), ColumnEstimate::Kind::Unknown);
}
//---------------------------------------------------------------------------
TEST(IURefExpression, BindResolvedRefreshesTheType) {
    IU a(integerType, "a");
    IURefExpression ref(&a);
    // Changes the IU behind the back of the reference, whose own copy of the type is now stale.
    a.type = integerType | 1;
    // Plain binding leaves the stored type alone; bindResolved below copies it from the IU again.
    ref.bind(&a);
    EXPECT_EQ(ref.getType(), integerType);
    ref.bindResolved(&a);
    EXPECT_EQ(ref.getType(), integerType | 1);
    // Binding twice more to the same IU must not register further uses.
    EXPECT_EQ(a.countUses(10), 1u);
    a.type = integerType;
    // The first call takes over the changed type, the second finds nothing left to do.
    EXPECT_TRUE(ref.updateType());
    EXPECT_FALSE(ref.updateType());
}
//---------------------------------------------------------------------------
TEST(IURefExpression, SimplifyWithoutProducerOrOperatorChangesNothing) {
    IU a(integerType, "a");
    a.forceNullable();
    ExpressionPtr slot(nullptr, std::make_unique<IURefExpression>(&a));
    // Without a producer or operator there is nothing to show that NULLs cannot occur, so the
    // nullable type must stay.
    slot->simplify(nullptr, OptimizerPhase::UnnestDependentJoins, nullptr, slot, 0);
    EXPECT_EQ(slot->getType(), integerType | 1);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(IURefExpression, PlanJson) {
    IU a(integerType | 1, "a");
    IURefExpression reference(&a);
    std::string text = test::writeExpressionText(reference);
    // Position 0 means that the text starts with this prefix, not merely that it contains it.
    EXPECT_EQ(text.find("{\"expression\":\"iuref\", \"iu\":"), 0u) << text;
    PlanReader reader(nullptr);
    auto back = test::readExpressionText(reader, text);
    ASSERT_EQ(back->getKind(), ExpressionKind::IURef);
    auto& read = static_cast<IURefExpression&>(*back);
    ASSERT_NE(read.getIU(), nullptr);
    EXPECT_EQ(read.getType(), integerType | 1);
    EXPECT_EQ(read.getIU()->type, integerType | 1);
    // The IU is written as a nested object. The text is all that the reader gets here, so the name
    // and the nullable type have to come from it.
    EXPECT_NE(text.find("\"iu\":{\"iu\":\"a\""), std::string::npos) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
