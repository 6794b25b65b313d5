/*
 * Runs joins with the kd-band method over small inline tables and compares their rows with a
 * nested-loop reference that evaluates the same condition in three-valued logic. A test makes
 * points for the left, build side and boxes for the right, probe side; the reference then derives
 * the expected rows and whether a single join must fail, and the plan runs with 1 and with 8
 * workers. Tuples carry ids, so results are compared by id and not by band values. The random
 * generators have fixed seeds and are passed by reference, so the data of a case depends on the
 * draws before it.
 */
#include "cts/codegen/algebra/joins/KdBandJoinTranslator.hpp"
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
namespace kdbandjointranslatortest {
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
/// A left tuple: a point in up to two dimensions, a key and an id
struct Point {
    // A Cell without a value is NULL. A NULL coordinate or key makes its comparison unknown, which
    // is not the same as false.
    Cell x, y, key;
    int32_t id;
};
/// A right tuple: a box, a key and an id
struct Box {
    // Both bounds are inclusive. A box with lo > hi is legal input that contains no value, and a
    // NULL bound leaves its side of the band unknown.
    Cell lo1, hi1, lo2, hi2, key;
    int32_t id;
};
/// The join's condition: the bands and whether the keys must be equal
struct Shape {
    // Must be 1 or 2: the first band is part of the condition in either case, and y with lo2 and
    // hi2 counts only above 1.
    uint32_t dimensions;
    bool withKey;
};
//---------------------------------------------------------------------------
/// The three-valued AND
optional<bool> andOf(optional<bool> a, optional<bool> b) {
    // False has to be tested before NULL, because false AND NULL is false. With the tests swapped,
    // such a pair would count as unknown and a nullable mark would become NULL instead of 0.
    if ((a && !*a) || (b && !*b)) return false;
    if (!a || !b) return nullopt;
    return true;
}
/// lo <= v <= hi in three values
optional<bool> between(Cell v, Cell lo, Cell hi) {
    // The two halves are evaluated apart so that one NULL bound does not hide a failed other one:
    // for v = 9, lo = NULL, hi = 5 the low half is NULL, the high half is false, and the result is
    // false.
    optional<bool> low = (v && lo) ? optional<bool>(*lo <= *v) : nullopt;
    optional<bool> high = (v && hi) ? optional<bool>(*v <= *hi) : nullopt;
    return andOf(low, high);
}
/// The condition of the shape for one pair
optional<bool> conditionOf(const Shape& shape, const Point& p, const Box& b) {
    optional<bool> result = between(p.x, b.lo1, b.hi1);
    if (shape.dimensions > 1) result = andOf(result, between(p.y, b.lo2, b.hi2));
    if (shape.withKey) result = andOf(result, (p.key && b.key) ? optional<bool>(*p.key == *b.key) : nullopt);
    return result;
}
//---------------------------------------------------------------------------
/// The rows a join of the type gives, by nested loops: left id, right id and the mark as the join produces them
vector<Row> referenceJoin(JoinType type, const vector<Point>& left, const vector<Box>& right, const Shape& shape, bool nullableMarker, bool& violation) {
    // Works in two phases: the pair loop counts matches per tuple and emits the joined pairs, then
    // one pass per side adds the rows that depend on a tuple's total, such as padded, semi, anti
    // and mark rows. Those cannot be decided before all partners have been seen.
    vector<Row> rows;
    vector<int> leftMatches(left.size(), 0), rightMatches(right.size(), 0);
    vector<bool> leftUnknown(left.size(), false), rightUnknown(right.size(), false);
    using T = JoinType;
    for (size_t i = 0; i < left.size(); ++i)
        for (size_t j = 0; j < right.size(); ++j) {
            optional<bool> result = conditionOf(shape, left[i], right[j]);
            if (!result) {
                // An unknown pair is no match, but both tuples remember it, since a mark without
                // any match has to tell unknown from false.
                leftUnknown[i] = rightUnknown[j] = true;
                continue;
            }
            if (!*result) continue;
            ++leftMatches[i];
            ++rightMatches[j];
            // Semi, anti and mark joins give at most one row per tuple of the side they keep, so
            // they emit nothing here, however many partners match.
            if (type == T::Inner || type == T::LeftOuter || type == T::RightOuter || type == T::FullOuter || type == T::LeftSingle || type == T::RightSingle || type == T::LeftSingleInner || type == T::RightSingleInner) rows.push_back({left[i].id, right[j].id});
        }
    violation = false;
    // A match outweighs any unknown pair. Without a match, an unknown pair gives NULL only if the
    // marker can hold it; a marker of a type without NULL reports 0 instead.
    auto mark = [&](int matches, bool unknown) -> Cell {
        if (matches) return 1;
        if (unknown && nullableMarker) return nullopt;
        return 0;
    };
    for (size_t i = 0; i < left.size(); ++i) {
        switch (type) {
            case T::LeftOuter:
            case T::FullOuter:
            case T::LeftSingle:
                if (!leftMatches[i]) rows.push_back({left[i].id, nullopt});
                break;
            case T::LeftSemi:
                if (leftMatches[i]) rows.push_back({left[i].id});
                break;
            case T::LeftAnti:
                if (!leftMatches[i]) rows.push_back({left[i].id});
                break;
            case T::LeftMark: rows.push_back({left[i].id, mark(leftMatches[i], leftUnknown[i])}); break;
            default: break;
        }
        // A single join allows at most one partner per tuple of its side. The rows collected so
        // far are still returned, but callers expect an error instead of rows once this flag is
        // set.
        if ((type == T::LeftSingle || type == T::LeftSingleInner) && leftMatches[i] > 1) violation = true;
    }
    for (size_t j = 0; j < right.size(); ++j) {
        // Mirrors the left pass with the sides swapped. FullOuter appears in both passes, so
        // unmatched tuples of either side are padded.
        switch (type) {
            case T::RightOuter:
            case T::FullOuter:
            case T::RightSingle:
                if (!rightMatches[j]) rows.push_back({nullopt, right[j].id});
                break;
            case T::RightSemi:
                if (rightMatches[j]) rows.push_back({right[j].id});
                break;
            case T::RightAnti:
                if (!rightMatches[j]) rows.push_back({right[j].id});
                break;
            case T::RightMark: rows.push_back({right[j].id, mark(rightMatches[j], rightUnknown[j])}); break;
            default: break;
        }
        if ((type == T::RightSingle || type == T::RightSingleInner) && rightMatches[j] > 1) violation = true;
    }
    // Results are compared as whole vectors, so the rows need one fixed order that does not depend
    // on the loops or on the number of workers.
    sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// value BETWEEN lo AND hi
unique_ptr<Expression> betweenOf(IU* value, IU* lo, IU* hi) {
    vector<ExpressionPtr> arguments;
    arguments.emplace_back(ExpressionParent(), reference(value));
    arguments.emplace_back(ExpressionParent(), reference(lo));
    arguments.emplace_back(ExpressionParent(), reference(hi));
    return make_unique<NaryExpression>(operation::Between, move(arguments));
}
//---------------------------------------------------------------------------
/// An inline table of integer columns, nullable or not (then without NULL cells)
OperatorPtr makeTable(uint32_t columns, const vector<Row>& rows, bool nullable, vector<IU*>& ius) {
    TypeWord type = typeword::make(SqlTypeId::Integer, 0, 0, nullable);
    vector<NamedIU> attributes;
    for (uint32_t column = 0; column < columns; ++column) attributes.push_back(NamedIU{"c" + to_string(column), make_unique<IU>(type, "c" + to_string(column))});
    // The raw pointers are taken before the attributes move into the table. They stay valid
    // because each IU lives on the heap behind its unique_ptr and only that owner moves.
    for (auto& attribute : attributes) ius.push_back(attribute.iu.get());
    vector<ExpressionPtr> values;
    // The cells go into one flat list, row after row, so each row must have exactly as many cells
    // as there are columns: two rows of four columns give eight values.
    for (auto& row : rows)
        for (Cell cell : row) values.emplace_back(ExpressionParent(), make_unique<ConstExpression>(cell ? Value::makeInt32(type, *cell) : Value::makeNull(type)));
    return OperatorPtr(new InlineTable(move(attributes), rows.size(), move(values)));
}
//---------------------------------------------------------------------------
/// Runs Join(left, right) of the type with the method kd-band; nullable
/// tells whether the columns' types are nullable
RunOutcome runKdBandJoin(JoinType type, const vector<Point>& left, const vector<Box>& right, const Shape& shape, bool nullableMarker, uint32_t workers, bool nullable = true) {
    vector<Row> leftRows, rightRows;
    // The cell order here fixes the column numbers used below: l[0] to l[3] are x, y, key and id,
    // and r[0] to r[5] are lo1, hi1, lo2, hi2, key and id.
    for (auto& p : left) leftRows.push_back({p.x, p.y, p.key, Cell(p.id)});
    for (auto& b : right) rightRows.push_back({b.lo1, b.hi1, b.lo2, b.hi2, b.key, Cell(b.id)});
    vector<IU*> l, r;
    OperatorPtr build = makeTable(4, leftRows, nullable, l);
    OperatorPtr probe = makeTable(6, rightRows, nullable, r);
    vector<ExpressionPtr> conjuncts;
    conjuncts.emplace_back(ExpressionParent(), betweenOf(l[0], r[0], r[1]));
    if (shape.dimensions > 1) conjuncts.emplace_back(ExpressionParent(), betweenOf(l[1], r[2], r[3]));
    if (shape.withKey) conjuncts.emplace_back(ExpressionParent(), make_unique<ComparisonExpression>(reference(l[2]), reference(r[4]), ComparisonMode::Equal));
    // A lone band is used as the condition itself; only two or more conjuncts are wrapped in an
    // And.
    unique_ptr<Expression> condition = conjuncts.size() == 1 ? conjuncts[0].release() : make_unique<NaryExpression>(operation::And, move(conjuncts));
    auto* join = new Join(move(build), move(probe), ExpressionPtr(nullptr, move(condition)), type, true);
    // Sets the method under test by hand, so that the run exercises the kd-band join for each type
    // and shape.
    join->setMethod(JoinMethod::KdBand);
    // From here the tree owns the join. The raw pointer remains usable below, even after the tree
    // moves into the map, since the join object itself stays where it is.
    OperatorPtr tree(join);
    vector<IU*> output;
    // The ids come out left before right and the mark is appended after them, which is the column
    // order of the reference's rows. A semi or anti join yields just one id.
    if (join->producesLeftIUs()) output.push_back(l[3]);
    if (join->producesRightIUs()) output.push_back(r[5]);
    if (type == JoinType::LeftMark || type == JoinType::RightMark) {
        // The mark as an integer column: CASE WHEN mark THEN 1 WHEN mark = false THEN 0 END
        // A mark join's marker is typed as its condition: nullable here unless replaced
        IU* marker = join->provideMarker("mark", nullableBoolType);
        // The marker pointer has to be read again after the replacement, as the expressions below
        // must refer to the marker the join now produces.
        if (!nullableMarker) {
            join->assignMarker(make_unique<IU>(boolType, "mark"));
            marker = join->getMarker();
        }
        // The map starts without values because the computed expression names the map as its
        // parent, so the map has to exist first.
        auto map = make_unique<Map>(move(tree), vector<ComputedIU>());
        auto iu = make_unique<IU>(nullableIntegerType, "m");
        output.push_back(iu.get());
        // A true mark takes the first branch and a false one the second. For a NULL mark neither
        // condition is true, since NULL = false is NULL as well, so the ELSE value NULL results.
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
/// A random cell in [0, range), NULL with the given chance in percent
Cell randomCell(mt19937& random, int32_t range, uint32_t nullPercent) {
    // A chance of 0 never gives NULL, which columns of types without NULL rely on. The range must
    // be positive, as it is the divisor of the remainder below.
    if (random() % 100 < nullPercent) return nullopt;
    return static_cast<int32_t>(random() % static_cast<uint32_t>(range));
}
/// count random points with duplicates and NULLs
vector<Point> randomPoints(mt19937& random, uint32_t count, int32_t range, int32_t keys, uint32_t nullPercent) {
    vector<Point> points;
    for (uint32_t i = 0; i < count; ++i) points.push_back({randomCell(random, range, nullPercent), randomCell(random, range, nullPercent), randomCell(random, keys, nullPercent), static_cast<int32_t>(i)});
    return points;
}
/// count random boxes, a few of them empty (lo > hi), with NULL bounds and keys
vector<Box> randomBoxes(mt19937& random, uint32_t count, int32_t range, int32_t width, int32_t keys, uint32_t nullPercent) {
    vector<Box> boxes;
    for (uint32_t i = 0; i < count; ++i) {
        Cell lo1 = randomCell(random, range, nullPercent), lo2 = randomCell(random, range, nullPercent);
        auto upper = [&](Cell lo) -> Cell {
            // A NULL lower bound forces a NULL upper one, and a known lower bound still gets one
            // by chance: at 10 percent, 10 + 9 = 19 percent of the upper bounds are NULL.
            if (!lo || random() % 100 < nullPercent) return nullopt;
            // The offset is at most width - 1, so subtracting width, in about one box of ten,
            // always puts the upper bound below the lower one. With width 5, lo 3 and offset 2,
            // the result is 5 normally and 0 for an empty box.
            return *lo + static_cast<int32_t>(random() % static_cast<uint32_t>(width)) - (random() % 10 == 0 ? width : 0);
        };
        boxes.push_back({lo1, upper(lo1), lo2, upper(lo2), randomCell(random, keys, nullPercent), static_cast<int32_t>(i)});
    }
    return boxes;
}
//---------------------------------------------------------------------------
/// Runs every join type of the case with 1 and 8 workers against the reference
void expectEveryJoinType(const vector<Point>& left, const vector<Box>& right, const Shape& shape, const string& name) {
    for (unsigned t = 0; t < joinTypeCount; ++t) {
        // The cast relies on the join types being numbered from 0 without gaps.
        JoinType type = static_cast<JoinType>(t);
        bool mark = type == JoinType::LeftMark || type == JoinType::RightMark;
        for (bool nullableMarker : {false, true}) {
            // Only mark joins have a marker, so for other types the second round would repeat the
            // first.
            if (nullableMarker && !mark) continue;
            bool violation = false;
            vector<Row> expected = referenceJoin(type, left, right, shape, nullableMarker, violation);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(name + " " + joinTypeName(t) + (nullableMarker ? " nullable marker" : "") + " workers " + to_string(workers));
                RunOutcome outcome = runKdBandJoin(type, left, right, shape, nullableMarker, workers);
                if (violation) {
                    // SQLSTATE 21000 is the cardinality violation. The run must report it with
                    // either number of workers, and its rows are not looked at.
                    EXPECT_EQ(outcome.sqlState, "21000") << outcome.message;
                    continue;
                }
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                // The sizes are checked separately because a failed comparison of the whole
                // vectors prints neither rows nor counts.
                EXPECT_EQ(outcome.rows.size(), expected.size());
                EXPECT_TRUE(outcome.rows == expected);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(KdBandJoinTranslator, EveryJoinTypeMatchesNestedLoops) {
    // Points on a small grid (many equal values), NULLs on both sides, empty boxes
    mt19937 random(33);
    // Covers one and two bands, each with and without the key, so the tree is tested both over the
    // whole build side and per key.
    const Shape shapes[] = {{1, false}, {2, false}, {2, true}, {1, true}};
    for (const Shape& shape : shapes) {
        vector<Point> left = randomPoints(random, 40, 12, 3, 10);
        vector<Box> right = randomBoxes(random, 25, 12, 5, 3, 10);
        expectEveryJoinType(left, right, shape, to_string(shape.dimensions) + " dimensions" + (shape.withKey ? " with key" : ""));
    }
}
//---------------------------------------------------------------------------
TEST(KdBandJoinTranslator, EmptySidesAndBoundsAtTheEnds) {
    // Values equal to a bound match; an empty build side leaves padded or no rows
    const vector<Point> points = {{1, 1, 0, 0}, {5, 5, 0, 1}, {5, 9, 1, 2}, {nullopt, 3, 0, 3}, {9, 9, nullopt, 4}};
    // Point 1 at (5, 5) lies on the upper corner of box 0 and on the lower corner of box 1. With
    // bands only it matches both, so LeftSingle must fail; with the key, 0 against 1 rules out box
    // 1 and one match remains. Box 2 is empty in its first band, and box 3 can never be more than
    // unknown because of its NULL bound.
    const vector<Box> boxes = {{1, 5, 1, 5, 0, 0}, {5, 5, 5, 9, 1, 1}, {6, 4, 0, 9, 0, 2}, {nullopt, 9, 0, 9, 0, 3}, {9, 9, 9, 9, nullopt, 4}};
    for (const Shape& shape : {Shape{2, false}, Shape{2, true}}) {
        string name = shape.withKey ? "with key" : "bands only";
        expectEveryJoinType(points, boxes, shape, name);
        expectEveryJoinType({}, boxes, shape, name + " no points");
        // Without boxes there is no pair that could be unknown, so left marks are 0 even for the
        // points with NULLs and a nullable marker.
        expectEveryJoinType(points, {}, shape, name + " no boxes");
    }
}
//---------------------------------------------------------------------------
TEST(KdBandJoinTranslator, ColumnsWithoutNulls) {
    // Keys and band values of types without NULL
    mt19937 random(5);
    // The NULL chance must be 0 on both sides, because the tables are built below with column
    // types that cannot hold NULL.
    vector<Point> left = randomPoints(random, 60, 20, 4, 0);
    vector<Box> right = randomBoxes(random, 30, 20, 6, 4, 0);
    for (const Shape& shape : {Shape{2, false}, Shape{2, true}})
        for (JoinType type : {JoinType::Inner, JoinType::LeftAnti, JoinType::RightSemi}) {
            bool violation = false;
            vector<Row> expected = referenceJoin(type, left, right, shape, false, violation);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(shape.withKey ? "with key " : "") + joinTypeName(static_cast<uint32_t>(type)) + " workers " + to_string(workers));
                // None of the three types limits the number of partners, so the violation flag
                // stays false and success is expected in each run.
                RunOutcome outcome = runKdBandJoin(type, left, right, shape, false, workers, false);
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                EXPECT_TRUE(outcome.rows == expected);
            }
        }
}
//---------------------------------------------------------------------------
TEST(KdBandJoinTranslator, LargeBuildSidesRunTheSelectionSteps) {
    // Above 5000 build tuples the top of the tree is built by parallel
    // selection passes; many equal values end a pass on the pivot
    mt19937 random(7);
    // The sizes lie on both sides of the 5000 limit. A range of 4 spreads 6000 points over four
    // values, about 1500 each. With the key, one key value puts the non-NULL keys into a single
    // large group, while 50 values leave about 120 points per group.
    struct Case {
        const char* name;
        uint32_t points;
        int32_t range;
        int32_t keys;
        Shape shape;
    } cases[] = {{"just below the step loop", 4999, 1000, 1, {2, false}}, {"two dimensions", 6000, 1000, 1, {2, false}}, {"few distinct values", 6000, 4, 1, {1, false}}, {"one big group", 6000, 1000, 1, {2, true}}, {"many groups", 6000, 1000, 50, {2, true}}};
    for (const Case& c : cases) {
        vector<Point> left = randomPoints(random, c.points, c.range, c.keys, 2);
        // The width grows with the range: 1000 gives 51, and 4 gives 1, where the offset is always
        // 0 and a box that is not empty covers a single value.
        vector<Box> right = randomBoxes(random, 30, c.range, c.range / 20 + 1, c.keys, 2);
        // The three types need different things from the large build side: the matching pairs, the
        // build tuples without a match, and the boxes for which the search finds nothing.
        for (JoinType type : {JoinType::Inner, JoinType::LeftAnti, JoinType::RightOuter}) {
            bool violation = false;
            vector<Row> expected = referenceJoin(type, left, right, c.shape, false, violation);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(string(c.name) + " " + joinTypeName(static_cast<uint32_t>(type)) + " workers " + to_string(workers));
                RunOutcome outcome = runKdBandJoin(type, left, right, c.shape, false, workers);
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                EXPECT_EQ(outcome.rows.size(), expected.size());
                EXPECT_TRUE(outcome.rows == expected);
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
