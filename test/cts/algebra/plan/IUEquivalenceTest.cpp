/*
 * Checks how the right side of a dependent join is freed from the IUs it takes from the left. An
 * IUEquivalence keeps classes of IUs that predicates make equal and, apart from them, substitutes
 * for IUs; the UnnestingContext keeps what belongs to the whole join, such as the required IUs and
 * the domain. A rewrite goes down from an input slot, learns equalities at pinned operators and
 * ends by picking columns of the subtree or adding a scan of the domain. Afterwards
 * makeJoinCondition compares the required IUs with their substitutes, so it has to run last.
 */
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iuequivalencetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* iuOf(const Expression* expression) {
    // EXPECT records a mismatch but does not stop, so the cast below runs in any case; callers
    // have to pass a reference expression.
    EXPECT_EQ(expression->getKind(), ExpressionKind::IURef);
    return static_cast<const IURefExpression*>(expression)->getIU();
}
//---------------------------------------------------------------------------
/// Checks that e is "left IS NOT DISTINCT FROM right"
void expectIsComparison(const Expression* e, IU* left, IU* right) {
    // ASSERT leaves only this function on a mismatch, before the cast; the calling test goes on.
    ASSERT_EQ(e->getKind(), ExpressionKind::Compare);
    auto& comparison = const_cast<ComparisonExpression&>(static_cast<const ComparisonExpression&>(*e));
    EXPECT_EQ(comparison.getMode(), ComparisonMode::Is);
    EXPECT_EQ(iuOf(comparison.getLeft().get()), left);
    EXPECT_EQ(iuOf(comparison.getRight().get()), right);
}
//---------------------------------------------------------------------------
/// A dependent join: the outer scan (left) produces x and y, the right input
/// is a select with a condition over the inner scan (producing a and b)
struct DependentJoin {
    // The raw pointers stay valid while root lives, since it owns the whole tree. A rewrite may
    // put new operators between them.
    TestScan* outer;
    TestScan* inner;
    Select* select;
    OperatorPtr root;
    IU *x, *y, *a, *b;

