#pragma once
//---------------------------------------------------------------------------
#include "OperatorJsonTestSupport.hpp"
#include "PlanJsonTestSupport.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/GroupBy.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Join.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/optimizer/FunctionalDependencies.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "infra/util/JSONDocument.hpp"
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A readable leaf for grouping tests (kind "tablescan"): typed columns, a
/// row count, optionally a key over some columns, and whether it yields a
/// single row. Plan members: "columns" ({"iu"} each), "rows", "key"
/// (column positions), "single".
class GroupingTestScan : public Operator {
    public:
    /// One column
    struct Column {
        /// The IU, produced by the scan
        std::unique_ptr<IU> iu;
    };
    /// The columns
    std::vector<Column> columns;
    /// The row count
    uint32_t rows = 100;
    /// The positions of the key columns; no key when empty
    std::vector<uint32_t> key;
    /// Does the scan yield exactly one row?
    bool single = false;

    /// Constructor for reading
    GroupingTestScan() = default;
    /// Constructor; columns c0, c1, ... of the given types
    GroupingTestScan(std::vector<TypeWord> types, uint32_t rows) : rows(rows) {
        for (size_t index = 0; index < types.size(); ++index) attachIU(columns.emplace_back().iu, this, std::make_unique<IU>(types[index], "c" + std::to_string(index)));
    }
    /// The IU of column index
    IU* column(size_t index) const { return columns[index].iu.get(); }

    /// The members in plan order
    void visit(const PlanSerializer& serializer) {
        serializer.recordList("columns", columns, false, [this](Column& column, const PlanSerializer& element) { element.iu("iu", this, column.iu, false); });
        serializer.member("rows", &rows, readJsonUInt32, writeJsonUInt32);
        serializer.member("key", &key, readJsonUInt32List, writeJsonUInt32List, key.empty() ? JSONSerializer::Omit : JSONSerializer::Optional);
        serializer.member("single", &single, readJsonBool, writeJsonBool, single ? JSONSerializer::Optional : JSONSerializer::Omit);
    }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override {
        result.reset();
        if (other.getKind() != getKind()) return;
        auto& scan = static_cast<const GroupingTestScan&>(other);
        if (scan.rows != rows || scan.columns.size() != columns.size()) return;
        IUMapping mapping;
        for (size_t index = 0; index < columns.size(); ++index) mapping.add(scan.columns[index].iu.get(), columns[index].iu.get());
        finishEquals(result, state, this, &other, std::move(mapping));
    }
    bool producesSingleTuple(bool /*exactlyOne*/) override { return single; }
    const FunctionalDependencies* getFunctionalDependencies() override {
        if (key.empty()) return nullptr;
        if (!getCachedFunctionalDependencies()) {
            auto dependencies = std::make_unique<FunctionalDependencies>();
            IUSet keySet, all;
            for (uint32_t position : key) keySet.insert(column(position));
            for (auto& c : columns) all.insert(c.iu.get());
            dependencies->addKey(keySet, all);
            cacheFunctionalDependencies(std::move(dependencies));
        }
        return getCachedFunctionalDependencies();
    }
    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (getCardinality() < 0) setCardinality(rows);
        return getCardinality();
    }
    void optimize(OptimizerOptions& /*context*/, unsigned /*phase*/, OperatorPtr& /*self*/) override {}
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override { equivalence.tryReplace(self, pinned); }
    OperatorKind getKind() const override { return OperatorKind::TableScan; }
    OperatorShape getShape() const override { return OperatorShape::Scan; }
    OperatorPtr* getInputSlot(unsigned /*index*/) override { return nullptr; }
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override {
        for (auto& c : columns)
            if (!onlyUsed || c.iu->firstUse()) ius.push_back(&c.iu);
        return 0;
    }
    void collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/) override {}
    void propagateBarrier() override {}
    void deserialize(PlanReader& reader, const JSONValue& object) override { visit(PlanSerializer(reader, object)); }
    void serialize(PlanWriter& writer) override {
        PlanObjectScope scope(writer, *this);
        visit(scope.serializer);
    }
};
//---------------------------------------------------------------------------
/// Installs the reader of the test scan for the duration of a test
class GroupingTestScope {
    /// The replaced scan reader
    OperatorFactory previousScan;

    public:
    /// Constructor
    GroupingTestScope() : previousScan(replaceOperatorFactory(OperatorKind::TableScan, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<GroupingTestScan>(); })) {}
    /// Destructor
    ~GroupingTestScope() { replaceOperatorFactory(OperatorKind::TableScan, previousScan); }
    GroupingTestScope(const GroupingTestScope&) = delete;
    GroupingTestScope& operator=(const GroupingTestScope&) = delete;
};
//---------------------------------------------------------------------------
/// A grouping with one aggregate over b of a scan of a and b, rewritten for
/// a dependent join whose outer IU x equals a (and which is not known unless
/// the grouping is placed under one)
struct DependentGrouping {
    GroupingTestScope scope;
    IU x{typeword::make(SqlTypeId::Integer), "x"};
    GroupingTestScan* scan;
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
        : scan(new GroupingTestScan({typeword::make(SqlTypeId::Integer), typeword::make(SqlTypeId::Integer)}, 100)),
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
        auto* join = new Join(OperatorPtr(new GroupingTestScan({typeword::make(SqlTypeId::Integer)}, 10)), std::move(right), ExpressionPtr(nullptr, makeBoolConstant(true)), type, false);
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
