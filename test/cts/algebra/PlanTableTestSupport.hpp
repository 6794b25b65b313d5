#pragma once
//---------------------------------------------------------------------------
#include "PlanJsonTestSupport.hpp"
#include "TestOperators.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// One optimisation case: a plan, the phase it is optimised in, and the plan expected afterwards
struct PlanRewriteCase {
    /// The case's name
    const char* name;
    /// The plan
    std::string in;
    /// The phase, as its number in the order of optimizerPhases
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
/// Reads, optimises and writes plans whose leaves are test scans
class PlanTableTest : public ::testing::Test {
    /// Reads the test scans
    TestScanScope scanReader;

    protected:
    /// The optimizer context of the test
    OptimizerOptions context;
    /// The readers of the plans read so far; they keep IUs defined outside owning fields alive
    std::vector<std::unique_ptr<PlanReader>> readers;

    /// The operator tree of a plan text
    OperatorPtr read(const std::string& text) {
        readers.push_back(std::make_unique<PlanReader>(nullptr));
        return OperatorPtr(readPlanText(*readers.back(), text).release());
    }
    /// The text of a plan as written back after reading: IUs named and operators numbered in plan order
    std::string normalized(const std::string& text) {
        OperatorPtr root = read(text);
        return writePlan(*root);
    }
    /// The plan text after running optimisation phases (the root may change)
    std::string optimized(const std::string& text, std::initializer_list<OptimizerPhase> phases) {
        OperatorPtr root = read(text);
        for (OptimizerPhase phase : phases) Operator::optimizeGuarded(context, phase, root);
        return writePlan(*root);
    }
    /// Each case's plan optimised in its phase must be its expected plan
    void expectRewrites(const std::vector<PlanRewriteCase>& cases) {
        for (auto& c : cases) EXPECT_EQ(optimized(c.in, {optimizerPhases[c.phase]}), normalized(c.out)) << c.name;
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
/// A consumer (the "analyzeplan" test operator) reading IUs of the plan
/// below it, which a test optimises phase by phase
struct ConsumedPlan {
    /// Reads the consumer
    PlanTestOperatorScope testOperator;
    /// Reads the test scans
    TestScanScope scanReader;
    /// The consumer
    OperatorPtr root;
    /// The optimizer context
    OptimizerOptions context;

    /// Constructor; reads the plan text of the consumer
    explicit ConsumedPlan(const std::string& text) : root(readPlanText(text)) {}
    /// The slot below the consumer
    OperatorPtr& slot() { return static_cast<PlanTestOperator&>(*root).input; }
    /// Runs the optimisation of a phase below the consumer
    void optimize(OptimizerPhase phase) { Operator::optimizeGuarded(context, phase, slot()); }
    /// The plan text
    std::string text() { return writePlan(*root); }
};
//---------------------------------------------------------------------------
/// The definition of a column of the test scan in plan JSON
inline std::string columnJson(const std::string& name, const std::string& type, bool nullable = false) {
    return R"({"iu":{"iu":")" + name + R"(", "type":{"type":")" + type + (nullable ? R"(", "nullable":true}}})" : R"("}}})");
}
/// A test scan in plan JSON; the first keyColumns columns form its key
inline std::string tableJson(const std::vector<std::string>& columns, uint64_t rows, uint32_t keyColumns = 0) {
    std::string result = R"({"operator":"tablescan", "columns":[)";
    for (size_t index = 0; index < columns.size(); ++index) result += (index ? ", " : "") + columns[index];
    result += R"(], "rows":)" + std::to_string(rows);
    if (keyColumns) {
        result += R"(, "key":[)";
        for (uint32_t index = 0; index < keyColumns; ++index) result += (index ? ", " : "") + std::to_string(index);
        result += "]";
    }
    return result + "}";
}
/// Checks that the mapping sends every column of their test scan onto the same column of mine
inline void expectColumnsMapped(Operator& mine, Operator& theirs, IUMapping& mapping, const char* name) {
    auto& mineColumns = static_cast<TestScan&>(mine).columns;
    auto& theirColumns = static_cast<TestScan&>(theirs).columns;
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
