/*
 * Tests how a query graph is built from registered relations, join edges and filters, and how the
 * result is optimized into an operator tree. Most tests fill a builder, run the build or the whole
 * optimization, and compare the stderr dump, the join-order input, the tree text or the calls
 * recorded by a fake count store and a scripted executor. Building moves relations and predicates
 * out of the builder, so each test and each table case sets up its own. Node sets are checked in
 * one-word and wider forms, because their form decides the keys under which the store sees
 * subplans.
 */
#include "cts/optimizer/QueryGraph.hpp"
#include "QueryGraphTestSupport.hpp"
#include "cts/algebra/scans/TestDataTable.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace querygraphtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text of a node set
template <typename NodeSet>
string setText(const NodeSet& set) {
    StringOutputStream out;
    writeNodeSet(out, set);
    return out.take();
}
//---------------------------------------------------------------------------
/// A builder over test scans in a transaction that can copy them
struct GraphFixture : ExactCountScope {
    GraphRelations relations;
    // Built after the base class, whose options it takes. Tests still change these options
    // afterwards, for example to set the store, and expect the optimization to see the change.
    QueryGraphBuilder builder{options};

    // Ownership of the scans passes to the builder here, while relations keeps raw pointers so
    // that x(i) and y(i) can still name the columns in predicates.
    explicit GraphFixture(vector<double> rows) : relations(std::move(rows)) { relations.registerWith(builder); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(QueryGraph, NodeSetsConvertAndPrintAlikeInEveryRepresentation) {
    // The last set has members on both sides of the border between bits 63 and 64, so it needs
    // more than one word.
    const vector<IndexSet> sets = {nodes({}), nodes({0, 2, 5}), nodes({3, 63, 64, 100})};
    const vector<string> texts = {"{}", "{0 2 5}", "{3 63 64 100}"};
    for (size_t index = 0; index < sets.size(); ++index) {
        EXPECT_EQ(setText(convertNodeSet<BitSet128>(sets[index], 128)), texts[index]);
        EXPECT_EQ(setText(convertNodeSet<DynamicBitSet>(sets[index], 128)), texts[index]);
        EXPECT_EQ(setText(convertNodeSet<IndexSet>(sets[index], 128)), texts[index]);
        // The third set holds 64 and 100, which do not fit into 64 bits, so it is left out here.
        if (index < 2) {
            EXPECT_EQ(setText(convertNodeSet<BitSet64>(sets[index], 64)), texts[index]);
        }
    }
    // A one-word set is its own key: members 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(nodeSetStoreKey(convertNodeSet<BitSet64>(nodes({0, 2}), 3)), 5u);
    // Wide sets are keyed by their members
    EXPECT_EQ(nodeSetStoreKey(convertNodeSet<BitSet128>(sets[2], 128)), nodeSetStoreKey(sets[2]));
    EXPECT_EQ(nodeSetStoreKey(convertNodeSet<DynamicBitSet>(sets[2], 128)), nodeSetStoreKey(sets[2]));
    EXPECT_NE(nodeSetStoreKey(sets[1]), nodeSetStoreKey(sets[2]));
}
//---------------------------------------------------------------------------
TEST(QueryGraph, BuildFillsTheInputAndDumpsTheGraph) {
    QueryGraphSettingScope dump("dumpqg", "1");
    GraphFixture f({100, 1000000, 50});
    auto& r = f.relations;
    f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(r.x(0), r.x(1)), nullptr, 100, 1000000, {});
    // The left side covers both relations of the first edge, so this edge can only apply above
    // that join.
    f.builder.addJoinEdge(nodes({0, 1}), nodes({2}), JoinType::LeftOuter, equal(r.y(1), r.y(2)), nullptr, 1000, 50, {});
    f.builder.addFilter(nodes({2}), equal(r.x(2), r.y(2), ComparisonMode::Less));
    QueryGraph<BitSet64> graph;
    // Without a store, the cardinalities are the row counts of the scans.
    JoinOrderInput<BitSet64> input(nullptr);
    testing::internal::CaptureStderr();
    graph.build(f.builder, input);
    string text = testing::internal::GetCapturedStderr();

    ASSERT_EQ(input.edges.size(), 2u);
    // The expected dump prints the selectivities found in the input through the same number
    // formatting, so the test checks that dump and input agree without fixing the estimates
    // themselves.
    StringOutputStream first, second;
    first.writeDouble(input.edges[0].selectivity.selectivity);
    second.writeDouble(input.edges[1].selectivity.selectivity);
    EXPECT_EQ(text, "input 0 100\ninput 1 1e+06\ninput 2 50\njoin {0} {1} " + first.take() + "\njoin {0 1} {2} " + second.take() + "\n");
    EXPECT_EQ(input.cardinalities, (vector<double>{100, 1000000, 50}));
    // Relations 0 and 1 set the bits 1 + 2 = 3; the filter on relation 2 below has the word 4.
    EXPECT_EQ(input.edges[1].left.word, 3u);
    EXPECT_EQ(input.edges[1].selectivity.joinType, JoinType::LeftOuter);
    ASSERT_EQ(input.filters.size(), 1u);
    EXPECT_EQ(input.filters[0].set.word, 4u);
    EXPECT_GT(input.filters[0].selectivity, 0);
    EXPECT_LE(input.filters[0].selectivity, 1);
    // The graph took everything over
    EXPECT_TRUE(f.builder.relations.empty());
    EXPECT_EQ(graph.relations.size(), 3u);
    EXPECT_EQ(graph.edges[1].type, JoinType::LeftOuter);
    EXPECT_EQ(describeExpression(graph.edges[1].predicate.get()), "y1 = y2");
    // The edge entry stays in the builder, but its predicate has been moved into the graph.
    EXPECT_FALSE(f.builder.edges.begin()->second.predicate);
    EXPECT_EQ(describeExpression(graph.filters[0].predicate.get()), "x2 < y2");
}
//---------------------------------------------------------------------------
TEST(QueryGraph, BuildTakesRelationCountsFromTheStore) {
    QueryGraphSettingScope dump("dumpqg", "1");
    GraphFixture f({100, 200, 300, 400});
    // A relation without plan form cannot be copied to be counted
    static const int32_t values[] = {1, 2, 3};
    vector<TestDataTable::Column> columns{{reinterpret_cast<const uint8_t*>(values), sizeof(values)}};
    f.builder.addRelation(OperatorPtr(new TestDataTable({static_cast<uint8_t>(SqlTypeId::Integer)}, columns, sizeof(int32_t))));
    // Key 1 is the set {0}, so relation 0 is answered from the store and needs no run.
    f.store.counts[1] = 7;
    f.store.compute = true;
    // Consumed in order by relations 1, 2 and 3; the -1 makes the executor throw. Relation 4 fails
    // while being copied and never reaches the executor, hence three runs for five relations.
    f.executor.results = {11, -1, 0};
    QueryGraph<BitSet64> graph;
    JoinOrderInput<BitSet64> input(&f.store);
    testing::internal::CaptureStderr();
    graph.build(f.builder, input);
    // The stored count, a run, a failed run, a run of no rows, a failed copy
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input 0 7\ninput 1 11\ninput 2 1e+10\ninput 3 0\ninput 4 1e+10\n");
    EXPECT_EQ(input.cardinalities, (vector<double>{7, 11, 10000000000.0, 0, 10000000000.0}));
    EXPECT_EQ(f.executor.runs, 3u);
    // The fallback of 1e10 is stored like a real count, under 4 for the failed run and 16 for the
    // failed copy. A count of 0 is a valid result and is kept as 0.
    EXPECT_EQ(f.store.counts, (map<uint64_t, uint64_t>{{1, 7}, {2, 11}, {4, 10000000000ull}, {8, 0}, {16, 10000000000ull}}));
    // The relations themselves were copied, not run
    for (auto& relation : graph.relations) EXPECT_TRUE(relation);
}
//---------------------------------------------------------------------------
TEST(QueryGraph, OptimizeRunsSubplansOnlyWhenTheStoreAsks) {
    struct Case {
        const char* name;
        bool withStore, compute, magic;
        // Expected calls: three runs are one for each of the two relations and one for their join.
        unsigned prepared, runs;
    };
    const Case cases[] = {
        {"no store", false, false, false, 0, 0},
        {"a store that does not ask", true, false, false, 1, 0},
        {"a store that asks", true, true, false, 1, 3},
        {"a magic input: no store", true, true, true, 0, 0},
    };
    for (auto& c : cases) {
        GraphFixture f({100, 200});
        auto& r = f.relations;
        f.store.compute = c.compute;
        // The magic case also gets the store in its options, so its zero calls show that the magic
        // input alone keeps the store out.
        if (c.withStore) f.options.cardinalityProvider = &f.store;
        OperatorPtr magic(c.magic ? new TestScan(9, 1) : nullptr);
        // Set by hand before optimizing, in step with the magic input handed to the edge below.
        f.builder.hasMagicJoin = c.magic;
        f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(r.x(0), r.x(1)), nullptr, 100, 200, std::move(magic));
        // 10 and 20 answer the two relations and 30 the join, which the cardinalities checked
        // below rely on.
        f.executor.results = {10, 20, 30};
        OperatorPtr tree = QueryGraph<BitSet64>().optimize(f.builder);
        EXPECT_EQ(describeTree(tree.get()), string("inner(t0, t1; x0 = x1)") + (c.magic ? "+magic" : "")) << c.name;
        EXPECT_EQ(f.store.prepared, c.prepared) << c.name;
        EXPECT_EQ(f.executor.runs, c.runs) << c.name;
        if (!c.withStore || c.magic) {
            EXPECT_TRUE(f.store.lookups.empty()) << c.name;
        }
        // Exact counts become the cardinalities of the rebuilt operators
        if (c.compute && !c.magic) {
            EXPECT_EQ(tree->getCardinality(), 30) << c.name;
            EXPECT_EQ(tree->getInput(0)->getCardinality(), 10) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST(QueryGraph, WidthChoosesTheNodeSetsAndTheirStoreKeys) {
    // Up to 64 relations the store sees the one-word sets; beyond, hashes of the members
    struct Case {
        // The smallest width to choose sets for. The graph has just two relations, so values above
        // 64 force wide sets without building a large query.
        uint32_t minimum;
        bool oneWord;
    };
    // 64 and 65 lie on both sides of the switch from one word to wider sets.
    for (auto c : {Case{0, true}, Case{64, true}, Case{65, false}, Case{1025, false}}) {
        GraphFixture f({100, 200});
        auto& r = f.relations;
        f.options.cardinalityProvider = &f.store;
        f.builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(r.x(0), r.x(1)), nullptr, 100, 200, {});
        OperatorPtr tree = optimizeQueryGraph(f.builder, c.minimum);
        EXPECT_EQ(describeTree(tree.get()), "inner(t0, t1; x0 = x1)") << c.minimum;
        // The words of {0}, {1} and {0, 1}. Comparing the whole vector also fixes the order,
        // relations before their join, and that no key is asked for twice.
        vector<uint64_t> expected = {1, 2, 3};
        if (!c.oneWord) expected = {nodeSetStoreKey(nodes({0})), nodeSetStoreKey(nodes({1})), nodeSetStoreKey(nodes({0, 1}))};
        EXPECT_EQ(f.store.lookups, expected) << c.minimum;
    }
}
//---------------------------------------------------------------------------
TEST(QueryGraph, DumpNamesTheTablesOfTableScans) {
    QueryGraphSettingScope dump("dumpqg", "1");
    ScannedTableScope f(5000);
    QueryGraphBuilder builder(f.options);
    // The raw pointer stays usable after the builder takes ownership, and is needed below to reach
    // the column IUs.
    TableScan* scan = f.makeScan("0");
    builder.addRelation(OperatorPtr(scan));
    builder.addRelation(OperatorPtr(new TestScan(1, 1, 20)));
    builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(scan->getAttributes()[0].iu.get(), static_cast<TestScan*>(builder.relations[1].get())->column(0)), nullptr, 5000, 20, {});
    QueryGraph<BitSet64> graph;
    JoinOrderInput<BitSet64> input(nullptr);
    testing::internal::CaptureStderr();
    graph.build(builder, input);
    string text = testing::internal::GetCapturedStderr();
    // Cut before the join line, whose selectivity does not matter here. The table scan shows a
    // second number and the table name t, the test scan only its cardinality.
    EXPECT_EQ(text.substr(0, text.find("join")), "input 0 5000 5000 t\ninput 1 20\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
