#include "cts/optimizer/JoinOrderAlgorithm.hpp"
#include "cts/optimizer/JoinEnumeration.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<JoinOrderAlgorithm> joinOrderSetting("joinorder", "Join Order Algorithm", JoinOrderAlgorithm::Auto,
                                                  makeEnumSettingType<JoinOrderAlgorithm>({{'a', "Auto", JoinOrderAlgorithm::Auto},
                                                                                           {'h', "Hybrid", JoinOrderAlgorithm::Hybrid},
                                                                                           {'s', "DPSize", JoinOrderAlgorithm::DPSize},
                                                                                           {'l', "DPSizeLinear", JoinOrderAlgorithm::DPSizeLinear},
                                                                                           {'d', "DPhyp", JoinOrderAlgorithm::DPhyp},
                                                                                           {'i', "IKKBZ", JoinOrderAlgorithm::IKKBZ},
                                                                                           {'b', "IKKBZBushy", JoinOrderAlgorithm::IKKBZBushy},
                                                                                           {'g', "GOO", JoinOrderAlgorithm::GOO},
                                                                                           {'o', "GOODP", JoinOrderAlgorithm::GOODP},
                                                                                           {'O', "GOODPIKKBZ", JoinOrderAlgorithm::GOODPIKKBZ},
                                                                                           {'q', "QuickPick", JoinOrderAlgorithm::QuickPick}}));
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* joinOrderAlgorithmSource = "cts/optimizer/JoinOrderAlgorithm.cpp";
/// The most relations Auto orders without counting connected subgraphs
constexpr uint32_t autoUncountedRelations = 13;
/// The most relations for which Auto counts connected subgraphs
constexpr uint32_t autoCountedRelations = 100;
/// The count limit; reaching it means too many subgraphs for DPhyp
constexpr uint64_t autoSubgraphLimit = 10001;
//---------------------------------------------------------------------------
/// Stand-in for the algorithms not available yet: DPhyp where the graph has
/// at most 10000 connected subgraphs, else the order along the edges
/// (enumerateJoinOrder). Never returns null on a graph with relations.
template <typename NodeSet>
JoinTree* joinOrderFallback(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// The count bounds the work before DPhyp commits to it
{
    if (countConnectedSubgraphs(context, graph, autoSubgraphLimit) < autoSubgraphLimit) {
        if (ran) *ran = "DPhyp";
        return joinOrderDPhyp(context, graph);
    }
    if (ran) *ran = "edge order";
    return enumerateJoinOrder(context, graph);
}
//---------------------------------------------------------------------------
/// Runs one algorithm
template <typename NodeSet>
JoinTree* runJoinOrderAlgorithm(JoinOrderAlgorithm algorithm, JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// Algorithms not available yet take the fallback
{
    switch (algorithm) {
        case JoinOrderAlgorithm::Auto:
        case JoinOrderAlgorithm::Hybrid: return chooseJoinOrderAuto(context, graph, ran);
        case JoinOrderAlgorithm::DPhyp:
            if (ran) *ran = "DPhyp";
            return joinOrderDPhyp(context, graph);
        case JoinOrderAlgorithm::DPSize:
        case JoinOrderAlgorithm::DPSizeLinear:
        case JoinOrderAlgorithm::IKKBZ:
        case JoinOrderAlgorithm::IKKBZBushy:
        case JoinOrderAlgorithm::GOO:
        case JoinOrderAlgorithm::GOODP:
        case JoinOrderAlgorithm::GOODPIKKBZ:
        case JoinOrderAlgorithm::QuickPick: return joinOrderFallback(context, graph, ran);
    }
    return joinOrderFallback(context, graph, ran);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* joinOrderAlgorithmName(JoinOrderAlgorithm algorithm)
// Table order
{
    static const char* const names[] = {"Auto", "Hybrid", "DPSize", "DPSizeLinear", "DPhyp", "IKKBZ", "IKKBZBushy", "GOO", "GOODP", "GOODPIKKBZ", "QuickPick"};
    auto index = static_cast<unsigned>(algorithm);
    return index < std::size(names) ? names[index] : "?";
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinOrderAlgorithm chooseJoinOrderAlgorithm(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// By relation count; in between by the bounded count of connected subgraphs
{
    uint32_t n = graph.relationCount();
    if (n > autoCountedRelations) return JoinOrderAlgorithm::GOODPIKKBZ;
    if (n <= autoUncountedRelations) return JoinOrderAlgorithm::DPhyp;
    if (countConnectedSubgraphs(context, graph, autoSubgraphLimit) >= autoSubgraphLimit) return JoinOrderAlgorithm::IKKBZBushy;
    return JoinOrderAlgorithm::DPhyp;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* chooseJoinOrderAuto(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// The chosen algorithm never is Auto again
{
    return runJoinOrderAlgorithm(chooseJoinOrderAlgorithm(context, graph), context, graph, ran);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* dispatchJoinOrder(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// The setting is read anew for every run. A run without a plan (a graph that is not
// connected) is ordered along the edges, which always yields one; no relations is an internal error.
{
    if (!graph.relationCount()) throw RuntimeException(sqlstate::InternalError, sourceMessage(joinOrderAlgorithmSource, "join ordering without relations"));
    if (JoinTree* tree = runJoinOrderAlgorithm(joinOrderSetting.get(), context, graph, ran)) return tree;
    if (ran) *ran = "edge order";
    return enumerateJoinOrder(context, graph);
}
//---------------------------------------------------------------------------
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
template JoinTree* chooseJoinOrderAuto<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, std::string* ran);
template JoinTree* chooseJoinOrderAuto<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, std::string* ran);
template JoinTree* chooseJoinOrderAuto<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, std::string* ran);
template JoinTree* chooseJoinOrderAuto<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, std::string* ran);
template JoinTree* dispatchJoinOrder<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, std::string* ran);
template JoinTree* dispatchJoinOrder<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, std::string* ran);
template JoinTree* dispatchJoinOrder<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, std::string* ran);
template JoinTree* dispatchJoinOrder<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, std::string* ran);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
