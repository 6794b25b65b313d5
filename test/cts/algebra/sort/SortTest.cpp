/*
 * Checks the sort operator from its JSON form to its rewrites in the optimizer. Most tests
 * assemble a plan as text from the small helpers, read it, and compare either the written plan or
 * the answers of the operator. Tables carry no data, just a row count and a key, so estimates and
 * rewrites follow from those and from column estimates that a test sets after reading. A recurring
 * distinction is between a sort that merely orders and one that drops tuples through a limit, an
 * offset or a DISTINCT: the first may vanish, the second changes the result and has to stay.
 */
#include "test/cts/algebra/PlanTableTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/sort/Sort.hpp"
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sorttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A table of two integer columns a (its key) and b with the given rows
string twoColumns(uint64_t rows) {
    // The last argument makes column 0 the key, which a written plan shows as "key":[0]. Column b
    // may therefore hold duplicates, and tests that need an input without a matching key sort by
    // b.
    return tableJson({columnJson("a", "Integer"), columnJson("b", "Integer")}, rows, 1);
}
//---------------------------------------------------------------------------
/// A sort over input by the listed key entries, followed by further members
string sortJson(const string& input, const string& keys, const string& more = "") {
    // The text in more goes directly behind the closing bracket of the order, so it must bring its
    // own leading comma, as in ', "limit":5'. The same holds for the extra text of a key entry.
    return R"({"operator":"sort", "input":)" + input + R"(, "order":[)" + keys + "]" + more + "}";
}
//---------------------------------------------------------------------------
/// An ascending key entry over the IU of a name
string key(const string& name, const string& extra = "") {
    return R"({"value":)" + refJson(name) + extra + "}";
}
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* readIU(const Expression& expression) {
    EXPECT_EQ(expression.getKind(), ExpressionKind::IURef);
    return static_cast<const IURefExpression&>(expression).getIU();
}
//---------------------------------------------------------------------------
using SortTest = PlanTableTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SortTest, JsonRoundTrip)
// Every member survives writing and reading; optional members are written only when set
{
    // Sets all optional members at once, while the second key keeps its defaults, so one text
    // shows both the written and the omitted form of the key fields.
    string full = sortJson(twoColumns(1000), key("a", R"(, "collate":"en_CI", "descending":true, "nullsFirst":true)") + ", " + key("b"), R"(, "orderGroups":[)" + refJson("b") + R"(], "limit":5, "offset":2, "distinct":1, "forceExecution":true, "duplicateFree":true)");
    string text = normalized(full);
    EXPECT_EQ(normalized(text), text);
    // Keys in the order of the fields; "collate" is written also when empty
    EXPECT_NE(text.find(R"("order":[{"value":{"expression":"iuref", "iu":"v"}, "collate":"en_CI", "descending":true, "nullsFirst":true}, {"value":{"expression":"iuref", "iu":"v2"}, "collate":""}],)"), string::npos) << text;
    // Each search starts at the previous hit, so the loop checks the order of the members as well
    // as their presence. A missing member leaves position at npos, and the searches after it fail
    // too.
    size_t position = 0;
    for (const char* member : {R"("orderGroups":[)", R"("limit":5)", R"("offset":2)", R"("distinct":1)", R"("forceExecution":true)", R"("duplicateFree":true)"}) {
        size_t found = text.find(member, position);
        EXPECT_NE(found, string::npos) << member << " in " << text;
        position = found;
    }

    // A plain sort writes none of the optional members; a key without "collate" reads as none
    string plain = normalized(sortJson(twoColumns(10), key("a")));
    for (const char* member : {"orderGroups", "limit", "offset", "distinct", "forceExecution", "duplicateFree", "descending", "nullsFirst"}) EXPECT_EQ(plain.find(member), string::npos) << member;
    EXPECT_NE(plain.find(R"("collate":"")"), string::npos) << plain;

    // Values and order groups have the sort as parent after reading
    OperatorPtr holder;
    Sort* sort = readAs<Sort>(full, holder);
    EXPECT_EQ(sort->order[0].value->getParent().getOperator(), sort);
    // The owner slot is the address of the entry inside the order vector. It has to be set for the
    // place where the entry finally lives, since an address from before a move or a growth of the
    // vector would dangle.
    EXPECT_EQ(sort->order[0].value->getOwnerSlot(), &sort->order[0].value);
    EXPECT_EQ(sort->orderGroups[0]->getParent().getOperator(), sort);
    EXPECT_EQ(sort->getInputOperator()->getParent(), sort);
    EXPECT_EQ(sort->order[0].collation, parseCollationName("en_CI"));
}
//---------------------------------------------------------------------------
TEST_F(SortTest, ReadingErrors)
// The input, the order and each entry's value are required
{
    struct Case {
        const char* name;
        string text;
    };
    // Each text breaks one thing and is otherwise complete. The first has an order, though an
    // empty one, so that the missing input alone causes the error; the last gives the limit as a
    // string instead of a number.
    const Case cases[] = {
        {"no input", R"({"operator":"sort", "order":[]})"},
        {"no order", R"({"operator":"sort", "input":)" + twoColumns(1) + "}"},
        {"no value", sortJson(twoColumns(1), R"({"collate":""})")},
        {"limit as text", sortJson(twoColumns(1), key("a"), R"(, "limit":"5")")},
    };
    for (auto& c : cases) EXPECT_NE(errorOf([&] { read(c.text); }), "") << c.name;
}
//---------------------------------------------------------------------------
TEST_F(SortTest, EqualityWithMapping)
// Keys compare position by position under the input's mapping; forceExecution and duplicateFree do not count
{
    string groups = R"(, "orderGroups":[)" + refJson("b") + "]";
    string base = sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":3)");
    // Each unequal case changes one property of the base. The names sr_Latn_BA and sr_Latn_ME
    // share their first eight characters, "sr_Latn_", so a comparison that stopped there would
    // call them equal; sr_Latn_BA_CI has the whole base name as its prefix and catches a
    // comparison that stops at the shorter length. The callback checks that the columns of both
    // inputs were entered in the mapping.
    expectEqualities(base, {
        {"same", base, true},
        {"flags not compared", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":3, "forceExecution":true, "duplicateFree":true)"), true},
        {"collation differs after eight bytes", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_ME")") + ", " + key("b"), groups + R"(, "limit":3)"), false},
        {"collation differs", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA_CI")") + ", " + key("b"), groups + R"(, "limit":3)"), false},
        {"descending", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA", "descending":true)") + ", " + key("b"), groups + R"(, "limit":3)"), false},
        {"nulls first", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b", R"(, "nullsFirst":true)"), groups + R"(, "limit":3)"), false},
        {"key order", sortJson(twoColumns(10), key("b") + ", " + key("a", R"(, "collate":"sr_Latn_BA")"), groups + R"(, "limit":3)"), false},
        {"fewer keys", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")"), groups + R"(, "limit":3)"), false},
        {"group", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), R"(, "orderGroups":[)" + refJson("a") + R"(], "limit":3)"), false},
        {"no group", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), R"(, "limit":3)"), false},
        {"limit", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":4)"), false},
        {"offset", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":3, "offset":1)"), false},
        {"distinct", sortJson(twoColumns(10), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":3, "distinct":1)"), false},
        {"input", sortJson(twoColumns(11), key("a", R"(, "collate":"sr_Latn_BA")") + ", " + key("b"), groups + R"(, "limit":3)"), false},
    }, [](Operator& mine, Operator& theirs, IUMapping& mapping, const char* name) { expectColumnsMapped(*mine.getInput(0), *theirs.getInput(0), mapping, name); });
}
//---------------------------------------------------------------------------
TEST_F(SortTest, ProducesSingleTuple)
// A limit of 1 gives at most one tuple whatever the offset; groups never; an offset may skip the one tuple
{
    // atMostOne is the expected answer to producesSingleTuple(false) and exactlyOne that to
    // producesSingleTuple(true). The second is the stronger promise: limit 1 over 1000 rows with
    // offset 5 is accepted for the first question but not for the second.
    struct Case {
        const char* name;
        uint64_t rows;
        string members;
        bool atMostOne, exactlyOne;
    };
    // The offset is not subtracted from the limit, so limit 2 with offset 1 may still give two
    // tuples. With order groups a limit of 1 holds per group and says nothing about the total. One
    // input row gives a single tuple under both questions until an offset is present.
    const Case cases[] = {
        {"limit 1", 1000, R"(, "limit":1)", true, false},
        {"limit 1 with offset", 1000, R"(, "limit":1, "offset":5)", true, false},
        {"limit 2 with offset 1", 1000, R"(, "limit":2, "offset":1)", false, false},
        {"order groups", 1, R"(, "orderGroups":[)" + refJson("b") + R"(], "limit":1)", false, false},
        {"one row", 1, "", true, true},
        {"one row, limit 1", 1, R"(, "limit":1)", true, true},
        {"one row with offset", 1, R"(, "offset":1)", false, false},
        {"many rows", 1000, "", false, false},
    };
    for (auto& c : cases) {
        OperatorPtr holder;
        Sort* sort = readAs<Sort>(sortJson(twoColumns(c.rows), key("a"), c.members), holder);
        EXPECT_EQ(sort->producesSingleTuple(false), c.atMostOne) << c.name;
        EXPECT_EQ(sort->producesSingleTuple(true), c.exactlyOne) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SortTest, SortsThatDropTuplesGuardTheirInput)
// A limit, an offset or a DISTINCT makes the sort a barrier, read from JSON or constructed
{
    struct Case {
        const char* name;
        string members;
        bool barrier;
    };
    const Case cases[] = {
        {"order only", "", false}, {"forced", R"(, "forceExecution":true)", false}, {"limit", R"(, "limit":3)", true}, {"offset", R"(, "offset":2)", true}, {"distinct", R"(, "distinct":1)", true},
    };
    for (auto& c : cases) {
        OperatorPtr holder;
        Sort* sort = readAs<Sort>(sortJson(twoColumns(10), key("a"), c.members), holder);
        EXPECT_EQ(sort->isBarrier(), c.barrier) << c.name;
        // The input must point back to the very sort above it, and to nothing when the sort keeps
        // all tuples. forceExecution keeps the sort in the plan but drops no tuple, so it makes no
        // barrier.
        EXPECT_EQ(sort->getInputOperator()->getBarrier(), c.barrier ? sort : nullptr) << c.name;
    }
    // Constructed with an empty order and a limit of 5, without the JSON reader, so the
    // constructor itself has to set the barrier on its input.
    Sort limited(read(twoColumns(10)), {}, 5, 0, 0, false);
    EXPECT_EQ(limited.getInputOperator()->getBarrier(), &limited);
}
//---------------------------------------------------------------------------
TEST_F(SortTest, Estimates)
// A global limit caps the input's estimate; DISTINCT ON caps it by the combined distinct count of its keys
{
    struct Case {
        const char* name;
        string keys, members;
        double expected;
    };
    // The limit works as a minimum: min(1000, 10) = 10 and min(1000, 5000) = 1000. An offset of
    // 990 would leave 10 of 1000 rows, but the estimate stays at 1000. With 10 distinct values in
    // a and 5 in b the combined count is 14 and not the product 50, so the columns are not
    // multiplied as if independent. With a limit as well, the smaller bound wins: min(14, 3) = 3.
    const Case cases[] = {
        {"plain", key("a"), "", 1000},
        {"limit", key("a"), R"(, "limit":10)", 10},
        {"limit above the input", key("a"), R"(, "limit":5000)", 1000},
        {"limit per group", key("a"), R"(, "orderGroups":[)" + refJson("b") + R"(], "limit":10)", 1000},
        {"offset does not lower", key("a"), R"(, "offset":990)", 1000},
        {"distinct over two keys", key("a") + ", " + key("b"), R"(, "distinct":2)", 14},
        {"distinct over the first key", key("a") + ", " + key("b"), R"(, "distinct":1)", 10},
        {"distinct and limit", key("a") + ", " + key("b"), R"(, "limit":3, "distinct":2)", 3},
    };
    for (auto& c : cases) {
        OperatorPtr holder;
        Sort* sort = readAs<Sort>(sortJson(twoColumns(1000), c.keys, c.members), holder);
        // The JSON text gives no distinct counts, so they are set on the columns here, before the
        // estimate is computed. The cast relies on the input being the test table, directly below
        // the sort.
        auto& table = static_cast<TestScan&>(*sort->getInputOperator());
        table.columns[0]->estimate = makeDistinctEstimate(10);
        table.columns[1]->estimate = makeDistinctEstimate(5);
        EXPECT_EQ(sort->estimateCardinality(context), c.expected) << c.name;
        // getCardinality must return what estimateCardinality has just computed, so the call above
        // has to come first.
        EXPECT_EQ(sort->getCardinality(), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST_F(SortTest, Optimization)
// Sorts whose order nobody observes vanish; a sort with DISTINCT never does; phase 4 decides duplicate freedom
{
    // An outer sort with a limit observes the order of what is below it
    auto under = [](const string& inner) { return sortJson(inner, key("b"), R"(, "limit":7)"); };
    // Each row gives a plan, the number of an optimizer phase and the expected plan; 0 is Simplify
    // and 4 is ChoosePhysicalForms. An inner sort by b is pointless below a sort that orders
    // again, but at the root its order is the order of the result. A limit keeps the inner sort,
    // because its order decides which three tuples survive. In the duplicate cases a is the
    // table's key: (a, b) contains it and sets the flag, as does a in a group, while b alone does
    // not, and a flag that was already set is then cleared.
    expectRewrites({
        {"unobserved below a parent", under(sortJson(twoColumns(100), key("b"))), 0, under(twoColumns(100))},
        {"at the root", sortJson(twoColumns(100), key("b")), 0, sortJson(twoColumns(100), key("b"))},
        {"with a limit below a parent", under(sortJson(twoColumns(100), key("b"), R"(, "limit":3)")), 1, under(sortJson(twoColumns(100), key("b"), R"(, "limit":3)"))},
        {"over one tuple at the root", sortJson(twoColumns(1), key("b")), 2, twoColumns(1)},
        {"over one tuple with an offset", sortJson(twoColumns(1), key("b"), R"(, "offset":1)"), 2, sortJson(twoColumns(1), key("b"), R"(, "offset":1)")},
        {"forced over one tuple", sortJson(twoColumns(1), key("b"), R"(, "forceExecution":true)"), 3, sortJson(twoColumns(1), key("b"), R"(, "forceExecution":true)")},
        {"forced below a parent", under(sortJson(twoColumns(100), key("b"), R"(, "forceExecution":true)")), 0, under(sortJson(twoColumns(100), key("b"), R"(, "forceExecution":true)"))},
        // DISTINCT removes duplicates, which is observable even where the order is not
        {"distinct below a parent", under(sortJson(twoColumns(100), key("b"), R"(, "distinct":1)")), 0, under(sortJson(twoColumns(100), key("b"), R"(, "distinct":1)"))},
        {"distinct over one tuple", sortJson(twoColumns(1), key("b"), R"(, "distinct":1)"), 3, sortJson(twoColumns(1), key("b"), R"(, "distinct":1)")},
        // Keys are simplified as values
        {"simplified key", sortJson(twoColumns(100), R"({"value":{"expression":"add", "left":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}}, "right":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":2}}}})", R"(, "limit":1)"), 0,
         sortJson(twoColumns(100), R"({"value":{"expression":"const", "value":{"type":{"type":"Integer"}, "value":3}}})", R"(, "limit":1)")},
        // Phase 4: the keys and groups form a key of the input, or not
        {"key", sortJson(twoColumns(100), key("a") + ", " + key("b"), R"(, "limit":3)"), 4, sortJson(twoColumns(100), key("a") + ", " + key("b"), R"(, "limit":3, "duplicateFree":true)")},
        {"key in a group", sortJson(twoColumns(100), key("b"), R"(, "orderGroups":[)" + refJson("a") + R"(], "limit":3)"), 4, sortJson(twoColumns(100), key("b"), R"(, "orderGroups":[)" + refJson("a") + R"(], "limit":3, "duplicateFree":true)")},
        {"no key", sortJson(twoColumns(100), key("b"), R"(, "limit":3, "duplicateFree":true)"), 4, sortJson(twoColumns(100), key("b"), R"(, "limit":3)")},
        {"key before phase 4", sortJson(twoColumns(100), key("a"), R"(, "limit":3)"), 3, sortJson(twoColumns(100), key("a"), R"(, "limit":3)")},
    });
}
//---------------------------------------------------------------------------
TEST_F(SortTest, DistinctBecomesAGroupingWhenSortingCostsMore)
// Phase 4: when sorting N tuples costs more than grouping them into D groups
// (N log2 N > 2 D + D log2 D), a grouping by all keys below the sort removes the duplicates
{
    // aDistinct and bDistinct are the distinct counts given to the two columns, distinct is the
    // number of leading keys the DISTINCT covers, and grouped says whether a group by is expected
    // below the sort.
    struct Case {
        const char* name;
        uint64_t rows;
        double aDistinct, bDistinct;
        string keys;
        uint32_t distinct;
        bool grouped;
    };
    // For a million rows the left side is about 19.9 million, while even 100 groups cost just 200
    // + 664 = 864, so grouping wins. With N = D = 1000 it is 9966 against 2000 + 9966, and with N
    // = D = 100 it is 664 against 864, so the sort keeps the DISTINCT. In the last case the
    // DISTINCT covers a alone: grouping by a and b would leave several tuples for one a, so the
    // cheaper cost does not matter.
    const Case cases[] = {
        {"many rows, few groups", 1000000, 10, 10, key("a") + ", " + key("b"), 2, true},
        {"one key", 1000000, 100, 10, key("b"), 1, true},
        {"groups close to the rows", 1000, 1000, 1000, key("a"), 1, false},
        {"few rows", 100, 100, 100, key("b"), 1, false},
        {"distinct on a prefix only", 1000000, 10, 10, key("a") + ", " + key("b"), 1, false},
    };
    for (auto& c : cases) {
        OperatorPtr root = read(sortJson(twoColumns(c.rows), c.keys, R"(, "distinct":)" + to_string(c.distinct)));
        auto& sort = static_cast<Sort&>(*root);
        auto& table = static_cast<TestScan&>(*sort.getInputOperator());
        table.columns[0]->estimate = makeDistinctEstimate(c.aDistinct);
        table.columns[1]->estimate = makeDistinctEstimate(c.bDistinct);
        Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, root);
        // The sort itself must remain the root, since a grouping gives no order. It also makes the
        // reference sort valid for the checks that follow.
        ASSERT_EQ(root.get(), &sort) << c.name;
        EXPECT_EQ(sort.getInputOperator()->getKind(), c.grouped ? OperatorKind::GroupBy : OperatorKind::TableScan) << c.name;
        // Once the grouping removes the duplicates, the sort's own DISTINCT is reset to 0, so the
        // work is not done twice. Without a grouping the count stays as read.
        EXPECT_EQ(sort.distinct, c.grouped ? 0u : c.distinct) << c.name;
    }

    // The keys read the grouping's key IUs, and so do the readers above the sort
    OperatorPtr root = read(sortJson(sortJson(twoColumns(1000000), key("b") + ", " + key("a", R"(, "collate":"en_CI", "descending":true)"), R"(, "distinct":2)"), key("b") + ", " + key("a"), R"(, "limit":7)"));
    Operator::optimizeGuarded(context, OptimizerPhase::ChoosePhysicalForms, root);
    // In the input v is a and v2 is b; the grouping yields v3 for b and v4 for a, in the order of
    // the sort keys. Both sorts must read v3 and v4, because v and v2 are no longer available
    // above the grouping. The collation en_CI moves into the grouping key as well, since it
    // decides which values count as duplicates, while descending concerns the sort alone. Both
    // sorts end up duplicate free because their keys cover all keys of the grouping.
    EXPECT_EQ(writePlan(*root), R"({
 "operator":"sort",
 "operatorId":1,
 "input":{
  "operator":"sort",
  "operatorId":2,
  "input":{
   "operator":"groupby",
   "operatorId":3,
   "input":{
    "operator":"tablescan",
    "cardinality":1e+06,
    "operatorId":4,
    "columns":[{"iu":{"iu":"v", "type":{"type":"Integer"}}}, {"iu":{"iu":"v2", "type":{"type":"Integer"}}}],
    "rows":1000000,
    "key":[0]
   },
   "values":[{"expression":"iuref", "iu":"v2"}, {"expression":"iuref", "iu":"v"}],
   "key":[{"arg":0, "iu":{"iu":"v3", "type":{"type":"Integer"}}, "collate":""}, {"arg":1, "iu":{"iu":"v4", "type":{"type":"Integer"}}, "collate":"en_CI"}],
   "groupingmode":"regular",
   "aggregates":[],
   "orders":[],
   "groupingsets":[]
  },
  "order":[{"value":{"expression":"iuref", "iu":"v3"}, "collate":""}, {"value":{"expression":"iuref", "iu":"v4"}, "collate":"en_CI", "descending":true}],
  "duplicateFree":true
 },
 "order":[{"value":{"expression":"iuref", "iu":"v3"}, "collate":""}, {"value":{"expression":"iuref", "iu":"v4"}, "collate":""}],
 "limit":7,
 "duplicateFree":true
})");
}
//---------------------------------------------------------------------------
TEST_F(SortTest, RemovalKeepsTheParentLinked)
// The input of a removed sort takes its place under the same parent
{
    OperatorPtr root = read(sortJson(sortJson(twoColumns(100), key("b")), key("a"), R"(, "limit":7)"));
    auto* outer = static_cast<Sort*>(root.get());
    // Fetched through the inner sort before the rewrite. Comparing pointers afterwards shows that
    // the same table object was moved up and not replaced by a copy.
    Operator* table = outer->getInputOperator()->getInput(0);
    Operator::optimizeGuarded(context, OptimizerPhase::Simplify, root);
    // The outer sort has to survive, otherwise the pointer outer could not be used in the checks
    // below.
    ASSERT_EQ(root.get(), outer);
    EXPECT_EQ(outer->getInputOperator(), table);
    EXPECT_EQ(table->getParent(), outer);
}
//---------------------------------------------------------------------------
TEST_F(SortTest, UnnestingMakesTheLimitHoldPerOuterBinding)
// With a limit or an offset, the substitutes of the outer IUs become order groups (once each)
{
    struct Case {
        const char* name;
        uint64_t limit, offset;
        bool groupedByA;
        size_t groups;
    };
    // The last number is the expected count of order groups. Without a limit or an offset the sort
    // drops nothing, so it needs no group per outer binding. In the last case a is already a
    // group, and the count stays at 1 instead of growing to 2.
    const Case cases[] = {
        {"limit", 1, 0, false, 1},
        {"offset", 0, 2, false, 1},
        {"neither", 0, 0, false, 0},
        {"substitute already a group", 1, 0, true, 1},
    };
    for (auto& c : cases) {
        // sort(limit) over select(a = x) over table(a); x comes from the outer side
        IU outer(integerType, "x");
        // The tree is built by hand because its condition reads x, an IU that no operator in the
        // tree produces. x is declared before the tree and so outlives the expression that points
        // to it.
        auto* table = new TestScan();
        table->rows = 10;
        table->columns.resize(1);
        attachIU(table->columns[0], table, make_unique<IU>(integerType, "a"));
        IU* a = table->columns[0].get();
        auto* select = new Select(OperatorPtr(table), make_unique<ComparisonExpression>(make_unique<IURefExpression>(a), make_unique<IURefExpression>(&outer), ComparisonMode::Equal));
        vector<SortSpec> order(1);
        // The key has no parent yet, because the sort that will own it is constructed in the next
        // step.
        order[0].value = ExpressionPtr(nullptr, make_unique<IURefExpression>(a));
        auto* sort = new Sort(OperatorPtr(select), std::move(order), c.limit, c.offset, 0, false);
        // This group is added after construction, so its parent is given here by hand. The cast
        // selects the Operator form of the parent.
        if (c.groupedByA) sort->orderGroups.emplace_back(ExpressionParent(static_cast<Operator*>(sort)), make_unique<IURefExpression>(a));
        OperatorPtr root(sort);

        IU* required[] = {&outer};
        // The set holds x as the one outer IU that needs a substitute on the inner side.
        UnnestingContext unnesting(nullptr, nullptr, IUSet(required, 1));
        IUEquivalence equivalence(&unnesting);
        vector<Operator*> pinned{select};
        Operator::rewriteIUsGuarded(equivalence, root, pinned);

        // The condition a = x makes a equal to x in all tuples that pass the select, so a can
        // stand in for x above it. The sort can then group by a, which makes limit 1 mean one
        // tuple per value of x instead of one in total.
        EXPECT_EQ(equivalence.substitute(&outer), a) << c.name;
        ASSERT_EQ(sort->orderGroups.size(), c.groups) << c.name;
        // The group must read a and not x, whether the rewrite added it or it was there before,
        // and it must be linked to the sort. In the case without groups the loop body does not
        // run.
        for (auto& group : sort->orderGroups) {
            EXPECT_EQ(readIU(*group), a) << c.name;
            EXPECT_EQ(group->getParent().getOperator(), sort) << c.name;
        }
        // The sort key already read a, so adding a group must leave it unchanged.
        EXPECT_EQ(readIU(*sort->order[0].value), a) << c.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
