#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/ConstExpression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Join.hpp"
#include "cts/algebra/NaryExpression.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/algebra/PlanReader.hpp"
#include "cts/algebra/PlanSerializer.hpp"
#include "cts/algebra/PlanWriter.hpp"
#include "cts/codegen/types/Operations.hpp"
#include "cts/optimizer/FunctionalDependencies.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A leaf over a numbered table with named, typed columns and a fixed row
/// count; the first column is a key when keyed is set. Written to plan JSON
/// as a table scan and read back while a ColumnScanScope lives.
class ColumnScan : public Operator {
    public:
    /// The table number; scans of equal tables and column types compare equal
    uint32_t table = 0;
    /// The row count
    double rows = 100;
    /// Is the first column a key?
    bool keyed = false;
    /// The columns
    std::vector<std::unique_ptr<IU>> columns;
    /// The phases the scan was optimised in
    std::vector<unsigned> phases;

    /// Constructor for reading
    ColumnScan() = default;
    /// Constructor; one column per {name, type}
    ColumnScan(uint32_t table, std::vector<std::pair<std::string, TypeWord>> columnTypes, double rows = 100, bool keyed = false) : table(table), rows(rows), keyed(keyed) {
        for (auto& [name, type] : columnTypes) attachIU(columns.emplace_back(), this, std::make_unique<IU>(type, name));
    }
    /// The column of a name, null when none
    IU* column(const std::string& name) const {
        for (auto& iu : columns)
            if (iu->name == name) return iu.get();
        return nullptr;
    }

    /// The members in plan order
    void visit(const PlanSerializer& serializer) {
        serializer.member("table", &table, readJsonUInt32, writeJsonUInt32);
        serializer.member("rows", &rows, readJsonDouble, writeJsonDouble);
        serializer.member("keyed", &keyed, readJsonBool, writeJsonBool, keyed ? JSONSerializer::Optional : JSONSerializer::Omit);
        serializer.recordList("columns", columns, false, [this](std::unique_ptr<IU>& iu, const PlanSerializer& element) { element.iu("iu", this, iu, false); });
    }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override {
        result.reset();
        if (other.getKind() != getKind()) return;
        auto& scan = static_cast<const ColumnScan&>(other);
        if (scan.table != table || scan.keyed != keyed || scan.columns.size() != columns.size()) return;
        IUMapping mapping;
        for (size_t index = 0; index < columns.size(); ++index) {
            if (scan.columns[index]->type != columns[index]->type) return;
            mapping.add(scan.columns[index].get(), columns[index].get());
        }
        finishEquals(result, state, this, &other, std::move(mapping));
    }
    bool producesSingleTuple(bool exactlyOne) override { return exactlyOne ? rows == 1 : rows <= 1; }
    const FunctionalDependencies* getFunctionalDependencies() override {
        if (auto* cached = getCachedFunctionalDependencies()) return cached;
        auto dependencies = std::make_unique<FunctionalDependencies>();
        if (keyed && !columns.empty()) {
            IUSet key, all;
            key.insert(columns.front().get());
            for (auto& iu : columns) all.insert(iu.get());
            dependencies->addKey(key, all);
        }
        cacheFunctionalDependencies(std::move(dependencies));
        return getCachedFunctionalDependencies();
    }
    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (getCardinality() < 0) setCardinality(rows);
        return getCardinality();
    }
    void optimize(OptimizerOptions& /*context*/, unsigned phase, OperatorPtr& /*self*/) override { phases.push_back(phase); }
    /// Without equivalent own columns the scan is joined with a scan of the domain
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override {
        if (equivalence.tryReplace(self, pinned)) return;
        Operator* parent = getParent();
        Operator* scan = self.release();
        OperatorPtr domainScan = equivalence.makeDomainScan();
        self.assign(parent, new Join(std::move(domainScan), OperatorPtr(scan), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false));
    }
    OperatorKind getKind() const override { return OperatorKind::TableScan; }
    OperatorShape getShape() const override { return OperatorShape::Scan; }
    OperatorPtr* getInputSlot(unsigned /*index*/) override { return nullptr; }
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override {
        for (auto& iu : columns)
            if (!onlyUsed || iu->firstUse()) ius.push_back(&iu);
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
/// Installs the column scan's reading constructor for the table scan kind while alive
class ColumnScanScope {
    /// The constructor replaced
    OperatorFactory previous;

    public:
    /// Constructor
    ColumnScanScope() : previous(replaceOperatorFactory(OperatorKind::TableScan, [](PlanReader&) { return std::unique_ptr<Operator>(new ColumnScan()); })) {}
    /// Destructor
    ~ColumnScanScope() { replaceOperatorFactory(OperatorKind::TableScan, previous); }
};
//---------------------------------------------------------------------------
/// A comparison of two IUs
inline std::unique_ptr<Expression> compareIUs(IU* left, IU* right, ComparisonMode mode = ComparisonMode::Equal) {
    return std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(left), std::make_unique<IURefExpression>(right), mode);
}
/// An owned expression as a detached slot
inline ExpressionPtr own(std::unique_ptr<Expression> expression) {
    return ExpressionPtr(nullptr, std::move(expression));
}
/// A list of owned expressions
template <typename... T>
std::vector<std::unique_ptr<Expression>> expressionList(T... expressions) {
    std::vector<std::unique_ptr<Expression>> result;
    (result.push_back(std::move(expressions)), ...);
    return result;
}
/// An n-ary operation over the arguments, taken as they are (no flattening)
inline std::unique_ptr<Expression> makeNary(uint32_t op, std::vector<std::unique_ptr<Expression>> arguments) {
    std::vector<ExpressionPtr> slots;
    for (auto& argument : arguments) slots.push_back(own(std::move(argument)));
    return std::make_unique<NaryExpression>(op, std::move(slots));
}
/// The "and" of the predicates
inline std::unique_ptr<Expression> makeAll(std::vector<std::unique_ptr<Expression>> predicates) {
    return makeNary(operation::And, std::move(predicates));
}
/// A new join of two operators
inline Join* makeJoin(Operator* left, Operator* right, std::unique_ptr<Expression> condition, JoinType type, bool sidesFixed = false) {
    return new Join(OperatorPtr(left), OperatorPtr(right), own(std::move(condition)), type, sidesFixed);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
