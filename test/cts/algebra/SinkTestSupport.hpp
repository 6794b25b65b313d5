#pragma once
//---------------------------------------------------------------------------
#include "TestOperators.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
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
