/*
 * Builds small plans around a group by and checks how it interns its entries, derives properties,
 * serializes and compares. Most tests start from a grouping over a three-column scan, add keys,
 * orders and aggregates through the find-or-add calls, and then inspect the member lists directly.
 * Those calls return positions or IUs that later calls and expectations rely on, so the order in
 * which entries are added fixes the expected numbers. The serialization and equality tests share
 * one full grouping, whose plan text is read back into a copy and compared with the original tree.
 */
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "test/cts/algebra/GroupByTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupbytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The last argument makes the type nullable, which the plan text shows as "nullable":true. Column
// b needs it for the grouping set cases, where a null in the data can look like a key left out of
// a set.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// A new reference
unique_ptr<Expression> refTo(IU* iu) {
    // Each call builds a new node. When two calls over the same IU end up in one entry, the match
    // was therefore made on content and not on the address of the expression.
    return make_unique<IURefExpression>(iu);
}
//---------------------------------------------------------------------------
/// A new integer constant
unique_ptr<Expression> constant(int32_t value) {
    return make_unique<ConstExpression>(Value::makeInt32(integerType, value));
}
//---------------------------------------------------------------------------
/// A sort key over an expression
SortSpec sortBy(unique_ptr<Expression> value, bool descending, bool nullsFirst, Collation collation = {}) {
    SortSpec spec;
    // The expression starts without a parent operator, since the spec is built before it is handed
    // to a group by.
    spec.value = ExpressionPtr(nullptr, std::move(value));
    spec.collation = collation;
    spec.descending = descending;
    spec.nullsFirst = nullsFirst;
    return spec;
}
//---------------------------------------------------------------------------
/// A one-element order list
vector<SortSpec> orderBy(unique_ptr<Expression> value, bool descending, bool nullsFirst, Collation collation = {}) {
    vector<SortSpec> list;
    // push_back moves the temporary spec into the list. A braced initializer list would copy it
    // instead, and the spec holds an expression that was moved in.
    list.push_back(sortBy(std::move(value), descending, nullsFirst, collation));
    return list;
}
//---------------------------------------------------------------------------
/// A group by over a scan of an integer a, a nullable integer b and a text c
struct Grouping {
    // scan and groupBy are plain pointers for access only. root owns the group by, which in turn
    // receives the scan as its input, so both stay valid just as long as root keeps the tree.
    TestScan* scan;
    GroupBy* groupBy;
    OperatorPtr root;

