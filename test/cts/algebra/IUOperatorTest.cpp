/*
 * Tests how column references behave relative to the operator tree they sit in: redirecting uses
 * outside a subtree, narrowing a forced nullability, and cloning only where the column is
 * produced. Each test builds its tree bottom up, handing every operator to the one above it. Raw
 * pointers to columns and operators are therefore taken before the release and stay valid as long
 * as the root slot owns the tree.
 */
#include "cts/algebra/IU.hpp"
#include "TestOperators.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
}
//---------------------------------------------------------------------------
TEST(IU, ReplaceUsesOutsideKeepsReferencesInTheSubtree) {
    // map(select(scan)): the select's reference stays, the map's moves
    auto scan = std::make_unique<TestScan>(1, 1);
    // The scan owns the column; the pointer is fetched here because the unique_ptr is emptied on
    // the next line.
    IU* column = scan->columns[0].get();
    auto select = std::make_unique<TestSelect>(OperatorPtr(scan.release()), ref(column));
    TestSelect* selectOp = select.get();
    auto map = std::make_unique<TestMap>(OperatorPtr(select.release()));
    map->addValue(ref(column), "v");
    OperatorPtr root(map.release());

    IU other(boolType, "other");
    // This reference belongs to no operator, so it cannot lie inside the kept subtree and has to
    // move as well.
    IURefExpression detached(column);
    // The subtree includes its root, so the select's own condition is kept and only readers above
    // it or without an operator change.
    column->replaceUsesOutside(&other, selectOp);
    EXPECT_EQ(static_cast<IURefExpression&>(*selectOp->condition).getIU(), column);
    EXPECT_EQ(column->countUses(10), 1u);
    // The map's reference and the reference without operator moved
    EXPECT_EQ(other.countUses(10), 2u);
    EXPECT_EQ(detached.getIU(), &other);
    // Replacing a column by itself must leave the use list as it was, with the select's reference
    // still counted once.
    column->replaceUsesOutside(column, selectOp);
    EXPECT_EQ(column->countUses(10), 1u);
}
//---------------------------------------------------------------------------
TEST(IURefExpression, ForcedNullabilityNarrowsUnlessAnOuterJoinIntervenes) {
    struct Case {
        const char* name;
        TestJoin::Type joinType;
        bool staysNullable;
    };
    // The column comes from the right input, which a left outer join pads with NULLs, so only
    // there must the reference remain nullable.
    const Case cases[] = {{"inner join", TestJoin::Type::Inner, false}, {"left outer join", TestJoin::Type::LeftOuter, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // select(join(scan, scan2)) reading a forced-nullable column of the right input
        auto left = std::make_unique<TestScan>(1, 1);
        auto right = std::make_unique<TestScan>(2, 1);
        IU* column = right->columns[0].get();
        // The scan's column is not nullable by itself; forcing it before the reference is created
        // makes the reference start out nullable.
        column->forceNullable();
        auto join = std::make_unique<TestJoin>(OperatorPtr(left.release()), OperatorPtr(right.release()), makeBoolConstant(true), c.joinType);
        auto select = std::make_unique<TestSelect>(OperatorPtr(join.release()), ref(column));
        TestSelect* selectOp = select.get();
        OperatorPtr root(select.release());

        // The order matters, because both rounds work on the same reference: phase 3 must leave it
        // nullable, and phase 0 may then narrow it. In the opposite order the inner join case
        // would already be narrowed when phase 3 is checked.
        for (uint32_t phase : {3u, 0u}) {
            // Bound to the expression and not to the slot, so the check below reads the very node
            // that was simplified.
            auto& reference = *selectOp->condition;
            selectOp->condition->simplify(nullptr, phase, selectOp, selectOp->condition, 0);
            bool expectNullable = phase == 3 || c.staysNullable;
            EXPECT_EQ(typeword::isNullable(reference.getType()), expectNullable) << "phase " << phase;
        }
        column->restoreNullability();
        // After the restore the column itself agrees with its reference: not nullable under the
        // inner join, still nullable under the outer join.
        EXPECT_EQ(typeword::isNullable(column->type), c.staysNullable);
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(Expression, CloneIfIUsAvailableChecksTheProducersTree) {
    auto scan = std::make_unique<TestScan>(1, 1);
    IU* column = scan->columns[0].get();
    OperatorPtr root(scan.release());
    // A second tree that does not contain the column's scan.
    OperatorPtr otherRoot(new TestScan(2, 1));
    auto expression = ref(column);
    auto copy = expression->cloneIfIUsAvailable(root.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->equals(*expression));
    // Without the producer in the given tree the result is an empty pointer and not a partial
    // copy.
    EXPECT_FALSE(expression->cloneIfIUsAvailable(otherRoot.get()));
}
//---------------------------------------------------------------------------
