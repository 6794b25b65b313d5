/*
 * Exercises the group join operator from several sides: its method setting, plan text in both
 * directions, tree comparison, produced IUs, functional dependencies and the unnesting rewrite.
 * Trees come either from a shared fixture over two test scans or from plan text that is read back.
 * Key pairs, aggregates and order lists refer to the value lists by position, so values have to be
 * added before the members that point at them. The method setting is state outside the operators:
 * a new group join copies it at construction, which is why the first test resets it before
 * checking defaults.
 */
#include "cts/algebra/joins/GroupJoin.hpp"
#include "test/cts/algebra/GroupJoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "infra/util/Collation.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupjointest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The fourth argument makes the type nullable, which plan text shows as "nullable":true; the types
// built without it print no such entry.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord nullableDoubleType = typeword::make(SqlTypeId::Double, 0, 0, true);
//---------------------------------------------------------------------------
/// A group join of orders (o, name; o a key when keyed) with items (l, price)
struct GroupJoinFixture {
    // Declared first, so it is constructed before the tree and, as members are destroyed in
    // reverse order, still exists while root takes the tree down.
    TestScanScope scanReader;
    // This pointer and the two after it only borrow: the scans belong to the group join and the
    // group join belongs to root, so they are valid as long as root keeps the tree.
    TestScan* orders;
    TestScan* items;
    GroupJoin* groupJoin;
    OperatorPtr root;

    explicit GroupJoinFixture(GroupJoinBehavior behavior = GroupJoinBehavior::Inner, bool keyed = true) {
        // The last argument lists key columns by index, so {0} declares o as the key. An unkeyed
        // scan passes an empty list and differs in nothing else.
        orders = new TestScan(1, {{"o", integerType}, {"name", textType}}, 100, keyed ? vector<uint32_t>{0} : vector<uint32_t>{});
        items = new TestScan(2, {{"l", integerType}, {"price", nullableIntegerType}}, 1000);
        // The scans are wrapped in owning pointers here, with orders as the left input and items
        // as the right; they must not be deleted separately afterwards.
        groupJoin = new GroupJoin(OperatorPtr(orders), OperatorPtr(items), behavior);
        root = OperatorPtr(groupJoin);
    }
    // Looks in orders first and falls back to items. The four column names are distinct, so the
    // order of the search does not change the result.
    IU* iu(const string& name) const { return orders->column(name) ? orders->column(name) : items->column(name); }

