/*
 * Checks an IU's ids, its list of references, its nullability and its ownership through slots.
 * Constructing an IURefExpression enters it in the list of its IU, which counting, iteration and
 * rebinding then read or change. Deleting the IU walks the link the other way: the references
 * outlive it, lose their pointer and drop what they had cached. The id counter is shared state
 * that outlasts a single test, so the only test that expects fixed ids resets it first.
 */
#include "cts/algebra/plan/IU.hpp"
#include "test/cts/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iutest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::TestNode;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// Differs from integerType in the nullable bit alone, so a changed type in these tests can only
// mean changed nullability.
constexpr TypeWord nullableInteger = integerType | typeword::nullableBit;
}
//---------------------------------------------------------------------------
TEST(IU, IdsFollowCreationOrderAfterReset) {
    resetIUCounter();
    IU first(integerType, "a");
    IU second("b");
    EXPECT_EQ(first.id, 0u);
    EXPECT_EQ(second.id, 1u);
    EXPECT_EQ(second.type, 0u);
    // The earlier IUs are still alive here, so third gets the same id as first: ids are distinct
    // only between two resets.
    resetIUCounter();
    IU third(integerType, "c");
    EXPECT_EQ(third.id, 0u);
}
//---------------------------------------------------------------------------
TEST(IU, CountUses) {
    IU iu(integerType, "a");
    EXPECT_EQ(iu.countUses(0), 0u);
    EXPECT_FALSE(iu.hasSingleUse());
    std::vector<std::unique_ptr<IURefExpression>> refs;
    struct Case {
        uint32_t limit;
        // Indexed by the number of uses. A count that reaches the limit yields ~0u: with limit 3,
        // two uses give 2 and three give ~0u. Without uses the result is 0, even for limit 0 as
        // checked above.
        uint32_t expected[4];
    };
    // Results after 0, 1, 2 and 3 uses
    const Case cases[] = {{3, {0, 1, 2, ~0u}}, {1, {0, ~0u, ~0u, ~0u}}, {10, {0, 1, 2, 3}}};
    // Each round checks before it adds a reference, so round n sees exactly n uses.
    for (unsigned uses = 0; uses < 4; ++uses) {
        for (auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", uses " << uses);
            EXPECT_EQ(iu.countUses(c.limit), c.expected[uses]);
        }
        EXPECT_EQ(iu.hasSingleUse(), uses == 1);
        refs.push_back(std::make_unique<IURefExpression>(&iu));
    }
}
//---------------------------------------------------------------------------
TEST(IU, UsesAreMostRecentFirstAndSurviveRebinding) {
    IU a(integerType, "a"), b(nullableInteger, "b");
    IURefExpression r1(&a), r2(&a), r3(&a);
    std::vector<IURefExpression*> order;
    for (IURefExpression* ref : a.uses()) order.push_back(ref);
    EXPECT_EQ(order, (std::vector<IURefExpression*>{&r3, &r2, &r1}));

    // Replacing an IU by itself must neither lose nor duplicate entries.
    a.replaceUses(&a);
    EXPECT_EQ(a.countUses(10), 3u);
    a.replaceUses(&b);
    EXPECT_EQ(a.firstUse(), nullptr);
    EXPECT_EQ(b.countUses(10), 3u);
    for (IURefExpression* ref : b.uses()) {
        EXPECT_EQ(ref->getIU(), &b);
        // The references were created with the non-nullable type, so rebinding must also refresh
        // their type from the new IU.
        EXPECT_EQ(ref->getType(), nullableInteger);
    }
}
//---------------------------------------------------------------------------
TEST(IU, DeletingAnIUUnbindsItsReferences) {
    auto iu = std::make_unique<IU>(integerType, "a");
    TestNode parent;
    auto* ref = static_cast<IURefExpression*>(parent.add(std::make_unique<IURefExpression>(iu.get())));
    IURefExpression first(iu.get()), last(iu.get());
    // Fill the caches before the deletion; otherwise the checks below would hold without any
    // invalidation.
    ref->getEstimate(nullptr);
    parent.updateHash();
    iu.reset();
    EXPECT_EQ(first.getIU(), nullptr);
    EXPECT_EQ(last.getIU(), nullptr);
    // The list ran last, first, ref, so this link led to ref until the deletion cleared it.
    EXPECT_EQ(first.getNextUse(), nullptr);
    EXPECT_EQ(ref->getIU(), nullptr);
    EXPECT_FALSE(ref->getCachedEstimate());
    EXPECT_FALSE(ref->hasValidHash());
    // The parent refers to the IU only through its child, so invalidation has to climb.
    EXPECT_FALSE(parent.hasValidHash());
}
//---------------------------------------------------------------------------
TEST(IU, ForcedNullability) {
    IU iu(integerType, "a");
    iu.forceNullable();
    EXPECT_EQ(iu.type, nullableInteger);
    EXPECT_TRUE(iu.nullabilityForced);
    {
        // Bound while the type is nullable; the end of this scope destroys it, which lets the next
        // restore succeed.
        IURefExpression ref(&iu);
        EXPECT_TRUE(ref.hasForcedNullability());
        // A nullable reference keeps the IU nullable
        iu.restoreNullability();
        EXPECT_EQ(iu.type, nullableInteger);
    }
    iu.restoreNullability();
    EXPECT_EQ(iu.type, integerType);
    // The flag records that nullability was once forced and survives the restore; only the type
    // tells the current state.
    EXPECT_TRUE(iu.nullabilityForced);
    // A new nullable reference does not make it nullable again
    IU nullable(nullableInteger, "b");
    IURefExpression other(&nullable);
    EXPECT_EQ(iu.type, integerType);

    // Already nullable: the flag stays clear and restoring keeps the type
    nullable.forceNullable();
    EXPECT_FALSE(nullable.nullabilityForced);
    nullable.restoreNullability();
    EXPECT_EQ(nullable.type, nullableInteger);
}
//---------------------------------------------------------------------------
TEST(IU, OwningSlots) {
    // No operator lives at these addresses, so the slot functions may store producers but not read
    // through them.
    auto* producer = reinterpret_cast<Operator*>(uintptr_t(0x100));
    auto* other = reinterpret_cast<Operator*>(uintptr_t(0x200));
    IUSlot slot;
    attachIU(slot, producer, std::make_unique<IU>(integerType, "a"));
    EXPECT_EQ(slot->producer, producer);
    setIUProducer(slot, other);
    EXPECT_EQ(slot->producer, other);
    IUSlot detached = detachIU(slot);
    EXPECT_FALSE(slot);
    EXPECT_EQ(detached->producer, nullptr);

    // Bound to the IU about to be replaced: it becomes null below because assigning to a filled
    // slot destroys the old IU.
    IURefExpression ref(detached.get());
    assignIU(detached, producer, std::make_unique<IU>(integerType, "b"));
    EXPECT_EQ(detached->producer, producer);
    EXPECT_EQ(ref.getIU(), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
