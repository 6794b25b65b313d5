#include "cts/optimizer/JoinOrdering.hpp"
#include "QueryGraphTestSupport.hpp"
#include "cts/algebra/PlanJsonTestSupport.hpp"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Every join type
vector<JoinType> everyJoinType() {
    vector<JoinType> result;
    for (unsigned code = 0; code < joinTypeCount; ++code) result.push_back(static_cast<JoinType>(code));
    return result;
}
//---------------------------------------------------------------------------
/// A text of an expression that does not change when symmetric operands or conjuncts are exchanged
string canonicalExpression(Expression* expression) {
    if (expression->getKind() == ExpressionKind::Compare) {
        auto* comparison = static_cast<ComparisonExpression*>(expression);
        string a = canonicalExpression(comparison->getLeft().get()), b = canonicalExpression(comparison->getRight().get());
        if (comparison->getMode() == ComparisonMode::Equal || comparison->getMode() == ComparisonMode::Is) {
            if (b < a) swap(a, b);
        }
        return a + " " + comparisonModeName(static_cast<uint32_t>(comparison->getMode())) + " " + b;
    }
    if (expression->getKind() == ExpressionKind::Nary && static_cast<NaryExpression*>(expression)->getOperation() == operation::And) {
        vector<string> parts;
        for (auto& argument : static_cast<NaryExpression*>(expression)->getArguments()) parts.push_back(canonicalExpression(argument.get()));
        sort(parts.begin(), parts.end());
        string result = "and(";
        for (size_t index = 0; index < parts.size(); ++index) result += (index ? ", " : "") + parts[index];
        return result + ")";
    }
    return describeExpression(expression);
}
/// A text of a tree that does not change when a join's inputs are exchanged with its type mirrored
string canonicalTree(Operator* op) {
    if (op->getKind() == OperatorKind::Select) {
        auto* select = static_cast<Select*>(op);
        return "select(" + canonicalTree(select->getInput(0)) + "; " + canonicalExpression(select->condition.get()) + ")";
    }
    if (op->getKind() != OperatorKind::Join) return describeTree(op);
    auto* join = static_cast<Join*>(op);
    JoinType type = join->getType();
    string left = canonicalTree(join->getLeft()), right = canonicalTree(join->getRight());
    string name = joinTypeName(static_cast<uint32_t>(type));
    if (name.starts_with("right") || ((type == JoinType::Inner || type == JoinType::FullOuter) && right < left)) {
        swap(left, right);
        name = joinTypeName(static_cast<uint32_t>(mirrorJoinType(type)));
    }
    string result = name + "(" + left + ", " + right + "; " + canonicalExpression(join->getCondition()) + ")";
    if (join->getMarker()) result += "[" + join->getMarker()->name + "]";
    if (join->getMagic()) result += "+magic";
    return result;
}
//---------------------------------------------------------------------------
/// A column the join passes on from the relation below its left (or else right) input
IU* passedColumn(Join* join, IU* leftColumn, IU* rightColumn) {
    return join->producesLeftIUs() ? leftColumn : rightColumn;
}
//---------------------------------------------------------------------------
/// Reorders root through its query graph; the canonical text before and after
pair<string, string> reorder(OperatorPtr& root, uint32_t minimum = 0) {
    string before = canonicalTree(root.get());
    OptimizerOptions options;
    reorderJoinTree(options, root, minimum);
    return {before, canonicalTree(root.get())};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, SingleJoinsOfEveryTypeSurviveTheGraph) {
    for (JoinType type : everyJoinType()) {
        GraphRelations r({100, 200});
        Join* join = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), type);
        IU* marker = join->getMarker();
        OperatorPtr root(join);
        // A mark join's marker is read by a select above
        if (marker) root = OperatorPtr(new Select(std::move(root), ref(marker)));
        auto [before, after] = reorder(root);
        EXPECT_EQ(after, before) << joinTypeName(static_cast<uint32_t>(type));
        if (marker) {
            Join* rebuilt = static_cast<Join*>(root->getInput(0));
            EXPECT_EQ(rebuilt->getMarker(), marker);
            EXPECT_EQ(marker->producer, rebuilt);
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, NestedJoinsOfEveryTypeSurviveTheGraph) {
    // (t0 T1 t1) T2 t2 and t2 T2 (t0 T1 t1), the upper condition over a column the lower join passes on
    const JoinType upperTypes[] = {JoinType::Inner, JoinType::LeftOuter, JoinType::RightOuter, JoinType::FullOuter, JoinType::LeftSemi, JoinType::RightAnti, JoinType::LeftMark, JoinType::RightSingle, JoinType::LeftSingleInner};
    for (JoinType lowerType : everyJoinType()) {
        for (JoinType upperType : upperTypes) {
            for (bool lowerOnLeft : {true, false}) {
                GraphRelations r({100, 200, 400});
                Join* lower = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), lowerType);
                unique_ptr<Expression> condition = compareIUs(passedColumn(lower, r.y(0), r.y(1)), r.y(2));
                if (IU* marker = lower->getMarker()) condition = makeAll(expressionList(std::move(condition), ref(marker)));
                OperatorPtr root(lowerOnLeft ? makeJoin(lower, r.scans[2], std::move(condition), upperType) : makeJoin(r.scans[2], lower, std::move(condition), upperType));
                string name = string(joinTypeName(static_cast<uint32_t>(lowerType))) + " below " + joinTypeName(static_cast<uint32_t>(upperType)) + (lowerOnLeft ? " left" : " right");
                pair<string, string> texts;
                EXPECT_EQ(errorOf([&] { texts = reorder(root); }), "") << name;
                EXPECT_EQ(texts.second, texts.first) << name;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, SelectsAndMagicInputsBetweenJoins) {
    struct Case {
        const char* name;
        JoinType lowerType;
        bool magic;
        const char* expected;
    };
    // (t0 lower t1) filtered by y0 < y1 where the lower type passes both, then joined with t2
    const Case cases[] = {
        {"a select over an inner join joins its condition", JoinType::Inner, false, "inner(inner(t0, t1; and(x0 = x1, y0 < y1)), t2; x0 = x2)"},
        {"a select over an outer join stays above it", JoinType::LeftOuter, false, "inner(select(leftouter(t0, t1; x0 = x1); y0 < y1), t2; x0 = x2)"},
        {"a magic input stays with its join", JoinType::Inner, true, "inner(inner(t0, t1; and(x0 = x1, y0 < y1))+magic, t2; x0 = x2)"},
    };
    for (auto& c : cases) {
        GraphRelations r({100, 200, 400});
        Join* lower = makeJoin(r.scans[0], r.scans[1], compareIUs(r.x(0), r.x(1)), c.lowerType);
        if (c.magic) lower->getMagicSlot().link(lower, new TestScan(9, 1));
        auto* select = new Select(OperatorPtr(lower), compareIUs(r.y(0), r.y(1), ComparisonMode::Less));
        OperatorPtr root(makeJoin(select, r.scans[2], compareIUs(r.x(0), r.x(2)), JoinType::Inner));
        EXPECT_EQ(reorder(root).second, c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, WideJoinTreesUseWiderNodeSets) {
    struct Case {
        uint32_t relations, minimum;
    };
    // One word up to 64 relations, two up to 128, a word array up to 1024, a number list beyond
    const Case cases[] = {{64, 0}, {65, 0}, {128, 0}, {130, 0}, {3, 1024}, {3, 1025}};
    for (auto& c : cases) {
        GraphRelations r(vector<double>(c.relations, 100));
        OperatorPtr root(r.scans[0]);
        for (uint32_t index = 1; index < c.relations; ++index) root = OperatorPtr(makeJoin(root.release(), r.scans[index], compareIUs(r.x(index - 1), r.x(index)), (index % 7 == 3) ? JoinType::LeftOuter : JoinType::Inner));
        auto [before, after] = reorder(root, c.minimum);
        EXPECT_EQ(after, before) << c.relations << " " << c.minimum;
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrdering, GoldenJoinPlansSurviveTheGraph) {
    // The plans of one join of every type, as plan JSON holds them, below their consumer
    auto directory = filesystem::path(__FILE__).parent_path().parent_path() / "algebra" / "golden";
    unsigned plans = 0;
    for (JoinType type : everyJoinType()) {
        string name = joinTypeName(static_cast<uint32_t>(type));
        ifstream in(directory / ("join_" + name + ".json"));
        ASSERT_TRUE(in) << name;
        stringstream text;
        text << in.rdbuf();
        OperatorPtr root = readPlanText(text.str());
        OperatorPtr& slot = *root->getInputSlot(0);
        ASSERT_EQ(slot->getKind(), OperatorKind::Join) << name;
        // Name every column by its id, so that the texts tell them apart
        vector<Operator*> pending{slot.get()};
        while (!pending.empty()) {
            Operator* op = pending.back();
            pending.pop_back();
            vector<unique_ptr<IU>*> ius;
            op->collectProducedIUs(ius, false);
            for (auto* iu : ius) (*iu)->name = "u" + to_string((*iu)->id);
            for (unsigned index = 0; op->getInputSlot(index); ++index)
                if (Operator* input = op->getInput(index)) pending.push_back(input);
        }
        pair<string, string> texts;
        EXPECT_EQ(errorOf([&] { texts = reorder(slot); }), "") << name;
        EXPECT_EQ(texts.second, texts.first) << name;
        EXPECT_EQ(slot->getParent(), root.get()) << name;
        expectRoundTrip(*root);
        ++plans;
    }
    EXPECT_EQ(plans, joinTypeCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
