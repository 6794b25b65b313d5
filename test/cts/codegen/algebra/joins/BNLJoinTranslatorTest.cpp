#include "cts/codegen/algebra/joins/BNLJoinTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bnljointranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const TypeWord nullableBoolType = typeword::make(SqlTypeId::Bool, 0, 0, true);
const TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// A condition over a left and a right cell: true, false or NULL (empty)
using Condition = function<optional<bool>(Cell, Cell)>;
//---------------------------------------------------------------------------
/// The three-valued comparison of two cells
optional<bool> compare(Cell l, Cell r, ComparisonMode mode) {
    if (!l || !r) return nullopt;
    switch (mode) {
        case ComparisonMode::Equal: return *l == *r;
        case ComparisonMode::Less: return *l < *r;
        case ComparisonMode::NotEqual: return *l != *r;
        default: return nullopt;
    }
}
//---------------------------------------------------------------------------
/// The rows a join of the type gives, by nested loops over the cells
vector<Row> referenceJoin(JoinType type, const vector<Cell>& left, const vector<Cell>& right, const Condition& condition, bool nullableMarker, bool& violation) {
    vector<Row> rows;
    vector<int> leftMatches(left.size(), 0), rightMatches(right.size(), 0);
    vector<bool> leftUnknown(left.size(), false), rightUnknown(right.size(), false);
    for (size_t i = 0; i < left.size(); ++i)
        for (size_t j = 0; j < right.size(); ++j) {
            optional<bool> result = condition(left[i], right[j]);
            if (!result) {
                leftUnknown[i] = rightUnknown[j] = true;
                continue;
            }
            if (!*result) continue;
            ++leftMatches[i];
            ++rightMatches[j];
            if (type == JoinType::Inner || type == JoinType::LeftOuter || type == JoinType::RightOuter || type == JoinType::FullOuter || type == JoinType::LeftSingle || type == JoinType::RightSingle || type == JoinType::LeftSingleInner || type == JoinType::RightSingleInner) rows.push_back({left[i], right[j]});
        }
    violation = false;
    auto mark = [&](int matches, bool unknown) -> Cell {
        if (matches) return 1;
        if (unknown && nullableMarker) return nullopt;
        return 0;
    };
    for (size_t i = 0; i < left.size(); ++i) {
        switch (type) {
            case JoinType::LeftOuter:
            case JoinType::FullOuter:
            case JoinType::LeftSingle:
                if (!leftMatches[i]) rows.push_back({left[i], nullopt});
                break;
            case JoinType::LeftSemi:
                if (leftMatches[i]) rows.push_back({left[i]});
                break;
            case JoinType::LeftAnti:
                if (!leftMatches[i]) rows.push_back({left[i]});
                break;
            case JoinType::LeftMark: rows.push_back({left[i], mark(leftMatches[i], leftUnknown[i])}); break;
            default: break;
        }
        if ((type == JoinType::LeftSingle || type == JoinType::LeftSingleInner) && leftMatches[i] > 1) violation = true;
    }
    for (size_t j = 0; j < right.size(); ++j) {
        switch (type) {
            case JoinType::RightOuter:
            case JoinType::FullOuter:
            case JoinType::RightSingle:
                if (!rightMatches[j]) rows.push_back({nullopt, right[j]});
                break;
            case JoinType::RightSemi:
                if (rightMatches[j]) rows.push_back({right[j]});
                break;
            case JoinType::RightAnti:
                if (!rightMatches[j]) rows.push_back({right[j]});
                break;
            case JoinType::RightMark: rows.push_back({right[j], mark(rightMatches[j], rightUnknown[j])}); break;
            default: break;
        }
        if ((type == JoinType::RightSingle || type == JoinType::RightSingleInner) && rightMatches[j] > 1) violation = true;
    }
    sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// How the condition of a run is built
enum class ConditionKind { Less, Equal, NotEqual, Always };
//---------------------------------------------------------------------------
/// Runs Join(left, right) of the type by block nested loops
RunOutcome runBNLJoin(JoinType type, const vector<Cell>& left, const vector<Cell>& right, ConditionKind kind, bool nullableMarker, uint32_t workers) {
    vector<IU*> leftIUs, rightIUs;
    OperatorPtr build(makeConstantColumn(left, leftIUs).release());
    OperatorPtr probe(makeConstantColumn(right, rightIUs).release());
    unique_ptr<Expression> condition;
    switch (kind) {
        case ConditionKind::Less: condition = make_unique<ComparisonExpression>(reference(leftIUs[0]), reference(rightIUs[0]), ComparisonMode::Less); break;
        case ConditionKind::Equal: condition = make_unique<ComparisonExpression>(reference(leftIUs[0]), reference(rightIUs[0]), ComparisonMode::Equal); break;
        case ConditionKind::NotEqual: condition = make_unique<ComparisonExpression>(reference(leftIUs[0]), reference(rightIUs[0]), ComparisonMode::NotEqual); break;
        case ConditionKind::Always: condition = make_unique<ConstExpression>(Value::makeBool(boolType, true)); break;
    }
    auto* join = new Join(move(build), move(probe), ExpressionPtr(nullptr, move(condition)), type, true);
    join->setMethod(JoinMethod::BlockNestedLoop);
    OperatorPtr tree(join);
    vector<IU*> output;
    if (join->producesLeftIUs()) output.push_back(leftIUs[0]);
    if (join->producesRightIUs()) output.push_back(rightIUs[0]);
    if (type == JoinType::LeftMark || type == JoinType::RightMark) {
        // The mark as an integer column
        IU* marker = join->provideMarker("mark", nullableMarker ? nullableBoolType : boolType);
        auto map = make_unique<Map>(move(tree), vector<ComputedIU>());
        auto iu = make_unique<IU>(nullableIntegerType, "m");
        output.push_back(iu.get());
        // CASE WHEN mark THEN 1 WHEN mark = false THEN 0 END
        vector<ExpressionPair> branches(2);
        branches[0].first = ExpressionPtr(nullptr, reference(marker));
        branches[0].second = ExpressionPtr(nullptr, integerConstant(1));
        branches[1].first = ExpressionPtr(nullptr, make_unique<ComparisonExpression>(reference(marker), make_unique<ConstExpression>(Value::makeBool(boolType, false)), ComparisonMode::Equal));
        branches[1].second = ExpressionPtr(nullptr, integerConstant(0));
        map->values.emplace_back(map.get(), move(iu), make_unique<SearchedCaseExpression>(move(branches), integerConstant(nullopt)));
        tree = OperatorPtr(map.release());
    }
    return runCollected(move(tree), output, workers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BNLJoinTranslator, EveryJoinTypeMatchesNestedLoops) {
    // Duplicates, NULLs on both sides, a left value without partner
    const vector<Cell> left = {1, 2, 2, nullopt, 7};
    const vector<Cell> right = {2, 3, nullopt, 0, 2, 8};
    const struct {
        const char* name;
        ConditionKind kind;
        ComparisonMode mode;
    } conditions[] = {{"less", ConditionKind::Less, ComparisonMode::Less}, {"equal", ConditionKind::Equal, ComparisonMode::Equal}, {"always", ConditionKind::Always, ComparisonMode::Is}};
    for (auto& condition : conditions) {
        Condition reference = [&](Cell l, Cell r) -> optional<bool> { return condition.kind == ConditionKind::Always ? optional<bool>(true) : compare(l, r, condition.mode); };
        for (unsigned t = 0; t < joinTypeCount; ++t) {
            JoinType type = static_cast<JoinType>(t);
            for (bool nullableMarker : {true}) {
                bool violation = false;
                vector<Row> expected = referenceJoin(type, left, right, reference, nullableMarker, violation);
                for (uint32_t workers : {1u, 8u}) {
                    SCOPED_TRACE(string(condition.name) + " " + joinTypeName(t) + (nullableMarker ? " nullable marker" : "") + " workers " + to_string(workers));
                    RunOutcome outcome = runBNLJoin(type, left, right, condition.kind, nullableMarker, workers);
                    if (violation) {
                        EXPECT_EQ(outcome.sqlState, "21000");
                        continue;
                    }
                    EXPECT_EQ(outcome.sqlState, "");
                    EXPECT_EQ(outcome.rows, expected);
                }
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(BNLJoinTranslator, EmptySidesAndSingleMatches) {
    // Each left value meets at most one right value and the other way round
    const vector<Cell> unique = {1, 2, nullopt, 4};
    const vector<Cell> other = {2, nullopt, 4, 9};
    Condition equal = [](Cell l, Cell r) { return compare(l, r, ComparisonMode::Equal); };
    for (unsigned t = 0; t < joinTypeCount; ++t) {
        JoinType type = static_cast<JoinType>(t);
        for (auto sides : {pair{unique, other}, pair{vector<Cell>{}, other}, pair{unique, vector<Cell>{}}}) {
            bool violation = false;
            vector<Row> expected = referenceJoin(type, sides.first, sides.second, equal, true, violation);
            ASSERT_FALSE(violation);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(joinTypeName(t)) + " left " + to_string(sides.first.size()) + " right " + to_string(sides.second.size()) + " workers " + to_string(workers));
                RunOutcome outcome = runBNLJoin(type, sides.first, sides.second, ConditionKind::Equal, true, workers);
                EXPECT_EQ(outcome.sqlState, "");
                EXPECT_EQ(outcome.rows, expected);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(BNLJoinTranslator, ManyTuplesSpanSeveralChunksAndMorsels) {
    // Enough left tuples for several chunks of the temp operator and "flushLeft" morsels
    vector<Cell> left, right;
    for (int32_t i = 0; i < 3000; ++i) left.push_back(i % 7 == 0 ? Cell() : Cell(i));
    for (int32_t i = 0; i < 40; ++i) right.push_back(i * 75);
    Condition notEqual = [](Cell l, Cell r) { return compare(l, r, ComparisonMode::NotEqual); };
    for (JoinType type : {JoinType::LeftAnti, JoinType::LeftMark, JoinType::RightSemi, JoinType::LeftOuter}) {
        bool violation = false;
        vector<Row> expected = referenceJoin(type, left, right, notEqual, true, violation);
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(type))) + " workers " + to_string(workers));
            RunOutcome outcome = runBNLJoin(type, left, right, ConditionKind::NotEqual, true, workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows.size(), expected.size());
            EXPECT_TRUE(outcome.rows == expected);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