    // The condition comes from a function because it needs the columns of this very plan. It is a
    // plain function pointer, so a lambda passed here cannot capture; it gets the plan as its
    // argument.
    explicit DependentJoin(std::unique_ptr<Expression> (*condition)(DependentJoin&)) {
        outer = new TestScan(1, 2);
        inner = new TestScan(2, 2);
        x = outer->column(0);
        y = outer->column(1);
        a = inner->column(0);
        b = inner->column(1);
        // condition sees a half-built plan: the scans and x, y, a and b are set, select and root
        // are not yet.
        select = new Select(OperatorPtr(inner), condition(*this));
        // The join's own condition is true, so a correlation can come only from the condition of
        // the select.
        root = OperatorPtr(makeJoin(outer, select, std::make_unique<ConstExpression>(Value::makeBool(boolType, true)), JoinType::Inner));
    }
    Join& join() { return static_cast<Join&>(*root); }
    OperatorPtr& rightSlot() { return *join().getInputSlot(1); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, FindRepresentativeInsertsOnRequest) {
    IU a(integerType, "a");
    UnnestingContext context(nullptr, nullptr, IUSet());
    IUEquivalence equivalence(&context);
    EXPECT_EQ(equivalence.findRepresentative(&a, false), nullptr);
    EXPECT_EQ(equivalence.findRepresentative(&a, true), &a);
    EXPECT_EQ(equivalence.findRepresentative(&a, false), &a);
    EXPECT_EQ(equivalence.substitute(&a), &a);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, EqualitiesHangTheLeftClassUnderTheRight) {
    IU a(integerType, "a"), b(integerType, "b"), c(integerType, "c"), d(integerType, "d");
    UnnestingContext context(nullptr, nullptr, IUSet());
    IUEquivalence equivalence(&context);
    auto ab = compareIUs(&a, &b);
    auto cd = compareIUs(&c, &d);
    auto bd = compareIUs(&b, &d);
    equivalence.addPredicateEqualities(ab.get());
    equivalence.addPredicateEqualities(cd.get());
    // In a = b the class of a goes under b, so the right operand becomes the representative. For b
    // = d the root b is hung under d, and a, found through b, ends at d too.
    EXPECT_EQ(equivalence.findRepresentative(&a, false), &b);
    EXPECT_EQ(equivalence.findRepresentative(&c, false), &d);
    equivalence.addPredicateEqualities(bd.get());
    // a -> b -> d: the whole chain now finds d
    for (IU* iu : {&a, &b, &c, &d}) EXPECT_EQ(equivalence.findRepresentative(iu, false), &d) << iu->name;
    // Repeating a known equality changes nothing
    equivalence.addPredicateEqualities(ab.get());
    EXPECT_EQ(equivalence.findRepresentative(&b, false), &d);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, OnlyPlainIUEqualitiesCount) {
    IU a(integerType, "a"), b(integerType, "b"), nullableB(integerType | typeword::nullableBit, "nb"), wide(bigintType, "w");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Expression>()> predicate;
        IU* right;
        bool united;
    };
    // Both forms contain a = b next to b < a. Under AND both have to hold, so the equality can be
    // taken; under OR a row may pass with the equality false.
    auto conjunction = [&](uint32_t operation) {
        std::vector<ExpressionPtr> arguments;
        arguments.emplace_back(nullptr, compareIUs(&a, &b));
        arguments.emplace_back(nullptr, compareIUs(&b, &a, ComparisonMode::Less));
        return std::unique_ptr<Expression>(std::make_unique<NaryExpression>(operation, std::move(arguments)));
    };
    const Case cases[] = {
        {"equal", [&] { return compareIUs(&a, &b); }, &b, true},
        {"is not distinct from", [&] { return compareIUs(&a, &b, ComparisonMode::Is); }, &b, true},
        {"types differ in nullability only", [&] { return compareIUs(&a, &nullableB); }, &nullableB, true},
        {"an equality inside AND", [&] { return conjunction(operation::And); }, &b, true},
        {"not equal", [&] { return compareIUs(&a, &b, ComparisonMode::NotEqual); }, &b, false},
        {"is distinct from", [&] { return compareIUs(&a, &b, ComparisonMode::IsNot); }, &b, false},
        {"types differ beyond nullability", [&] { return compareIUs(&a, &wide); }, &wide, false},
        {"an equality inside OR", [&] { return conjunction(operation::Or); }, &b, false},
        {"an operand that is no IU reference", [&] { return std::make_unique<ComparisonExpression>(ref(&a), std::make_unique<ConstExpression>(Value::makeInt32(integerType, 1)), ComparisonMode::Equal); }, &b, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnnestingContext context(nullptr, nullptr, IUSet());
        IUEquivalence equivalence(&context);
        auto predicate = c.predicate();
        equivalence.addPredicateEqualities(predicate.get());
        // Asked without inserting, so null means that the predicate did not enter a at all, not
        // merely that a and the right operand stayed apart.
        IU* representative = equivalence.findRepresentative(&a, false);
        if (c.united)
            EXPECT_EQ(representative, c.right);
        else
            EXPECT_EQ(representative, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, CopiesShareClassesButNotSubstitutions) {
    IU a(integerType, "a"), b(integerType, "b"), c(integerType, "c");
    UnnestingContext context(nullptr, nullptr, IUSet());
    IUEquivalence equivalence(&context);
    auto ab = compareIUs(&a, &b);
    equivalence.addPredicateEqualities(ab.get());
    equivalence.setSubstitution(&a, &c);
    equivalence.setSubstitution(&a, &b);
    EXPECT_EQ(equivalence.substitute(&a), &b);

    // The copy takes the context pointer and the classes but starts with no substitutes, so a maps
    // to itself there until one is set.
    IUEquivalence copy(equivalence);
    EXPECT_EQ(copy.getContext(), &context);
    EXPECT_EQ(copy.findRepresentative(&a, false), &b);
    EXPECT_EQ(copy.substitute(&a), &a);
    // They evolve independently
    auto bc = compareIUs(&b, &c);
    copy.addPredicateEqualities(bc.get());
    copy.setSubstitution(&b, &c);
    EXPECT_EQ(copy.findRepresentative(&a, false), &c);
    EXPECT_EQ(equivalence.findRepresentative(&a, false), &b);
    EXPECT_EQ(equivalence.substitute(&b), &b);

    IUSubstitutionMapper mapper(equivalence);
    EXPECT_EQ(mapper.map(&a), &b);
    EXPECT_EQ(mapper.map(&c), &c);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, TryReplaceLeavesThePinnedListFirst) {
    DependentJoin plan([](DependentJoin& p) { return compareIUs(p.a, p.x); });
    UnnestingContext context(plan.root.get(), nullptr, IUSet(&plan.x, 1));
    IUEquivalence equivalence(&context);
    // The equality is entered by hand because tryReplace is called directly here; in a full
    // rewrite it is learned from the condition of the select.
    auto learned = compareIUs(plan.a, plan.x);
    equivalence.addPredicateEqualities(learned.get());

    // Sorted by address, so which of the two stands first depends on the allocation. The checks
    // below therefore compare with the operator that must remain and not with a position.
    std::vector<Operator*> pinned{plan.select, plan.inner};
    std::sort(pinned.begin(), pinned.end());
    // Found: erased, but no replacement while another pinned operator remains
    EXPECT_FALSE(equivalence.tryReplace(plan.rightSlot(), pinned));
    EXPECT_EQ(pinned, std::vector<Operator*>{plan.inner});
    // Not found: the list stays
    EXPECT_FALSE(equivalence.tryReplace(plan.rightSlot(), pinned));
    EXPECT_EQ(pinned, std::vector<Operator*>{plan.inner});
    EXPECT_EQ(equivalence.substitute(plan.x), plan.x);
    // With the list empty the select's subtree produces a, equivalent to x
    pinned.clear();
    // Only now is the substitute set: x and a share a class, and the select passes a on from the
    // inner scan.
    EXPECT_TRUE(equivalence.tryReplace(plan.rightSlot(), pinned));
    EXPECT_EQ(equivalence.substitute(plan.x), plan.a);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, TryReplaceNeedsACandidateInsideTheSubtreeForEveryRequiredIU) {
    struct Case {
        const char* name;
        // The numbers follow the array ius in the loop below; {0, 2} is x = a, which makes a the
        // representative, and {2, 0} makes it x.
        std::vector<std::pair<int, int>> equalities; // indexes into {x, y, a, b}
        bool requireY;
        bool replaced;
    };
    // A candidate has to be in the class of the required IU, be produced below the slot and not be
    // required itself. In the last case x and y both go under a, so a becomes the substitute of
    // both.
    const Case cases[] = {
        {"x = a", {{0, 2}}, false, true},
        {"a = x, the other direction", {{2, 0}}, false, true},
        {"x in no equality", {{1, 2}}, false, false},
        {"x = y: y is produced outside the subtree", {{0, 1}}, false, false},
        {"x = y with both required: a required IU never serves", {{0, 1}}, true, false},
        {"x = a, y = b", {{0, 2}, {1, 3}}, true, true},
        {"x = a, y without candidate", {{0, 2}}, true, false},
        {"x = a = y: one IU serves both", {{0, 2}, {1, 2}}, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DependentJoin plan([](DependentJoin&) { return std::unique_ptr<Expression>(std::make_unique<ConstExpression>(Value::makeBool(boolType, true))); });
        IU* ius[] = {plan.x, plan.y, plan.a, plan.b};
        IUSet required(&plan.x, 1);
        if (c.requireY) required.insert(plan.y);
        UnnestingContext context(plan.root.get(), nullptr, required);
        IUEquivalence equivalence(&context);
        for (auto [l, r] : c.equalities) {
            auto predicate = compareIUs(ius[l], ius[r]);
            equivalence.addPredicateEqualities(predicate.get());
        }
        std::vector<Operator*> pinned;
        EXPECT_EQ(equivalence.tryReplace(plan.rightSlot(), pinned), c.replaced);
        for (IU* iu : required) {
            IU* substitute = equivalence.substitute(iu);
            // A failure must leave no partial result. With x = a and y required but in no
            // equality, x has a candidate, yet its substitute must still be x.
            if (!c.replaced) {
                EXPECT_EQ(substitute, iu);
                continue;
            }
            EXPECT_TRUE(substitute == plan.a || substitute == plan.b) << substitute->name;
            EXPECT_EQ(equivalence.findRepresentative(substitute, false), equivalence.findRepresentative(iu, false));
        }
    }
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, SelectEqualityReplacesTheOuterIU) {
    // x is required, the select a = x the only pinned operator
    DependentJoin plan([](DependentJoin& p) { return compareIUs(p.a, p.x); });
    UnnestingContext context(plan.root.get(), nullptr, IUSet(&plan.x, 1));
    IUEquivalence equivalence(&context);
    // With only the select in the list it is empty once the select has been visited, and the
    // replacement of x by a can follow without touching the scan.
    std::vector<Operator*> pinned{plan.select};
    Operator::rewriteIUsGuarded(equivalence, plan.rightSlot(), pinned);
    EXPECT_TRUE(pinned.empty());
    EXPECT_EQ(equivalence.substitute(plan.x), plan.a);
    // The condition became a = a, the subtree stayed
    EXPECT_EQ(plan.rightSlot().get(), plan.select);
    auto& condition = static_cast<ComparisonExpression&>(*plan.select->condition);
    EXPECT_EQ(iuOf(condition.getLeft().get()), plan.a);
    EXPECT_EQ(iuOf(condition.getRight().get()), plan.a);
    // No expression reads x any more, so the right side no longer depends on the outer scan.
    EXPECT_EQ(plan.x->firstUse(), nullptr);

    OperatorPtr magic;
    // One required IU gives a bare comparison and not a conjunction. Its mode is Is, so a null in
    // x finds the rows where a is null.
    ExpressionPtr joinCondition = context.makeJoinCondition(equivalence, magic);
    expectIsComparison(joinCondition.get(), plan.x, plan.a);
    EXPECT_FALSE(magic);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, JoinConditionComparesEveryRequiredIUAndPlacesTheDomain) {
    DependentJoin plan([](DependentJoin&) { return std::unique_ptr<Expression>(std::make_unique<ConstExpression>(Value::makeBool(boolType, true))); });
    {
        // Without required IUs there is nothing to compare, and the condition is the constant
        // true.
        UnnestingContext context(plan.root.get(), nullptr, IUSet());
        IUEquivalence equivalence(&context);
        OperatorPtr magic;
        EXPECT_TRUE(isBoolConstant(context.makeJoinCondition(equivalence, magic).get(), true));
    }
    IUSet required(&plan.x, 1);
    required.insert(plan.y);
    UnnestingContext context(plan.root.get(), nullptr, required);
    IUEquivalence equivalence(&context);
    equivalence.setSubstitution(plan.y, plan.b);
    auto* domain = new TestScan(3, 1);
    // A plain scan serves as the domain, since this test looks only at its handover: out of the
    // context, into magic, with the dependent join as parent.
    context.domain = OperatorPtr(domain);
    OperatorPtr magic;
    ExpressionPtr condition = context.makeJoinCondition(equivalence, magic);
    EXPECT_EQ(magic.get(), domain);
    EXPECT_EQ(domain->getParent(), plan.root.get());
    EXPECT_FALSE(context.domain);
    ASSERT_EQ(condition->getKind(), ExpressionKind::Nary);
    auto& arguments = static_cast<NaryExpression&>(*condition).getArguments();
    ASSERT_EQ(arguments.size(), 2u);
    // In required-IU order; a required IU without substitute is compared with itself
    expectIsComparison(arguments[0].get(), plan.x, plan.x);
    expectIsComparison(arguments[1].get(), plan.y, plan.b);
    magic.reset();
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, ContextDeletesADomainNotHandedOver) {
    auto* domain = new TestScan(3, 1);
    // The watcher only serves as owner of the reference. The reference does not keep its target
    // alive and turns null when the target is destroyed, which makes the deletion visible without
    // touching freed memory.
    TestScan watcher(4, 0);
    OperatorRef watch(&watcher);
    watch.set(domain);
    {
        UnnestingContext context(nullptr, nullptr, IUSet());
        context.domain = OperatorPtr(domain);
    }
    EXPECT_EQ(watch.get(), nullptr);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, SharedProducerIsRewrittenOnce) {
    // The producer select a = x is read by two temp scans under the dependent join
    auto* outer = new TestScan(1, 1);
    auto* inner = new TestScan(2, 1);
    IU* x = outer->column(0);
    IU* a = inner->column(0);
    auto* producer = new Select(OperatorPtr(inner), compareIUs(a, x));
    // Called once for each scan, because each needs a mapping with its own output IU; both read a.
    auto element = [&] {
        std::vector<OutputMapping> elements;
        elements.emplace_back(a, std::make_unique<IU>(a->type, "copy"));
        return elements;
    };
    // The first scan owns the producer, the second only refers to it. breakerSlot therefore gives
    // the same slot for both, the one that holds the producer.
    auto* first = new TempScan(OperatorPtr(producer), element());
    auto* second = new TempScan(static_cast<Operator*>(producer), element());
    auto* both = makeJoin(first, second, std::make_unique<ConstExpression>(Value::makeBool(boolType, true)), JoinType::Inner);
    OperatorPtr root(makeJoin(outer, both, std::make_unique<ConstExpression>(Value::makeBool(boolType, true)), JoinType::Inner));
    EXPECT_EQ(second->breakerSlot(), first->breakerSlot());
    ASSERT_NE(first->breakerSlot(), nullptr);
    EXPECT_EQ(first->breakerSlot()->get(), producer);

    CorrelatedUsersByRoot accessors;
    // The key is the root of the shared subtree and the list names the operators in it that use
    // outer IUs, here the producer itself.
    accessors[producer] = {producer};
    UnnestingContext context(root.get(), &accessors, IUSet(&x, 1));
    IUEquivalence equivalence(&context);
    for (TempScan* scan : {first, second}) {
        SCOPED_TRACE(scan == first ? "first scan" : "second scan");
        // Each scan starts with a fresh list holding the producer, which lies below the scan.
        // Handling the first scan rewrites the producer; the second has to take the stored result
        // and only adds its own column.
        std::vector<Operator*> pinned{producer};
        Operator::rewriteIUsGuarded(equivalence, *both->findInputSlot(scan), pinned);
        // A new column reads the producer's substitute under the required IU's name
        auto& column = scan->getOutput().back();
        EXPECT_EQ(scan->getOutput().size(), 2u);
        EXPECT_EQ(iuOf(column.originalIU.get()), a);
        EXPECT_EQ(column.iu->name, x->name);
        EXPECT_EQ(column.iu->type, x->type);
        EXPECT_EQ(column.iu->producer, scan);
        // The substitute of x moves on with each round: after the second it is the second scan's
        // column.
        EXPECT_EQ(equivalence.substitute(x), column.iu.get());
    }
    EXPECT_EQ(context.sharedResults.size(), 1u);
    // The producer was rewritten with a copy: the equivalence itself learned nothing
    EXPECT_EQ(equivalence.findRepresentative(x, false), nullptr);
    auto& condition = static_cast<ComparisonExpression&>(*producer->condition);
    EXPECT_EQ(iuOf(condition.getRight().get()), a);
}
//---------------------------------------------------------------------------
TEST(IUEquivalence, ScanWithoutEquivalentColumnJoinsADomainScan) {
    // x and y are required; the select a < x learns no equality
    DependentJoin plan([](DependentJoin& p) { return compareIUs(p.a, p.x, ComparisonMode::Less); });
    IUSet required(&plan.x, 1);
    required.insert(plan.y);
    UnnestingContext context(plan.root.get(), nullptr, required);
    IUEquivalence equivalence(&context);
    std::vector<Operator*> pinned{plan.select};
    Operator::rewriteIUsGuarded(equivalence, plan.rightSlot(), pinned);

    // The scan became join(domain scan, scan) under the select
    Operator* replacement = plan.select->getInputOperator();
    ASSERT_EQ(replacement->getKind(), OperatorKind::Join);
    EXPECT_EQ(replacement->getParent(), plan.select);
    // The domain scan is the left input and the old scan stays as the right one, so plan.inner is
    // still valid.
    EXPECT_EQ(replacement->getInput(1), plan.inner);
    ASSERT_EQ(replacement->getInput(0)->getKind(), OperatorKind::TempScan);
    auto& domainScan = static_cast<TempScan&>(*replacement->getInput(0));
    // The domain stays in the context until makeJoinCondition hands it over, so further scans of
    // it can be added meanwhile.
    ASSERT_TRUE(context.domain);
    auto& domain = static_cast<GroupBy&>(*context.domain);
    EXPECT_EQ(domainScan.getScannedOperator(), &domain);
    EXPECT_EQ(domain.getInputOperator(), nullptr);
    // Grouping by the required IUs without aggregates leaves each combination of x and y once.
    EXPECT_EQ(domain.groupingMode, GroupingMode::Regular);
    ASSERT_EQ(domain.keys.size(), 2u);
    EXPECT_TRUE(domain.aggregates.empty());
    ASSERT_EQ(domainScan.getOutput().size(), 2u);
    IU* columns[] = {domainScan.getOutput()[0].iu.get(), domainScan.getOutput()[1].iu.get()};
    IU* outerIUs[] = {plan.x, plan.y};
    for (unsigned index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // Follows x through the new operators: a value of the group by reads x, a key names that
        // value by its index arg, the domain scan reads the key's IU, and the scan's own column
        // becomes the substitute. y takes the same way at index 1.
        EXPECT_EQ(iuOf(domain.values[domain.keys[index].arg].get()), outerIUs[index]);
        EXPECT_EQ(iuOf(domainScan.getOutput()[index].originalIU.get()), domain.keys[index].iu.get());
        EXPECT_EQ(columns[index]->type, outerIUs[index]->type);
        EXPECT_EQ(equivalence.substitute(outerIUs[index]), columns[index]);
    }
    // The select now reads the domain's column
    auto& condition = static_cast<ComparisonExpression&>(*plan.select->condition);
    EXPECT_EQ(iuOf(condition.getRight().get()), columns[0]);

    // A second domain scan reads the same domain
    OperatorPtr again = equivalence.makeDomainScan();
    EXPECT_EQ(static_cast<TempScan&>(*again).getScannedOperator(), &domain);
    // A second scan adds no keys, but its columns take over as substitutes, so the join condition
    // built later compares with them and not with those of the first scan.
    EXPECT_EQ(domain.keys.size(), 2u);
    // Its columns are the substitutes now
    auto& againColumns = static_cast<TempScan&>(*again).getOutput();
    EXPECT_EQ(equivalence.substitute(plan.x), againColumns[0].iu.get());

    OperatorPtr magic;
    ExpressionPtr joinCondition = context.makeJoinCondition(equivalence, magic);
    EXPECT_EQ(magic.get(), &domain);
    EXPECT_EQ(domain.getParent(), plan.root.get());
    EXPECT_FALSE(context.domain);
    ASSERT_EQ(joinCondition->getKind(), ExpressionKind::Nary);
    auto& arguments = static_cast<NaryExpression&>(*joinCondition).getArguments();
    ASSERT_EQ(arguments.size(), 2u);
    expectIsComparison(arguments[0].get(), plan.x, againColumns[0].iu.get());
    expectIsComparison(arguments[1].get(), plan.y, againColumns[1].iu.get());
    // Releases the references to the second scan's columns before the domain, while that scan and
    // the plan still exist.
    joinCondition.reset();
    magic.reset();
}
//---------------------------------------------------------------------------
TEST(GroupBy, MaterializesUnlessAStreamBoundary) {
    // A group by counts as a pipeline breaker unless it is marked as a stream boundary; a scan is
    // none, and null is accepted and gives false.
    GroupBy materializing(OperatorPtr(), GroupingMode::Regular);
    GroupBy boundary(OperatorPtr(), GroupingMode::Regular);
    boundary.isStreamBoundary = true;
    TestScan scan(1, 1);
    EXPECT_TRUE(isPipelineBreaker(&materializing));
    EXPECT_FALSE(isPipelineBreaker(&boundary));
    EXPECT_FALSE(isPipelineBreaker(&scan));
    EXPECT_FALSE(isPipelineBreaker(nullptr));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
