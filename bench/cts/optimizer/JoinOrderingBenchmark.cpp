#include "cts/optimizer/JoinOrderAlgorithm.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The shapes of the measured query graphs
enum class GraphShape : int64_t { Chain, Star, Clique };
//---------------------------------------------------------------------------
/// A connected graph of n relations of the shape, with fixed random
/// cardinalities and selectivities near those of key joins (so that
/// cardinalities stay in range on long chains)
template <typename NodeSet>
void makeGraph(JoinOrderInput<NodeSet>& graph, GraphShape shape, uint32_t n)
// The same seed for every width and run
{
    using Traits = NodeSetTraits<NodeSet>;
    std::mt19937_64 random(n);
    for (uint32_t relation = 0; relation < n; ++relation) graph.cardinalities.push_back(static_cast<double>(10 + random() % 1000000));
    auto addEdge = [&](uint32_t a, uint32_t b) {
        JoinSelectivity selectivity;
        double larger = std::max(graph.cardinalities[a], graph.cardinalities[b]);
        selectivity.selectivity = (0.5 + static_cast<double>(random() % 100) / 100) / larger;
        graph.edges.push_back({Traits::single(a, n), Traits::single(b, n), selectivity, false});
    };
    for (uint32_t relation = 1; relation < n; ++relation) {
        switch (shape) {
            case GraphShape::Chain: addEdge(relation - 1, relation); break;
            case GraphShape::Star: addEdge(0, relation); break;
            case GraphShape::Clique:
                for (uint32_t other = 0; other < relation; ++other) addEdge(other, relation);
                break;
        }
    }
    graph.makeConnected();
}
//---------------------------------------------------------------------------
/// Orders the graph with the algorithm the setting joinorder chooses (Auto by default)
template <typename NodeSet>
void orderGraph(benchmark::State& state, GraphShape shape, uint32_t n)
// The graph is built once; each iteration is one join-ordering run on a fresh context
{
    JoinOrderInput<NodeSet> graph(nullptr);
    makeGraph(graph, shape, n);
    std::string ran;
    double cost = 0;
    for (auto _ : state) {
        JoinOrderContext<NodeSet> context;
        JoinTree* tree = dispatchJoinOrder(context, graph, &ran);
        cost = tree ? tree->cost : -1;
        benchmark::DoNotOptimize(tree);
    }
    state.SetLabel(ran);
    state.counters["cost"] = cost;
}
//---------------------------------------------------------------------------
void joinOrdering(benchmark::State& state)
// The width the join-ordering entry picks for the relation count
{
    auto shape = static_cast<GraphShape>(state.range(0));
    auto n = static_cast<uint32_t>(state.range(1));
    if (n <= 64)
        orderGraph<BitSet64>(state, shape, n);
    else if (n <= 128)
        orderGraph<BitSet128>(state, shape, n);
    else if (n <= 1024)
        orderGraph<DynamicBitSet>(state, shape, n);
    else
        orderGraph<IndexSet>(state, shape, n);
}
//---------------------------------------------------------------------------
void dphypByWidth(benchmark::State& state)
// One problem in each width: the cost of the wider set representations
{
    auto n = static_cast<uint32_t>(state.range(1));
    auto run = [&](auto tag) {
        using NodeSet = decltype(tag);
        JoinOrderInput<NodeSet> graph(nullptr);
        makeGraph(graph, GraphShape::Chain, n);
        for (auto _ : state) {
            JoinOrderContext<NodeSet> context;
            benchmark::DoNotOptimize(joinOrderDPhyp(context, graph));
        }
    };
    switch (state.range(0)) {
        case 0: run(BitSet64()); break;
        case 1: run(BitSet128()); break;
        case 2: run(DynamicBitSet()); break;
        default: run(IndexSet()); break;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
// Chains and stars of 10 to 1000 relations; cliques while their edge lists stay small
BENCHMARK(joinOrdering)
    ->ArgNames({"shape", "relations"})
    ->Args({int64_t(GraphShape::Chain), 10})
    ->Args({int64_t(GraphShape::Chain), 50})
    ->Args({int64_t(GraphShape::Chain), 200})
    ->Args({int64_t(GraphShape::Chain), 1000})
    ->Args({int64_t(GraphShape::Star), 10})
    ->Args({int64_t(GraphShape::Star), 50})
    ->Args({int64_t(GraphShape::Star), 200})
    ->Args({int64_t(GraphShape::Star), 1000})
    ->Args({int64_t(GraphShape::Clique), 10})
    ->Args({int64_t(GraphShape::Clique), 50})
    ->Unit(benchmark::kMicrosecond);
// DPhyp over a chain of 30 relations in each node-set width
BENCHMARK(dphypByWidth)->ArgNames({"width", "relations"})->Args({0, 30})->Args({1, 30})->Args({2, 30})->Args({3, 30})->Unit(benchmark::kMicrosecond);
//---------------------------------------------------------------------------
