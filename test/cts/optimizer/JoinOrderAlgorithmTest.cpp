#include "cts/optimizer/JoinOrderAlgorithm.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "test/cts/optimizer/JoinOrderTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace joinorderalgorithmtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::joinordertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Restores the default of joinorder when the test ends
struct JoinOrderSettingScope {
    /// Destructor
    ~JoinOrderSettingScope() { joinOrderSetting.reset(); }
};
//---------------------------------------------------------------------------
/// A connected graph of n relations: a star with centre 0 or a chain
template <typename NodeSet>
unique_ptr<JoinOrderInput<NodeSet>> makeShapeGraph(uint32_t n, bool star) {
    return makeGraph<NodeSet>(vector<double>(n, 1000), shapeEdges(star ? GraphShape::Star : GraphShape::Chain, n, [] { return 0.001; }));
}
//---------------------------------------------------------------------------
TEST(JoinOrderAlgorithm, SettingTakesANameOrTheKeyOfItsFirstCharacter) {
    JoinOrderSettingScope scope;
    Setting& setting = *findSetting("joinorder");
    EXPECT_EQ(setting.valueText(), "a");
    EXPECT_EQ(setting.typeName(), "Auto:'a', Hybrid:'h', DPSize:'s', DPSizeLinear:'l', DPhyp:'d', IKKBZ:'i', IKKBZBushy:'b', GOO:'g', GOODP:'o', GOODPIKKBZ:'O', QuickPick:'q'");
    EXPECT_EQ(setting.getHelp(), "Join Order Algorithm");
    struct Case {
        const char* text;
        bool parses;
        JoinOrderAlgorithm value;
    };
    const Case cases[] = {
        {"q", true, JoinOrderAlgorithm::QuickPick},
        {"O", true, JoinOrderAlgorithm::GOODPIKKBZ},
        {"o", true, JoinOrderAlgorithm::GOODP},
        // A name, in any case, selects its algorithm; other texts go by their first character
        {"goodp", true, JoinOrderAlgorithm::GOODP},
        {"goody", true, JoinOrderAlgorithm::GOO},
        {"dphyp", true, JoinOrderAlgorithm::DPhyp},
        {"DPhyp", true, JoinOrderAlgorithm::DPhyp},
        {"hybrid", true, JoinOrderAlgorithm::Hybrid},
        // Upper-case texts that name nothing are no keys and leave the value as it was
        {"Hyb", false, JoinOrderAlgorithm::Hybrid},
        {"", false, JoinOrderAlgorithm::Hybrid},
        {"s", true, JoinOrderAlgorithm::DPSize},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setting.set(c.text), c.parses);
        EXPECT_EQ(joinOrderSetting.get(), c.value);
        EXPECT_STREQ(joinOrderAlgorithmName(joinOrderSetting.get()), joinOrderAlgorithmName(c.value));
    }
    EXPECT_EQ(setting.valueText(), "s");
    setting.reset();
    EXPECT_EQ(setting.valueText(), "a");
}
//---------------------------------------------------------------------------
TEST(JoinOrderAlgorithm, AutoChoosesByProblemSize) {
    struct Case {
        const char* name;
        uint32_t relations;
        bool star;
        JoinOrderAlgorithm chosen;
    };
    const Case cases[] = {
        {"13-leaf star, 8205 subgraphs", 14, true, JoinOrderAlgorithm::DPhyp},
        {"14-leaf star, count stopped at 10001", 15, true, JoinOrderAlgorithm::IKKBZBushy},
        {"13 relations, not counted", 13, true, JoinOrderAlgorithm::DPhyp},
        {"chain of 100", 100, false, JoinOrderAlgorithm::DPhyp},
        {"chain of 101", 101, false, JoinOrderAlgorithm::GOODPIKKBZ},
        {"star of 100", 100, true, JoinOrderAlgorithm::IKKBZBushy},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = makeShapeGraph<DynamicBitSet>(c.relations, c.star);
        JoinOrderContext<DynamicBitSet> context;
        EXPECT_EQ(chooseJoinOrderAlgorithm(context, *graph), c.chosen);
        if (c.relations <= 128) {
            auto narrow = makeShapeGraph<BitSet128>(c.relations, c.star);
            JoinOrderContext<BitSet128> narrowContext;
            EXPECT_EQ(chooseJoinOrderAlgorithm(narrowContext, *narrow), c.chosen);
        }
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrderAlgorithm, DispatchRunsTheSettingsAlgorithm) {
    JoinOrderSettingScope scope;
    struct Case {
        const char* setting;
        uint32_t relations;
        bool star;
        const char* ran;
    };
    // Auto: DPhyp up to 13 relations, IKKBZBushy where the subgraphs are too many, GOODPIKKBZ beyond 100
    const Case cases[] = {
        {"a", 10, false, "DPhyp"},
        {"h", 10, false, "DPhyp"},
        {"d", 16, true, "DPhyp"},
        {"s", 10, true, "DPSize"},
        {"l", 10, false, "DPSizeLinear"},
        {"i", 10, true, "IKKBZ"},
        {"b", 10, false, "IKKBZBushy"},
        {"g", 10, true, "GOO"},
        {"o", 16, true, "GOODP"},
        {"q", 16, true, "QuickPick"},
        {"a", 16, true, "IKKBZBushy"},
        {"a", 120, false, "GOODPIKKBZ"},
        {"O", 120, false, "GOODPIKKBZ"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.setting) + " over " + to_string(c.relations));
        ASSERT_TRUE(joinOrderSetting.set(c.setting));
        auto graph = makeShapeGraph<BitSet128>(c.relations, c.star);
        JoinOrderContext<BitSet128> context;
        string ran;
        JoinTree* tree = dispatchJoinOrder(context, *graph, &ran);
        ASSERT_TRUE(tree);
        EXPECT_EQ(ran, c.ran);
        if (ran == "DPhyp") {
            EXPECT_EQ(tree, context.plans.find(NodeSetTraits<BitSet128>::full(c.relations, c.relations)));
        }
        // Every relation once below the root
        checkValidTree(tree, c.relations, false);
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrderAlgorithm, DispatchNeverHandsOutANullTree) {
    JoinOrderSettingScope scope;
    ASSERT_TRUE(joinOrderSetting.set("d"));
    // Not connected: DPhyp finds no plan, and GOO refuses a graph it cannot join
    JoinOrderInput<BitSet64> loose(nullptr);
    loose.cardinalities = {10, 20};
    loose.buildAdjacency();
    JoinOrderContext<BitSet64> context;
    string ran;
    try {
        dispatchJoinOrder(context, loose, &ran);
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_EQ(ran, "GOO");
    }
    // Connected by a cross product, as the query graph always is
    loose.makeConnected();
    JoinTree* tree = dispatchJoinOrder(context, loose, &ran);
    ASSERT_TRUE(tree);
    EXPECT_EQ(ran, "DPhyp");
    EXPECT_EQ(tree->cardinality, 200);
    // No relations: an internal error
    JoinOrderInput<BitSet64> empty(nullptr);
    try {
        dispatchJoinOrder(context, empty);
        FAIL() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(JoinOrderAlgorithm, EveryWidthOrdersAlike) {
    // Auto over one chain in every width gives trees of one cost
    vector<double> costs;
    auto run = [&](auto tag) {
        using NodeSet = decltype(tag);
        auto graph = makeShapeGraph<NodeSet>(12, false);
        graph->cardinalities[5] = 10;
        JoinOrderContext<NodeSet> context;
        costs.push_back(chooseJoinOrderAuto(context, *graph)->cost);
    };
    run(BitSet64());
    run(BitSet128());
    run(DynamicBitSet());
    run(IndexSet());
    EXPECT_EQ(costs, vector<double>(4, costs.front()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
