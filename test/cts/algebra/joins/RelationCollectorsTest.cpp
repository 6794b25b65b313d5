/*
 * Checks the collectors that turn the IU references of an expression into relation numbers, and
 * two predicates on plans: whether a single-row operator can be dropped and whether a set of IUs
 * comes from one join input. The collector tests build a Region, pass a collector to forEachIURef
 * and read the numbers back from the set or list named in its Capture. An operator without a
 * number is treated in two ways: the set collector enters it as 0, the list collector passes over
 * it.
 */
#include "cts/algebra/joins/RelationCollectors.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace relationcollectorstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// (a join b) join c; unless told otherwise every relation is cut from its
/// parent, as the region estimate does
struct Region {
    // The members depend on their order: the scans must exist before lower reads their columns,
    // and lower before root takes it as left input. Only root is an owning pointer; the scans and
    // lower are reached through it, so the raw pointers are good as long as root holds the tree.
    TestScan* a = new TestScan(1, {{"a0", integerType}, {"a1", integerType}});
    TestScan* b = new TestScan(2, {{"b0", integerType}});
    TestScan* c = new TestScan(3, {{"c0", integerType}});
    Join* lower = makeJoin(a, b, compareIUs(a->columns[0].get(), b->columns[0].get()), JoinType::Inner);
    OperatorPtr root{makeJoin(lower, c, compareIUs(b->columns[0].get(), c->columns[0].get()), JoinType::Inner)};
    RelationIndexMap numbers{{a, 0}, {b, 1}, {c, 2}};
    bool cut;

