#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "TestOperators.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "infra/util/JSONDocument.hpp"
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A grouping with one aggregate over b of a scan of a and b, rewritten for
/// a dependent join whose outer IU x equals a (and which is not known unless
/// the grouping is placed under one)
struct DependentGrouping {
    TestScanScope scope;
    IU x{typeword::make(SqlTypeId::Integer), "x"};
    TestScan* scan;
    GroupBy* groupBy;
    OperatorPtr root;
    /// The slot the rewrite starts from: the grouping's or the dependent join's right input
    OperatorPtr* slot = &root;
    ExpressionPtr equality;
    UnnestingContext context;
    IUEquivalence equivalence;
    std::vector<Operator*> pinned;

    /// Constructor; a grouping of the mode with the aggregate op(b)
    explicit DependentGrouping(GroupingMode mode, AggregateFunction op = AggregateFunction::Max)
        : scan(new TestScan(0, 2, 100, typeword::make(SqlTypeId::Integer))),
          groupBy(new GroupBy(OperatorPtr(scan), mode)),
          root(groupBy),
          equality(nullptr, std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(&x), std::make_unique<IURefExpression>(scan->column(0)), ComparisonMode::Equal)),
          context(nullptr, nullptr, IUSet(std::array<IU*, 1>{&x}.data(), 1)),
          equivalence(&context),
          pinned{groupBy} {
        equivalence.addPredicateEqualities(equality.get());
        std::unique_ptr<Expression> args[2] = {std::make_unique<IURefExpression>(scan->column(1)), nullptr};
        Collation collations[2] = {};
        TypeWord argumentType = typeword::make(SqlTypeId::Integer);
        groupBy->addAggregate(op, args, collations, aggregateResultType(op, &argumentType, aggregateFunctionArity(op), mode == GroupingMode::Static), 0, false, nullptr);
    }
    /// The aggregate's IU
    IU* aggregate() const { return groupBy->aggregates[0].iu.get(); }
    /// Puts the grouping, under the operator that above makes over it
    /// (OperatorPtr(OperatorPtr grouping)), as the right input of a dependent
    /// join of the type over a scan of x
    template <typename Above>
    void underJoin(JoinType type, Above&& above) {
        OperatorPtr right = above(OperatorPtr(root.release()));
        auto* join = new Join(OperatorPtr(new TestScan(0, 1, 10, typeword::make(SqlTypeId::Integer))), std::move(right), ExpressionPtr(nullptr, makeBoolConstant(true)), type, false);
        root = OperatorPtr(join);
        context.join = join;
        slot = join->getInputSlot(1);
    }
    /// Puts the grouping as the right input of a dependent join of the type over a scan of x
    void underJoin(JoinType type) {
        underJoin(type, [](OperatorPtr grouping) { return grouping; });
    }
    /// Runs the rewrite
    void rewrite() { Operator::rewriteIUsGuarded(equivalence, *slot, pinned); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