    // The default of 1000 rows leaves room for many groups; the single tuple test lowers the
    // number through scan->rows when it needs an input of one row.
    explicit Grouping(GroupingMode mode = GroupingMode::Regular, uint32_t rows = 1000) {
        scan = new TestScan(0, {{"c0", integerType}, {"c1", nullableIntegerType}, {"c2", textType}}, rows);
        groupBy = new GroupBy(OperatorPtr(scan), mode);
        root = OperatorPtr(groupBy);
    }
    IU* a() const { return scan->column(0); }
    IU* b() const { return scan->column(1); }
    IU* c() const { return scan->column(2); }
};
//---------------------------------------------------------------------------
/// Builds the same aggregates, keys and orders with or without an index
/// and checks that both give the same results
TEST(GroupBy, InterningFindsEqualEntries) {
    // The index is optional, and a null pointer must lead to the same positions and IUs. Each
    // round builds a new grouping, so that the positions start at 0 again.
    for (bool withIndex : {false, true}) {
        SCOPED_TRACE(withIndex ? "with index" : "without index");
        Grouping g;
        // One index serves values, keys, orders and aggregates of the same grouping, and it is
        // passed to every find-or-add call of the round so that it knows all earlier entries.
        GroupByInterningIndex interning;
        GroupByInterningIndex* index = withIndex ? &interning : nullptr;
        GroupBy& groupBy = *g.groupBy;

        // Values: equal expressions share one entry
        EXPECT_EQ(groupBy.findOrAddGroupingValue(refTo(g.a()), index), 0u);
        EXPECT_EQ(groupBy.findOrAddGroupingValue(refTo(g.b()), index), 1u);
        EXPECT_EQ(groupBy.findOrAddGroupingValue(refTo(g.a()), index), 0u);
        EXPECT_EQ(groupBy.values.size(), 2u);
        // A value that was added has the group by as its parent, although refTo built the
        // reference without one.
        EXPECT_EQ(groupBy.values[1]->getParent().getOperator(), &groupBy);

        // Keys: the same value and collation give the same key; a collation
        // that differs only after byte 8 (another locale) gives another
        Collation first{}, second{};
        // Both collations agree in bytes 0 to 8 and differ only in byte 9. A comparison or hash
        // lookup that settled for the first eight bytes would merge the two keys.
        first[0] = second[0] = 0x50;
        first[9] = 1;
        second[9] = 2;
        // 99 is not a position that can occur here, so the first check below also shows that the
        // call wrote its output parameter.
        uint32_t position = 99;
        IU* key = groupBy.findOrAddKey(refTo(g.a()), first, index, &position);
        EXPECT_EQ(position, 0u);
        // A key over a plain column takes over the name and type of that column, but is a new IU
        // whose producer is the group by.
        EXPECT_EQ(key->name, "c0");
        EXPECT_EQ(key->type, integerType);
        EXPECT_EQ(key->producer, &groupBy);
        EXPECT_EQ(groupBy.findOrAddKey(refTo(g.a()), first, index, &position), key);
        EXPECT_EQ(position, 0u);
        // The key differs from the first by collation alone. Both use value 0, so this adds a key
        // at position 1 but no value.
        IU* secondKey = groupBy.findOrAddKey(refTo(g.a()), second, index, &position);
        EXPECT_NE(secondKey, key);
        EXPECT_EQ(position, 1u);
        Collation other{};
        other[1] = 'x';
        IU* otherKey = groupBy.findOrAddKey(refTo(g.a()), other, index, &position);
        EXPECT_NE(otherKey, key);
        EXPECT_EQ(position, 2u);
        // The position pointer may be null when the caller does not need it. A constant has no
        // column name to take over, so the key stays nameless. The constant 7 becomes value 2,
        // after a at 0 and b at 1.
        IU* computed = groupBy.findOrAddKey(constant(7), {}, index, nullptr);
        EXPECT_EQ(computed->name, "");
        EXPECT_EQ(groupBy.keys.size(), 4u);

        // Orders: 1-based, identical lists found again
        EXPECT_EQ(groupBy.findOrAddOrder(orderBy(refTo(g.b()), true, false), index), 1u);
        // Only the placement of nulls differs from the first list, and that is enough for an order
        // of its own. The third call repeats the first list and gets 1 again.
        EXPECT_EQ(groupBy.findOrAddOrder(orderBy(refTo(g.b()), true, true), index), 2u);
        EXPECT_EQ(groupBy.findOrAddOrder(orderBy(refTo(g.b()), true, false), index), 1u);
        EXPECT_EQ(groupBy.orders.size(), 2u);

        // Aggregates: equal fields give the same IU, distinct makes another
        unique_ptr<Expression> args[2] = {refTo(g.b()), nullptr};
        Collation collations[2] = {};
        IU* sum = groupBy.addAggregate(AggregateFunction::Sum, args, collations, nullableIntegerType, 0, false, index);
        // The aggregate call may take the expression out of args, so the slot is filled again
        // before each call that needs an argument.
        args[0] = refTo(g.b());
        EXPECT_EQ(groupBy.addAggregate(AggregateFunction::Sum, args, collations, nullableIntegerType, 0, false, index), sum);
        args[0] = refTo(g.b());
        IU* distinctSum = groupBy.addAggregate(AggregateFunction::Sum, args, collations, nullableIntegerType, 0, true, index);
        EXPECT_NE(distinctSum, sum);
        // args is not filled again here, because count(*) has no arguments and must not look at
        // the slots.
        IU* count = groupBy.addAggregate(AggregateFunction::CountStar, args, collations, bigintType, 0, false, index);
        EXPECT_EQ(sum->producer, &groupBy);
        EXPECT_EQ(sum->type, nullableIntegerType);
        EXPECT_EQ(sum->name, "");
        // Four calls leave three entries: the sum at 0, the distinct sum at 1 and the count at 2.
        // The repeated plain sum found the first entry.
        ASSERT_EQ(groupBy.aggregates.size(), 3u);
        // Aggregates refer to their arguments by position in values. The sum over b reuses value
        // 1, which the first calls of this round added, so the three values at the end are a, b
        // and the constant 7.
        EXPECT_EQ(groupBy.aggregates[0].arg, 1u);
        EXPECT_EQ(groupBy.aggregates[2].iu.get(), count);
        // count(*) ignores the arguments beyond its arity: nothing interned
        EXPECT_EQ(groupBy.values.size(), 3u);
    }
}
//---------------------------------------------------------------------------
TEST(GroupBy, ProducesSingleTuple) {
    struct Case {
        const char* name;
        bool singleInput;
        int keys; // 0 none, 1 a constant, 2 a column
        bool atMostOne;
        /// Exactly one row in the static and in the regular mode: only a
        /// static grouping yields its row over an empty input
        bool exactlyOneStatic, exactlyOneRegular;
    };
    // A constant key puts all rows into one group, but an empty input then has no group, even in
    // static mode. A column key can split 1000 rows into many groups. With exactly one input row
    // there is exactly one group, whatever the keys and the mode.
    const Case cases[] = {
        {"no keys", false, 0, true, true, false},
        {"constant keys", false, 1, true, false, false},
        {"column key", false, 2, false, false, false},
        {"single input", true, 2, true, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (GroupingMode mode : {GroupingMode::Static, GroupingMode::Regular}) {
            Grouping g(mode);
            // The row count is changed before the property is asked for, as the answer depends on
            // the input.
            if (c.singleInput) g.scan->rows = 1;
            if (c.keys == 1) g.groupBy->findOrAddKey(constant(1), {}, nullptr, nullptr);
            if (c.keys == 2) g.groupBy->findOrAddKey(refTo(g.a()), {}, nullptr, nullptr);
            // The argument false asks for at most one row, and this answer is the same in both
            // modes. The argument true asks for exactly one row, where the mode matters for an
            // empty input.
            EXPECT_EQ(g.groupBy->producesSingleTuple(false), c.atMostOne);
            EXPECT_EQ(g.groupBy->producesSingleTuple(true), mode == GroupingMode::Static ? c.exactlyOneStatic : c.exactlyOneRegular);
        }
    }
}
//---------------------------------------------------------------------------
TEST(GroupBy, KeysDetermineAggregates) {
    struct Case {
        const char* name;
        // Each set is a bit mask over the grouping bits of the keys; an empty list means plain
        // grouping by all keys.
        vector<uint64_t> sets;
        bool keyed;
    };
    // With sets 3 and 1, the group a = 5, b = null of the first and the group a = 5 of the second
    // both come out as (5, null), so the keys no longer identify a row. Listing set 3 twice puts
    // out each group twice, with the same effect.
    const Case cases[] = {
        {"plain grouping", {}, true},
        {"every set has both keys", {3}, true},
        {"a nullable key missing from a set", {3, 1}, false},
        {"a set listed twice repeats its groups", {3, 3}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grouping g;
        IU* a = g.groupBy->findOrAddKey(refTo(g.a()), {}, nullptr, nullptr);
        IU* b = g.groupBy->findOrAddKey(refTo(g.b()), {}, nullptr, nullptr);
        // This overload takes positions in values instead of expressions. Position 1 is b, because
        // the two keys above interned a at 0 and b at 1.
        IU* sum = g.groupBy->addAggregate(AggregateFunction::Sum, 1, 0, nullableIntegerType, 0, false, {}, {}, nullptr);
        if (!c.sets.empty()) {
            // The bits give the masks their meaning: 3 groups by a and b, while 1 groups by a
            // alone.
            g.groupBy->keys[0].grouping = 1;
            g.groupBy->keys[1].grouping = 2;
            g.groupBy->setGroupingSets(c.sets);
        }
        auto* dependencies = g.groupBy->getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr);
        // A second call returns the same object, so the dependencies are kept with the operator
        // and not built anew.
        EXPECT_EQ(g.groupBy->getFunctionalDependencies(), dependencies);
        EXPECT_EQ(dependencies->hasKey, c.keyed);
        if (!c.keyed) continue;
        IUSet keys(&a, 1);
        keys.insert(b);
        EXPECT_TRUE(dependencies->isKey(keys));
        // Groups such as (5, 1) and (5, 2) share their a, so a alone must not count as a key.
        EXPECT_FALSE(dependencies->isKey(IUSet(&a, 1)));
        // closure extends the set it is given, so it works on a copy of the keys.
        IUSet closure = keys;
        dependencies->closure(closure);
        EXPECT_TRUE(closure.contains(sum));
        // The grouping IU is present only when grouping sets were given. The closure of the keys
        // is expected to leave it out even when the keys identify each row.
        if (g.groupBy->groupingIU) {
            EXPECT_FALSE(closure.contains(g.groupBy->groupingIU.get()));
        }
    }
    // Without keys the single row is keyed by the empty set
    Grouping g(GroupingMode::Static);
    // With no key at all there is at most one row, and even the empty set of columns tells it from
    // the others.
    EXPECT_TRUE(g.groupBy->getFunctionalDependencies()->isKey(IUSet()));
}
//---------------------------------------------------------------------------
TEST(GroupBy, ProducedIUsAndTempScan) {
    Grouping g;
    IU* key = g.groupBy->findOrAddKey(refTo(g.b()), {}, nullptr, nullptr);
    IU* count = g.groupBy->addAggregate(AggregateFunction::CountStar, 0, 0, bigintType, 0, false, {}, {}, nullptr);
    g.groupBy->setGroupingSets({1, 0});
    // Setting a list of grouping sets creates the grouping IU, which is a produced column of the
    // group by like its keys and aggregates.
    EXPECT_EQ(g.groupBy->groupingIU->name, "grouping");
    EXPECT_EQ(g.groupBy->groupingIU->type, bigintType);
    EXPECT_EQ(g.groupBy->groupingIU->producer, g.groupBy);

    vector<unique_ptr<IU>*> produced;
    EXPECT_EQ(g.groupBy->collectProducedIUs(produced, false), 0);
    // The order is fixed: keys first, then aggregates, the grouping IU last.
    ASSERT_EQ(produced.size(), 3u);
    EXPECT_EQ(produced[0]->get(), key);
    EXPECT_EQ(produced[1]->get(), count);
    EXPECT_EQ(produced[2]->get(), g.groupBy->groupingIU.get());

    // The temp scan reads keys and aggregates, not the grouping IU
    unique_ptr<TempScan> scan = g.groupBy->makeTempScan();
    EXPECT_EQ(scan->getScannedOperator(), g.groupBy);
    ASSERT_EQ(scan->getOutput().size(), 2u);
    EXPECT_EQ(scan->getOutput()[0].getOriginal(), key);
    EXPECT_EQ(scan->getOutput()[1].getOriginal(), count);
    // The scan puts out IUs of its own, with the name and type of the originals; getOriginal leads
    // back to the IU that the group by produces.
    EXPECT_EQ(scan->getOutput()[0].iu->name, key->name);
    EXPECT_EQ(scan->getOutput()[1].iu->type, bigintType);
    // The scan can be found from the operator it reads, without being part of the tree below it.
    EXPECT_EQ(Operator::firstTempScan(g.groupBy), scan.get());

    // Only used IUs with onlyUsed: the scan uses key and count
    produced.clear();
    // Nothing in this plan reads the grouping IU, so it drops out and two of the three remain.
    g.groupBy->collectProducedIUs(produced, true);
    EXPECT_EQ(produced.size(), 2u);
    // Destroying the scan also ends its uses of the key and the count. With no reader left, the
    // next call finds no used IU.
    scan.reset();
    produced.clear();
    g.groupBy->collectProducedIUs(produced, true);
    EXPECT_TRUE(produced.empty());
}
//---------------------------------------------------------------------------
/// A grouping with every kind of member: keys with collation and grouping
/// bits, distinct and ordered aggregates, two-argument aggregates, grouping sets
void buildFullGrouping(Grouping& g) {
    GroupBy& groupBy = *g.groupBy;
    groupBy.findOrAddKey(refTo(g.a()), {}, nullptr, nullptr);
    groupBy.findOrAddKey(refTo(g.c()), parseCollationName("de_DE_CI"), nullptr, nullptr);
    // The bits must match the sets given below: 3 groups by both keys, 1 by the first alone and 0
    // by none.
    groupBy.keys[0].grouping = 1;
    groupBy.keys[1].grouping = 2;
    groupBy.setGroupingSets({3, 1, 0});
    // The order over b interns b as value 2, after a at 0 and c at 1. Its result is 1, as orders
    // count from 1, which leaves 0 to mean that an aggregate has no order.
    uint32_t order = groupBy.findOrAddOrder(orderBy(refTo(g.b()), true, true, parseCollationName("en_US")), nullptr);
    unique_ptr<Expression> args[2] = {refTo(g.c()), make_unique<ConstExpression>(Value::makeText(textType, ","))};
    // Three entries allow collations + 1 to serve as a pair of empty collations for the later
    // aggregates, while the string aggregate uses the first two.
    Collation collations[3] = {parseCollationName("en_US"), {}, {}};
    groupBy.addAggregate(AggregateFunction::StringAgg, args, collations, textType, order, false, nullptr);
    groupBy.addAggregate(AggregateFunction::CountStar, 0, 0, bigintType, 0, false, {}, {}, nullptr);
    args[0] = refTo(g.b());
    // The sum takes one argument, so only args[0] is filled again. This is aggregate 2, the
    // distinct one that the equality test changes.
    groupBy.addAggregate(AggregateFunction::Sum, args, collations + 1, nullableIntegerType, 0, true, nullptr);
    // Both arguments are found among the values, a at 0 and b at 2, which are the arg and arg2
    // expected in the plan text.
    args[0] = refTo(g.a());
    args[1] = refTo(g.b());
    groupBy.addAggregate(AggregateFunction::RegrSlope, args, collations + 1, typeword::make(SqlTypeId::Double, 0, 0, true), 0, false, nullptr);
    groupBy.isStreamBoundary = true;
}
//---------------------------------------------------------------------------
TEST(GroupBy, PlanJsonRoundTrip) {
    TestScanScope scope;
    Grouping g;
    buildFullGrouping(g);
    string text = writePlan(*g.root);
    // The aggregate objects carry the arguments their arity asks for
    EXPECT_NE(text.find(R"({"op":"countstar", "iu":{"iu":"v7", "type":{"type":"BigInt"}}})"), string::npos) << text;
    // Empty collations are written as empty strings, and the aggregate refers to values 0 and 2 by
    // position.
    EXPECT_NE(text.find(R"("op":"regrslope", "arg":0, "collate":"", "arg2":2, "collate2":"", "iu")"), string::npos) << text;
    EXPECT_NE(text.find(R"("order":1})"), string::npos) << text;
    EXPECT_NE(text.find(R"({"op":"sum", "arg":2, "collate":"", "iu":{"iu":"v8", "type":{"type":"Integer", "nullable":true}}, "distinct":true})"), string::npos) << text;
    EXPECT_NE(text.find(R"("orders":[[{"value":2, "collate":"en_US", "descending":true, "nullsFirst":true}]])"), string::npos) << text;
    EXPECT_NE(text.find(R"("groupingsets":[3, 1, 0])"), string::npos) << text;
    // The key has the same name c2 as its scan column, so the text gives it the distinct name c25.
    // The nameless aggregates appear under made-up names such as v7.
    EXPECT_NE(text.find(R"({"arg":1, "iu":{"iu":"c25", "type":{"type":"Text"}}, "grouping":2, "collate":"de_DE_CI"})"), string::npos) << text;
    EXPECT_NE(text.find(R"("isstreamboundary":true)"), string::npos) << text;
    EXPECT_NE(text.find(R"("grouping":{"iu":"grouping")"), string::npos) << text;

    // Read IUs are nameless: a second reading writes the text of the first
    OperatorPtr copy = readPlanText(text);
    string copyText = writePlan(*copy);
    EXPECT_EQ(writePlan(*readPlanText(copyText)), copyText);
    auto& read = static_cast<GroupBy&>(*copy);
    EXPECT_TRUE(read.isStreamBoundary);
    // The producers and parents must point into the copy. A pointer that still led elsewhere would
    // tie the two plans together.
    for (auto& key : read.keys) EXPECT_EQ(key.iu->producer, &read);
    for (auto& aggregate : read.aggregates) EXPECT_EQ(aggregate.iu->producer, &read);
    for (auto& value : read.values) EXPECT_EQ(value->getParent().getOperator(), &read);
    EXPECT_EQ(read.groupingIU->producer, &read);
    EXPECT_EQ(read.getInputOperator()->getParent(), &read);

    // The copy equals the original; the mapping pairs the produced IUs
    auto mapping = compareOperatorTrees(g.root.get(), copy.get());
    ASSERT_TRUE(mapping);
    // The lookup goes from an IU of the copy to the matching IU of the original, which is the
    // second tree passed to the first.
    EXPECT_EQ(mapping->find(read.keys[1].iu.get()), g.groupBy->keys[1].iu.get());
    EXPECT_EQ(mapping->find(read.aggregates[3].iu.get()), g.groupBy->aggregates[3].iu.get());
    EXPECT_EQ(mapping->find(read.groupingIU.get()), g.groupBy->groupingIU.get());
}
//---------------------------------------------------------------------------
TEST(GroupBy, PlanJsonOfAPlainGrouping) {
    TestScanScope scope;
    Grouping g(GroupingMode::Static);
    string text = writePlan(*g.root);
    // No grouping IU, no stream boundary; empty lists written
    EXPECT_NE(text.find(R"("values":[])"), string::npos) << text;
    EXPECT_NE(text.find(R"("key":[])"), string::npos) << text;
    EXPECT_NE(text.find(R"("groupingmode":"static")"), string::npos) << text;
    EXPECT_NE(text.find(R"("orders":[])"), string::npos) << text;
    EXPECT_NE(text.find(R"("groupingsets":[])"), string::npos) << text;
    // The search text includes the closing quote, so "groupingmode" and "groupingsets" do not
    // match and only a member for the grouping IU would.
    EXPECT_EQ(text.find(R"("grouping")"), string::npos) << text;
    EXPECT_EQ(text.find("isstreamboundary"), string::npos) << text;
    string copyText = writePlan(*readPlanText(text));
    EXPECT_EQ(writePlan(*readPlanText(copyText)), copyText);

    // Optional members may be left out; a bad mode name fails
    string minimal = R"({"operator":"groupby", "values":[], "key":[], "groupingmode":"regular", "aggregates":[]})";
    // The orders, the grouping sets and the input are all missing here. Reading succeeds and
    // leaves the input null.
    OperatorPtr read = readPlanText(minimal);
    EXPECT_EQ(static_cast<GroupBy&>(*read).groupingMode, GroupingMode::Regular);
    EXPECT_EQ(read->getInput(0), nullptr);
    string bad = R"({"operator":"groupby", "values":[], "key":[], "groupingmode":"dynamic", "aggregates":[]})";
    EXPECT_THROW(readPlanText(bad), RuntimeException);
    // The grouping mode itself is required: leaving it out throws, just as an unknown name does.
    string missing = R"({"operator":"groupby", "values":[], "key":[], "aggregates":[]})";
    EXPECT_THROW(readPlanText(missing), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(GroupBy, EqualityComparesEveryMember) {
    TestScanScope scope;
    Grouping g;
    buildFullGrouping(g);
    string text = writePlan(*g.root);
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row of the table
        // can carry its own change.
        void (*change)(GroupBy&);
        bool equal;
    };
    // Each change touches one member and relies on the layout of the full grouping: aggregate 0
    // has order 1, aggregate 2 is distinct, and aggregate 3 has value 2 as its second argument.
    // Flipping a bit in collation byte 12 changes it whatever it held. The stream boundary flag is
    // the one change that must leave the plans equal.
    const Case cases[] = {
        {"unchanged", [](GroupBy&) {}, true},
        {"stream boundary is not compared", [](GroupBy& groupBy) { groupBy.isStreamBoundary = false; }, true},
        {"collation beyond eight bytes", [](GroupBy& groupBy) { groupBy.keys[1].collate[12] ^= 1; }, false},
        {"grouping mode", [](GroupBy& groupBy) { groupBy.groupingMode = GroupingMode::Static; }, false},
        {"grouping bit", [](GroupBy& groupBy) { groupBy.keys[0].grouping = 4; }, false},
        {"key collation", [](GroupBy& groupBy) { groupBy.keys[1].collate = {}; }, false},
        {"key type", [](GroupBy& groupBy) { groupBy.keys[0].iu->type = bigintType; }, false},
        {"aggregate distinct", [](GroupBy& groupBy) { groupBy.aggregates[2].distinct = false; }, false},
        {"aggregate order", [](GroupBy& groupBy) { groupBy.aggregates[0].order = 0; }, false},
        {"aggregate second argument", [](GroupBy& groupBy) { groupBy.aggregates[3].arg2 = 0; }, false},
        {"order entry", [](GroupBy& groupBy) { groupBy.orders[0][0].nullsFirst = false; }, false},
        {"grouping sets", [](GroupBy& groupBy) { groupBy.groupingSets.pop_back(); }, false},
        {"grouping IU", [](GroupBy& groupBy) { groupBy.groupingIU.reset(); }, false},
        {"value", [](GroupBy& groupBy) { groupBy.values[0].assign(&groupBy, constant(1)); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is read anew for each case, so that a change cannot carry over into the next
        // one.
        OperatorPtr copy = readPlanText(text);
        c.change(static_cast<GroupBy&>(*copy));
        EXPECT_EQ(compareOperatorTrees(g.root.get(), copy.get()).has_value(), c.equal);
    }
    // Without inputs two groupings never compare equal; the members alone do
    GroupBy first(OperatorPtr(), GroupingMode::Regular), second(OperatorPtr(), GroupingMode::Regular);
    // The tree comparison fails for want of inputs, although mode and lists agree. equalsGrouping
    // looks at the members alone and succeeds with a mapping that starts empty.
    EXPECT_FALSE(compareOperatorTrees(&first, &second));
    IUMapping mapping;
    EXPECT_TRUE(first.equalsGrouping(second, mapping));
}
//---------------------------------------------------------------------------
TEST(GroupBy, MagicJoinLeftInput) {
    auto* left = new TestScan(0, 1, 10, integerType);
    auto* right = new GroupBy(OperatorPtr(new TestScan(0, 1, 10, integerType)), GroupingMode::Regular);
    auto* magic = new GroupBy(OperatorPtr(), GroupingMode::Regular);
    auto* join = new Join(OperatorPtr(left), OperatorPtr(right), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false);
    OperatorPtr root(join);
    // The slot takes over the magic group by, so root owns all operators of this test. The
    // assignment also ties the group by to the join, which is how the left input can be found from
    // it.
    join->getMagicSlot().assign(join, magic);
    EXPECT_EQ(magicJoinLeftInput(magic), left);
    // Only the operator in the magic slot leads to the left input. The right input, though also a
    // group by under the same join, gives null, as do the scans on both sides and a null pointer.
    EXPECT_EQ(magicJoinLeftInput(right), nullptr);
    EXPECT_EQ(magicJoinLeftInput(left), nullptr);
    EXPECT_EQ(magicJoinLeftInput(right->getInputOperator()), nullptr);
    EXPECT_EQ(magicJoinLeftInput(nullptr), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
