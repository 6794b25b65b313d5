#pragma once
//---------------------------------------------------------------------------
#include "TestOperators.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/optimizer/FunctionalDependencies.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The unnesting of an outer IU x below a plan top: top over a select
/// a = x over a scan producing a. The select still refers to x, so it is
/// pinned; below it the scan's a is found to replace x.
struct BarrierFixture {
    /// The outer IU
    IU x{TypeWord(2) << 56, "x"};
    /// The scan
    TestScan* scan = new TestScan(1, 1);
    /// The select
    TestSelect* select = new TestSelect(OperatorPtr(scan), std::make_unique<ComparisonExpression>(ref(scan->columns[0].get()), ref(&x), ComparisonMode::Equal));
    /// The plan
    OperatorPtr root;

    /// The IU a of the scan
    IU* a() const { return scan->columns[0].get(); }
    /// Builds the top over the select
    explicit BarrierFixture(const std::function<Operator*(BarrierFixture&, OperatorPtr)>& makeTop) { root = OperatorPtr(makeTop(*this, OperatorPtr(select))); }
    /// Rewrites the plan for the outer IU; true when the equivalence of the
    /// plan above the top learned a substitute for x
    bool rewriteReachesAbove() {
        IU* required = &x;
        UnnestingContext context(nullptr, nullptr, IUSet(&required, 1));
        IUEquivalence equivalence(&context);
        std::vector<Operator*> pinned{select};
        Operator::rewriteIUsGuarded(equivalence, root, pinned);
        EXPECT_TRUE(pinned.empty());
        auto& condition = static_cast<ComparisonExpression&>(*select->condition);
        EXPECT_EQ(static_cast<IURefExpression&>(*condition.getRight()).getIU(), a()) << "the select below the top is rewritten";
        return equivalence.substitute(&x) != &x || equivalence.findRepresentative(&x, false);
    }
};
//---------------------------------------------------------------------------
/// Checks what every sink answers: it is the barrier of its input, estimates
/// as its input, hides the input's IUs, has no dependencies and is never equal
/// to another sink, not even to an identical one
inline void expectSinkAnswers(Operator& sink, Operator& identical) {
    OptimizerOptions context;
    EXPECT_TRUE(sink.isBarrier());
    EXPECT_EQ(sink.getInput(0)->getBarrier(), &sink);
    EXPECT_EQ(sink.estimateCardinality(context), sink.getInput(0)->estimateCardinalityGuarded(context));
    EXPECT_GE(sink.getCardinality(), 0);
    std::vector<std::unique_ptr<IU>*> ius;
    EXPECT_EQ(sink.collectProducedIUs(ius, false), 0);
    EXPECT_TRUE(ius.empty());
    auto* dependencies = sink.getFunctionalDependencies();
    ASSERT_TRUE(dependencies);
    EXPECT_TRUE(dependencies->dependencies.empty());
    EXPECT_FALSE(dependencies->hasKey);
    EXPECT_EQ(sink.producesSingleTuple(false), sink.getInput(0)->producesSingleTupleGuarded(false));
    EXPECT_FALSE(compareOperatorTrees(&sink, &identical));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
