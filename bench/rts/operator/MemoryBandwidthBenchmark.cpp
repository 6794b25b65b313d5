#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
//---------------------------------------------------------------------------
// The machine's memory bandwidth, against which the operators' bytes per
// second are read: streaming kernels over buffers far larger than the
// caches, on 1 and 8 threads. read sums every word (bytes read), write
// fills the buffer (bytes written), copy copies one buffer into the other
// (bytes read plus bytes written, as streaming benchmarks count a copy).
// freshWrite fills a buffer mapped anew for every run (bytes written): the
// first touch of memory, which every operator pays for the blocks it takes
// from a transaction's pool.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The streaming kernels
enum class BandwidthKernel { Read, Write, Copy, FreshWrite };
//---------------------------------------------------------------------------
/// The two buffers of the kernels, allocated and touched once
struct BandwidthBuffers {
    /// Words per buffer
    uint64_t words;
    /// The buffer that is read
    unique_ptr<uint64_t[]> source;
    /// The buffer that is written
    unique_ptr<uint64_t[]> target;

    /// Constructor; both buffers are written by 8 threads, so that their
    /// pages exist before any kernel is timed
    BandwidthBuffers() : words(benchBandwidthBytes / 8), source(new uint64_t[words]), target(new uint64_t[words]) {
        runWorkers(8, words, [&](uint32_t, uint64_t first, uint64_t last) {
            for (uint64_t i = first; i < last; ++i) source[i] = scatterBits(i);
            memset(target.get() + first, 0, (last - first) * 8);
        });
    }
    /// The buffers
    static BandwidthBuffers& get() {
        static BandwidthBuffers buffers;
        return buffers;
    }
};
//---------------------------------------------------------------------------
/// The sum of the words [first, last); four independent sums keep the loads in flight
uint64_t sumWords(const uint64_t* words, uint64_t first, uint64_t last)
// Four words per step
{
    uint64_t sums[4] = {0, 0, 0, 0};
    uint64_t i = first;
    for (; i + 4 <= last; i += 4)
        for (unsigned k = 0; k < 4; ++k) sums[k] += words[i + k];
    for (; i < last; ++i) sums[0] += words[i];
    return sums[0] + sums[1] + sums[2] + sums[3];
}
//---------------------------------------------------------------------------
/// Fills a buffer of benchBandwidthBytes, mapped anew per iteration, on threads
void freshWriteThroughput(benchmark::State& state, uint32_t threads)
// mmap and munmap stay outside the timing
{
    try {
        for (auto _ : state) {
            void* mapping = mmap(nullptr, benchBandwidthBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping == MAP_FAILED) throw bad_alloc();
            auto* bytes = static_cast<uint8_t*>(mapping);
            auto start = chrono::steady_clock::now();
            runWorkers(threads, benchBandwidthBytes, [&](uint32_t, uint64_t first, uint64_t last) { memset(bytes + first, 1, last - first); });
            state.SetIterationTime(secondsSince(start));
            benchmark::DoNotOptimize(bytes[benchBandwidthBytes / 2]);
            munmap(mapping, benchBandwidthBytes);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchBandwidthBytes));
    } catch (...) {
        reportFailure(state, current_exception());
    }
}
//---------------------------------------------------------------------------
/// One kernel over the whole buffers per iteration, split evenly over the threads
void bandwidthThroughput(benchmark::State& state, BandwidthKernel kernel, uint32_t threads)
// The buffers are allocated and touched before the first run
{
    if (kernel == BandwidthKernel::FreshWrite) return freshWriteThroughput(state, threads);
    try {
        BandwidthBuffers& buffers = BandwidthBuffers::get();
        atomic<uint64_t> checksum{0};
        for (auto _ : state) {
            auto start = chrono::steady_clock::now();
            runWorkers(threads, buffers.words, [&](uint32_t, uint64_t first, uint64_t last) {
                switch (kernel) {
                    case BandwidthKernel::Read: checksum += sumWords(buffers.source.get(), first, last); break;
                    case BandwidthKernel::Write: memset(buffers.target.get() + first, static_cast<int>(first & 0x7f), (last - first) * 8); break;
                    case BandwidthKernel::Copy: memcpy(buffers.target.get() + first, buffers.source.get() + first, (last - first) * 8); break;
                    case BandwidthKernel::FreshWrite: break;
                }
            });
            state.SetIterationTime(secondsSince(start));
        }
        benchmark::DoNotOptimize(checksum.load());
        benchmark::DoNotOptimize(buffers.target[buffers.words / 2]);
        uint64_t bytes = buffers.words * 8 * (kernel == BandwidthKernel::Copy ? 2 : 1);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    } catch (...) {
        reportFailure(state, current_exception());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerMemoryBandwidthBenchmarks()
// Each kernel on 1 and 8 threads
{
    static constexpr pair<BandwidthKernel, const char*> kernels[] = {{BandwidthKernel::Read, "read"}, {BandwidthKernel::Write, "write"}, {BandwidthKernel::Copy, "copy"}, {BandwidthKernel::FreshWrite, "freshWrite"}};
    for (auto [kernel, name] : kernels)
        for (uint32_t threads : {1u, 8u})
            registerBench(string("memory/") + name + "/threads:" + to_string(threads), [kernel, threads](benchmark::State& state) { bandwidthThroughput(state, kernel, threads); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
