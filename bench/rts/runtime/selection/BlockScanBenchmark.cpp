#include "cts/codegen/types/TypeLogicServices.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/block/BlockBuilder.hpp"
#include "rts/runtime/selection/block/BlockPredicate.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
// Tuples per second of predicate evaluation on compressed blocks against
// the plain selection primitives over the same integer vectors, the share
// of blocks skipped by their bounds on sorted data, and the bytes per tuple
// of the compressed form
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Tuples per block
constexpr uint32_t blockTuples = 65536;
/// Blocks per data set (16 Mi tuples)
constexpr uint32_t blockCount = 256;
/// Positions per batch
constexpr uint32_t batchCapacity = 2048;
//---------------------------------------------------------------------------
/// One data set: plain int32 vectors and their blocks
struct DataSet {
    /// The plain values, blockTuples per block
    std::vector<int32_t> values;
    /// The header buffers
    std::vector<std::vector<uint64_t>> headers;
    /// The data areas
    std::vector<std::vector<uint8_t>> areas;
    /// The bytes of all data areas and headers
    uint64_t compressedBytes = 0;

    /// The block i
    const CompressedBlock& block(uint32_t i) const { return *reinterpret_cast<const CompressedBlock*>(headers[i].data()); }
};
//---------------------------------------------------------------------------
/// The shapes of the data
enum class Shape { Uniform, Sorted, FewDistinct };
//---------------------------------------------------------------------------
/// Builds (once) the data set of a shape: values in [0, 1000000)
const DataSet& dataSet(Shape shape)
// Deterministic; the blocks are built with the builder's choices
{
    static DataSet sets[3];
    DataSet& set = sets[static_cast<int>(shape)];
    if (!set.values.empty()) return set;
    installTypeLogics();
    std::mt19937 random(7);
    set.values.resize(static_cast<size_t>(blockTuples) * blockCount);
    for (auto& v : set.values) v = static_cast<int32_t>(random() % 1000000);
    if (shape == Shape::Sorted) std::sort(set.values.begin(), set.values.end());
    if (shape == Shape::FewDistinct)
        for (auto& v : set.values) v = (v % 200) * 5000;
    const TypeWord type = typeword::make(SqlTypeId::Integer);
    for (uint32_t b = 0; b < blockCount; ++b) {
        std::vector<uint64_t> header(CompressedBlock::byteSize(1) / 8);
        const void* columns[2] = {set.values.data() + static_cast<size_t>(b) * blockTuples, nullptr};
        set.areas.push_back(buildCompressedBlock(reinterpret_cast<CompressedBlock*>(header.data()), &type, 1, columns, 0, blockTuples));
        set.compressedBytes += set.areas.back().size() + header.size() * 8;
        set.headers.push_back(std::move(header));
    }
    return set;
}
//---------------------------------------------------------------------------
/// The constant of x < c keeping about a permille share of the rows
int32_t lessThan(int permille) { return permille * 1000; }
//---------------------------------------------------------------------------
/// The blocks of a benchmark thread
std::pair<uint32_t, uint32_t> threadBlocks(const benchmark::State& state)
// An equal slice per thread
{
    uint32_t threads = static_cast<uint32_t>(state.threads()), index = static_cast<uint32_t>(state.thread_index());
    return {blockCount * index / threads, blockCount * (index + 1) / threads};
}
//---------------------------------------------------------------------------
/// x < c on the compressed blocks: preparation, then batches of matches
void compressedScan(benchmark::State& state, Shape shape, int permille)
// The blocks of the thread's slice
{
    const DataSet& set = dataSet(shape);
    auto [first, last] = threadBlocks(state);
    BlockPredicateSpec spec{0, static_cast<uint32_t>(BlockComparison::Less), 0, {}};
    BlockConstants constants{};
    int32_t c = lessThan(permille);
    std::memcpy(constants.first, &c, 4);
    std::vector<uint64_t> storage(BlockPredicateSet::byteSize(1) / 8);
    auto& prepared = *reinterpret_cast<BlockPredicateSet*>(storage.data());
    std::vector<uint32_t> positions(batchCapacity);
    uint64_t matches = 0, skipped = 0;
    for (auto _ : state) {
        for (uint32_t b = first; b < last; ++b) {
            prepareBlockPredicates(set.block(b), set.areas[b].data(), 1, &spec, &constants, prepared);
            skipped += prepared.rowLimit == 0;
            uint32_t from = 0;
            while (from < blockTuples) {
                uint64_t batch = nextBlockMatches(prepared, positions.data(), batchCapacity, from, blockTuples);
                matches += static_cast<uint32_t>(batch);
                from = static_cast<uint32_t>(batch >> 32);
            }
        }
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (last - first) * blockTuples);
    state.counters["skipped"] = benchmark::Counter(static_cast<double>(skipped) / static_cast<double>(state.iterations() * (last - first)), benchmark::Counter::kAvgThreads);
    state.counters["bytesPerTuple"] = benchmark::Counter(static_cast<double>(set.compressedBytes) / static_cast<double>(set.values.size()), benchmark::Counter::kAvgThreads);
}
//---------------------------------------------------------------------------
/// x < c on the plain vectors through the int32 selection primitive
void plainScan(benchmark::State& state, Shape shape, int permille)
// The same batches of positions
{
    const DataSet& set = dataSet(shape);
    auto [first, last] = threadBlocks(state);
    int32_t c = lessThan(permille);
    RangeSelection less = selectionPrimitiveTable(SelectionTableKind::Signed32).range[4];
    std::vector<uint32_t> positions(batchCapacity);
    uint64_t matches = 0;
    for (auto _ : state) {
        for (uint32_t b = first; b < last; ++b) {
            const int32_t* column = set.values.data() + static_cast<size_t>(b) * blockTuples;
            for (uint32_t from = 0; from < blockTuples; from += batchCapacity) matches += less(positions.data(), column, &c, nullptr, 0, from, {}, from + batchCapacity);
        }
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (last - first) * blockTuples);
    state.counters["bytesPerTuple"] = benchmark::Counter(4, benchmark::Counter::kAvgThreads);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
// Selective (1 %) and non-selective (90 %) x < c, on 1 and 8 threads
BENCHMARK_CAPTURE(compressedScan, uniform_1pct, Shape::Uniform, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, uniform_1pct, Shape::Uniform, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compressedScan, uniform_90pct, Shape::Uniform, 900)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, uniform_90pct, Shape::Uniform, 900)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compressedScan, fewDistinct_1pct, Shape::FewDistinct, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, fewDistinct_1pct, Shape::FewDistinct, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
// Sorted data: most blocks are skipped by their bounds
BENCHMARK_CAPTURE(compressedScan, sorted_1pct, Shape::Sorted, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, sorted_1pct, Shape::Sorted, 10)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
//---------------------------------------------------------------------------
