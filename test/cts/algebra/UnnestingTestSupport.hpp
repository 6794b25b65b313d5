#pragma once
//---------------------------------------------------------------------------
#include "TestOperators.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The setting of the unnesting tests: the outer IU x (of a scan outside the
/// plan) is required, and below the operator under test select(a = x) over
/// a scan of a teaches the IU rewrite x = a. The select still refers to x,
/// so it is pinned.
struct OuterEqualityPlan {
    /// The integer type of x and a
    static constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
    /// The scan producing x, outside the plan
    TestScan outer{1, namelessColumns(1, integerType)};
    /// The outer IU
    IU* x = outer.column(0);
    /// The scan producing a
    TestScan* inner = new TestScan(2, namelessColumns(1, integerType));
    /// The IU equal to x
    IU* a = inner->column(0);
    /// select(a = x) over inner; the test places it under its operator
    Select* select = new Select(OperatorPtr(inner), std::make_unique<ComparisonExpression>(ref(a), ref(x), ComparisonMode::Equal));
    /// The unnesting with x required
    UnnestingContext context{nullptr, nullptr, IUSet(&x, 1)};
    /// The equivalence of the plan above the operator
    IUEquivalence equivalence{&context};

    /// Rewrites the plan in root with the select as the only pinned operator
    void rewrite(OperatorPtr& root) {
        std::vector<Operator*> pinned{select};
        Operator::rewriteIUsGuarded(equivalence, root, pinned);
        EXPECT_TRUE(pinned.empty());
    }
    /// Rewrites the plan in root and checks that the select below it now
    /// reads a in place of x; did the plan above root learn a substitute for x?
    bool rewriteReachesAbove(OperatorPtr& root) {
        rewrite(root);
        auto& condition = static_cast<ComparisonExpression&>(*select->condition);
        EXPECT_EQ(static_cast<IURefExpression&>(*condition.getRight()).getIU(), a) << "the select below the root is rewritten";
        return equivalence.substitute(x) != x || equivalence.findRepresentative(x, false);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
