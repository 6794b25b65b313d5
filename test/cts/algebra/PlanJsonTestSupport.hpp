#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
class Catalog;
}
namespace talvo::test {
//---------------------------------------------------------------------------
/// An operator with one field of every plan field kind, read and written
/// under the kind "analyzeplan"
class PlanTestOperator : public Operator {
    public:
    /// An owned IU ("iu", optional)
    std::unique_ptr<IU> column;
    /// An expression ("value", optional)
    ExpressionPtr value;
    /// A list of expressions ("values", optional)
    std::vector<ExpressionPtr> values;
    /// A weak reference ("scanned", required)
    OperatorRef scanned{this};
    /// A list of weak references ("references", optional)
    std::vector<OperatorRef> references;
    /// The inputs ("input", "other", optional)
    OperatorPtr input, other;

    /// The members in plan order
    void visit(const PlanSerializer& serializer) {
        serializer.iu("iu", this, column, true);
        serializer.expression("value", value, this, true);
        serializer.expressionList("values", values, this, true);
        serializer.operatorReference("scanned", scanned);
        serializer.operatorReferenceList("references", references, true);
        for (auto& reference : references) reference.setOwner(this);
        serializer.input("input", this, input, true);
        serializer.input("other", this, other, true);
    }

    void equals(std::optional<IUMapping>& /*result*/, const Operator& /*other*/, TreeComparisonState& /*state*/) const override {}
    bool producesSingleTuple(bool /*exactlyOne*/) override { return false; }
    const FunctionalDependencies* getFunctionalDependencies() override { return nullptr; }
    double estimateCardinality(OptimizerOptions& /*context*/) override { return getCardinality(); }
    void optimize(OptimizerOptions& /*context*/, OptimizerPhase /*phase*/, OperatorPtr& /*self*/) override {}
    void rewriteIUs(IUEquivalence& /*equivalence*/, OperatorPtr& /*self*/, std::vector<Operator*>& /*pinned*/) override {}
    OperatorKind getKind() const override { return OperatorKind::AnalyzePlan; }
    OperatorPtr* getInputSlot(unsigned index) override { return (index == 0) ? &input : (index == 1) ? &other : nullptr; }
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool /*onlyUsed*/) override {
        if (column) ius.push_back(&column);
        return 1;
    }
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override {
        if (value) expressions.push_back(&value);
        for (auto& element : values) expressions.push_back(&element);
    }
    void propagateBarrier() override {}
    void deserialize(PlanReader& reader, const JSONValue& object) override { visit(PlanSerializer(reader, object)); }
    void serialize(PlanWriter& writer) override {
        PlanObjectScope scope(writer, *this);
        visit(scope.serializer);
    }

    /// Give the operator an owned IU
    IU* addColumn(std::string name, TypeWord type) {
        attachIU(column, this, std::make_unique<IU>(type, std::move(name)));
        return column.get();
    }
    /// Place an operator into an input slot
    static PlanTestOperator* place(OperatorPtr& slot, Operator* parent, std::unique_ptr<PlanTestOperator> op) {
        auto result = op.get();
        slot.assign(parent, op.release());
        return result;
    }
};
//---------------------------------------------------------------------------
/// Installs the test operator's reading constructor for the duration of a test
class PlanTestOperatorScope {
    /// The constructor replaced
    OperatorFactory previous;

    public:
    /// Constructor
    PlanTestOperatorScope() : previous(replaceOperatorFactory(OperatorKind::AnalyzePlan, [](PlanReader&) { return std::unique_ptr<Operator>(new PlanTestOperator()); })) {}
    /// Destructor
    ~PlanTestOperatorScope() { replaceOperatorFactory(OperatorKind::AnalyzePlan, previous); }
};
//---------------------------------------------------------------------------
/// The plan text of an operator tree
inline std::string writePlan(Operator& root) {
    StringOutputStream out;
    {
        PlanWriter writer(out);
        root.serialize(writer);
    }
    return out.take();
}
/// The plan text of an expression
inline std::string writeExpressionText(const Expression& expression) {
    StringOutputStream out;
    {
        PlanWriter writer(out);
        expression.serialize(writer);
    }
    return out.take();
}
/// Parse text into the reader's document
inline void parseInto(PlanReader& reader, const std::string& text) {
    MemoryInputStream in(text.size(), text.data());
    ASSERT_TRUE(reader.document.parse(in)) << text;
}
/// Reads the plan text as one operator; the reader keeps the IUs read
inline std::unique_ptr<Operator> readPlanText(PlanReader& reader, const std::string& text) {
    parseInto(reader, text);
    return readOperator(reader, reader.document.root());
}
/// Reads a plan text into a new tree; IUs defined only inside references die with the reader
inline OperatorPtr readPlanText(const std::string& text) {
    PlanReader reader(nullptr);
    return OperatorPtr(readPlanText(reader, text).release());
}
/// Reads the plan text as one expression; the reader keeps the IUs it defines
inline std::unique_ptr<Expression> readExpressionText(PlanReader& reader, const std::string& text) {
    parseInto(reader, text);
    return readExpression(reader, reader.document.root());
}
/// Reads the plan text as one expression; IUs it defines die with the reader
inline std::unique_ptr<Expression> readExpressionText(const std::string& text) {
    PlanReader reader(nullptr);
    return readExpressionText(reader, text);
}
/// The message of the RuntimeException that action raises, or "" when none
template <typename Action>
std::string errorOf(Action&& action) {
    try {
        action();
    } catch (const RuntimeException& e) {
        return e.what();
    }
    return "";
}
//---------------------------------------------------------------------------
/// An operator written as plan JSON and read back: the text, the reader
/// (which keeps the IUs read) and the copy
struct PlanRoundTrip {
    /// The text written
    std::string text;
    /// The reader
    PlanReader reader;
    /// The operator read back
    std::unique_ptr<Operator> copy;

    /// Constructor; writes op and reads the text back with the catalog
    explicit PlanRoundTrip(Operator& op, Catalog* catalog = nullptr) : text(writePlan(op)), reader(catalog) { copy = readPlanText(reader, text); }
};
//---------------------------------------------------------------------------
/// Checks that a tree read from plan text writes, reads and writes the same
/// text again (read IUs are nameless, so only the texts of copies agree)
inline void expectStableRoundTrip(Operator& copy) {
    std::string text = writePlan(copy);
    OperatorPtr again = readPlanText(text);
    EXPECT_EQ(writePlan(*again), text);
}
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
/// Writes root, reads the text back and checks the copy: same kind, own
/// links restored, and a stable text from then on
inline OperatorPtr expectRoundTrip(Operator& root) {
    auto copy = readPlanText(writePlan(root));
    EXPECT_EQ(copy->getKind(), root.getKind());
    expectOwnLinks(*copy);
    expectStableRoundTrip(*copy);
    return copy;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
