#include "cts/codegen/algebra/joins/BandJoinTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bandjointranslatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Rows of nullable integers: left rows are (k, x), right rows (k, lo, hi)
using Table = vector<Row>;
//---------------------------------------------------------------------------
/// The join conditions under test; every one holds x between lo and hi
enum class Condition {
    /// x between lo and hi
    Band,
    /// l.k = r.k and the band
    KeyAndBand,
    /// l.k is not distinct from r.k and the band
    NullSafeKeyAndBand,
    /// the band and l.k <> r.k (a residual that is no key)
    BandAndResidual
};
//---------------------------------------------------------------------------
/// Does the condition hold (true, not false or NULL) for the pair?
bool holds(Condition condition, const Row& l, const Row& r) {
    const Cell &k = l[0], &x = l[1], &rk = r[0], &lo = r[1], &hi = r[2];
    bool band = x && lo && hi && *lo <= *x && *x <= *hi;
    switch (condition) {
        case Condition::Band: return band;
        case Condition::KeyAndBand: return band && k && rk && *k == *rk;
        case Condition::NullSafeKeyAndBand: return band && k == rk;
        case Condition::BandAndResidual: return band && k && rk && *k != *rk;
    }
    return false;
}
//---------------------------------------------------------------------------
/// The concatenation of two rows
Row concat(const Row& a, const Row& b) {
    Row result(a);
    result.insert(result.end(), b.begin(), b.end());
    return result;
}
//---------------------------------------------------------------------------
/// What a join of the type gives, by nested loops (marks are never NULL: the
/// band join is not chosen for a nullable marker)
RunOutcome nestedLoop(JoinType type, Condition condition, const Table& left, const Table& right) {
    using T = JoinType;
    vector<vector<bool>> matches(left.size(), vector<bool>(right.size()));
    vector<int> leftCount(left.size()), rightCount(right.size());
    for (size_t i = 0; i < left.size(); ++i)
        for (size_t j = 0; j < right.size(); ++j)
            if (holds(condition, left[i], right[j])) {
                matches[i][j] = true;
                ++leftCount[i];
                ++rightCount[j];
            }
    RunOutcome result;
    for (size_t i = 0; i < left.size(); ++i)
        if ((type == T::LeftSingle || type == T::LeftSingleInner) && leftCount[i] > 1) return RunOutcome{{}, "21000", ""};
    for (size_t j = 0; j < right.size(); ++j)
        if ((type == T::RightSingle || type == T::RightSingleInner) && rightCount[j] > 1) return RunOutcome{{}, "21000", ""};
    const Row leftNulls(2), rightNulls(3);
    bool pairs = type == T::Inner || type == T::LeftOuter || type == T::RightOuter || type == T::FullOuter || type == T::LeftSingle || type == T::RightSingle || type == T::LeftSingleInner || type == T::RightSingleInner;
    for (size_t i = 0; i < left.size(); ++i)
        for (size_t j = 0; j < right.size(); ++j)
            if (pairs && matches[i][j]) result.rows.push_back(concat(left[i], right[j]));
    for (size_t i = 0; i < left.size(); ++i) {
        bool matched = leftCount[i] > 0;
        if ((type == T::LeftOuter || type == T::FullOuter || type == T::LeftSingle) && !matched) result.rows.push_back(concat(left[i], rightNulls));
        if ((type == T::LeftSemi && matched) || (type == T::LeftAnti && !matched)) result.rows.push_back(left[i]);
        if (type == T::LeftMark) result.rows.push_back(concat(left[i], {Cell(matched ? 1 : 0)}));
    }
    for (size_t j = 0; j < right.size(); ++j) {
        bool matched = rightCount[j] > 0;
        if ((type == T::RightOuter || type == T::FullOuter || type == T::RightSingle) && !matched) result.rows.push_back(concat(leftNulls, right[j]));
        if ((type == T::RightSemi && matched) || (type == T::RightAnti && !matched)) result.rows.push_back(right[j]);
        if (type == T::RightMark) result.rows.push_back(concat(right[j], {Cell(matched ? 1 : 0)}));
    }
    sort(result.rows.begin(), result.rows.end());
    return result;
}
//---------------------------------------------------------------------------
/// An inline table of the rows; its IUs go to ius
OperatorPtr inlineTable(const Table& rows, uint32_t columns, vector<IU*>& ius) {
    vector<vector<unique_ptr<Expression>>> expressions;
    for (auto& row : rows) {
        expressions.emplace_back();
        for (Cell cell : row) expressions.back().push_back(integerConstant(cell));
    }
    return OperatorPtr(makeInlineTable(columns, move(expressions), ius).release());
}
//---------------------------------------------------------------------------
/// A comparison of two IUs
unique_ptr<Expression> comparison(IU* a, IU* b, ComparisonMode mode) {
    return make_unique<ComparisonExpression>(reference(a), reference(b), mode);
}
//---------------------------------------------------------------------------
/// The n-ary operation over the arguments
unique_ptr<Expression> nary(uint32_t operation, vector<unique_ptr<Expression>> arguments) {
    vector<ExpressionPtr> owned;
    for (auto& argument : arguments) owned.emplace_back(nullptr, move(argument));
    return make_unique<NaryExpression>(operation, move(owned));
}
//---------------------------------------------------------------------------
/// The condition over left IUs (k, x) and right IUs (k, lo, hi)
unique_ptr<Expression> conditionExpression(Condition condition, const vector<IU*>& l, const vector<IU*>& r) {
    vector<unique_ptr<Expression>> band;
    band.push_back(reference(l[1]));
    band.push_back(reference(r[1]));
    band.push_back(reference(r[2]));
    unique_ptr<Expression> between = nary(operation::Between, move(band));
    if (condition == Condition::Band) return between;
    vector<unique_ptr<Expression>> conjuncts;
    switch (condition) {
        case Condition::KeyAndBand: conjuncts.push_back(comparison(l[0], r[0], ComparisonMode::Equal)); break;
        case Condition::NullSafeKeyAndBand: conjuncts.push_back(comparison(l[0], r[0], ComparisonMode::Is)); break;
        default: conjuncts.push_back(comparison(l[0], r[0], ComparisonMode::NotEqual)); break;
    }
    conjuncts.push_back(move(between));
    return nary(operation::And, move(conjuncts));
}
//---------------------------------------------------------------------------
/// CASE WHEN mark THEN 1 ELSE 0 END
unique_ptr<Expression> markAsInteger(IU* mark) {
    vector<ExpressionPair> branches(1);
    branches[0].first = ExpressionPtr(nullptr, reference(mark));
    branches[0].second = ExpressionPtr(nullptr, integerConstant(1));
    return make_unique<SearchedCaseExpression>(move(branches), integerConstant(0));
}
//---------------------------------------------------------------------------
/// Runs the band join of the tables with the workers; the program text goes to program when given
RunOutcome runBandJoin(JoinType type, Condition condition, const Table& left, const Table& right, uint32_t workers, string* program = nullptr) {
    vector<IU*> l, r;
    OperatorPtr leftInput = inlineTable(left, 2, l);
    OperatorPtr rightInput = inlineTable(right, 3, r);
    auto* join = new Join(move(leftInput), move(rightInput), ExpressionPtr(nullptr, conditionExpression(condition, l, r)), type, true);
    join->setMethod(JoinMethod::Band);
    OperatorPtr root(join);
    vector<IU*> output;
    if (join->producesLeftIUs()) output.insert(output.end(), l.begin(), l.end());
    if (join->producesRightIUs()) output.insert(output.end(), r.begin(), r.end());
    if (type == JoinType::LeftMark || type == JoinType::RightMark) {
        // The optimizer gives a mark join the band method only with a marker that is never NULL
        join->assignMarker(make_unique<IU>(typeword::make(SqlTypeId::Bool, 0, 0, false), "marker"));
        IU* marker = join->getMarker();
        auto map = make_unique<Map>(move(root), vector<ComputedIU>());
        auto iu = make_unique<IU>(nullableIntegerType, "mark");
        output.push_back(iu.get());
        map->values.emplace_back(map.get(), move(iu), markAsInteger(marker));
        root = OperatorPtr(map.release());
    }
    return runCollected(move(root), output, workers, program);
}
//---------------------------------------------------------------------------
/// A value from 0 to range-1, NULL with probability 1/(range+1) when nulls
Cell randomCell(mt19937& random, int32_t range, bool nulls) {
    auto value = static_cast<int32_t>(random() % (range + 1));
    return (value == range) ? (nulls ? Cell() : Cell(0)) : Cell(value);
}
//---------------------------------------------------------------------------
/// Left rows (k, x): keys 0 to 3, values 0 to 39, both sometimes NULL
Table randomLeft(mt19937& random, size_t rows) {
    Table table;
    for (size_t index = 0; index < rows; ++index) table.push_back({randomCell(random, 4, true), randomCell(random, 40, true)});
    return table;
}
//---------------------------------------------------------------------------
/// Right rows (k, lo, hi): bands of width -2 to 5 (empty when negative), bounds sometimes NULL
Table randomRight(mt19937& random, size_t rows) {
    Table table;
    for (size_t index = 0; index < rows; ++index) {
        Cell lo = randomCell(random, 40, true);
        Cell hi = (lo && random() % 12) ? Cell(*lo + static_cast<int32_t>(random() % 8) - 2) : Cell();
        table.push_back({randomCell(random, 4, true), lo, hi});
    }
    return table;
}
//---------------------------------------------------------------------------
/// Tables where every left value meets at most one right band and every band at most one left value
pair<Table, Table> uniquePartners(mt19937& random, size_t rows) {
    Table left, right;
    for (size_t index = 0; index < rows; ++index) {
        auto value = static_cast<int32_t>(2 * index);
        left.push_back({Cell(static_cast<int32_t>(random() % 2)), index % 7 == 3 ? Cell() : Cell(value)});
        // Bands [v - 1, v] and [v + 1, v + 1] each hold one even value at most
        if (index % 2)
            right.push_back({Cell(static_cast<int32_t>(random() % 2)), Cell(value - 1), Cell(value)});
        else
            right.push_back({Cell(static_cast<int32_t>(random() % 2)), Cell(value + 1), Cell(value + 1)});
    }
    return {left, right};
}
//---------------------------------------------------------------------------
/// Every join type
constexpr JoinType allTypes[] = {JoinType::Inner, JoinType::LeftOuter, JoinType::RightOuter, JoinType::FullOuter, JoinType::LeftSemi, JoinType::RightSemi, JoinType::LeftAnti, JoinType::RightAnti, JoinType::LeftMark, JoinType::RightMark, JoinType::LeftSingle, JoinType::RightSingle, JoinType::LeftSingleInner, JoinType::RightSingleInner};
/// The conditions with their names
const struct {
    Condition condition;
    const char* name;
} allConditions[] = {{Condition::Band, "band"}, {Condition::KeyAndBand, "key and band"}, {Condition::NullSafeKeyAndBand, "null-safe key and band"}, {Condition::BandAndResidual, "band and residual"}};
//---------------------------------------------------------------------------
/// Compares a run with the nested-loop result
void expectSameRows(JoinType type, Condition condition, const Table& left, const Table& right, uint32_t workers) {
    RunOutcome expected = nestedLoop(type, condition, left, right);
    RunOutcome outcome = runBandJoin(type, condition, left, right, workers);
    EXPECT_EQ(outcome.sqlState, expected.sqlState) << outcome.message;
    if (expected.sqlState.empty()) {
        EXPECT_EQ(outcome.rows.size(), expected.rows.size());
        EXPECT_TRUE(outcome.rows == expected.rows);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, EveryJoinTypeMatchesNestedLoops) {
    // Above 100 rows the inline tables run in parallel morsels; keys and values repeat and include NULLs
    struct Shape {
        const char* name;
        size_t leftRows;
        size_t rightRows;
    };
    const Shape shapes[] = {{"small", 12, 15}, {"parallel", 400, 300}, {"empty left", 0, 150}, {"empty right", 150, 0}};
    mt19937 random(28);
    for (auto& shape : shapes) {
        Table left = randomLeft(random, shape.leftRows), right = randomRight(random, shape.rightRows);
        for (auto& condition : allConditions)
            for (JoinType type : allTypes)
                for (uint32_t workers : {1u, 8u}) {
                    SCOPED_TRACE(string(shape.name) + ", " + condition.name + ", " + joinTypeName(static_cast<uint32_t>(type)) + ", workers " + to_string(workers));
                    expectSameRows(type, condition.condition, left, right, workers);
                }
    }
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, SingleJoinsWithOnePartnerEach) {
    // The single join types output pairs instead of raising the violation
    mt19937 random(7);
    auto [left, right] = uniquePartners(random, 300);
    for (JoinType type : {JoinType::LeftSingle, JoinType::RightSingle, JoinType::LeftSingleInner, JoinType::RightSingleInner})
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(type))) + ", workers " + to_string(workers));
            RunOutcome expected = nestedLoop(type, Condition::Band, left, right);
            ASSERT_EQ(expected.sqlState, "");
            expectSameRows(type, Condition::Band, left, right, workers);
        }
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, BandEdges) {
    // Bounds equal to stored values are inside; lo above hi matches nothing; equal stored keys are all candidates
    const Table left = {{1, 5}, {1, 5}, {2, 5}, {1, 7}, {1, Cell()}, {Cell(), 6}, {1, 10}};
    const Table right = {{1, 5, 7}, {1, 7, 5}, {1, 6, 6}, {1, 10, 10}, {1, 11, 20}, {1, -5, 4}, {1, Cell(), 9}, {Cell(), 5, 6}};
    for (auto& condition : allConditions)
        for (JoinType type : allTypes) {
            SCOPED_TRACE(string(condition.name) + ", " + joinTypeName(static_cast<uint32_t>(type)));
            expectSameRows(type, condition.condition, left, right, 1);
        }
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, ManyTuplesSpanSeveralRunsAndPartitions) {
    // Enough tuples for a local run per worker, several merge partitions and long bands
    mt19937 random(3);
    Table left, right;
    for (int32_t i = 0; i < 6000; ++i) left.push_back({Cell(i % 3), i % 11 == 0 ? Cell() : Cell(static_cast<int32_t>(random() % 5000))});
    for (int32_t i = 0; i < 200; ++i) {
        auto lo = static_cast<int32_t>(random() % 5000);
        right.push_back({Cell(i % 4), Cell(lo), Cell(lo + static_cast<int32_t>(random() % 60))});
    }
    for (JoinType type : {JoinType::Inner, JoinType::LeftOuter, JoinType::LeftMark, JoinType::RightAnti, JoinType::RightSemi, JoinType::FullOuter})
        for (Condition condition : {Condition::Band, Condition::KeyAndBand})
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(type))) + (condition == Condition::Band ? ", band" : ", key and band") + ", workers " + to_string(workers));
                expectSameRows(type, condition, left, right, workers);
            }
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, FlushLeftCoversSeveralMorsels) {
    // More stored tuples than one output morsel of the sort holds
    Table left, right;
    for (int32_t i = 0; i < 45000; ++i) left.push_back({Cell(i % 2), i % 13 == 0 ? Cell() : Cell(i)});
    for (int32_t i = 0; i < 40; ++i) right.push_back({Cell(i % 2), Cell(i * 1100), Cell(i * 1100 + 30)});
    for (JoinType type : {JoinType::LeftAnti, JoinType::LeftMark})
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(string(joinTypeName(static_cast<uint32_t>(type))) + ", workers " + to_string(workers));
            expectSameRows(type, Condition::KeyAndBand, left, right, workers);
        }
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, SortsOnceAndSearchesPerRightTuple) {
    // The program holds the generated sort helpers, the sort steps, the search and scan loops and "flushLeft"
    const Table left = {{1, 2}, {2, 3}};
    const Table right = {{1, 1, 4}};
    string program;
    RunOutcome outcome = runBandJoin(JoinType::LeftOuter, Condition::KeyAndBand, left, right, 1, &program);
    EXPECT_EQ(outcome.sqlState, "") << outcome.message;
    for (const char* name : {"compare", "partition", "sortDescriptor", "sortLocal", "sortGlobal", "IntervalLeft", "IntervalRight", "currentLeft", "tupleSlot", "flushLeft", "joined"}) EXPECT_NE(program.find(name), string::npos) << name;
    program.clear();
    runBandJoin(JoinType::Inner, Condition::Band, left, right, 1, &program);
    EXPECT_EQ(program.find("flushLeft"), string::npos);
    EXPECT_EQ(program.find("joined"), string::npos);
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, ConditionWithoutBandIsRefused) {
    // A join marked as band join whose condition holds no band predicate
    vector<IU*> l, r;
    OperatorPtr leftInput = inlineTable({{1, 2}}, 2, l);
    OperatorPtr rightInput = inlineTable({{1, 2, 3}}, 3, r);
    auto* join = new Join(move(leftInput), move(rightInput), ExpressionPtr(nullptr, comparison(l[1], r[1], ComparisonMode::Less)), JoinType::Inner, true);
    join->setMethod(JoinMethod::Band);
    RunOutcome outcome = runCollected(OperatorPtr(join), {l[0]}, 1);
    EXPECT_EQ(outcome.sqlState, "XX000");
}
//---------------------------------------------------------------------------
TEST(BandJoinTranslator, NullableMarkIsRefused) {
    // The search skips NULL comparisons, so a mark that can be NULL would come out FALSE
    vector<IU*> l, r;
    OperatorPtr leftInput = inlineTable({{1, 2}}, 2, l);
    OperatorPtr rightInput = inlineTable({{1, 2, 3}}, 3, r);
    auto* join = new Join(move(leftInput), move(rightInput), ExpressionPtr(nullptr, conditionExpression(Condition::Band, l, r)), JoinType::LeftMark, true);
    join->setMethod(JoinMethod::Band);
    join->assignMarker(make_unique<IU>(typeword::make(SqlTypeId::Bool, 0, 0, true), "marker"));
    IU* marker = join->getMarker();
    RunOutcome outcome = runCollected(OperatorPtr(join), {l[0], marker}, 1);
    EXPECT_EQ(outcome.sqlState, "XX000");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