    explicit Region(bool cut = true) : cut(cut) {
        if (cut)
            for (Operator* relation : {static_cast<Operator*>(a), static_cast<Operator*>(b), static_cast<Operator*>(c)}) relation->cutLink();
    }
    // Runs before root is destroyed, so the joins still exist when the scans are linked to them
    // again. The parents repeat the tree above: a and b hang under lower, c directly under the top
    // join.
    ~Region() {
        if (!cut) return;
        a->linkToParent(lower);
        b->linkToParent(lower);
        c->linkToParent(root.get());
    }
    Join& top() { return static_cast<Join&>(*root); }
};
//---------------------------------------------------------------------------
/// The conjunction of comparisons between pairs of IUs
unique_ptr<Expression> equalities(vector<pair<IU*, IU*>> pairs) {
    vector<ExpressionPtr> list;
    for (auto [x, y] : pairs) list.push_back(own(compareIUs(x, y)));
    return make_unique<NaryExpression>(operation::And, std::move(list));
}
//---------------------------------------------------------------------------
/// The members of a node set of each type, ascending
vector<uint32_t> membersOf(const BitSet64& set) {
    vector<uint32_t> result;
    for (uint32_t i = 0; i < 64; ++i)
        if ((set.word >> i) & 1) result.push_back(i);
    return result;
}
vector<uint32_t> membersOf(const BitSet128& set) {
    vector<uint32_t> result;
    // Members 0 to 63 are in low and 64 to 127 in high, each at bit i % 64: member 100 is bit 36
    // of high.
    for (uint32_t i = 0; i < 128; ++i)
        if (((i < 64 ? set.low : set.high) >> (i % 64)) & 1) result.push_back(i);
    return result;
}
vector<uint32_t> membersOf(const DynamicBitSet& set) {
    vector<uint32_t> result;
    for (uint32_t i : set) result.push_back(i);
    return result;
}
vector<uint32_t> membersOf(const IndexSet& set) {
    return vector<uint32_t>(set.begin(), set.end());
}
//---------------------------------------------------------------------------
/// Collects the relations of an expression, and those in the top join's left input, into sets of one type
template <typename NodeSet>
void expectRelationSets(Region& region, const Expression& expression, const vector<uint32_t>& all, const vector<uint32_t>& left) {
    NodeSet allSet, leftSet;
    typename RelationSetCollector<NodeSet>::Capture allCapture{&allSet, &region.numbers};
    // The left collector also gets the join itself, because the same relation can lie left of one
    // join and right of another: b is the right input of lower but belongs to the left input of
    // the top join.
    typename LeftRelationSetCollector<NodeSet>::Capture leftCapture{&leftSet, &region.top(), &region.numbers};
    EXPECT_TRUE(expression.forEachIURef(RelationSetCollector<NodeSet>{&allCapture}));
    EXPECT_TRUE(expression.forEachIURef(LeftRelationSetCollector<NodeSet>{&leftCapture}));
    EXPECT_EQ(membersOf(allSet), all);
    EXPECT_EQ(membersOf(leftSet), left);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RelationCollectors, SetCollectorsOfEveryWidth) {
    Region region;
    // a0 and a1 share relation 0 (once in a set); c lies in the top join's right input
    auto expression = equalities({{region.a->columns[0].get(), region.c->columns[0].get()}, {region.a->columns[1].get(), region.b->columns[0].get()}});
    expectRelationSets<BitSet64>(region, *expression, {0, 1, 2}, {0, 1});
    expectRelationSets<BitSet128>(region, *expression, {0, 1, 2}, {0, 1});
    expectRelationSets<DynamicBitSet>(region, *expression, {0, 1, 2}, {0, 1});
    expectRelationSets<IndexSet>(region, *expression, {0, 1, 2}, {0, 1});
    auto rightOnly = equalities({{region.c->columns[0].get(), region.c->columns[0].get()}});
    expectRelationSets<BitSet64>(region, *rightOnly, {2}, {});
}
//---------------------------------------------------------------------------
TEST(RelationCollectors, SetCollectorsEnterUnknownRelationsAsZero) {
    Region region;
    // Replaces the whole map, so b is now 70, beyond a single 64-bit word, and a and c have no
    // number.
    region.numbers = {{region.b, 70}};
    TestScan outside(9, {{"o", integerType}});
    auto expression = equalities({{outside.columns[0].get(), region.b->columns[0].get()}});
    BitSet128 set;
    RelationSetCollector<BitSet128>::Capture capture{&set, &region.numbers};
    expression->forEachIURef(RelationSetCollector<BitSet128>{&capture});
    // Index 70 is bit 6 of the second word
    EXPECT_EQ(set.low, 1u);
    EXPECT_EQ(set.high, uint64_t(1) << 6);
    // The collector's lookup has entered the scan with the value 0, so the caller's map can grow
    // during a walk.
    EXPECT_EQ(region.numbers.at(&outside), 0u);
}
//---------------------------------------------------------------------------
TEST(RelationCollectors, ListCollectorDropsImmediateRepeatsOnly) {
    Region region;
    IU *a0 = region.a->columns[0].get(), *a1 = region.a->columns[1].get(), *b0 = region.b->columns[0].get();
    TestScan outside(9, {{"o", integerType}});
    struct Case {
        const char* name;
        vector<pair<IU*, IU*>> pairs;
        vector<uint32_t> expected;
    };
    // In the first case the references give 0, 0, 1, 1 and each second number is dropped. In the
    // second they give 0, 1, 0, 1: no number equals its predecessor, so all four stay and sort to
    // 0, 0, 1, 1. The outside scan has no number and adds nothing.
    const Case cases[] = {
        {"repeat in a row", {{a0, a1}, {b0, b0}}, {0, 1}},
        {"repeat apart", {{a0, b0}, {a1, b0}}, {0, 0, 1, 1}},
        {"IU from outside", {{outside.columns[0].get(), b0}}, {1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expression = equalities(c.pairs);
        vector<uint32_t> list;
        RelationListCollector::Capture capture{&list, &region.numbers};
        expression->forEachIURef(RelationListCollector{&capture});
        // The walk order is the expression's; only the repeats matter here
        sort(list.begin(), list.end());
        EXPECT_EQ(list, c.expected);
    }
    // count does not insert, so this shows that the collector looked the scan up without adding
    // it.
    EXPECT_FALSE(region.numbers.count(&outside));
}
//---------------------------------------------------------------------------
TEST(RelationCollectors, DroppableSingleRows) {
    TestScan single(1, {{"s", integerType}}, 1);
    EXPECT_TRUE(isDroppableSingleRow(&single));
    {
        // The reference registers as a use of the column while it lives, and a scan whose column
        // is read has to stay. The block ends that use again.
        IURefExpression use(single.columns[0].get());
        EXPECT_FALSE(isDroppableSingleRow(&single));
    }
    TestScan many(2, {{"m", integerType}}, 2);
    EXPECT_FALSE(isDroppableSingleRow(&many));

    // A keyless group by yields one row
    GroupBy keyless(OperatorPtr(new TestScan(3, {{"g", integerType}})), GroupingMode::Static);
    EXPECT_TRUE(isDroppableSingleRow(&keyless));
    // A one-row map is neither a scan nor a group by
    Map map(OperatorPtr(new TestScan(4, {{"x", integerType}}, 1)), {});
    EXPECT_FALSE(isDroppableSingleRow(&map));
}
//---------------------------------------------------------------------------
TEST(RelationCollectors, AllIUsFromInput) {
    Region region(false);
    IUSet none, fromA, fromAAndC, fromB, fromOutside;
    fromA.insert(region.a->columns[0].get());
    fromA.insert(region.a->columns[1].get());
    fromAAndC = fromA;
    fromAAndC.insert(region.c->columns[0].get());
    fromB.insert(region.b->columns[0].get());
    TestScan outside(9, {{"o", integerType}});
    fromOutside.insert(outside.columns[0].get());
    Join& top = region.top();
    EXPECT_TRUE(allIUsFromInput(none, &top, top.getRight()));
    // The scan a is not itself an input of top but sits one join deeper, so a producer further
    // down in the input counts as well.
    EXPECT_TRUE(allIUsFromInput(fromA, &top, top.getLeft()));
    EXPECT_TRUE(allIUsFromInput(fromB, &top, top.getLeft()));
    // One IU from the other side is enough for false: a0 and a1 come from the left, c0 does not.
    EXPECT_FALSE(allIUsFromInput(fromAAndC, &top, top.getLeft()));
    EXPECT_FALSE(allIUsFromInput(fromA, &top, top.getRight()));
    EXPECT_FALSE(allIUsFromInput(fromOutside, &top, top.getLeft()));
    // The join's own IUs come from neither input
    Region marked(false);
    // The mark join takes the tree out of marked. Being declared later it is destroyed first,
    // together with the scans, so the destructor of marked must not touch them; that holds because
    // marked was built with cut set to false.
    OperatorPtr mark(makeJoin(marked.root.release(), new TestScan(5, {{"d", integerType}}), make_unique<ConstExpression>(Value::makeBool(typeword::make(SqlTypeId::Bool), true)), JoinType::LeftMark));
    IUSet fromMark;
    fromMark.insert(static_cast<Join&>(*mark).getMarker());
    EXPECT_FALSE(allIUsFromInput(fromMark, mark.get(), mark->getInput(0)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
