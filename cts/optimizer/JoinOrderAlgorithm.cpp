/*
 * Turns the setting joinorder into one join-ordering run. dispatchJoinOrder rejects an empty
 * graph, reads the setting and hands over to runJoinOrderAlgorithm, which calls a concrete
 * algorithm directly. For Auto and Hybrid it goes through chooseJoinOrderAuto, which picks by
 * graph size and calls runJoinOrderAlgorithm again; this recursion is one level deep, because the
 * choice is always a concrete algorithm. A run that yields null is followed by GOO on the same
 * context.
 */
#include "cts/optimizer/JoinOrderAlgorithm.hpp"
#include "cts/optimizer/JoinOrderDPSize.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderGOODP.hpp"
#include "cts/optimizer/JoinOrderIKKBZ.hpp"
#include "cts/optimizer/JoinOrderIKKBZBushy.hpp"
#include "cts/optimizer/JoinOrderQuickPick.hpp"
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
/// The tries of QuickPick when the setting selects it
constexpr uint32_t quickPickTries = 100;
//---------------------------------------------------------------------------
/// Runs one algorithm and names it in ran
template <typename NodeSet>
JoinTree* runJoinOrderAlgorithm(JoinOrderAlgorithm algorithm, JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// Auto resolves to one of the others first, which names itself
{
    // Written before the run, so that the nested call for Auto or Hybrid overwrites the name with
    // that of the chosen algorithm. If the algorithm throws, ran already names it.
    if (ran) *ran = joinOrderAlgorithmName(algorithm);
    switch (algorithm) {
        // Both leave the switch and share the automatic choice at the end; Hybrid has no behavior
        // of its own here.
        case JoinOrderAlgorithm::Auto:
        case JoinOrderAlgorithm::Hybrid: break;
        case JoinOrderAlgorithm::DPhyp: return joinOrderDPhyp(context, graph);
        case JoinOrderAlgorithm::DPSize: return joinOrderDPSize(context, graph);
        case JoinOrderAlgorithm::DPSizeLinear: return joinOrderDPSizeLinear(context, graph);
        case JoinOrderAlgorithm::IKKBZ: return joinOrderIKKBZ(context, graph);
        case JoinOrderAlgorithm::IKKBZBushy: return joinOrderIKKBZBushy(context, graph);
        case JoinOrderAlgorithm::GOO: return joinOrderGOO(context, graph);
        // GOODP and GOODPIKKBZ are the same function and differ only in its last argument.
        case JoinOrderAlgorithm::GOODP: return joinOrderGOODP(context, graph, false);
        case JoinOrderAlgorithm::GOODPIKKBZ: return joinOrderGOODP(context, graph, true);
        case JoinOrderAlgorithm::QuickPick: return joinOrderQuickPick(context, graph, quickPickTries);
    }
    // Reached only by values without a return of their own above. The function is defined further
    // down and calls back into this one, so a chosen algorithm must have its own case; choosing
    // Auto or Hybrid would recurse without end.
    return chooseJoinOrderAuto(context, graph, ran);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* joinOrderAlgorithmName(JoinOrderAlgorithm algorithm)
// Table order
{
    // Indexed by the enum value, so the names must stand in the order in which JoinOrderAlgorithm
    // declares them: DPhyp has the value 4 and names[4] is "DPhyp". A new algorithm has to be
    // inserted at the same position in both, or the names after it shift.
    static const char* const names[] = {"Auto", "Hybrid", "DPSize", "DPSizeLinear", "DPhyp", "IKKBZ", "IKKBZBushy", "GOO", "GOODP", "GOODPIKKBZ", "QuickPick"};
    auto index = static_cast<unsigned>(algorithm);
    // A value past the table, 11 or more with these 11 names, gives "?" instead of a read beyond
    // the array.
    return index < std::size(names) ? names[index] : "?";
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinOrderAlgorithm chooseJoinOrderAlgorithm(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// By relation count; in between by the bounded count of connected subgraphs
{
    uint32_t n = graph.relationCount();
    // Tested first, so that no subgraphs are counted for very large graphs: 101 relations end
    // here, 100 go on.
    if (n > autoCountedRelations) return JoinOrderAlgorithm::GOODPIKKBZ;
    // With up to 13 relations the count could not change the outcome enough to matter to this
    // rule, so it is skipped.
    if (n <= autoUncountedRelations) return JoinOrderAlgorithm::DPhyp;
    // Only 14 to 100 relations get here, and the shape of the graph decides. A chain of 100
    // relations has 100 * 101 / 2 = 5050 connected subgraphs and stays with DPhyp, while a clique
    // of 14 has 2^14 - 1 = 16383 and goes to IKKBZBushy. The limit is one above the last accepted
    // count: 10000 still means DPhyp, 10001 does not.
    if (countConnectedSubgraphs(context, graph, autoSubgraphLimit) >= autoSubgraphLimit) return JoinOrderAlgorithm::IKKBZBushy;
    return JoinOrderAlgorithm::DPhyp;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* chooseJoinOrderAuto(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// The chosen algorithm never is Auto again
{
    // The choice is an argument, so it is complete before the algorithm starts on the same
    // context. The result may be null; the fallback to GOO is applied only in dispatchJoinOrder.
    return runJoinOrderAlgorithm(chooseJoinOrderAlgorithm(context, graph), context, graph, ran);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* dispatchJoinOrder(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran)
// The setting is read anew for every run. A run without a plan falls back to
// GOO, which raises an internal error on a graph that is not connected; no
// relations is an internal error too, so no null tree leaves
{
    // Checked before anything runs, so the algorithms started from here see at least one relation.
    // Callers of chooseJoinOrderAuto do not pass this check.
    if (!graph.relationCount()) throw RuntimeException(sqlstate::InternalError, sourceMessage(joinOrderAlgorithmSource, "join ordering without relations"));
    // Only a null tree leads on to the fallback; an exception, such as the cancellation error of
    // the budget, leaves at once.
    if (JoinTree* tree = runJoinOrderAlgorithm(joinOrderSetting.get(), context, graph, ran)) return tree;
    // Until here ran names the algorithm that found no plan.
    if (ran) *ran = "GOO";
    return joinOrderGOO(context, graph);
}
//---------------------------------------------------------------------------
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinOrderAlgorithm chooseJoinOrderAlgorithm<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
// The template bodies are visible only in this source file, so other sources link against these
// instantiations. A further node-set type needs a line for each of the three public templates; the
// internal runJoinOrderAlgorithm is instantiated through them.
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
