#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "cts/algebra/IUEquivalence.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/algebra/OperatorHashing.hpp"
#include "cts/optimizer/FunctionalDependencies.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A leaf for operator tests that go through plan JSON, read and written
/// under the kind "csvscan": "columns" (IU definitions), "rows" (its
/// estimate; 1 or less makes it a single tuple) and "key" (the number of
/// leading columns that form a key, 0 for no key). Equal when the row
/// counts, keys and column types are. Unnested like every leaf.
class PlanTestTable : public Operator {
    public:
    /// The columns, produced by the table
    std::vector<std::unique_ptr<IU>> columns;
    /// The number of rows
    uint64_t rows = 0;
    /// The number of leading columns that form a key
    uint32_t key = 0;

    /// The members in plan order
    void visit(const PlanSerializer& serializer) {
        serializer.recordList("columns", columns, false, [this](std::unique_ptr<IU>& column, const PlanSerializer& element) { element.iu("iu", this, column, false); });
        serializer.member("rows", &rows, readJsonUInt64, writeJsonUInt64);
        serializer.member("key", &key, readJsonUInt32, writeJsonUInt32, key ? JSONSerializer::Optional : JSONSerializer::Omit);
    }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override {
        result.reset();
        if (other.getKind() != getKind()) return;
        auto& table = static_cast<const PlanTestTable&>(other);
        if (table.rows != rows || table.key != key || table.columns.size() != columns.size()) return;
        IUMapping mapping;
        for (size_t index = 0; index < columns.size(); ++index) {
            if (table.columns[index]->type != columns[index]->type) return;
            mapping.add(table.columns[index].get(), columns[index].get());
        }
        finishEquals(result, state, this, &other, std::move(mapping));
    }
    bool producesSingleTuple(bool exactlyOne) override { return exactlyOne ? rows == 1 : rows <= 1; }
    const FunctionalDependencies* getFunctionalDependencies() override {
        if (!getCachedFunctionalDependencies()) {
            auto dependencies = std::make_unique<FunctionalDependencies>();
            if (key) {
                IUSet keySet;
                for (uint32_t index = 0; index < key; ++index) keySet.insert(columns[index].get());
                dependencies->setKey(std::move(keySet));
            }
            cacheFunctionalDependencies(std::move(dependencies));
        }
        return getCachedFunctionalDependencies();
    }
    double estimateCardinality(OptimizerOptions& /*context*/) override {
        if (getCardinality() < 0) setCardinality(static_cast<double>(rows));
        return getCardinality();
    }
    void optimize(OptimizerOptions& /*context*/, unsigned /*phase*/, OperatorPtr& /*self*/) override {}
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override { equivalence.rewriteLeaf(self, pinned); }
    OperatorKind getKind() const override { return OperatorKind::CSVScan; }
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
/// One optimisation case: a plan, the phase it is optimised in, and the plan expected afterwards
struct PlanRewriteCase {
    /// The case's name
    const char* name;
    /// The plan
    std::string in;
    /// The phase
    unsigned phase;
    /// The plan expected
    std::string out;
};
/// One comparison case: a plan compared with a common base plan
struct PlanEqualityCase {
    /// The case's name
    const char* name;
    /// The plan
    std::string other;
    /// Is it equal to the base?
    bool equal;
};
//---------------------------------------------------------------------------
/// Reads and writes plans with the test table installed for the duration of a test
class PlanTableTest : public ::testing::Test {
    /// The constructor the test table replaces
    OperatorFactory previous = replaceOperatorFactory(OperatorKind::CSVScan, [](PlanReader&) { return std::unique_ptr<Operator>(new PlanTestTable()); });

    protected:
    /// The optimizer context of the test
    OptimizerOptions context;
    /// The readers of the plans read so far; they keep IUs defined outside owning fields alive
    std::vector<std::unique_ptr<PlanReader>> readers;

    /// Destructor
    ~PlanTableTest() override { replaceOperatorFactory(OperatorKind::CSVScan, previous); }

