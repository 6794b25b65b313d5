#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "TestOperators.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/optimizer/FunctionalDependencies.hpp"
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A leaf producing nameless columns that plan JSON reads back (under the
/// kind "tablescan", while a JsonTestScanScope lives). Equal to another scan
/// with as many columns of the same types; estimated at its row count; its
/// functional dependencies are the ones a test gives it (none by default).
class JsonTestScan : public Operator {
    public:
    /// The columns
    std::vector<std::unique_ptr<IU>> columns;
    /// The row count
    double rows;
    /// The functional dependencies, null for none
    std::unique_ptr<FunctionalDependencies> dependencies;

    /// Constructor; columnCount nameless columns of type
    explicit JsonTestScan(unsigned columnCount = 0, double rows = 100.0, TypeWord type = typeword::make(SqlTypeId::Integer)) : rows(rows) {
        columns.resize(columnCount);
        for (auto& column : columns) attachIU(column, this, std::make_unique<IU>(type, ""));
    }
    /// The column at index
    IU* column(unsigned index) const { return columns[index].get(); }
    /// The members: the column definitions
    void visit(const PlanSerializer& serializer) {
        serializer.recordList("columns", columns, false, [this](std::unique_ptr<IU>& column, const PlanSerializer& element) { element.iu("iu", this, column, false); });
    }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override {
        result.reset();
        if (other.getKind() != getKind()) return;
        auto& scan = static_cast<const JsonTestScan&>(other);
        if (scan.columns.size() != columns.size()) return;
        IUMapping mapping;
        for (size_t index = 0; index < columns.size(); ++index) {
            if (scan.columns[index]->type != columns[index]->type) return;
            mapping.add(scan.columns[index].get(), columns[index].get());
        }
        finishEquals(result, state, this, &other, std::move(mapping));
    }
    bool producesSingleTuple(bool exactlyOne) override { return exactlyOne ? rows == 1 : rows <= 1; }
    const FunctionalDependencies* getFunctionalDependencies() override { return dependencies.get(); }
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
        for (auto& column : columns)
            if (!onlyUsed || column->firstUse()) ius.push_back(&column);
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
/// Installs the reader of JsonTestScan for the duration of a test
class JsonTestScanScope {
    /// The constructor replaced
    OperatorFactory previous;

    public:
    /// Constructor
    JsonTestScanScope() : previous(replaceOperatorFactory(OperatorKind::TableScan, [](PlanReader&) { return std::unique_ptr<Operator>(new JsonTestScan()); })) {}
    /// Destructor
    ~JsonTestScanScope() { replaceOperatorFactory(OperatorKind::TableScan, previous); }
};
//---------------------------------------------------------------------------
/// Reads a plan text into a new tree
inline OperatorPtr readPlanText(const std::string& text) {
    PlanReader reader(nullptr);
    parseInto(reader, text);
    return OperatorPtr(readOperator(reader, reader.document.root()).release());
}
//---------------------------------------------------------------------------
/// Checks the links that reading must restore: op produces every IU it
/// collects and is the parent of every expression it collects
inline void expectOwnLinks(Operator& op) {
    std::vector<std::unique_ptr<IU>*> ius;
    op.collectProducedIUs(ius, false);
    for (auto* iu : ius) EXPECT_EQ((*iu)->producer, &op);
    std::vector<ExpressionPtr*> expressions;
    op.collectExpressions(expressions);
    for (auto* expression : expressions) {
        ASSERT_TRUE(*expression);
        EXPECT_EQ((*expression)->getParent().getOperator(), &op);
        EXPECT_EQ((*expression)->getOwnerSlot(), expression);
    }
}
//---------------------------------------------------------------------------
/// Writes root, reads the text back and checks the copy: same kind, own
/// links restored, and writing it again gives the same text (IU names aside:
/// read IUs are nameless, so the texts are compared after a second reading)
inline OperatorPtr expectRoundTrip(Operator& root) {
    std::string text = writePlan(root);
    auto copy = readPlanText(text);
    EXPECT_EQ(copy->getKind(), root.getKind());
    expectOwnLinks(*copy);
    std::string copyText = writePlan(*copy);
    auto again = readPlanText(copyText);
    EXPECT_EQ(writePlan(*again), copyText);
    return copy;
}
//---------------------------------------------------------------------------
/// The setting of the unnesting tests: the outer IU x (of a scan outside the
/// plan) is required, and below the operator under test select(a = x) over
/// a scan of a teaches the IU rewrite x = a
struct OuterEqualityPlan {
    /// The scan producing x, outside the plan
    JsonTestScan outer{1};
    /// The outer IU
    IU* x = outer.column(0);
    /// The scan producing a
    JsonTestScan* inner = new JsonTestScan(1);
    /// The IU equal to x
    IU* a = inner->column(0);
    /// select(a = x) over inner; the test places it under its operator
    TestSelect* select = new TestSelect(OperatorPtr(inner), std::make_unique<ComparisonExpression>(ref(a), ref(x), ComparisonMode::Equal));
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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
