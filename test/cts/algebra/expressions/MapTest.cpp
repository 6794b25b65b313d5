#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace maptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
/// A table of an integer column a and a bool column b
string abTable(uint64_t rows = 100) {
    return tableJson({columnJson("a", "Integer"), columnJson("b", "Bool")}, rows);
}
//---------------------------------------------------------------------------
/// One value of a map: an IU definition and its expression
string valueJson(const string& name, const string& type, const string& expression, bool nullable = false) {
    return R"({"iu":{"iu":")" + name + R"(", "type":{"type":")" + type + (nullable ? R"(", "nullable":true}}, "exp":)" : R"("}}, "exp":)") + expression + "}";
}
//---------------------------------------------------------------------------
/// A map over input
string mapJson(const string& input, const vector<string>& values) {
    string result = R"({"operator":"map", "input":)" + input + R"(, "values":[)";
    for (size_t index = 0; index < values.size(); ++index) result += (index ? ", " : "") + values[index];
    return result + "]}";
}
//---------------------------------------------------------------------------
/// An integer constant
string integerJson(int value) {
    return R"({"expression":"const", "value":{"type":{"type":"Integer"}, "value":)" + to_string(value) + "}}";
}
//---------------------------------------------------------------------------
/// A call of random()
const string randomJson = R"({"expression":"random", "input":[]})";
//---------------------------------------------------------------------------
/// A double constant 1
const string oneJson = R"({"expression":"const", "value":{"type":{"type":"Double"}, "value":4607182418800017408}})";
//---------------------------------------------------------------------------
/// An inline table of count rows over the named double columns
string inlineJson(const vector<string>& columns, uint64_t count, const vector<string>& values) {
    string result = R"({"operator":"inlinetable", "attributes":[)";
    for (size_t index = 0; index < columns.size(); ++index) result += (index ? ", " : "") + (R"({"name":")" + (columns[index][0] == 'd' ? columns[index] : "v") + R"(", "iu":{"iu":")" + columns[index] + R"(", "type":{"type":"Double"}}})");
    result += R"(], "residuals":[], "count":)" + to_string(count) + R"(, "values":[)";
    for (size_t index = 0; index < values.size(); ++index) result += (index ? ", " : "") + values[index];
    return result + "]}";
}
//---------------------------------------------------------------------------
/// Selects over input that use each named double IU twice, compared with d
string selectUsingTwice(const string& input, const vector<string>& names) {
    string result = input;
    for (auto& name : names)
        for (const char* direction : {"<", ">"}) result = selectJson(result, compareJson(refJson(name), direction, refJson("d")));
    return result;
}
//---------------------------------------------------------------------------
using MapTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(MapTest, JsonRoundTrip)
// "input", then "values" as {"iu", "exp"}; the map produces the IUs and parents the expressions
{
    string text = normalized(mapJson(abTable(), {valueJson("w", "Integer", binaryJson("add", refJson("a"), integerJson(1))), valueJson("r", "Double", randomJson)}));
    EXPECT_EQ(normalized(text), text);
    EXPECT_NE(text.find(R"("values":[{"iu":{"iu":"v3", "type":{"type":"Integer"}}, "exp":{"expression":"add", )"), string::npos) << text;

    OperatorPtr holder;
    Map* map = readAs<Map>(text, holder);
    ASSERT_EQ(map->values.size(), 2u);
    for (auto& value : map->values) {
        EXPECT_EQ(value.iu->producer, map);
        EXPECT_EQ(value.expression->getParent().getOperator(), map);
        EXPECT_EQ(value.expression->getOwnerSlot(), &value.expression);
    }
    EXPECT_NE(errorOf([&] { read(R"({"operator":"map", "input":)" + abTable() + R"(, "values":[{"iu":{"iu":"x", "type":{"type":"Integer"}}}]})"); }), "");
}
//---------------------------------------------------------------------------
TEST_F(MapTest, EqualityWithMapping)
// Equal inputs, value types and expressions; the mapping sends each value IU onto its partner
{
    string sum = binaryJson("add", refJson("a"), integerJson(1));
    string base = mapJson(abTable(), {valueJson("w", "Integer", sum), valueJson("c", "Bool", refJson("b"))});
    expectEqualities(base, {
        {"same", base, true},
        {"fewer values", mapJson(abTable(), {valueJson("w", "Integer", sum)}), false},
        {"value type", mapJson(abTable(), {valueJson("w", "Integer", sum, true), valueJson("c", "Bool", refJson("b"))}), false},
        {"expression", mapJson(abTable(), {valueJson("w", "Integer", binaryJson("add", refJson("a"), integerJson(2))), valueJson("c", "Bool", refJson("b"))}), false},
        {"input", mapJson(abTable(99), {valueJson("w", "Integer", sum), valueJson("c", "Bool", refJson("b"))}), false},
    }, [](Operator& mine, Operator& theirs, IUMapping& mapping, const char* name) {
        for (size_t index = 0; index < 2; ++index) EXPECT_EQ(mapping.find(static_cast<Map&>(theirs).values[index].iu.get()), static_cast<Map&>(mine).values[index].iu.get()) << name;
    });
}
//---------------------------------------------------------------------------
TEST_F(MapTest, FunctionalDependencies)
// Each value depends on the IUs it reads; a volatile one only over at most one tuple
{
    for (uint64_t rows : {100, 1}) {
        OperatorPtr holder;
        Map* map = readAs<Map>(mapJson(abTable(rows), {valueJson("w", "Integer", binaryJson("add", refJson("a"), integerJson(1))), valueJson("r", "Double", randomJson)}), holder);
        IU* a = static_cast<TestScan&>(*map->getInputOperator()).column(0);
        const FunctionalDependencies* dependencies = map->getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr);
        IUSet set;
        set.insert(a);
        dependencies->closure(set);
        EXPECT_TRUE(set.contains(map->values[0].iu.get())) << rows;
        EXPECT_EQ(set.contains(map->values[1].iu.get()), rows == 1) << rows;
    }
}
//---------------------------------------------------------------------------
TEST_F(MapTest, Estimates)
// The input's cardinality; each value IU takes its expression's estimate
{
    OperatorPtr holder;
    Map* map = readAs<Map>(mapJson(abTable(100), {valueJson("w", "Integer", refJson("a"))}), holder);
    auto estimate = makeDistinctEstimate(7);
    static_cast<TestScan&>(*map->getInputOperator()).columns[0]->estimate = estimate;
    EXPECT_EQ(map->estimateCardinality(context), 100.0);
    EXPECT_EQ(map->values[0].iu->estimate, estimate);
}
//---------------------------------------------------------------------------
TEST_F(MapTest, Optimization)
// Unused values vanish, constants and single-use values move into their users, copies are renamed from phase 2
{
    string w = refJson("w"), a = refJson("a");
    // Conditions that simplification leaves alone: over one use of w, and over two
    string once = compareJson(w, "=", integerJson(3)), twice = compareJson(binaryJson("add", w, w), "=", integerJson(3));
    string nullableTwice = compareJson(binaryJson("add", w, w), "=", R"({"expression":"const", "value":{"type":{"type":"Integer", "nullable":true}, "value":3}})");
    string sum = binaryJson("add", a, integerJson(1));
    expectRewrites({
        {"unused", selectJson(mapJson(abTable(), {valueJson("w", "Integer", sum)}), refJson("b")), 0, selectJson(abTable(), refJson("b"))},
        {"constant", selectJson(mapJson(abTable(), {valueJson("w", "Integer", integerJson(5))}), compareJson(a, "=", w)), 0, selectJson(abTable(), compareJson(a, "=", integerJson(5)))},
        {"constant used twice and folded", selectJson(mapJson(abTable(), {valueJson("w", "Integer", integerJson(5))}), compareJson(a, "=", binaryJson("add", w, w))), 0, selectJson(abTable(), compareJson(a, "=", integerJson(10)))},
        {"single use", selectJson(mapJson(abTable(), {valueJson("w", "Integer", sum)}), once), 0, selectJson(abTable(), compareJson(sum, "=", integerJson(3)))},
        {"two uses", selectJson(mapJson(abTable(), {valueJson("w", "Integer", sum)}), twice), 4, selectJson(mapJson(abTable(), {valueJson("w", "Integer", sum)}), twice)},
        {"copy before phase 2", selectJson(mapJson(abTable(), {valueJson("w", "Integer", a)}), twice), 1, selectJson(mapJson(abTable(), {valueJson("w", "Integer", a)}), twice)},
        {"copy from phase 2", selectJson(mapJson(abTable(), {valueJson("w", "Integer", a)}), twice), 2, selectJson(abTable(), compareJson(binaryJson("add", a, a), "=", integerJson(3)))},
        {"copy of another type", selectJson(mapJson(abTable(), {valueJson("w", "Integer", a, true)}), nullableTwice), 4, selectJson(mapJson(abTable(), {valueJson("w", "Integer", a, true)}), nullableTwice)},
        {"kept values compacted", selectJson(mapJson(abTable(), {valueJson("u", "Integer", a), valueJson("w", "Integer", sum), valueJson("x", "Integer", binaryJson("mul", a, a))}), compareJson(binaryJson("add", refJson("x"), refJson("x")), ">", w)), 0,
         selectJson(mapJson(abTable(), {valueJson("x", "Integer", binaryJson("mul", a, a))}), compareJson(binaryJson("add", refJson("x"), refJson("x")), ">", sum))},
    });
}
//---------------------------------------------------------------------------
TEST_F(MapTest, FoldingThatDropsALaterUse)
// Folding a parent may delete a use not yet replaced; the walk then continues with the uses that remain
{
    // select(a = coalesce(w, w + 1)) over map(w = 5), the first argument's use heading w's use list
    OperatorPtr root = read(selectJson(mapJson(abTable(), {valueJson("w", "Integer", integerJson(5))}), compareJson(refJson("a"), "=", R"({"expression":"coalesce", "values":[)" + refJson("w") + ", " + binaryJson("add", refJson("w"), integerJson(1)) + "]}")));
    auto* select = static_cast<Select*>(root.get());
    auto* map = static_cast<Map*>(select->getInputOperator());
    IU* w = map->values[0].iu.get();
    Expression* coalesce = (*select->condition->getChildSlot(1)).get();
    auto& first = static_cast<IURefExpression&>(**coalesce->getChildSlot(0));
    IU other(w->type, "other");
    first.bind(&other);
    first.bind(w);
    ASSERT_EQ(w->firstUse(), &first);

    EXPECT_TRUE(Map::propagateConstant(map, map->values[0]));
    EXPECT_EQ(w->firstUse(), nullptr);
    // The comparison, now on a alone, moved below the map; the select holds TRUE in its place
    const string trueJson = R"({"expression":"const", "value":{"type":{"type":"Bool"}, "value":true}})";
    EXPECT_EQ(writePlan(*select), normalized(selectJson(mapJson(selectJson(abTable(), compareJson(refJson("a"), "=", integerJson(5))), {valueJson("w", "Integer", integerJson(5))}), trueJson)));
}
//---------------------------------------------------------------------------
TEST_F(MapTest, ConstantStaysAboveAnOuterJoin)
// A constant used above an outer join that NULL-extends the map keeps that use; over an inner join it moves
{
    for (auto type : {JoinType::Inner, JoinType::LeftOuter}) {
        bool outer = type == JoinType::LeftOuter;
        auto* scan = new TestScan(1, 1);
        auto* map = new Map(read(abTable()), {});
        map->values.emplace_back(map, make_unique<IU>(boolType, "v"), make_unique<ConstExpression>(Value::makeBool(boolType, true)));
        IU* v = map->values[0].iu.get();
        auto* join = makeJoin(scan, map, makeBoolConstant(true), type);
        if (outer) v->forceNullable();
        auto* select = new Select(OperatorPtr(join), make_unique<ComparisonExpression>(ref(scan->column(0)), ref(v), ComparisonMode::Equal));
        OperatorPtr root(select);

        Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
        EXPECT_EQ(join->getInput(1) == map, outer) << outer;
        if (outer) {
            ASSERT_EQ(root.get(), select);
            EXPECT_EQ(select->condition->getIUs().size(), 2u);
            continue;
        }
        // The comparison, now on the scan's column alone, moved onto the scan and the select went
        ASSERT_EQ(root.get(), join);
        ASSERT_EQ(join->getInput(0)->getKind(), OperatorKind::Select);
        auto* filter = static_cast<Select*>(join->getInput(0));
        EXPECT_EQ(filter->getInputOperator(), scan);
        EXPECT_EQ(filter->condition->getIUs().size(), 1u);
    }
}
//---------------------------------------------------------------------------
TEST_F(MapTest, ValueOverOneRowStaysBelowAJoin)
// A single-use value over one row stays in its map below the join whose
// condition uses it, computed once and not once per pair; over two rows it
// moves into the condition
{
    constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
    for (uint64_t rows : {1u, 2u}) {
        SCOPED_TRACE(rows);
        OperatorPtr input = read(mapJson(inlineJson({"d"}, rows, vector<string>(rows, oneJson)), {valueJson("w", "Double", binaryJson("add", refJson("d"), oneJson))}));
        auto* map = static_cast<Map*>(input.release());
        IU* w = map->values[0].iu.get();
        auto* scan = new TestScan(1, 1, 100, doubleType);
        OperatorPtr root(makeJoin(scan, map, make_unique<ComparisonExpression>(ref(scan->column(0)), ref(w), ComparisonMode::Less), JoinType::Inner));

        Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
        string plan = writePlan(*root);
        EXPECT_EQ(plan.find(R"("operator":"map")") != string::npos, rows == 1) << plan;
    }
}
//---------------------------------------------------------------------------
TEST_F(MapTest, ValuesWithoutIUsMoveIntoAOneRowTable)
// Over one row, values that read no IU become columns "v" of the inline table (the last value taking a moved one's place); over more rows they stay
{
    string random = randomJson, copy = refJson("d");
    auto doubleValue = [](const string& name, const string& expression) { return valueJson(name, "Double", expression); };
    expectRewrites({
        {"one row", selectUsingTwice(mapJson(inlineJson({"d"}, 1, {oneJson}), {doubleValue("r", random)}), {"r"}), 0, selectUsingTwice(inlineJson({"d", "r"}, 1, {oneJson, random}), {"r"})},
        {"mixed", selectUsingTwice(mapJson(inlineJson({"d"}, 1, {oneJson}), {doubleValue("r1", random), doubleValue("s", copy), doubleValue("r2", random)}), {"r1", "s", "r2"}), 0,
         selectUsingTwice(mapJson(inlineJson({"d", "r1", "r2"}, 1, {oneJson, random, random}), {doubleValue("s", copy)}), {"r1", "s", "r2"})},
    });

    // The moved IU names the table as producer and its value the table as parent; over two rows or another input the map stays
    struct Case {
        const char* name;
        string input;
        bool moved;
    };
    const Case cases[] = {{"one row", inlineJson({"d"}, 1, {oneJson}), true}, {"two rows", inlineJson({"d"}, 2, {oneJson, oneJson}), false}, {"other input", tableJson({columnJson("d", "Double")}, 1), false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorPtr root = read(selectUsingTwice(mapJson(c.input, {doubleValue("r", random)}), {"r"}));
        Operator* select = root->getInput(0);
        IU* r = static_cast<Map&>(*select->getInput(0)).values[0].iu.get();
        Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
        // Either the map or the table below the selects produces r
        Operator* producer = select->getInput(0);
        EXPECT_EQ(r->producer, producer);
        EXPECT_EQ(producer->getKind(), c.moved ? OperatorKind::InlineTable : OperatorKind::Map);
        if (!c.moved) continue;
        auto& table = static_cast<InlineTable&>(*producer);
        ASSERT_EQ(table.getAttributes().size(), 2u);
        EXPECT_EQ(table.getAttributes()[1].iu.get(), r);
        EXPECT_EQ(table.getAttributes()[1].name, "v");
        EXPECT_EQ(table.getValues()[1]->getParent().getOperator(), &table);
    }
}
//---------------------------------------------------------------------------
TEST_F(MapTest, ConstantAboveAnOuterJoinMovesIntoAOneRowTable)
// A constant whose use an outer join keeps becomes a column of the one-row table below the map
{
    auto* scan = new TestScan(1, 1);
    auto* map = new Map(read(inlineJson({"d"}, 1, {oneJson})), {});
    map->values.emplace_back(map, make_unique<IU>(boolType, "v"), make_unique<ConstExpression>(Value::makeBool(boolType, true)));
    IU* v = map->values[0].iu.get();
    auto* join = makeJoin(scan, map, makeBoolConstant(true), JoinType::LeftOuter);
    v->forceNullable();
    auto* select = new Select(OperatorPtr(join), make_unique<ComparisonExpression>(ref(scan->column(0)), ref(v), ComparisonMode::Equal));
    OperatorPtr root(select);

    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
    ASSERT_EQ(join->getInput(1)->getKind(), OperatorKind::InlineTable);
    auto& table = static_cast<InlineTable&>(*join->getInput(1));
    ASSERT_EQ(table.getAttributes().size(), 2u);
    EXPECT_EQ(table.getAttributes()[1].iu.get(), v);
    EXPECT_EQ(v->producer, &table);
    EXPECT_EQ(table.getValues()[1]->getKind(), ExpressionKind::Const);
    EXPECT_TRUE(select->condition->getIUs().contains(v));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