    /// The operator tree of a plan text
    OperatorPtr read(const std::string& text) {
        readers.push_back(std::make_unique<PlanReader>(nullptr));
        parseInto(*readers.back(), text);
        return OperatorPtr(readOperator(*readers.back(), readers.back()->document.root()).release());
    }
    /// The text of a plan as written back after reading: IUs named and operators numbered in plan order
    std::string normalized(const std::string& text) {
        OperatorPtr root = read(text);
        return writePlan(*root);
    }
    /// The plan text after running optimisation phases (the root may change)
    std::string optimized(const std::string& text, std::initializer_list<unsigned> phases) {
        OperatorPtr root = read(text);
        for (unsigned phase : phases) Operator::optimizeGuarded(context, phase, root);
        return writePlan(*root);
    }
    /// Each case's plan optimised in its phase must be its expected plan
    void expectRewrites(const std::vector<PlanRewriteCase>& cases) {
        for (auto& c : cases) EXPECT_EQ(optimized(c.in, {c.phase}), normalized(c.out)) << c.name;
    }
    /// Compares the base plan with each case's plan; check(mine, theirs,
    /// mapping, name) inspects the mapping of the equal ones
    template <typename Check>
    void expectEqualities(const std::string& base, const std::vector<PlanEqualityCase>& cases, Check&& check) {
        OperatorPtr mine = read(base);
        for (auto& c : cases) {
            OperatorPtr theirs = read(c.other);
            auto mapping = compareOperatorTrees(mine.get(), theirs.get());
            EXPECT_EQ(mapping.has_value(), c.equal) << c.name;
            if (mapping) check(*mine, *theirs, *mapping, c.name);
        }
    }
    /// The operator of kind T at the top of a plan text
    template <typename T>
    T* readAs(const std::string& text, OperatorPtr& holder) {
        holder = read(text);
        return static_cast<T*>(holder.get());
    }
};
//---------------------------------------------------------------------------
/// The definition of a column of the test table in plan JSON
inline std::string columnJson(const std::string& name, const std::string& type, bool nullable = false) {
    return R"({"iu":{"iu":")" + name + R"(", "type":{"type":")" + type + (nullable ? R"(", "nullable":true}}})" : R"("}}})");
}
/// A test table in plan JSON
inline std::string tableJson(const std::vector<std::string>& columns, uint64_t rows, uint32_t key = 0) {
    std::string result = R"({"operator":"csvscan", "columns":[)";
    for (size_t index = 0; index < columns.size(); ++index) result += (index ? ", " : "") + columns[index];
    result += R"(], "rows":)" + std::to_string(rows);
    if (key) result += R"(, "key":)" + std::to_string(key);
    return result + "}";
}
/// Checks that the mapping sends every column of their test table onto the same column of mine
inline void expectColumnsMapped(Operator& mine, Operator& theirs, IUMapping& mapping, const char* name) {
    auto& mineColumns = static_cast<PlanTestTable&>(mine).columns;
    auto& theirColumns = static_cast<PlanTestTable&>(theirs).columns;
    ASSERT_EQ(mineColumns.size(), theirColumns.size()) << name;
    for (size_t index = 0; index < mineColumns.size(); ++index) EXPECT_EQ(mapping.find(theirColumns[index].get()), mineColumns[index].get()) << name;
}
/// A reference to the IU of a name in plan JSON
inline std::string refJson(const std::string& name) {
    return R"({"expression":"iuref", "iu":")" + name + R"("})";
}
/// A binary operation ("add", "mul", ...) in plan JSON
inline std::string binaryJson(const std::string& operation, const std::string& left, const std::string& right) {
    return R"({"expression":")" + operation + R"(", "left":)" + left + R"(, "right":)" + right + "}";
}
/// A comparison without collation in plan JSON
inline std::string compareJson(const std::string& left, const std::string& direction, const std::string& right) {
    return R"({"expression":"compare", "left":)" + left + R"(, "right":)" + right + R"(, "direction":")" + direction + R"(", "collate":""})";
}
/// A select over input in plan JSON, with further members
inline std::string selectJson(const std::string& input, const std::string& condition, const std::string& more = "") {
    return R"({"operator":"select", "input":)" + input + R"(, "condition":)" + condition + more + "}";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
