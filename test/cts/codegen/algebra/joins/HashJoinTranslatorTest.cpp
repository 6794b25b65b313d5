#include "cts/codegen/algebra/joins/HashJoinTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace hashjointranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table of two nullable integer columns: k (the key) and v
using Table = std::vector<std::array<Cell, 2>>;
//---------------------------------------------------------------------------
/// The join conditions under test, over l.k, l.v, r.k, r.v
enum class Condition {
    /// l.k = r.k
    Key,
    /// l.k = r.k and l.v = r.v
    TwoKeys,
    /// l.k = r.k and l.v < r.v
    KeyAndResidual,
    /// l.k is not distinct from r.k
    NullSafeKey,
    /// l.k is not distinct from r.k and l.v = r.v
    NullSafeKeyAndKey
};
//---------------------------------------------------------------------------
/// SQL equality in three-valued logic
std::optional<bool> equal(Cell a, Cell b) {
    if (!a || !b) return std::nullopt;
    return *a == *b;
}
//---------------------------------------------------------------------------
/// Three-valued AND
std::optional<bool> sqlAnd(std::optional<bool> a, std::optional<bool> b) {
    if ((a && !*a) || (b && !*b)) return false;
    if (!a || !b) return std::nullopt;
    return true;
}
//---------------------------------------------------------------------------
/// The condition on a pair of rows
std::optional<bool> evaluate(Condition condition, const std::array<Cell, 2>& l, const std::array<Cell, 2>& r) {
    switch (condition) {
        case Condition::Key: return equal(l[0], r[0]);
        case Condition::TwoKeys: return sqlAnd(equal(l[0], r[0]), equal(l[1], r[1]));
        case Condition::KeyAndResidual: return sqlAnd(equal(l[0], r[0]), (l[1] && r[1]) ? std::optional<bool>(*l[1] < *r[1]) : std::nullopt);
        case Condition::NullSafeKey: return l[0] == r[0];
        case Condition::NullSafeKeyAndKey: return sqlAnd(l[0] == r[0], equal(l[1], r[1]));
    }
    return false;
}
//---------------------------------------------------------------------------
/// The condition as an expression
std::unique_ptr<Expression> conditionExpression(Condition condition, const std::vector<IU*>& l, const std::vector<IU*>& r) {
    auto compare = [](IU* a, IU* b, ComparisonMode mode) { return std::make_unique<ComparisonExpression>(reference(a), reference(b), mode); };
    auto both = [](std::unique_ptr<Expression> a, std::unique_ptr<Expression> b) {
        std::vector<ExpressionPtr> terms;
        terms.emplace_back(ExpressionParent(), std::move(a));
        terms.emplace_back(ExpressionParent(), std::move(b));
        return std::make_unique<NaryExpression>(operation::And, std::move(terms));
    };
    switch (condition) {
        case Condition::Key: return compare(l[0], r[0], ComparisonMode::Equal);
        case Condition::TwoKeys: return both(compare(l[0], r[0], ComparisonMode::Equal), compare(l[1], r[1], ComparisonMode::Equal));
        case Condition::KeyAndResidual: return both(compare(l[0], r[0], ComparisonMode::Equal), compare(l[1], r[1], ComparisonMode::Less));
        case Condition::NullSafeKey: return compare(l[0], r[0], ComparisonMode::Is);
        case Condition::NullSafeKeyAndKey: return both(compare(l[0], r[0], ComparisonMode::Is), compare(l[1], r[1], ComparisonMode::Equal));
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// The row of a table as output cells
Row cellsOf(const std::array<Cell, 2>& row) {
    return {row[0], row[1]};
}
//---------------------------------------------------------------------------
/// The concatenation of two rows
Row concat(Row a, const Row& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
//---------------------------------------------------------------------------
/// The expected outcome by a nested loop over both tables
RunOutcome nestedLoop(JoinType type, Condition condition, const Table& left, const Table& right, bool nullableMarker) {
    RunOutcome result;
    const Row nulls{Cell(), Cell()};
    auto mark = [&](const std::vector<std::optional<bool>>& results) -> Cell {
        bool unknown = false;
        for (auto& r : results) {
            if (r && *r) return 1;
            if (!r) unknown = true;
        }
        return (unknown && nullableMarker) ? Cell() : Cell(0);
    };
    // The outcomes of every pair, by left row
    std::vector<std::vector<std::optional<bool>>> byLeft(left.size(), std::vector<std::optional<bool>>(right.size()));
    for (size_t l = 0; l < left.size(); ++l)
        for (size_t r = 0; r < right.size(); ++r) byLeft[l][r] = evaluate(condition, left[l], right[r]);
    auto matched = [](const std::optional<bool>& r) { return r && *r; };
    auto leftMatches = [&](size_t l) { size_t n = 0; for (auto& r : byLeft[l]) n += matched(r); return n; };
    auto rightMatches = [&](size_t r) { size_t n = 0; for (auto& row : byLeft) n += matched(row[r]); return n; };

    bool leftPreserved = type == JoinType::LeftOuter || type == JoinType::FullOuter;
    bool rightPreserved = type == JoinType::RightOuter || type == JoinType::FullOuter;
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftOuter:
        case JoinType::RightOuter:
        case JoinType::FullOuter:
            for (size_t l = 0; l < left.size(); ++l)
                for (size_t r = 0; r < right.size(); ++r)
                    if (matched(byLeft[l][r])) result.rows.push_back(concat(cellsOf(left[l]), cellsOf(right[r])));
            if (leftPreserved)
                for (size_t l = 0; l < left.size(); ++l)
                    if (!leftMatches(l)) result.rows.push_back(concat(cellsOf(left[l]), nulls));
            if (rightPreserved)
                for (size_t r = 0; r < right.size(); ++r)
                    if (!rightMatches(r)) result.rows.push_back(concat(nulls, cellsOf(right[r])));
            break;
        case JoinType::LeftSemi:
        case JoinType::LeftAnti:
            for (size_t l = 0; l < left.size(); ++l)
                if ((leftMatches(l) > 0) == (type == JoinType::LeftSemi)) result.rows.push_back(cellsOf(left[l]));
            break;
        case JoinType::RightSemi:
        case JoinType::RightAnti:
            for (size_t r = 0; r < right.size(); ++r)
                if ((rightMatches(r) > 0) == (type == JoinType::RightSemi)) result.rows.push_back(cellsOf(right[r]));
            break;
        case JoinType::LeftMark:
            for (size_t l = 0; l < left.size(); ++l) result.rows.push_back(concat(cellsOf(left[l]), {mark(byLeft[l])}));
            break;
        case JoinType::RightMark:
            for (size_t r = 0; r < right.size(); ++r) {
                std::vector<std::optional<bool>> column;
                for (auto& row : byLeft) column.push_back(row[r]);
                result.rows.push_back(concat(cellsOf(right[r]), {mark(column)}));
            }
            break;
        case JoinType::LeftSingle:
        case JoinType::LeftSingleInner:
            for (size_t l = 0; l < left.size(); ++l) {
                if (leftMatches(l) > 1) return RunOutcome{{}, "21000"};
                for (size_t r = 0; r < right.size(); ++r)
                    if (matched(byLeft[l][r])) result.rows.push_back(concat(cellsOf(left[l]), cellsOf(right[r])));
                if (!leftMatches(l) && type == JoinType::LeftSingle) result.rows.push_back(concat(cellsOf(left[l]), nulls));
            }
            break;
        case JoinType::RightSingle:
        case JoinType::RightSingleInner:
            for (size_t r = 0; r < right.size(); ++r) {
                if (rightMatches(r) > 1) return RunOutcome{{}, "21000"};
                for (size_t l = 0; l < left.size(); ++l)
                    if (matched(byLeft[l][r])) result.rows.push_back(concat(cellsOf(left[l]), cellsOf(right[r])));
                if (!rightMatches(r) && type == JoinType::RightSingle) result.rows.push_back(concat(nulls, cellsOf(right[r])));
            }
            break;
    }
    std::sort(result.rows.begin(), result.rows.end());
    return result;
}
//---------------------------------------------------------------------------
/// An inline table of the rows; its IUs go to ius
OperatorPtr inlineTable(const Table& rows, std::vector<IU*>& ius) {
    std::vector<std::vector<std::unique_ptr<Expression>>> expressions;
    for (auto& row : rows) {
        expressions.emplace_back();
        for (Cell cell : row) expressions.back().push_back(integerConstant(cell));
    }
    return OperatorPtr(makeInlineTable(2, std::move(expressions), ius).release());
}
//---------------------------------------------------------------------------
/// CASE WHEN mark THEN 1 WHEN mark = false THEN 0 END: 1, 0 or NULL
std::unique_ptr<Expression> markAsInteger(IU* mark) {
    TypeWord boolType = typeword::make(SqlTypeId::Bool, 0, 0, false);
    std::vector<ExpressionPair> branches(2);
    branches[0].first = ExpressionPtr(nullptr, reference(mark));
    branches[0].second = ExpressionPtr(nullptr, integerConstant(1));
    branches[1].first = ExpressionPtr(nullptr, std::make_unique<ComparisonExpression>(reference(mark), std::make_unique<ConstExpression>(Value::makeBool(boolType, false)), ComparisonMode::Equal));
    branches[1].second = ExpressionPtr(nullptr, integerConstant(0));
    return std::make_unique<SearchedCaseExpression>(std::move(branches), integerConstant(std::nullopt));
}
//---------------------------------------------------------------------------
/// Runs the hash join of the tables with the workers
RunOutcome runHashJoin(JoinType type, Condition condition, const Table& left, const Table& right, bool nullableMarker, uint32_t workers, std::string* program = nullptr) {
    std::vector<IU*> l, r;
    OperatorPtr leftInput = inlineTable(left, l);
    OperatorPtr rightInput = inlineTable(right, r);
    auto* join = new Join(std::move(leftInput), std::move(rightInput), ExpressionPtr(nullptr, conditionExpression(condition, l, r)), type, true);
    join->setMethod(JoinMethod::Hash);
    OperatorPtr root(join);
    std::vector<IU*> output;
    bool leftOutput = type != JoinType::RightSemi && type != JoinType::RightAnti && type != JoinType::RightMark;
    bool rightOutput = type != JoinType::LeftSemi && type != JoinType::LeftAnti && type != JoinType::LeftMark;
    if (leftOutput) output.insert(output.end(), l.begin(), l.end());
    if (rightOutput) output.insert(output.end(), r.begin(), r.end());
    if (type == JoinType::LeftMark || type == JoinType::RightMark) {
        IU* marker = join->provideMarker("marker", typeword::make(SqlTypeId::Bool, 0, 0, nullableMarker));
        auto map = std::make_unique<Map>(std::move(root), std::vector<ComputedIU>());
        auto iu = std::make_unique<IU>(nullableIntegerType, "mark");
        output.push_back(iu.get());
        map->values.emplace_back(map.get(), std::move(iu), markAsInteger(marker));
        root = OperatorPtr(map.release());
    }
    return runCollected(std::move(root), output, workers, program);
}
//---------------------------------------------------------------------------
/// A random table: keys from 0 to keyRange-1 or NULL, values from 0 to 9 or NULL
Table randomTable(std::mt19937& random, size_t rows, int32_t keyRange, bool nullKeys) {
    Table table;
    for (size_t index = 0; index < rows; ++index) {
        int32_t key = static_cast<int32_t>(random() % (keyRange + 1));
        int32_t value = static_cast<int32_t>(random() % 11);
        table.push_back({(key == keyRange && nullKeys) ? Cell() : Cell(key % keyRange), value == 10 ? Cell() : Cell(value)});
    }
    return table;
}
//---------------------------------------------------------------------------
/// A table whose keys are 0 to rows-1, each once, values random
Table uniqueKeyTable(std::mt19937& random, size_t rows) {
    Table table;
    for (size_t index = 0; index < rows; ++index) table.push_back({Cell(static_cast<int32_t>(index)), Cell(static_cast<int32_t>(random() % 10))});
    return table;
}
//---------------------------------------------------------------------------
/// Every join type
constexpr JoinType allTypes[] = {JoinType::Inner, JoinType::LeftOuter, JoinType::RightOuter, JoinType::FullOuter, JoinType::LeftSemi, JoinType::RightSemi, JoinType::LeftAnti, JoinType::RightAnti, JoinType::LeftMark, JoinType::RightMark, JoinType::LeftSingle, JoinType::RightSingle, JoinType::LeftSingleInner, JoinType::RightSingleInner};
//---------------------------------------------------------------------------
/// Is the type a single join whose left rows must have at most one partner?
bool leftSingle(JoinType type) { return type == JoinType::LeftSingle || type == JoinType::LeftSingleInner; }
/// Is the type a single join whose right rows must have at most one partner?
bool rightSingle(JoinType type) { return type == JoinType::RightSingle || type == JoinType::RightSingleInner; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// Runs a hash join of the table with a scan of its distinct keys, which the
/// join's magic group by collects from its build side; the output is the
/// left columns, then the scanned key twice
RunOutcome runMagicJoin(JoinType type, const Table& left, uint32_t workers) {
    std::vector<IU*> l;
    OperatorPtr leftInput = inlineTable(left, l);
    auto* magic = new GroupBy(OperatorPtr(), GroupingMode::Regular);
    IU* key = magic->findOrAddKey(reference(l[0]), Collation{}, nullptr, nullptr);
    std::vector<OutputMapping> mappings;
    mappings.emplace_back(key, std::make_unique<IU>(key->type, "k'"));
    IU* scanned = mappings.back().iu.get();
    OperatorPtr scan(new TempScan(static_cast<Operator*>(magic), std::move(mappings)));
    auto* join = new Join(std::move(leftInput), std::move(scan), ExpressionPtr(nullptr, std::make_unique<ComparisonExpression>(reference(l[0]), reference(scanned), ComparisonMode::Equal)), type, true);
    join->setMethod(JoinMethod::Hash);
    join->getMagicSlot().link(join, magic);
    return runCollected(OperatorPtr(join), {l[0], l[1], scanned, scanned}, workers);
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, AMagicGroupByGivesTheProbeSideTheDistinctBuildKeys) {
    // The group by aggregates in the build pipeline next to the hash table's
    // collector; above 100 rows the build side runs in parallel morsels
    std::mt19937 random(17);
    for (size_t rows : {size_t(20), size_t(400)}) {
        Table left = randomTable(random, rows, 8, true);
        std::map<int32_t, bool> keys;
        for (auto& row : left)
            if (row[0]) keys[*row[0]] = true;
        Table distinct;
        for (auto& entry : keys) distinct.push_back({Cell(entry.first), Cell(entry.first)});
        for (JoinType type : {JoinType::Inner, JoinType::LeftOuter}) {
            RunOutcome expected = nestedLoop(type, Condition::Key, left, distinct, true);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(std::to_string(rows) + " rows, " + joinTypeName(static_cast<uint32_t>(type)) + ", workers " + std::to_string(workers));
                RunOutcome outcome = runMagicJoin(type, left, workers);
                EXPECT_EQ(outcome.sqlState, "");
                EXPECT_EQ(outcome.rows, expected.rows);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, EveryJoinTypeMatchesANestedLoop) {
    // Above 100 rows the inline tables run in parallel morsels; keys repeat and include NULLs
    struct Shape {
        const char* name;
        size_t leftRows;
        size_t rightRows;
    };
    const Shape shapes[] = {{"small", 20, 30}, {"parallel", 300, 250}, {"empty left", 0, 150}, {"empty right", 150, 0}};
    const Condition conditions[] = {Condition::Key, Condition::TwoKeys, Condition::KeyAndResidual, Condition::NullSafeKey, Condition::NullSafeKeyAndKey};
    const char* conditionNames[] = {"key", "two keys", "key and residual", "null-safe key", "null-safe key and key"};
    std::mt19937 random(32);
    for (auto& shape : shapes)
        for (size_t c = 0; c < std::size(conditions); ++c)
            for (JoinType type : allTypes) {
                // Single joins get unique keys on the side that supplies the single partner
                Table left = leftSingle(type) ? randomTable(random, shape.leftRows, 8, true) : (rightSingle(type) ? uniqueKeyTable(random, shape.leftRows) : randomTable(random, shape.leftRows, 8, true));
                Table right = leftSingle(type) ? uniqueKeyTable(random, shape.rightRows) : randomTable(random, shape.rightRows, 8, true);
                for (bool nullableMarker : {true}) {
                    RunOutcome expected = nestedLoop(type, conditions[c], left, right, nullableMarker);
                    for (uint32_t workers : {1u, 8u}) {
                        SCOPED_TRACE(std::string(shape.name) + ", " + conditionNames[c] + ", " + joinTypeName(static_cast<uint32_t>(type)) + (nullableMarker ? "" : ", marker not null") + ", workers " + std::to_string(workers));
                        RunOutcome outcome = runHashJoin(type, conditions[c], left, right, nullableMarker, workers);
                        EXPECT_EQ(outcome.sqlState, expected.sqlState);
                        EXPECT_EQ(outcome.rows, expected.rows);
                    }
                }
            }
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, SingleJoinsFailOnASecondPartner) {
    const Table duplicated{{Cell(1), Cell(1)}, {Cell(1), Cell(2)}, {Cell(2), Cell(3)}};
    const Table once{{Cell(1), Cell(5)}, {Cell(3), Cell(6)}};
    struct Case {
        JoinType type;
        const Table* left;
        const Table* right;
    };
    const Case cases[] = {
        {JoinType::LeftSingle, &once, &duplicated},
        {JoinType::LeftSingleInner, &once, &duplicated},
        {JoinType::RightSingle, &duplicated, &once},
        {JoinType::RightSingleInner, &duplicated, &once},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(joinTypeName(static_cast<uint32_t>(c.type))) + ", workers " + std::to_string(workers));
            EXPECT_EQ(runHashJoin(c.type, Condition::Key, *c.left, *c.right, true, workers).sqlState, "21000");
        }
}
//---------------------------------------------------------------------------
/// A mark join's outer and inner rows and the marks of the outer rows
struct MarkCase {
    const char* name;
    Table outer;
    Table inner;
    std::vector<Cell> marks;
};
//---------------------------------------------------------------------------
/// Runs every case as "leftmark" (outer rows left) and as "rightmark" (outer rows right)
void expectMarks(Condition condition, const std::vector<MarkCase>& cases) {
    for (auto& c : cases)
        for (JoinType type : {JoinType::LeftMark, JoinType::RightMark})
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(std::string(c.name) + ", " + joinTypeName(static_cast<uint32_t>(type)) + ", workers " + std::to_string(workers));
                bool outerLeft = type == JoinType::LeftMark;
                RunOutcome outcome = runHashJoin(type, condition, outerLeft ? c.outer : c.inner, outerLeft ? c.inner : c.outer, true, workers);
                ASSERT_EQ(outcome.sqlState, "") << outcome.message;
                std::vector<Cell> marks, expected = c.marks;
                for (auto& row : outcome.rows) marks.push_back(row.back());
                std::sort(marks.begin(), marks.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(marks, expected);
            }
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, NullAwareMarksFollowIn) {
    // x IN (inner side): a NULL x is NULL against a non-empty inner side and
    // FALSE against an empty one; a missing partner is NULL when the inner side holds a NULL
    expectMarks(Condition::Key, {
                                    {"NULL against non-empty", {{Cell(), Cell(0)}}, {{Cell(1), Cell(0)}}, {Cell()}},
                                    {"NULL against empty", {{Cell(), Cell(0)}}, {}, {Cell(0)}},
                                    {"no partner, inner NULL", {{Cell(2), Cell(0)}}, {{Cell(1), Cell(0)}, {Cell(), Cell(0)}}, {Cell()}},
                                    {"no partner", {{Cell(2), Cell(0)}}, {{Cell(1), Cell(0)}}, {Cell(0)}},
                                    {"partner despite inner NULL", {{Cell(1), Cell(0)}}, {{Cell(1), Cell(0)}, {Cell(), Cell(0)}}, {Cell(1)}},
                                });
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, NullAwareMarksWithSeveralKeysLookAtTheOtherKeys) {
    // (k, v) IN (inner side), k compared null-safe and v nullable: a NULL
    // makes the mark NULL only against inner rows with the same k
    expectMarks(Condition::NullSafeKeyAndKey, {
                                                  {"NULL v, inner row with its k", {{Cell(1), Cell()}}, {{Cell(1), Cell(7)}}, {Cell()}},
                                                  {"NULL v, inner rows with other k", {{Cell(1), Cell()}}, {{Cell(2), Cell(7)}, {Cell(), Cell()}}, {Cell(0)}},
                                                  {"NULL v, empty inner side", {{Cell(1), Cell()}}, {}, {Cell(0)}},
                                                  {"no partner, inner NULL v with its k", {{Cell(1), Cell(5)}}, {{Cell(1), Cell()}}, {Cell()}},
                                                  {"no partner, inner v with its k", {{Cell(1), Cell(5)}}, {{Cell(1), Cell(7)}, {Cell(2), Cell()}}, {Cell(0)}},
                                                  {"partner despite inner NULL v", {{Cell(1), Cell(5)}}, {{Cell(1), Cell()}, {Cell(1), Cell(5)}}, {Cell(1)}},
                                                  {"NULL k is a value", {{Cell(), Cell(5)}, {Cell(), Cell()}}, {{Cell(), Cell()}, {Cell(3), Cell(5)}}, {Cell(), Cell()}},
                                                  {"several outer rows", {{Cell(1), Cell(5)}, {Cell(2), Cell(5)}, {Cell(3), Cell()}, {Cell(2), Cell()}}, {{Cell(1), Cell()}, {Cell(2), Cell(5)}}, {Cell(), Cell(1), Cell(0), Cell()}},
                                              });
}
//---------------------------------------------------------------------------
TEST(HashJoinTranslator, OnlyALeftMarkWithSeveralKeysAggregatesTheOtherKeys) {
    // The outer side is the build side: its other keys are grouped in the
    // step "aggregateNulls"; other conditions need no groups. The step is
    // named in the program when the build side runs in parallel morsels.
    std::mt19937 random(7);
    const Table left = randomTable(random, 150, 8, true), right = randomTable(random, 150, 8, true);
    struct Case {
        JoinType type;
        Condition condition;
        const char* conditionName;
        bool aggregates;
    };
    const Case cases[] = {
        {JoinType::LeftMark, Condition::NullSafeKeyAndKey, "null-safe key and key", true},
        {JoinType::LeftMark, Condition::Key, "key", false},
        {JoinType::LeftMark, Condition::TwoKeys, "two keys", false},
        {JoinType::RightMark, Condition::NullSafeKeyAndKey, "null-safe key and key", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(joinTypeName(static_cast<uint32_t>(c.type))) + ", " + c.conditionName);
        std::string program;
        RunOutcome outcome = runHashJoin(c.type, c.condition, left, right, true, 1, &program);
        ASSERT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(program.find("aggregateNulls") != std::string::npos, c.aggregates);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
