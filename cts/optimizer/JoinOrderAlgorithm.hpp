#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
#include "infra/util/Setting.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The join-ordering algorithms the setting joinorder selects
enum class JoinOrderAlgorithm : uint8_t {
    Auto,
    Hybrid,
    DPSize,
    DPSizeLinear,
    DPhyp,
    IKKBZ,
    IKKBZBushy,
    GOO,
    GOODP,
    GOODPIKKBZ,
    QuickPick
};
//---------------------------------------------------------------------------
/// The algorithm of every join-ordering run (keys a h s l d i b g o O q)
extern TypedSetting<JoinOrderAlgorithm> joinOrderSetting;
//---------------------------------------------------------------------------
/// The name of an algorithm as the setting lists it
const char* joinOrderAlgorithmName(JoinOrderAlgorithm algorithm);
//---------------------------------------------------------------------------
/// The algorithm Auto runs for a graph: above 100 relations GOODPIKKBZ;
/// above 13 IKKBZBushy when the graph has more than 10000 connected
/// subgraphs, else DPhyp; up to 13 DPhyp without counting
template <typename NodeSet>
JoinOrderAlgorithm chooseJoinOrderAlgorithm(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
/// Runs the algorithm Auto chooses. When ran is given, it receives the
/// name of the algorithm that actually ran (a fallback for one that is not
/// available).
template <typename NodeSet>
JoinTree* chooseJoinOrderAuto(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran = nullptr);
//---------------------------------------------------------------------------
/// Runs the algorithm of the setting joinorder over the graph; ran as for
/// chooseJoinOrderAuto. Never returns null: when the algorithm finds no
/// plan, the graph is ordered along its edges; a graph without relations
/// raises an internal error (XX000).
template <typename NodeSet>
JoinTree* dispatchJoinOrder(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, std::string* ran = nullptr);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
