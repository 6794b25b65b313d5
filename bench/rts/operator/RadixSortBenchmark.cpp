#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include "rts/operator/RadixSort.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
// The in-place radix sort of the column kernels' dictionaries against
// std::sort, over benchTupleCount unsigned keys of 4 and 8 bytes on one
// thread (bytes are key bytes): full-width random keys, and keys of a narrow
// range (2^20 values above a large base) whose high bytes are common.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The sorting routines compared
enum class KeySorter { Radix, Std };
//---------------------------------------------------------------------------
/// count random keys of the type: the full width, or 2^20 values above a base
template <typename Key>
vector<Key> makeSortKeys(uint64_t count, bool narrow)
// A xorshift stream, truncated to the key width
{
    vector<Key> keys(count);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    const uint64_t base = static_cast<Key>(0x5a5a5a5a5a5a5a5aull) & ~uint64_t(0xfffff);
    for (auto& key : keys) {
        uint64_t random = nextXorShiftRandom(state);
        key = static_cast<Key>(narrow ? base + (random & 0xfffff) : random);
    }
    return keys;
}
//---------------------------------------------------------------------------
/// Sorts a copy of the keys per iteration; only the sort is timed
template <typename Key>
void keySortThroughput(benchmark::State& state, KeySorter sorter, bool narrow)
// The copy is not timed; the order is checked after
{
    const vector<Key> input = makeSortKeys<Key>(benchTupleCount, narrow);
    vector<Key> keys(input.size());
    measureRuns(state, keys.size(), keys.size() * sizeof(Key), [&](Transaction&) {
        keys = input;
        auto start = chrono::steady_clock::now();
        if (sorter == KeySorter::Radix)
            radixSortUnsigned(keys.data(), keys.size());
        else
            sort(keys.begin(), keys.end());
        double seconds = secondsSince(start);
        return TimedRun{seconds, is_sorted(keys.begin(), keys.end()) ? "" : "the keys are not sorted"};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerRadixSortBenchmarks()
// Per sorter, key width and range
{
    for (auto [sorter, name] : {pair{KeySorter::Radix, "radixSortUnsigned"}, pair{KeySorter::Std, "stdSort"}})
        for (bool narrow : {false, true}) {
            string range = narrow ? "/narrow" : "/random";
            registerBench(string(name) + "/uint32" + range + "/threads:1", [=](benchmark::State& state) { keySortThroughput<uint32_t>(state, sorter, narrow); });
            registerBench(string(name) + "/uint64" + range + "/threads:1", [=](benchmark::State& state) { keySortThroughput<uint64_t>(state, sorter, narrow); });
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