    /// Fills every member: the key pair o = l, any(name) and a duplicate-sensitive
    /// count(*) on the left, sum(DISTINCT price), an ordered regrslope and the
    /// count(*) of the matches on the right
    void fill() {
        // Call this once on a fresh fixture. The fixed indexes below count on empty value lists: o
        // and name become left values 0 and 1, l and price become right values 0 and 1.
        GroupJoin& g = *groupJoin;
        addGroupJoinValue(g, g.valuesLeft, ref(iu("o")));
        addGroupJoinValue(g, g.valuesLeft, ref(iu("name")));
        addGroupJoinValue(g, g.valuesRight, ref(iu("l")));
        addGroupJoinValue(g, g.valuesRight, ref(iu("price")));
        // Each 0 is a position in the value list of its side, so ko takes its value from o and kl
        // from l. The single collation ends up on both keys, as the two "collate":"en_CI" entries
        // of the expected text show.
        g.addKeyPair(0, make_unique<IU>(integerType, "ko"), 0, make_unique<IU>(integerType, "kl"), integerType, parseCollationName("en_CI"));
        // Argument 1 selects the left value name. The 0 after it is the second argument, which
        // matters only for functions with two inputs such as the slope below.
        addGroupJoinAggregate(g, g.aggregatesLeft, AggregateFunction::Any, 1, 0, textType, "anyname");
        addGroupJoinAggregate(g, g.aggregatesLeft, AggregateFunction::CountStar, 0, 0, bigintType, "n");
        // Runs parallel to aggregatesLeft: false belongs to anyname, true to n. A further left
        // aggregate needs a further flag here.
        g.duplicateSensitive = {false, true};
        // The two trailing arguments are the order, 0 for none, and the distinct flag. Only the
        // flag shows up in the expected text for total.
        addGroupJoinAggregate(g, g.aggregatesRight, AggregateFunction::Sum, 1, 0, nullableIntegerType, "total", 0, true);
        // Reads price (1) first and l (0) second. The final 1 is the order, counted from one:
        // ordersRight holds a single list, and total with order 0 prints no order entry.
        addGroupJoinAggregate(g, g.aggregatesRight, AggregateFunction::RegrSlope, 1, 0, nullableDoubleType, "slope", 1);
        // The returned IU is kept because countStar has to refer to exactly this one; the
        // aggregate in aggregatesRight owns it.
        IU* count = addGroupJoinAggregate(g, g.aggregatesRight, AggregateFunction::CountStar, 0, 0, bigintType, "count");
        // The outer braces hold the lists, the next ones the entries of one list. The single entry
        // sorts by right value 0, which is l, descending and with nulls first.
        g.ordersRight = {{{parseCollationName("en_US"), 0, true, true}}};
        // The reference gets the group join as its parent and counts as a use of the count IU,
        // which the test of produced IUs relies on.
        g.countStar.assign(ExpressionParent(static_cast<Operator*>(&g)), ref(count));
        // Replaces the method the constructor took from the setting, so the text of a filled
        // fixture does not depend on the setting.
        g.groupJoinMethod = GroupJoinMethod::EagerRight;
    }
};
//---------------------------------------------------------------------------
/// The plan text of the filled fixture with the outer behaviour
const char* fullGroupJoinText = R"({
 "operator":"groupjoin",
 "operatorId":1,
 "left":{
  "operator":"tablescan",
  "operatorId":2,
  "table":1,
  "columns":[{"iu":{"iu":"o", "type":{"type":"Integer"}}}, {"iu":{"iu":"name", "type":{"type":"Text"}}}],
  "rows":100,
  "key":[0]
 },
 "right":{
  "operator":"tablescan",
  "operatorId":3,
  "table":2,
  "columns":[{"iu":{"iu":"l", "type":{"type":"Integer"}}}, {"iu":{"iu":"price", "type":{"type":"Integer", "nullable":true}}}],
  "rows":1000
 },
 "valuesLeft":[{"expression":"iuref", "iu":"o"}, {"expression":"iuref", "iu":"name"}],
 "valuesRight":[{"expression":"iuref", "iu":"l"}, {"expression":"iuref", "iu":"price"}],
 "keyLeft":[{"arg":0, "iu":{"iu":"ko", "type":{"type":"Integer"}}, "collate":"en_CI"}],
 "keyRight":[{"arg":0, "iu":{"iu":"kl", "type":{"type":"Integer"}}, "collate":"en_CI"}],
 "compareTypes":[{"type":"Integer"}],
 "aggregatesLeft":[{"op":"any", "arg":1, "collate":"", "iu":{"iu":"anyname", "type":{"type":"Text"}}}, {"op":"countstar", "iu":{"iu":"n", "type":{"type":"BigInt"}}}],
 "aggregatesRight":[{"op":"sum", "arg":1, "collate":"", "iu":{"iu":"total", "type":{"type":"Integer", "nullable":true}}, "distinct":true}, {"op":"regrslope", "arg":1, "collate":"", "arg2":0, "collate2":"", "iu":{"iu":"slope", "type":{"type":"Double", "nullable":true}}, "order":1}, {"op":"countstar", "iu":{"iu":"count", "type":{"type":"BigInt"}}}],
 "duplicateSensitive":[false, true],
 "ordersLeft":[],
 "ordersRight":[[{"value":0, "collate":"en_US", "descending":true, "nullsFirst":true}]],
 "behavior":"outer",
 "countStar":{"expression":"iuref", "iu":"count"},
 "groupJoinMethod":"eagerright"
})";
//---------------------------------------------------------------------------
/// The plan text of a group join with the given members after the inputs
string groupJoinText(const string& members) {
    // The members are pasted in directly behind the right input, so they must start with a comma
    // and leave the closing brace to this function. Unlike written plans, the text has no
    // operatorId entries and puts rows before columns, and the tests count on the reader accepting
    // that.
    return R"({"operator":"groupjoin", "left":{"operator":"tablescan", "table":1, "rows":10, "columns":[{"iu":{"iu":"a", "type":{"type":"Integer"}}}]}, "right":{"operator":"tablescan", "table":2, "rows":10, "columns":[{"iu":{"iu":"b", "type":{"type":"Integer"}}}]})" + members + "}";
}
/// The members of a group join over a = b, without orders and countStar
const string plainMembers = R"(, "valuesLeft":[{"expression":"iuref", "iu":"a"}], "valuesRight":[{"expression":"iuref", "iu":"b"}], "keyLeft":[{"arg":0, "iu":{"iu":"k", "type":{"type":"Integer"}}}], "keyRight":[{"arg":0, "iu":{"iu":"k2", "type":{"type":"Integer"}}}], "compareTypes":[{"type":"Integer"}], "aggregatesLeft":[], "aggregatesRight":[{"op":"countstar", "iu":{"iu":"c", "type":{"type":"BigInt"}}}], "duplicateSensitive":[])";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupJoin, MethodSetting) {
    Setting* setting = findSetting("groupjoin");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->getHelp(), "Physical implementation of equi GroupJoins");
    EXPECT_EQ(setting->typeName(), "Auto:'A', EagerRight:'R', Hybrid:'H', JoinAndGroup:'D'");
    // Needed before the default can be checked, since the value may have been changed earlier in
    // the same process.
    setting->reset();
    EXPECT_EQ(setting->valueText(), "A");
    EXPECT_EQ(defaultGroupJoinMethod(), GroupJoinMethod::Auto);

    // A name selects its method in any case, else the first letter counts, case-sensitively; a rejected text keeps the value
    struct Case {
        const char* text;
        bool accepted;
        const char* value;
    };
    // The rows build on each other and cannot be reordered freely: the rejected "joins" and ""
    // expect "D" only because "JoinAndGroup" was set just before them. "hybrid" is accepted as a
    // whole name, while "joins" is no name and starts with none of the four letters. The last row
    // leaves the setting at Auto.
    const Case cases[] = {
        {"R", true, "R"}, {"Hybrid", true, "H"}, {"auto", true, "A"}, {"D", true, "D"}, {"hybrid", true, "H"}, {"EagerRight", true, "R"}, {"JoinAndGroup", true, "D"}, {"joins", false, "D"}, {"", false, "D"}, {"Auto", true, "A"}, {"H", true, "H"}, {"A", true, "A"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(setting->set(c.text), c.accepted) << c.text;
        EXPECT_EQ(setting->valueText(), c.value) << c.text;
    }

    // A new group join takes the current value; one read from a plan keeps its member
    GroupJoinSettingScope joinAndGroup("D");
    // Has to be built after the scope above, because the constructor is what picks up the method.
    // Its scan scope also covers the plan reading below.
    GroupJoinFixture fixture;
    EXPECT_EQ(fixture.groupJoin->groupJoinMethod, GroupJoinMethod::JoinAndGroup);
    // The plan says hybrid while the setting is still JoinAndGroup, so a reader that fell back to
    // the setting would be noticed.
    OperatorPtr read = readPlanText(groupJoinText(plainMembers + R"(, "behavior":"inner", "groupJoinMethod":"hybrid")"));
    EXPECT_EQ(static_cast<GroupJoin&>(*read).groupJoinMethod, GroupJoinMethod::Hybrid);
}
//---------------------------------------------------------------------------
TEST(GroupJoin, PlanJsonRoundTrip) {
    // The outer behaviour is required here, as the expected text contains "behavior":"outer".
    GroupJoinFixture fixture(GroupJoinBehavior::Outer);
    fixture.fill();
    string text = writePlan(*fixture.root);
    EXPECT_EQ(text, fullGroupJoinText);

    // Read IUs are nameless: a second reading writes the text of the first
    OperatorPtr copy = readPlanText(text);
    string copyText = writePlan(*copy);
    EXPECT_EQ(writePlan(*readPlanText(copyText)), copyText);
    auto& read = static_cast<GroupJoin&>(*copy);
    expectOwnLinks(read);
    EXPECT_EQ(read.getLeft()->getParent(), &read);
    EXPECT_EQ(read.getRight()->getParent(), &read);
    EXPECT_EQ(read.behavior, GroupJoinBehavior::Outer);
    EXPECT_EQ(read.groupJoinMethod, GroupJoinMethod::EagerRight);
    EXPECT_EQ(read.duplicateSensitive, (vector<bool>{false, true}));
    EXPECT_EQ(read.compareTypes, vector<TypeWord>{integerType});
    EXPECT_EQ(read.ordersRight, fixture.groupJoin->ordersRight);
    ASSERT_TRUE(read.countStar);
    // In the text countStar names its IU. After reading, that name must lead to the IU of the
    // third right aggregate of the copy itself, not to the one in the fixture.
    EXPECT_EQ(static_cast<IURefExpression&>(*read.countStar).getIU(), read.aggregatesRight[2].iu.get());
    EXPECT_EQ(read.countStar->getParent().getOperator(), &read);
    // The outer behaviour marks the right input when read
    EXPECT_TRUE(read.isOuterJoin());
    EXPECT_TRUE(read.getRight()->isNullSupplied());
    EXPECT_FALSE(read.getLeft()->isNullSupplied());
    // The null-supplied right input has the group join as its barrier; the left input, whose rows
    // are not padded with nulls, has none.
    EXPECT_EQ(read.getRight()->getBarrier(), &read);
    EXPECT_EQ(read.getLeft()->getBarrier(), nullptr);

    // The copy equals the original; the mapping pairs the produced IUs
    auto mapping = compareOperatorTrees(fixture.root.get(), copy.get());
    // Stops the test if the trees differ, because the checks below dereference the mapping.
    ASSERT_TRUE(mapping);
    // The lookup runs from the second tree to the first: an IU of the copy yields its counterpart
    // in the original. Swapping the arguments of the comparison would turn these checks around.
    EXPECT_EQ(mapping->find(read.keyLeft[0].iu.get()), fixture.groupJoin->keyLeft[0].iu.get());
    EXPECT_EQ(mapping->find(read.keyRight[0].iu.get()), fixture.groupJoin->keyRight[0].iu.get());
    EXPECT_EQ(mapping->find(read.aggregatesLeft[1].iu.get()), fixture.groupJoin->aggregatesLeft[1].iu.get());
    EXPECT_EQ(mapping->find(read.aggregatesRight[1].iu.get()), fixture.groupJoin->aggregatesRight[1].iu.get());
    // The mapping also reaches below the group join: the second column of the copied right scan,
    // nameless there, is paired with price.
    EXPECT_EQ(mapping->find(static_cast<TestScan*>(read.getRight())->columns[1].get()), fixture.iu("price"));
}
//---------------------------------------------------------------------------
TEST(GroupJoin, PlanJsonReadingDefaultsAndErrors) {
    // This test has no fixture to bring the scan scope along, so it declares one ahead of its
    // first plan reading.
    TestScanScope scanReader;
    // Without orders and countStar: empty orders, no countStar, written as such; static marks the right input
    OperatorPtr read = readPlanText(groupJoinText(plainMembers + R"(, "behavior":"static", "groupJoinMethod":"auto")"));
    auto& groupJoin = static_cast<GroupJoin&>(*read);
    EXPECT_TRUE(groupJoin.ordersLeft.empty());
    EXPECT_TRUE(groupJoin.ordersRight.empty());
    EXPECT_FALSE(groupJoin.countStar);
    EXPECT_EQ(groupJoin.behavior, GroupJoinBehavior::Static);
    EXPECT_TRUE(groupJoin.getRight()->isNullSupplied());
    string text = writePlan(groupJoin);
    EXPECT_NE(text.find(R"("ordersLeft":[],)"), string::npos) << text;
    EXPECT_NE(text.find(R"("ordersRight":[],)"), string::npos) << text;
    // The search is case-sensitive. The count aggregate still prints "op":"countstar" in lower
    // case, so only a countStar member could match.
    EXPECT_EQ(text.find("countStar"), string::npos) << text;
    // An inner group join marks nothing
    OperatorPtr inner = readPlanText(groupJoinText(plainMembers + R"(, "behavior":"inner", "groupJoinMethod":"auto")"));
    EXPECT_FALSE(inner->isOuterJoin());
    // Input 1 is the right input, the one that the outer and static behaviours mark.
    EXPECT_FALSE(inner->getInput(1)->isNullSupplied());

    struct Case {
        const char* name;
        string members;
        const char* error;
    };
    // Each row spoils or omits one entry. "JoinAndGroup" is a valid text for the setting but not
    // in a plan, where method names are in lower case. The last two rows spell out their members
    // because plainMembers already contains the entry they leave out; a missing entry is reported
    // as "unknown entry".
    const Case cases[] = {
        {"unknown behaviour", plainMembers + R"(, "behavior":"left", "groupJoinMethod":"auto")", "unknown enum value"},
        {"unknown method", plainMembers + R"(, "behavior":"inner", "groupJoinMethod":"JoinAndGroup")", "unknown enum value"},
        {"no behaviour", plainMembers + R"(, "groupJoinMethod":"auto")", "unknown entry"},
        {"no method", plainMembers + R"(, "behavior":"inner")", "unknown entry"},
        {"no compare types", R"(, "valuesLeft":[], "valuesRight":[], "keyLeft":[], "keyRight":[], "aggregatesLeft":[], "aggregatesRight":[], "duplicateSensitive":[], "behavior":"inner", "groupJoinMethod":"auto")", "unknown entry"},
        {"no duplicate flags", R"(, "valuesLeft":[], "valuesRight":[], "keyLeft":[], "keyRight":[], "compareTypes":[], "aggregatesLeft":[], "aggregatesRight":[], "behavior":"inner", "groupJoinMethod":"auto")", "unknown entry"},
    };
    for (auto& c : cases) {
        string error = errorOf([&] { readPlanText(groupJoinText(c.members)); });
        EXPECT_NE(error.find(c.error), string::npos) << c.name << ": " << error;
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoin, EqualityIgnoresTheMethodAndTheCount) {
    // Outer is chosen so that the row switching to Static really changes the behaviour.
    GroupJoinFixture fixture(GroupJoinBehavior::Outer);
    fixture.fill();
    string text = writePlan(*fixture.root);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(GroupJoin&);
        bool equal;
    };
    // The first four rows must still compare equal: the method, countStar and the duplicate flags
    // do not take part in the comparison. The other rows change one detail each. Flipping a bit in
    // byte 12 of a collation catches a comparison that stops after eight bytes, and an added order
    // list counts as a difference even though it is empty.
    const Case cases[] = {
        {"unchanged", [](GroupJoin&) {}, true},
        {"method", [](GroupJoin& g) { g.groupJoinMethod = GroupJoinMethod::Hybrid; }, true},
        {"countStar", [](GroupJoin& g) { g.countStar.reset(); }, true},
        {"duplicate flags", [](GroupJoin& g) { g.duplicateSensitive = {true, false}; }, true},
        {"collation beyond eight bytes", [](GroupJoin& g) { g.keyLeft[0].collate[12] ^= 1; }, false},
        {"behavior", [](GroupJoin& g) { g.behavior = GroupJoinBehavior::Static; }, false},
        {"compare type", [](GroupJoin& g) { g.compareTypes[0] = bigintType; }, false},
        {"left key collation", [](GroupJoin& g) { g.keyLeft[0].collate = {}; }, false},
        {"right key type", [](GroupJoin& g) { g.keyRight[0].iu->type = bigintType; }, false},
        {"right key grouping", [](GroupJoin& g) { g.keyRight[0].grouping = 1; }, false},
        {"left aggregate function", [](GroupJoin& g) { g.aggregatesLeft[0].op = AggregateFunction::Max; }, false},
        {"right aggregate distinct", [](GroupJoin& g) { g.aggregatesRight[0].distinct = false; }, false},
        {"right aggregate order", [](GroupJoin& g) { g.aggregatesRight[1].order = 0; }, false},
        {"right aggregate second argument", [](GroupJoin& g) { g.aggregatesRight[1].arg2 = 1; }, false},
        {"order entry", [](GroupJoin& g) { g.ordersRight[0][0].descending = false; }, false},
        {"left order list", [](GroupJoin& g) { g.ordersLeft.push_back({}); }, false},
        {"left value", [](GroupJoin& g) { g.valuesLeft[1].assign(&g, make_unique<ConstExpression>(Value::makeText(textType, "x"))); }, false},
        {"right value", [](GroupJoin& g) { g.valuesRight[0].swap(g.valuesRight[1]); }, false},
        {"one aggregate less", [](GroupJoin& g) { g.aggregatesRight.pop_back(); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps the change of one row from leaking into the next.
        OperatorPtr copy = readPlanText(text);
        c.change(static_cast<GroupJoin&>(*copy));
        EXPECT_EQ(compareOperatorTrees(fixture.root.get(), copy.get()).has_value(), c.equal);
    }
    // Other kinds are never equal
    TestScan scan(1, {{"o", integerType}});
    EXPECT_FALSE(compareOperatorTrees(fixture.root.get(), &scan));
}
//---------------------------------------------------------------------------
TEST(GroupJoin, ProducedIUsExpressionsAndSingleTuples) {
    GroupJoinFixture fixture;
    fixture.fill();
    GroupJoin& g = *fixture.groupJoin;
    // Collects the addresses of the owning slots rather than the IUs, so the test unwraps them
    // before comparing.
    vector<unique_ptr<IU>*> ius;
    EXPECT_EQ(g.collectProducedIUs(ius, false), 0);
    vector<IU*> all;
    for (auto* slot : ius) all.push_back(slot->get());
    // The order is part of the expectation: left key, right key, left aggregates, right
    // aggregates. The fixture gives 1 + 1 + 2 + 3 = 7 entries.
    EXPECT_EQ(all, (vector<IU*>{g.keyLeft[0].iu.get(), g.keyRight[0].iu.get(), g.aggregatesLeft[0].iu.get(), g.aggregatesLeft[1].iu.get(), g.aggregatesRight[0].iu.get(), g.aggregatesRight[1].iu.get(), g.aggregatesRight[2].iu.get()}));

    // Only used IUs: countStar uses the count; a reader uses the right key
    IURefExpression reader(g.keyRight[0].iu.get());
    // Cleared so that the size checked below covers the second call alone.
    ius.clear();
    g.collectProducedIUs(ius, true);
    // Two of the seven are in use. The left key and the other aggregates have no reader and drop
    // out, and the remaining two keep their relative order.
    ASSERT_EQ(ius.size(), 2u);
    EXPECT_EQ(ius[0]->get(), g.keyRight[0].iu.get());
    EXPECT_EQ(ius[1]->get(), g.aggregatesRight[2].iu.get());

    vector<ExpressionPtr*> expressions;
    g.collectExpressions(expressions);
    // Only the four value expressions are reported, left before right. countStar is set by fill
    // but is not in the list.
    EXPECT_EQ(expressions, (vector<ExpressionPtr*>{&g.valuesLeft[0], &g.valuesLeft[1], &g.valuesRight[0], &g.valuesRight[1]}));

    // At most one row per left row
    GroupJoin single(OperatorPtr(new TestScan(1, {{"a", integerType}}, 1)), OperatorPtr(new TestScan(2, {{"b", integerType}}, 50)), GroupJoinBehavior::Outer);
    // The left scan has one row, so the 50 rows on the right cannot raise the result above one
    // row.
    EXPECT_TRUE(single.producesSingleTuple(true));
    // The left input of the fixture has 100 rows, so no single-row result may be promised.
    EXPECT_FALSE(g.producesSingleTuple(false));
}
//---------------------------------------------------------------------------
TEST(GroupJoin, LeftKeysDetermineTheResultWhenTheirValuesAreAKey) {
    struct Case {
        const char* name;
        bool keyed;
        bool computedKey;
        bool determined;
    };
    // Only a left key that reads the key column o directly counts. Either losing the key on the
    // scan or computing a value from o takes the property away.
    const Case cases[] = {
        {"key of the left input", true, false, true},
        {"no key of the left input", false, false, false},
        {"computed left key", true, true, false},
    };
    for (auto& c : cases) {
        GroupJoinFixture fixture(GroupJoinBehavior::Inner, c.keyed);
        fixture.fill();
        GroupJoin& g = *fixture.groupJoin;
        // Puts a cast to BigInt into slot 0, which the key pair still points at. ko is then a
        // computed value, and no key is expected although o remains the key of the scan.
        if (c.computedKey) g.valuesLeft[0].assign(&g, make_unique<CastExpression>(ref(fixture.iu("o")), bigintType));
        const FunctionalDependencies* dependencies = g.getFunctionalDependencies();
        ASSERT_NE(dependencies, nullptr) << c.name;
        EXPECT_EQ(dependencies->hasKey, c.determined) << c.name;
        IUSet keys;
        keys.insert(g.keyLeft[0].iu.get());
        // The closure is extended in place, so it works on a copy; keys must still hold ko alone
        // for the isKey check at the end.
        IUSet closure = keys;
        dependencies->closure(closure);
        // Starting from ko alone, the closure must reach a right aggregate, the right key and a
        // left aggregate in the keyed case, and none of them in the other two.
        EXPECT_EQ(closure.contains(g.aggregatesRight[1].iu.get()), c.determined) << c.name;
        EXPECT_EQ(closure.contains(g.keyRight[0].iu.get()), c.determined) << c.name;
        EXPECT_EQ(closure.contains(g.aggregatesLeft[0].iu.get()), c.determined) << c.name;
        EXPECT_EQ(dependencies->isKey(keys), c.determined) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoin, UnnestingMapsOuterIUsOntoLeftKeys) {
    // Both inputs learn x from a select: x = a on the left, x = b on the right;
    // the values reading x are remapped to a and b
    struct Case {
        const char* name;
        bool pairPresent;
        bool leftValuePresent;
    };
    // A pair without a left value is not among the cases, because the pair built below refers to
    // left value 1, the slot that holds x.
    const Case cases[] = {
        {"key pair over both substitutes", true, true},
        {"left value present", false, true},
        {"no value present", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands outside the tree and only supplies x. It is declared before root and so outlives
        // the selects and values that refer to x.
        TestScan outer(0, namelessColumns(1, integerType));
        IU* x = outer.column(0);
        auto* leftScan = new TestScan(0, namelessColumns(2, integerType));
        auto* rightScan = new TestScan(0, namelessColumns(1, integerType));
        IU* a = leftScan->column(0);
        IU* b = rightScan->column(0);
        auto* leftSelect = new Select(OperatorPtr(leftScan), compareIUs(a, x));
        auto* rightSelect = new Select(OperatorPtr(rightScan), compareIUs(b, x));
        auto* groupJoin = new GroupJoin(OperatorPtr(leftSelect), OperatorPtr(rightSelect), GroupJoinBehavior::Inner);
        OperatorPtr root(groupJoin);
        // An unrelated value takes slot 0, so the reference to x or its replacement a is expected
        // in slot 1 in each case.
        addGroupJoinValue(*groupJoin, groupJoin->valuesLeft, ref(leftScan->column(1)));
        if (c.leftValuePresent) addGroupJoinValue(*groupJoin, groupJoin->valuesLeft, ref(x));
        // The inner call appends x to the still empty right values and returns its position, 0,
        // which becomes the right argument of the pair. In the other cases the right values stay
        // empty until the rewrite.
        if (c.pairPresent) groupJoin->addKeyPair(1, make_unique<IU>(integerType, "ka"), addGroupJoinValue(*groupJoin, groupJoin->valuesRight, ref(x)), make_unique<IU>(integerType, "kb"), integerType, Collation{});
        // Taken before the rewrite: 1 in the first case, 0 in the other two.
        size_t pairs = groupJoin->keyLeft.size();

        // Names x as the only outer IU, the one the rewrite has to replace.
        UnnestingContext context(nullptr, nullptr, IUSet(&x, 1));
        IUEquivalence equivalence(&context);
        vector<Operator*> pinned{leftSelect, rightSelect};
        // The list is ordered by address, and the order in which the selects were allocated says
        // nothing about that.
        sort(pinned.begin(), pinned.end());
        Operator::rewriteIUsGuarded(equivalence, root, pinned);
        // The rewrite edits the list it is given; both selects must have been taken off it by the
        // end.
        EXPECT_TRUE(pinned.empty());
        // The rewrite receives root by reference and could replace it. The checks below use the
        // raw pointer, so they make sense only if the group join is still on top.
        ASSERT_EQ(root.get(), groupJoin);

        // One reference to a on the left, one to b on the right, whatever was there before
        ASSERT_EQ(groupJoin->valuesLeft.size(), 2u);
        // With a pair, the existing x is remapped to b in place. Without one, a reference to b is
        // appended to the empty list. Both ways give one value.
        ASSERT_EQ(groupJoin->valuesRight.size(), 1u);
        EXPECT_EQ(static_cast<IURefExpression&>(*groupJoin->valuesLeft[1]).getIU(), a);
        EXPECT_EQ(static_cast<IURefExpression&>(*groupJoin->valuesRight[0]).getIU(), b);
        // Comes to one pair in each case: 1 + 0 when the pair was there and is reused, 0 + 1 when
        // it had to be created.
        ASSERT_EQ(groupJoin->keyLeft.size(), pairs + (c.pairPresent ? 0 : 1));
        // The left keys, right keys and compare types are parallel lists, so a new pair must
        // extend the three of them together.
        ASSERT_EQ(groupJoin->keyRight.size(), groupJoin->keyLeft.size());
        ASSERT_EQ(groupJoin->compareTypes.size(), groupJoin->keyLeft.size());
        auto& leftKey = groupJoin->keyLeft.back();
        auto& rightKey = groupJoin->keyRight.back();
        // Operators above the group join must read x through the left key. a itself is not an
        // option there, since the group join produces only its keys and aggregates.
        EXPECT_EQ(equivalence.substitute(x), leftKey.iu.get());
        EXPECT_EQ(leftKey.arg, 1u);
        EXPECT_EQ(rightKey.arg, 0u);
        // A key IU must name the group join as its producer, whether it came in through addKeyPair
        // or was created by the rewrite.
        EXPECT_EQ(leftKey.iu->producer, groupJoin);
        EXPECT_EQ(rightKey.iu->producer, groupJoin);
        // A new pair has two new unnamed IUs typed like the values
        EXPECT_EQ(leftKey.iu->name, c.pairPresent ? "ka" : "");
        EXPECT_EQ(rightKey.iu->name, c.pairPresent ? "kb" : "");
        EXPECT_EQ(leftKey.iu->type, integerType);
        EXPECT_EQ(groupJoin->compareTypes.back(), integerType);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
